/*
 * Tests the save file, eight slots of 828 bytes or 6624 in all, and the dialogs that load and save
 * through it. Expected slots are written by hand at fixed offsets, so an error in the packing code
 * cannot hide in the expectation. The first group calls the file functions directly in a temporary
 * directory and compares bytes, return values and log lines. The second drives the load, save and
 * confirm dialogs with scripted keys and compares their messages, the file and the live campaign.
 * Both work on the game's global state and on a file in the current directory, so the fixtures'
 * set-up must come first.
 */
#include "campaign/saved_games.h"

#include "campaign/pilot_roster.h"
#include "flight/mission.h"
#include "platform/startup.h"
#include "tests/campaign/room_fixture.h"
#include "tests/support/game_state_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A slot built byte by byte at the offsets of the file, apart from the code under test.
struct SlotBytes {
    // Starts as zeros, so bytes that are not set compare as 0 and short texts already have their
    // NUL.
    uint8_t b[828] = {};
    void u8(int at, int v) { b[at] = uint8_t(v); }
    // Low byte first, keeping only the low 16 bits: -2 becomes FE FF, and 0x12345 becomes 45 23.
    void s16(int at, int v) {
        b[at] = uint8_t(v & 0xFF);
        b[at + 1] = uint8_t((v >> 8) & 0xFF);
    }
    // Shifts the value as unsigned, so a negative one gives its two's complement bytes, low byte
    // first.
    void s32(int at, int32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = uint8_t(uint32_t(v) >> (8 * i));
    }
    // Copies the letters without a NUL and relies on the bytes after them being 0. Writing a short
    // text over a longer one leaves the old tail unless the field is cleared first.
    void text(int at, const char* s) { std::memcpy(b + at, s, std::strlen(s)); }
    // Built with an explicit length, because the slot is full of zero bytes that would end a plain
    // C string.
    std::string str() const { return std::string(reinterpret_cast<const char*>(b), sizeof b); }
};

// A slot the game could have written: in use, every value in its range.
SlotBytes GoodSlot(const char* name = "BLUE") {
    // Fields not set here stay 0, which is in range for the mission, the history count and the
    // campaign set. The tests start from this slot and damage one field at a time.
    SlotBytes s;
    s.text(0, name);
    s.u8(17, 1);
    // Nine pilot records of 38 bytes from offset 18; the last, at 18 + 38 x 8 = 322, is the
    // player's. The ranks run 0 to 4 and begin again, which gives the player 8 % 5 = 3.
    for (int i = 0; i < 9; ++i) {
        s.text(18 + 38 * i, "SURNAME");
        s.text(18 + 38 * i + 14, "CALL");
        s.s16(18 + 38 * i + 30, i % 5); // rank
    }
    s.s16(362, 2);   // ship type
    s.u8(382, 3);    // series
    s.s16(412, 200); // day
    s.s16(414, 2655);
    return s;
}

// The file EnsureSaveFile is expected to build: slot 0 is named "game 1", slot 7 "game 8", and the
// in-use byte at 17 of each stays 0.
std::string EmptyFile() {
    std::string file;
    for (int n = 1; n <= 8; ++n) {
        SlotBytes s;
        s.text(0, ("game " + std::to_string(n)).c_str());
        file += s.str();
    }
    return file;
}

// Puts one slot, counted from 0, into an empty file. Exactly 828 bytes replace 828, so the other
// seven slots keep their places.
std::string FileWith(int slot, const SlotBytes& bytes) {
    std::string file = EmptyFile();
    file.replace(size_t(slot) * 828, 828, bytes.str());
    return file;
}

// Gives each test its own empty directory and makes it current, so the save file's names refer to
// files there and no test sees another's.
class SaveFileTest : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        cd_ = std::make_unique<ScopedChdir>(dir_.path());
    }
    void TearDown() override {
        // Leaves the directory before the member dir_ is destroyed along with the test object.
        cd_.reset();
        GameStateTest::TearDown();
    }
    TempDir dir_;
    std::unique_ptr<ScopedChdir> cd_;
};

