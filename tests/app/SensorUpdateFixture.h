#pragma once
// A digital-sensor update run on the virtual link and clock: a comm device (NIMBO or Readix) with
// an SDI-12 sensor behind it, the sensor build's run driver, and the recording UI.

#include "UpdateFixture.h"
#include "app/core/BuildConfig.h"
#include "loader/CarriedImage.h"
#include "sim/sdi12/CommDevice.h"
#include "sim/sdi12/SensorProfiles.h"

#include <memory>
#include <string>

namespace vexa::test {

class SensorUpdateFixture : public ::testing::Test {
protected:
    using Comm = sim::sdi12::CommDevice;
    using Sensor = sim::sdi12::Sdi12Sensor;

    // The sensor of the build (an MX-7200 with an Xg calibration) at address '4'.
    static Sensor::Options Mx7200()
    {
        Sensor::Options o = sim::sdi12::findSensorProfile("mx7200")->make();
        o.address = '4';
        return o;
    }
    static Comm::Options Readix(const std::string& version = "1.23", char revision = 'B')
    {
        Comm::Options o;
        o.kind = Comm::Kind::Readix;
        o.version = version;
        o.hardwareRevision = revision;
        return o;
    }

    Comm& Start(Sensor::Options sensor = Mx7200(), Comm::Options comm = {})
    {
        auto made = std::make_unique<Comm>(comm, std::move(sensor));
        Comm& c = *made;
        StartDevice(std::move(made));
        device = &c;
        return c;
    }
    // Another device on the line in place of a comm device.
    void StartDevice(std::unique_ptr<sim::SimDevice> model)
    {
        protocol.DPDisconnect(Vexa_protocol::Logout::Skip);
        host.BSLDisconnect();
        link.reset();
        line = std::move(model);
        device = nullptr;
        link = std::make_unique<sim::VirtualLink>(*line, clock);
        ports.add("SIM1", *link);
    }
    Sensor& sensor() { return device->sensor(); }
    int run()
    {
        ui.clear();
        return driver.Run(options);
    }
    bool flashHoldsImage() const
    {
        const sim::LoaderDevice* loader = device->sensor().lastLoader();
        return loader != nullptr && loader->differencesFrom(std::string(host.ImageText()), host.Vectors()).empty();
    }
    bool settingsFileExists() const { return QFile::exists(QString::fromStdString(driver.SettingsPath())); }
    std::string logText() const { return readFile(logPath); }
    // The time of the first write of exactly `bytes` at or after `fromMs`; -1 when none.
    long long writeAtMs(const std::string& bytes, long long fromMs = 0) const
    {
        for (const auto& w : link->writes())
            if (w.bytes == bytes && static_cast<long long>(w.us / 1000) >= fromMs)
                return static_cast<long long>(w.us / 1000);
        return -1;
    }

    static std::string caption() { return app::WindowCaption(app::kSensorBuild); }

    sim::VirtualClock clock{1772700000};
    vexa::ScopedClock useClock{clock};
    sim::SimPorts ports;
    std::unique_ptr<sim::SimDevice> line;
    Comm* device = nullptr;
    std::unique_ptr<sim::VirtualLink> link;
    TempDir dir;
    std::string logPath = dir.path(app::ErrorLogName(app::kSensorBuild));
    VexaLog log{logPath, VexaLog::kVerbose};
    Vexa_protocol protocol{&log};
    VexaBSLHost host{&log, vexa::kSensorCarriedImage};
    RecordingUi ui;
    app::RunDriver driver{protocol, host, ui, &log, dir.root(), app::kSensorBuild};
    app::UpdateOptions options = DefaultOptions();

    static app::UpdateOptions DefaultOptions()
    {
        app::UpdateOptions o;
        o.portName = "SIM1";
        o.portDisplay = "SIM1 (Virtual Port)";
        return o;
    }
};

}  // namespace vexa::test
