// The sample HD pack's songs.
#include "tools/writers/sample_hd.h"

bool sample_hd_write_songs(const std::string&, std::string*) {
    return true;
}
