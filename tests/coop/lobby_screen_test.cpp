// The co-op lobby screen without a window or a socket: the canvas (its unit, pixel rules and
// layout at several window sizes), the pages that follow the lobby state, focus movement, the
// keys, buttons, stick and mouse, the actions and what they send to the lobby, the messages and
// the test driver, on the network layer's own state fed with the lobby's messages.
#include "coop/coopnet_state.h"
#include "coop/lobby_canvas.h"
#include "coop/lobby_draw.h"
#include "coop/lobby_screen.h"
#include "platform/clock_state.h"
#include "platform/screen_input.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- The canvas ----

TEST(LobbyCanvas, UnitFollowsTheHeightWithinItsBounds) {
    // The unit is the window height over 54, held between 13 and 42. The heights 702 and 2268 are
    // the exact edges, 702 / 54 = 13 and 2268 / 54 = 42, so an off-by-one in either bound shows at
    // the neighbouring cases.
    const struct {
        int height;
        float unit;
    } cases[] = {{400, 13.0f}, {600, 13.0f}, {702, 13.0f}, {720, 720.0f / 54.0f},
                 {1080, 20.0f}, {2268, 42.0f}, {4000, 42.0f}};
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(lobby_canvas_unit(c.height), c.unit) << c.height;
}

TEST(LobbyCanvas, PixelRules) {
    // Canvas pixels are stored B, G, R, A with the colour already multiplied by alpha. Turning
    // them straight divides by alpha and drops the fraction: 64 * 255 / 128 = 127.5 gives 127, and
    // 10 * 255 / 128 = 19.9 gives 19. A colour larger than its alpha, as 200 over 100, would come
    // to 510 and is held at 255.
    const struct {
        uint8_t in[4];
        uint8_t out[4];
    } straight[] = {
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{9, 9, 9, 0}, {0, 0, 0, 0}},         // no colour without coverage
        {{64, 10, 0, 128}, {127, 19, 0, 128}}, // B, G, R, A: blue 64 of alpha 128 is 127
        {{200, 200, 200, 100}, {255, 255, 255, 100}},
        {{12, 34, 56, 255}, {12, 34, 56, 255}},
    };
    for (const auto& c : straight) {
        uint8_t out[4];
        lobby_unpremultiply(c.in, out);
        EXPECT_EQ(0, std::memcmp(out, c.out, 4)) << int(c.in[0]) << " a " << int(c.in[3]);
    }
    // The curve must keep both ends, or black would turn grey and white would dim. In between it
    // rounds to the nearest step: 128 comes to about 144.9 and so to 145.
    EXPECT_EQ(lobby_gamma(0), 0);
    EXPECT_EQ(lobby_gamma(255), 255);
    EXPECT_EQ(lobby_gamma(128), 145); // (128/255)^0.82 lifts the middle

    // The weight runs from 0 to 255, not 0 to 1. Full weight with a red of alpha 128 on an empty
    // pixel stores 255 * 128 / 255 = 128 in byte 2, the red one, and the same in the alpha byte.
    uint8_t pixel[4] = {0, 0, 0, 0};
    lobby_blend_pixel(pixel, 255.0f, {255, 0, 0, 128});
    EXPECT_EQ(pixel[2], 128);
    EXPECT_EQ(pixel[3], 128);
    uint8_t untouched[4] = {10, 20, 30, 40};
    lobby_blend_pixel(untouched, 0.9f, {255, 255, 255, 255});
    EXPECT_EQ(untouched[3], 40) << "a weight below 1 leaves the pixel";

    // The distance is signed: negative inside, zero on the edge, positive outside. The box's
    // centre is 5 from the nearest edge, so -5. With radius 2 the corner's circle is centred on
    // (8, 8), so the point (10, 10) lies sqrt(8) - 2, about 0.83, outside the rounded shape.
    const LobbyRect box = {0, 0, 10, 10};
    EXPECT_FLOAT_EQ(lobby_round_box_distance(5, 5, box, 0), -5);
    EXPECT_FLOAT_EQ(lobby_round_box_distance(12, 5, box, 0), 2);
    EXPECT_NEAR(lobby_round_box_distance(10, 10, box, 2), std::sqrt(8.0f) - 2, 1e-5);
}

// The shapes blend a row's even run at once; every pixel must come out as the pixel-by-pixel
// blend of the shape's coverage gives it.
TEST(LobbyCanvas, ShapesMatchTheirCoveragePixelByPixel) {
    // The canvas is wider than the first box, whose long middle gives the rows an even run to
    // blend at once, and it is lower than the third box, whose bottom lies outside it.
    const int w = 680, h = 150;
    LobbyCanvas canvas;
    ASSERT_EQ(lobby_canvas_prepare(&canvas, w, h), 1);
    // Fills the canvas with a repeatable uneven pattern, so that a shape which overwrites the
    // ground instead of blending with it comes out different. The i / 977 term shifts the pattern,
    // which would otherwise repeat after 256 bytes.
    auto ground = [&](std::vector<uint8_t>* pixels) {
        for (size_t i = 0; i < pixels->size(); ++i)
            (*pixels)[i] = uint8_t((i * 37 + i / 977) % 256);
        for (size_t i = 3; i < pixels->size(); i += 4)
            (*pixels)[i] = std::max((*pixels)[i], (*pixels)[i - 1]); // premultiplied
    };
    // Three kinds of box: one with edges between pixels, one a single pixel wide, and one that
    // starts left of the canvas and ends below it, where drawing has to be clipped without
    // shifting the shape.
    const LobbyRect boxes[] = {{20.3f, 15.7f, 640.6f, 120.2f}, {60, 40, 61, 100}, {-30, 10, 80, 300}};
    // These must stay equal to the literals in the draw lambdas below. The lambdas cannot take
    // them from here, because one that captures does not convert to the table's plain function
    // pointer.
    const LobbyColour colour = {200, 90, 30, 180}, bottom = {10, 250, 90, 120};
    for (const LobbyRect& box : boxes) {
        for (float radius : {0.0f, 9.5f, 400.0f}) {
            // The reference holds the radius to half the shorter side, while the drawing is handed
            // the raw value and has to limit it the same way. Radius 400 becomes 52.25 on the
            // first box (104.5 high) and 0.5 on the one a pixel wide.
            const float r = std::max(0.0f, std::min({radius, box.width() / 2, box.height() / 2}));
            // The distance is taken at the pixel's centre, hence the half. With an edge exactly on
            // a pixel border, the pixels on its two sides are at -0.5 and 0.5 and get coverage 1
            // and 0.
            auto d = [&](int x, int y) {
                return lobby_round_box_distance(float(x) + 0.5f, float(y) + 0.5f, box, r);
            };
            const struct {
                const char* name;
                void (*draw)(LobbyCanvas*, const LobbyRect&, float);
                float (*coverage)(float d);
                bool gradient;
            } shapes[] = {
                {"fill", [](LobbyCanvas* c, const LobbyRect& b, float rr) {
                     canvas_fill(c, b, rr, {200, 90, 30, 180});
                 }, [](float dd) { return std::clamp(0.5f - dd, 0.0f, 1.0f); }, false},
                {"gradient", [](LobbyCanvas* c, const LobbyRect& b, float rr) {
                     canvas_fill_gradient(c, b, rr, {200, 90, 30, 180}, {10, 250, 90, 120});
                 }, [](float dd) { return std::clamp(0.5f - dd, 0.0f, 1.0f); }, true},
                {"outline", [](LobbyCanvas* c, const LobbyRect& b, float rr) {
                     canvas_outline(c, b, rr, 3.0f, {200, 90, 30, 180});
                 }, [](float dd) {
                     // The outline lies inside the edge: a band 3 wide whose middle is at distance
                     // -1.5. The middle has full coverage, and both its borders, at 0 and -3, have
                     // one half.
                     return std::clamp(0.5f - (std::fabs(dd + 1.5f) - 1.5f), 0.0f, 1.0f);
                 }, false},
                {"glow", [](LobbyCanvas* c, const LobbyRect& b, float rr) {
                     canvas_glow(c, b, rr, 12.0f, {200, 90, 30, 180});
                 }, [](float dd) {
                     // The glow is full up to 4.8 inside the edge (0.4 of its size of 12) and
                     // fades to nothing 12 outside. Coverage of 0.004 or less counts as none, so
                     // the faint tail leaves the ground as it is.
                     const float cov = 1.0f - lobby_smoothstep(-4.8f, 12.0f, dd);
                     return cov > 0.004f ? cov : 0.0f;
                 }, false},
            };
            for (const auto& shape : shapes) {
                ground(&canvas.pixels);
                // The copy is taken before the shape is drawn, so both blends start from the same
                // ground.
                std::vector<uint8_t> expected = canvas.pixels;
                shape.draw(&canvas, box, radius);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const float cov = shape.coverage(d(x, y));
                        if (cov <= 0.0f) continue;
                        // The gradient's position is that of the row's centre and is not limited
                        // here. On the first box, with its top at 15.7, row 15 is partly covered
                        // and gets a t slightly below 0, so the drawing must treat the rows at the
                        // edges alike.
                        const float t = (float(y) + 0.5f - box.top) / std::max(1.0f, box.height());
                        const LobbyColour c = shape.gradient ? lobby_mix(colour, bottom, t) : colour;
                        lobby_blend_pixel(&expected[(size_t(y) * w + size_t(x)) * 4],
                                          std::min(cov, 1.0f) * 255.0f, c);
                    }
                // Differences are counted rather than checked one by one, so a broken shape
                // reports one line instead of up to 408000. The comparison is exact, byte for
                // byte: a faster run must not round differently.
                size_t wrong = 0;
                for (size_t i = 0; i < expected.size(); ++i)
                    wrong += expected[i] != canvas.pixels[i];
                EXPECT_EQ(wrong, 0u) << shape.name << " box " << box.left << "," << box.top
                                     << " radius " << radius;
            }
        }
    }
    lobby_canvas_free(&canvas);
}

