// Connection, identification and the access-code login.

#include "device/AnswerScan.h"
#include "instrument/InstrumentLog.h"
#include "serial/Timing.h"
#include "instrument/Vexa_protocol.h"

#include <cstring>
#include <string>

namespace {

using namespace vexa::instrument;
namespace dev = vexa::device;
namespace st = vexa::status;

constexpr uint32_t kAccessCodeSettleMs = 300;   // before the first pass: the device has just restarted
constexpr uint32_t kAccessCodeCharMs = 100;     // after each character of the login line
constexpr uint32_t kAccessCodeLineEndMs = 10;   // before the line end
constexpr int kAccessCodeAnswerMs = 6000;
constexpr int kAccessCodeAnswerSize = 32;
// The login line is typed up to three times, and the loop ends as soon as an answer is accepted.
constexpr int kAccessCodePasses = 3;
constexpr uint32_t kAccessCodeAfterMs = 1000;   // the device opens its settings after this
constexpr const char* kAccessCode = "*5970";
constexpr int kLogoutTimeoutMs = 2000;
constexpr int kLogoutAnswerSize = 32;
constexpr uint32_t kAfterDisconnectMs = 100;
constexpr int kStoreConfig = 1;        // ConfigureProtocol's set form
constexpr int kReadSettings = 0;       // DeviceSettings' read form

}  // namespace

// sdi_ is given the address of device_, so both layers talk through the one device object and
// share the log.
Vexa_protocol::Vexa_protocol(VexaLog* log) : device_(log), sdi_(log, &device_), log_(log) {}

// Fills the caller's record from a type code and version; a null record is ignored.
void Vexa_protocol::FillTypeRecord(unsigned code, uint32_t version, TypeRecord* record)
{
    if (record != nullptr)
        vexa::FillTypeRecord(code, version, *record);
}

// Builds a type record from a version text. Text containing a dot is scanned as a version line:
// fewer than three fields is unrecognised, and a model word missing from the device table gives
// code 0 and kNotRecognised while the record is still filled. Text without a dot yields code 0 and
// version 0 and returns success. Either way the record keeps the text.
int Vexa_protocol::IdentifyType(const char* versionText, TypeRecord* record) const
{
    if (record == nullptr || versionText == nullptr || versionText[0] == '\0')
        return st::kMissingArgument;
    // The length scan stops at 512 characters even when no terminator comes first.
    const std::string_view text(versionText, strnlen(versionText, 512));
    unsigned code = 0;
    uint32_t version = 0;
    int result = st::kOk;
    if (text.find('.') != std::string_view::npos) {
        dev::VersionLine line;
        if (dev::ScanVersionLine(text, line) < 3)
            return st::kNotRecognised;
        code = vexa::DeviceTypeForModelWord(line.word);
        version = static_cast<uint32_t>(line.number);
        if (code == 0)
            result = st::kNotRecognised;
    }
    vexa::FillTypeRecord(code, version, *record);
    vexa::StoreTypeText(record->versionText, text);
    return result;
}

