/*
 * Draws the flight computer's art in code and packs it for the sample demo's archive. Each drawing
 * function returns a palette-indexed picture, Spec gives it a position and an encoding, and
 * related pictures go together as one frame set into a "CKPT" chunk. The colour table is built
 * separately, so the pictures and the table agree only through the index numbers they share.
 * Nothing is kept between calls, and the two public functions can run in either order.
 */
#include "tools/writers/sample_nebulon_computer.h"

#include "nebulon/nbl_font.h"
#include "tools/writers/sample_canvas.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using Picture = SampleCanvas;

// Size and pixels come from the picture itself, so the two can't disagree. The position may be
// negative, as for the titles, which sit above their anchor.
NblFrameSpec Spec(const Picture& pic, int x, int y, uint16_t encoding = 2) {
    return {int16_t(x), int16_t(y), uint16_t(pic.w), uint16_t(pic.h), encoding, pic.p};
}

// Palette indices of the sample's art (entries of clut 250).
enum : uint8_t {
    // 17, 50 to 60 and 72 fall in the colour table's blue, grey and red ramps, while 1, 129 and
    // 249 are set there one by one. Moving an index here means checking the entry it lands on.
    kText = 1,
    kPanel = 50,
    kPanelLight = 54,
    kEdge = 58,
    kScreen = 17,
    kHull = 52,
    kHullLight = 60,
    kRed = 72,
    kAmber = 249,
    kGlow = 129,
};

Picture Background() {
    Picture b(320, 240, kPanel);
    for (int y = 0; y < 240; y += 4)
        b.Rect(0, y, 320, 1, kPanelLight);
    // The screen goes over the edge rectangle and leaves a 3-pixel frame on every side: 223 - 6 =
    // 217 wide and 151 - 6 = 145 high, the size of the ship silhouettes' canvas.
    b.Rect(38, 40, 223, 151, kEdge);
    b.Rect(41, 43, 217, 145, kScreen);
    const char* names[] = {"NAV", "COM", "GUN", "WPN", "EJT"};
    const int tops[] = {65, 88, 106, 125, 155};
    for (int i = 0; i < 5; ++i) {
        // These boxes are 35 x 18 like the pictures Tab makes, so a highlight covers a box
        // exactly; change both sizes together.
        b.Outline(262, tops[i], 35, 18, kEdge);
        b.Text(266, tops[i] + 3, kText, names[i], 5);
    }
    b.Outline(262, 178, 35, 15, kEdge);
    b.Text(46, 200, kAmber, "ZEVORO FLIGHT COMPUTER", 5);
    return b;
}

// A page title, over the display's top edge.
Picture Title(const char* text, uint8_t colour) {
    Picture t(80, 12, 0);
    t.Rect(0, 0, 80, 12, kEdge);
    t.Text(3, 0, colour, text, 5);
    return t;
}

Picture Tab() {
    Picture t(35, 18, 0);
    t.Outline(0, 0, 35, 18, kGlow);
    t.Outline(1, 1, 33, 16, kGlow);
    return t;
}

// Map icons are white shapes the computer tints: a nav point, a group, a capital ship,
// asteroids and mines, each 15 pixels square around its point.
Picture Icon(int kind) {
    Picture i(15, 15, 0);
    switch (kind) {
    case 0:
        i.Outline(4, 4, 7, 7, 255);
        break;
    case 1:
        // A triangle over rows 4 to 10, each row a pixel wider than the last. Integer halving
        // centres the odd widths on column 7 and lets the even ones reach a pixel further right: k
        // = 1 fills columns 7 and 8.
        for (int k = 0; k < 7; ++k)
            i.Rect(7 - k / 2, 4 + k, 1 + k, 1, 255);
        break;
    case 2:
        i.Rect(2, 6, 11, 3, 255);
        i.Rect(6, 3, 3, 9, 255);
        break;
    case 3:
        i.Rect(3, 3, 3, 3, 255);
        i.Rect(9, 5, 2, 2, 255);
        i.Rect(5, 9, 4, 3, 255);
        break;
    default:
        for (int k = 2; k < 13; ++k) {
            i.Set(k, k, 255);
            i.Set(14 - k, k, 255);
        }
        break;
    }
    return i;
}

// The player's ship from above: a hull whose wings grow with the type.
Picture Silhouette(int type) {
    Picture s(217, 145, 0);
    // The largest type drawn, 5, has wing 80 and length 120: its wings span columns 20 to 180 and
    // its hull ends at row 139, inside the 217 x 145 canvas. Bigger types need these steps checked
    // again.
    const int wing = 40 + 8 * type, length = 90 + 6 * type;
    const int cx = 100, top = 20;
    for (int y = 0; y < length; ++y) {
        const int half = 4 + y / 8;
        s.Rect(cx - half, top + y, 2 * half + 1, 1, kHull);
    }
    for (int y = 0; y < 20; ++y)
        s.Rect(cx - wing + y, top + length / 2 + y, 2 * (wing - y) + 1, 1, kHullLight);
    s.Text(150, 130, kAmber, ("TYPE " + std::to_string(type)).c_str(), 5);
    return s;
}

