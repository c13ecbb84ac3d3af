/*
 * Writes a file through a sibling ".new" file, which is flushed and synced to disk before being
 * renamed over the target, so the target holds either its old or its new content. Errors come back
 * as errno values, and the temporary file is removed on any failure.
 */
#include "instrument/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vexa::instrument {

namespace {

int LastError()
{
    // EIO is returned when a failing call left errno at zero.
    return errno != 0 ? errno : EIO;
}

// The file's data on the disk, not only in the system's cache.
int SyncToDisk(std::FILE* f)
{
#ifdef _WIN32
    return _commit(_fileno(f)) == 0 ? 0 : LastError();
#else
    return fsync(fileno(f)) == 0 ? 0 : LastError();
#endif
}

int ReplaceWith(const std::string& temp, const char* path)
{
#ifdef _WIN32
    return MoveFileExA(temp.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : EIO;
#else
    if (std::rename(temp.c_str(), path) != 0)
        return LastError();
    // The rename itself reaches the disk with its folder.
    std::string folder = path;
    const std::size_t slash = folder.find_last_of('/');
    // "a/b.txt" gives "a", "/b.txt" gives "/", and "b.txt" gives ".".
    folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
    // A folder that cannot be opened or synced does not fail the write, because the rename has
    // already taken place.
    if (const int fd = open(folder.c_str(), O_RDONLY); fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return 0;
#endif
}

}  // namespace

int WriteWholeFile(const char* path, std::string_view text)
{
    const std::string temp = std::string(path) + ".new";
    // Cleared so that a stale errno is not reported as this write's error.
    errno = 0;
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr)
        return LastError();
    int err = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0)
        err = LastError();
    if (err == 0)
        err = SyncToDisk(f);
    if (std::fclose(f) != 0 && err == 0)
        err = LastError();
    if (err == 0)
        err = ReplaceWith(temp, path);
    if (err != 0)
        std::remove(temp.c_str());
    return err;
}

}  // namespace vexa::instrument