TEST(LobbyCanvas, FrameLayoutAtSeveralWindowSizes) {
    // The sizes reach both limits of the panel. 1280x720 gets the full 74 by 46 units; 960x600 is
    // limited in both directions (962 wanted against 921, 598 against 567.5); 1000x2000 is limited
    // in its width alone.
    const struct {
        int width, height;
    } sizes[] = {{960, 600}, {1280, 720}, {1920, 1080}, {3840, 2268}, {900, 800}, {1000, 2000}};
    for (const auto& s : sizes) {
        const LobbyFrameLayout f = lobby_frame_layout(s.width, s.height);
        const float u = lobby_canvas_unit(s.height);
        const float w = std::min(74 * u, s.width - 3 * u), h = std::min(46 * u, s.height - 2.5f * u);
        EXPECT_NEAR(f.panel.width(), w, 0.01f) << s.width << "x" << s.height;
        EXPECT_NEAR(f.panel.height(), h, 0.01f);
        EXPECT_NEAR(f.panel.left + f.panel.right, float(s.width), 0.01f) << "centred";
        EXPECT_NEAR(f.panel.top + f.panel.bottom, float(s.height), 0.01f);
        // The content starts 2 units in from the left and 5.8 down, and ends 4.4 above the panel's
        // bottom. The hint line has to start below it, or it would run into the lowest controls.
        EXPECT_NEAR(f.content.left - f.panel.left, 2 * u, 0.01f);
        EXPECT_NEAR(f.content.top - f.panel.top, 5.8f * u, 0.01f);
        EXPECT_NEAR(f.panel.bottom - f.content.bottom, 4.4f * u, 0.01f);
        EXPECT_LT(f.content.bottom, f.hint_y);
    }
    // 77 units and narrower: 3 units less than the window.
    const LobbyFrameLayout narrow = lobby_frame_layout(900, 800);
    EXPECT_NEAR(narrow.panel.width(), 900 - 3 * lobby_canvas_unit(800), 0.01f);
}

TEST(LobbyCanvas, WaitPanelGrowsTwoUnitsAPilot) {
    for (int pilots = 1; pilots <= 4; ++pilots) {
        const LobbyRect r = lobby_wait_panel_rect(1280, 720, pilots);
        const float u = lobby_canvas_unit(720);
        EXPECT_NEAR(r.height(), u * float(2 * (pilots + 6)), 0.01f) << pilots;
        EXPECT_NEAR(r.width(), 30 * u, 0.01f);
    }
    // Fixed numbers beside the formula above: one pilot gives 2 * (1 + 6) = 14 units, four give
    // 20. They would still catch a mistake if the formula were changed in both places.
    EXPECT_NEAR(lobby_wait_panel_rect(1280, 720, 1).height() / lobby_canvas_unit(720), 14, 1e-4);
    EXPECT_NEAR(lobby_wait_panel_rect(1280, 720, 4).height() / lobby_canvas_unit(720), 20, 1e-4);
}

TEST(LobbyCanvas, PrepareRebuildsAtANewSizeAndRefusesNone) {
    LobbyCanvas canvas;
    ASSERT_EQ(lobby_canvas_prepare(&canvas, 640, 600), 1);
    EXPECT_FLOAT_EQ(canvas.unit, 13.0f);
    // The address of the pixels stands for the buffer. If it is unchanged after the second call,
    // the canvas was not allocated anew, which matters because the call is made before a page is
    // drawn.
    const uint8_t* first = canvas.pixels.data();
    EXPECT_EQ(lobby_canvas_prepare(&canvas, 640, 600), 1);
    EXPECT_EQ(canvas.pixels.data(), first) << "the same size keeps the canvas";
    ASSERT_EQ(lobby_canvas_prepare(&canvas, 1920, 1080), 1);
    EXPECT_FLOAT_EQ(canvas.unit, 20.0f);
    EXPECT_EQ(canvas.pixels.size(), size_t(1920) * 1080 * 4);
    // The backdrop: a blue glow at the middle top, a vignette towards the corners.
    const uint8_t* corner = &canvas.backdrop[0];
    // Four bytes a pixel, rows from the top: this is column 960 of row 10, near the top edge, and
    // the next one is the exact centre of the window.
    const uint8_t* top = &canvas.backdrop[(size_t(10) * 1920 + 960) * 4];
    const uint8_t* middle = &canvas.backdrop[(size_t(540) * 1920 + 960) * 4];
    // Byte 3 is the alpha and byte 0 the blue. The centre keeps 204, which is 0.8 of 255, and the
    // vignette makes the corner denser; the glow shows as more blue near the top than in the
    // corner.
    EXPECT_NEAR(corner[3], 239, 1);
    EXPECT_EQ(middle[3], 204);
    EXPECT_GT(top[0], corner[0]);
    // A size without area is refused with 0 and also empties the canvas, so the picture of the
    // earlier size cannot be taken for a current one.
    EXPECT_EQ(lobby_canvas_prepare(&canvas, 0, 600), 0);
    EXPECT_TRUE(canvas.pixels.empty());
    lobby_canvas_free(&canvas);
}

TEST(LobbyCanvas, InitialsOfNames) {
    // Two words give the first letter of each, and one word gives its first two characters, digits
    // included. A name that opens with a separator gives a single letter, G and not GH, and a name
    // with nothing usable gives a question mark, so the result is not empty.
    const struct {
        const char* name;
        const char* initials;
    } cases[] = {{"Ace-Maverick", "AM"}, {"x", "X"}, {"___", "?"}, {"", "?"},
                 {"red baron", "RB"},    {"vortex", "VO"}, {"_ghost", "G"}, {"9lives", "9L"}};
    for (const auto& c : cases) {
        // Room for two letters and the terminator.
        char out[3];
        lobby_initials(c.name, out);
        EXPECT_STREQ(out, c.initials) << c.name;
    }
}

