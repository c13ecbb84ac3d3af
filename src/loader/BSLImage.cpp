// The firmware image held by the loader host: the carried image and its check, TI-Text files
// (load), the image's name from its file name, and the listing of the held image (dump).

#include "devicetypes/DeviceTypes.h"
#include "loader/CarriedImage.h"
#include "loader/TIText.h"
#include "loader/VexaBSLHost.h"
#include "serial/Timing.h"
#include "serial/VexaLog.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <new>

namespace bsl = vexa::bsl;
namespace status = vexa::status;

namespace {

constexpr std::size_t kImageNameCapacity = 64;
// No firmware file comes near this (a full 1 MB address space in TI-Text is about 3 MB): a larger
// file is refused before it is read.
constexpr long kMaxFileSize = 64L * 1024 * 1024;
constexpr std::size_t kReadChunk = 256 * 1024;
constexpr std::size_t kDumpLine = 32;  // image characters per dump line (8 words)
constexpr int kMaxVersionDigits = 11;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

int ErrnoOr(int fallback)
{
    return errno != 0 ? errno : fallback;
}

// The whole file. 1, kOutOfMemory when it is too large for firmware, or the negated error number.
int ReadWholeFile(std::FILE* f, std::string& data)
{
    errno = 0;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        size = std::ftell(f);
        if (std::fseek(f, 0, SEEK_SET) != 0)
            return -ErrnoOr(EIO);
    }
    std::size_t length = 0;
    for (;;) {
        data.resize(length + kReadChunk);
        const std::size_t n = std::fread(data.data() + length, 1, kReadChunk, f);
        length += n;
        // The first read tells whether this can be read at all (a folder cannot) before its
        // size is believed.
        if (std::ferror(f))
            return -ErrnoOr(EIO);
        if (size > kMaxFileSize || length > static_cast<std::size_t>(kMaxFileSize))
            return status::kOutOfMemory;
        if (n < kReadChunk)
            break;
        if (length == kReadChunk && size > 0)
            data.reserve(static_cast<std::size_t>(size) + kReadChunk);
    }
    data.resize(length);
    return status::kOk;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

int VexaBSLHost::SetUpCarriedImage(const vexa::CarriedImage& carried)
{
    std::snprintf(imageName_.data(), imageName_.size(), "%.64s", carried.identity != nullptr ? carried.identity : "");
    imageDeviceType_ = carried.deviceType;
    imageVersion_ = carried.version;
    std::copy(carried.vectors.begin(), carried.vectors.end(), vectors_.begin());

    // Copy no further than the recorded length (and one more character, to see whether the text
    // ends there), summing as we go.
    const std::size_t recorded = carried.length;
    const std::size_t actual = carried.text != nullptr ? strnlen(carried.text, recorded + 1) : 0;
    const std::size_t copied = std::min(actual, recorded);
    int64_t sum = 0;
    try {
        imageText_.assign(copied, '\0');
    } catch (const std::bad_alloc&) {
        return status::kOutOfMemory;
    }
    for (std::size_t i = 0; i < copied; ++i) {
        imageText_[i] = carried.text[i];
        sum += static_cast<signed char>(carried.text[i]);
    }
    imageLength_ = static_cast<uint32_t>(copied);
    imageFromFile_ = false;
    if (actual != recorded || sum != carried.sum)
        return status::kCarriedImageDamaged;
    return 0;
}

VexaBSLHost::ImageNaming VexaBSLHost::NameFromPath(std::string_view path)
{
    ImageNaming naming;
    const std::size_t slash = path.find_last_of("\\/");
    std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    base = base.substr(0, std::min(base.size(), kImageNameCapacity));
    base = base.substr(0, base.find(".txt"));
    naming.name = std::string(base);

    std::string word(base.substr(0, base.find_first_of(" -_")));
    for (char& c : word)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    naming.deviceType = vexa::DeviceTypeForModelWord(word);

    const std::size_t versionAt = base.find_first_of(" -");
    if (versionAt != std::string_view::npos) {
        long long version = 0;
        int digits = 0;
        for (char c : base.substr(versionAt + 1)) {
            if (!IsDigit(c))
                continue;
            version = version * 10 + (c - '0');
            if (++digits == kMaxVersionDigits)
                break;
        }
        // Eleven digits overflow a version number: such a name tells no version.
        naming.version = version <= INT_MAX ? static_cast<int>(version) : 0;
    }

    std::string& name = naming.name;
    const std::size_t dash = name.rfind('-');
    if (dash != std::string::npos && dash > 0 && dash + 1 < name.size() && IsDigit(name[dash - 1]) &&
        IsDigit(name[dash + 1]))
        name[dash] = '.';
    return naming;
}

int VexaBSLHost::LoadFailed(int rc, const char* path, uint32_t startMs)
{
    const int ms = static_cast<int>(DSTickMs() - startMs);
    if (rc == bsl::kNotTIText)
        LogLine(VexaLog::kProgress, "BSLLoadTIFile: file %s is not a valid TI-Text file (%d ms)", path, ms);
    else
        LogLine(VexaLog::kFailure, "BSLLoadTIFile failed with error %d (%d ms)", rc, ms);
    return rc;
}

int VexaBSLHost::BSLLoadTIFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return status::kMissingArgument;
    const uint32_t start = DSTickMs();
    loadFailure_.clear();
    errno = 0;
    File file(std::fopen(path, "rb"));
    if (!file) {
        const int err = ErrnoOr(ENOENT);
        loadFailure_ = std::strerror(err);
        LogLine(VexaLog::kFailure, "BSLLoadTIFile got error %d trying to open datafile %s", err, path);
        return -err;
    }