// Fills the live campaign with values that differ from field to field, writes the same values by
// hand into an expected slot, and compares the packed slot byte by byte. A field moved, swapped or
// stored in the wrong width shows up at its offset.
TEST_F(SaveFileTest, TheSlotLayoutIsTheGamesFieldByField) {
    ResetPilotRoster();
    for (int i = 0; i < 9; ++i) {
        // Clears the full 14 bytes, since strcpy stops at the NUL and letters of a longer old name
        // could otherwise remain behind it and differ from the expected zeros.
        std::memset(aPilotRoster[i].szSurname, 0, 14);
        std::memset(aPilotRoster[i].szCallSign, 0, 14);
        std::strcpy(aPilotRoster[i].szSurname, ("SUR" + std::to_string(i)).c_str());
        std::strcpy(aPilotRoster[i].szCallSign, ("CALL" + std::to_string(i)).c_str());
        aPilotRoster[i].sReserved1 = int16_t(-100 - i);
        aPilotRoster[i].sRank = int16_t(i % 5);
        aPilotRoster[i].sSorties = int16_t(300 + i);
        aPilotRoster[i].sKills = int16_t(-400 - i);
        aPilotRoster[i].sReserved2 = int16_t(500 + i);
    }
    ePlayerShipType = 3;
    for (int i = 0; i < 17; ++i)
        acDecorations[i] = uint8_t(i + 1);
    cMissionNumber = 2;
    cSeriesNumber = -1;
    cSeriesHistoryCount = 5;
    for (int i = 0; i < 8; ++i) {
        acSeriesHistory[i] = uint8_t(20 + i);
        anPilotDeath[i] = 4 * i + 1;
    }
    anPilotDeath[3] = -2;      // widened back with its sign
    anPilotDeath[5] = 0x12345; // only the low 16 bits are stored
    for (int i = 0; i < 4; ++i)
        acEnemyAceStatus[i] = uint8_t(9 - i);
    asCampaignDate[0] = 364;
    asCampaignDate[1] = 2660;
    acMissionTime[0] = 23;
    acMissionTime[1] = 59;
    nEjectionCount = 7;
    nPromotionPoints = -3;
    nMissionScore = 1234;
    nSeriesScore = -4321;
    nCampaignSet = 2;
    // The name is set although the slot stores no pointer: bytes 9 to 12 of each nav point are
    // expected to be 0. Kind -1 in the last point tests the sign of a 16-bit field, and the z
    // values near 0x7FFFFFFF fill all four bytes of theirs.
    for (int i = 0; i < 16; ++i) {
        NavPoint& n = aNavPoint[i];
        n = NavPoint{};
        n.map_x = int16_t(-10 * i);
        n.map_y = int16_t(11 * i);
        n.spare = uint8_t(0xA0 + i);
        n.kind = i == 15 ? -1 : i % 5;
        n.reference = int8_t(-i);
        n.flags = uint8_t(i & 7);
        n.name = "somewhere";
        n.position = FixedVector{-1000000 * i, 77777 * i, 0x7FFFFFFF - i};
    }

    SlotBytes want;
    want.text(0, "BLUE");
    want.u8(17, 1);
    for (int i = 0; i < 9; ++i) {
        // A pilot's 38 bytes are two names of 14 and, from 28, five 16-bit values.
        const int at = 18 + 38 * i;
        want.text(at, ("SUR" + std::to_string(i)).c_str());
        want.text(at + 14, ("CALL" + std::to_string(i)).c_str());
        want.s16(at + 28, -100 - i);
        want.s16(at + 30, i % 5);
        want.s16(at + 32, 300 + i);
        want.s16(at + 34, -400 - i);
        want.s16(at + 36, 500 + i);
    }
    want.s16(362, 3);
    for (int i = 0; i < 17; ++i)
        want.u8(364 + i, i + 1);
    want.u8(381, 2);
    want.u8(382, 255);
    want.u8(383, 5);
    for (int i = 0; i < 8; ++i) {
        want.u8(384 + i, 20 + i);
        want.s16(392 + 2 * i, 4 * i + 1);
    }
    // Overwrites what the loop above put at entries 3 and 5, at 392 + 2 x 3 and 392 + 2 x 5, to
    // match the two special deaths set earlier.
    want.s16(392 + 6, -2);
    want.s16(392 + 10, 0x2345);
    for (int i = 0; i < 4; ++i)
        want.u8(408 + i, 9 - i);
    want.s16(412, 364);
    want.s16(414, 2660);
    want.u8(416, 23);
    want.u8(417, 59);
    want.s16(418, 7);
    want.s16(420, -3);
    want.s16(422, 1234);
    want.s16(424, -4321);
    want.s16(426, 2);
    for (int i = 0; i < 16; ++i) {
        // Sixteen records of 25 bytes from 428 end at 428 + 400 = 828, the slot's last byte. The
        // fields are packed without padding, so the 16-bit kind lies at offset 5.
        const int at = 428 + 25 * i;
        want.s16(at, -10 * i);
        want.s16(at + 2, 11 * i);
        want.u8(at + 4, 0xA0 + i);
        want.s16(at + 5, i == 15 ? -1 : i % 5);
        want.u8(at + 7, -i);
        want.u8(at + 8, i & 7);
        want.s32(at + 13, -1000000 * i);
        want.s32(at + 17, 77777 * i);
        want.s32(at + 21, 0x7FFFFFFF - i);
    }

    SaveSlot slot{};
    // Takes the live state only; the name and the in-use mark belong to the slot and are filled in
    // afterwards.
    CaptureSaveSlot(&slot);
    std::strcpy(slot.szName, "BLUE");
    slot.cInUse = 1;
    uint8_t packed[SAVE_SLOT_BYTES];
    PackSaveSlot(slot, packed);
    // Stops at the first byte that differs and names its offset; the casts to int make the values
    // print as numbers and not as characters.
    for (int at = 0; at < 828; ++at)
        ASSERT_EQ(int(packed[at]), int(want.b[at])) << "byte " << at;

    // Reading widens with the sign; the pointers come back as no name and no text.
    SaveSlot read{};
    // Unpacks the hand-written bytes and not the packed ones, so an error made alike in packing
    // and unpacking cannot cancel out.
    UnpackSaveSlot(want.b, &read);
    EXPECT_STREQ(read.szName, "BLUE");
    EXPECT_EQ(read.anPilotDeath[3], -2);
    EXPECT_EQ(read.anPilotDeath[5], 0x2345);
    EXPECT_EQ(read.cSeriesNumber, -1);
    EXPECT_EQ(read.aRoster[4].sKills, -404);
    EXPECT_EQ(read.aNavPoint[15].kind, -1);
    EXPECT_EQ(read.aNavPoint[3].reference, -3);
    EXPECT_EQ(read.aNavPoint[2].position.x, -2000000);
    EXPECT_STREQ(read.aNavPoint[2].name, "");
    EXPECT_EQ(read.aNavPoint[2].text, nullptr);
    EXPECT_EQ(read.nSeriesScore, -4321);
}

