/*
 * Builds the sample demo folder in memory and then writes it out. sample_nebulon_write is the
 * entry point: it encodes the two missions, draws the pictures, collects them as chunk lists, one
 * per archive, and lets the neighbouring sample writers add to those lists before anything is
 * saved. The drawing code works in palette indices, so it depends on the 16-step ramps that
 * sample_nbl_palette lays out from 16, 32, 48 and 64, with 0 as the clear index. Files are written
 * one after another, and the first failure ends the run with the earlier files left in place.
 */
#include "tools/writers/sample_nebulon.h"

#include "tools/writers/sample_nebulon_space.h"
#include "nebulon/nbl_font.h"
#include "tools/writers/nbl_writers.h"
#include "tools/writers/sample_nebulon_carrier.h"
#include "tools/writers/sample_nebulon_cockpit.h"
#include "tools/writers/sample_nebulon_computer.h"
#include "tools/writers/sample_nebulon_films.h"
#include "tools/writers/sample_nebulon_intro.h"
#include "tools/writers/sample_nebulon_music.h"
#include "tools/writers/sample_nebulon_scenes.h"
#include "tools/writers/sample_nebulon_sound.h"
#include "tools/writers/sample_nebulon_title.h"

#include <algorithm>
#include <cstdlib>

#include <cstdio>
#include <cstring>

namespace {

// Cuts text that is too long and still ends it with a zero, so `size` must be no more than the
// room in `out`.
void Name(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}

// Fills the fields that the ships of both missions set; offset and yaw keep their defaults until
// the caller changes them. `leader` is a slot in the mission's ship array, or -1 for a ship that
// follows nobody. The nav, leader, formation and position values are narrowed to int8_t and must
// fit it.
NblMissionShip Ship(int ship_class, int side, int nav, int pilot, int leader, int formation,
                    int position, int orders) {
    NblMissionShip s;
    s.ship_class = ship_class;
    s.side = side;
    s.nav = int8_t(nav);
    s.pilot = pilot;
    s.leader = int8_t(leader);
    s.formation = int8_t(formation);
    s.formation_position = int8_t(position);
    s.orders = orders;
    s.speed = 250;
    return s;
}

} // namespace

