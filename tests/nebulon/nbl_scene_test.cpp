// The carrier scenes: the script reader and its checks (one row per message), the branch opcodes
// a visit accepts, cue timing, the scene player on the test clock (record lengths, speech and its
// mouth markers, branch loops, back and held keys), and the context's input, shapes, dimmed copy
// and fades.
#include "campaign/conversations.h"
#include "campaign/pilot_roster.h"
#include "nebulon/nbl_aiff.h"
#include "nebulon/nbl_renderer.h"
#include "nebulon/nbl_scene.h"
#include "nebulon/nbl_scene_script.h"
#include "platform/clock_state.h"
#include "platform/demo_window.h"
#include "platform/win32.h"
#include "tests/nebulon/nbl_scripted_events.h"
#include "tests/nebulon/nbl_software_target.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_audio_writers.h"
#include "tools/writers/nbl_scene_writer.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/sample_nebulon_scenes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// Builds script chunks with the writers and hands them to the scene reader, either directly for
// its checks or through a fixture that plays them. The player tests replace two process-wide
// hooks, the shot drawer and the event source, so a played scene leaves a list of drawn frames
// instead of pictures and takes its keys from a timed queue. Time comes from the test clock, so
// lengths can be asserted to within a frame. The shape tests put the real drawer back where they
// call it and read pixels from a software target. Errors go through one shared text, and the
// context's sticky error keeps later drawing from going on until a test clears it.
std::string Error() {
    return sdl_error_text();
}

// Shot 0xFF keeps the shot of the record before it, which the multi-record scenes rely on. The
// first parameter is set to 0 here, so a test that wants the earlier parameters kept has to set it
// to -1 itself.
NblSceneLine Line(uint8_t shot, const std::string& text, const std::string& branch = "",
                  const std::string& lips = "", const std::string& face = "") {
    NblSceneLine l;
    l.shot = shot;
    l.first = 0;
    l.text = text;
    l.branch = branch;
    l.lips = lips;
    l.face = face;
    return l;
}

// One section at directory entry 0. The writer adds the end record, so one line gives two records,
// 0 and 1, and a branch to record 1 is a valid target. With 10 entries of 4 bytes the directory
// takes 40 bytes, and the records begin at byte 40.
Bytes Chunk(const std::vector<NblSceneLine>& lines, int directory = 10) {
    return nbl_scene_chunk_bytes({NblSceneSpec{lines}}, directory);
}

// Section 0 of the chunk: 0 or the error text.
std::string LoadResult(const Bytes& chunk, int visit = 0, int section = 0) {
    // An accepted section gives an empty string, so a caller compares one value for both outcomes:
    // "" for success or the exact message for a refusal.
    NblSceneSection s;
    if (nbl_scene_section_from_chunk(chunk.data(), chunk.size(), visit, section, &s) == 0)
        return "";
    return Error();
}

// Overwrites four bytes in place, lowest byte first. Directory entry n sits at byte 4 * n, so 0, 4
// and 8 are the start of section 0's records, the start of its strings and the end of its strings.
void PutLe32(Bytes* b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        (*b)[at + size_t(k)] = uint8_t(v >> (8 * k));
}

class NblSceneScript : public GameStateTest {};

TEST_F(NblSceneScript, AWellFormedSectionLoadsItsRecordsAndStrings) {
    // The branch is written as two adjacent literals because a \x escape takes every hex digit
    // that follows: "\x011)" would be the single byte 0x11 and a bracket, not opcode 1 with
    // operand 1. The other branch strings are split for the same reason.
    const Bytes chunk = Chunk({Line(20, "Hello there",
                                    "\x01"
                                    "1)",
                                    "a2e3", "130,R224,"),
                               Line(0xFF, "Second line")});
    NblSceneSection s;
    ASSERT_EQ(nbl_scene_section_from_chunk(chunk.data(), chunk.size(), 0, 0, &s), 0) << Error();
    // Two lines and the end record. Text and face are offsets into the section's string area,
    // which is why they are read back through String.
    ASSERT_EQ(s.records.size(), 3u);
    EXPECT_EQ(s.records[0].shot, 20);
    EXPECT_STREQ(s.String(s.records[0].text), "Hello there");
    EXPECT_STREQ(s.String(s.records[0].face), "130,R224,");
    EXPECT_STREQ(s.String(s.records[1].text), "Second line");
    EXPECT_EQ(s.records[2].shot, NBL_SHOT_END);
}

