// Runs a fuzz target without libFuzzer: every file of the corpus folder given, then a fixed
// number of inputs mutated from them with a fixed seed, so the run is the same every time.
#include "tests/fuzz/fuzz_init.h"

#include <dirent.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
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
    std::vector<std::vector<uint8_t>> corpus = LoadCorpus(argc > 1 ? argv[1] : "");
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
