// Firmware transfer: erasing the information memory and the main flash, uploading the held image
// record by record in frames of 512 characters, and writing the interrupt vectors. Each frame gets
// the object's attempts; the loader's acknowledgement is the only check.

#include "loader/TIText.h"
#include "loader/VexaBSLHost.h"
#include "serial/Timing.h"
#include "serial/VexaLog.h"

#include <cstdio>

namespace bsl = vexa::bsl;
namespace status = vexa::status;

namespace {

constexpr uint32_t kVectorsPauseMs = 50;  // before the vectors, after the last write
constexpr uint32_t kSegment = 512;        // main-flash segment, in bytes
constexpr uint32_t kSegmentsPerReport = 10;
constexpr uint32_t kReportEvery = 512;    // image characters between upload reports
constexpr int kBlock = VexaBSLHost::kMaxPayload;
constexpr uint32_t kBytesPerBlock = kBlock / 2;
constexpr int kAddressDigits = 5;
constexpr uint32_t kFourDigitLimit = 0x10000;  // the first address four digits cannot write

bool InLoaderWindow(uint32_t a)
{
    return a >= vexa::kLoaderWindowStart && a < kFourDigitLimit;
}

// The main-flash segment after the one at `a`; the loader's window is never erased.
uint32_t NextSegment(uint32_t a)
{
    a += kSegment;
    return InLoaderWindow(a) ? kFourDigitLimit : a;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The five address digits after the "@" at `at`; false when the text is not a record there.
bool RecordAddress(std::string_view text, std::size_t at, uint32_t& address)
{
    if (at + 1 + kAddressDigits > text.size())
        return false;
    address = 0;
    for (std::size_t i = at + 1; i <= at + kAddressDigits; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0)
            return false;
        address = address * 16 + static_cast<uint32_t>(d);
    }
    return true;
}

// The image text is records, and without five-digit addresses every record lies below 0x10000.
bool ImageFitsAddressing(std::string_view text, bool extended)
{
    std::size_t at = 0;
    while (at < text.size()) {
        uint32_t address = 0;
        if (text[at] != '@' || !RecordAddress(text, at, address))
            return false;
        std::size_t next = text.find('@', at + 1 + kAddressDigits);
        if (next == std::string_view::npos)
            next = text.size();
        const std::size_t bytes = (next - at - 1 - kAddressDigits) / 2;
        if (!extended && address + bytes > kFourDigitLimit)
            return false;
        at = next;
    }
    return true;
}

}  // namespace

bool VexaBSLHost::Report(uint32_t total, uint32_t done, int phase, char letter)
{
    if (!progress_ || !progressCallback_)
        return true;
    return progressCallback_(total, done, phase, letter);
}

int VexaBSLHost::WithTries(const char* operation, char command, uint32_t address,
                           const std::function<int(char* reply)>& send, const std::function<int()>& resume)
{
    const unsigned attempts = tries_ > 0 ? tries_ : 1;
    int rc = bsl::kNotAcknowledged;
    for (unsigned attempt = 1; attempt <= attempts; ++attempt) {
        char reply[kMinReplyBuffer + 1] = {};
        rc = send(reply);
        if (rc > 0)
            return rc;
        const bool last = attempt == attempts;
        if (!last)
            LogPortLine(VexaLog::kVerbose, "%s retrying '%c' frame for %05X after error %d (attempt %u of %u)",
                        operation, command, address, rc, attempt + 1, attempts);
        if (resume) {
            DSSleep(kRetryPauseMs);
            const int resumed = resume();
            if (resumed < 0)
                return resumed;
        } else if (!last) {
            DSSleep(kRetryPauseMs);
        }
    }
    return rc;
}

int VexaBSLHost::SendValue(const char* operation, char command, uint32_t value, AddressDigits digits)
{
    return WithTries(operation, command, value, [&](char* reply) {
        long ms = 0;
        return BSLCommandValues(command, &value, 1, '\r', reply, &ms, digits);
    });
}

int VexaBSLHost::BSLEraseINFO(uint32_t start, uint32_t count, uint32_t size, bool extended)
{
    const uint32_t t0 = DSTickMs();
    int rc = count >= 1 ? status::kOk : status::kOutOfRange;
    uint32_t address = start;
    for (uint32_t i = 0; i < count && rc > 0; ++i) {
        rc = SendValue("BSLEraseINFO", 'X', address, DigitsFor(extended));
        if (rc > 0)
            address += size;
    }
    const long ms = static_cast<long>(DSTickMs() - t0);
    if (rc > 0) {
        LogPortLine(VexaLog::kProgress, "BSLEraseINFO successful: %d segments @ %X (%ld ms)", static_cast<int>(count),
                    start + count * size, ms);
        return status::kOk;
    }
    if (count == 0)
        LogPortLine(VexaLog::kFailure, "BSLEraseINFO failed with error %d (%ld ms)", rc, ms);
    else
        LogPortLine(VexaLog::kFailure, "BSLEraseINFO failed with error %d (%ld ms) at address %05X", rc, ms, address);
    return rc;
}

