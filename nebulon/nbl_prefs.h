// The demo's preferences file, "Nebulon Preferences" in the demo folder: 9074 bytes holding,
// among other things, eight saved-game slots whose slot-used bytes the barracks shows as the
// bunks in use. The demo only reads a file of that size. A file that is missing or of another
// size is not trusted: one of another size is kept aside under a ".bad" name (".bad.1", ".bad.2"
// ... when that is taken, so nothing is overwritten) and a fresh file with every slot unused is
// written in its place, atomically (a temporary file in the same folder, flushed, renamed over).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr const char* NBL_PREFS_FILE = "Nebulon Preferences";
constexpr size_t NBL_PREFS_BYTES = 9074;
constexpr int NBL_BUNKS = 8;
constexpr size_t NBL_PREFS_FIRST_SLOT = 10;   // the slot-used byte of slot 0
constexpr size_t NBL_PREFS_SLOT_BYTES = 1112; // from one slot to the next

// The bunk flags of a file's bytes: 1 with flag k = 1 where slot k's byte is not 0, when the
// length is the file's; else 0 with every flag 0.
int nbl_prefs_bunk_flags(const uint8_t* bytes, size_t length, uint8_t flags[NBL_BUNKS]);

// What reading the demo folder's file found.
enum NblPrefsState : int {
    NBL_PREFS_READ = 0,    // a file of the right size, read (never written)
    NBL_PREFS_REBUILT = 1, // missing or of another size: a fresh one written (the old kept aside)
    NBL_PREFS_UNWRITABLE = 2, // missing or of another size, and the folder would not take a
                              // fresh one (one line on standard error names the file)
};
// The flags of the demo folder's file (all 0 unless it was read), with the SDL error text left
// clear: the state above. `kept_aside` (may be null) gets the name the old file was kept under,
// empty when none was.
int nbl_prefs_read(const char* demo_dir, uint8_t flags[NBL_BUNKS], std::string* kept_aside);
