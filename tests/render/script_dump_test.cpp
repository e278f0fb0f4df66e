// The script and shape dumps: the table's lines from conversation entries our writers make (and
// from broken ones), and the shape images against the pictures the shape writer was given.
#include "render/script_dump.h"
#include "engine/file_table.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/mission_writer.h"
#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_boot.h"
#include "tools/writers/sample_scenes.h"
#include "tools/writers/scene_assembler.h"
#include "tools/writers/shape_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Builds conversation blocks byte by byte, dumps them, and compares the tab-separated lines and
// the complaints on standard error. Record, Join and Text make the parts, mission_scene_block lays
// them behind a header of ten offsets (a record list and a text block for each of five scenes),
// and DumpEntry returns what script_dump_entry wrote. The campaign test instead works out its
// expected lines from the assembled scripts by the same rules. The last test puts known pictures
// in a shape file and compares the dumped images byte for byte.
Bytes Record(int shot, int colour, int talker, int duration, int tests, int text) {
    // Thirteen bytes, with duration, tests and text low byte first: a duration of 300 is 0x012C
    // and goes in as 2C 01. A shot or talker of -2 becomes 0xFE.
    Bytes r = {uint8_t(shot),
               uint8_t(colour),
               uint8_t(talker),
               uint8_t(duration),
               uint8_t(duration >> 8),
               uint8_t(tests),
               uint8_t(tests >> 8),
               uint8_t(text),
               uint8_t(text >> 8),
               0,
               0,
               0,
               0};
    return r;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The lines script_dump_entry writes, and what it said on standard error.
struct Dumped {
    std::vector<std::string> lines;
    std::string said;
    int count = 0;
};
Dumped DumpEntry(int entry, const Bytes& block, const Bytes& seats = {}) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    testing::internal::CaptureStderr();
    Dumped d;
    d.count = script_dump_entry(out, 1, entry, block.data(), block.size(),
                                seats.empty() ? nullptr : seats.data(), seats.size());
    d.said = testing::internal::GetCapturedStderr();
    // The stream's buffer and size are settled by fclose, so the lines are read only after it, and
    // the buffer is then the caller's to free.
    std::fclose(out);
    d.lines = Lines(std::string(text, size));
    std::free(text);
    return d;
}

TEST(ScriptDump, LinesOfAnEntry) {
    // Briefing: talker 3, then kept; an empty text still counts; a tab and line ends escaped.
    const Bytes strings = Text(std::string("\0Hello\tthere\0Two\r\nlines\0", 24));
    // Text offsets count from the start of strings: 0 is an empty text, 1 is Hello, 13 is Two. The
    // second record prints nothing but keeps its number, so the third is record 2. Shot -2 ends
    // the list, so the fifth is not reached.
    const Bytes briefing =
        Join({Record(1, 4, 3, 120, 0, 1), Record(2, 5, -2, 60, 0, 0), Record(-1, 6, -2, 300, 7, 13),
              Record(-2, 0, 0, 0, 0, 1), Record(9, 9, 9, 9, 0, 1)});
    const Bytes seat = Join({Record(0, 1, 2, 10, 0, 1), Record(-2, 0, 0, 0, 0, 0)});
    const Bytes seat_text = Text(std::string("\0Seat\0", 6));
    // Debriefing and bar-vozerazed empty (zero offsets); seats 2 then 1 in the header.
    Bytes block = mission_scene_block(
        {briefing, strings, Bytes{}, Bytes{}, Bytes{}, Bytes{}, seat, seat_text, seat, seat_text});
    // Bytes 8 to 23 are header words 2 to 5, the record and text offsets of those two scenes.
    for (int i = 8; i < 24; ++i)
        block[size_t(i)] = 0;
    // Entry 5 is series 1, mission 1: its seats are the table's bytes 2 and 3.
    const Bytes seats = {1, 3, 4, uint8_t(-6)};
    const Dumped d = DumpEntry(5, block, seats);
    EXPECT_EQ(d.said, "");
    EXPECT_EQ(d.count, 4);
    // The columns are the number passed in, series, mission, scene, pilot, record, shot, talker,
    // colour, duration, whether tests is set, and text. Record 2 shows talker 3 carried over, and
    // a 1 for its tests value of 7.
    const std::vector<std::string> expected = {
        "1\t1\t1\tbriefing\t-1\t0\t1\t3\t4\t120\t0\tHello there",
        "1\t1\t1\tbriefing\t-1\t2\t-1\t3\t6\t300\t1\tTwo\\n\\nlines",
        "1\t1\t1\tbar-seat2\t-6\t0\t0\t2\t1\t10\t0\tSeat",
        "1\t1\t1\tbar-seat1\t4\t0\t0\t2\t1\t10\t0\tSeat",
    };
    EXPECT_EQ(d.lines, expected);
    // Without a seat table the seats' pilot is -1.
    EXPECT_EQ(DumpEntry(5, block).lines[2], "1\t1\t1\tbar-seat2\t-1\t0\t0\t2\t1\t10\t0\tSeat");
}

