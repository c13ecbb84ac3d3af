// Reaching a logger: the radio wake sequence, query and login, the connect procedure with its baud
// agreement, and letting the device go again.

#include "device/AnswerScan.h"
#include "device/DeviceLog.h"
#include "device/NIMBOStatus.h"
#include "device/NIMBO_Protocol.h"
#include "serial/Timing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace vexa::device;
using namespace vexa::nimbo;
using namespace vexa::status;

namespace {

constexpr int kQueryTimeoutMs = 3000;
constexpr int kQueryAnswerSize = 180;
constexpr uint32_t kAfterQueryPauseMs = 2500;  // the logger needs this before it takes a login
constexpr int kLoginTimeoutMs = 1500;
constexpr int kLoginAnswerSize = 10;
constexpr int kWakePackets = 909;
constexpr uint32_t kWakePacketGapMs = 55;  // 909 of them keep the line busy for about 50 s
constexpr uint32_t kAfterOpenPauseMs = 100;
constexpr uint32_t kLogoutPauseMs = 100;  // between "logout" and the test login
constexpr int kLogoutProbeSize = 31;
constexpr int kMaxNameLength = 8;
constexpr uint32_t kConnectRadioTries = 3;

}  // namespace

// Runs up to tries_ passes, but sets tries_ to 1 meanwhile so that DeviceCommand makes one attempt
// per pass. A pass that hears an answer keeps its first line, cut to 8 characters, as the name. It
// stops early once that name passes CheckDeviceName. For example, with the radio default of 5
// tries there are at most five 3000 ms waits, each lengthened by extraTimeoutMs.
int NIMBO_Protocol::QueryCommand(TextField<9>* name)
{
    if (name == nullptr)
        return kMissingArgument;
    const uint32_t start = DSTickMs();
    const uint32_t passes = tries_;
    tries_ = 1;  // each pass is a single attempt; the passes are the tries
    int rc = kNoAnswer;
    std::string answer;
    int elapsed = 0;
    for (uint32_t pass = 0; pass < passes; ++pass) {
        rc = Exchange("\rquery\r", '\r', kQueryTimeoutMs, kQueryAnswerSize, answer, elapsed);
        if (rc == kEcho)
            break;
        if (rc > 0) {
            // The answer is cut at its first carriage return and then to 8 characters, so that a
            // longer line still fits the 9-byte field.
            const std::string heard(UntilCr(answer).substr(0, kMaxNameLength));
            StoreText(*name, heard);
            if (CheckDeviceName(heard.c_str()) == kOk)
                break;
        }
    }
    // Restored on every path, so that later commands again use the configured count.
    tries_ = passes;
    elapsed = static_cast<int>(DSTickMs() - start);
    // Only the last pass decides: a positive rc counts as heard even when that pass's name failed
    // CheckDeviceName.
    if (rc > 0) {
        NIMBO_NOTE("QueryCommand heard from: %s (%d ms)", TextString(*name).c_str(), elapsed);
        DSSleep(kAfterQueryPauseMs);
        return kOk;
    }
    if (rc == kEcho) {
        NIMBO_FAIL("QueryCommand is hearing \"query\" -- a relay must be active (%d ms)", elapsed);
        return kRelayActive;
    }
    if (rc == kNoAnswer) {
        NIMBO_NOTE("QueryCommand didn't get any answers after %d tries (%d ms)", static_cast<int>(passes), elapsed);
        return kSilent;
    }
    NIMBO_FAIL("QueryCommand failed with error %d (%d ms)", rc, elapsed);
    return rc;
}

