// End to end: the real sr1-prism plays the sample campaign from the title menu, driven by
// scripted keys and clicks on the test clock with a fixed flight seed. The first run starts a
// new campaign, walks from the bar through the barracks to the hangar, flies the first mission
// and ejects, comes back through the bar to the barracks, saves into the first bunk and quits
// through the airlock; its SAVEGAME.WLD is checked against a slot packed here field by field.
// The second run continues from the title, wakes the saved pilot and reaches the next mission's
// briefing.
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_data.h"
#include "tools/writers/sample_missions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kSlotBytes = 828;
constexpr int kSlots = 8;
constexpr int kCockpitTop = 150;

// The rooms the dumps show, told apart by their pixels.
enum class Room { Title, Flight, Barracks, Other };

Room Classify(const BmpImage& image) {
    int black = 0, cockpit = 0, cockpit_total = 0;
    const uint8_t space = image.index_at(160, 10); // the flight's window shows space there
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const uint8_t p = image.index_at(x, y);
            if (p == 0) ++black;
            if (y >= kCockpitTop) {
                ++cockpit_total;
                if (p != space && p != 0) ++cockpit;
            }
        }
    if (black > image.width * image.height * 9 / 10) return Room::Title;
    // The barracks: one grey wall colour at both sides and along the top.
    const uint8_t wall = image.index_at(4, 120);
    if (wall != 0 && image.index_at(315, 120) == wall && image.index_at(150, 4) == wall)
        return Room::Barracks;
    if (cockpit > cockpit_total / 2) return Room::Flight;
    return Room::Other;
}

// The rooms in the order the dumps first show them, each once in a row.
std::vector<Room> RoomSequence(const std::string& dump_dir) {
    std::vector<Room> rooms;
    std::string error;
    for (const std::string& path : ListFrameDumps(dump_dir)) {
        BmpImage image;
        if (!ReadBmpFile(path, &image, &error)) continue;
        const Room room = Classify(image);
        if (room == Room::Other) continue;
        if (rooms.empty() || rooms.back() != room) rooms.push_back(room);
    }
    return rooms;
}

bool Follows(const std::vector<Room>& rooms, const std::vector<Room>& wanted) {
    size_t at = 0;
    for (Room room : rooms)
        if (at < wanted.size() && room == wanted[at]) ++at;
    return at == wanted.size();
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The campaign part of a slot (everything before the nav points), as the game must store it
// after one ejected sortie of series 1, mission 0, packed here one field at a time.
struct SlotPacker {
    std::vector<uint8_t> out;
    void u8(int v) { out.push_back(uint8_t(v)); }
    void le16(int v) {
        out.push_back(uint8_t(v & 0xFF));
        out.push_back(uint8_t((v >> 8) & 0xFF));
    }
    void le32(int32_t v) {
        le16(int(uint32_t(v) & 0xFFFF));
        le16(int(uint32_t(v) >> 16));
    }
    void text(const char* s, size_t size) {
        for (size_t i = 0; i < size; ++i)
            out.push_back(i < std::strlen(s) ? uint8_t(s[i]) : 0);
    }
};

struct Pilot {
    const char *surname, *call_sign;
    int reserved1, rank, sorties, kills, reserved2;
};
const Pilot kSquadron[8] = {
    {"ZEVOZO", "ZERIVA", 3, 1, 11, 14, 1},   {"ZE.VARE", "VODARI", 4, 2, 25, 32, 4},
    {"DIZA", "DURAZOV", 1, 3, 35, 37, 2},    {"VERAR", "RIVAZ", 0, 3, 28, 43, 1},
    {"DUDOVEZAD", "DUDAV", 0, 2, 22, 20, 1}, {"ZAZIRID", "ZOZOZIR", 2, 3, 42, 34, 2},
    {"RUZOVOVI", "ZODIRA", 4, 0, 5, 6, 1},   {"ZUDIDEZ", "VEDRUZ", 3, 2, 18, 23, 3},
};

// The nav list the briefing builds from a mission as the sample writer defines it: one entry
// per objective, a mission nav point's position for kind 0, a mission ship's start for kinds
// 1 to 4, then an end entry of kind -1.
struct ExpectedNav {
    int32_t kind, reference, x, y, z;
};
std::vector<ExpectedNav> NavListOf(const MissionFileMission& mission) {
    std::vector<ExpectedNav> list;
    for (const MissionFileObjective& objective : mission.objectives) {
        if (objective.kind == -1 || list.size() == 15) break;
        ExpectedNav nav{objective.kind, objective.reference, 0, 0, 0};
        if (objective.kind == 0) {
            const MissionFileNavPoint& point = mission.nav[size_t(objective.reference)];
            nav.x = point.x, nav.y = point.y, nav.z = point.z;
        } else if (objective.kind >= 1 && objective.kind <= 4) {
            const MissionFileShip& ship = mission.ships[size_t(objective.reference)];
            const MissionFileNavPoint& base = mission.nav[ship.nav];
            nav.x = base.x + ship.x, nav.y = base.y + ship.y, nav.z = base.z + ship.z;
        }
        list.push_back(nav);
    }
    return list;
}

// The map coordinate: a position / 100, then >> 8 rounding toward minus infinity.
int MapCoordinate(int32_t v) {
    const int32_t q = v / 100;
    return q < 0 ? -((-q + 255) / 256) : q / 256;
}

class CampaignEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(CopySampleSet(dir_.path(), &error)) << error;
    }
    ProgramRun Run(const std::string& script, const std::string& dumps) {
        ScriptedRun run;
        run.script = script;
        run.dump_dir = dumps;
        run.dump_ms = 250;
        run.timeout_s = 120;
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_WINDOW=320x200",
                   "XDG_DATA_HOME=" + home_.path()};
        return RunScripted({BuiltProgram("sr1-prism")}, dir_ / "SR1/GAMEDAT", run);
    }
    // Ejects (Ctrl+E) until a press is taken; the presses left over fall into the bar.
    // The first ones come during the briefing and the scramble, hangar and launch scenes.
    static std::string Eject() { return EjectKeys(20, 2000); }
    TempDir dir_, home_;
};

