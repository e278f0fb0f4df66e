// A sortie of the real program on the sample demo folder, on the test clock with the focus seam:
// the pilot picks a target, fires the guns and a missile at it, calls a wingman on the radio and
// pauses. The program writes, beside each flight picture it dumps, the simulation's positions
// the picture was drawn from (SR1_PRISM_NBL_POSITIONS); the checks place the radar blips and
// the target's brackets from those positions with their own geometry and look for them in the
// picture.
#include "platform/demo_window.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/test_support.h"
#include "tests/support/sample_nebulon_folder.h"
#include "tools/writers/sample_nebulon.h"
#include "tools/writers/sample_nebulon_cockpit.h"
#include "tools/writers/sample_nebulon_films.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Vec {
    int64_t x = 0, y = 0, z = 0;
};
Vec Minus(const Vec& a, const Vec& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
int64_t Dot(const Vec& a, const Vec& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

struct Slot {
    int object_class = 0, side = 0;
    Vec pos;
    int hit_x = 0, hit_y = 0, hit_w = 0, hit_h = 0;
    int blip = -1, mark_x = 0, mark_y = 0;
};
// One dumped flight picture and what the simulation held when it was drawn.
struct Frame {
    std::string dump;
    int step = 0, view = 0, paused = 0, hidden = 0, sway_x = 0, sway_y = 0, target = -1;
    int radar_broken = 0;
    Vec camera, right, up, forward;
    std::map<int, Slot> slots;
    int shots = 0, missiles = 0, missile_target = -1;
    int message_shown = 0, message_colour = 0, comms_open = 0;
    std::string message;
    BmpImage picture;
    // The picture's point at (x, y) of the 320 x 240 logical picture.
    uint32_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= DEMO_WINDOW_WIDTH || y >= DEMO_WINDOW_HEIGHT) return ~0u;
        const int f = picture.width / DEMO_WINDOW_WIDTH;
        return picture.argb_at(x * f + f / 2, y * f + f / 2) & 0xFFFFFF;
    }
    // A slot's position in the camera's axes.
    Vec Seen(int slot, const Vec& from) const {
        const Vec d = Minus(slots.at(slot).pos, from);
        return {Dot(d, right), Dot(d, up), Dot(d, forward)};
    }
};

Vec ReadVec(std::istream& in) {
    Vec v;
    in >> v.x >> v.y >> v.z;
    return v;
}

std::vector<Frame> ReadFrames(const std::string& path, const std::string& dump_dir,
                              std::string* error) {
    std::vector<Frame> frames;
    std::ifstream file(path);
    std::string line, word;
    while (std::getline(file, line)) {
        std::istringstream in(line);
        in >> word;
        if (word == "frame") {
            frames.emplace_back();
            Frame& f = frames.back();
            in >> f.dump >> word >> f.step >> word >> f.view >> word >> f.paused >> word >>
                f.hidden >> word >> f.sway_x >> f.sway_y >> word >> f.target >> word >>
                f.radar_broken;
            if (!ReadBmpFile(dump_dir + "/" + f.dump, &f.picture, error)) return {};
        } else if (frames.empty()) {
            *error = "a line before the first frame: " + line;
            return {};
        } else if (word == "camera") {
            Frame& f = frames.back();
            f.camera = ReadVec(in);
            f.right = ReadVec(in);
            f.up = ReadVec(in);
            f.forward = ReadVec(in);
        } else if (word == "slot") {
            int s = -1;
            Slot slot;
            in >> s >> word >> slot.object_class >> word >> slot.side >> word;
            slot.pos = ReadVec(in);
            in >> word >> slot.hit_x >> slot.hit_y >> slot.hit_w >> slot.hit_h >> word >>
                slot.blip >> word >> slot.mark_x >> slot.mark_y;
            frames.back().slots[s] = slot;
        } else if (word == "objects") {
            in >> word >> frames.back().shots >> word >> frames.back().missiles >> word >>
                frames.back().missile_target;
        } else if (word == "message") {
            Frame& f = frames.back();
            in >> f.message_shown >> f.message_colour >> f.comms_open;
            std::getline(in >> std::ws, f.message);
        }
    }
    return frames;
}

uint32_t Rgb(int k) {
    static const auto palette = sample_nbl_palette();
    return uint32_t(palette[size_t(k)][0]) << 16 | uint32_t(palette[size_t(k)][1]) << 8 |
           palette[size_t(k)][2];
}