int NIMBO_Protocol::LoginCommand(const char* name)
{
    // A null name is treated as empty and sends a bare "login".
    const std::size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length > kMaxNameLength) {
        NIMBO_NOTE("LoginCommand: Device name %s is wrong length (%d characters)", name, static_cast<int>(length));
        return kNameTooLong;
    }
    // The longest command is "login " plus 8 characters plus "\r", which is 15 bytes, so 24 always
    // holds it.
    char command[24];
    if (length == 0)
        std::snprintf(command, sizeof command, "login\r");
    else
        std::snprintf(command, sizeof command, "login %s\r", name);
    std::string answer;
    int elapsed = 0;
    // The answer size of 10 keeps at most 9 characters in the string. Waiting ends at '>', the
    // prompt that follows a successful login.
    const int rc = Exchange(command, '>', kLoginTimeoutMs, kLoginAnswerSize, answer, elapsed);
    if (rc == kEmptyAnswer)
        return kOk;  // a bare prompt is a welcome
    if (rc < 0)
        return rc;
    // The prompt may lie beyond the few characters kept; the raw answer has it.
    return std::strchr(answer_.data(), '>') != nullptr ? kOk : kNotRecognised;
}

int NIMBO_Protocol::SendWake()
{
    // The loop stops at the first failed write.
    for (int i = 0; i < kWakePackets; ++i) {
        const int rc = DSWrite("\r", 1);
        if (rc < 0)
            return rc;  // the port is gone: no point in 50 s of failed writes
        DSSleep(kWakePacketGapMs);
    }
    NIMBO_NOTE("SendWake sent %d packets", kWakePackets);
    return kOk;
}

// The checks run in a fixed order, and the first one that fails picks the code. A space (0x20) or
// 0xFF gives kNameBadCharacter before any other check. "ab:c" gives kNamePunctuation. A byte such
// as 0xE9 reaches the last test and gives kNameNotAscii. Reserved words must match exactly, case
// included.
int NIMBO_Protocol::CheckDeviceName(const char* text) const
{
    if (text == nullptr || text[0] == '\0')
        return kNameEmpty;
    const std::string_view name(text);
    if (name.size() > kMaxNameLength)
        return kNameTooLong;
    for (std::string_view word : kReservedWords)
        if (name == word)
            return kNameReserved;
    constexpr std::string_view kForbidden = "?\\\"/<>*|:;,";
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x21 || u == 0x7F || u == 0xFF)
            return kNameBadCharacter;
        if (kForbidden.find(c) != std::string_view::npos)
            return kNamePunctuation;
        if (u >= 0x80)
            return kNameNotAscii;
    }
    return kOk;
}

int NIMBO_Protocol::DeviceLogin(TextField<9>* name, const char* /*secondText*/, uint8_t* baudIndex)
{
    if (name == nullptr)
        return kMissingArgument;
    // The login exchanges run at the default rate, so the host returns there first. A host that
    // cannot change its rate is reported as nothing listening.
    if (Baud() != kBaudTable[kDefaultBaudIndex]) {
        const int rc = DSHostBaud(kBaudTable[kDefaultBaudIndex]);
        if (rc < 0) {
            NIMBO_NOTE("DeviceLogin: host reports it can't change baud (error %d)", rc);
            return kNothingListening;
        }
    }

    // DeviceLogin ignores secondText.
    return OverRadio() ? RadioLogin(name, baudIndex) : SerialLogin(baudIndex);
}