// The name field has 17 bytes, 0 to 16, and the in-use mark follows at 17. A name of 16 letters
// therefore puts its NUL on the last byte of the field, and must survive writing and reading
// whole.
TEST_F(SaveFileTest, ASixteenCharacterNameEndsOnByteSixteen) {
    SaveSlot slot{};
    std::strcpy(slot.szName, "ABCDEFGHIJKLMNOP");
    slot.cInUse = 1;
    ASSERT_EQ(EnsureSaveFile(), 1);
    ASSERT_EQ(WriteSaveSlot(4, slot), 1);
    const std::string file = ReadFile(SAVE_FILE_NAME);
    ASSERT_EQ(file.size(), 6624u);
    EXPECT_EQ(file.substr(4 * 828, 17), std::string("ABCDEFGHIJKLMNOP") + '\0');
    SaveSlot read{};
    EXPECT_EQ(ReadSaveSlot(4, &read), 1);
    EXPECT_STREQ(read.szName, "ABCDEFGHIJKLMNOP");
}

TEST_F(SaveFileTest, AFileOfAnotherLengthIsKeptAsBadAndBuiltAnew) {
    // One byte short, one byte over, a single byte and an empty file: any length but 6624 is set
    // aside under the kept name, with its bytes unchanged.
    for (int size : {6623, 6625, 1, 0}) {
        SCOPED_TRACE(size);
        // The text is 6632 bytes long before the resize, more than any size tried, so the resize
        // only cuts.
        std::string old = FileWith(0, GoodSlot()) + std::string(8, 'x');
        old.resize(size_t(size), 'y');
        ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, old));
        // Removes the file kept in the round before, so the one compared below must come from this
        // round.
        std::remove(SAVE_FILE_KEPT_NAME);
        ASSERT_EQ(EnsureSaveFile(), 1);
        EXPECT_EQ(ReadFile(SAVE_FILE_NAME), EmptyFile());
        EXPECT_EQ(ReadFile(SAVE_FILE_KEPT_NAME), old);
        EXPECT_EQ(access(SAVE_FILE_TEMPORARY_NAME, F_OK), -1);
    }
}

