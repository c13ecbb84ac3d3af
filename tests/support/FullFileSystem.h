#pragma once
// A tiny file system of its own (a tmpfs of a few kilobytes), filled to the last byte on demand: a
// disk that is full at the moment the settings file is written. Mounting needs the privilege to
// mount; where the machine does not give it, Mounted() is false and WhyNot() says why.

#include "TempDir.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace vexa::test {

class FullFileSystem {
public:
    explicit FullFileSystem(int kilobytes = 64)
    {
#ifdef __linux__
        const std::string options = "size=" + std::to_string(kilobytes) + "k";
        if (mount("tmpfs", dir_.root().c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            why_ = std::string("cannot mount a small tmpfs here: ") + std::strerror(errno);
#else
        (void)kilobytes;
        why_ = "a small file system is mounted only on Linux";
#endif
    }
    ~FullFileSystem()
    {
#ifdef __linux__
        if (mounted_)
            umount2(dir_.root().c_str(), MNT_DETACH);
#endif
    }
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& WhyNot() const { return why_; }
    std::string Root() const { return dir_.root(); }
    std::string Path(const std::string& name) const { return dir_.path(name); }

    // Takes every free byte with a filler file.
    void Fill() const
    {
        std::FILE* f = std::fopen(dir_.path("filler").c_str(), "wb");
        if (f == nullptr)
            return;
        const std::string block(1024, 'x');
        while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
        }
        for (int i = 0; i < 1024 && std::fputc('x', f) != EOF && std::fflush(f) == 0; ++i) {
        }
        std::fclose(f);
    }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string why_;
};

}  // namespace vexa::test