// Builds either mission from one layout. A nonzero index gives the second, which differs in its
// names and texts, the raiders' class and yaw, and a route mirrored in x. Nav points, ships and
// objectives refer to each other by array index, so moving one means changing its users too.
NblMission sample_nbl_mission(int index) {
    NblMission m;
    // Marks every header word as empty first; the assignments below then fill the few in use.
    for (int16_t& w : m.header)
        w = -1;
    m.header[0] = 0; // launch from the carrier's nav point
    m.header[1] = 5; // the carrier
    m.header[2] = 0; // the player
    m.header[3] = 1; // and two wingmen
    m.header[4] = 2;
    m.header[11] = 0;
    const char* navs[] = {"Tarsis Deck", "Nav 1", index ? "Cinder Belt" : "Ambush Point", "Nav 3"};
    for (int i = 0; i < NBL_MISSION_NAVS; ++i) {
        NblNavPoint& v = m.nav[i];
        Name(v.name, sizeof v.name, i < 4 ? navs[i] : ".unused");
        // Each a nav area: the fly-by to Nav 1 ends inside it, and the flight home enters the
        // deck again, where the carrier waits.
        v.type = int8_t(i < 4 ? 1 : -1);
        // In the game's fixed point (256 a unit): some 18000 units from one nav point to the
        // next, beyond the autopilot's 8000-unit "Already Near".
        v.position[0] = i * 40000 * 64 * (index ? -1 : 1);
        // One step is 5000 * 64 / 256 = 1250 units in y, 10000 in x and 15000 in z, a distance of
        // about 18070 units between neighbouring points.
        v.position[1] = i * 5000 * 64;
        v.position[2] = i * 60000 * 64;
        v.radius = int16_t(i < 4 ? 3000 : 0);
        for (auto& t : v.trigger)
            t[0] = t[1] = 0xFF;
        // -1 stands for no object and, in the list below, for no ship.
        v.object_type[0] = v.object_type[1] = -1;
        for (int16_t& s : v.ships)
            s = -1;
    }
    // The deck is the carrier's neighbourhood, wide enough that the autopilot's flight home ends
    // inside it (and the carrier is there again to land on). Off its bow lies a drift of rocks
    // (a hidden area), so a flight that leaves the deck at full speed soon enters another nav
    // area; the autopilot's course to Nav 1 passes it by.
    m.nav[0].radius = 2000;
    // This must follow the loop, which has just filled slot 4 as an unused point. The drift's
    // centre lies about 2504 units from the deck's, so with its radius of 300 it begins some 200
    // units beyond the deck's edge at 2000.
    NblNavPoint& drift = m.nav[4];
    Name(drift.name, sizeof drift.name, ".Tarsis Drift");
    drift.type = 1;
    drift.position[0] = drift.position[1] = -100 * 256;
    drift.position[2] = 2500 * 256;
    drift.radius = 300;
    drift.object_type[0] = 22; // asteroid art
    // These are slots of m.ship, and they must agree with the nav argument given to Ship() below:
    // ships 0, 1, 2 and 5 belong to nav point 0, ships 10 to 12 to nav point 2.
    m.nav[0].ships[0] = 0;
    m.nav[0].ships[1] = 1;
    m.nav[0].ships[2] = 2;
    m.nav[0].ships[3] = 5;
    m.nav[2].ships[0] = 10;
    m.nav[2].ships[1] = 11;
    m.nav[2].ships[2] = 12;
    m.nav[2].object_type[0] = 9;
    m.ship[0] = Ship(0, 0, 0, 13, -1, 0, 0, 0);
    m.ship[1] = Ship(0, 0, 0, 5, 0, 0, 1, 1);
    m.ship[2] = Ship(1, 0, 0, 6, 0, 0, 2, 1);
    m.ship[5] = Ship(8, 0, 0, 0, -1, -1, 0, -1);
    // Replaces the 250 that Ship() gives, so that the carrier stays where the flight home expects
    // it.
    m.ship[5].speed = 0;
    m.ship[0].offset[2] = 900; // off the carrier's bow
    m.ship[1].offset[0] = -300;
    m.ship[2].offset[0] = 300;
    const int raider = index ? 10 : 9;
    // Slot 10 leads the wing; the next two name it as leader and take positions 1 and 2, just as
    // ships 1 and 2 do behind the player in slot 0.
    m.ship[10] = Ship(raider, 1, 2, 14, -1, 1, 0, 1);
    m.ship[11] = Ship(raider, 1, 2, 2, 10, 1, 1, 1);
    m.ship[12] = Ship(raider, 1, 2, 1, 10, 1, 2, 1);
    m.ship[10].yaw = int16_t(index ? -16384 : 16384);
    // The second number is an index whose meaning follows the kind of goal: nav point 1 here, ship
    // slot 10 (the raiders' leader) for the fight, and nav point 0 for the return.
    m.objective[0] = {0, 1, {}};
    Name(m.objective[0].text, 61, "Fly to Nav 1");
    m.objective[1] = {1, 10, {}};
    Name(m.objective[1].text, 61, index ? "Clear the belt of raiders" : "Destroy the raiding wing");
    m.objective[2] = {0, 0, {}};
    Name(m.objective[2].text, 61, "Return to the Tarsis");
    for (int i = 3; i < NBL_MISSION_OBJECTIVES; ++i)
        m.objective[i] = {-1, 0, {}};
    Name(m.sector_name, 40, index ? "Cinder Reach" : "Ombra Gate");
    Name(m.system_name, 40, "Vessari System");
    return m;
}

namespace {

using Rgb = std::array<uint8_t, 3>;

// Letters of the demo's built-in font, `scale` times their size, into an indexed picture.
void DrawText(std::vector<uint8_t>& pixels, int width, int x, int y, int scale, uint8_t colour,
              const char* text) {
    // Characters advance by 5 * scale pixels although a glyph row has 8 bits, so columns past the
    // fifth would run into the next letter. At scale 4 a text starting at x = 28 has its third
    // letter at 68.
    for (const char* p = text; *p; ++p, x += 5 * scale) {
        const uint8_t* glyph = kNblBuiltinGlyphs[nbl_glyph_index(uint8_t(*p))];
        for (int r = 0; r < NBL_BUILTIN_GLYPH_BYTES; ++r)
            for (int b = 0; b < 8; ++b)
                if (glyph[r] & (0x80 >> b))
                    for (int dy = 0; dy < scale; ++dy)
                        for (int dx = 0; dx < scale; ++dx) {
                            const int px = x + b * scale + dx, py = y + r * scale + dy;
                            // The test on px keeps a letter that crosses the right edge from
                            // wrapping onto the next row; the size test cuts off what falls below
                            // the picture.
                            if (px >= 0 && px < width && py >= 0 &&
                                size_t(py * width + px) < pixels.size())
                                pixels[size_t(py * width + px)] = colour;
                        }
    }
}

// A linear congruential generator: the caller's seed moves on with each call, so a fixed start
// value gives the same picture on every run. The upper 16 bits are returned because the low bits
// of such a generator repeat after short periods.
uint32_t Next(uint32_t& seed) {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

// A small picture of `w` x `h`: a shaded disc of the ramp starting at `base` on index 0 (clear).
std::vector<uint8_t> Disc(int w, int h, uint8_t base) {
    std::vector<uint8_t> p(size_t(w) * size_t(h), 0);
    const int cx = w / 2, cy = h / 2, r = std::min(w, h) / 2 - 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy > r * r) continue;
            // Light falls from the upper left to the lower right. In a 24 x 24 picture r is 11, so
            // the centre gets 15 - 22 * 15 / 45 = 8 and the point 7 up and 7 left of it gets 13.
            // The result can reach base + 15, so `base` must begin a full 16-step ramp.
            const int light = 15 - std::min(15, ((dx + r) + (dy + r)) * 15 / (4 * r + 1));
            p[size_t(y * w + x)] = uint8_t(base + light);
        }
    return p;
}

} // namespace

