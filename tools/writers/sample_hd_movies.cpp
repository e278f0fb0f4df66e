// The sample HD pack's movies.
#include "tools/writers/sample_hd.h"

bool sample_hd_write_movies(const std::string&, std::string*) {
    return true;
}
