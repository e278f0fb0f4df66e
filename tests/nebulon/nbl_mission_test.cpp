// Mission conversion: every field of the six MOD chunks against both ends of its range, the
// formation chains and the entry formation, on missions our writer made.
#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_mission.h"
#include "platform/byte_order.h"
#include "platform/win32.h"
#include "tests/support/test_support.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/sample_nebulon.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Reads the text left by the last refusal; the tests compare it whole, so the exact wording of a
// message is part of what they fix.
std::string Error() {
    return sdl_error_text();
}

// The sample's missions in chunks, converted back from their bytes.
struct Chunks {
    // Declared before chunks because members are initialised in that order and the chunk list is
    // built from pointers to these two.
    NblMission first = sample_nbl_mission(0), second = sample_nbl_mission(1);
    // Both missions belong to series 1, as missions 0 and 1. With four missions to a series they
    // are records 4 and 5 of the chunks, which is why At() steps over four records.
    std::vector<CmfChunk> chunks = mod_chunks("MOD0", {{1, 0, &first}, {1, 1, &second}});
    // Hands the six chunks over as they stand in memory, index 0 being chunk 1, so a test can
    // change bytes first and convert without an archive. Returns the converter's own 0 or -1.
    int Convert(int series, int mission, NblMission* out) const {
        const uint8_t* data[6];
        uint64_t lengths[6];
        for (int c = 0; c < 6; ++c) {
            data[c] = chunks[size_t(c)].bytes.data();
            lengths[c] = chunks[size_t(c)].bytes.size();
        }
        return nbl_convert_mission_chunks(data, lengths, "MOD0", series, mission, out);
    }
    // Mission 4's record of chunk `id` at `at`.
    uint8_t* At(int id, size_t at) {
        // Bytes in one record of chunks 1 to 6. Chunk 2 holds 16 nav points of 88 bytes, chunk 3
        // holds 16 objectives of 68 and chunk 4 holds 32 ships of 76.
        const size_t sizes[6] = {24, 1408, 1088, 2432, 40, 40};
        // Chunk 6 is stepped by series, so series 1 is its record 1; the others are stepped by
        // mission, 1 * 4 + 0 = 4. At(4, 76) is thus byte 4 * 2432 + 76 of the ship chunk.
        return chunks[size_t(id - 1)].bytes.data() + (id == 6 ? 1 : 4) * sizes[id - 1] + at;
    }
};

TEST(NblMission, SampleMissionsRoundTripThroughTheArchive) {
    Chunks c;
    TempDir dir;
    ASSERT_TRUE(WriteBytesToFile(dir / "CMFs/Data.CMF", cmf_archive_bytes(c.chunks)));
    NblMission m;
    // Module 0, series 1, mission 1: the second sample, so a reader that ignored the mission
    // number would return the first one and fail the comparisons below.
    ASSERT_EQ(nbl_convert_mission_from((dir / "CMFs/Data.CMF").c_str(), 0, 1, 1, &m), 0) << Error();
    const NblMission& w = c.second;
    EXPECT_EQ(std::memcmp(m.header, w.header, sizeof m.header), 0);
    EXPECT_STREQ(m.nav[2].name, "Cinder Belt");
    EXPECT_EQ(m.nav[3].position[0], -120000 * 64); // past 16 bits, negative
    EXPECT_EQ(m.ship[10].yaw, -16384);
    EXPECT_EQ(m.ship[11].leader, 10);
    EXPECT_EQ(m.ship[4].ship_class, -1);
    EXPECT_EQ(m.objective[1].target, 10);
    EXPECT_STREQ(m.objective[1].text, "Clear the belt of raiders");
    EXPECT_STREQ(m.sector_name, "Cinder Reach");
    EXPECT_STREQ(m.system_name, "Vessari System");
    // Each row puts one number just outside its range and leaves the other two valid, so all six
    // ends are tried separately.
    for (const auto& [module, series, mission] :
         {std::tuple{3, 1, 0}, {-1, 1, 0}, {0, 16, 0}, {0, 1, 4}, {0, -1, 0}, {0, 1, -1}}) {
        // The path does not exist, yet the message is about the selection: the numbers have to be
        // checked before the archive is opened.
        EXPECT_EQ(nbl_convert_mission_from("/nonexistent.CMF", module, series, mission, &m), -1);
        EXPECT_EQ(Error(), "NBL mission selection is outside MOD0..2, series 0..15, mission 0..3");
    }
    // Module 1 is not in the archive.
    EXPECT_EQ(nbl_convert_mission_from((dir / "CMFs/Data.CMF").c_str(), 1, 1, 0, &m), -1);
    EXPECT_EQ(Error(), "CMF chunk MOD1/1 not found in " + (dir / "CMFs/Data.CMF"));
    // Mission 2 of series 1 would be record 6, bytes 144 to 167 of chunk 1, but the samples stop
    // at record 5. The length check must refuse it instead of reading on.
    EXPECT_EQ(c.Convert(1, 2, &m), -1);
    EXPECT_EQ(Error(), "Truncated MOD0/1 for series 1 mission 2");
}