TEST_F(SaveFileTest, AMissingFileIsBuiltAndAWholeOneNeverTouched) {
    ASSERT_EQ(EnsureSaveFile(), 1);
    EXPECT_EQ(ReadFile(SAVE_FILE_NAME), EmptyFile());
    EXPECT_EQ(access(SAVE_FILE_KEPT_NAME, F_OK), -1);
    EXPECT_EQ(AnySavedGame(), 0);

    // Any 6624 bytes stay as they are, even ones no slot of which reads.
    const std::string odd(6624, '\x7F');
    ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, odd));
    // The inode is compared as well as the contents: a new file with the same bytes renamed into
    // place would pass the content check but have another inode.
    struct stat before {};
    ASSERT_EQ(stat(SAVE_FILE_NAME, &before), 0);
    ASSERT_EQ(EnsureSaveFile(), 1);
    struct stat after {};
    ASSERT_EQ(stat(SAVE_FILE_NAME, &after), 0);
    EXPECT_EQ(ReadFile(SAVE_FILE_NAME), odd);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(access(SAVE_FILE_KEPT_NAME, F_OK), -1);
}

TEST_F(SaveFileTest, ASaveReplacesTheFileWholeAndAFailedOneLeavesTheOldFile) {
    const std::string old = FileWith(1, GoodSlot("OLD"));
    ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, old));
    // A reader holding the old file (a link to it) never sees a slot written into it.
    ASSERT_EQ(link(SAVE_FILE_NAME, "held.WLD"), 0);
    SaveSlot slot{};
    std::strcpy(slot.szName, "NEW");
    slot.cInUse = 1;
    slot.cSeriesNumber = 1;
    ASSERT_EQ(WriteSaveSlot(6, slot), 1);
    // The link still names the old file's inode. A slot written in place would appear here, while
    // a new file renamed over the name leaves it alone.
    EXPECT_EQ(ReadFile("held.WLD"), old);
    const std::string now = ReadFile(SAVE_FILE_NAME);
    ASSERT_EQ(now.size(), 6624u);
    // Slots 0 to 5, the old game in slot 1 among them, must be carried over byte for byte.
    EXPECT_EQ(now.substr(0, 6 * 828), old.substr(0, 6 * 828));
    EXPECT_EQ(std::string(now.c_str() + 6 * 828), "NEW");
    EXPECT_EQ(access(SAVE_FILE_TEMPORARY_NAME, F_OK), -1);

    // The temporary file cannot be made: the save fails and the file is as it was.
    ASSERT_EQ(mkdir(SAVE_FILE_TEMPORARY_NAME, 0755), 0);
    std::strcpy(slot.szName, "LOST");
    EXPECT_EQ(WriteSaveSlot(1, slot), 0);
    EXPECT_EQ(ReadFile(SAVE_FILE_NAME), now);
    rmdir(SAVE_FILE_TEMPORARY_NAME);

    // Without a file there is nothing to save into.
    std::remove(SAVE_FILE_NAME);
    // Saving does not build a missing file; that is left to EnsureSaveFile, which the tests call
    // first when they start without one.
    EXPECT_EQ(WriteSaveSlot(1, slot), 0);
    EXPECT_EQ(access(SAVE_FILE_NAME, F_OK), -1);
}