// Every message the reader gives, each from a chunk that is wrong in that one way.
TEST_F(NblSceneScript, EachFaultOfASectionHasItsMessage) {
    // The base that the damaged copies start from: directory in bytes 0 to 39, two 13-byte records
    // in bytes 40 to 65, strings from byte 66. Each block copies it first, so one row's damage
    // never reaches the next.
    const Bytes good = Chunk({Line(20, "Hello")});
    struct Row {
        const char* what;
        Bytes chunk;
        int visit, section;
        const char* message;
    };
    std::vector<Row> rows;
    // Sections go by even numbers because each takes a pair of directory entries, records then
    // strings. With 10 entries the last valid section is 8, so 1, 10 and -2 fail on the number
    // alone, before any entry is read.
    rows.push_back({"odd section", good, 0, 1, "Invalid NBL scene section"});
    rows.push_back({"past the directory", good, 0, 10, "Invalid NBL scene section"});
    rows.push_back({"negative section", good, 0, -2, "Invalid NBL scene section"});
    // 39 bytes is one short of the 40 that ten entries need, so the directory itself cannot be
    // read.
    rows.push_back({"shorter than its directory", Bytes(good.begin(), good.begin() + 39), 0, 0,
                    "Invalid NBL scene section"});
    {
        Bytes b = good;
        // Entry 2 closes section 0's strings. One byte past the chunk's size is the smallest value
        // that is out of bounds.
        PutLe32(&b, 8, uint32_t(b.size() + 1));
        rows.push_back({"entry past the end", b, 0, 0, "Invalid NBL briefing directory"});
    }
    {
        Bytes b = good;
        // Entry 1 is 40 and entry 2 is 39. Both lie inside the chunk, so only their order is
        // wrong.
        PutLe32(&b, 4, 40);
        PutLe32(&b, 8, 39);
        rows.push_back({"entries going back", b, 0, 0, "Invalid NBL briefing directory"});
    }
    {
        Bytes b = good;
        PutLe32(&b, 0, 44);
        rows.push_back(
            {"first entry not after the directory", b, 0, 0, "Invalid NBL scene record count"});
    }
    {
        Bytes b = good;
        // Two bytes of the entry are enough here, since the chunk is far smaller than 65536 bytes.
        // The value is 66, where the strings begin.
        const uint32_t strings = uint32_t(b[4] | b[5] << 8);
        b.insert(b.begin() + strings, 0); // 27 record bytes
        // The inserted byte pushed everything from the strings onward up by one, so entries 1 to 9
        // must follow it. Entry 0 stays at 40, as the records still start there. Without this the
        // record area would still measure 26 bytes and the row would test nothing.
        for (int i = 1; i < 10; ++i)
            PutLe32(&b, size_t(4 * i), uint32_t(b[size_t(4 * i)] | b[size_t(4 * i) + 1] << 8) + 1);
        rows.push_back({"records not a multiple of 13", b, 0, 0, "Invalid NBL scene record count"});
    }
    // No section at all is written here, not even an end record, so the record area is empty. A
    // section with no lines still has its end record and is accepted by the player.
    rows.push_back(
        {"no records", nbl_scene_chunk_bytes({}, 10), 0, 0, "Invalid NBL scene record count"});
    // 256 lines and the end record make 257 records, one more than a section may have.
    rows.push_back({"257 records", Chunk(std::vector<NblSceneLine>(256, Line(0, "x"))), 0, 0,
                    "Invalid NBL scene record count"});
    {
        Bytes b = good;
        const uint32_t records = uint32_t(b[0] | b[1] << 8);
        // Bytes 7 and 8 of a record are the text's offset, a signed 16-bit number with its low
        // byte first. 0x00 then 0x80 therefore reads as -32768 and not as a large positive offset.
        b[records + 7] = 0x00;
        b[records + 8] = 0x80; // text at -32768
        rows.push_back(
            {"negative string offset", b, 0, 0, "NBL scene string offset is out of range"});
        // The row above took its own copy of the chunk, so the same bytes can be changed again.
        // 0x0040 is 64, well beyond the few bytes that "Hello" and the empty strings take.
        b[records + 7] = 0x40;
        b[records + 8] = 0x00; // text at 64, past the area
        rows.push_back(
            {"string offset past the area", b, 0, 0, "NBL scene string offset is out of range"});
    }
    {
        Bytes b = good;
        b.back() = 'o'; // the last string loses its NUL
        rows.push_back(
            {"unterminated string", b, 0, 0, "Unterminated or oversized NBL scene string"});
    }
    // The string is properly terminated, so only its length of 256 characters is at fault.
    rows.push_back({"256-character string", Chunk({Line(20, std::string(256, 'x'))}), 0, 0,
                    "Unterminated or oversized NBL scene string"});
    // A branch entry is one opcode byte, then decimal operands parted by commas and closed by a
    // bracket. The operand here is valid, so the refusal comes from opcode 0x0b, which is 11.
    rows.push_back({"branch 11",
                    Chunk({Line(20, "x",
                                "\x0b"
                                "1)")}),
                    0, 0, "Unsupported NBL carrier branch 11"});
    // 0x23 is 35, an opcode that is accepted when the visit type is 1. The row passes visit 0.
    rows.push_back({"branch 35 outside a debriefing",
                    Chunk({Line(20, "x",
                                "\x23"
                                "1)")}),
                    0, 0, "Unsupported NBL carrier branch 35"});
    rows.push_back({"operand without a digit",
                    Chunk({Line(20, "x",
                                "\x01"
                                ")")}),
                    0, 0, "Invalid NBL scene branch operand"});
    rows.push_back({"operand not closed",
                    Chunk({Line(20, "x",
                                "\x01"
                                "1")}),
                    0, 0, "Invalid NBL scene branch operand"});
    // The operands are a score of 32768 and target 1. The target is good, so the first operand
    // alone causes the refusal.
    rows.push_back({"operand above 32767",
                    Chunk({Line(20, "x",
                                "\x02"
                                "32768,1)")}),
                    0, 0, "Invalid NBL scene branch operand"});
    // The value is only 1; it is the count of six digits that is refused, and with a message
    // different from the one for a value that is too large.
    rows.push_back({"six digits",
                    Chunk({Line(20, "x",
                                "\x01"
                                "000001)")}),
                    0, 0, "Oversized NBL scene branch operand"});
    // The section holds records 0 and 1, so target 2 is the first one out of range.
    rows.push_back({"target past the records",
                    Chunk({Line(20, "x",
                                "\x01"
                                "2)")}),
                    0, 0, "NBL scene branch target or pilot is out of range"});
    // Opcode 4 takes a pilot and then a target. Target 1 exists, so the message can only be about
    // pilot 8.
    rows.push_back({"pilot 8",
                    Chunk({Line(20, "x",
                                "\x04"
                                "8,1)")}),
                    0, 0, "NBL scene branch target or pilot is out of range"});
    rows.push_back({"upper-case mouth letter", Chunk({Line(20, "x", "", "A")}), 0, 0,
                    "Invalid NBL mouth command"});
    rows.push_back({"five-digit mouth duration", Chunk({Line(20, "x", "", "a12345")}), 0, 0,
                    "Oversized NBL animation duration"});
    // A face command is one hex digit for the expression, then a decimal duration and a comma.
    // "G1," breaks the first part, "11" lacks the comma, "1," lacks the duration, and "112345," is
    // expression 1 with the five digits 12345.
    rows.push_back({"face outside 0-F", Chunk({Line(20, "x", "", "", "G1,")}), 0, 0,
                    "Invalid NBL face command"});
    rows.push_back({"face without its comma", Chunk({Line(20, "x", "", "", "11")}), 0, 0,
                    "Unterminated NBL face command"});
    rows.push_back({"face without a duration", Chunk({Line(20, "x", "", "", "1,")}), 0, 0,
                    "Unterminated NBL face command"});
    rows.push_back({"five-digit face duration", Chunk({Line(20, "x", "", "", "112345,")}), 0, 0,
                    "Oversized NBL animation duration"});
    rows.push_back({"substitution $X", Chunk({Line(20, "Hi $X")}), 0, 0,
                    "Unsupported NBL carrier text substitution"});
    // The raw text is 252 characters and passes the limit on stored strings. It is the text put in
    // place of $K that takes it past 255, so the length has to be checked again after the
    // substitution.
    rows.push_back({"expanded past 255", Chunk({Line(20, std::string(250, 'x') + "$K")}), 0, 0,
                    "Expanded NBL subtitle is too long"});
    {
        Bytes b = Chunk({Line(20, "Hello")});
        const uint32_t records = uint32_t(b[0] | b[1] << 8);
        // Byte 0 of a record is its shot, and record 1 starts 13 bytes after record 0. Setting it
        // to 0 leaves two ordinary shots and nothing to stop the player.
        b[records + 13] = 0; // the end record becomes a shot
        rows.push_back({"no end record", b, 0, 0, "NBL scene has no end command"});
    }
    for (const Row& row : rows)
        EXPECT_EQ(LoadResult(row.chunk, row.visit, row.section), row.message) << row.what;
}

// The chunk is the same both times; only the roster changes. Substitutions are tried while the
// section loads, so a script that loads for one player can be refused for another.
TEST_F(NblSceneScript, ARankOutsideTheTableFailsTheRankSubstitution) {
    const Bytes chunk = Chunk({Line(20, "Yes, $R $N")});
    aPilotRoster[PLAYER_PILOT].sRank = 2;
    EXPECT_EQ(LoadResult(chunk), "");
    aPilotRoster[PLAYER_PILOT].sRank = 5;
    EXPECT_EQ(LoadResult(chunk), "Invalid NBL pilot rank in scene substitution");
}