// The sortie, run once for the checks below (each check runs it when it is the first).
struct Sortie {
    ProgramRun run;
    std::vector<Frame> frames;
    std::string error;
};
const Sortie& FlySortie() {
    static Sortie* sortie = [] {
        auto* s = new Sortie;
        TempDir dir; // the pictures are read with the log, before it goes
        if (!WriteSampleNebulonFolder(dir / "demo", &s->error)) return s;
        // The films are left out (each skipped with a line): the flight starts soon after the
        // splash.
        for (const std::string& film : sample_nbl_film_names())
            std::filesystem::remove(dir / ("demo/Movies/" + film + ".dcMov"));
        ScriptedRun run;
        // Return starts the game from the title. A turn toward the wingman on the right (the
        // struts hide both at the start), guns, a missile (the second of the loadout's kinds,
        // which needs no lock) at the target the cockpit picked, the radio (the comms menu, a
        // wingman, an order), a pause; the pause comes just after a dump is due, so that its one
        // picture is dumped.
        run.script = "100 key Return;1200 key Keypad_6;200 key Keypad_6;300 key space;100 key space;"
                     "100 key space;100 key w;100 key w;100 key Return;300 key c;300 key 1;"
                     "300 key 1;810 key p;400 key p";
        run.dump_ms = 200;
        run.dump_kinds = "out";
        run.dump_dir = dir / "dumps";
        std::filesystem::create_directories(run.dump_dir);
        const std::string log = dir / "positions.txt";
        run.env = {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_DEMO_FOCUS=1",
                   "SR1_PRISM_NBL_POSITIONS=" + log};
        run.env.push_back("SR1_PRISM_NBL_NO_VISITS=1"); // no carrier visits
        run.env.push_back("SR1_PRISM_FLIGHT_SEED=7");  // one flight, whatever the machine
        s->run =
            RunScripted({BuiltProgram("sr1-prism"), "--nbl-demo", dir / "demo"}, dir.path(), run);
        s->frames = ReadFrames(log, run.dump_dir, &s->error);
        return s;
    }();
    return *sortie;
}

#define EXPECT_SORTIE_FLOWN(s)                                                                     \
    ASSERT_TRUE((s).error.empty()) << (s).error;                                                   \
    ASSERT_FALSE((s).run.timed_out) << (s).run.errors;                                             \
    ASSERT_EQ((s).run.status, 0) << (s).run.errors;                                                \
    ASSERT_GE((s).frames.size(), 8u) << (s).run.errors

// Every ship on the scope sits on the side of the scope's centre (160, 172) where the
// simulation has it relative to the player in the camera's axes, in its blip's colour.
TEST(NblSortieEndToEnd, RadarBlipsSitWhereTheSimulationHasTheShips) {
    const Sortie& s = FlySortie();
    EXPECT_SORTIE_FLOWN(s);
    int checked = 0;
    for (const Frame& f : s.frames) {
        // The pause panel covers the scope.
        if (f.view != 0 || f.hidden || f.paused || f.radar_broken || !f.slots.count(0)) continue;
        for (const auto& [slot, ship] : f.slots) {
            if (slot == 0 || ship.blip < 0) continue;
            const Vec v = f.Seen(slot, f.slots.at(0).pos);
            const int64_t len = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
            const int side_x = v.x > len / 4 ? 1 : v.x < -len / 4 ? -1 : 0;
            const int side_y = v.y > len / 4 ? 1 : v.y < -len / 4 ? -1 : 0;
            if (v.z > 0 && side_x) {
                EXPECT_EQ(ship.mark_x > 160 ? 1 : ship.mark_x < 160 ? -1 : 0, side_x)
                    << f.dump << " slot " << slot;
            }
            if (v.z > 0 && side_y) {
                EXPECT_EQ(ship.mark_y > 172 ? 1 : ship.mark_y < 172 ? -1 : 0, side_y)
                    << f.dump << " slot " << slot;
            }
            bool alone = true; // a later slot's blip on the same place covers it
            for (const auto& [other, o] : f.slots)
                if (other > slot && o.blip >= 0 && std::abs(o.mark_x - ship.mark_x) < 3 &&
                    std::abs(o.mark_y - ship.mark_y) < 3)
                    alone = false;
            if (!alone) continue;
            EXPECT_EQ(f.At(ship.mark_x + f.sway_x, ship.mark_y + f.sway_y),
                      Rgb(SAMPLE_NBL_BLIP_COLOUR + ship.blip))
                << f.dump << " slot " << slot;
            ++checked;
        }
    }
    EXPECT_GE(checked, 8) << "the formation's ships were on the scope";
}