TEST_F(SaveFileTest, ASaveIntoAFileOfAnotherLengthKeepsItAsBadFirst) {
    const std::string old(100, 'z');
    ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, old));
    SaveSlot slot{};
    std::strcpy(slot.szName, "NEW");
    slot.cInUse = 1;
    // Unlike a missing file, one of the wrong length does not stop the save: it is kept as bad, a
    // new empty file takes its place and the slot goes into that.
    ASSERT_EQ(WriteSaveSlot(2, slot), 1);
    EXPECT_EQ(ReadFile(SAVE_FILE_KEPT_NAME), old);
    std::string want = EmptyFile();
    uint8_t packed[SAVE_SLOT_BYTES];
    PackSaveSlot(slot, packed);
    want.replace(2 * 828, 828, reinterpret_cast<const char*>(packed), 828);
    EXPECT_EQ(ReadFile(SAVE_FILE_NAME), want);
}

// A field at its offset, with the value written in the field's width.
struct FieldCase {
    // Names the case in failure traces; reads tells whether a slot that is good but for this value
    // may still be continued.
    const char* what;
    int at;
    int width; // bytes: 1 or 2
    int value;
    bool reads;
};

// Sets the last value accepted beside the first one refused, at one end of the range or both.
// One-byte values are given unsigned, so 255 is series -1 and 254 is -2. The log test picks rows 7
// and 14 by number, so a row put in before them shifts its cases.
const FieldCase kFieldCases[] = {
    {"campaign set 2", 426, 2, 2, true},
    {"campaign set 3", 426, 2, 3, false},
    {"campaign set -1", 426, 2, -1, false},
    {"ship type 3", 362, 2, 3, true},
    {"ship type 4", 362, 2, 4, false},
    {"ship type -1", 362, 2, -1, false},
    {"player's rank 4", 18 + 38 * 8 + 30, 2, 4, true},
    {"player's rank 5", 18 + 38 * 8 + 30, 2, 5, false},
    {"first pilot's rank -1", 18 + 30, 2, -1, false},
    {"series -1", 382, 1, 255, true},
    {"series 15", 382, 1, 15, true},
    {"series 16", 382, 1, 16, false},
    {"series -2", 382, 1, 254, false},
    {"mission 3", 381, 1, 3, true},
    {"mission 4", 381, 1, 4, false},
    {"history count 8", 383, 1, 8, true},
    {"history count 9", 383, 1, 9, false},
    {"name without its NUL", 16, 1, 'Q', false},
    {"call sign without its NUL", 18 + 38 * 8 + 14 + 13, 1, 'Q', false},
};

// Builds a good slot with one value changed. For the two NUL cases the field is first filled up to
// its last byte, because with a short name the 'Q' would stand behind an earlier NUL and the text
// would still end in time.
SlotBytes WithField(const FieldCase& c) {
    SlotBytes s = GoodSlot();
    if (c.at == 16) s.text(0, "ABCDEFGHIJKLMNOP");
    if (c.at == 18 + 38 * 8 + 14 + 13) s.text(18 + 38 * 8 + 14, "ABCDEFGHIJKLM");
    if (c.width == 2)
        s.s16(c.at, c.value);
    else
        s.u8(c.at, c.value);
    return s;
}

