// The end-to-end flights: the real sr1-prism flies mission 0 of a sample series through the
// developer's direct flight, headless on the test clock with a fixed seed, in a small window
// (its composed output dumps, which no check reads, stay small).
#pragma once

#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// The program and its words for that flight, and the settings it flies under.
inline std::vector<std::string> SampleSeriesFlight(int series) {
    return {BuiltProgram("sr1-prism"), "Kzfguc", "l", "s" + std::to_string(series), "m0"};
}
inline void AddDirectFlightSettings(ScriptedRun* run, int seed) {
    run->env.push_back("SR1_PRISM_TEST_CLOCK=1");
    run->env.push_back("SR1_PRISM_FLIGHT_SEED=" + std::to_string(seed));
    run->env.push_back("SR1_PRISM_WINDOW=320x200");
}

inline ProgramRun FlySampleSeries(const std::string& gamedat, int series, int seed,
                                  ScriptedRun run) {
    AddDirectFlightSettings(&run, seed);
    return RunScripted(SampleSeriesFlight(series), gamedat, run);
}

// The flight's closing line "Flight over: state %d, kills %d": false when it is missing.
inline bool ReadFlightOver(const std::string& log, int* state, int* kills) {
    const size_t at = log.find("Flight over: state ");
    return at != std::string::npos &&
           std::sscanf(log.c_str() + at, "Flight over: state %d, kills %d", state, kills) == 2;
}

// Ejection fails half the time with a whole ejector: after `fly_ms` it is tried a few times.
inline std::string FlyThenEject(int fly_ms) {
    std::string script = std::to_string(fly_ms) + " key Left_Ctrl;30 key e";
    for (int i = 0; i < 6; ++i)
        script += ";2000 key Left_Ctrl;30 key e";
    return script;
}

// The recorder's closing line: the step count and the last step's sums ("" when missing).
inline std::string LastSums(const std::string& log) {
    const size_t at = log.find(" steps, last checksums: ");
    if (at == std::string::npos) return "";
    const size_t from = log.rfind('\n', at) + 1;
    return log.substr(from, log.find('\n', at) - from);
}

// The sample flight in renderer mode 2 (--dx12, the "l" flight), run with `run`'s script and
// settings, its frames and window outputs dumped every run.dump_ms into a folder of its own.
// Expected of every such run: it ends in time and cleanly, on the 3D renderer, with the flight
// over.
struct HdFlight {
    std::vector<BmpImage> frames, outputs;
    std::string errors;
};
inline HdFlight FlyHdSampleFlight(ScriptedRun run) {
    TempDir dumps;
    run.dump_dir = dumps.path();
    run.dump_kinds = "frame,out";
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l"},
                                          ProgramSampleGamedat(), run);
    EXPECT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    EXPECT_NE(result.errors.find("Direct3D 12 renderer on "), std::string::npos) << result.errors;
    EXPECT_NE(result.errors.find("Flight over: "), std::string::npos) << result.errors;
    HdFlight f;
    f.frames = ReadFrameDumps(dumps.path());
    f.outputs = ReadFrameDumps(dumps.path(), "out-");
    f.errors = result.errors;
    return f;
}
