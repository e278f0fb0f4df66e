// The launcher's progress window over text of any bytes: its UTF-8 decoding, line breaking and
// drawing, as the set-up's messages (disc paths and names among them) reach it.
#include "launcher/launcher_ui.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <string>

FUZZ_TARGET(data, size) {
    // One window for the run: the text is set anew for every input.
    static LauncherWindow* window = launcher_progress_window("");
    if (!window) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    launcher_progress_set_text(window, text.c_str());
    if (launcher_progress_text(window) != text.c_str()) std::abort();
    return 0;
}
