/*
 * Feeds arbitrary bytes to the device-answer code in two ways: straight into the answer parsers,
 * and as the replies of a simulated logger reached over a virtual link on a virtual clock. The
 * first byte picks one of four login identities, and the remaining bytes are the answer. In a
 * first session the logger answers the version request with the whole input. In a second session
 * it logs in with the chosen identity and answers every later command with the answer. Any broken
 * rule aborts the process with a message, which the fuzzer records as a crash.
 */
#include "DeviceAnswerFuzz.h"

#include "serial/Clock.h"
#include "device/AnswerScan.h"
#include "device/NIMBO_Protocol.h"
#include "sim/SimDevice.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vexa::fuzz {

namespace {

namespace dev = vexa::device;

// Aborts instead of returning, so the offending input is kept by the fuzzer.
void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "device answers: %s\n", what);
        std::abort();
    }
}

// Answers "get -ver" with its identity (once, for the login), everything else with the input.
class AnsweringDevice final : public sim::SimDevice {
public:
    AnsweringDevice(std::string identity, std::string answer)
        : identity_(std::move(identity)), answer_(std::move(answer))
    {
    }
    std::string name() const override { return "fuzz"; }
    int lineBaud() const override { return 0; }
    void onByte(uint8_t byte) override
    {
        if (byte != '\r') {
            // Bytes past 64 are dropped, so an overlong line never equals "get -ver" and the
            // buffer cannot grow without bound.
            if (line_.size() < 64)
                line_.push_back(static_cast<char>(byte));
            return;
        }
        const bool version = line_ == "get -ver";
        line_.clear();
        // Only the first version request gets the identity; later ones get the answer like any
        // other line.
        if (version && !identified_) {
            identified_ = true;
            send(identity_, 5);
            return;
        }
        // An empty answer means silence, so every request after the login runs into its timeout.
        if (!answer_.empty())
            send(answer_, 5);
    }

private:
    std::string identity_;
    std::string answer_;
    std::string line_;
    bool identified_ = false;
};

// The field passes only if a NUL lies within its N bytes, meaning the text stays terminated inside
// its storage.
template <std::size_t N>
void CheckText(const dev::TextField<N>& field, const char* what)
{
    Check(std::memchr(field.data(), '\0', N) != nullptr, what);
}

// Each text field of the record must be terminated, and loggerType must lie inside the
// enumeration.
void CheckRecord(const dev::DeviceRecord& r)
{
    CheckText(r.LoggerTypeName, "logger type name");
    CheckText(r.deviceId, "device id");
    CheckText(r.deviceName, "device name");
    CheckText(r.serialNumber, "serial number");
    CheckText(r.versionText, "version text");
    CheckText(r.buildText, "build text");
    CheckText(r.site, "site");
    CheckText(r.radioVersion, "radio version");
    CheckText(r.apn, "APN");
    CheckText(r.apnUser, "APN user");
    CheckText(r.apnPassword, "APN password");
    CheckText(r.authKey, "authentication key");
    CheckText(r.host, "host");
    Check(r.loggerType >= 0 && r.loggerType < dev::LoggerType::EndOfList, "logger type outside the list");
}

// The answer parsers on their own, straight on the input: no line, no logger.
void ParseAlone(std::string_view answer)
{
    // The same text is classified under one positive code (its length plus one) and four negative
    // ones, so each branch of the classifier meets it.
    for (const int rc : {static_cast<int>(answer.size()) + 1, -34, -31, -21, -5}) {
        const dev::VersionAnswer v = dev::ClassifyVersionAnswer(rc, answer);
        if (v.verdict == dev::VersionVerdict::Version) {
            Check(v.status == 1, "a version without success");
            Check(!v.versionText.empty() && v.versionText.size() <= 20, "version text outside its field");
            Check(v.versionNumber >= 0, "a negative version");
            Check(v.loggerType >= 0 && v.loggerType < dev::LoggerType::EndOfList, "version of a type outside the list");
        } else {
            // Outside the Version verdict, the status must be a failure or the code passed in,
            // never a success the classifier made up.
            Check(v.status <= 0 || v.status == rc, "a success code without a version");
            Check(v.versionText.empty(), "version text without a version");
        }
    }
    const dev::ShowAnswer show = dev::ScanShowAnswer(answer);
    Check(show.name.size() <= 8 && show.versionText.size() <= 20, "show fields longer than their fields");
    dev::CivilTime t;
    if (dev::ScanCivilTime(answer, t) && dev::ValidCivilTime(t))
        Check(dev::CivilOfSeconds(dev::SecondsOfCivil(t)).day == t.day, "a valid date that does not come back");
    std::string value;
    dev::ScanTextValue(answer, 8, true, value);
    Check(value.size() <= 8, "text value longer than asked");
    int32_t ints[11] = {};
    Check(dev::ScanInts(answer, ints, 11) <= 11, "more numbers than asked");
}