TEST(LobbyCanvas, DumpIsATopDownBmpOverTheGradient) {
    LobbyCanvas canvas;
    // A width of 33 makes a row 99 bytes, which is not a multiple of four, so the file needs
    // padding. A width that needed none would not show whether the writer adds it.
    ASSERT_EQ(lobby_canvas_prepare(&canvas, 33, 20), 1);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), uint8_t(0));
    canvas.pixels[0] = 200; // the first pixel: blue 200, opaque
    canvas.pixels[3] = 255;
    const std::string path = testing::TempDir() + "lobby-dump-test.bmp";
    ASSERT_EQ(lobby_canvas_write_bmp(&canvas, path.c_str()), 1);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The buffer is larger than the 2054 bytes expected, so a file that is too long shows in the
    // size check instead of being cut to fit.
    std::vector<uint8_t> bytes(4096);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // BMP rows are padded to a multiple of four bytes: 99 + 3 = 102, rounded down to 100. The 54
    // bytes before the first row are the two headers.
    const size_t row = (33 * 3 + 3) & ~3u;
    ASSERT_EQ(bytes.size(), 54 + row * 20);
    EXPECT_EQ(bytes[0], 'B');
    // The height is a little-endian 32-bit number at offset 22, and a negative one means that the
    // rows run from the top. The highest byte is made unsigned before it is shifted, since 0xFF <<
    // 24 does not fit a signed int.
    EXPECT_EQ(int32_t(bytes[22] | bytes[23] << 8 | bytes[24] << 16 | uint32_t(bytes[25]) << 24),
              -20);
    EXPECT_EQ(bytes[28], 24);
    EXPECT_EQ(bytes[54], 200) << "opaque: its own colour";
    EXPECT_EQ(bytes[55], 0);
    // A pixel takes three bytes here, so offset 57 is the blue of the second pixel and 59 its red.
    // That pixel was cleared above, so only the background drawn behind the canvas can give it a
    // colour.
    EXPECT_EQ(bytes[57], 44) << "transparent: the gradient's first row";
    EXPECT_EQ(bytes[59], 28);
    const size_t last = 54 + row * 19;
    // The gradient adds up to 30 to the blue over the height, in whole numbers: on row 19 of 20 it
    // adds 19 * 30 / 20 = 28, which gives 72.
    EXPECT_EQ(bytes[last], 44 + 19 * 30 / 20);
    lobby_canvas_free(&canvas);
}

// The wait panel's and the talking overlay's dumps come on their own drawings (the wait panel's
// 6th, 46th, ...; the overlay's 1st, 11th, ...), and the overlay stays away while the wait
// panel shows.
TEST(LobbyCanvas, WaitPanelAndTalkingOverlayDumps) {
    // The dumps depend on how many drawings came before, so the counts have to start from zero
    // here, whatever the earlier tests drew.
    ResetLobbyDrawState();
    coopnet_reset_state("Tester");
    TempDir dir;
    // The screen adds its own endings to this prefix, -voice.bmp and -wait.bmp, so both dumps land
    // in the temporary directory.
    const std::string prefix = dir / "d";
    ScopedEnv dump("SR1_PRISM_LOBBY_DUMP", prefix.c_str());
    lobby_draw_voice_overlay(0x2);
    BmpImage voice;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(prefix + "-voice.bmp", &voice, &error)) << error;
    EXPECT_EQ(voice.width, LOBBY_DEFAULT_WIDTH) << "without a window: the default size";
    std::remove((prefix + "-voice.bmp").c_str());
    // Five drawings, one short of the first dump. The sixth, below, is the one that has to write
    // the file.
    for (int i = 1; i <= 5; ++i)
        lobby_draw_wait_panel("Waiting for the wing", "Vega, mission 1", 0x3, 0x1, i);
    EXPECT_TRUE(ReadFile(prefix + "-wait.bmp").empty()) << "not before the 6th drawing";
    lobby_draw_wait_panel("Waiting for the wing", "Vega, mission 1", 0x3, 0x1, 6);
    BmpImage wait;
    ASSERT_TRUE(ReadBmpFile(prefix + "-wait.bmp", &wait, &error)) << error;
    // The panel of two pilots: 16 units high, 30 wide, centred; lighter than the backdrop.
    const LobbyRect r = lobby_wait_panel_rect(wait.width, wait.height, 2);
    EXPECT_NEAR(r.height(), 16 * lobby_canvas_unit(wait.height), 0.01f);
    // Adds red, green and blue, from 0 to 765, so that two points can be compared by brightness
    // without regard to their tint.
    auto grey = [&](int x, int y) {
        const uint32_t p = wait.argb_at(x, y);
        return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF);
    };
    const int mid_y = int((r.top + r.bottom) / 2);
    // The first column of the panel against one three pixels further in: the border has to be the
    // brighter of the two. The middle row keeps clear of the rounded corners.
    EXPECT_GT(grey(int(r.left), mid_y), grey(int(r.left) + 3, mid_y)) << "its border";
    lobby_draw_voice_overlay(0x2);
    EXPECT_TRUE(ReadFile(prefix + "-voice.bmp").empty()) << "the wait panel keeps the overlay away";
    // The panel counts as showing until it is hidden, and both states are global, so they are put
    // back before another test draws.
    lobby_hide_wait_panel();
    coopnet_reset_state("");
    ResetLobbyDrawState();
}

// ---- The screen on the network layer's state ----

std::vector<std::string> g_sent;
// Keeps each message for the lobby as a string of its own, in the order sent. The text is copied
// by its length and so needs no terminator, and it stays valid after the sender's buffer is gone.
void CaptureLobby(const void* bytes, size_t length, int) {
    g_sent.emplace_back(static_cast<const char*>(bytes), length);
}
// Datagrams between the pilots are of no interest here. They are taken and dropped, so nothing
// reaches a network.
void DropDatagram(const uint8_t*, size_t, const CoopnetAddress&) {
}
// The network layer is given the address of this table, so it lives at file scope and outlasts the
// tests that set it.
const CoopnetSendHooks kHooks = {DropDatagram, CaptureLobby};

// What the campaign calls below record and answer. These are globals because the table holds plain
// functions, which have nowhere else to keep state.
int g_launches = 0;
int g_launch_series = 0, g_launch_mission = 0;
// The campaign's position. Series count from 1 and missions from 0, so 2 and 1 read as "Orion,
// mission 2" on the screen and in the messages.
int g_series = 2, g_mission = 1;
int g_recent = 0;
// The text of the last sortie's result, or null when there is none to show.
const char* g_result = nullptr;

// Three, two and four missions for the three series. The counts differ so that a step across a
// border which uses the wrong series' count ends on the wrong mission.
int Missions(int series) {
    return series == 1 ? 3 : series == 2 ? 2 : 4;
}
// Series start at 1, so entry 0 is blank. A number outside the table is held to its nearest end
// instead of reading past it.
const char* SeriesName(int series) {
    static const char* names[] = {"", "Vega", "Orion", "Hydra"};
    return names[std::clamp(series, 0, 3)];
}

// The campaign as the screen sees it. The entries are matched by position, so their order has to
// follow the struct's; two entries of the same type that changed places would still compile.
const LobbyCampaignCalls kCalls = {
    [] { return "Tester"; },
    [] { return 3; },
    Missions,
    SeriesName,
    [](int* s, int* m) {
        *s = g_series;
        *m = g_mission;
    },
    [](int s, int m) {
        // A launch is only counted and its mission noted; no game starts, so a test can go on and
        // look for a second, unwanted one.
        ++g_launches;
        g_launch_series = s;
        g_launch_mission = m;
    },
    [] { return 0; },
    [] { return g_result; },
    [] { g_result = nullptr; },
    [](uint32_t) { return g_recent; },
};

