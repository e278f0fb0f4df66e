// End to end: the real sr1-prism in renderer mode 2 ("--dx12") presents the title and a sample
// flight through the HD renderer on our GPU layer, headless on the test clock in small windows.
// The composed output dumps, read back from the renderer's back buffer, show the game's frame
// point-sampled into the letterbox (the pixel-art filter off), black bars around it (the larger
// margin on top when the spare height is odd), and the controls menu over the frame.
#include "tests/campaign/direct_flight.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Letterbox {
    int x, top, w, h;
};

Letterbox Fit(int W, int H) {
    Letterbox b;
    if (3 * W > 4 * H) {
        b.h = H;
        b.w = 4 * H / 3;
    } else {
        b.w = W;
        b.h = 3 * W / 4;
    }
    b.x = (W - b.w) / 2;
    b.top = H - (H - b.h) / 2 - b.h;
    return b;
}

// Window pixels that differ from the frame's pixel under their centre (those within 0.01 of a
// frame pixel's edge are skipped), and non-black pixels in the bars.
struct Comparison {
    int wrong_inside = 0;
    int lit_bars = 0;
};

// Counting stops once `stop_after` wrong pixels were found inside.
Comparison Compare(const BmpImage& out, const BmpImage& frame, int stop_after = 1 << 30) {
    Comparison c;
    const Letterbox b = Fit(out.width, out.height);
    for (int py = 0; py < out.height; ++py)
        for (int px = 0; px < out.width; ++px) {
            const uint32_t got = out.argb_at(px, py) & 0xFFFFFFu;
            if (px < b.x || px >= b.x + b.w || py < b.top || py >= b.top + b.h) {
                c.lit_bars += got != 0;
                continue;
            }
            const double sx = (px + 0.5 - b.x) * 320.0 / b.w, sy = (py + 0.5 - b.top) * 200.0 / b.h;
            const double fx = sx - std::floor(sx), fy = sy - std::floor(sy);
            if (fx < 0.01 || fx > 0.99 || fy < 0.01 || fy > 0.99) continue;
            c.wrong_inside += got != (frame.argb_at(int(sx), int(sy)) & 0xFFFFFFu);
            if (c.wrong_inside >= stop_after) return c;
        }
    return c;
}

// Each output dump is some frame dump of the run point-sampled into its letterbox.
int OutputsMatchingAFrame(const std::vector<BmpImage>& outputs, const std::vector<BmpImage>& frames,
                          int W, int H) {
    int matching = 0;
    for (const BmpImage& out : outputs) {
        EXPECT_EQ(out.width, W);
        EXPECT_EQ(out.height, H);
        for (const BmpImage& frame : frames) {
            const Comparison c = Compare(out, frame, 1);
            if (c.wrong_inside == 0 && c.lit_bars == 0) {
                ++matching;
                break;
            }
        }
    }
    return matching;
}

ScriptedRun RendererRun(const TempDir& dumps, int w, int h) {
    ScriptedRun run;
    run.dump_dir = dumps.path();
    run.dump_ms = 1500;
    run.dump_kinds = "frame,out";
    // The game's frame alone: with the 3D scene on, its sky fills the whole window behind the
    // frame (hd_scene_e2e_test.cpp), and the HD text redraws its HUD (hd_text_e2e_test.cpp).
    run.env = {"SR1_PRISM_PIXEL_FILTER=0", "SR1_PRISM_3D=0", "SR1_PRISM_HD_TEXT=0",
               "SR1_PRISM_WINDOW=" + std::to_string(w) + "x" + std::to_string(h)};
    run.timeout_s = 240;
    return run;
}

void ExpectRendererRan(const ProgramRun& result) {
    EXPECT_NE(result.errors.find("Direct3D 12 renderer on "), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find("using the SDL renderer"), std::string::npos) << result.errors;
}

