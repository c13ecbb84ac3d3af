// Host CPU time per uploaded frame: BSLSendFirmware of the carried image (500 "W" frames of 512
// characters and 8 address frames) to the loader model over the in-process virtual link, on the
// virtual clock, so that no time goes to waiting. The model's own work is included; it is small
// next to the host's framing and checksums. The counter gives CPU time per frame.

#include "serial/Clock.h"
#include "sim/LoaderDevice.h"
#include "loader/VexaBSLHost.h"
#include "serial/VexaLog.h"
#include "sim/VirtualClock.h"
#include "sim/VirtualLink.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

using vexa::sim::LoaderDevice;
using vexa::sim::VirtualClock;
using vexa::sim::VirtualLink;

void BM_UploadCarriedImage(benchmark::State& state)
{
    VirtualClock clock;
    vexa::ScopedClock useClock{clock};
    vexa::sim::SimPorts ports;
    // The log at the progress level, as the updater runs it: frame lines are not written.
    const auto logPath = std::filesystem::temp_directory_path() / "vexabsl-bench-upload.errors.txt";
    VexaLog log(logPath.string(), VexaLog::kProgress);
    std::size_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto device = std::make_unique<LoaderDevice>();
        auto link = std::make_unique<VirtualLink>(*device, clock);
        ports.add("SIM1", *link);
        VexaBSLHost host(&log);
        if (host.BSLConnect("SIM1", 57600, false, 3) < 0)
            state.SkipWithError("no loader");
        const std::size_t before = device->frames().size();
        state.ResumeTiming();

        if (host.BSLSendFirmware(true) != 1)
            state.SkipWithError("upload failed");

        state.PauseTiming();
        frames = device->frames().size() - before;
        host.BSLDisconnect();
        state.ResumeTiming();
    }
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["cpu_per_frame"] = benchmark::Counter(static_cast<double>(frames),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
    std::filesystem::remove(logPath);
}
BENCHMARK(BM_UploadCarriedImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
