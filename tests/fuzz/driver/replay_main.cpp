// Runs a fuzz target without libFuzzer: every file of the corpus folder given, then a fixed
// number of inputs mutated from them with a fixed seed, so the run is the same every time; or,
// with --repeat, every corpus input several times over.
#include "platform/clock_state.h"
#include "platform/win32.h"
#include "tests/fuzz/fuzz_init.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

static std::vector<std::vector<uint8_t>> LoadCorpus(const char* folder) {
    std::vector<std::vector<uint8_t>> inputs;
    DIR* dir = opendir(folder);
    if (!dir) return inputs;
    std::vector<std::string> names;
    while (dirent* e = readdir(dir))
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(std::string(folder) + "/" + name, std::ios::binary);
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return inputs;
}

int main(int argc, char** argv) {
    LLVMFuzzerInitialize(&argc, &argv);
    // "--repeat N folder": every corpus input N times over, as a fuzzer runs the same input again
    // and again, and no mutations.
    int repeat = 0;
    if (argc > 2 && std::string(argv[1]) == "--repeat") {
        repeat = std::max(1, std::atoi(argv[2]));
        argv += 2;
        argc -= 2;
    }
    std::vector<std::vector<uint8_t>> corpus = LoadCorpus(argc > 1 ? argv[1] : "");
    if (repeat > 0) {
        // On the test clock an input has one outcome however often it runs: each run ends at the
        // same time, as a fresh run of the program would.
        for (size_t n = 0; n < corpus.size(); ++n) {
            const auto& input = corpus[n];
            uint32_t first_end_ms = 0;
            for (int i = 0; i < repeat; ++i) {
                LLVMFuzzerTestOneInput(input.data(), input.size());
                const uint32_t end_ms = win32_get_tick_count();
                if (i == 0) first_end_ms = end_ms;
                if (clock_is_virtual() && end_ms != first_end_ms) {
                    std::printf("corpus input %zu ended at %u ms on its run %d, at %u ms on its "
                                "first\n",
                                n, end_ms, i + 1, first_end_ms);
                    return 1;
                }
            }
        }
        std::printf("%zu corpus inputs ran %d times each\n", corpus.size(), repeat);
        return 0;
    }
    for (const auto& input : corpus) LLVMFuzzerTestOneInput(input.data(), input.size());
    if (corpus.empty()) corpus.push_back({});

    std::mt19937 random(12345);
    const int kMutations = 3000;
    for (int i = 0; i < kMutations; ++i) {
        std::vector<uint8_t> input = corpus[random() % corpus.size()];
        int edits = 1 + int(random() % 8);
        for (int e = 0; e < edits; ++e) {
            switch (random() % 4) {
            case 0:
                if (!input.empty()) input[random() % input.size()] = uint8_t(random());
                break;
            case 1: input.insert(input.begin() + long(random() % (input.size() + 1)), uint8_t(random())); break;
            case 2:
                if (!input.empty()) input.erase(input.begin() + long(random() % input.size()));
                break;
            case 3: input.resize(random() % (input.size() + 1)); break;
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu corpus inputs and %d mutations ran clean\n", corpus.size() - 0, kMutations);
    return 0;
}