// One field of mission 4 set, and the line the conversion refuses it with ("" accepts it).
struct FieldCase {
    // Printed with a failed expectation, since the whole table runs inside one test.
    const char* what;
    // Chunk id counted from 1, as At() takes it.
    int chunk;
    // Byte offset within mission 4's record; for nav points and ships it includes the steps to the
    // entry meant.
    size_t at;
    int width; // 1, 2 or 4 bytes, big-endian; more: that many bytes of the value
    // Wide enough for signed and unsigned values alike; Set() keeps the low bytes that fit the
    // width.
    int64_t value;
    // The whole expected message. An empty one also means that the conversion must return 0.
    const char* error;
};

// Writes a value as the chunk stores it. The casts keep the low bits, so -1 in two bytes becomes
// FF FF. A width above 4 fills that many bytes with one character, which is how the table makes
// text that has no room left for its NUL.
void Set(uint8_t* p, int width, int64_t v) {
    if (width == 1) *p = uint8_t(v);
    if (width == 2) write_be16(p, uint16_t(v));
    if (width == 4) write_be32(p, uint32_t(v));
    if (width > 4) std::memset(p, int(v), size_t(width));
}

// Offsets of nav point 1, ship 1 and ship 5 in their records. The sample has ship 1 in a formation
// and ship 5 in none, and the table needs both kinds.
constexpr size_t kNav1 = 88, kShip1 = 76, kShip5 = 5 * 76;