// A weapon picture: a gun barrel or a missile body, 12 x 24.
Picture Weapon(int index) {
    Picture w(12, 24, 0);
    // Of the ten pictures made below, 0 to 3 are guns and 4 to 9 missiles.
    const bool missile = index >= 4;
    w.Rect(4, 2, 4, 20, missile ? kRed : kHullLight);
    if (missile) {
        w.Rect(2, 16, 8, 3, kAmber);
        w.Rect(5, 0, 2, 2, kText);
    } else {
        w.Rect(5, 0, 2, 6, kText);
    }
    return w;
}

// The ejection handle pulled `step` of 14 steps.
Picture Handle(int step) {
    Picture h(33, 13, 0);
    h.Rect(0, 0, 33, 13, kEdge);
    h.Rect(2, 5, 29, 3, kPanelLight);
    // Two pixels a step bring the 3-pixel grip to columns 30 to 32 at step 14, the last columns of
    // the picture. The grip is red for steps 13 and 14.
    const int x = 2 + step * 2;
    h.Rect(x, 2, 3, 9, step >= 13 ? kRed : kAmber);
    return h;
}

} // namespace

std::vector<CmfChunk> sample_nbl_computer_chunks() {
    std::vector<CmfChunk> chunks;
    chunks.push_back({"CKPT", 2, frame_set_bytes({Spec(Background(), 0, 0)}), true});
    std::vector<NblFrameSpec> titles;
    const char* pages[] = {"NAV MAP", "VID-COM", "GUNS", "WEAPONS", "EJECT", "EJECT"};
    // Six titles serve five tabs: the ejection page has two, the second in red.
    for (int i = 0; i < 6; ++i)
        titles.push_back(Spec(Title(pages[i], i == 5 ? kRed : kText), 60, -13));
    chunks.push_back({"CKPT", 3, frame_set_bytes(titles), false});
    std::vector<NblFrameSpec> tabs;
    // Encodings alternate 1, 2, 1, 2, 1, so this set holds frames of both kinds.
    for (int i = 0; i < 5; ++i)
        tabs.push_back(Spec(Tab(), 0, 0, uint16_t(1 + i % 2)));
    chunks.push_back({"CKPT", 4, frame_set_bytes(tabs), false});
    std::vector<NblFrameSpec> weapons;
    // Minus half of 12 x 24, which centres the picture on its point.
    for (int i = 0; i < 10; ++i)
        weapons.push_back(Spec(Weapon(i), -6, -12));
    chunks.push_back({"CKPT", 9, frame_set_bytes(weapons), false});
    std::vector<NblFrameSpec> icons;
    for (int i = 0; i < 5; ++i)
        icons.push_back(Spec(Icon(i), -3, -3));
    chunks.push_back({"CKPT", 10, frame_set_bytes(icons), false});
    std::vector<NblFrameSpec> ships;
    for (int i = 0; i < 6; ++i)
        ships.push_back(Spec(Silhouette(i), 0, i)); // each type a row lower: told apart
    chunks.push_back({"CKPT", 12, frame_set_bytes(ships), true});
    std::vector<NblFrameSpec> handle;
    for (int i = 0; i < 15; ++i)
        handle.push_back(Spec(Handle(i), 0, 0));
    chunks.push_back({"CKPT", 13, frame_set_bytes(handle), false});
    return chunks;
}

MacResource sample_nbl_computer_clut() {
    std::vector<std::pair<uint16_t, MacRgb>> entries;
    // Every index starts as a grey of its own value and the ramps replace some of them. Index 17,
    // the screen, becomes (4, 6, 46), and index 72 becomes (196, 54, 20).
    for (int k = 0; k < 256; ++k) {
        MacRgb c{uint8_t(k), uint8_t(k), uint8_t(k)};
        if (k >= 16 && k < 32)
            c = {uint8_t((k - 16) * 4), uint8_t((k - 16) * 6), uint8_t(40 + (k - 16) * 6)};
        if (k >= 48 && k < 64)
            c = {uint8_t(40 + (k - 48) * 8), uint8_t(44 + (k - 48) * 8),
                 uint8_t(52 + (k - 48) * 8)};
        if (k >= 64 && k < 80) c = {uint8_t(140 + (k - 64) * 7), uint8_t(30 + (k - 64) * 3), 20};
        entries.push_back({uint16_t(k), c});
    }
    // Entries were pushed in index order, so position k is colour k. These single colours have to
    // follow the loop, which fills all 256 entries.
    auto set = [&](int k, MacRgb c) { entries[size_t(k)].second = c; };
    set(0, {0, 0, 0});
    set(1, {140, 255, 160});  // values and the selected row
    set(129, {255, 220, 90}); // hints and selected mounts
    set(132, {255, 120, 80});
    set(176, {110, 130, 120}); // other rows
    set(245, {170, 140, 100}); // asteroids
    set(246, {255, 80, 80});   // mines
    set(248, {120, 200, 255}); // visited, the player
    set(249, {240, 200, 80});  // unvisited, labels
    set(250, {120, 255, 120}); // a group
    set(251, {255, 120, 255}); // kind 4
    set(252, {255, 255, 140}); // capital ships
    set(255, {255, 255, 255});
    return {"clut", int16_t(SAMPLE_NBL_COMPUTER_CLUT), clut_bytes(entries, true)};
}
