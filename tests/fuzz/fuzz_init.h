// What every fuzz target shares with both its drivers (libFuzzer's and the corpus replay):
// one initialisation, LLVMFuzzerInitialize, and a fatal path that ends only the current input.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

// Runs one input; an exit of the program inside it (a fatal data message, a quit) ends only
// that input, and the run goes on.
int FuzzCatchingExit(int (*one)(const uint8_t* data, size_t size), const uint8_t* data,
                     size_t size);

// Defines LLVMFuzzerTestOneInput over the body that follows, with every exit caught:
//   FUZZ_TARGET(data, size) { ... return 0; }
#define FUZZ_TARGET(data, size)                                                                    \
    static int FuzzOneInput(const uint8_t* data, size_t size);                                     \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* fuzz_data, size_t fuzz_size) {            \
        return FuzzCatchingExit(FuzzOneInput, fuzz_data, fuzz_size);                               \
    }                                                                                              \
    static int FuzzOneInput(const uint8_t* data, size_t size)
