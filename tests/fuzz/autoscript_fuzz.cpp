// The scripted input's text as SR1_PRISM_AUTOSCRIPT or its file gives it: any bytes parse into
// at most the step table's room, and every step read is one of the known kinds.
#include "platform/autoscript.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

FUZZ_TARGET(data, size) {
    if (size > AUTOSCRIPT_TEXT_SIZE) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const int count = autoscript_parse(text.c_str());
    if (count < 0 || count > AUTOSCRIPT_MAX_STEPS) std::abort();
    const AutoscriptStep* steps = autoscript_steps();
    for (int i = 0; i < count; ++i)
        if (!steps[i].kind || !std::strchr("kKcmpaBJH", steps[i].kind)) std::abort();
    return 0;
}