// The opcodes a visit accepts: 1..10 and 30 always, 35 and 36 in debriefings only, with one
// operand or, for 2, 3, 4, 5 and 30, two (a pilot first for 4, 5 and 30).
TEST_F(NblSceneScript, TheBranchOpcodeTable) {
    for (int visit = 0; visit < 4; ++visit) {
        // Opcode 0 is left out because the branch goes in as a C string, where a zero byte would
        // end it before it began.
        for (int op = 1; op < 256; ++op) {
            const bool two = (op >= 2 && op <= 5) || op == 30;
            const bool accepted =
                (op >= 1 && op <= 10) || op == 30 || ((op == 35 || op == 36) && visit == 1);
            // 7 is the highest pilot and 3 the last of the four records, so the operands are at
            // their upper limits and still valid. That leaves the opcode as the only thing that
            // can be refused.
            const std::string branch = std::string(1, char(op)) + (two ? "7,3)" : "3)");
            const int result = nbl_check_branch_string(branch.c_str(), 4, visit);
            // Opcodes above 127 may be negative in a char. The expected text prints the positive
            // number, so the reader has to take the byte as unsigned: opcode 200 must be named
            // 200, not -56.
            EXPECT_EQ(result, accepted ? 0 : -1) << "opcode " << op << " visit " << visit;
            if (!accepted) {
                EXPECT_EQ(Error(), "Unsupported NBL carrier branch " + std::to_string(op));
            }
        }
    }
    // The one operand of a one-operand opcode is the target; the pilot operand is 0..7.
    EXPECT_EQ(nbl_check_branch_string("\x01"
                                      "3,",
                                      4, 0),
              0);
    // With 4 records the targets are 0 to 3, so 4 is the first one refused.
    EXPECT_EQ(nbl_check_branch_string("\x01"
                                      "4)",
                                      4, 0),
              -1);
    // Opcode 2 takes two operands as well, but its first is not held to the pilot range, so 9999
    // passes where opcode 30 below refuses 8.
    EXPECT_EQ(nbl_check_branch_string("\x02"
                                      "9999,3)",
                                      4, 0),
              0)
        << "a score is no pilot";
    EXPECT_EQ(nbl_check_branch_string("\x1e"
                                      "8,3)",
                                      4, 0),
              -1);
    // Entries follow one another without a separator: the bracket that closes one is followed
    // directly by the next opcode.
    EXPECT_EQ(nbl_check_branch_string("\x01"
                                      "1)"
                                      "\x03"
                                      "5,2)",
                                      4, 0),
              0)
        << "two entries";
}

// Cue lists as the shared parsers make them, read at a time in the list's own units.
TEST_F(NblSceneScript, CueValuesOverTime) {
    struct Row {
        const char* cues;
        int expression;
        int64_t time;
        int value;
    };
    // Lip-sync units are 50 ms, and "a12" covers units 0 to 11, so 12 already gives -1. Expression
    // durations run one unit longer than written and at least 25: "130," covers 0 to 30, while
    // "35," is raised from 6 to 25. Cues after R repeat, which is why 2 still shows 25000 units
    // into the loop. -1 stands for no picture, before the start as well as after the end.
    const Row rows[] = {
        {"a12", 0, 0, 0},        {"a12", 0, 11, 0},
        {"a12", 0, 12, -1},                       // 600 ms of shape 0
        {"$", 0, 0, 9},          {"$", 0, 1, -1}, // 50 ms of shape 9
        {"b0f", 0, 0, 5},        {"b0f", 0, 1, 8},
        {"b0f", 0, 2, -1},                                // duration 0 lasts one unit
        {"R", 1, 0, -1},         {"R", 1, 500, -1},       // a loop over nothing
        {"35,", 1, 24, 3},       {"35,", 1, 25, -1},      // at least 25 units
        {"130,R224,", 1, 30, 1}, {"130,R224,", 1, 31, 2}, // 31 units, then 25 looped
        {"130,R224,", 1, 56, 2}, {"130,R224,", 1, 31 + 25 * 1000, 2},
        {"A24,424,", 1, 0, -1},  {"A24,424,", 1, 25, 4}, // 10 draws no picture
        {"a", 0, -1, -1},
    };
    for (const Row& row : rows) {
        // The parser fills a buffer owned by the caller. The same flag must choose the parser and
        // the reading below, since the two kinds of list differ in how their time and shapes are
        // read.
        uint8_t list[SCENE_CUE_BUFFER_BYTES];
        if (row.expression)
            ParseExpressionCues(row.cues, list);
        else
            ParseLipSyncCues(row.cues, list);
        EXPECT_EQ(nbl_cue_value(list, row.time, row.expression), row.value)
            << row.cues << " at " << row.time;
    }
}

// For visit 0, section 2, record 13 the folder is 04 and the name repeats it: 04, 02, 13 and a
// closing 00. Visit 3 uses folder 00 instead.
TEST_F(NblSceneScript, TheSpeechFileIsNamedByFolderSectionAndRecord) {
    char path[64];
    ASSERT_EQ(nbl_camp_speech_path(0, 2, 13, path, sizeof path), 0);
    EXPECT_STREQ(path, "AIFF/camp.0/04/04021300.AIF");
    ASSERT_EQ(nbl_camp_speech_path(3, 12, 0, path, sizeof path), 0);
    EXPECT_STREQ(path, "AIFF/camp.0/00/00120000.AIF");
    // The path is 27 characters and needs 28 bytes with its NUL, so a 20-byte buffer must be
    // refused rather than given a shortened name.
    EXPECT_EQ(nbl_camp_speech_path(3, 12, 0, path, 20), -1);
    // rfind from position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest free.
    EXPECT_EQ(Error().rfind("Cannot resolve NBL speech", 0), 0u) << Error();
}

// Every scene of the sample folder's two chunks passes the reader's checks.
TEST_F(NblSceneScript, TheSampleScriptsLoad) {
    for (const CmfChunk& chunk : sample_nbl_scene_chunks()) {
        const int visit = chunk.id == 5 ? 0 : 2;
        // Sections advance by two because each uses an even entry for its records and the odd one
        // after it for its strings. The directory's size depends on the visit type, so the bound
        // is asked for each chunk.
        for (int section = 0; section + 1 < nbl_scene_directory_size(visit); section += 2)
            EXPECT_EQ(LoadResult(chunk.bytes, visit, section), "")
                << "BRF0 " << chunk.id << " section " << section;
    }
}

// ---- The player on the test clock ----

struct Drawn {
    int shot, first, second, mouth, eye, elapsed;
};
// Shared by the whole file because the drawer hook is a plain function with nowhere to carry a
// fixture pointer. The fixture empties it in SetUp only, so several plays inside one test add to
// the same list.
std::vector<Drawn> s_drawn;
// Answers 0, which the player takes as a successful draw, so scenes run without any picture
// archive loaded.
int RecordShot(NblSceneContext*, int shot, int first, int second, int mouth, int eye, int e) {
    s_drawn.push_back({shot, first, second, mouth, eye, e});
    return 0;
}

using Timed = NblTimedEvent; // at: ms after the scene starts
// A reference to the queue that the scripted event source reads, so assigning to it replaces the
// pending script. Times in it count from s_start, which must be set again whenever a second script
// is meant to start from now.
std::deque<Timed>& s_events = nbl_scripted_events;
uint32_t& s_start = nbl_script_start_ms;
int ScriptedEvent(DemoEvent* e) {
    return NblScriptedEvent(e);
}
DemoEvent Key(int kind, int key, int shift = 0) {
    DemoEvent e;
    e.kind = kind;
    e.key = key;
    e.shift = shift;
    return e;
}