// Entries that nothing sets stay black. The steps are chosen so that no ramp passes 255, which
// would wrap in a byte: the greys, for example, end at 80 + 15 * 11 = 245.
std::array<std::array<uint8_t, 3>, 256> sample_nbl_palette() {
    std::array<Rgb, 256> pal{};
    for (int i = 0; i < 16; ++i) {
        pal[size_t(16 + i)] = {uint8_t(i * 8), uint8_t(i * 10),
                               uint8_t(60 + i * 12)}; // nebula blues
        pal[size_t(32 + i)] = {uint8_t(90 + i * 10), uint8_t(40 + i * 8),
                               uint8_t(20 + i * 3)}; // planet ochre
        pal[size_t(48 + i)] = {uint8_t(70 + i * 11), uint8_t(75 + i * 11),
                               uint8_t(80 + i * 11)}; // hull greys
        pal[size_t(64 + i)] = {uint8_t(120 + i * 8), uint8_t(20 + i * 4),
                               uint8_t(10)}; // engine reds
    }
    for (int i = 1; i < 16; ++i)
        pal[size_t(i)] = {uint8_t(i * 17), uint8_t(i * 17), uint8_t(i * 17)}; // stars
    pal[128] = {150, 150, 170};                                               // far dots
    pal[129] = {120, 255, 140};                                               // text
    pal[130] = {255, 210, 60};                                                // title
    pal[255] = {40, 60, 90};                                                  // border
    // Runs last, so the cockpit's colours win over any entry set above.
    sample_nebulon_cockpit_colours(&pal);
    return pal;
}

// Painted from back to front, each layer over the one before: nebula, stars, planet, ring and
// text.
std::vector<uint8_t> sample_nbl_splash_pixels() {
    std::vector<uint8_t> p(320 * 240, 0);
    uint32_t seed = 7;
    // A nebula band across the sky, then stars over it.
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            // The band's middle runs along y = 70 + x / 8 and loses one shade for every 4 rows
            // away from it. At x = 160 the middle is row 90, so row 110 gets 15 - 20 / 4 = 10,
            // colour 26. Shades of 2 and below are left as black sky, which ends the band 51 rows
            // out.
            const int band = 15 - std::min(15, std::abs(y - 70 - x / 8) / 4);
            if (band > 2) p[size_t(y * 320 + x)] = uint8_t(16 + band);
        }
    for (int i = 0; i < 260; ++i)
        p[Next(seed) % (320 * 240)] = uint8_t(1 + Next(seed) % 15);
    // A ringed planet low on the right.
    const std::vector<uint8_t> planet = Disc(120, 120, 32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            if (planet[size_t(y * 120 + x)])
                p[size_t((110 + y) * 320 + 190 + x)] = planet[size_t(y * 120 + x)];
    for (int x = 160; x < 320; ++x) {
        // A parabola stands in for the ring: it is highest at row 150 above the planet's middle
        // column, 250, and drops to row 200 at x = 160.
        const int y = 170 + (x - 250) * (x - 250) / 160 - 20;
        if (y >= 0 && y < 240) p[size_t(y * 320 + x)] = 52;
    }
    DrawText(p, 320, 28, 20, 4, 130, "NEBULON");
    DrawText(p, 320, 34, 76, 2, 129, "a flight demo");
    DrawText(p, 320, 20, 214, 1, 129, "Press a key or click to launch");
    return p;
}