    try {
        std::string data;
        int rc = ReadWholeFile(file.get(), data);
        file.reset();
        if (rc < 0) {
            loadFailure_ = rc == status::kOutOfMemory ? "the file is too large for a firmware image" : std::strerror(-rc);
            return LoadFailed(rc, path, start);
        }

        vexa::TITextImage image;
        vexa::TITextError error;
        rc = vexa::ConvertTIText(data, image, &error);
        if (rc < 0) {
            if (rc == status::kOutOfMemory) {
                loadFailure_ = "out of memory";
                return LoadFailed(rc, path, start);
            }
            loadFailure_ = "line " + std::to_string(error.line) + ": " + error.what;
            // A file that is not even shaped like TI-Text (no leading "@" or no "q") is refused quietly.
            if (data.empty() || data.front() != '@' || data.find('q') == std::string::npos)
                return rc;
            LogLine(VexaLog::kVerbose, "BSLLoadTIFile: %s", loadFailure_.c_str());
            return LoadFailed(rc, path, start);
        }

        ImageNaming naming = NameFromPath(path);
        // Nothing below can fail: the held image changes all at once.
        vectors_ = image.vectors;
        imageText_.swap(image.text);
        imageLength_ = static_cast<uint32_t>(imageText_.size());
        imageFromFile_ = true;
        std::snprintf(imageName_.data(), imageName_.size(), "%s", naming.name.c_str());
        imageDeviceType_ = naming.deviceType;
        imageVersion_ = naming.version;
    } catch (const std::bad_alloc&) {
        loadFailure_ = "out of memory";
        return LoadFailed(status::kOutOfMemory, path, start);
    }
    LogLine(VexaLog::kProgress, "BSLLoadTIFile loaded file %s (%d ms)", path, static_cast<int>(DSTickMs() - start));
    return status::kOk;
}

int VexaBSLHost::BSLWriteTIFile(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return status::kMissingArgument;
    const uint32_t start = DSTickMs();
    errno = 0;
    File file(std::fopen(path, "wb"));
    if (!file) {
        const int err = ErrnoOr(EACCES);
        LogLine(VexaLog::kFailure, "BSLWriteTIFile got error %d trying to open datafile %s", err, path);
        return -err;
    }

    std::string out;
    try {
        out.reserve(imageText_.size() + imageText_.size() / kDumpLine + 256);
        std::size_t count = 0;  // characters since the last address line
        for (std::size_t i = 0; i < imageText_.size(); ++i) {
            const char c = imageText_[i];
            if (c == '@') {
                out.append(imageText_, i, 6);
                out += '\n';
                i += 5;
                count = 0;
                continue;
            }
            out += c;
            if (++count % kDumpLine == 0)
                out += '\n';
        }
        char vectors[128];
        const auto& v = vectors_;
        std::snprintf(vectors, sizeof vectors, "\n@%X\n", static_cast<unsigned>(vexa::kVectorTableStart));
        out += vectors;
        std::snprintf(vectors, sizeof vectors, "%04X%04X%04X%04X%04X%04X%04X%04X\n%04X%04X%04X%04X%04X%04X%04X%04X\n",
                      v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                      v[15]);
        out += vectors;
    } catch (const std::bad_alloc&) {
        LogLine(VexaLog::kFailure, "BSLWriteTIFile failed with error %d (%d ms)", status::kOutOfMemory,
                static_cast<int>(DSTickMs() - start));
        return status::kOutOfMemory;
    }

    // A short write or a failing close (a full disk) is a failure, not a dump.
    errno = 0;
    const bool written = std::fwrite(out.data(), 1, out.size(), file.get()) == out.size();
    int err = written ? 0 : ErrnoOr(EIO);
    if (std::fclose(file.release()) != 0 && err == 0)
        err = ErrnoOr(EIO);
    if (err != 0) {
        LogLine(VexaLog::kFailure, "BSLWriteTIFile failed with error %d (%d ms)", -err,
                static_cast<int>(DSTickMs() - start));
        return -err;
    }
    LogLine(VexaLog::kProgress, "BSLWriteTIFile wrote file %s (%d ms)", path, static_cast<int>(DSTickMs() - start));
    return status::kOk;
}