constexpr const char* kIdentities[] = {
    "\rZR30 2.14\r>",  // every capability of a Zr30
    "\rQT7 1.30\r>",   // one ADC calibration pair, cellular
    "\rRD 1.10\r>",    // clock in seconds
    "\rERROR\r>",      // old first-generation firmware: "show"
};

}  // namespace

void AnswerOneDevice(const uint8_t* data, std::size_t size)
{
    if (size == 0)
        return;
    // For example, a first byte of 0x06 gives 6 % 4 = 2, the "RD 1.10" identity.
    const std::string identity = kIdentities[data[0] % std::size(kIdentities)];
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
    ParseAlone(answer);

    sim::VirtualClock clock;
    ScopedClock useClock(clock);
    sim::SimPorts ports;

    // The version answer itself, on a logger that says nothing else.
    {
        // The input is the identity here, and the logger is silent to everything else.
        AnsweringDevice device(answer, "");
        sim::VirtualLink link(device, clock);
        ports.add("FUZZ", link);
        NIMBO_Protocol proto(nullptr);
        NIMBO_Protocol::Config config;
        // One try per request, so each unanswered request costs a single timeout.
        config.serialTries = 1;
        proto.ConfigureProtocol(&config, 1);
        Check(proto.DSOpen("FUZZ", 9600) == 1, "open");
        const int verRc = proto.VerCommand(dev::ShowStep::Run);
        // A successful version command that reports new firmware must also have stored version
        // text.
        Check(verRc != 1 || proto.Record().newFirmware == 0 || !dev::TextOf(proto.Record().versionText).empty(),
              "a version found without its text");
        CheckRecord(proto.Record());
        proto.DSClose();
    }

    // Every read on a logger that answers each of them with the input.
    AnsweringDevice device(identity, answer);
    sim::VirtualLink link(device, clock);
    ports.add("FUZZ", link);
    NIMBO_Protocol proto(nullptr);
    NIMBO_Protocol::Config config;
    config.serialTries = 1;
    proto.ConfigureProtocol(&config, 1);
    NIMBO_Protocol::ConnectionBlock block;
    dev::StoreText(block.portName, "FUZZ");
    block.kind = dev::ConnectionKind::Serial;
    // Without a login there is nothing more to exercise for this input.
    if (proto.ConnectDevice(&block) != 1)
        return;
    dev::DeviceRecord record{};
    uint32_t mask = 0x0FFFFFFF;
    const int rc = proto.DeviceSettings(&record, &mask, 0);
    // A return of 1 while the mask has been cleared to 0 would claim success with no setting read.
    Check(rc != 1 || mask != 0, "success with nothing read");
    CheckRecord(record);
    CheckRecord(proto.Record());

    int32_t channel = 0;
    int32_t subChannel = 0;
    dev::TextField<9> version{};
    uint32_t flags = dev::Setting::Radio;
    proto.Rq2Config(&channel, &subChannel, &version, dev::Direction::Read, &flags);
    CheckText(version, "modem version");
    Check(channel >= 0 && subChannel >= 0, "negative radio channel");

    int64_t seconds = 0;
    if (proto.DeviceTime(&seconds, 0) == 1)
        Check(seconds >= 0, "a clock before 2000");
    // Results are not checked here; the calls run so the input also reaches their answer handling.
    proto.EraseData();
    proto.DisconnectDevice();
}

}  // namespace vexa::fuzz