TEST_F(SaveFileTest, ASlotReadsOnlyWithTheValuesTheGameWrites) {
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, FileWith(3, WithField(c))));
        SaveSlot read{};
        EXPECT_EQ(ReadSaveSlot(3, &read), c.reads ? 1 : 0);
        // The other seven slots are empty, so the answer for the whole file depends on slot 3
        // alone.
        EXPECT_EQ(AnySavedGame(), c.reads ? 1 : 0);
        // A refused slot has been filled too, and its name must still end inside the field, even
        // in the case where the file's name has no NUL.
        EXPECT_LT(std::strlen(read.szName), size_t(SAVE_NAME_BYTES));
    }
}

TEST_F(SaveFileTest, SlotsCutShortOrOutsideTheFileDoNotRead) {
    SaveSlot read{};
    EXPECT_EQ(ReadSaveSlot(0, &read), 0); // no file
    std::string file = FileWith(7, GoodSlot("LAST"));
    // One byte less cuts only the last slot. Its name lies at the front and is still read, but the
    // slot is refused.
    file.resize(file.size() - 1);
    ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, file));
    EXPECT_EQ(ReadSaveSlot(7, &read), 0);
    EXPECT_STREQ(read.szName, "LAST"); // filled as far as it was read
    // Slots are numbered 0 to 7, so 8 and -1 are the nearest numbers outside.
    EXPECT_EQ(ReadSaveSlot(8, &read), 0);
    EXPECT_EQ(ReadSaveSlot(-1, &read), 0);
}

// With no game to continue the log says, for the file and each slot that held something, why
// it cannot be continued; empty slots and a missing file say nothing.
TEST_F(SaveFileTest, NoGameToContinueSaysWhichSlotAndWhy) {
    // The expected lines count slots from 1, so the damage put into index 3 is reported as slot 4.
    struct Case {
        const char* what;
        std::string file;
        std::string line; // empty: no line at all
    } cases[] = {
        {"no file", "", ""},
        {"only empty slots", EmptyFile(), ""},
        {"a file shorter than one slot", GoodSlot().str().substr(0, 100),
         "SAVEGAME.WLD: slot 1 of 8 and after are cut short (the file has 100 bytes, a slot "
         "828); no game to continue.\n"},
        {"a bad rank in slot 4", FileWith(3, WithField(kFieldCases[7])),
         "SAVEGAME.WLD: slot 4 of 8 has a bad field (a rank); no game to continue from it.\n"},
        {"a bad mission in slot 4", FileWith(3, WithField(kFieldCases[14])),
         "SAVEGAME.WLD: slot 4 of 8 has a bad field (a mission); no game to continue from it.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file left by the case before, so that "no file" starts without one; an empty
        // text alone would not tell a missing file from an empty one.
        std::remove(SAVE_FILE_NAME);
        if (std::string(c.what) != "no file") {
            ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, c.file));
        }
        // Captures only what AnySavedGame writes, so an empty expected line demands complete
        // silence.
        testing::internal::CaptureStderr();
        EXPECT_EQ(AnySavedGame(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

// ---- The dialogs ----

class SaveDialogs : public RoomTest {
  protected:
    void SetUp() override {
        RoomTest::SetUp();
        bEventManagerOn = 1;
    }
    // Puts a good slot into the current file and keeps the others, starting from an empty file if
    // there is none of the right length. The ninth pilot, the player, becomes ACE with the given
    // call sign.
    void WriteSlot(int slot, const char* name, const char* call_sign = "CALL") {
        SlotBytes s = GoodSlot(name);
        // Both names are cleared before they are written, as text() adds no NUL: ACE over SURNAME
        // would read ACENAME.
        std::memset(s.b + 18 + 38 * 8, 0, 14);
        s.text(18 + 38 * 8, "ACE");
        std::memset(s.b + 18 + 38 * 8 + 14, 0, 14);
        s.text(18 + 38 * 8 + 14, call_sign);
        std::string file = SaveFile();
        if (file.size() != 6624u) file = EmptyFile();
        file.replace(size_t(slot) * 828, 828, s.str());
        ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, file));
    }
    std::vector<std::string>& Messages() { return EventScript::messages; }
};

TEST_F(SaveDialogs, ACheatLoadRenamesOnlyTheCallSign) {
    WriteSlot(2, "BLUE", "HAWK");
    const std::string before = SaveFile();
    // In cheat mode the loaded player is called CHEATER in the live roster only. The file is
    // compared afterwards, and a second load without the mode must bring HAWK back.
    nCheatMode = 1;
    EXPECT_EQ(LoadGame(2), 1);
    EXPECT_EQ(bCampaignActive, 1);
    ASSERT_NE(pPlayerPilot, nullptr);
    EXPECT_STREQ(pPlayerPilot->szCallSign, "CHEATER");
    EXPECT_STREQ(pPlayerPilot->szSurname, "ACE");
    EXPECT_EQ(cSeriesNumber, 3);
    EXPECT_EQ(nPendingCampaignModule, 0);
    EXPECT_NE(pSeriesTable, nullptr);
    EXPECT_EQ(SaveFile(), before); // the slot keeps the old call sign
    EXPECT_EQ(Messages(), std::vector<std::string>{"Loading Game..."});

    nCheatMode = 0;
    EXPECT_EQ(LoadGame(2), 1);
    EXPECT_STREQ(pPlayerPilot->szCallSign, "HAWK");
}

// A refused load must leave the live campaign as it was. The slot holds series 3 and pilots named
// SURNAME, so the series still being 1 and the surname still Rered show that nothing was copied
// before the check failed.
TEST_F(SaveDialogs, ASlotHoldingWhatTheGameNeverWritesLoadsNothing) {
    for (const FieldCase& c : kFieldCases) {
        if (c.reads) continue;
        SCOPED_TRACE(c.what);
        // The state is set back for each case, so that the checks below do not depend on what the
        // case before left.
        ResetPilotRoster();
        bCampaignActive = 0;
        Messages().clear();
        ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, FileWith(3, WithField(c))));
        EXPECT_EQ(LoadGame(3), 0);
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{"Loading Game...", "Error: Game 3 not loaded."}));
        EXPECT_EQ(bCampaignActive, 0);
        EXPECT_EQ(cSeriesNumber, 1);
        EXPECT_STREQ(aPilotRoster[8].szSurname, "Rered");
        EXPECT_EQ(nPendingCampaignModule, -1);
    }
}