// Over a radio link: learn the name when it is not known, log in, and wake the logger once when
// nobody answers.
int NIMBO_Protocol::RadioLogin(TextField<9>* name, uint8_t* baudIndex)
{
    int rc = kNoAnswer;
    // The first pass tries without waking. Only when it hears nothing does the second pass send
    // the wake packets and try again.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1)
            SendWake();
        // A known name skips the query. A queried name is written back to *name only when the
        // query succeeded.
        if (TextOf(*name).empty()) {
            TextField<9> heard{};
            rc = QueryCommand(&heard);
            // Silence moves on to the wake pass. Any other failure ends the attempt.
            if (rc == kNoAnswer || rc == kSilent)
                continue;
            if (rc < 0)
                break;
            *name = heard;
        }
        rc = LoginCommand(TextString(*name).c_str());
        if (rc == kOk) {
            // The record gets the name only when the login is accepted, and the checks below
            // depend on this.
            StoreText(record_.deviceName, TextOf(*name));
            break;
        }
        if (rc != kNoAnswer)
            break;
    }
    if (rc == kEcho) {
        NIMBO_FAIL("DeviceLogin thinks a relay must be active");
        return kRelayActive;
    }
    // kRelayActive from QueryCommand leaves here with its own code.
    if (rc < 0 && rc != kNoAnswer && rc != kSilent) {
        NIMBO_NOTE("DeviceLogin failed with error %d", rc);
        return rc;
    }
    // If the loop ends silent or without an accepted login, nothing is reported as listening.
    if (rc < 0 || TextOf(record_.deviceName).empty()) {
        NIMBO_NOTE("DeviceLogin: nothing is listening over the radio");
        return kNothingListening;
    }
    // A radio link always stays at the default rate.
    if (baudIndex != nullptr)
        *baudIndex = kDefaultBaudIndex;
    NIMBO_NOTE("DeviceLogin communicating with a device running %s at %d baud",
               TextString(record_.versionText).c_str(), Baud());
    return kOk;
}

// Over a direct serial link: identify the logger, then agree on the requested baud rate where it
// can change its rate.
int NIMBO_Protocol::SerialLogin(uint8_t* baudIndex)
{
    // An exchange failure other than silence is returned unchanged.
    const int rc = VerCommand(ShowStep::Skip);
    if (rc == kNoAnswer) {
        NIMBO_NOTE("DeviceLogin: nothing is listening over the serial port");
        return kNothingListening;
    }
    if (rc < 0) {
        NIMBO_NOTE("DeviceLogin failed with error %d", rc);
        return rc;
    }
    // An index outside kBaudTable falls back to the default index.
    const uint8_t index = baudIndex != nullptr && *baudIndex < kBaudTable.size() ? *baudIndex : kDefaultBaudIndex;
    const int wanted = kBaudTable[index];
    const bool agreed = BaudRateCode(wanted) >= 0;  // a rate the device has no code for stays at 9600
    uint8_t result = kDefaultBaudIndex;
    // The device is asked to change only when all three hold: it has the BaudChange capability,
    // the rate has a code, and the rate differs from the current one. Asking for the default index
    // therefore changes nothing.
    if ((record_.capabilities & Capability::BaudChange) != 0 && agreed && wanted != Baud()) {
        // The device is told first while both sides still use the old rate, and the host follows.
        // If the device refuses, both stay at the default and the login still succeeds with the
        // default index.
        const int set = SetBaudCommand(wanted);
        if (set < 0) {
            NIMBO_NOTE("DeviceLogin: device didn't change baud rate (error %d)", set);
        } else {
            const int host = DSHostBaud(wanted);
            // The device has already moved to the new rate, so a host stuck at the old one can no
            // longer reach it.
            if (host < 0) {
                NIMBO_FAIL("DeviceLogin: host reports it can't change baud (error %d)", host);
                return kNothingListening;
            }
            result = index;
        }
    }
    if (baudIndex != nullptr)
        *baudIndex = result;
    NIMBO_NOTE("DeviceLogin communicating with a device running %s at %d baud",
               TextString(record_.versionText).c_str(), Baud());
    return kOk;
}