// The context keeps a bare pointer to the script, so chunk_ is a member and lives as long as the
// fixture. The hooks, the forced focus and the clock are global; each is put back in TearDown so
// that later tests do not inherit them.
class NblScenePlayer : public GameStateTest {
  protected:
    // The base fixture goes first because the game state must be ready before the clock and
    // context are set. demo_dir is the test's own temporary folder, so speech is found only when a
    // test has written it there.
    void SetUp() override {
        GameStateTest::SetUp();
        clock_reset_for_test(1, 1000);
        demo_window_set_focus_for_test(1);
        target_.Open();
        context_.renderer = target_.renderer;
        context_.demo_dir = dir_.path();
        context_.fork_path = dir_ / "none.rsrc";
        s_drawn.clear();
        s_events.clear();
        nbl_scene_set_shot_drawer_for_test(RecordShot);
        nbl_scene_set_event_source_for_test(ScriptedEvent);
    }
    // The context is released while its renderer is still open, since SDL textures belong to their
    // renderer and may not be destroyed after it. The base fixture is torn down last, the reverse
    // of SetUp.
    void TearDown() override {
        nbl_scene_set_shot_drawer_for_test(nullptr);
        nbl_scene_set_event_source_for_test(nullptr);
        nbl_scene_release(&context_);
        context_.renderer = nullptr;
        target_.Close();
        demo_window_set_focus_for_test(-1);
        ResetClockState();
        GameStateTest::TearDown();
    }
    // Writes the same lines into three sections, so 0, 2 and 4 all play them. The result is 0 for
    // a scene that ended, 1 for backing out of a type 2 visit, 2 for quit and -1 for an error. The
    // script's start time is taken just before the call, so event times are relative to the play.
    int Play(const std::vector<NblSceneLine>& lines, int visit = 0, int section = 0) {
        chunk_ =
            nbl_scene_chunk_bytes({NblSceneSpec{lines}, NblSceneSpec{lines}, NblSceneSpec{lines}},
                                  nbl_scene_directory_size(visit));
        context_.script = chunk_.data();
        context_.script_length = chunk_.size();
        context_.visit_type = visit;
        s_start = demo_window_ticks_ms();
        return nbl_play_scene(&context_, section);
    }
    // The frames of each record in order, split where the elapsed time starts again.
    std::vector<std::vector<Drawn>> Records() const {
        std::vector<std::vector<Drawn>> out;
        for (size_t k = 1; k < s_drawn.size(); ++k) { // the first draw is the fade's
            // Elapsed time grows within a record and restarts with the next, so 0, 16, 32, 0, 16
            // splits into a record of three frames and one of two. Records that draw nothing leave
            // no entry, so an index here can differ from the record's number in the script.
            if (out.empty() || s_drawn[k].elapsed <= out.back().back().elapsed) out.emplace_back();
            out.back().push_back(s_drawn[k]);
        }
        return out;
    }
    // The path depends on the context's visit type, so a test sets that before calling this, not
    // only through Play. Every sample is 100, as only the length and the markers matter.
    void WriteSpeech(int section, int record, size_t frames,
                     const std::vector<AiffMarker>& markers) {
        char relative[64];
        ASSERT_EQ(
            nbl_camp_speech_path(context_.visit_type, section, record, relative, sizeof relative),
            0);
        const Bytes aiff = nbl_speech_aiff_bytes(std::vector<int16_t>(frames, 100), markers);
        ASSERT_TRUE(WriteFile(dir_ / relative, std::string(aiff.begin(), aiff.end())));
    }
    TempDir dir_;
    NblSoftwareTarget target_;
    NblSceneContext context_;
    Bytes chunk_;
};

// The section still holds its end record, so it is valid. Nothing is drawn, not even the frame
// that a fade would draw.
TEST_F(NblScenePlayer, ASceneThatBeginsWithItsEndPlaysNothing) {
    EXPECT_EQ(Play({}), 0) << Error();
    EXPECT_TRUE(s_drawn.empty());
}

// Without speech a record lasts 2000 ms under 20 characters, else 50 ms each plus 1000.
TEST_F(NblScenePlayer, ARecordLastsByItsText) {
    ASSERT_EQ(Play({Line(0, std::string(19, 'a')), Line(0xFF, std::string(20, 'b')),
                    Line(0xFF, std::string(40, 'c'))}),
              0)
        << Error();
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    // The two rules meet at 20 characters: 20 * 50 + 1000 is 2000, the same as the floor for
    // shorter text. 40 * 50 + 1000 is 3000.
    const int lengths[] = {2000, 2000, 3000};
    for (int k = 0; k < 3; ++k) {
        // The last frame falls up to 16 ms before the record's end and never on it, so the elapsed
        // time is checked against a window instead of one value.
        EXPECT_GE(records[size_t(k)].back().elapsed, lengths[k] - 16) << "record " << k;
        EXPECT_LT(records[size_t(k)].back().elapsed, lengths[k]) << "record " << k;
    }
}

TEST_F(NblScenePlayer, AnEmptyTextOnlyChangesTheShotAndParameters) {
    NblSceneLine quiet = Line(25, "");
    quiet.first = 5;
    quiet.second = 4;
    NblSceneLine keep = Line(0xFF, "Spoken");
    keep.first = -1;
    ASSERT_EQ(Play({quiet, keep}), 0) << Error();
    const auto records = Records();
    // The textless record draws no frame of its own, so one record is left, and it shows the shot
    // and parameters the first one set. Shot 0xFF and first parameter -1 in the second keep them.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0][0].shot, 25);
    EXPECT_EQ(records[0][0].first, 5);
    EXPECT_EQ(records[0][0].second, 4);
}

// Each record sends the player to the other before it is shown, so without a check the search for
// a record to play would never end. It fails before the first frame, the fade's included.
TEST_F(NblScenePlayer, RecordsThatBranchToEachOtherStopAsALoop) {
    EXPECT_EQ(Play({Line(0, "one",
                         "\x01"
                         "1)"),
                    Line(0, "two",
                         "\x01"
                         "0)")}),
              -1);
    EXPECT_EQ(Error(), "NBL carrier scene branch loop");
    EXPECT_TRUE(s_drawn.empty());
}

// A branch to the record's own number means stay here: the record plays once and the scene goes on
// to its end, so the loop check must not count it.
TEST_F(NblScenePlayer, ARecordThatBranchesToItselfIsPlayed) {
    EXPECT_EQ(Play({Line(0, "one",
                         "\x01"
                         "0)")}),
              0)
        << Error();
    EXPECT_EQ(Records().size(), 1u);
}

// Escape fires on release: back out of a funeral (type 2) answers 1, out of a briefing 0.
TEST_F(NblScenePlayer, BackAnswersByVisitType) {
    for (int visit : {0, 2}) {
        // The text has 27 characters and lasts 27 * 50 + 1000 = 2350 ms, so the release at 600 ms
        // falls well inside the record.
        s_events = {{500, Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_ESCAPE)},
                    {600, Key(DEMO_EVENT_KEY_UP, DEMO_KEY_ESCAPE)}};
        EXPECT_EQ(Play({Line(20, "A long goodbye, old friend.")}, visit), visit == 2 ? 1 : 0)
            << "visit " << visit << ": " << Error();
    }
    s_events = {{300, Key(DEMO_EVENT_QUIT, 0)}};
    EXPECT_EQ(Play({Line(20, "Quiet now")}), 2);
}