int VexaBSLHost::BSLEraseFlash(uint32_t start, uint32_t end, bool extended)
{
    const uint32_t t0 = DSTickMs();
    // The loader lives in 0xFA00..0xFFFF; an empty range would leave the old code in place and
    // report success; four digits cannot address above 0xFFFF.
    const bool refused = InLoaderWindow(start) || start >= end || (!extended && end > kFourDigitLimit);
    int rc = refused ? status::kOutOfRange : status::kOk;
    const uint32_t count = refused ? 0 : (end - start) / kSegment;
    uint32_t a = start;
    for (uint32_t segment = 0; rc > 0 && a < end; ++segment) {
        if (segment % kSegmentsPerReport == 0 && !Report(count, (a - start) / kSegment, kPhaseOnTheWay, kErasing)) {
            rc = bsl::kStopped;
            break;
        }
        rc = SendValue("BSLEraseFlash", 'X', a, DigitsFor(extended));
        if (rc > 0)
            a = NextSegment(a);
    }
    if (rc > 0)
        Report(count, count, kPhaseFinal, kErasing);
    const long seconds = static_cast<long>((DSTickMs() - t0) / 1000);
    if (rc > 0) {
        LogPortLine(VexaLog::kProgress, "BSLEraseFlash successful: segment %X to %X (%ld s)", start, end, seconds);
        return status::kOk;
    }
    if (refused)
        LogPortLine(VexaLog::kFailure, "BSLEraseFlash failed with error %d (%ld s)", rc, seconds);
    else
        LogPortLine(VexaLog::kFailure, "BSLEraseFlash failed with error %d (%ld s) at address %05X", rc, seconds, a);
    return rc;
}

int VexaBSLHost::BSLSendAddress(uint32_t address, bool extended)
{
    int rc = status::kOutOfRange;
    if (extended || address < kFourDigitLimit) {
        // Formatted here rather than by BSLCommandValues: that builds its payload in the block
        // buffer, which holds the block an upload retries after this address.
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, extended ? "%05X" : "%04X", address);
        rc = WithTries("BSLSendAddress", '@', address, [&](char* reply) {
            long ms = 0;
            return BSLCommand('@', digits, n, '\r', reply, &ms);
        });
    }
    if (rc < 0) {
        LogPortLine(VexaLog::kFailure, "BSLSendAddress (%05X) failed with error %d", address, rc);
        return rc;
    }
    LogPortLine(VexaLog::kProgress, "BSLSendAddress (%05X) successful", address);
    return status::kOk;
}

int VexaBSLHost::SendBlock(int length, uint32_t address, bool extended)
{
    // The loader may have written part of a refused block: each retry starts again at its address.
    return WithTries(
        "BSLSendFirmware", 'W', address,
        [&](char* reply) {
            long ms = 0;
            return BSLCommand('W', block_.data(), length, '\r', reply, &ms);
        },
        [&] { return BSLSendAddress(address, extended); });
}

int VexaBSLHost::UploadRecords(std::string_view text, bool extended, uint32_t& address)
{
    const auto total = static_cast<uint32_t>(text.size());
    int blockLength = 0;
    for (std::size_t p = 0; p < text.size();) {
        if (p % kReportEvery == 0 && !Report(total, static_cast<uint32_t>(p), kPhaseOnTheWay, kWriting))
            return bsl::kStopped;
        if (text[p] == '@') {
            if (blockLength > 0) {
                const int rc = SendBlock(blockLength, address, extended);
                blockLength = 0;
                if (rc < 0)
                    return rc;
            }
            RecordAddress(text, p, address);
            if (!extended)
                address &= 0xFFFF;  // a four-digit loader gets the last four digits
            p += 1 + kAddressDigits;
            if (const int rc = BSLSendAddress(address, extended); rc < 0)
                return rc;
            continue;
        }
        block_[static_cast<std::size_t>(blockLength++)] = text[p++];
        if (blockLength == kBlock) {
            // No address goes between the blocks of a record: the loader carries on where it ended.
            if (const int rc = SendBlock(blockLength, address, extended); rc < 0)
                return rc;
            address += kBytesPerBlock;
            blockLength = 0;
        }
    }
    return blockLength > 0 ? SendBlock(blockLength, address, extended) : status::kOk;
}

int VexaBSLHost::BSLSendFirmware(bool extended)
{
    const std::string_view text = imageText_;
    int rc = status::kOk;
    if (text.empty())
        rc = status::kMissingArgument;
    else if (text.front() != '@' || !ImageFitsAddressing(text, extended))
        rc = status::kOutOfRange;
    const bool sendable = rc > 0;
    const uint32_t t0 = DSTickMs();
    uint32_t address = 0;
    if (sendable)
        rc = UploadRecords(text, extended, address);
    const auto total = static_cast<uint32_t>(text.size());
    if (rc > 0)
        Report(total, total, kPhaseFinal, kWriting);
    const int seconds = static_cast<int>((DSTickMs() - t0) / 1000);
    if (rc > 0) {
        LogPortLine(VexaLog::kProgress, "BSLSendFirmware successful (%d s)", seconds);
        return status::kOk;
    }
    if (!sendable)
        LogPortLine(VexaLog::kFailure, "BSLSendFirmware failed with error %d (%d s)", rc, seconds);
    else
        LogPortLine(VexaLog::kFailure, "BSLSendFirmware failed with error %d (%d s) at address %05X", rc, seconds,
                    address);
    return rc;
}

int VexaBSLHost::BSLSendVectors()
{
    DSSleep(kVectorsPauseMs);
    const int rc = WithTries("BSLSendVectors", 'V', vexa::kVectorTableStart, [&](char* reply) {
        long ms = 0;
        return BSLCommandValues('V', vectors_.data(), static_cast<int>(vectors_.size()), '+', reply, &ms,
                                AddressDigits::kFour);
    });
    if (rc < 0) {
        LogPortLine(VexaLog::kFailure, "BSLSendVectors failed with error %d", rc);
        return rc;
    }
    LogPortLine(VexaLog::kProgress, "BSLSendVectors successful");
    return status::kOk;
}