TEST(HdRendererEndToEnd, FlightIsPointSampledIntoThe640x480Window) {
    TempDir dumps;
    ScriptedRun run = RendererRun(dumps, 640, 480);
    run.script = "6000 key =;100 key =;200 key Left;1500 key Right;1500 key Left;" + EjectKeys();
    run.env.push_back("SR1_PRISM_TEST_CLOCK=1");
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=1");
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l"},
                                          ProgramSampleGamedat(), run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    ExpectRendererRan(result);
    EXPECT_NE(result.errors.find("Flight over: "), std::string::npos) << result.errors;
    const std::vector<BmpImage> outputs = ReadFrameDumps(dumps.path(), "out-");
    const std::vector<BmpImage> frames = ReadFrameDumps(dumps.path());
    ASSERT_GE(outputs.size(), 3u) << result.errors;
    EXPECT_EQ(OutputsMatchingAFrame(outputs, frames, 640, 480), int(outputs.size()));
}

TEST(HdRendererEndToEnd, TitleIsLetterboxedInBlackAt1280x800) {
    TempDir dumps, home;
    ScriptedRun run = RendererRun(dumps, 1280, 800);
    run.script = "12000 key Return;400 key s";
    run.env.insert(run.env.end(), {"SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1",
                                   "SR1_PRISM_DEMO_NOWAIT=1", "XDG_DATA_HOME=" + home.path()});
    const ProgramRun result = RunScripted(
        {BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "w7", "s1"}, ProgramSampleGamedat(), run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    ExpectRendererRan(result);
    EXPECT_NE(result.errors.find("Title menu: a new campaign."), std::string::npos)
        << result.errors;
    const std::vector<BmpImage> outputs = ReadFrameDumps(dumps.path(), "out-");
    const std::vector<BmpImage> frames = ReadFrameDumps(dumps.path());
    ASSERT_GE(outputs.size(), 4u) << result.errors;
    // The bars stay black throughout; a fade's frame may come between two frame dumps, so one
    // or two outputs may show a frame no dump kept.
    for (const BmpImage& out : outputs)
        EXPECT_EQ(Compare(out, frames.front()).lit_bars, 0);
    EXPECT_GE(OutputsMatchingAFrame(outputs, frames, 1280, 800), int(outputs.size()) - 2);
}

TEST(HdRendererEndToEnd, OddMarginGoesOnTopAndTheControlsMenuCoversTheFrame) {
    // The program runs from a folder of its own: the menu saves the controls file beside it.
    TempDir dumps, bin;
    const std::string program = bin / "sr1-prism";
    std::error_code copy_error;
    std::filesystem::copy_file(BuiltProgram("sr1-prism"), program,
                               std::filesystem::copy_options::overwrite_existing, copy_error);
    ASSERT_FALSE(copy_error) << copy_error.message();
    ScriptedRun run = RendererRun(dumps, 1000, 801);
    // Fly a while, open the controls menu (F10) over the flight, close it, eject.
    run.script = "6000 key =;3000 key F10;3000 key Escape;500 key Left;" + EjectKeys();
    run.env.push_back("SR1_PRISM_TEST_CLOCK=1");
    run.env.push_back("SR1_PRISM_FLIGHT_SEED=1");
    const ProgramRun result =
        RunScripted({program, "--dx12", "Kzfguc", "l"}, ProgramSampleGamedat(), run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    ExpectRendererRan(result);
    EXPECT_NE(result.errors.find("controls: menu open"), std::string::npos) << result.errors;
    const std::vector<BmpImage> outputs = ReadFrameDumps(dumps.path(), "out-");
    const std::vector<BmpImage> frames = ReadFrameDumps(dumps.path());
    ASSERT_GE(outputs.size(), 4u) << result.errors;
    int plain = 0, menus = 0;
    for (const BmpImage& out : outputs) {
        ASSERT_EQ(out.width, 1000);
        ASSERT_EQ(out.height, 801);
        // 1000 x 750 with 26 rows above and 25 below.
        bool bars_black = true;
        for (int x = 0; x < 1000; x += 5)
            for (int y : {0, 25, 776, 800})
                bars_black = bars_black && (out.argb_at(x, y) & 0xFFFFFFu) == 0;
        EXPECT_TRUE(bars_black);
        int least_wrong = 1 << 30;
        for (const BmpImage& frame : frames)
            least_wrong = std::min(least_wrong, Compare(out, frame, 20001).wrong_inside);
        if (least_wrong == 0) ++plain;
        if (least_wrong > 20000) ++menus; // the menu's page over the game's frame
    }
    EXPECT_GE(plain, 2) << "output dumps of the flight itself";
    EXPECT_GE(menus, 1) << "output dumps with the controls menu over the frame";
}

// SR1_PRISM_TEST_GPU_FAULT on the test clock: the real program meets each GPU fault, says so in
// the words of the call that failed, and the flight goes on to its end, shown by the SDL renderer
// where the HD renderer cannot go on.
TEST(HdRendererEndToEnd, EachGpuFaultFallsBackAndSaysWhy) {
    const struct {
        const char* fault;
        std::vector<std::string> lines;
        bool falls_back;
    } cases[] = {
        {"create",
         {"Direct3D 12: D3D12CreateDevice failed (SDL_GL_CreateContext: failed (injected))\n",
          "Direct3D 12 unavailable; using the SDL renderer.\n"},
         true},
        {"pipeline",
         {" failed (glCreateProgram (", ": failed (injected))\n",
          "Direct3D 12 unavailable; using the SDL renderer.\n"},
         true},
        {"present",
         {"Direct3D 12: Present failed (SDL_GL_SwapWindow: failed (injected))\n",
          "Direct3D 12: a frame failed and the renderer cannot go on; using the SDL renderer.\n"},
         true},
        {"lost",
         {"Direct3D 12: Present failed (SDL_GL_SwapWindow: the device was lost (injected))\n",
          "Direct3D 12: device removed failed (SDL_GL_SwapWindow: the device was lost "
          "(injected))\n",
          "Direct3D 12: the device was lost; using the SDL renderer.\n"},
         true},
        {"readback",
         {"Direct3D 12: read back failed (glReadPixels (back buffer): failed (injected))\n"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        TempDir dumps;
        ScriptedRun run = RendererRun(dumps, 640, 480);
        run.script = "6000 key =;" + EjectKeys();
        run.env.push_back("SR1_PRISM_TEST_CLOCK=1");
        run.env.push_back("SR1_PRISM_FLIGHT_SEED=1");
        run.env.push_back(std::string("SR1_PRISM_TEST_GPU_FAULT=") + c.fault);
        const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l"},
                                              ProgramSampleGamedat(), run);
        ASSERT_FALSE(result.timed_out) << result.errors;
        ExpectCleanExit(result);
        EXPECT_NE(result.errors.find(std::string("SR1_PRISM_TEST_GPU_FAULT=") + c.fault + ": "),
                  std::string::npos)
            << result.errors;
        for (const std::string& line : c.lines)
            EXPECT_NE(result.errors.find(line), std::string::npos) << line << result.errors;
        EXPECT_EQ(result.errors.find("using the SDL renderer") != std::string::npos, c.falls_back)
            << result.errors;
        EXPECT_EQ(result.errors.find("using the SDL renderer",
                                     result.errors.find("using the SDL renderer") + 1),
                  std::string::npos)
            << "said once: " << result.errors;
        EXPECT_NE(result.errors.find("Flight over: "), std::string::npos) << result.errors;
        // The frames go on being shown, by whichever renderer is left.
        const std::vector<BmpImage> outputs = ReadFrameDumps(dumps.path(), "out-");
        const std::vector<BmpImage> frames = ReadFrameDumps(dumps.path());
        ASSERT_GE(outputs.size(), 3u) << result.errors;
        EXPECT_GE(OutputsMatchingAFrame(outputs, frames, 640, 480), int(outputs.size()) - 1);
    }
}

} // namespace