// Return held across the end of a record's time keeps it up; its release ends it, once.
TEST_F(NblScenePlayer, HoldingReturnConfirmsOnceOnRelease) {
    s_events = {{500, Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_RETURN)},
                {3500, Key(DEMO_EVENT_KEY_UP, DEMO_KEY_RETURN)}};
    ASSERT_EQ(Play({Line(0, "first"), Line(0xFF, "second")}), 0) << Error();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    // The release at 3500 ms counts from the start of the scene, while elapsed counts from the
    // start of the record, so the bound is set lower than 3500.
    EXPECT_GE(records[0].back().elapsed, 2900) << "held past its 2000 ms";
    // One release may confirm only one record. If it carried over, the second would end at once
    // instead of reaching 2000 - 16 = 1984 ms.
    EXPECT_GE(records[1].back().elapsed, 1984) << "the second record ran its full time";
}

// A voiced line without the audio device: its length is the speech's plus 250 ms, and the
// mouth follows the file's markers by the elapsed time.
TEST_F(NblScenePlayer, SpeechSetsTheLengthAndTheMarkersMoveTheMouth) {
    context_.visit_type = 0;
    // 11025 * 5 / 2 is cut to 27562 frames, a little under 2.5 s. The added frame brings it to
    // just over, so the length comes out as 2500 ms and the record as 2750.
    WriteSpeech(0, 0, 11025 * 5 / 2 + 1, {{1, 11025, "o"}}); // 2.5 s; "o" spoken at 1 s
    std::vector<NblMouthMarker> markers;
    char relative[64];
    ASSERT_EQ(nbl_camp_speech_path(0, 0, 0, relative, sizeof relative), 0);
    ASSERT_EQ(nbl_read_aiff_markers((dir_ / relative).c_str(), &markers), 0) << Error();
    // Marker times are in sixtieths of a second. Frame 11025 is tick 60, and the mouth opens 5
    // ticks later, at 65, then closes at 70.
    ASSERT_EQ(markers, (std::vector<NblMouthMarker>{{65, 2}, {70, NBL_MOUTH_CLOSED}}));

    // The line also has a lip-sync cue, which on its own would hold mouth shape 5 throughout. The
    // loop below never expects 5, so a recording's markers must win over the cues.
    ASSERT_EQ(Play({Line(20, "Short", "", "b99")}), 0) << Error();
    const auto records = Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_GE(records[0].back().elapsed, 2750 - 16);
    EXPECT_LT(records[0].back().elapsed, 2750);
    for (const Drawn& d : records[0]) {
        const int ticks = d.elapsed * 60 / 1000;
        // The integer ticks reach 65 at 1084 ms, as 1084 * 60 / 1000 is 65, and 70 at 1167 ms. The
        // mouth is open only between those two times.
        const int expected = ticks >= 65 && ticks < 70 ? 2 : -1;
        EXPECT_EQ(d.mouth, expected) << "at " << d.elapsed << " ms";
    }
}

// No speech file: the lip-sync cues move the mouth, and a portrait whose speaker is not the
// first parameter keeps its mouth shut.
TEST_F(NblScenePlayer, WithoutSpeechTheLipSyncCuesMoveTheMouthOfTheSpeaker) {
    // Both records carry the same cues and first parameter 0; only the portrait differs. "b10" is
    // shape 5 for ten units of 50 ms, up to 500 ms, and "o10" is shape 2 up to 1000 ms.
    NblSceneLine speaker = Line(20, "Line", "", "b10o10");
    NblSceneLine listener = Line(21, "Line", "", "b10o10");
    ASSERT_EQ(Play({speaker, listener}), 0) << Error();
    const auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    for (const Drawn& d : records[0])
        EXPECT_EQ(d.mouth, d.elapsed < 500 ? 5 : d.elapsed < 1000 ? 2 : -1) << d.elapsed;
    for (const Drawn& d : records[1])
        EXPECT_EQ(d.mouth, -1) << d.elapsed;
}

// The sample folder's conversation: each of its three lines finds its recording, whose markers
// open the speaker's mouth.
TEST_F(NblScenePlayer, TheSampleConversationSpeaksEachLine) {
    std::string error;
    // Written into the folder that the context already uses as demo_dir, so the player finds the
    // recordings by its normal path.
    ASSERT_TRUE(sample_nebulon_scenes_write(dir_.path(), &error)) << error;
    const Bytes chunk = sample_nbl_scene_chunks()[0].bytes;
    context_.script = chunk.data();
    context_.script_length = chunk.size();
    context_.visit_type = 0;
    ASSERT_EQ(nbl_play_scene(&context_, 4), 0) << Error();
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    for (const auto& frames : records) {
        int open = 0;
        for (const Drawn& d : frames)
            open += d.mouth >= 0;
        EXPECT_GT(open, 0) << "shot " << frames[0].shot;
        EXPECT_GT(frames.back().elapsed, 2000) << "a spoken line outlasts its bare text";
    }
}

TEST_F(NblScenePlayer, AnUnreadableSpeechFileFailsTheScene) {
    context_.visit_type = 0;
    char relative[64];
    ASSERT_EQ(nbl_camp_speech_path(0, 0, 0, relative, sizeof relative), 0);
    // The file exists but has no valid content. A missing recording lets the line play silently,
    // while one that cannot be read ends the scene with an error.
    ASSERT_TRUE(WriteFile(dir_ / relative, "FORM not really"));
    EXPECT_EQ(Play({Line(20, "Line")}), -1);
}

TEST_F(NblScenePlayer, AShotWithoutPicturesIsAStickyError) {
    // SetUp installed the recording drawer, which accepts any shot, so the real one has to be
    // restored to see a refusal.
    nbl_scene_set_shot_drawer_for_test(nullptr);
    EXPECT_EQ(nbl_draw_shot(&context_, 6, 0, 0, -1, -1, 0), -1);
    EXPECT_EQ(Error(), "Unsupported NBL carrier shot 6");
    EXPECT_EQ(nbl_draw_shot(&context_, 22, 0, 0, -1, -1, 0), -1) << "nothing draws after it";
    EXPECT_EQ(Error(), "Unsupported NBL carrier shot 6");
    // Only clearing the flag lets the next shot be tried. Shot 22 then fails for its own reason,
    // which shows that the earlier call never got that far.
    context_.sticky_error = 0;
    EXPECT_EQ(nbl_draw_shot(&context_, 22, 0, 0, -1, -1, 0), -1);
    EXPECT_EQ(Error(), "Unsupported NBL carrier portrait 22");
}

// ---- The context ----

class NblSceneContextTest : public NblScenePlayer {};