namespace {

// The sample's Mac font: the built-in shapes as a proportional strike, columns `widen` times.
Bytes SampleNfnt(int widen) {
    NfntSpec s;
    s.first = 32;
    s.last = 126;
    s.height = 12;
    s.ascent = 9;
    for (int c = 32; c <= 126; ++c) {
        const uint8_t* g = kNblBuiltinGlyphs[c - 32];
        int right = 0;
        // Finds the number of columns the glyph really uses, which makes the font proportional. A
        // glyph using 4 columns gets rows 4 * widen long and an advance of 5 * widen; the space
        // has no pixels to measure and gets a fixed 3 * widen.
        for (int r = 0; r < 12; ++r)
            for (int b = 0; b < 8; ++b)
                if (g[r] & (0x80 >> b)) right = std::max(right, b + 1);
        NfntGlyph glyph{c, c == ' ' ? 3 * widen : (right + 1) * widen, 0, {}};
        if (right)
            for (int r = 0; r < 12; ++r) {
                std::string row;
                for (int b = 0; b < right; ++b)
                    row.append(size_t(widen), (g[r] & (0x80 >> b)) ? '#' : '.');
                glyph.rows.push_back(row);
            }
        s.glyphs.push_back(glyph);
    }
    // The shape for characters outside 32 to 126: a solid block three columns wide with one column
    // of space.
    s.missing = {0, 4 * widen, 0,
                 std::vector<std::string>(12, std::string(size_t(3 * widen), '#'))};
    return nfnt_bytes(s);
}

// The offset of minus half the size centres the picture on the point where it is drawn, unlike the
// full-screen frames, which are placed at 0, 0. `pixels` must hold w * h indices.
Bytes PackedFrame(const std::vector<uint8_t>& pixels, int w, int h, int encoding) {
    return frame_set_bytes(
        {{int16_t(-w / 2), int16_t(-h / 2), uint16_t(w), uint16_t(h), uint16_t(encoding), pixels}});
}

// The cockpit: a dark frame around the canopy with a console below, index 0 the clear canopy.
std::vector<uint8_t> Cockpit() {
    std::vector<uint8_t> p(320 * 240, 0);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const bool console = y >= 170;
            // Asks the same function that callers use to find the clear area, so picture and
            // answer can't drift apart. Struts get index 50; the console climbs from 52 at row 170
            // to 58 at the bottom.
            if (!sample_nbl_cockpit_clear(x, y))
                p[size_t(y * 320 + x)] = uint8_t(48 + (console ? 4 + (y - 170) / 10 : 2));
        }
    DrawText(p, 320, 122, 196, 1, 129, "NAV  TGT  SPD");
    return p;
}

} // namespace

bool sample_nbl_cockpit_clear(int x, int y) {
    // The opening widens downwards: its half width is 70 pixels at row 0 (columns 90 to 230) and
    // 113 at row 169 (columns 47 to 273).
    return y < 170 && std::abs(x - 160) <= 130 - (240 - y) / 4;
}

