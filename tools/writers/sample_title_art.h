// The sample title art, drawn here: the entries of game file 9 that the opening logo, the intro
// and the title menu show (0 the title logo, 4 the buttons, 6 the logo's backdrop and large logo,
// 7..15 the animated blocks, 16 the emblem), and the title pointer (file 75 entry 0). Every frame
// carries a marker: a 2 x 2 block at its top-left corner (the pointer: one pixel at its
// bottom-right corner) in a colour no other frame of the same entry uses.
#pragma once

#include "tools/writers/sample_data.h"

#include <string>

constexpr int SAMPLE_TITLE_POINTER_FILE = 75;
constexpr const char* SAMPLE_TITLE_POINTER_NAME = "TITLE1.VGA";

enum : int {
    SAMPLE_TITLE_LOGO = 0,     // frames 0, 1, 2: left, middle, right
    SAMPLE_TITLE_BUTTONS = 4,  // frame 0 "new campaign", frame 1 "continue"
    SAMPLE_TITLE_BACKDROP = 6, // frame 0 the backdrop, 1..3 the large logo
    SAMPLE_TITLE_FIRST_BLOCK = 7,
    SAMPLE_TITLE_EMBLEM = 16,
};
constexpr int SAMPLE_TITLE_BUTTON_WIDTH = 222;
constexpr int SAMPLE_TITLE_BUTTON_HEIGHT = 36;
// Where a button's words stand, in the built-in letters at this scale.
constexpr int SAMPLE_TITLE_BUTTON_TEXT_X = 48, SAMPLE_TITLE_BUTTON_TEXT_Y = 11;
constexpr int SAMPLE_TITLE_BUTTON_TEXT_SCALE = 2;

// The words button 0 ("NEW CAMPAIGN") and 1 ("CONTINUE") carry.
const char* sample_title_button_words(int button);
// True for the entries of file 9 drawn here.
bool sample_is_title_entry(int entry);
// The frame count of entry 7..16: as many as the opening logo's letter tables use.
int sample_title_block_frames(int entry);
// Entry `entry` of file 9 (one of the title entries).
Bytes sample_title_entry(int entry);
// File 75 entry 0: frame 0 the pointer, frame 1 the pointer over a button; hot spot at the tip.
Bytes sample_title_pointer();

// The step: file 75 (file 9's title entries come with the ending art's container).
bool sample_add_title_pointer(SampleData& set, std::string* error);