TEST_F(NblSceneContextTest, EventsBecomeInput) {
    struct Row {
        const char* what;
        std::vector<DemoEvent> events;
        NblSceneInput expected;
    };
    DemoEvent down, up, lost, gained;
    down.kind = DEMO_EVENT_BUTTON_DOWN;
    down.button = 1;
    up.kind = DEMO_EVENT_BUTTON_UP;
    up.button = 1;
    lost.kind = DEMO_EVENT_FOCUS_LOST;
    gained.kind = DEMO_EVENT_FOCUS_GAINED;
    DemoEvent repeat = Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_RETURN);
    repeat.repeat = 1;
    // Clicks and most keys count on release, and only if the matching press was seen while
    // focused. Losing focus drops the held key, so a release after it gives nothing. Tab, the
    // arrows, Shift+2 and quit act at once on the press or event.
    const Row rows[] = {
        {"click", {down, up}, {.click = 1}},
        {"a press before focus is no click", {lost, down, gained, up}, {}},
        {"focus lost forgets a held key",
         {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_RETURN), lost, gained,
          Key(DEMO_EVENT_KEY_UP, DEMO_KEY_RETURN)},
         {}},
        {"Return on release", {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_RETURN)}, {}},
        {"Return released",
         {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_RETURN), Key(DEMO_EVENT_KEY_UP, DEMO_KEY_RETURN)},
         {.confirm = 1}},
        {"a repeat is no press", {repeat, Key(DEMO_EVENT_KEY_UP, DEMO_KEY_RETURN)}, {}},
        {"Backspace is back",
         {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_BACKSPACE), Key(DEMO_EVENT_KEY_UP, DEMO_KEY_BACKSPACE)},
         {.back = 1}},
        {"another key's release",
         {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_ESCAPE), Key(DEMO_EVENT_KEY_UP, DEMO_KEY_SPACE)},
         {}},
        {"Tab", {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_TAB)}, {.step = 1}},
        {"Shift+Tab", {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_TAB, 1)}, {.step = -1}},
        {"Up", {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_UP)}, {.step = -1}},
        {"Down", {Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_DOWN)}, {.step = 1}},
        {"Shift+2", {Key(DEMO_EVENT_KEY_DOWN, '2', 1)}, {.at_key = 1}},
        {"2 alone", {Key(DEMO_EVENT_KEY_DOWN, '2')}, {}},
        {"quit", {Key(DEMO_EVENT_QUIT, 0)}, {.quit = 1}},
    };
    for (const Row& row : rows) {
        // What was held carries over from event to event in the context, so it is reset for each
        // row; otherwise one row's unreleased key would complete in the next.
        context_.focused = 1;
        context_.held_key = 0;
        context_.mouse_held = 0;
        NblSceneInput in;
        for (const DemoEvent& e : row.events)
            nbl_scene_input_event(&context_, e, &in);
        // Compares the whole structure, so a field that the row does not name must still hold its
        // default. An event that sets something extra fails as well.
        EXPECT_EQ(std::memcmp(&in, &row.expected, sizeof in), 0) << row.what;
    }
    context_.paused = 0;
    NblSceneInput in;
    // Pause flips on the press itself, and no release is sent between the two presses.
    nbl_scene_input_event(&context_, Key(DEMO_EVENT_KEY_DOWN, 'p'), &in);
    EXPECT_EQ(context_.paused, 1);
    nbl_scene_input_event(&context_, Key(DEMO_EVENT_KEY_DOWN, 'p'), &in);
    EXPECT_EQ(context_.paused, 0);
}

// Every frame is stored raw, placed at 3, 4 in its header and filled with index 7, so a drawn
// pixel can be told from an untouched one.
Bytes FrameSet(int frames, int width, int height) {
    std::vector<NblFrameSpec> specs;
    for (int f = 0; f < frames; ++f)
        specs.push_back({int16_t(3), int16_t(4), uint16_t(width), uint16_t(height), 1,
                         Bytes(size_t(width) * size_t(height), uint8_t(7))});
    return frame_set_bytes(specs);
}

class NblSceneShapes : public NblScenePlayer {
  protected:
    // Puts an archive built in memory in place of the file that the asset number stands for, with
    // the test palette first and an empty second one. Assets that are not loaded this way are
    // looked for in the test's folder.
    void Load(const std::vector<CmfChunk>& chunks, int asset = 5) {
        const Bytes archive = cmf_archive_bytes(chunks);
        ASSERT_EQ(nbl_scene_asset_from_bytes(&context_, asset, archive.data(), archive.size(),
                                             NblTestPalette(), NblPalette{}),
                  0)
            << Error();
    }
};

TEST_F(NblSceneShapes, ShapesAreCheckedWholeWhenFirstLoaded) {
    Bytes wide = FrameSet(2, 4, 4);
    {
        // Frame 0 is acceptable and frame 1 is 641 pixels wide. Asking for the shape at all must
        // fail, so a bad frame is found on loading and not in the middle of a scene.
        std::vector<NblFrameSpec> specs = {{0, 0, 4, 4, 1, Bytes(16, 1)},
                                           {0, 0, 641, 1, 1, Bytes(641, 1)}};
        wide = frame_set_bytes(specs);
    }
    Load({{"BRFG", 1, FrameSet(128, 1, 1)}, {"BRFG", 2, FrameSet(129, 1, 1)}, {"BRFG", 3, wide}});
    EXPECT_NE(nbl_scene_shape(&context_, 5, "BRFG", 1), nullptr) << Error();
    EXPECT_EQ(nbl_scene_shape(&context_, 5, "BRFG", 2), nullptr);
    EXPECT_EQ(Error(), "Invalid NBL carrier frame count");
    // While the sticky error is set, lookups fail without trying, so the next message would still
    // be the old one.
    context_.sticky_error = 0;
    EXPECT_EQ(nbl_scene_shape(&context_, 5, "BRFG", 3), nullptr) << "frame 1 is never drawn";
    EXPECT_EQ(Error(), "Oversized NBL carrier frame");
}

TEST_F(NblSceneShapes, TheSeventeenthShapeOfAnAssetFails) {
    std::vector<CmfChunk> chunks;
    for (uint32_t id = 1; id <= 17; ++id)
        chunks.push_back({"BRFG", id, FrameSet(1, 1, 1)});
    Load(chunks);
    for (uint32_t id = 1; id <= 16; ++id)
        ASSERT_NE(nbl_scene_shape(&context_, 5, "BRFG", id), nullptr) << id << ": " << Error();
    // With all 16 places taken, this succeeds only if the shape is found among those loaded. Shape
    // 17 then needs a new place and fails, and after that even shape 1 is refused.
    EXPECT_NE(nbl_scene_shape(&context_, 5, "BRFG", 16), nullptr) << "found again, not added";
    EXPECT_EQ(nbl_scene_shape(&context_, 5, "BRFG", 17), nullptr);
    EXPECT_EQ(Error(), "Too many NBL carrier shapes in Briefing.CMF");
    EXPECT_EQ(nbl_scene_shape(&context_, 5, "BRFG", 1), nullptr) << "the error sticks";
}

TEST_F(NblSceneShapes, AFrameDrawsAtItsHeaderPositionPlusTheOffset) {
    Load({{"BRFG", 9, FrameSet(2, 2, 2)}});
    nbl_scene_draw(&context_, 5, "BRFG", 9, 1, 10, 20);
    ASSERT_EQ(context_.sticky_error, 0) << Error();
    const NblPalette p = NblTestPalette();
    // Header position 3, 4 plus offset 10, 20 puts the corner at 13, 24. The frame is 2 x 2, so it
    // covers columns 13 and 14, and column 15 stays clear.
    EXPECT_EQ(target_.At(13, 24), NblTexel(p, 7));
    EXPECT_EQ(target_.At(14, 25), NblTexel(p, 7));
    EXPECT_NE(target_.At(15, 24), NblTexel(p, 7));
    EXPECT_EQ(context_.last_asset, 5);
    // The set has frames 0 and 1, so 2 is the first number out of range. The message names chunk,
    // id and frame.
    nbl_scene_draw(&context_, 5, "BRFG", 9, 2, 0, 0);
    EXPECT_EQ(Error(), "Invalid NBL carrier frame BRFG/9:2");
}