struct Answer {
    int key;
    int yes;
};

// Keys 13 and 27 are Enter and Escape; like N, both must count as no.
TEST_F(SaveDialogs, OnlyYAnswersTheQuestionsYes) {
    WriteSlot(5, "BLUE");
    StartCampaign();
    for (const Answer& a :
         {Answer{'Y', 1}, Answer{'y', 1}, Answer{'N', 0}, Answer{13, 0}, Answer{27, 0}}) {
        SCOPED_TRACE(a.key);
        Messages().clear();
        EventScript::Reset();
        // One key for each of the two questions; ScriptDone then shows that neither waited for
        // more nor left one unread.
        Script({Key(a.key), Key(a.key)});
        EXPECT_EQ(ConfirmAwaken(5), a.yes);
        EXPECT_EQ(ConfirmReplace(5), a.yes);
        EXPECT_EQ(Messages(),
                  (std::vector<std::string>{"Awaken BLUE? (Y/N)", "Replace BLUE? (Y/N)"}));
        EXPECT_TRUE(ScriptDone());
    }
}

TEST_F(SaveDialogs, DamagedSlotsAndNoCampaignAreSaidSo) {
    SlotBytes bad = GoodSlot("BROKEN");
    // Campaign set 7 is outside the accepted 0 to 2, so the slot is in use but refused.
    bad.s16(426, 7);
    ASSERT_TRUE(WriteFile(SAVE_FILE_NAME, FileWith(1, bad)));
    // Three keys serve four messages. The N is taken by the refusal without a campaign, the first
    // Y answers the replace question and the second the awaken question, whose warning about bad
    // data takes no key of its own.
    Script({Key('N'), Key('Y'), Key('Y')});
    // No campaign: nothing to replace it with.
    EXPECT_EQ(ConfirmReplace(1), 0);
    StartCampaign();
    EXPECT_EQ(ConfirmReplace(1), 1);
    EXPECT_EQ(ConfirmAwaken(1), 1);
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{"Load a game first.", "Replace FAULTY DATA? (Y/N)",
                                        "Error: data may be bad.", "Awaken BROKEN? (Y/N)"}));
    EXPECT_TRUE(ScriptDone());
}

