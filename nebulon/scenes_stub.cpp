// Stand-ins for the demo's scenes until they are built: each is skipped.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

#include <string>

int nbl_run_carrier_visit(int mode) {
    standin_note(("nbl_run_carrier_visit " + std::to_string(mode)).c_str());
    return 0;
}
