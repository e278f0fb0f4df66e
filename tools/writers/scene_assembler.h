// The scene-script assembler: a readable text form of the scene scripts to their 13-byte records
// and string block, and back.
//
// One record per line; '#' starts a comment, blank lines are skipped:
//
//   [label:] COMMAND [colour N] [setting N] [ticks N] [if TEST...] ["line"] [mouth "cues"]
//            [eyes "cues"]
//
// COMMAND is `end` (0xFE), `keep` (0xFF), a command name (room, room-rest, screen, pan, navmap,
// rise, commander, pin, ceremony, still, wingman, hangar, stars12..stars15, box, deck, face0..
// face10, speaker0..speaker9) or `cmd N` (0..63); `+overlay` right after it sets the overlay
// bit. Colour defaults to -1 (keep), setting to -2 (keep), ticks to 0. A branch test is one or
// more OPCODE(arguments) after `if`, whose last argument is the record to go to: a number or
// `@label`. The opcode names are those of kSceneBranchOps; `op N(...)` gives any byte below 39.
// Strings take \" \\ \n and \xHH escapes. The string block starts with a NUL, so that offset 0
// is the empty line (and no branch test).
#pragma once

#include "tools/writers/writer_io.h"

#include <string>

struct SceneScriptBytes {
    Bytes records; // 13 bytes each
    Bytes strings;
};

struct SceneBranchOp {
    const char* name;
    int arguments; // before the target
};
// Indexed by opcode 0..38 (0 ends a test and has no name).
extern const SceneBranchOp kSceneBranchOps[39];

// False with "line N: what is wrong" in `error`.
bool scene_assemble(const std::string& text, SceneScriptBytes* out, std::string* error);
// The text form of every whole record of a script (records after an end record are often
// branch targets). A string offset or branch test that does not read back is written raw, as
// `text-at N` and so on.
std::string scene_disassemble(const SceneScriptBytes& script);

// A module scene entry (the office, the medal ceremony): two 32-bit offsets, records, strings.
Bytes scene_module_entry(const SceneScriptBytes& script);