// Runs the screen on a test clock with a captured lobby connection and a made-up campaign. A test
// usually feeds the lobby's words with Say, lets Frame take them in and register the items, then
// presses something and looks at the screen's state and at g_sent. Clicks and focus moves work on
// the items of the last drawing, so a change of state needs a Frame before them.
class LobbyScreenTest : public ::testing::Test {
  protected:
    // Some tests call this again for each case of a loop, so it has to set everything they change,
    // including the answers of the campaign calls.
    void SetUp() override {
        clock_reset_for_test(1, 1000);
        ResetLobbyScreenState();
        ResetLobbyDrawState();
        coopnet_reset_state("Tester");
        // The state is set directly, as if the connection had been made, so the tests start on the
        // browse page without a handshake.
        g_coopnet.lobby_state = COOPNET_IN_LOBBY;
        coopnet_set_send_hooks(&kHooks);
        g_sent.clear();
        g_launches = 0;
        g_series = 2;
        g_mission = 1;
        g_recent = 0;
        g_result = nullptr;
        lobby_set_campaign_calls(&kCalls);
        lobby_screen()->open = 1; // as the loop has it, without its window
    }
    // The network layer, screen, drawing and clock are global and would otherwise carry this
    // test's hooks, messages and time into the next one.
    void TearDown() override {
        coopnet_set_send_hooks(nullptr);
        coopnet_reset_state("");
        g_coopnet.lobby_state = COOPNET_OFF;
        ResetLobbyScreenState();
        ResetLobbyDrawState();
        ResetClockState();
    }
    static LobbyScreen& S() { return *lobby_screen(); }
    static void Say(const std::string& m) { coopnet_handle_lobby_message(m.c_str()); }
    // Lets the test clock run on by the given time, so waits of seconds cost no real time and can
    // be exact to the millisecond.
    static void Wait(uint32_t ms) { screen_wait_pass(screen_now_ms(), ms); }
    // One frame: the update, then the page drawn at the size (its items registered).
    static void Frame(int width = 1280, int height = 720) {
        lobby_update();
        LobbyCanvas* canvas = lobby_screen_canvas();
        // An ASSERT leaves only the function it stands in, which also has to return void. After a
        // failure here the test itself goes on, with the items of the previous drawing.
        ASSERT_EQ(lobby_canvas_prepare(canvas, width, height), 1);
        lobby_draw_page(canvas);
        // Focus 0 means that nothing is focused. The page must have been drawn before a choice can
        // be made, as the items exist only once a drawing has registered them.
        if (S().focus == 0) {
            // What the loop does for a page without focus.
            for (int i = 0; i < S().item_count; ++i)
                if (S().items[i].enabled && S().items[i].id != LOBBY_ITEM_CLOSE) {
                    S().focus = S().items[i].id;
                    break;
                }
            // The browse page overrides the choice above: the first game if there is one,
            // otherwise the HOST button.
            if (S().page == LOBBY_PAGE_BROWSE)
                S().focus = S().game_count == 0 ? LOBBY_ITEM_HOST : LOBBY_ITEM_ROW;
            // Drawn again because the first drawing was made without the new focus.
            lobby_draw_page(canvas);
        }
    }
    // Returns 1 when the event asks for the screen to close and 0 otherwise. There is no window,
    // hence the null.
    static int Event(ScreenEvent e) { return lobby_handle_event(nullptr, e); }
    static int Key(int key, int shift = 0, int repeat = 0) {
        ScreenEvent e = {};
        e.type = SCREEN_EVENT_KEY_DOWN;
        e.key = key;
        e.shift = shift;
        e.repeat = repeat;
        return Event(e);
    }
    static int Button(int button) {
        ScreenEvent e = {};
        e.type = SCREEN_EVENT_PAD_BUTTON_DOWN;
        e.button = button;
        return Event(e);
    }
    static void Type(const char* text) {
        ScreenEvent e = {};
        e.type = SCREEN_EVENT_TEXT;
        std::snprintf(e.text, sizeof e.text, "%s", text);
        Event(e);
    }
    // Presses the mouse at the middle of an item, using the rectangle from the last drawing. An
    // item that is not registered fails the test and returns 0 instead of following a null
    // pointer.
    static int Click(int id, int button = 1) {
        const LobbyItem* item = lobby_find_item(id);
        EXPECT_NE(item, nullptr) << id;
        if (!item) return 0;
        ScreenEvent e = {};
        e.type = SCREEN_EVENT_MOUSE_DOWN;
        e.button = button;
        e.x = int((item->left + item->right) / 2);
        e.y = int((item->top + item->bottom) / 2);
        return Event(e);
    }
    // Counts the messages that contain the piece, not how often it occurs, so a message that holds
    // it twice counts once. The tests clear g_sent before an action to count only what that action
    // sent.
    static int SentCount(const std::string& piece) {
        int n = 0;
        for (const std::string& m : g_sent)
            n += m.find(piece) != std::string::npos;
        return n;
    }
    static std::string Players(const std::string& items, const std::string& state = "open") {
        return R"({"t":"players","mission":"Orion, mission 2","state":")" + state +
               R"(","players":[)" + items + "]}";
    }
    // This PC hosts with the pilots named (seat 0 first); those after the host not ready.
    static void HostWith(const std::vector<std::string>& names, bool ready = false) {
        Say(R"({"t":"hosted","code":"ABCDEFGH","seat":0})");
        std::string items;
        for (size_t seat = 0; seat < names.size(); ++seat) {
            // An empty name leaves its seat out while the later pilots keep their numbers:
            // {"Tester", "Wing", "", "Third"} fills seats 0, 1 and 3. The host stays in the list
            // even without a name.
            if (names[seat].empty() && seat > 0) continue;
            // The comma depends on whether something was written already, not on the seat number,
            // so a seat left out does not leave two commas in a row.
            items += (items.empty() ? "" : ",") + std::string(R"({"seat":)") +
                     std::to_string(seat) + R"(,"name":")" + names[seat] + R"(","ready":)" +
                     (seat == 0 || ready ? "true" : "false") + "}";
        }
        Say(Players(items));
    }
    // Builds a list of open games with codes GAAA, GBBB and so on, one letter a game, so that up
    // to 26 have different four-letter codes. A count of 0 gives a valid empty list.
    static std::string Games(int count) {
        std::string out = R"({"t":"games","games":[)";
        for (int i = 0; i < count; ++i)
            out += std::string(i ? "," : "") + R"({"code":"G)" + std::string(3, char('A' + i)) +
                   R"(","host":"Host)" + std::to_string(i) +
                   R"(","mission":"Vega, mission 1","players":1,"max":4,"state":"open"})";
        return out + "]}";
    }
};

TEST_F(LobbyScreenTest, PagesFollowTheLobbyState) {
    const struct {
        int state, page;
    } cases[] = {{COOPNET_OFF, LOBBY_PAGE_OFFLINE},     {COOPNET_CONNECTING, LOBBY_PAGE_CONNECTING},
                 {COOPNET_IN_LOBBY, LOBBY_PAGE_BROWSE}, {COOPNET_IN_GAME, LOBBY_PAGE_WING},
                 {COOPNET_LAUNCHED, LOBBY_PAGE_WING},   {COOPNET_FAILED, LOBBY_PAGE_OFFLINE}};
    // Six states share four pages: off and failed both show the offline page, and a wing keeps its
    // page when it is launched.
    for (const auto& c : cases) {
        g_coopnet.lobby_state = c.state;
        Frame();
        EXPECT_EQ(S().page, c.page) << c.state;
        EXPECT_NE(lobby_find_item(LOBBY_ITEM_CLOSE), nullptr) << "every page has the close button";
    }
    // The items of each page, and which are enabled.
    const struct {
        int state, id, registered, enabled;
    } items[] = {
        {COOPNET_OFF, LOBBY_ITEM_TRY_AGAIN, 1, 1},     {COOPNET_IN_LOBBY, LOBBY_ITEM_HOST, 1, 1},
        {COOPNET_IN_LOBBY, LOBBY_ITEM_PRIVATE, 1, 1},  {COOPNET_IN_LOBBY, LOBBY_ITEM_CODE, 1, 1},
        {COOPNET_IN_LOBBY, LOBBY_ITEM_JOIN, 1, 0},     {COOPNET_IN_LOBBY, LOBBY_ITEM_QUICK_JOIN, 1, 1},
        {COOPNET_CONNECTING, LOBBY_ITEM_HOST, 0, 0},   {COOPNET_IN_LOBBY, LOBBY_ITEM_TRY_AGAIN, 0, 0},
    };
    // Where an item is not registered its enabled column means nothing and is not looked at. JOIN
    // is there but disabled, because no code has been typed yet.
    for (const auto& c : items) {
        g_coopnet.lobby_state = c.state;
        Frame();
        const LobbyItem* item = lobby_find_item(c.id);
        EXPECT_EQ(item != nullptr, c.registered != 0) << c.state << " item " << c.id;
        if (item) {
            EXPECT_EQ(item->enabled, c.enabled) << c.state << " item " << c.id;
        }
    }
}