TEST_F(SaveDialogs, TheNameEntryTakesSixteenCapitalsAndEscapeCancels) {
    ASSERT_EQ(EnsureSaveFile(), 1);
    StartCampaign();
    // Twenty characters are typed; the first sixteen, in capitals, make up the name and "defg" is
    // dropped.
    std::vector<ScriptEvent> keys = Typed("red squadron abcdefg");
    keys.push_back(Key(13));
    // The X and the Escape are for the second save: something has been typed when it is cancelled,
    // and still slot 1 must keep its name and stay unused.
    keys.push_back(Key('X'));
    keys.push_back(Key(27));
    Script(keys);
    EXPECT_EQ(SaveGame(0), 1);
    const std::string file = SaveFile();
    EXPECT_EQ(file.substr(0, 17), std::string("RED SQUADRON ABC") + '\0');
    EXPECT_TRUE(SlotUsed(0));
    // Escape leaves the slot as it was.
    EXPECT_EQ(SaveGame(1), 0);
    EXPECT_EQ(GameName(1), "game 2");
    EXPECT_FALSE(SlotUsed(1));
    EXPECT_TRUE(ScriptDone());
}

TEST_F(SaveDialogs, ASavedGameOffersItsOwnNameAgain) {
    WriteSlot(4, "BLUE");
    StartCampaign();
    // Called after the slot is written, so the labels are made from the name in the file.
    RefreshSlotLabels(nullptr);
    EXPECT_STREQ(apszSlotLabel[4][0], "Awaken BLUE.");
    EXPECT_STREQ(apszSlotLabel[4][1], "Save this campaign  ");
    // Compares pointers, not text: an unused slot shows the shared label itself.
    EXPECT_EQ(apszSlotLabel[3][0], pszSaveLabel);
    // Enter alone accepts the name offered, which must be the slot's BLUE.
    Script({Key(13)});
    EXPECT_EQ(SaveGame(4), 1);
    EXPECT_EQ(GameName(4), "BLUE");
    EXPECT_STREQ(aPilotRoster[8].szSurname, "Rered"); // the live campaign went in
    // Reads the player's surname from slot 4 up to its NUL. It was ACE before, so Rered shows that
    // the live campaign replaced the old game and not just its label.
    EXPECT_EQ(std::string(SaveFile().c_str() + 4 * 828 + 18 + 38 * 8), "Rered");
}

TEST_F(SaveDialogs, AFailedSaveIsReportedAndKeepsTheOldGame) {
    WriteSlot(2, "BLUE");
    const std::string before = SaveFile();
    StartCampaign();
    RefreshSlotLabels(nullptr);
    // A directory in the temporary file's place makes the write fail after the name has been
    // accepted, so the message can name the game.
    ASSERT_EQ(mkdir(SAVE_FILE_TEMPORARY_NAME, 0755), 0);
    Script({Key(13)});
    EXPECT_EQ(SaveGame(2), 0);
    rmdir(SAVE_FILE_TEMPORARY_NAME);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error: Game BLUE not saved."});
    EXPECT_EQ(SaveFile(), before);
}

TEST_F(SaveDialogs, WithoutACampaignNothingIsSaved) {
    ASSERT_EQ(EnsureSaveFile(), 1);
    const std::string before = SaveFile();
    // The single key must be used up although no name is asked for, since the refusal itself takes
    // it.
    Script({Key(28)});
    EXPECT_EQ(SaveGame(0), 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Load a game first."});
    EXPECT_EQ(SaveFile(), before);
    EXPECT_TRUE(ScriptDone());
}

} // namespace