bool sample_nebulon_write(const std::string& dir, std::string* error) {
    // Sets `error` only on failure; the chain of && at the end then skips the remaining files.
    auto write = [&](const std::string& name, const Bytes& bytes) {
        if (WriteBytesToFile(dir + "/" + name, bytes)) return true;
        *error = "can't write " + dir + "/" + name;
        return false;
    };
    const NblMission first = sample_nbl_mission(0), second = sample_nbl_mission(1);
    std::vector<CmfChunk> data = mod_chunks("MOD0", {{1, 0, &first}, {1, 1, &second}});
    data.push_back({"TEXT", 1, Bytes{'N', 'e', 'b', 'u', 'l', 'o', 'n', 0}, false});
    sample_nebulon_scene_chunks(&data);
    sample_nebulon_carrier_chunks(&data);

    const std::vector<uint8_t> cockpit = Cockpit();
    std::vector<CmfChunk> ship = {
        {"PC00", 1, frame_set_bytes({{0, 0, 320, 240, 2, cockpit}}), false}};
    for (int i = 0; i < 3; ++i) // backdrop planets, packed and raw
        ship.push_back({"PLNT", uint32_t(i),
                        PackedFrame(Disc(24 + 8 * i, 24 + 8 * i, uint8_t(32)), 24 + 8 * i,
                                    24 + 8 * i, 1 + i % 2),
                        false});
    for (int i = 0; i < 2; ++i) // fighter sprites
        ship.push_back({"ST" + std::string(i ? "01" : "00"), 1,
                        PackedFrame(Disc(16, 10, uint8_t(48 + 16 * i)), 16, 10, 2), true});

    std::vector<CmfChunk> space;
    for (int i = 0; i < 4; ++i)
        space.push_back({"OBJT", uint32_t(i),
                         PackedFrame(Disc(12 + 4 * i, 12 + 4 * i, uint8_t(i % 2 ? 64 : 48)),
                                     12 + 4 * i, 12 + 4 * i, 1 + i % 2),
                         i == 3});
    space.push_back({"SH08", 1, PackedFrame(Disc(64, 24, 48), 64, 24, 2), true}); // the carrier
    sample_nebulon_cockpit(&ship, &space);
    space.push_back(
        {"RCRM", 47, frame_set_bytes({{0, 0, 320, 240, 2, sample_nbl_splash_pixels()}}), true});

    const std::vector<CmfChunk> computer = sample_nbl_computer_chunks();
    const std::vector<CmfChunk>& sounds = sample_nbl_sound_chunks();
    std::vector<CmfChunk> carrier = {
        {"ROOM", 1, PackedFrame(std::vector<uint8_t>(320 * 240, 50), 320, 240, 2), true}};
    sample_nebulon_space_chunks(&ship, &space); // in place of the placeholders above
    sample_nebulon_title_chunks(&space);

    const auto palette = sample_nbl_palette();
    MacColours colours{};
    std::vector<std::pair<uint16_t, MacRgb>> clut;
    // The picture and the colour table 251 are both made from this one palette, so the splash's
    // indices mean the same in each.
    for (size_t k = 0; k < 256; ++k) {
        colours[k] = palette[k];
        clut.push_back({uint16_t(k), palette[k]});
    }
    std::vector<std::pair<uint16_t, MacRgb>> deck; // a carrier scene's table, by value words
    // Only entries 48 to 63 are listed, so each must carry its own index. The largest component is
    // 63 * 4 = 252, which still fits a byte.
    for (uint16_t k = 48; k < 64; ++k)
        deck.push_back({k, {uint8_t(k * 3), uint8_t(k * 3), uint8_t(k * 4)}});
    const std::vector<uint8_t> splash = sample_nbl_splash_pixels();
    std::vector<MacResource> resources = {
        {"clut", 251, clut_bytes(clut, true)},
        {"PICT", 129, splash_pict_bytes(splash.data(), colours)},
        {"clut", 400, clut_bytes(deck, false)},
        {"snd ", 500, sample_nbl_afterburner_end()},
        sample_nbl_computer_clut()};
    sample_nebulon_carrier_cluts(&resources);
    sample_nbl_intro_cluts(&resources); // after every other writer's tables
    // The same fork is saved twice: bare as a .rsrc file, and wrapped as AppleDouble under the
    // "._" name that a Mac file's resource fork gets on other file systems.
    const Bytes fork = mac_resource_fork_bytes(resources);
    // The family record maps the sizes 9, 10 and 14 to strikes by resource number, so these must
    // match the NFNT entries below. The numbers follow the Mac rule of 128 * family + size: 128 *
    // 21 + 9 = 2697. Size 14 uses the strike with doubled columns.
    const Bytes font = mac_resource_fork_bytes(
        {{"FOND", 21, fond_bytes({{9, 0, 2697}, {10, 0, 2698}, {14, 0, 2702}})},
         {"NFNT", 2697, SampleNfnt(1)},
         {"NFNT", 2698, SampleNfnt(1)},
         {"NFNT", 2702, SampleNfnt(2)}});
    // The Mac copy's names are not in the case the demo asks for.
    return write("CMFs/Data.CMF", cmf_archive_bytes(data)) &&
           write("CMFs/PCShipV00.CMF", cmf_archive_bytes(ship)) &&
           write("CMFs/SpaceFlight.cmf", cmf_archive_bytes(space)) &&
           write("CMFs/ComputerInflight.CMF", cmf_archive_bytes(computer)) &&
           write("CMFs/Sounds.CMF", cmf_archive_bytes(sounds)) &&
           write("CMFs/Carrier.CMF", cmf_archive_bytes(carrier)) &&
           write("NebulonDemo.rsrc", fork) && write("._Nebulon Demo", appledouble_bytes(fork)) &&
           write("fonts/Helvetica.rsrc", appledouble_bytes(font)) &&
           sample_nebulon_films_write(dir, error) &&
           sample_nebulon_music_write(dir, error) && sample_nebulon_sound_write(dir, error) &&
           sample_nebulon_scenes_write(dir, error) &&
           sample_nebulon_carrier_write(dir, error) && sample_nebulon_intro_write(dir, error);
}