TEST_F(LobbyScreenTest, EveryItemLiesInThePanelAtSeveralHeights) {
    // Seat 2 is left empty, so the wing page is drawn with a gap between its pilots as well as
    // with full seats.
    HostWith({"Tester", "Wing", "", "Third"}, true);
    Say(Games(3));
    for (int height : {600, 720, 1080, 2268}) {
        // Windows of 4:3, from 800x600 to 3024x2268, are narrower than the panel would like and so
        // are the hardest on the layout.
        const int width = height * 4 / 3;
        for (int state : {COOPNET_OFF, COOPNET_IN_LOBBY, COOPNET_IN_GAME}) {
            g_coopnet.lobby_state = state;
            Frame(width, height);
            const LobbyFrameLayout f = lobby_frame_layout(width, height);
            ASSERT_GT(S().item_count, 0);
            for (int i = 0; i < S().item_count; ++i) {
                const LobbyItem& it = S().items[i];
                EXPECT_GE(it.left, f.panel.left) << height << " item " << it.id;
                EXPECT_LE(it.right, f.panel.right) << height << " item " << it.id;
                EXPECT_GE(it.top, f.panel.top) << height << " item " << it.id;
                EXPECT_LE(it.bottom, f.panel.bottom) << height << " item " << it.id;
                EXPECT_LT(it.left, it.right);
                EXPECT_LT(it.top, it.bottom);
                // The close button sits above the content area, so it is held only to the panel.
                // The other items must stay between the header and the hint line.
                if (it.id != LOBBY_ITEM_CLOSE) {
                    EXPECT_GE(it.top, f.content.top - 0.01f) << height << " item " << it.id;
                    EXPECT_LE(it.bottom, f.content.bottom + 0.01f) << height << " item " << it.id;
                }
                for (int j = i + 1; j < S().item_count; ++j) {
                    const LobbyItem& o = S().items[j];
                    // Strict comparisons, so items that only share an edge do not overlap. Where
                    // two did, a click would go to whichever is found first.
                    const bool overlap = it.left < o.right && o.left < it.right &&
                                         it.top < o.bottom && o.top < it.bottom;
                    EXPECT_FALSE(overlap) << height << " items " << it.id << " and " << o.id;
                }
            }
        }
    }
    // The wing page's bottom row: item 10 from 26 to 15.4 units before the right edge, the main
    // button in the last 14.6.
    g_coopnet.lobby_state = COOPNET_IN_GAME;
    Frame(1920, 1080);
    const LobbyFrameLayout f = lobby_frame_layout(1920, 1080);
    const LobbyItem* leave = lobby_find_item(LOBBY_ITEM_LEAVE);
    const LobbyItem* launch = lobby_find_item(LOBBY_ITEM_LAUNCH);
    ASSERT_TRUE(leave && launch);
    // With a unit of 20 pixels LEAVE runs from 520 to 308 pixels before the right edge and LAUNCH
    // fills the last 292, which leaves 16 pixels between them.
    EXPECT_NEAR(f.content.right - leave->left, 26 * f.unit, 0.01f);
    EXPECT_NEAR(f.content.right - leave->right, 15.4f * f.unit, 0.01f);
    EXPECT_NEAR(launch->right - launch->left, 14.6f * f.unit, 0.01f);
    EXPECT_NEAR(launch->bottom, f.content.bottom, 0.01f);
    EXPECT_NEAR(launch->bottom - launch->top, 2.6f * f.unit, 0.01f);
}

TEST_F(LobbyScreenTest, FocusMovesToTheNearestItemInTheDirection) {
    // A small board: three in a row, one above the middle, one far down right.
    const struct {
        // Item 1 has the close button's number and lies far away to the lower right. With no focus
        // the search starts at item 2, although item 1 is registered first.
        int id;
        float l, t, r, b;
    } board[] = {{1, 1500, 1500, 1540, 1540},    {2, 0, 100, 100, 140},  {3, 200, 100, 300, 140},
                 {4, 400, 100, 500, 140}, {5, 210, 0, 290, 40},   {6, 600, 400, 700, 440}};
    // The target need not be in line. From 4 there is nothing straight to the right, so 6 is
    // taken, to the right but well below; and where a direction holds nothing, the focus stays
    // instead of wrapping.
    const struct {
        int from, dx, dy, to;
    } cases[] = {
        {3, 1, 0, 4},  {3, -1, 0, 2}, {3, 0, -1, 5}, {2, 1, 0, 3}, {4, 1, 0, 6},
        {5, 0, 1, 3},  {2, -1, 0, 2}, // nothing to the left: it stays
        {4, 0, 1, 6},  {0, 1, 0, 2},  // no focus: the first enabled item but the close button
    };
    for (const auto& c : cases) {
        lobby_clear_items();
        for (const auto& b : board)
            lobby_register_item(b.id, b.l, b.t, b.r, b.b, 1);
        S().focus = c.from;
        lobby_move_focus(c.dx, c.dy);
        EXPECT_EQ(S().focus, c.to) << c.from << " by " << c.dx << "," << c.dy;
    }
    // A disabled item is passed over.
    lobby_clear_items();
    for (const auto& b : board)
        lobby_register_item(b.id, b.l, b.t, b.r, b.b, b.id != 4);
    // With 4 disabled the same press from 3 goes on to 6, so a disabled item does not block the
    // way to those behind it.
    S().focus = 3;
    lobby_move_focus(1, 0);
    EXPECT_EQ(S().focus, 6);

    // On the browse page: the private switch above the host button, the code field below it.
    S().focus = 0;
    // With the focus cleared and no games listed, Frame puts it on HOST.
    Frame();
    ASSERT_EQ(S().focus, LOBBY_ITEM_HOST);
    Key(SCREEN_KEY_UP);
    EXPECT_EQ(S().focus, LOBBY_ITEM_PRIVATE);
    Key(SCREEN_KEY_DOWN);
    Key(SCREEN_KEY_DOWN);
    EXPECT_EQ(S().focus, LOBBY_ITEM_CODE);
    // Tab goes by the order of registration, not by position. The close button is registered
    // first, so it follows the last item, and Shift+Tab goes back from it to the last.
    Key(SCREEN_KEY_TAB);
    EXPECT_EQ(S().focus, LOBBY_ITEM_QUICK_JOIN) << "Tab skips the disabled JOIN";
    Key(SCREEN_KEY_TAB);
    EXPECT_EQ(S().focus, LOBBY_ITEM_CLOSE) << "and wraps to the first item";
    Key(SCREEN_KEY_TAB, 1);
    EXPECT_EQ(S().focus, LOBBY_ITEM_QUICK_JOIN);
}

TEST_F(LobbyScreenTest, GameRowsMoveByIndexAndTheScrollFollows) {
    Say(Games(12));
    // A low window shows fewer rows than there are games, which the two checks below make sure of;
    // otherwise there would be nothing to scroll.
    Frame(1280, 600);
    ASSERT_EQ(S().focus, LOBBY_ITEM_ROW);
    const int visible = S().visible_rows;
    ASSERT_GT(visible, 1);
    ASSERT_LT(visible, 12);
    // The page is drawn after each press because only the rows in view are registered, and a press
    // has to find the row it starts from. Eleven presses lead from row 0 to row 11.
    for (int i = 0; i < 11; ++i)
        Key(SCREEN_KEY_DOWN), Frame(1280, 600);
    EXPECT_EQ(S().focus, LOBBY_ITEM_ROW + 11);
    // The list scrolls just far enough to show the last row at the bottom: if 7 rows were visible,
    // it would stop at 5. A row's number is its index in the list, not its place on the screen, so
    // it stays the same while scrolling.
    EXPECT_EQ(S().scroll, 12 - visible);
    EXPECT_NE(lobby_find_item(LOBBY_ITEM_ROW + 11), nullptr);
    EXPECT_EQ(lobby_find_item(LOBBY_ITEM_ROW), nullptr) << "scrolled out, not registered";
    Key(SCREEN_KEY_DOWN);
    EXPECT_LT(S().focus, LOBBY_ITEM_ROW) << "below the last row the focus leaves the list";
    // The list shrinking under the focus: from 6 games with the fifth focused to 2.
    Say(Games(6));
    Frame();
    // The focus is set on a row that the next list no longer has. The update has to bring it back
    // to the last one left, index 1 of two games, or a press would act on a game that is gone.
    S().focus = LOBBY_ITEM_ROW + 4;
    Say(Games(2));
    Frame();
    EXPECT_EQ(S().focus, LOBBY_ITEM_ROW + 1);
    Say(Games(0));
    Frame();
    EXPECT_NE(S().focus, LOBBY_ITEM_ROW) << "an empty list gives up the row's focus";
}