// Rows differ from an accepted mission in one field, so the message can be pinned to it. Limits
// are tried from both sides: nav type -128 passes and -129 does not. The trigger value is two
// separate bytes: FF C8 has no trigger, so its target 200 is ignored, while 00 10 has one and
// target 16 is refused. Ship 3 is an empty record: its side may be -7, but a value too wide for
// its field is still refused.
const FieldCase kFieldCases[] = {
    {"entry nav 15", 1, 0, 2, 15, ""},
    {"entry nav 16", 1, 0, 2, 16, "Empty or invalid NBL mission header"},
    {"entry nav -1", 1, 0, 2, -1, "Empty or invalid NBL mission header"},
    {"home base -1", 1, 2, 2, -1, ""},
    {"home base 32", 1, 2, 2, 32, "Empty or invalid NBL mission header"},
    {"home base -2", 1, 2, 2, -2, "Empty or invalid NBL mission header"},
    {"player ship -1", 1, 4, 2, -1, "Empty or invalid NBL mission header"},
    {"player ship empty", 1, 4, 2, 3, "NBL mission has no player ship"},
    {"flight -2", 1, 6, 2, -2, "Invalid NBL initial mission ship"},
    {"flight 32", 1, 20, 2, 32, "Invalid NBL initial mission ship"},
    {"nav name of 30", 2, kNav1, 30, 'x', "NBL nav 1 name exceeds the SR1 name buffer"},
    {"nav name of 29", 2, kNav1, 29, 'x', ""},
    {"nav type 128", 2, kNav1 + 32, 4, 128, "NBL nav 1 type exceeds SR1 storage"},
    {"nav type -128", 2, kNav1 + 32, 4, -128, ""},
    {"nav type -129", 2, kNav1 + 32, 4, -129, "NBL nav 1 type exceeds SR1 storage"},
    {"radius 32768", 2, kNav1 + 48, 4, 32768, "NBL nav 1 radius exceeds SR1 storage"},
    {"radius -32769", 2, kNav1 + 48, 4, -32769, "NBL nav 1 radius exceeds SR1 storage"},
    {"no trigger to 200", 2, kNav1 + 52, 2, 0xFFC8, ""},
    {"trigger to 16", 2, kNav1 + 52, 2, 0x0010, "NBL nav 1 has an invalid trigger target"},
    {"object type 58", 2, kNav1 + 60, 4, 58, "NBL nav 1 uses an unsupported object type 58"},
    {"object type -2", 2, kNav1 + 64, 4, -2, "NBL nav 1 uses an unsupported object type -2"},
    {"nav ship -2", 2, kNav1 + 68, 2, -2, "NBL nav 1 references an invalid mission ship"},
    {"nav ship 32", 2, kNav1 + 86, 2, 32, "NBL nav 1 references an invalid mission ship"},
    {"objective kind 5", 3, 68, 4, 5, "Invalid NBL objective 1"},
    {"objective kind -2", 3, 68, 4, -2, "Invalid NBL objective 1"},
    {"objective target -1", 3, 72, 2, -1, "Invalid NBL objective 1"},
    {"objective nav 16", 3, 4, 2, 16, "Invalid NBL objective 0"},
    {"objective ship 32", 3, 72, 2, 32, "Invalid NBL objective 1"},
    {"objective text without NUL", 3, 68 + 6, 60, 'x', "Invalid NBL objective 1"},
    {"objective on an empty ship", 3, 72, 2, 3, "NBL objective 1 references an empty ship"},
    {"byte field 128", 4, kShip1 + 8, 4, 128, "NBL ship 1 field +0x8 exceeds SR1 byte storage"},
    {"nav -129 as a byte", 4, kShip1 + 20, 4, -129,
     "NBL ship 1 field +0x14 exceeds SR1 byte storage"},
    {"roll 32768", 4, kShip1 + 44, 4, 32768, "NBL ship 1 field +0x2c exceeds SR1 word storage"},
    {"empty record's word width", 4, 3 * 76 + 64, 4, -32769,
     "NBL ship 3 field +0x40 exceeds SR1 word storage"},
    {"class 58", 4, kShip1, 4, 58,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"class -2", 4, kShip1, 4, -2,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"side 3", 4, kShip1 + 4, 4, 3,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"side -1", 4, kShip1 + 4, 4, -1,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"empty record, any side", 4, 3 * 76 + 4, 4, -7, ""},
    {"nav 16", 4, kShip1 + 20, 4, 16,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"nav -1", 4, kShip1 + 20, 4, -1,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"orders 8", 4, kShip1 + 16, 4, 8,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"orders 12", 4, kShip1 + 16, 4, 12,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"orders -2", 4, kShip1 + 16, 4, -2,
     "NBL ship 1 uses an unsupported type, nav point or mission mode"},
    {"orders -1", 4, kShip1 + 16, 4, -1, ""},
    {"orders 11", 4, kShip1 + 16, 4, 11, ""},
    {"speed -1", 4, kShip1 + 52, 4, -1,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"pilot 18", 4, kShip1 + 60, 4, 18,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"pilot -1", 4, kShip1 + 60, 4, -1,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"leader 32", 4, kShip1 + 73, 1, 32,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"leader -2", 4, kShip1 + 73, 1, 0xFE,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"formation 5", 4, kShip1 + 74, 1, 5,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"formation -2", 4, kShip1 + 74, 1, 0xFE,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"formation place 8", 4, kShip1 + 48, 4, 8,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"formation place -1", 4, kShip1 + 48, 4, -1,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"place without a formation", 4, kShip5 + 48, 4, 9, ""},
    {"goal ship -2", 4, kShip1 + 75, 1, 0xFE,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"orders 6 without a goal", 4, kShip1 + 16, 4, 6,
     "NBL ship 1 exceeds SR1 pilot, formation or mission-target limits"},
    {"leader empty", 4, kShip1 + 73, 1, 3,
     "NBL ship 1 has an invalid or cyclic formation leader chain"},
    {"top without a formation", 4, 74, 1, 0xFF,
     "NBL ship 1 has an invalid or cyclic formation leader chain"},
};

