// The controls menu's text layer over text of any bytes: a controls file whose device names and
// bindings the menu's page decodes as UTF-8, lays out and draws at a size from the input. Only the
// page is drawn: nothing is presented or saved.
#include "platform/bindings.h"
#include "platform/controls_menu.h"
#include "tests/fuzz/fuzz_file.h"
#include "tests/fuzz/fuzz_folder.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdio>
#include <cstdlib>

FUZZ_TARGET(data, size) {
    if (size < 2) return 0;
    const std::string& folder = EnterFuzzFolder("controls-menu");
    controls_set_folder_for_test(folder.c_str());
    ResetBindingsState();
    if (!WriteFuzzInput(controls_path(), data + 2, size - 2)) std::abort();
    controls_load();
    const int width = 320 + (data[0] % 5) * 160;
    const int height = 200 + (data[1] % 5) * 130;
    controls_menu_open();
    for (int row = 0; row < 4; ++row)
        controls_menu_select(row, row & 1);
    controls_menu_draw(width, height);
    // The menu stays open for the next input, its page and fonts kept as they are while a player
    // has it open: the close's save, present and release of devices are not the text layer's
    // (the controls target and the menu's tests run them).
    std::remove(controls_path());
    ResetBindingsState();
    return 0;
}
