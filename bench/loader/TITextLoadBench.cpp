// Loading a TI-Text firmware file of about 400 KB: BSLLoadTIFile (read, convert, install) against
// srecord's srec_cat reading the same file (`srec_cat FILE -ti_txt -o /dev/null -binary`), timed in
// the same run. The counters give both wall times per load and their ratio (srec_cat / ours), and
// srec_cat's time for a file of one byte: its start-up, part of what a user waits for but not
// reading. ratio_reading compares the reading alone.

#include "loader/VexaBSLHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A deterministic firmware-shaped file: code from 0x10000 on in lines of 16 bytes, the vectors.
std::string MakeFile()
{
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "vexabsl-bench-400k.txt";
    std::string text = "@10000\n";
    uint32_t s = 0x12345678;
    char hex[4];
    while (text.size() < 400 * 1024) {
        for (int i = 0; i < 16; ++i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            std::snprintf(hex, sizeof hex, "%02X", s & 0xFF);
            text += hex;
            text += i == 15 ? '\n' : ' ';
        }
    }
    text.insert(0, "@FFE0\n00 80 00 80 00 80 00 80 00 80 00 80 00 80 00 80\n"
                   "00 80 00 80 00 80 00 80 00 80 00 80 00 80 00 80\n");
    text += "q\n";
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

const std::string& ImageFile()
{
    static const std::string path = MakeFile();
    return path;
}

const std::string& TinyFile()
{
    static const std::string path = [] {
        const auto p = std::filesystem::temp_directory_path() / "vexabsl-bench-tiny.txt";
        std::ofstream(p, std::ios::binary) << "@FFFE\n00 80\nq\n";
        return p.string();
    }();
    return path;
}

void BM_LoadTIFile400K(benchmark::State& state)
{
    VexaBSLHost host(nullptr);
    for (auto _ : state) {
        if (host.BSLLoadTIFile(ImageFile().c_str()) != 1)
            state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(ImageFile())));
}
BENCHMARK(BM_LoadTIFile400K)->Unit(benchmark::kMillisecond);

void BM_LoadTIFile400KVersusSrecCat(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const std::string command = "srec_cat '" + ImageFile() + "' -ti_txt -o /dev/null -binary";
    const std::string startup = "srec_cat '" + TinyFile() + "' -ti_txt -o /dev/null -binary";
    VexaBSLHost host(nullptr);
    double ours = 0;
    double theirs = 0;
    double theirStartup = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (host.BSLLoadTIFile(ImageFile().c_str()) != 1)
            state.SkipWithError("load failed");
        const auto t1 = Clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("srec_cat is not installed or failed");
            break;
        }
        const auto t2 = Clock::now();
        if (std::system(startup.c_str()) != 0)
            state.SkipWithError("srec_cat failed");
        const auto t3 = Clock::now();
        ours += std::chrono::duration<double, std::milli>(t1 - t0).count();
        theirs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        theirStartup += std::chrono::duration<double, std::milli>(t3 - t2).count();
    }
    const auto n = static_cast<double>(state.iterations());
    if (n > 0 && ours > 0) {
        state.counters["ours_ms"] = ours / n;
        state.counters["srec_cat_ms"] = theirs / n;
        state.counters["srec_cat_startup_ms"] = theirStartup / n;
        state.counters["ratio"] = theirs / ours;
        state.counters["ratio_reading"] = (theirs - theirStartup) / ours;
    }
}
BENCHMARK(BM_LoadTIFile400KVersusSrecCat)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