// Hot spots of the barracks (game pixels): the hangar door, bunk 0's load and save spots, the
// airlock.
const char* const kHangar = "click 299,62;";
const char* const kLoadBunk0 = "click 143,91;";
const char* const kSaveBunk0 = "click 123,91;";
const char* const kAirlock = "click 233,57;";
// The bar's door to the barracks.
const char* const kBarDoor = "click 300,90;";
// The new pilot's simulator run, then its high-score board, which K ends.
const char* const kEndNewPilotRun = "12000 key k;";

TEST_F(CampaignEndToEnd, NewCampaignEjectSaveThenContinueToTheNextBriefing) {
    // Run 1: a new campaign, the flight, the save, out through the airlock.
    TempDir dumps1;
    ProgramRun first =
        Run(std::string("1200 key Return;300 key s;") + kEndNewPilotRun + "2500 " + kBarDoor +
                "2500 " + kHangar + Eject() + "2000 " + kBarDoor + "3000 " + kSaveBunk0 +
                "1500 key x;500 key Return;2000 " + kAirlock + "1500 key y;",
            dumps1.path());
    ASSERT_FALSE(first.timed_out) << first.errors;
    EXPECT_EQ(first.status, 0) << first.errors;
    for (const char* line : {"Title menu: a new campaign.", "Sortie: series 1, mission 0.",
                             "You step out of the airlock"})
        EXPECT_NE(first.errors.find(line), std::string::npos) << line << "\n" << first.errors;
    EXPECT_EQ(first.errors.find("runtime error:"), std::string::npos) << first.errors;
    EXPECT_EQ(first.errors.find("ERROR: AddressSanitizer"), std::string::npos) << first.errors;
    const std::vector<Room> rooms1 = RoomSequence(dumps1.path());
    EXPECT_TRUE(Follows(rooms1, {Room::Title, Room::Barracks, Room::Flight, Room::Barracks}))
        << "rooms seen: " << rooms1.size();

    // The save: slot 0 holds the campaign after the ejection.
    const std::vector<uint8_t> file = ReadAll(dir_ / "SR1/GAMEDAT/SAVEGAME.WLD");
    ASSERT_EQ(file.size(), size_t(kSlots * kSlotBytes));
    const uint8_t* slot = file.data();
    SlotPacker p;
    p.text("X", 17); // the name typed
    p.u8(1);
    for (int i = 0; i < 8; ++i) {
        const Pilot& pilot = kSquadron[i];
        // The squadron flew 0..2 sorties each, drawn after the flight; taken from the file
        // once they are in range.
        const int at = 18 + i * 38 + 32;
        const int sorties = int16_t(slot[at] | slot[at + 1] << 8);
        const int kills = int16_t(slot[at + 2] | slot[at + 3] << 8);
        EXPECT_GE(sorties - pilot.sorties, 0) << i;
        EXPECT_LE(sorties - pilot.sorties, 2) << i;
        EXPECT_GE(kills, pilot.kills) << i;
        if (sorties == pilot.sorties) {
            EXPECT_EQ(kills, pilot.kills) << i;
        }
        p.text(pilot.surname, 14);
        p.text(pilot.call_sign, 14);
        p.le16(pilot.reserved1);
        p.le16(pilot.rank);
        p.le16(sorties);
        p.le16(kills);
        p.le16(pilot.reserved2);
    }
    p.text("Rered", 14);
    p.text("Vizozor", 14);
    for (int v : {0, 0, 1, 0, 0}) // one sortie, no kills
        p.le16(v);
    p.le16(0); // the player-pilot placeholder
    p.le16(0); // the Vuzeda
    // Decorations: the Golden Comet of the first ejection, pinned on by its ceremony before the
    // save; the two ribbons held from the start, the first sortie's and the Vuzeda's.
    for (int v : {0, 0, 0, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0})
        p.u8(v);
    p.u8(1); // mission 1 of
    p.u8(1); // series 1
    p.u8(0); // no series done
    for (int i = 0; i < 8; ++i)
        p.u8(0);
    for (int i = 0; i < 8; ++i)
        p.le16(0); // nobody died
    for (int i = 0; i < 4; ++i)
        p.u8(1);
    const int day = int16_t(slot[412] | slot[413] << 8);
    EXPECT_EQ(day, 110);
    p.le16(day);
    p.le16(2654);
    p.u8(6);
    p.u8(0);
    p.le16(1); // one ejection
    p.le16(0); // promotion points: none to lose
    p.le16(0); // mission score
    p.le16(0); // series score
    p.le16(0); // the base campaign
    ASSERT_EQ(p.out.size(), 428u);
    // The nav points of the mission flown (the next briefing has not built its own yet), with
    // the flags the flight left.
    const std::vector<ExpectedNav> navs = NavListOf(sample_mission_patrol());
    ASSERT_EQ(navs.size(), 4u);
    // Nav 1, the raider and Nav 2 lie 30000 units or more out: the seconds flown reach none of
    // them, and without a landing no objective is tallied done, so their flags stay 0. The
    // carrier's point is where the flight starts and ends; whether the arrival check marks it
    // visited or identified there depends on how far the nav computer goes, so its flags come
    // from the file, checked to hold nothing but those two bits.
    constexpr int kCarrierNav = 3;
    ASSERT_EQ(navs[kCarrierNav].kind, 0);
    ASSERT_EQ(navs[kCarrierNav].reference, 0);
    const int carrier_flags = slot[428 + kCarrierNav * 25 + 8];
    EXPECT_EQ(carrier_flags & ~(1 | 4), 0) << carrier_flags;
    for (int i = 0; i < 16; ++i) {
        const int at = 428 + i * 25;
        if (i < int(navs.size())) {
            const ExpectedNav& nav = navs[size_t(i)];
            p.le16(MapCoordinate(nav.x));
            p.le16(MapCoordinate(nav.z));
            p.u8(0); // the byte after map y: nothing sets it in a fresh run
            p.le16(nav.kind);
            p.u8(nav.reference);
            p.u8(i == kCarrierNav ? carrier_flags : 0);
            p.le16(0);
            p.le16(0);
            p.le32(nav.x);
            p.le32(nav.y);
            p.le32(nav.z);
        } else {
            // The end entry, then entries no briefing has filled.
            for (int b = 0; b < 25; ++b)
                p.u8(0);
            if (i == int(navs.size())) {
                p.out[size_t(at + 5)] = 0xFF;
                p.out[size_t(at + 6)] = 0xFF;
            }
        }
    }
    ASSERT_EQ(p.out.size(), size_t(kSlotBytes));
    // The other bunks stay as the barracks made them: named, empty, zeros.
    for (int s = 1; s < kSlots; ++s) {
        p.text(("game " + std::to_string(s + 1)).c_str(), 17);
        for (int b = 17; b < kSlotBytes; ++b)
            p.u8(0);
    }
    ASSERT_EQ(p.out.size(), file.size());
    int wrong = 0;
    for (size_t i = 0; i < file.size(); ++i)
        if (file[i] != p.out[i] && ++wrong <= 16)
            ADD_FAILURE() << "slot " << i / kSlotBytes << ", byte " << i % kSlotBytes << ": "
                          << int(file[i]) << ", expected " << int(p.out[i]);
    EXPECT_EQ(wrong, 0) << "bytes that differ";

    // Run 2: continue, wake the pilot of bunk 0, the hangar: the next mission's briefing.
    TempDir dumps2;
    ProgramRun second =
        Run(std::string("1200 key Return;300 key c;2500 ") + kLoadBunk0 + "1500 key y;2500 " +
                kHangar + Eject() + "2000 " + kBarDoor + "3000 " + kAirlock + "1500 key y;",
            dumps2.path());
    ASSERT_FALSE(second.timed_out) << second.errors;
    EXPECT_EQ(second.status, 0) << second.errors;
    for (const char* line : {"Title menu: continue.", "Sortie: series 1, mission 1."})
        EXPECT_NE(second.errors.find(line), std::string::npos) << line << "\n" << second.errors;
    EXPECT_EQ(second.errors.find("Sortie: series 1, mission 0."), std::string::npos)
        << second.errors;
    const std::vector<Room> rooms2 = RoomSequence(dumps2.path());
    EXPECT_TRUE(Follows(rooms2, {Room::Title, Room::Barracks, Room::Flight}))
        << "rooms seen: " << rooms2.size();
}

} // namespace