TEST_F(LobbyScreenTest, TypingTheCode) {
    Frame();
    Type("abc");
    // The digit is dropped without disturbing the letters around it, so the three inputs together
    // give exactly eight letters. Typing also moves the focus to the field, which is why Return
    // below acts on the code.
    Type("1");
    Type("defgh");
    EXPECT_STREQ(S().code, "ABCDEFGH") << "upper-cased, letters only, eight at most";
    EXPECT_EQ(S().focus, LOBBY_ITEM_CODE);
    Key(SCREEN_KEY_BACKSPACE);
    Key(SCREEN_KEY_BACKSPACE);
    Key(SCREEN_KEY_BACKSPACE);
    EXPECT_STREQ(S().code, "ABCDE");
    g_sent.clear();
    // Only 4 or 8 letters make a code. Five are refused on the spot with a hint, and one Backspace
    // later the same code, now ABCD, is sent.
    Key(SCREEN_KEY_RETURN);
    EXPECT_STREQ(S().message, "A game's code is 4 letters (8 for a private one).");
    EXPECT_EQ(S().message_kind, LOBBY_WARNING);
    EXPECT_EQ(SentCount("\"join\""), 0) << "five letters send nothing";
    Key(SCREEN_KEY_BACKSPACE);
    Key(SCREEN_KEY_KP_ENTER);
    EXPECT_STREQ(S().message, "Joining ABCD...");
    EXPECT_EQ(SentCount(R"("join","code":"ABCD")"), 1);
    // Escape on the field clears the letters and keeps the screen; again, it closes.
    EXPECT_EQ(Key(SCREEN_KEY_ESCAPE), 0);
    EXPECT_EQ(S().code_count, 0);
    EXPECT_EQ(Key(SCREEN_KEY_ESCAPE), 1);
    // Off the browse page the letters are not taken.
    g_coopnet.lobby_state = COOPNET_CONNECTING;
    Frame();
    Type("xy");
    EXPECT_EQ(S().code_count, 0);
}

TEST_F(LobbyScreenTest, TheCloseButtonClosesOnlyOnAClick) {
    Frame();
    // The focus can reach this button by Tab, so Return and the pad's A have to ignore it there,
    // or a press meant for another item would close the screen.
    S().focus = LOBBY_ITEM_CLOSE;
    EXPECT_EQ(Key(SCREEN_KEY_RETURN), 0);
    EXPECT_EQ(Button(SCREEN_PAD_A), 0);
    EXPECT_EQ(S().item_count > 0, true);
    // The 1 is only a request to the loop that normally runs the screen; nothing is closed here,
    // so further ways to close can be tried one after another.
    EXPECT_EQ(Click(LOBBY_ITEM_CLOSE, 3), 1) << "any button over it closes";
    EXPECT_EQ(Click(LOBBY_ITEM_CLOSE), 1);
    // Holding Escape down sends repeats. If they counted, the press that cleared a field or a
    // pending removal would also close the screen a moment later.
    EXPECT_EQ(Key(SCREEN_KEY_ESCAPE, 0, 1), 0) << "a repeated Escape does not close";
    EXPECT_EQ(Key(SCREEN_KEY_F9), 1);
    EXPECT_EQ(Button(SCREEN_PAD_B), 1);
}

TEST_F(LobbyScreenTest, AClickFocusesAndActs) {
    Frame();
    EXPECT_EQ(S().private_game, 0);
    Click(LOBBY_ITEM_PRIVATE);
    EXPECT_EQ(S().private_game, 1);
    EXPECT_EQ(S().focus, LOBBY_ITEM_PRIVATE);
    g_sent.clear();
    Click(LOBBY_ITEM_HOST);
    // Hosting offers the campaign's own position, series 2 and mission 1, as "Orion, mission 2"
    // without the replay mark, and carries the private switch as it stands at that moment.
    EXPECT_EQ(SentCount(R"("host","mission":"Orion, mission 2","private":true)"), 1);
    // A click on a disabled item does nothing.
    Click(LOBBY_ITEM_JOIN);
    // The disabled item does not take the focus either, so it stays on HOST from the click before.
    EXPECT_EQ(S().focus, LOBBY_ITEM_HOST);
}

TEST_F(LobbyScreenTest, RemovalNeedsASecondPressOnTheSameSeat) {
    HostWith({"Tester", "One", "Two", "Three"});
    Frame();
    g_sent.clear();
    // One seat at a time can be pending. The press on seat 3 replaces the one on seat 2, so
    // neither is removed yet, and only the next press on seat 3 sends the kick.
    lobby_do_action(LOBBY_ITEM_REMOVE + 2);
    lobby_do_action(LOBBY_ITEM_REMOVE + 3);
    Frame();
    const LobbyItem* pill = lobby_find_item(LOBBY_ITEM_REMOVE + 3);
    ASSERT_NE(pill, nullptr);
    // 5.6 units at a height of 720 are about 74.7 pixels. The wider button is how the host sees
    // which seat the next press would remove.
    EXPECT_NEAR(pill->right - pill->left, 5.6f * lobby_canvas_unit(720), 0.01f)
        << "the pending seat shows the wide pill";
    lobby_do_action(LOBBY_ITEM_REMOVE + 3);
    EXPECT_EQ(SentCount(R"("kick","seat":3)"), 1);
    EXPECT_EQ(SentCount("\"kick\""), 1) << "seat 2 stays";
    EXPECT_STREQ(S().message, "Three is off the wing.");
    // Past four seconds the first press starts over.
    lobby_do_action(LOBBY_ITEM_REMOVE + 1);
    // Waits exactly the full time, at which the first press no longer counts. The press after it
    // is therefore a first one again and leaves seat 1 pending for the Escape below.
    Wait(LOBBY_REMOVE_CONFIRM_MS);
    lobby_do_action(LOBBY_ITEM_REMOVE + 1);
    EXPECT_EQ(SentCount(R"("kick","seat":1)"), 0);
    // Escape with a pending removal cancels it and keeps the screen; a second one closes.
    EXPECT_EQ(Key(SCREEN_KEY_ESCAPE), 0);
    EXPECT_EQ(S().pending_seat, 0);
    EXPECT_EQ(Key(SCREEN_KEY_ESCAPE), 1);
}

TEST_F(LobbyScreenTest, MissionSteppingWrapsAcrossTheSeries) {
    // The screen must hold a wing, since a step is also told to the lobby so that the other pilots
    // see the new mission.
    HostWith({"Tester"});
    Frame();
    // Series 1, 2 and 3 have 3, 2 and 4 missions. One step on from {1, 2}, the last of series 1,
    // gives {2, 0}, and one step back from {2, 0} gives {1, 2}, which needs the count of the
    // series being entered and not of the one being left.
    const struct {
        int series, mission, step, to_series, to_mission;
    } cases[] = {
        {1, 0, 1, 1, 1}, {1, 2, 1, 2, 0}, {3, 3, 1, 1, 0}, // the last of the last: series 1
        {2, 0, -1, 1, 2}, {1, 0, -1, 3, 3},                // the first of series 1: the last
    };
    for (const auto& c : cases) {
        S().series = c.series;
        S().mission = c.mission;
        g_sent.clear();
        lobby_step_mission(c.step);
        EXPECT_EQ(S().series, c.to_series) << c.series << "/" << c.mission << " " << c.step;
        EXPECT_EQ(S().mission, c.to_mission) << c.series << "/" << c.mission << " " << c.step;
        EXPECT_EQ(SentCount("\"mission\""), 1);
    }
    S().series = 2;
    S().mission = 0;
    g_sent.clear();
    // From {2, 0} the first press lands on {2, 1}, the campaign's own position, and is sent plain.
    // The next one leaves it for Hydra's first mission, which is sent as a replay.
    Key(SCREEN_KEY_RIGHT_BRACKET);
    EXPECT_EQ(S().mission_is_campaign, 1) << "Orion 2 is the campaign's position";
    EXPECT_EQ(SentCount(R"("mission":"Orion, mission 2")"), 1);
    Key(SCREEN_KEY_RIGHT_BRACKET);
    EXPECT_EQ(S().mission_is_campaign, 0);
    // The raw string needs its own delimiter x, because the text itself contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    EXPECT_EQ(SentCount(R"x("mission":"Hydra, mission 1 (replay)")x"), 1);
}