TEST(ScriptDump, OffsetsOutsideTheEntryAreSkippedWithALine) {
    const Bytes strings = Text(std::string("\0Fine\0", 6));
    const Bytes good = Join({Record(1, 1, 1, 1, 0, 1), Record(-2, 0, 0, 0, 0, 0)});
    const Bytes block = mission_scene_block(
        {good, strings, good, strings, good, strings, good, strings, good, strings});
    const auto put32 = [](Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    struct Case {
        const char* what;
        Bytes block;
        std::string said;
        int lines;
    };
    std::vector<Case> cases;
    Bytes b = block;
    // 0x7FFFFFF0 is 2147483632. The 66 in the message is the text offset, left as it was: 40 bytes
    // of header and two records of 13. The other four scenes still give a line each.
    put32(b, 0, 0x7FFFFFF0); // briefing's records far outside
    cases.push_back({"records outside", b, "briefing: offsets 2147483632, 66 outside", 4});
    b = block;
    put32(b, 12, uint32_t(b.size())); // debriefing's text at the very end
    cases.push_back({"text block at the end", b, "debriefing: offsets", 4});
    b = block;
    // The first record follows the 40-byte header and its text offset is at byte 7. F0 FF read as
    // a signed 16-bit number is -16.
    b[size_t(40 + 7)] = 0xF0, b[size_t(40 + 8)] = 0xFF; // briefing's first text at -16
    cases.push_back({"negative text", b, "briefing: record 0's text at -16 lies outside", 4});
    b = block;
    b[size_t(40 + 7)] = 0x00, b[size_t(40 + 8)] = 0x40; // at 16384
    cases.push_back({"text past the end", b, "briefing: record 0's text at 16384", 4});
    b = block;
    // With 20 bytes left, record 0 takes 13 and leaves 7, too few for record 1.
    put32(b, 32, uint32_t(b.size() - 20)); // seat 1's list runs off the end
    cases.push_back({"list past the end", b, "bar-seat1: record 1 runs past", 4});
    // One byte short of ten 4-byte offsets, so no scene can be read and the count is 0.
    b = Bytes(block.begin(), block.begin() + 39);
    cases.push_back({"short header", b, "39 bytes, too few for its header", 0});
    for (const Case& c : cases) {
        const Dumped d = DumpEntry(4, c.block);
        EXPECT_NE(d.said.find(c.said), std::string::npos) << c.what << ": " << d.said;
        EXPECT_EQ(d.count, c.lines) << c.what;
    }
}

// The whole table of the sample campaign against the scripts our scene writer assembled.
TEST(ScriptDump, SampleCampaignTable) {
    SampleDataFolder data;
    ASSERT_TRUE(data.ok());
    TempDir out;
    testing::internal::CaptureStderr();
    const int lines = script_dump_write(out / "script.tsv");
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> got = Lines(ReadFile(out / "script.tsv"));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0] + "\n", SCRIPT_DUMP_HEADER);
    EXPECT_EQ(int(got.size()) - 1, lines);

    const Bytes seats = sample_seating_table();
    // The header was compared above, so the first line is taken over as it is.
    std::vector<std::string> expected = {got[0]};
    const char* const scenes[5] = {"briefing", "debriefing", "bar-vozerazed", "bar-seat2",
                                   "bar-seat1"};
    for (int series = 1; series <= 3; ++series) {
        for (int mission = 0; mission <= 1; ++mission) {
            const std::string stem =
                "series" + std::to_string(series) + "-mission" + std::to_string(mission);
            const std::string names[5] = {stem + "-briefing", stem + "-debriefing", "bar-vozerazed",
                                          "bar-seat2", "bar-seat1"};
            for (int s = 0; s < 5; ++s) {
                SceneScriptBytes script;
                std::string error;
                ASSERT_TRUE(sample_scene_script(names[s], &script, &error)) << error;
                int pilot = -1;
                // Eight bytes a series, two a mission, seat 1 before seat 2: series 2, mission 1
                // starts at 8 + 2 = 10.
                const size_t at = size_t((series - 1) * 8 + mission * 2);
                if (s == 3) pilot = int8_t(seats[at + 1]);
                if (s == 4) pilot = int8_t(seats[at]);
                int talker = -1;
                // Stops at the end of the records or after 400 of them, should no -2 come first.
                for (size_t n = 0; n * 13 < script.records.size() && n < 400; ++n) {
                    const uint8_t* r = script.records.data() + n * 13;
                    if (int8_t(r[0]) == -2) break;
                    // Done before the empty-text check, so a silent record can still change the
                    // talker for the lines after it.
                    if (int8_t(r[2]) != -2) talker = int8_t(r[2]);
                    const int text = int16_t(r[7] | r[8] << 8);
                    std::string line = reinterpret_cast<const char*>(script.strings.data() + text);
                    if (line.empty()) continue;
                    std::string escaped;
                    for (char c : line)
                        escaped += c == '\t'                  ? std::string(" ")
                                   : (c == '\n' || c == '\r') ? std::string("\\n")
                                                              : std::string(1, c);
                    expected.push_back(
                        "0\t" + std::to_string(series) + "\t" + std::to_string(mission) + "\t" +
                        scenes[s] + "\t" + std::to_string(pilot) + "\t" + std::to_string(n) + "\t" +
                        std::to_string(int8_t(r[0])) + "\t" + std::to_string(talker) + "\t" +
                        std::to_string(int8_t(r[1])) + "\t" +
                        std::to_string(int16_t(r[3] | r[4] << 8)) + "\t" +
                        std::to_string(int16_t(r[5] | r[6] << 8) != 0) + "\t" + escaped);
                }
            }
        }
    }
    // Keeps the comparison below from passing on a nearly empty table.
    EXPECT_GT(expected.size(), 20u);
    EXPECT_EQ(got, expected);
}