int NIMBO_Protocol::ConnectDevice(ConnectionBlock* block)
{
    if (block == nullptr)
        return kMissingArgument;
    // The record is cleared before any check, so even a rejected block leaves no earlier identity
    // behind.
    ClearRecord();
    switch (block->kind) {
    case ConnectionKind::Serial:
    case ConnectionKind::Radio:
        break;
    case ConnectionKind::None:
        return kOutOfRange;
    case 20:
    case 40:
    case 100:
    case 110:
    case 120:
        return kNotSupported;  // kinds of the maker's other products
    default:
        return kMissingArgument;
    }
    tries_ = block->kind == ConnectionKind::Radio ? config_.radioTries : config_.serialTries;
    if (block->baudIndex == 0)
        block->baudIndex = kDefaultBaudIndex;

    // This tests the previous connection. A port kept open by keepPortOpen is reused as it is,
    // with no reopen.
    if (connection_.kind == ConnectionKind::None || !IsOpen()) {
        const int rc = DSOpen(TextString(block->portName).c_str(), kBaudTable[kDefaultBaudIndex]);
        if (rc < 0)
            return rc;
    }
    // Copied before DeviceLogin because OverRadio reads connection_.kind.
    connection_ = *block;
    DSSleep(kAfterOpenPauseMs);

    // Keeps the port open after a failure when keepPortOpen asks for it. Otherwise it closes the
    // port and marks the connection as none.
    auto release = [this] {
        if (config_.keepPortOpen != 0)
            return;
        DSClose();
        connection_.kind = ConnectionKind::None;
    };

    if (OverRadio() && connection_.configureRadio != 0) {
        // AT mode gets 3 tries of its own; the radio tries are restored afterwards.
        tries_ = kConnectRadioTries;
        auto channel = static_cast<int32_t>(connection_.radioChannel);
        auto subChannel = static_cast<int32_t>(connection_.radioSubChannel);
        uint32_t flags = Setting::RadioChannel | Setting::RadioSubChannel;
        if (Rq2Config(&channel, &subChannel, nullptr, Direction::Write, &flags) != kOk) {
            release();
            return kRadioUnavailable;
        }
        tries_ = config_.radioTries;
    }

    const int rc = DeviceLogin(&connection_.deviceName, connection_.secondText.data(), &connection_.baudIndex);
    // Written back even on failure, so the caller sees the name learned and the baud index used.
    block->deviceName = connection_.deviceName;
    block->baudIndex = connection_.baudIndex;
    if (rc < 0)
        release();
    return rc;
}

int NIMBO_Protocol::DisconnectDevice()
{
    // Nothing is connected: 0 is returned and nothing is sent.
    if (connection_.kind == ConnectionKind::None)
        return 0;
    int result = kOk;
    // A serial logger goes back to the default rate, so that the next connect, which opens at that
    // rate, can reach it.
    if (!OverRadio()) {
        if (Baud() != kBaudTable[kDefaultBaudIndex])
            SetBaudCommand(kBaudTable[kDefaultBaudIndex]);
    } else {
        // Stays at kSilent if the logger still answers the test login on every pass. Because
        // kSilent is negative, no success note is logged.
        result = kSilent;
        char login[24];
        std::snprintf(login, sizeof login, "login %s\r", TextString(record_.deviceName).c_str());
        // Each pass discards old input, sends "logout", waits 100 ms and then sends a login. Any
        // bytes read in reply mean the logger is still logged in.
        for (uint32_t pass = 0; pass < tries_; ++pass) {
            DSFlush(FlushMode::kDiscardReceived);
            DSWrite("logout\r", 7);
            DSSleep(kLogoutPauseMs);
            DSWrite(login, static_cast<int>(std::strlen(login)));
            char heard[kLogoutProbeSize + 1];
            if (DSRead(heard, kLogoutProbeSize) <= 0) {
                result = kOk;  // nobody answers the login: the logger has let go
                break;
            }
            NIMBO_NOTE("DisconnectDevice: Device didn't disconnect, retrying");
        }
    }
    ClearRecord();
    // When the port is kept open the host returns to the default rate. If that fails, the port is
    // closed after all.
    if (config_.keepPortOpen != 0) {
        const int rc = DSHostBaud(kBaudTable[kDefaultBaudIndex]);
        if (rc < 0) {
            DSClose();
            connection_.kind = ConnectionKind::None;
            NIMBO_FAIL("DisconnectDevice: Error setting host baud rate; can't keep port open (error %d)", rc);
        }
    } else {
        DSClose();
        connection_.kind = ConnectionKind::None;
    }
    if (result > 0)
        NIMBO_NOTE("DisconnectDevice successful");
    return result;
}
