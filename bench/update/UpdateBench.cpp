// The whole update of a Hygrel 8 LZR, 2.13 to the carried 2.14, with line-rate emulation:
//   BM_UpdateVirtual  on the virtual link and clock. Its virtual duration is the floor of a real
//                     update: the pauses the protocol mandates, the line time at the device's
//                     rates and the model's own processing (counter floor_s).
//   BM_UpdateOverPty  in real time over a pseudo-terminal with the real serial port (one run).
//                     Counters: real_s, real_over_floor (aim: at most 1.03), cpu_share (the
//                     updater thread's CPU time over the run's real time; aim: under 0.02),
//                     peak_rss_mb (the whole process, device model included).

#include "serial/Clock.h"
#include "sim/instrument/InstrumentDevice.h"
#include "sim/instrument/InstrumentProfiles.h"
#include "sim/PtyDriver.h"
#include "app/core/RunDriver.h"
#include "app/core/UpdateUi.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "instrument/Vexa_protocol.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <sys/resource.h>

namespace {

using vexa::sim::InstrumentDevice;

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

// One update on `port`; 1 on success.
int Update(const std::string& port, const QTemporaryDir& dir, std::string& failure)
{
    VexaLog log(dir.filePath("Hygrel 8 LZR Firmware Updater.errors.txt").toStdString(), VexaLog::kVerbose);
    Vexa_protocol protocol(&log);
    VexaBSLHost host(&log);
    QuietUi ui;
    vexa::app::RunDriver driver(protocol, host, ui, &log, dir.path().toStdString());
    vexa::app::UpdateOptions options;
    options.portName = port;
    const int rc = driver.Run(options);
    failure = ui.failure;
    return rc;
}

double VirtualSeconds()
{
    QTemporaryDir dir;
    vexa::sim::VirtualClock clock;
    vexa::ScopedClock use(clock);
    vexa::sim::SimPorts ports;
    InstrumentDevice device(vexa::sim::instruments::hy8lzr("2.13"));
    vexa::sim::VirtualLink link(device, clock, {.lineRate = true});
    ports.add("SIM1", link);
    std::string failure;
    if (Update("SIM1", dir, failure) != 1)
        return -1;
    return static_cast<double>(clock.NowUs()) / 1e6;
}

double FloorSeconds()
{
    static const double floor = VirtualSeconds();
    return floor;
}

double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_UpdateVirtual(benchmark::State& state)
{
    double seconds = 0;
    for (auto _ : state) {
        seconds = VirtualSeconds();
        if (seconds < 0)
            state.SkipWithError("the update failed");
    }
    state.counters["floor_s"] = seconds;
}
BENCHMARK(BM_UpdateVirtual)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UpdateOverPty(benchmark::State& state)
{
    const double floor = FloorSeconds();
    double real = 0;
    double cpu = 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        InstrumentDevice device(vexa::sim::instruments::hy8lzr("2.13"));
        vexa::sim::PtyDriver pty(device, {.lineRate = true, .linkPath = {}});
        if (pty.open() != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        pty.start();
        std::string failure;
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        const int rc = Update(pty.portPath(), dir, failure);
        cpu = ThreadCpuSeconds() - cpuStart;
        real = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (rc != 1)
            state.SkipWithError(("the update failed: " + failure).c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["floor_s"] = floor;
    state.counters["real_s"] = real;
    state.counters["real_over_floor"] = floor > 0 ? real / floor : 0;
    state.counters["cpu_s"] = cpu;
    state.counters["cpu_share"] = real > 0 ? cpu / real : 0;
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_UpdateOverPty)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the real serial port wants the application object
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
