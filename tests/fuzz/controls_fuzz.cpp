// sr1-prism-controls.txt of any bytes, loaded as start-up loads it: every line parsed or passed
// over, the bindings it leaves described and saved again, and the saved file loads to the same
// bindings, device names included.
#include "platform/bindings.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Describe(const Binding& binding, std::string* text) {
    char line[256];
    bindings_describe(&binding, line, sizeof line);
    if (!std::memchr(line, 0, sizeof line)) std::abort();
    *text += std::to_string(binding.kind) + " " + binding.guid + " " +
             std::to_string(binding.number) + " " + std::to_string(binding.hat_direction) + " " +
             std::to_string(binding.invert) + " " + std::to_string(binding.dead_zone) + " [" +
             binding.name + "]\n";
}

std::string Described() {
    std::string text;
    for (int axis = 0; axis < BINDING_AXIS_COUNT; ++axis)
        for (int control = 0; control < BINDING_CONTROLS; ++control)
            Describe(aAxisBinding[axis][control], &text);
    for (int action = 0; action < BINDING_ACTION_COUNT; ++action)
        for (int control = 0; control < BINDING_CONTROLS; ++control)
            Describe(aButtonBinding[action][control], &text);
    return text;
}

} // namespace

FUZZ_TARGET(data, size) {
    const std::string& folder = EnterFuzzFolder("controls");
    controls_set_folder_for_test(folder.c_str());
    ResetBindingsState();
    if (!WriteFuzzInput(controls_path(), data, size)) std::abort();
    controls_load();
    const std::string first = Described();
    // What the game writes back it must read back the same.
    if (controls_save()) {
        ResetBindingsState();
        controls_load();
        if (Described() != first) std::abort();
    }
    std::remove(controls_path());
    ResetBindingsState();
    return 0;
}