TEST_F(LobbyScreenTest, MessagesOfTheWing) {
    // A joiner whose host has no name is told it is on the host's wing.
    Say(R"({"t":"joined","code":"ABCD","seat":1})");
    // The host's name is empty, so the greeting has to do without it instead of showing a gap in
    // the sentence.
    Say(Players(R"({"seat":0,"name":"","ready":true},{"seat":1,"name":"Tester","ready":false})"));
    Frame();
    EXPECT_STREQ(S().message, "You're on the host's wing.");
    EXPECT_EQ(S().focus, LOBBY_ITEM_READY);
    // The same list with one pilot more. Joins and departures are not announced by the lobby here;
    // the screen finds them by comparing the new list with the one before, so a Frame is needed
    // between two lists.
    Say(Players(R"({"seat":0,"name":"","ready":true},{"seat":1,"name":"Tester","ready":false},)"
                R"({"seat":2,"name":"Nova","ready":false})"));
    Frame();
    EXPECT_STREQ(S().message, "Nova joined the wing.");
    Say(Players(R"({"seat":0,"name":"","ready":true},{"seat":1,"name":"Tester","ready":false})"));
    Frame();
    EXPECT_STREQ(S().message, "Nova left the wing.");
    EXPECT_EQ(S().message_kind, LOBBY_INFO);
    // R marks ready; the lobby's error shows in red; a kick returns to the browse page.
    g_sent.clear();
    Key(SCREEN_KEY_R);
    EXPECT_EQ(SentCount(R"("ready","ready":true)"), 1);
    // The lobby's own words are put in a sentence and given their full stop by the screen.
    Say(R"({"t":"error","text":"slow down"})");
    Frame();
    EXPECT_STREQ(S().message, "The lobby says: slow down.");
    EXPECT_EQ(S().message_kind, LOBBY_ERROR);
    // The kick is enough to leave the wing: the next update goes back to the browse page and the
    // message says why.
    Say(R"({"t":"kicked"})");
    Frame();
    EXPECT_STREQ(S().message, "The host took you off the wing.");
    EXPECT_EQ(S().page, LOBBY_PAGE_BROWSE);
}

TEST_F(LobbyScreenTest, GameRowsRefuseFullAndFlyingWings) {
    Say(R"({"t":"games","games":[{"code":"FULL","host":"A","players":4,"max":4,"state":"open"},)"
        R"({"code":"FLYS","host":"B","players":2,"max":4,"state":"flying"},)"
        R"({"code":"OPEN","host":"","players":1,"max":4,"state":"open"}]})");
    Frame();
    g_sent.clear();
    const struct {
        int row;
        const char* message;
        int joins;
    } cases[] = {{0, "That wing is full.", 0},
                 {1, "That wing is in flight. Try again when it's back.", 0},
                 {2, "Joining the host's wing...", 1}};
    for (const auto& c : cases) {
        // The action is run directly, as a click on a disabled row would do nothing. The action
        // therefore has to check the wing itself and give the reason.
        lobby_do_action(LOBBY_ITEM_ROW + c.row);
        EXPECT_STREQ(S().message, c.message) << c.row;
        EXPECT_EQ(SentCount(R"("join","code":"OPEN")"), c.joins) << c.row;
    }
    EXPECT_EQ(lobby_find_item(LOBBY_ITEM_ROW)->enabled, 0);
    EXPECT_EQ(lobby_find_item(LOBBY_ITEM_ROW + 2)->enabled, 1);
}

TEST_F(LobbyScreenTest, LaunchWaitsForEveryPilotReadyAndLinked) {
    HostWith({"Tester", "Wing"});
    Frame();
    EXPECT_EQ(lobby_can_launch(), 0) << "the joiner is not ready";
    // Run directly again: the action must refuse by itself and not rely on the button being
    // disabled.
    lobby_do_action(LOBBY_ITEM_LAUNCH);
    EXPECT_EQ(g_launches, 0);
    HostWith({"Tester", "Wing"}, true);
    EXPECT_EQ(lobby_can_launch(), 0) << "ready, but not linked";
    // Links are indexed by seat, so this is the joiner's. A link passed on by the lobby is good
    // enough to launch, just as a direct one is.
    g_coopnet.links[1].link_state = COOPNET_THROUGH_LOBBY;
    EXPECT_EQ(lobby_can_launch(), 1);
    Frame();
    EXPECT_EQ(lobby_find_item(LOBBY_ITEM_LAUNCH)->enabled, 1);
    Button(SCREEN_PAD_X);
    EXPECT_EQ(g_launches, 1);
    // The launch gets the mission the screen was set to, which is still the campaign's position,
    // since nothing was stepped.
    EXPECT_EQ(g_launch_series, 2);
    EXPECT_EQ(g_launch_mission, 1);
}

TEST_F(LobbyScreenTest, TheTestDriverLaunchesOnlyWhenTheWingIsReadyAndLinked) {
    // The driver's settings are written directly, without the environment variables, and its start
    // time is set to now so that the first wait can be measured.
    S().auto_mode = LOBBY_AUTO_HOST;
    S().auto_pilots = 2;
    S().auto_ms = screen_now_ms();
    lobby_update();
    EXPECT_EQ(SentCount("\"host\""), 0) << "not before 1.5 s";
    Wait(1501);
    lobby_update();
    EXPECT_EQ(SentCount("\"host\""), 1);
    // Gives the answer the lobby would send to the request to host; only the captured connection
    // is there to receive it.
    HostWith({"Tester"});
    lobby_update();
    // More than the driver's three seconds in the game, so time is no longer what holds the launch
    // back and the missing condition has to be.
    Wait(4000);
    lobby_update();
    EXPECT_EQ(g_launches, 0) << "one pilot of the two wanted";
    HostWith({"Tester", "Wing"});
    lobby_update();
    Wait(4000);
    lobby_update();
    EXPECT_EQ(g_launches, 0) << "the joiner is not ready";
    HostWith({"Tester", "Wing"}, true);
    lobby_update();
    EXPECT_EQ(g_launches, 0) << "not linked";
    g_coopnet.links[1].link_state = COOPNET_DIRECT;
    // With the last condition met the launch comes on the very next update, and the one after it
    // must not launch again although the conditions still hold.
    lobby_update();
    EXPECT_EQ(g_launches, 1);
    lobby_update();
    EXPECT_EQ(g_launches, 1) << "once";
}

TEST_F(LobbyScreenTest, TheTestDriverWaitsThreeSecondsInTheGame) {
    S().auto_mode = LOBBY_AUTO_HOST;
    S().auto_pilots = 2;
    HostWith({"Tester", "Wing"}, true);
    g_coopnet.links[1].link_state = COOPNET_DIRECT;
    // The first update that sees the game starts the three seconds. At 2999 ms nothing happens; 2
    // ms later the launch is made.
    lobby_update();
    Wait(2999);
    lobby_update();
    EXPECT_EQ(g_launches, 0);
    Wait(2);
    lobby_update();
    EXPECT_EQ(g_launches, 1);
}