TEST(NblMission, EveryRangeIsCheckedAtBothEnds) {
    for (const FieldCase& f : kFieldCases) {
        // Built anew for each row, so that one row's change cannot reach the next.
        Chunks c;
        Set(c.At(f.chunk, f.at), f.width, f.value);
        NblMission m;
        // A marker in the output; if it is still there after a refusal, the converter had not
        // begun to fill the mission.
        std::memset(m.sector_name, 'q', sizeof m.sector_name);
        // Cleared first because an accepted row expects an empty message, and text left by the row
        // before would fail it.
        sdl_set_error_text("");
        const int r = c.Convert(1, 0, &m);
        // The first character of an empty string is the terminating zero, so such rows expect 0
        // and the others -1.
        EXPECT_EQ(r, *f.error ? -1 : 0) << f.what;
        EXPECT_EQ(Error(), f.error) << f.what;
        if (r != 0) {
            EXPECT_EQ(m.sector_name[0], 'q') << f.what << ": a refused mission writes nothing";
        }
    }
}

TEST(NblMission, ObjectivesAfterTheTerminatorAndCyclicLeadersAndOrdersSixGoals) {
    Chunks c;
    // Terminator first: no objectives; what follows is copied unchecked.
    Set(c.At(3, 0), 4, -1);
    // Objective 1's kind. 99 would be refused in a live objective, as kind 5 is in the table, but
    // it now stands behind the terminator.
    Set(c.At(3, 68), 4, 99);
    NblMission m;
    ASSERT_EQ(c.Convert(1, 0, &m), 0) << Error();
    EXPECT_EQ(m.objective[1].kind, 99);
    Chunks endless;
    // Entries 3 to 15 get kind 0, which is valid but ends nothing, so the search runs through all
    // 16 without finding -1.
    for (int i = 3; i < 16; ++i)
        Set(endless.At(3, size_t(68 * i)), 4, 0);
    EXPECT_EQ(endless.Convert(1, 0, &m), -1);
    EXPECT_EQ(Error(), "NBL objective list has no terminator for SR1's objective builder");
    // A -> B -> A: ship 0 leads from ship 1 and ship 1 from ship 0.
    Chunks cycle;
    // Byte 73 is the leader. Ship 1 already follows ship 0 in the sample, so this one change
    // closes the ring.
    Set(cycle.At(4, 73), 1, 1);
    EXPECT_EQ(cycle.Convert(1, 0, &m), -1);
    EXPECT_EQ(Error(), "NBL ship 0 has an invalid or cyclic formation leader chain");
    // Orders 6 names a nav point as its goal: 15 passes.
    Chunks goal;
    // Byte 16 is the orders and byte 75 the goal. The table shows orders 6 refused with the
    // sample's goal, so both have to change here.
    Set(goal.At(4, kShip1 + 16), 4, 6);
    Set(goal.At(4, kShip1 + 75), 1, 15);
    EXPECT_EQ(goal.Convert(1, 0, &m), 0) << Error();
}