TEST_F(NblSceneShapes, AMissingAssetFailsWithItsReadersMessage) {
    EXPECT_EQ(nbl_scene_shape(&context_, 0, "RCRM", 1), nullptr);
    EXPECT_NE(context_.sticky_error, 0);
    EXPECT_NE(Error().find("RecRoomScene.CMF"), std::string::npos) << Error();
}

// The closing lights of shot 5 over a briefing archive whose frames are all there: they run to
// their end on the test clock (the first phase alone takes 15 steps of 1/30 s), and a key cuts
// them short.
TEST_F(NblSceneShapes, TheClosingLightsRunToTheirEndOrStopForAKey) {
    Load({{"BRFG", 29, FrameSet(1, 4, 4)},
          {"BRFG", 30, FrameSet(11, 4, 4)},
          {"BRFG", 31, FrameSet(14, 4, 4)},
          {"BRFG", 32, FrameSet(6, 4, 4)},
          {"BRFG", 33, FrameSet(10, 4, 4)}});
    ASSERT_EQ(nbl_scene_make_targets(&context_), 0) << Error();
    // Keys are ignored without focus, so the interrupted run further down depends on this.
    context_.focused = 1;
    uint32_t start = demo_window_ticks_ms();
    ASSERT_EQ(nbl_play_shot_closing(&context_, 0), 0) << Error();
    // 25 steps of 1/30 s are at least 833 ms. It is a lower bound only, so longer later phases do
    // not break it.
    EXPECT_GE(demo_window_ticks_ms() - start, (15 + 10) * 1000u / 30);
    EXPECT_EQ(context_.sticky_error, 0);

    // Both times are set again, as the first run moved the clock on and the key times would
    // otherwise already lie in the past.
    s_start = start = demo_window_ticks_ms();
    s_events = {{100, Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_SPACE)},
                {150, Key(DEMO_EVENT_KEY_UP, DEMO_KEY_SPACE)}};
    EXPECT_EQ(nbl_play_shot_closing(&context_, 0), 1);
    EXPECT_LT(demo_window_ticks_ms() - start, 200u);
    s_start = demo_window_ticks_ms();
    s_events = {{50, Key(DEMO_EVENT_QUIT, 0)}};
    EXPECT_EQ(nbl_play_shot_closing(&context_, 0), 2);
}

// Frame k of a shape sits 3k pixels right of the shape's corner, in a colour of its own.
int ShapeColour(uint32_t id, int frame, bool head) {
    // The remainder plus 1 stays within 1 to 254, so it is never index 0, which would be clear.
    // Shape 2, frame 3 gives 47 + 1 = 48; shape 29, frame 0 gives 638 % 254 + 1 = 131. Steps of 22
    // match the 22 frames in a set, so neighbouring ids do not share colours.
    return 1 + int((id * 22 + uint32_t(frame) + (head ? 120 : 0)) % 254);
}
// Frames are 2 pixels wide and 3 apart, so no frame of a set covers another. Heads sit 200 lines
// lower, which keeps them from covering body pictures drawn at the same offset.
Bytes ColouredSet(uint32_t id, bool head, int frames = 22) {
    std::vector<NblFrameSpec> specs;
    for (int f = 0; f < frames; ++f)
        specs.push_back({int16_t(3 * f), int16_t(head ? 200 : 0), 2, 2, 1,
                         Bytes(4, uint8_t(ShapeColour(id, f, head)))});
    return frame_set_bytes(specs);
}

// Which pictures each shot draws: every checked frame shows at its own place in its own colour.
TEST_F(NblSceneShapes, EachShotDrawsItsFrames) {
    Load({{"BRFG", 1, ColouredSet(1, false)},
          {"BRFG", 2, ColouredSet(2, false)},
          {"BRFG", 3, ColouredSet(3, false)},
          {"BRFG", 4, ColouredSet(4, false)},
          {"BRFG", 29, ColouredSet(29, false)},
          {"BRFG", 31, ColouredSet(31, false)},
          {"BRFG", 32, ColouredSet(32, false)}},
         5);
    Load({{"RCRM", 2, ColouredSet(2, false)},
          {"TKHD", 6, ColouredSet(6, true)},
          {"TKHD", 7, ColouredSet(7, true)}},
         4);
    Load({{"BRFG", 6, ColouredSet(6, false)}, {"TKHD", 2, ColouredSet(2, true)}}, 7);
    Load({{"BRFG", 15, ColouredSet(15, false)}, {"TKHD", 1, ColouredSet(1, true)}}, 10);
    Load({{"BRFG", 11, ColouredSet(11, false)},
          {"BRFG", 12, ColouredSet(12, false)},
          {"BRFG", 13, ColouredSet(13, false)},
          {"BRFG", 14, ColouredSet(14, false)}},
         9);
    nbl_scene_set_shot_drawer_for_test(nullptr);
    struct Spot {
        int x, y;
        uint32_t id;
        int frame;
        bool head;
    };
    struct Row {
        int shot, visit, first, second, mouth, eye, elapsed;
        std::vector<Spot> spots;
    };
    // Turns the offset a shot draws at into the pixel to read by adding the frame's own header
    // position. For example at(90, 90, 2, 3) reads 99, 90, and at(0, 0, 6, 13, true) reads 39,
    // 200.
    auto at = [](int x, int y, uint32_t id, int frame, bool head = false) {
        return Spot{x + 3 * frame, y + (head ? 200 : 0), id, frame, head};
    };
    const Row rows[] = {
        {0, 0, 0, 0, 3, -1, 0, {at(0, 0, 1, 0), at(90, 90, 2, 3)}},
        {1, 0, 0, 0, -1, -1, 0, {at(90, 90, 2, 0)}},
        {2, 0, 0, 0, 2, -1, 0, {at(0, 0, 3, 1), at(25, 50, 4, 3)}},
        {3, 0, 0, 0, -1, -1, 400, {at(25, 50, 4, 14)}},
        {5, 0, 0, 0, 2, -1, 0, {at(0, 0, 29, 0), at(240, 0, 31, 2), at(10, 85, 32, 0)}},
        {25,
         0,
         5,
         4,
         3,
         2,
         0,
         {at(0, 0, 2, 2), at(0, 0, 6, 0, true), at(0, 0, 6, 13, true), at(0, 0, 6, 4, true)}},
        {26, 0, 5, 1, -1, -1, 0, {at(0, 0, 2, 1)}},
        {21, 0, 9, 0, -1, -1, 0, {at(0, 0, 6, 2), at(0, 0, 2, 0, true)}},
        {20, 1, 0, 10, -1, -1, 0, {at(0, 0, 15, 1), at(0, 0, 1, 21, true)}},
        {11,
         1,
         0,
         0,
         1,
         -1,
         0,
         {at(0, 0, 11, 0), at(40, 45, 12, 0), at(140, 60, 14, 2), at(195, 40, 13, 3)}},
    };
    const NblPalette p = NblTestPalette();
    // Shot 11 shows the frame of shape 13 numbered by this pilot, which is why its last spot
    // expects frame 3.
    context_.debriefed_pilot = 3;
    for (const Row& row : rows) {
        context_.visit_type = row.visit;
        SDL_SetRenderDrawColor(target_.sdl, 0, 0, 0, 255);
        SDL_RenderClear(target_.sdl);
        // ASSERT stops at the first shot that fails, since the sticky error would make every later
        // row fail with the same message.
        ASSERT_EQ(nbl_draw_shot(&context_, row.shot, row.first, row.second, row.mouth, row.eye,
                                row.elapsed),
                  0)
            << "shot " << row.shot << ": " << Error();
        for (const Spot& s : row.spots)
            EXPECT_EQ(target_.At(s.x, s.y), NblTexel(p, ShapeColour(s.id, s.frame, s.head)))
                << "shot " << row.shot << " frame " << s.id << ":" << s.frame;
    }
    anPilotDeath[3] = 5; // a killed pilot is not shown
    SDL_RenderClear(target_.sdl);
    ASSERT_EQ(nbl_draw_shot(&context_, 10, 0, 0, -1, -1, 0), 0) << Error();
    // Frame 3 of shape 13 would appear at 195 + 3 * 3 = 204, the place checked for shot 11. It
    // must stay black once the pilot is dead.
    EXPECT_EQ(target_.At(195 + 9, 40), 0xFF000000u);
}

