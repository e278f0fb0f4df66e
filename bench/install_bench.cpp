// Install throughput from a disc image in the page cache, beside cp copying the same bytes
// (the installed tree). Reports MB/s for both and the install's time as a ratio to cp's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "launcher/install.h"
#include "launcher/launcher.h"
#include "tools/writers/disc_image.h"
#include "bench/interleaved.h"

namespace fs = std::filesystem;

namespace {

struct BenchDisc {
    std::string folder, image, source, copy_target;
    uint64_t bytes = 0;
    bool ready = false;
    double cp_bytes_per_second = 0;

    BenchDisc() {
        char pattern[] = "/tmp/prism-install-bench.XXXXXX";
        if (!mkdtemp(pattern)) return;
        folder = pattern;
        std::string error;
        if (!disc_write_folder(folder + "/root", {}, &error) ||
            !disc_build_iso(folder + "/root", folder + "/disc1.iso", {}, &error)) {
            std::fprintf(stderr, "install bench: %s\n", error.c_str());
            return;
        }
        image = folder + "/disc1.iso";
        fs::create_directories(folder + "/launcher");
        if (!launcher_set_folder(folder + "/launcher", &error)) return;
        // One install gives cp its source: the same files, fully written, not sparse.
        if (!install_from_image(image.c_str(), 1)) return;
        source = folder + "/source";
        fs::rename(launcher_paths.data, source);
        fs::remove(source + "/" + INSTALL_DONE_MARKER);
        copy_target = folder + "/copy";
        for (const auto& e : fs::recursive_directory_iterator(source))
            if (e.is_regular_file()) bytes += e.file_size();
        Warm(image);
        Warm(source);
        ready = true;
    }
    ~BenchDisc() {
        std::error_code ec;
        if (!folder.empty()) fs::remove_all(folder, ec);
    }

    // Reads everything once so that both sides start from the page cache.
    static void Warm(const std::string& path) {
        std::vector<char> buffer(1 << 20);
        auto read_all = [&](const fs::path& p) {
            FILE* f = std::fopen(p.c_str(), "rb");
            if (!f) return;
            while (std::fread(buffer.data(), 1, buffer.size(), f) > 0) {
            }
            std::fclose(f);
        };
        if (fs::is_regular_file(path))
            read_all(path);
        else
            for (const auto& e : fs::recursive_directory_iterator(path))
                if (e.is_regular_file()) read_all(e.path());
    }
};

BenchDisc& Disc() {
    static BenchDisc disc;
    return disc;
}

void BM_CpCopyOfTheSameBytes(benchmark::State& state) {
    state.SetLabel("no baseline: wall time, BM_InstallSpeedRatioToCp compares");
    BenchDisc& disc = Disc();
    if (!disc.ready) {
        state.SkipWithError("no disc image (genisoimage missing?)");
        return;
    }
    std::string output;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(disc.copy_target);
        state.ResumeTiming();
        if (disc_run_tool({"cp", "-r", disc.source, disc.copy_target}, &output) != 0) {
            state.SkipWithError(("cp failed: " + output).c_str());
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * disc.bytes));
    state.counters["MB/s"] = benchmark::Counter(double(state.iterations() * disc.bytes) / 1e6,
                                                benchmark::Counter::kIsRate);
}

void BM_InstallFromImage(benchmark::State& state) {
    state.SetLabel("no baseline: wall time, BM_InstallSpeedRatioToCp compares");
    BenchDisc& disc = Disc();
    if (!disc.ready) {
        state.SkipWithError("no disc image (genisoimage missing?)");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(launcher_paths.data);
        state.ResumeTiming();
        if (!install_from_image(disc.image.c_str(), 1)) {
            state.SkipWithError("install failed");
            return;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations() * disc.bytes));
    state.counters["MB/s"] = benchmark::Counter(double(state.iterations() * disc.bytes) / 1e6,
                                                benchmark::Counter::kIsRate);
}

// The install beside cp, by turns in the same repetition, from the CPU time of this process and
// of the programs it runs (the bytes come from and go to the page cache). Each pass is two
// rounds, one in each order, into folders of their own, so no removal falls inside a timed
// call; they go between passes, which keeps the page cache as it was. A first pass is untimed.
void BM_InstallSpeedRatioToCp(benchmark::State& state) {
    BenchDisc& disc = Disc();
    if (!disc.ready) {
        state.SkipWithError("no disc image (genisoimage missing?)");
        return;
    }
    constexpr int kPasses = 5;
    const std::string data = launcher_paths.data;
    const std::string runs = launcher_paths.folder + "/runs";
    bool ok = true;
    std::string output;
    auto pass = [&] {
        const InterleavedTimes t = MeasureInterleaved(
            [&](int i) {
                launcher_paths.data = runs + "/install" + std::to_string(i) + "/SR1";
                ok = install_from_image(disc.image.c_str(), 1) && ok;
            },
            [&](int i) {
                const std::string target = disc.folder + "/copy" + std::to_string(i);
                ok = disc_run_tool({"cp", "-r", disc.source, target}, &output) == 0 && ok;
            },
            2, 1, BenchClock::WithChildren);
        launcher_paths.data = data;
        fs::remove_all(runs);
        for (int i = 0; i < 2; ++i)
            fs::remove_all(disc.folder + "/copy" + std::to_string(i));
        return t;
    };
    InterleavedTimes t;
    for (auto _ : state) {
        pass();
        double install_s = 0, cp_s = 0;
        std::vector<double> ratios;
        for (int p = 0; p < kPasses; ++p) {
            const InterleavedTimes one = pass();
            install_s += one.measured_s;
            cp_s += one.baseline_s;
            ratios.push_back(one.Ratio());
        }
        t.measured_s = install_s / kPasses;
        t.baseline_s = cp_s / kPasses;
        std::sort(ratios.begin(), ratios.end());
        t.median_ratio = ratios[ratios.size() / 2];
        state.SetIterationTime(t.measured_s);
    }
    if (!ok) {
        state.SkipWithError("install or cp failed");
        return;
    }
    ReportInterleaved(state, t, "install",
                      "cp -r of the installed tree (" + std::to_string(disc.bytes) + " bytes)");
    state.counters["install_MB/s"] = double(disc.bytes) / t.measured_s / 1e6;
    state.counters["cp_MB/s"] = double(disc.bytes) / t.baseline_s / 1e6;
}

BENCHMARK(BM_CpCopyOfTheSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_InstallFromImage)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);
BENCHMARK(BM_InstallSpeedRatioToCp)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