// A chain of 31 leader links, every one of the 32 ships in it, is the longest there can be and
// is taken.
TEST(NblMission, ALeaderChainOfThirtyOneLinksIsTaken) {
    NblMission chain = sample_nbl_mission(0);
    for (int i = 0; i < NBL_MISSION_SHIPS; ++i) {
        // Ship 1 is copied because it has a formation, which the top of a chain needs. The copied
        // leader does not matter, as the next line replaces it.
        chain.ship[i] = chain.ship[1];
        // Ship 0 follows 1, 1 follows 2 and so on to 31, which has no leader: 32 ships, 31 links.
        // A limit on the walk one step too low would take this for a ring.
        chain.ship[i].leader = int8_t(i + 1 < NBL_MISSION_SHIPS ? i + 1 : -1);
    }
    const std::vector<CmfChunk> chunks = mod_chunks("MOD0", {{1, 0, &chain}});
    const uint8_t* data[6];
    uint64_t lengths[6];
    for (int c = 0; c < 6; ++c) {
        data[c] = chunks[size_t(c)].bytes.data();
        lengths[c] = chunks[size_t(c)].bytes.size();
    }
    NblMission m;
    ASSERT_EQ(nbl_convert_mission_chunks(data, lengths, "MOD0", 1, 0, &m), 0) << Error();
    EXPECT_EQ(m.ship[0].leader, 1);
    EXPECT_EQ(m.ship[30].leader, 31);
}

TEST(NblMission, EntryFormationListsThePlayerFlightAndEntryNavOnceLeadersFirst) {
    int32_t object_class[NBL_MISSION_SHIP_CLASSES];
    // All classes get a value that the formation accepts, so the refusals below come from the one
    // thing each step changes.
    std::fill(std::begin(object_class), std::end(object_class), 12);
    NblMission m = sample_nbl_mission(0);
    std::vector<int> ships;
    ASSERT_EQ(nbl_entry_formation(m, object_class, &ships), 0) << Error();
    // Player 0 comes first, then wingmen 1 and 2, then ship 5 from the entry nav point.
    EXPECT_EQ(ships, (std::vector<int>{0, 1, 2, 5})); // the player listed again is placed once

    object_class[8] = 11; // the carrier's row no ship class the flight places
    EXPECT_EQ(nbl_entry_formation(m, object_class, &ships), -1);
    EXPECT_EQ(Error(), "Unsupported NBL entry-nav object");
    // Put back, or the counts below would be refused for the object class instead.
    object_class[8] = 12;

    // The player and two wingmen, then the entry nav's ships: ten distinct fit, eleven do not.
    for (int16_t& ref : m.nav[0].ships)
        ref = -1;
    // Eight more ships, copied from one already accepted, so that the number of ships is the sole
    // obstacle.
    for (int s = 20; s < 28; ++s)
        m.ship[s] = m.ship[5];
    // 3 + 7 = 10 ships fill the limit exactly; 3 + 8 = 11 pass it.
    for (int extra = 7; extra <= 8; ++extra) {
        for (int k = 0; k < extra; ++k)
            m.nav[0].ships[k] = int16_t(20 + k);
        const int r = nbl_entry_formation(m, object_class, &ships);
        if (extra == 7) {
            EXPECT_EQ(r, 0) << Error();
            // The vector still held ships from the calls before, so a size of 10 also shows that
            // the list is replaced, not added to.
            EXPECT_EQ(ships.size(), 10u);
        } else {
            EXPECT_EQ(r, -1) << "eleven distinct ships";
            EXPECT_EQ(Error(), "NBL entry nav exceeds SR1's ten active ships");
        }
    }

    // Starts from the sample again, because the steps above changed the nav point's ships and
    // ships 20 to 27.
    m = sample_nbl_mission(0);
    m.header[3] = 2; // a wingman of ship 0 before... its leader is listed first anyway
    // The player is placed first but now follows ship 1, which is not placed yet at that point.
    m.ship[0].leader = 1;
    // Ship 1 loses its own leader, so the two form no ring and the refusal is about order alone.
    m.ship[1].leader = -1;
    EXPECT_EQ(nbl_entry_formation(m, object_class, &ships), -1);
    EXPECT_EQ(Error(), "NBL entry formation needs its leader initialized first");
}

} // namespace