// The target is bracketed where the simulation's position projects (160 units of focal length
// round the view's centre (160, 100)), in the enemy's or the friend's colour.
TEST(NblSortieEndToEnd, TheTargetsBracketsFrameItWhereItsPositionProjects) {
    const Sortie& s = FlySortie();
    EXPECT_SORTIE_FLOWN(s);
    int checked = 0;
    for (const Frame& f : s.frames) {
        // The comms menu's box covers the top of the view.
        if (f.view != 0 || f.comms_open || f.target < 1 || !f.slots.count(f.target)) continue;
        const Slot& t = f.slots.at(f.target);
        if (t.hit_w == 0) continue;
        const Vec v = f.Seen(f.target, f.camera);
        ASSERT_GT(v.z, 0) << f.dump;
        const int64_t x = 160 + v.x * 160 / v.z, y = 100 + v.y * 160 / v.z;
        EXPECT_TRUE(x >= t.hit_x - 1 && x <= t.hit_x + t.hit_w && y >= t.hit_y - 1 &&
                    y <= t.hit_y + t.hit_h)
            << f.dump << ": the target projects to " << x << "," << y << ", its sprite's box is "
            << t.hit_x << "," << t.hit_y << " " << t.hit_w << "x" << t.hit_h;
        const int colour = t.side == f.slots.at(0).side ? 239 : 212;
        // The top corners, three pixels outside the box, when they lie in the view above the
        // instruments and the cockpit picture's canopy shows them (its struts cover the sides).
        if (t.hit_x - 3 < 8 || t.hit_x + t.hit_w + 1 > 312 || t.hit_y - 3 < 6 || t.hit_y > 120)
            continue;
        bool shown = true;
        for (int corner_x : {t.hit_x - 3, t.hit_x + t.hit_w - 3})
            for (int y = t.hit_y - 3; y < t.hit_y + 1; ++y)
                for (int x = corner_x; x < corner_x + 4; ++x)
                    shown = shown && sample_nbl_cockpit_clear(x, y);
        if (!shown) continue;
        for (int corner_x : {t.hit_x - 3, t.hit_x + t.hit_w - 3}) {
            int lit = 0;
            for (int y = t.hit_y - 3; y < t.hit_y + 1; ++y)
                for (int x = corner_x; x < corner_x + 4; ++x)
                    lit += f.At(x, y) == Rgb(colour);
            EXPECT_GE(lit, 2) << f.dump << " corner at " << corner_x << "," << t.hit_y - 3;
        }
        ++checked;
    }
    EXPECT_GE(checked, 2) << s.run.errors;
}

// The guns' shots and then a missile are in flight after their keys, the missile homing on the
// target the player had.
TEST(NblSortieEndToEnd, GunsAndAMissileFlyAtTheTarget) {
    const Sortie& s = FlySortie();
    EXPECT_SORTIE_FLOWN(s);
    int shots = 0, missiles = 0, missile_target = -1;
    std::set<int> targets; // the player's targets before the missile flew
    for (const Frame& f : s.frames) {
        shots = std::max(shots, f.shots);
        if (f.missiles > 0 && missile_target == -1) missile_target = f.missile_target;
        missiles = std::max(missiles, f.missiles);
        if (missiles == 0 && f.target >= 1) targets.insert(f.target);
    }
    EXPECT_GE(shots, 2);
    EXPECT_EQ(missiles, 1);
    EXPECT_GE(missile_target, 1);
    EXPECT_TRUE(targets.count(missile_target)) << missile_target;
}

// The radio: the order goes out on the message line, drawn in its colour at the line's place.
TEST(NblSortieEndToEnd, ARadioMessageShowsOnTheMessageLine) {
    const Sortie& s = FlySortie();
    EXPECT_SORTIE_FLOWN(s);
    int shown = 0;
    for (const Frame& f : s.frames) {
        // The comms menu's box and the pause panel cover the line.
        if (!f.message_shown || f.paused || f.comms_open) continue;
        ++shown;
        bool drawn = false;
        for (int y = 84; y < 140 && !drawn; ++y)
            for (int x = 51; x < 150 && !drawn; ++x)
                drawn = f.At(x + f.sway_x, y + f.sway_y) == Rgb(f.message_colour);
        EXPECT_TRUE(drawn) << f.dump << ": " << f.message;
    }
    EXPECT_GE(shown, 1) << s.run.errors;
}

// Paused, the panel covers the foot of the frame with its three lines.
TEST(NblSortieEndToEnd, ThePausePanelCoversTheFrameWhilePaused) {
    const Sortie& s = FlySortie();
    EXPECT_SORTIE_FLOWN(s);
    int paused = 0;
    for (const Frame& f : s.frames) {
        int text = 0;
        for (int y = 170; y < 228; ++y)
            for (int x = 10; x < 200; ++x)
                text += f.At(x, y) == Rgb(129);
        if (!f.paused) continue;
        ++paused;
        EXPECT_EQ(f.At(9, 167), 0u) << f.dump;
        EXPECT_EQ(f.At(310, 226), 0u) << f.dump;
        EXPECT_GT(text, 100) << f.dump;
    }
    EXPECT_GE(paused, 1) << s.run.errors;
}

} // namespace
