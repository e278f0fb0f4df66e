// Stand-in for the demo's in-flight computer until it is built: the computer closes at once.
#include "nebulon/nbl_demo.h"
#include "platform/standin_log.h"

int nbl_computer_run() {
    standin_note("nbl_computer_run");
    return 0;
}