// The briefing map opens as a band growing from the middle of its frame, and once open takes
// its frame's second picture over the icons.
TEST_F(NblSceneShapes, TheBriefingMapOpensAsABand) {
    // Two full-screen frames in plain colours, so any pixel tells which picture was drawn last
    // there: 30 for the background, 40 for the map and 41 for its second picture.
    auto whole = [](int colour0, int colour1) {
        return frame_set_bytes({{0, 0, 320, 240, 1, Bytes(320 * 240, uint8_t(colour0))},
                                {0, 0, 320, 240, 1, Bytes(320 * 240, uint8_t(colour1))}});
    };
    Load({{"BRFG", 3, whole(30, 31)}, {"BRFG", 27, whole(40, 41)}, {"BRFG", 28, FrameSet(5, 2, 2)}},
         8);
    const NblPalette p = NblTestPalette();
    nbl_draw_briefing_map(&context_, 0, 10, 1); // the band: y 104, 42 high
    ASSERT_EQ(context_.sticky_error, 0) << Error();
    EXPECT_EQ(target_.At(100, 110), NblTexel(p, 40));
    // The band covers rows 104 to 145, as 104 + 42 is 146. Rows 103 and 146 are the nearest ones
    // outside and still show the background.
    EXPECT_EQ(target_.At(100, 145), NblTexel(p, 40));
    EXPECT_EQ(target_.At(100, 146), NblTexel(p, 30));
    EXPECT_EQ(target_.At(100, 103), NblTexel(p, 30));
    EXPECT_EQ(target_.At(40, 110), NblTexel(p, 30)) << "left of the map's clip";
    nbl_draw_briefing_map(&context_, 0, 40, 0);
    ASSERT_EQ(context_.sticky_error, 0) << Error();
    EXPECT_EQ(target_.At(100, 60), NblTexel(p, 41));
}

TEST(NblSceneDim, ColoursMapThroughTheSecondTable) {
    NblPalette p1, p2;
    // Writes one opaque entry in red, green, blue, alpha order. Entries that are not set stay at
    // zero, which the black pixel below depends on.
    auto set = [](NblPalette* p, int k, uint8_t r, uint8_t g, uint8_t b) {
        p->rgba[4 * k] = r, p->rgba[4 * k + 1] = g, p->rgba[4 * k + 2] = b,
                    p->rgba[4 * k + 3] = 255;
    };
    set(&p1, 3, 10, 20, 30);
    set(&p1, 9, 10, 20, 30); // the same colour again: index 3 is the first
    set(&p2, 3, 1, 2, 3);
    set(&p2, 9, 90, 90, 90);
    set(&p2, 0, 255, 128, 0);
    const uint32_t in[] = {0xFF0A141Eu, 0xFF6496C8u, 0x00000000u};
    uint32_t out[3];
    // 0xFF0A141E is 10, 20, 30 and is found at index 3 before 9, so it becomes 1, 2, 3. 0xFF6496C8
    // is not in the first palette; its channels are scaled by the second one's entry 0, giving
    // 100, 150 * 128 / 255 = 75 and 0. Results are opaque even where the input had no alpha.
    nbl_scene_dim_pixels(in, 3, p1, p2, out);
    EXPECT_EQ(out[0], 0xFF010203u);
    EXPECT_EQ(out[1], 0xFF000000u | uint32_t(0x64) << 16 | uint32_t(0x96 * 128 / 255) << 8);
    EXPECT_EQ(out[2], 0xFFFF8000u) << "black is palette 1's entry 0, so it takes palette 2's";
    // Without a second table every colour dims to black.
    const NblPalette none;
    nbl_scene_dim_pixels(in, 3, p1, none, out);
    for (uint32_t px : out)
        EXPECT_EQ(px, 0xFF000000u);
}

// A fade takes 167 ms of the test clock; input during it ends it at once and is delivered by
// the next poll.
TEST_F(NblSceneContextTest, FadesTakeTheirTimeUnlessInputEndsThem) {
    context_.focused = 1;
    ASSERT_EQ(nbl_scene_make_targets(&context_), 0) << Error();
    uint32_t start = demo_window_ticks_ms();
    ASSERT_EQ(nbl_scene_fade(&context_, 1), 0) << Error();
    EXPECT_GE(demo_window_ticks_ms() - start, NBL_SCENE_FADE_MS);
    // The clock moves on in whole passes, so the fade may end a little late, but by less than two
    // passes.
    EXPECT_LT(demo_window_ticks_ms() - start, NBL_SCENE_FADE_MS + 2 * NBL_SCENE_FADE_PASS_MS);
    EXPECT_EQ(context_.screen_shown, 1);

    s_start = start = demo_window_ticks_ms();
    // The press and the release both fall inside the fade, and it is the release at 40 ms that
    // makes a confirm. The bound of 60 ms shows that the fade stopped there.
    s_events = {{20, Key(DEMO_EVENT_KEY_DOWN, DEMO_KEY_RETURN)},
                {40, Key(DEMO_EVENT_KEY_UP, DEMO_KEY_RETURN)}};
    ASSERT_EQ(nbl_scene_fade(&context_, 0), 0) << Error();
    EXPECT_LT(demo_window_ticks_ms() - start, 60u);
    EXPECT_EQ(context_.screen_shown, 0);
    NblSceneInput in;
    // The confirm that ended the fade is kept in the context, so a key pressed during a fade is
    // not lost. The second poll checks that it is then removed.
    nbl_scene_poll_input(&in, &context_);
    EXPECT_EQ(in.confirm, 1);
    nbl_scene_poll_input(&in, &context_);
    EXPECT_EQ(in.confirm, 0) << "delivered once";

    start = demo_window_ticks_ms();
    EXPECT_EQ(nbl_scene_fade(&context_, 0), 0) << "nothing shown: nothing to fade";
    EXPECT_EQ(demo_window_ticks_ms(), start);
    EXPECT_EQ(nbl_scene_fade_alpha(0), 0);
    // The alpha rises evenly: 83 * 255 / 167 is 126 in integers. Times past the end are held at
    // 255, so a late frame cannot overflow it.
    EXPECT_EQ(nbl_scene_fade_alpha(83), 83 * 255 / 167);
    EXPECT_EQ(nbl_scene_fade_alpha(500), 255);
}

} // namespace