// For a run through the campaign the host's driver presses the mission arrows before it
// launches (a replay apart from its campaign), once a game; a number out of its range, or no
// number, presses nothing.
TEST_F(LobbyScreenTest, TheTestDriverStepsTheMissionBeforeItLaunches) {
    // Counted from Orion's mission 2, {2, 1}: two steps on are {3, 0} and {3, 1}; three back are
    // {2, 0}, {1, 2} and {1, 1}. The last three cases must launch the position they started from.
    const struct {
        const char* steps;
        int series, mission;
        const char* sent; // the mission text the lobby was given last
    } cases[] = {
        {"2", 3, 1, "Hydra, mission 2 (replay)"}, {"-1", 2, 0, "Orion, mission 1 (replay)"},
        {"-3", 1, 1, "Vega, mission 2 (replay)"}, {"0", 2, 1, nullptr},
        {"65", 2, 1, nullptr},                    {"1x", 2, 1, nullptr},
    };
    S().open = 0;
    ScopedEnv host("SR1_PRISM_LOBBY_AUTO", "host");
    for (const auto& c : cases) {
        SetUp();
        // SetUp marks the screen as open, while here it is begin that has to open it with the
        // driver's settings.
        S().open = 0;
        ScopedEnv steps("SR1_PRISM_LOBBY_AUTO_STEPS", c.steps);
        lobby_screen_begin(nullptr);
        Wait(1501);
        lobby_update(); // hosts on the campaign's position, Orion 2
        HostWith({"Tester", "Wing"}, true);
        g_coopnet.links[1].link_state = COOPNET_DIRECT;
        lobby_update();
        // These updates come before the wait so that the driver has seen the wing and its three
        // seconds are running.
        lobby_update();
        Wait(3001);
        lobby_update();
        EXPECT_EQ(g_launches, 1) << c.steps;
        EXPECT_EQ(g_launch_series, c.series) << c.steps;
        EXPECT_EQ(g_launch_mission, c.mission) << c.steps;
        if (c.sent) {
            ASSERT_FALSE(g_sent.empty());
            // The mission is the last thing sent, so the other pilots know the final choice before
            // the launch and no further step follows it.
            EXPECT_EQ(g_sent.back(), std::string(R"({"t":"mission","mission":")") + c.sent + "\"}")
                << c.steps;
        } else {
            EXPECT_EQ(SentCount(R"("t":"mission")"), 0) << c.steps;
        }
        lobby_screen_end();
    }
}

// Its sorties flown, the driver neither launches nor says ready on the screen a sortie
// reopened: it shows the result for a moment and closes the screen, keeping the seat.
TEST_F(LobbyScreenTest, TheTestDriverGoesBackToTheBaseOnceItsSortiesCameBack) {
    for (const char* mode : {"host", "join"}) {
        SetUp();
        S().open = 0;
        ScopedEnv driver("SR1_PRISM_LOBBY_AUTO", mode);
        ScopedEnv sorties("SR1_PRISM_LOBBY_AUTO_SORTIES", "1");
        const bool host = std::string(mode) == "host";
        // Takes a seat in the way the mode needs: as a host with a pilot who is ready and linked,
        // or as the second pilot on another's wing. It is used both before and after the sortie.
        auto seat = [&] {
            if (host) {
                HostWith({"Tester", "Wing"}, true);
                g_coopnet.links[1].link_state = COOPNET_DIRECT;
            } else {
                Say(R"({"t":"joined","code":"ABCD","seat":1})");
                Say(Players(R"({"seat":0,"name":"Lead","ready":true},{"seat":1,"name":"Tester"})"));
            }
        };
        // Before its sortie: the driver flies it.
        lobby_screen_begin(nullptr);
        seat();
        // Three rounds of just over three seconds are enough for the driver's waits, so by the end
        // it has done what it means to do.
        for (int i = 0; i < 3; ++i) {
            lobby_update();
            Wait(3001);
        }
        EXPECT_EQ(g_launches, host ? 1 : 0) << mode;
        EXPECT_EQ(SentCount(R"("t":"ready")") > 0, !host) << mode;
        lobby_screen_end();

        // Back from it, on a wing that could fly again.
        g_sent.clear();
        // The result waiting to be shown is what marks this opening as the return from a sortie.
        // The wing is ready and linked again, so only the count of sorties can hold the driver
        // back.
        g_result = "Back from Orion, mission 2.";
        lobby_screen_begin(nullptr);
        seat();
        lobby_update();
        // A pass returns 1 while the screen is to stay open and 0 when it is to close.
        EXPECT_EQ(lobby_screen_pass(nullptr), 1) << mode << ": the result shows a moment";
        Wait(1501);
        lobby_update();
        EXPECT_EQ(lobby_screen_pass(nullptr), 0) << mode << ": back to the base";
        // The count is not cleared between the two halves, so the host's single launch is still
        // the one from before.
        EXPECT_EQ(g_launches, host ? 1 : 0) << mode;
        EXPECT_EQ(SentCount(R"("t":"ready")"), 0) << mode;
        EXPECT_EQ(SentCount(R"("t":"leave")"), 0) << mode << ": the seat is kept";
        lobby_screen_end();
    }
}

TEST_F(LobbyScreenTest, TheStickFiresOnceUntilItComesBack) {
    const struct {
        float l, t, r, b;
    } row[] = {{0, 0, 10, 10}, {100, 0, 110, 10}, {200, 0, 210, 10}};
    auto board = [&] {
        lobby_clear_items();
        // The numbers start at 2 because 1 is the close button, which focus moves treat
        // differently.
        for (int i = 0; i < 3; ++i)
            lobby_register_item(2 + i, row[i].l, row[i].t, row[i].r, row[i].b, 1);
    };
    board();
    S().focus = 2;
    // A push counts beyond 20000, so 20000 does nothing and 20001 moves from 2 to 3. After that
    // the stick has to come back under 9000 before it counts again: 9000 is not enough, 8999 is.
    // The gap between the two limits keeps a trembling stick from moving the focus several times.
    const struct {
        int value, focus;
    } pushes[] = {{20000, 2}, {20001, 3}, {32767, 3}, {9000, 3},
                  {32767, 3}, {8999, 3},  {-32768, 2}, {0, 2}, {25000, 3}};
    for (const auto& p : pushes) {
        ScreenEvent e = {};
        e.type = SCREEN_EVENT_PAD_AXIS;
        e.axis = SCREEN_AXIS_LEFT_X;
        e.value = p.value;
        Event(e);
        EXPECT_EQ(S().focus, p.focus) << p.value;
    }
    // The mode follows the last device used, 1 for the pad and 0 for the keyboard.
    EXPECT_EQ(S().input_mode, 1);
    Key(SCREEN_KEY_LEFT);
    EXPECT_EQ(S().input_mode, 0);
}

TEST_F(LobbyScreenTest, F9OpensOnlyWhereARoomPolledLately) {
    ScreenEvent down = {};
    down.type = SCREEN_EVENT_KEY_DOWN;
    down.key = SCREEN_KEY_F9;
    ScreenEvent up = down;
    up.type = SCREEN_EVENT_KEY_UP;
    ScreenEvent other = down;
    other.key = SCREEN_KEY_F5;
    S().open = 0;
    g_recent = 0;
    // The decision is 0 to leave the key to the game, 1 to swallow it and 2 to swallow it and open
    // the screen.
    EXPECT_EQ(lobby_open_key_decision(down), 0) << "no room polled: the game has it";
    EXPECT_EQ(lobby_open_key_decision(up), 0);
    g_recent = 1;
    EXPECT_EQ(lobby_open_key_decision(down), 2);
    // Without this the game would get the release of a key whose press it never saw.
    EXPECT_EQ(lobby_open_key_decision(up), 1) << "its key-up is consumed too";
    down.repeat = 1;
    // A held key repeats; the repeats are swallowed, so they neither open the screen a second time
    // nor reach the game.
    EXPECT_EQ(lobby_open_key_decision(down), 1);
    EXPECT_EQ(lobby_open_key_decision(other), 0);
}

TEST_F(LobbyScreenTest, OpeningShowsTheSortiesResult) {
    S().open = 0;
    const struct {
        const char* text;
        int kind;
    } cases[] = {{"Back from Orion, mission 2.", LOBBY_GOOD},
                 {"The mission counted in your campaign.", LOBBY_GOOD},
                 {"The sortie was called off.", LOBBY_WARNING}};
    for (const auto& c : cases) {
        // The colour of the message follows from the text itself: a sortie that was called off is
        // shown as a warning, the other two as good news. The text is cleared once taken, so the
        // next opening does not show it again.
        g_result = c.text;
        lobby_screen_begin(nullptr);
        EXPECT_STREQ(S().message, c.text);
        EXPECT_EQ(S().message_kind, c.kind) << c.text;
        EXPECT_EQ(g_result, nullptr) << "cleared";
        lobby_screen_end();
    }
}

} // namespace
