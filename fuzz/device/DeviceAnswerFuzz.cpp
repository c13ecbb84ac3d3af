#include "DeviceAnswerFuzz.h"

#include "serial/Clock.h"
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

void check(bool ok, const char* what)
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
            if (line_.size() < 64)
                line_.push_back(static_cast<char>(byte));
            return;
        }
        const bool version = line_ == "get -ver";
        line_.clear();
        if (version && !identified_) {
            identified_ = true;
            send(identity_, 5);
            return;
        }
        if (!answer_.empty())
            send(answer_, 5);
    }

private:
    std::string identity_;
    std::string answer_;
    std::string line_;
    bool identified_ = false;
};

template <std::size_t N>
void checkText(const dev::TextField<N>& field, const char* what)
{
    check(std::memchr(field.data(), '\0', N) != nullptr, what);
}

void checkRecord(const dev::DeviceRecord& r)
{
    checkText(r.loggerTypeName, "logger type name");
    checkText(r.deviceId, "device id");
    checkText(r.deviceName, "device name");
    checkText(r.serialNumber, "serial number");
    checkText(r.versionText, "version text");
    checkText(r.buildText, "build text");
    checkText(r.site, "site");
    checkText(r.radioVersion, "radio version");
    checkText(r.apn, "APN");
    checkText(r.apnUser, "APN user");
    checkText(r.apnPassword, "APN password");
    checkText(r.authKey, "authentication key");
    checkText(r.host, "host");
    check(r.loggerType >= 0 && r.loggerType < dev::LoggerType::EndOfList, "logger type outside the list");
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
    const std::string identity = kIdentities[data[0] % std::size(kIdentities)];
    const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);

    sim::VirtualClock clock;
    ScopedClock useClock(clock);
    sim::SimPorts ports;

    // The version answer itself, on a logger that says nothing else.
    {
        AnsweringDevice device(answer, "");
        sim::VirtualLink link(device, clock);
        ports.add("FUZZ", link);
        NIMBO_Protocol proto(nullptr);
        NIMBO_Protocol::Config config;
        config.serialTries = 1;
        proto.ConfigureProtocol(&config, 1);
        check(proto.DSOpen("FUZZ", 9600) == 1, "open");
        const int rc = proto.VerCommand(dev::ShowStep::Run);
        check(rc != 1 || proto.Record().newFirmware == 0 || !dev::TextOf(proto.Record().versionText).empty(),
              "a version found without its text");
        checkRecord(proto.Record());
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
    if (proto.ConnectDevice(&block) != 1)
        return;
    dev::DeviceRecord record{};
    uint32_t mask = 0x0FFFFFFF;
    const int rc = proto.DeviceSettings(&record, &mask, 0);
    check(rc != 1 || mask != 0, "success with nothing read");
    checkRecord(record);
    checkRecord(proto.Record());

    int32_t channel = 0;
    int32_t subChannel = 0;
    dev::TextField<9> version{};
    uint32_t flags = dev::Setting::Radio;
    proto.Rq2Config(&channel, &subChannel, &version, dev::Direction::Read, &flags);
    checkText(version, "modem version");
    check(channel >= 0 && subChannel >= 0, "negative radio channel");

    int64_t seconds = 0;
    if (proto.DeviceTime(&seconds, 0) == 1)
        check(seconds >= 0, "a clock before 2000");
    proto.EraseData();
    proto.DisconnectDevice();
}

}  // namespace vexa::fuzz
