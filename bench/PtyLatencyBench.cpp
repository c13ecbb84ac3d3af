// How fast a device's reply reaches the updater over a pseudo-terminal: the echo device runs on
// the pty driver's thread, the real serial port on this one. Reported per exchange:
//   round trip   from the computer's write of a line to DSWait's return with the echo,
//   reply        from the device handing its last reply byte to the pty to DSWait's return.
// Medians and the 99th percentile go into the counters (microseconds).

#include "sim/DevsimEchoDevice.h"
#include "sim/PtyDriver.h"
#include "serial/VexaSerial.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using vexa::sim::EchoDevice;
using vexa::sim::PtyDriver;

constexpr char kPing[] = "ping\r";
constexpr int kPingLength = sizeof kPing - 1;
constexpr int kReplyWaitMs = 1000;

double percentile(std::vector<double> samples, double p)
{
    if (samples.empty())
        return 0;
    const auto at = static_cast<std::size_t>(p * static_cast<double>(samples.size() - 1));
    std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(at), samples.end());
    return samples[at];
}

void BM_EchoOverPty(benchmark::State& state)
{
    PtyDriver::Options options;
    options.lineRate = state.range(1) != 0;
    EchoDevice device;
    PtyDriver driver(device, options);
    if (driver.open() != 0) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    driver.start();
    VexaSerial port;
    if (port.DSOpen(driver.portPath().c_str(), static_cast<int>(state.range(0))) != 1) {
        state.SkipWithError("port did not open");
        return;
    }

    std::vector<double> roundTripUs;
    std::vector<double> replyUs;
    char reply[64];
    for (auto _ : state) {
        port.DSFlush(FlushMode::kDiscardReceived);
        driver.clearRecord();
        const uint64_t sentUs = driver.clockUs();
        port.DSWrite(kPing, kPingLength);
        const int rc = port.DSWait(kReplyWaitMs, '\r');
        const uint64_t returnedUs = driver.clockUs();
        if (rc != '\r') {
            state.SkipWithError("no echo");
            break;
        }
        port.DSRead(reply, sizeof reply);
        const std::vector<PtyDriver::TimedByte> said = driver.said();
        roundTripUs.push_back(static_cast<double>(returnedUs - sentUs));
        replyUs.push_back(said.empty() ? 0.0 : static_cast<double>(returnedUs - said.back().us));
        state.SetIterationTime(roundTripUs.back() / 1e6);
    }
    state.counters["round_trip_median_us"] = percentile(roundTripUs, 0.5);
    state.counters["round_trip_p99_us"] = percentile(roundTripUs, 0.99);
    state.counters["reply_median_us"] = percentile(replyUs, 0.5);
    state.counters["reply_p99_us"] = percentile(replyUs, 0.99);
}

// Arguments: the computer's rate, line-rate emulation off/on.
BENCHMARK(BM_EchoOverPty)
    ->ArgNames({"baud", "line_rate"})
    ->Args({57600, 0})
    ->Args({57600, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // QSerialPort registers its notifiers with the application's event loop.
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
