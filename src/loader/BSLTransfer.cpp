// Firmware transfer: erasing the information memory and the main flash, uploading the held image
// record by record in frames of 512 characters, and writing the interrupt vectors. Each frame gets
// the object's attempts; the loader's acknowledgement is the only check.

#include "loader/BSLLog.h"
#include "loader/TIText.h"
#include "serial/Timing.h"
#include "loader/VexaBSLHost.h"

#include <cstdio>

namespace {

constexpr uint32_t kRetryPauseMs = 175;   // after a frame the loader did not acknowledge
constexpr uint32_t kVectorsPauseMs = 50;  // before the vectors, after the last write
constexpr uint32_t kSegment = 512;        // main-flash segment, in bytes
constexpr uint32_t kSegmentsPerReport = 10;
constexpr uint32_t kReportEvery = 512;    // image characters between upload reports
constexpr int kBlock = VexaBSLHost::kMaxPayload;
constexpr uint32_t kBytesPerBlock = kBlock / 2;
constexpr int kAddressDigits = 5;
constexpr uint32_t kFourDigitLimit = 0x10000;

bool InLoaderWindow(uint32_t a)
{
    return a >= vexa::kLoaderWindowStart && a <= 0xFFFF;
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

int VexaBSLHost::WithTries(const std::function<int(char* reply)>& send)
{
    const unsigned attempts = tries_ > 0 ? tries_ : 1;
    int rc = -1;
    for (unsigned attempt = 1; attempt <= attempts; ++attempt) {
        char reply[kMinReplyBuffer + 1] = {};
        rc = send(reply);
        if (rc > 0)
            return rc;
        if (attempt < attempts)
            DSSleep(kRetryPauseMs);
    }
    return rc;
}

int VexaBSLHost::SendValue(char command, uint32_t value, bool extended)
{
    return WithTries([&](char* reply) {
        long ms = 0;
        return BSLCommandValues(command, &value, 1, '\r', reply, &ms, extended);
    });
}

int VexaBSLHost::BSLEraseINFO(uint32_t start, uint32_t count, uint32_t size, bool extended)
{
    const uint32_t t0 = DSTickMs();
    int rc = count >= 1 ? 1 : -11;
    uint32_t address = start;
    for (uint32_t i = 0; i < count && rc > 0; ++i, address += size)
        rc = SendValue('X', address, extended);
    const long ms = static_cast<long>(DSTickMs() - t0);
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLEraseINFO failed with error %d (%ld ms)", rc, ms);
        return rc;
    }
    BSL_LOG(VexaLog::kProgress, "BSLEraseINFO successful: %d segments @ %X (%ld ms)", static_cast<int>(count),
            start + count * size, ms);
    return 1;
}

int VexaBSLHost::BSLEraseFlash(uint32_t start, uint32_t end, bool extended)
{
    const uint32_t t0 = DSTickMs();
    int rc = 1;
    // The loader lives in 0xFA00..0xFFFF; an empty range would leave the old code in place and
    // report success; four digits cannot address above 0xFFFF.
    if (InLoaderWindow(start) || start >= end || (!extended && end > kFourDigitLimit))
        rc = -11;
    const uint32_t count = rc > 0 ? (end - start) / kSegment : 0;
    uint32_t segment = 0;
    for (uint32_t a = start; rc > 0 && a < end; ++segment) {
        if (segment % kSegmentsPerReport == 0 && !Report(count, (a - start) / kSegment, 1, 'X')) {
            rc = -40;
            break;
        }
        rc = SendValue('X', a, extended);
        a += kSegment;
        if (InLoaderWindow(a))
            a = 0x10000;
    }
    if (rc > 0)
        Report(count, count, 2, 'X');
    const long seconds = static_cast<long>((DSTickMs() - t0) / 1000);
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLEraseFlash failed with error %d (%ld s)", rc, seconds);
        return rc;
    }
    BSL_LOG(VexaLog::kProgress, "BSLEraseFlash successful: segment %X to %X (%ld s)", start, end, seconds);
    return 1;
}

int VexaBSLHost::BSLSendAddress(uint32_t address, bool extended)
{
    int rc = -11;
    if (extended || address < kFourDigitLimit) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof digits, extended ? "%05X" : "%04X", address);
        rc = WithTries([&](char* reply) {
            long ms = 0;
            return BSLCommand('@', digits, n, '\r', reply, &ms);
        });
    }
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLSendAddress (%05X) failed with error %d", address, rc);
        return rc;
    }
    BSL_LOG(VexaLog::kProgress, "BSLSendAddress (%05X) successful", address);
    return 1;
}

int VexaBSLHost::SendBlock(int length, uint32_t address, bool extended)
{
    const unsigned attempts = tries_ > 0 ? tries_ : 1;
    int rc = -1;
    for (unsigned attempt = 1; attempt <= attempts; ++attempt) {
        char reply[kMinReplyBuffer + 1] = {};
        long ms = 0;
        rc = BSLCommand('W', block_.data(), length, '\r', reply, &ms);
        if (rc > 0)
            return rc;
        // The loader may have written part of the block: the retry starts again at its address.
        DSSleep(kRetryPauseMs);
        const int again = BSLSendAddress(address, extended);
        if (again < 0)
            return again;
    }
    return rc;
}

int VexaBSLHost::BSLSendFirmware(bool extended)
{
    const std::string_view text = imageText_;
    int rc = 1;
    if (text.empty())
        rc = -10;
    else if (text.front() != '@' || !ImageFitsAddressing(text, extended))
        rc = -11;
    const uint32_t t0 = DSTickMs();
    const auto total = static_cast<uint32_t>(text.size());
    uint32_t address = 0;
    int blockLength = 0;
    for (std::size_t p = 0; rc > 0 && p < text.size();) {
        if (p % kReportEvery == 0 && !Report(total, static_cast<uint32_t>(p), 1, 'W')) {
            rc = -40;
            break;
        }
        if (text[p] == '@') {
            if (blockLength > 0) {
                rc = SendBlock(blockLength, address, extended);
                blockLength = 0;
                if (rc < 0)
                    break;
            }
            RecordAddress(text, p, address);
            if (!extended)
                address &= 0xFFFF;  // a four-digit loader gets the last four digits
            p += 1 + kAddressDigits;
            rc = BSLSendAddress(address, extended);
            continue;
        }
        block_[static_cast<std::size_t>(blockLength++)] = text[p++];
        if (blockLength == kBlock) {
            rc = SendBlock(blockLength, address, extended);
            address += kBytesPerBlock;
            blockLength = 0;
        }
    }
    if (rc > 0 && blockLength > 0)
        rc = SendBlock(blockLength, address, extended);
    if (rc > 0)
        Report(total, total, 2, 'W');
    const int seconds = static_cast<int>((DSTickMs() - t0) / 1000);
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLSendFirmware failed with error %d (%d s)", rc, seconds);
        return rc;
    }
    BSL_LOG(VexaLog::kProgress, "BSLSendFirmware successful (%d s)", seconds);
    return 1;
}

int VexaBSLHost::BSLSendVectors()
{
    DSSleep(kVectorsPauseMs);
    const int rc = WithTries([&](char* reply) {
        long ms = 0;
        return BSLCommandValues('V', vectors_.data(), static_cast<int>(vectors_.size()), '+', reply, &ms, false);
    });
    if (rc < 0) {
        BSL_LOG(VexaLog::kFailure, "BSLSendVectors failed with error %d", rc);
        return rc;
    }
    BSL_LOG(VexaLog::kProgress, "BSLSendVectors successful");
    return 1;
}
