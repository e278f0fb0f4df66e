// sr1-sample-data DIR: writes the original sample data set into DIR/SR1.
#include "tools/writers/sample_data.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sr1-sample-data DIR\n");
        return 1;
    }
    std::string error;
    if (!sample_data_write(argv[1], &error)) {
        std::fprintf(stderr, "sr1-sample-data: %s\n", error.c_str());
        return 1;
    }
    std::printf("sample data written to %s/%s\n", argv[1], SAMPLE_GAME_FOLDER);
    return 0;
}