// Configures the command layer with keepPortOpen cleared, the caller's serial tries and no radio
// tries or echo. It then opens the serial port, reads the device settings and identifies the type
// from the reported version text. The object's connected flag, type and version are stored only
// after every refusal and error check below has passed.
int Vexa_protocol::DPConnect(const char* portName, uint8_t baudIndex, uint32_t serialTries, TypeRecord* record)
{
    if (portName == nullptr || portName[0] == '\0' || record == nullptr)
        return st::kMissingArgument;
    NIMBO_Protocol::Config config;
    config.keepPortOpen = 0;
    config.serialTries = serialTries;
    config.radioTries = 0;
    config.echoMode = 0;
    config.extraTimeoutMs = 0;
    int rc = device_.ConfigureProtocol(&config, kStoreConfig);
    if (rc < 0) {
        // "Prototcol" is the log text's own spelling, kept on purpose.
        VP_FAIL("DPConnect received error %d trying to configure NIMBO_Prototcol", rc);
        return rc;
    }

    NIMBO_Protocol::ConnectionBlock block;
    dev::StoreText(block.portName, portName);
    block.kind = dev::ConnectionKind::Serial;
    block.baudIndex = baudIndex;
    TypeRecord found{};
    // Each step runs only when the one before left a non-negative code, so the first failure
    // carries through to the checks below.
    rc = device_.ConnectDevice(&block);
    if (rc >= 0) {
        uint32_t none = 0;
        rc = device_.DeviceSettings(&loggerRecord_, &none, kReadSettings);
    }
    if (rc >= 0)
        rc = IdentifyType(dev::TextString(loggerRecord_.versionText).c_str(), &found);

    if (rc > 0 && found.updatable == 0) {
        // The caller learns what it found, so the user can be told which device and version are
        // refused; the object itself stays unconnected.
        *record = found;
        VP_FAIL("DPConnect this firmware version is not supported");
        return st::kUnsupportedDevice;
    }
    // The checks run in a fixed order. A refused firmware comes first, then nothing listening,
    // then the loader answering, then an unrecognised or echoed answer, and only then any other
    // negative code.
    if (rc == st::kNothingListening) {
        VP_PROGRESS("DPConnect couldn't connect.");
        return st::kNothingListening;
    }
    if (st::IsLoaderAnswer(rc)) {
        VP_PROGRESS("DPConnect found the VexaBSL listening (%d)", rc);
        return rc;
    }
    if (rc == st::kNotRecognised || rc == st::kEcho) {
        VP_FAIL("DPConnect this device must not be supported");
        return st::kUnsupportedDevice;
    }
    if (rc < 0) {
        VP_FAIL("DPConnect received error %d trying to connect to device", rc);
        return rc;
    }
    connected_ = 1;
    loggerType_ = loggerRecord_.loggerType;
    versionNumber_ = loggerRecord_.versionNumber;
    Store(versionText_, dev::TextOf(loggerRecord_.versionText));
    typeCode_ = found.typeCode;
    typeRecord_ = found;
    *record = found;
    VP_PROGRESS("DPConnect successfully connected to device");
    return rc;
}

// Types the login line one character at a time with pauses, then sends the line end as a command
// and looks for acceptance in its answer. Received input is discarded before each pass, so an
// earlier pass's reply is not read as this one's. Every run ends with a one-second wait before
// returning kOk or kAccessCodeRefused.
int Vexa_protocol::AccessCodeLogin()
{
    DSSleep(kAccessCodeSettleMs);
    const uint32_t start = DSTickMs();
    const std::string line = std::string("login ") + kAccessCode;
    bool loggedIn = false;
    for (int pass = 0; pass < kAccessCodePasses && !loggedIn; ++pass) {
        device_.DSFlush(FlushMode::kDiscardReceived);
        for (char c : line) {
            device_.DSWrite(&c, 1);
            DSSleep(kAccessCodeCharMs);
        }
        DSSleep(kAccessCodeLineEndMs);
        char answer[kAccessCodeAnswerSize];
        int size = kAccessCodeAnswerSize;
        int elapsed = 0;
        // The line end goes through DeviceCommand so that its answer is collected, while the login
        // text itself went out by plain writes.
        const int rc = device_.DeviceCommand("\r\n\r", '>', kAccessCodeAnswerMs, answer, &size, &elapsed);
        // Older firmware answers with the code's digits instead of "OK".
        if (rc > 0 && (std::strstr(answer, "OK") != nullptr || std::strstr(answer, kAccessCode + 1) != nullptr))
            loggedIn = true;
    }
    // Unsigned subtraction of the two tick counts gives the right span even if the counter wraps
    // between them.
    const int ms = static_cast<int>(DSTickMs() - start);
    if (loggedIn)
        VP_FAIL("DPConnect successfully logged into the device (%d ms)", ms);
    else
        VP_FAIL("DPConnect couldn't log into the device (%d ms)", ms);
    DSSleep(kAccessCodeAfterMs);
    return loggedIn ? st::kOk : vexa::dp::kAccessCodeRefused;
}

// Sends "logout" only for types that use the access code, and only when asked to. Its answer and
// result are ignored, so the port is still disconnected. connected_ is cleared whatever
// DisconnectDevice returns, and that code is passed back.
int Vexa_protocol::DPDisconnect(Logout logout)
{
    if (typeRecord_.accessCode != 0 && logout == Logout::Send) {
        char answer[kLogoutAnswerSize];
        int size = kLogoutAnswerSize;
        int elapsed = 0;
        device_.DeviceCommand("logout\r", '>', kLogoutTimeoutMs, answer, &size, &elapsed);
    }
    const int rc = device_.DisconnectDevice();
    connected_ = 0;
    DSSleep(kAfterDisconnectMs);
    return rc;
}