TEST(ScriptDump, AFileThatCannotBeMadeIsMinusOne) {
    TempDir out;
    EXPECT_EQ(script_dump_write(out / "no/such/folder/script.tsv"), -1);
}

// Shape file 4 of a private sample set replaced by a container of known pictures.
TEST(ShapeDump, ImagesAreThePicturesTheWriterWasGiven) {
    // A private copy, because this test overwrites one of the set's files.
    SampleDataFolder data(SampleAccess::private_copy);
    ASSERT_TRUE(data.ok());
    ShapePicture a = MakeShapePicture(5, 3, 2, 1);
    for (int i = 0; i < 15; ++i)
        a.pixels[size_t(i)] = i % 4 == 0 ? SHAPE_WRITER_TRANSPARENT : uint8_t(10 + i);
    ShapePicture b = MakeShapePicture(2, 4, 0, 3, 7);
    // One pixel wider than the 640 of edge, which is still taken.
    ShapePicture wide = MakeShapePicture(641, 1, 0, 0, 3);
    ShapePicture edge = MakeShapePicture(640, 2, 639, 1, 9);
    PacketWriter packet;
    // One section is stored and one LZW-packed; they become s00 and s01 in the image names, and
    // their pictures r00 and r01.
    packet_add_stored(packet, WriteShape({a, b}));
    packet_add_lzw(packet, WriteShape({wide, edge}));
    Bytes container;
    ASSERT_TRUE(packet_build(packet, &container));
    const FileTableEntry* record = FileTableRecord(4);
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(WriteFile(record->szName, std::string(container.begin(), container.end())));
    // Only file 4's entries are looked at here; the other files' images go to the same folder.
    TempDir out;
    const int written = shape_dump_write(out.path());
    EXPECT_GE(written, 3);
    const auto pgm = [](const ShapePicture& p) {
        return "P5\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n" +
               std::string(p.pixels.begin(), p.pixels.end());
    };
    EXPECT_EQ(ReadFile(out / "f04_s00_r00.pgm"), pgm(a));
    EXPECT_EQ(ReadFile(out / "f04_s00_r01.pgm"), pgm(b));
    struct stat st;
    EXPECT_NE(stat((out / "f04_s01_r00.pgm").c_str(), &st), 0) << "a 641-pixel frame was dumped";
    // The refused picture keeps its number: edge is still r01 though no r00 was written.
    EXPECT_EQ(ReadFile(out / "f04_s01_r01.pgm"), pgm(edge));
    EXPECT_NE(stat((out / "f04_s02_r00.pgm").c_str(), &st), 0);
}

} // namespace
