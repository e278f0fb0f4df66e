// The sample HD pack's voices.
#include "tools/writers/sample_hd.h"

bool sample_hd_write_voices(const std::string&, std::string*) {
    return true;
}
