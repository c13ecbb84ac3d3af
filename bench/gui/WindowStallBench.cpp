// How responsive the window stays during a whole update of a simulated Hygrel 8 LZR over a
// pseudo-terminal with line-rate emulation: a 10 ms probe timer measures how late the event loop
// lets it fire (the longest stall is what a user feels as a frozen window), and the process's peak
// memory is read at the end.

#include "app/gui/DialogService.h"
#include "app/gui/MainWindow.h"
#include "sim/PtyDriver.h"
#include "sim/instrument/InstrumentDevice.h"
#include "sim/instrument/InstrumentProfiles.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int kProbeMs = 10;

// Every box answered at once, as a user who presses Enter.
class PressEnter final : public vexa::gui::DialogService {
public:
    void Show(QWidget*, const std::string&, const std::string&, vexa::app::DialogKind) override {}
    vexa::app::Answer Ask(QWidget*, const std::string&, const std::string&) override { return vexa::app::Answer::Ok; }
    std::string ChooseFirmwareFile(QWidget*) override { return {}; }
    std::string ChooseDumpFile(QWidget*) override { return {}; }
    bool AskYesNo(QWidget*, const std::string&, const std::string&, vexa::app::DialogKind) override { return false; }
    bool OpenUrl(const std::string&) override { return false; }
    std::string ChooseAttachment(QWidget*, const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
};

struct Stalls {
    double longestMs = 0;
    double p99Ms = 0;
    bool succeeded = false;
    std::string worstStep;  // the step (or the two steps) shown during the longest stall
};

Stalls UpdateThroughTheWindow(const std::string& port, const QString& dataDir)
{
    PressEnter dialogs;
    vexa::gui::MainWindow::Options options;
    options.setup.arguments = {"-rep"};  // no erase warning to wait for
    options.setup.dataFolder = dataDir.toStdString();
    options.portsByPath = {port};
    options.dialogs = &dialogs;
    vexa::gui::MainWindow window(std::move(options));
    window.show();

    std::vector<double> lateness;
    QElapsedTimer sinceLast;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    Stalls result;
    std::string shownStep;  // the step on screen when the probe last fired
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double late = std::max(0.0, static_cast<double>(sinceLast.nsecsElapsed()) / 1e6 - kProbeMs);
        auto* status = window.findChild<QLabel*>("statusText");
        const std::string step = status != nullptr ? status->text().toStdString() : std::string();
        if (lateness.empty() || late > *std::max_element(lateness.begin(), lateness.end()))
            result.worstStep = shownStep == step ? step : shownStep + " / " + step;
        shownStep = step;
        lateness.push_back(late);
        sinceLast.restart();
    });

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* status = window.findChild<QLabel*>("statusText");
        auto* start = window.findChild<QPushButton*>("btnStart");
        if (status == nullptr || start == nullptr)
            return;
        if (!probe.isActive() && start->isEnabled()) {
            sinceLast.start();
            probe.start(kProbeMs);
            start->click();
        } else if (probe.isActive() && window.App() != nullptr && !window.App()->Busy() && start->isEnabled()) {
            probe.stop();
            result.succeeded = status->text().startsWith("Successfully updated firmware");
            QApplication::quit();
        }
    });
    watch.start(200);
    QApplication::exec();

    std::sort(lateness.begin(), lateness.end());
    if (!lateness.empty()) {
        result.longestMs = lateness.back();
        result.p99Ms = lateness[lateness.size() * 99 / 100];
    }
    return result;
}

void BM_WindowDuringUpdate(benchmark::State& state)
{
    Stalls stalls;
    for (auto _ : state) {
        QTemporaryDir dir;
        vexa::sim::InstrumentDevice device(vexa::sim::instruments::hy8lzr("2.13"));
        vexa::sim::PtyDriver pty(device, {.lineRate = true, .linkPath = {}});
        if (pty.open() != 0) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        pty.start();
        stalls = UpdateThroughTheWindow(pty.portPath(), dir.path());
        if (!stalls.succeeded)
            state.SkipWithError("the update failed");
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.SetLabel("longest stall: " + stalls.worstStep);
    state.counters["longest_stall_ms"] = stalls.longestMs;
    state.counters["p99_stall_ms"] = stalls.p99Ms;
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_WindowDuringUpdate)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QStandardPaths::setTestModeEnabled(true);  // the user's own preferences stay untouched
    setenv("VEXABSL_WEB_SERVER", "http://127.0.0.1:9", 1);  // the start-up version check stays on this machine
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

