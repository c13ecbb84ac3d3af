// The whole digital-sensor update of an MX-7200 Sensor Suite behind a NIMBO comm device, 4.10 to
// the carried 4.20, with line-rate emulation:
//   BM_SensorUpdateVirtual  on the virtual link and clock: the floor of a real update (the pauses
//                           the protocol mandates, the line time, the models' own processing).
//   BM_SensorUpdateOverPty  in real time over a pseudo-terminal with the real serial port (one run).
//                           Counters: real_s, real_over_floor (aim: at most 1.03), cpu_share.

#include "app/core/BuildConfig.h"
#include "app/core/RunDriver.h"
#include "app/core/UpdateUi.h"
#include "instrument/Vexa_protocol.h"
#include "loader/CarriedImage.h"
#include "loader/VexaBSLHost.h"
#include "serial/Clock.h"
#include "serial/VexaLog.h"
#include "sim/PtyDriver.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"
#include "sim/sdi12/CommDevice.h"
#include "sim/sdi12/SensorProfiles.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <string>

namespace {

using vexa::sim::sdi12::CommDevice;

// Stands in for the user without any display: every question is answered Cancel, and each error
// dialog overwrites failure with its title and text, so only the last error survives for the skip
// message.
class QuietUi final : public vexa::app::UpdateUi {
public:
    void ShowStep(const std::string&) override {}
    void ShowProgress(int) override {}
    void ErrorDialog(const std::string& text, const std::string& title, vexa::app::DialogKind) override
    {
        failure = title + ": " + text;
    }
    vexa::app::Answer QuestionBox(const std::string&, const std::string&) override { return vexa::app::Answer::Cancel; }
    void ShowInstruction(const std::string&) override {}
    void HideStep() override {}
    void LetMessagesThrough() override {}
    void InformationBeep() override {}
    void BusyCursor(bool) override {}
    std::string failure;
};

CommDevice MakeDevice()
{
    // Each call builds a new default-option CommDevice around a newly made mx7200 sensor model, so
    // no run sees state a previous run left behind.
    return CommDevice(CommDevice::Options{}, vexa::sim::sdi12::findSensorProfile("mx7200")->make());
}

// Runs one update with the sensor build's settings: a verbose log named by ErrorLogName inside
// dir, and a host given the build's carried image. Returns RunDriver's code, where 1 is success,
// and hands back the last error dialog's text.
int Update(const std::string& port, const QTemporaryDir& dir, std::string& failure)
{
    const vexa::app::BuildConfig& build = vexa::app::kSensorBuild;
    VexaLog log(dir.filePath(QString::fromStdString(vexa::app::ErrorLogName(build))).toStdString(), VexaLog::kVerbose);
    Vexa_protocol protocol(&log);
    VexaBSLHost host(&log, *build.image);
    QuietUi ui;
    vexa::app::RunDriver driver(protocol, host, ui, &log, dir.path().toStdString(), build);
    vexa::app::UpdateOptions options;
    options.portName = port;
    const int rc = driver.Run(options);
    failure = ui.failure;
    return rc;
}

// Runs one update on the in-process link while the virtual clock is installed through ScopedClock.
// The clock's reading afterwards, in seconds, is the result: NowUs of 12,500,000 gives 12.5. It
// returns -1 when the update fails. The clock is declared first so that it outlives the link and
// the scope that use it.
double VirtualSeconds()
{
    QTemporaryDir dir;
    vexa::sim::VirtualClock clock;
    vexa::ScopedClock use(clock);
    vexa::sim::SimPorts ports;
    CommDevice device = MakeDevice();
    vexa::sim::VirtualLink link(device, clock, {.lineRate = true});
    ports.add("SIM1", link);
    std::string failure;
    if (Update("SIM1", dir, failure) != 1)
        return -1;
    return static_cast<double>(clock.NowUs()) / 1e6;
}

// Counts only the calling thread's CPU time, so the pty driver's device thread is left out of
// cpu_share.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_SensorUpdateVirtual(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        seconds = VirtualSeconds();
        if (seconds < 0)
            state.SkipWithError("the update failed");
    }
    // Only the last iteration's virtual time is reported.
    state.counters["floor_s"] = seconds;
}
BENCHMARK(BM_SensorUpdateVirtual)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SensorUpdateOverPty(benchmark::State& state)
{
    // The floor is computed once, before the timed loop, with a fresh virtual update.
    const double floor = VirtualSeconds();
    double real = 0;
    double cpu = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        CommDevice device = MakeDevice();
        vexa::sim::PtyDriver pty(device, {.lineRate = true, .linkPath = {}});
        if (pty.open() != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        pty.start();
        std::string failure;
        // Timing starts after the pseudo-terminal is opened and its thread started, so their
        // set-up is not counted.
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        const int rc = Update(pty.portPath(), dir, failure);
        cpu = ThreadCpuSeconds() - cpuStart;
        real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rc != 1)
            state.SkipWithError(("the update failed: " + failure).c_str());
    }
    state.counters["floor_s"] = floor;
    state.counters["real_s"] = real;
    // For example, a real run of 12.6 s over a floor of 12.0 s gives 1.05. A failed virtual run
    // (-1) or a zero floor reports 0 instead of a negative or undefined ratio.
    state.counters["real_over_floor"] = floor > 0 ? real / floor : 0;
    // Share of the run's real time that the updater thread spent on the CPU: 0.3 s over 15 s gives
    // 0.02.
    state.counters["cpu_share"] = real > 0 ? cpu / real : 0;
}
BENCHMARK(BM_SensorUpdateOverPty)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // It is built before any benchmark runs and lives until they all finish.
    QCoreApplication app(argc, argv);  // the real serial port wants the application object
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
