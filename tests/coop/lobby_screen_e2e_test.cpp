// The lobby screen for real, in a fresh network namespace: two processes of sr1-lobby-screen
// (the platform as the game starts it, the screen over it) meet in the test lobby with coturn
// as their STUN server, driven by scripted keys alone: the host turns on "Private game" and
// hosts, the other types the host's code and joins, says ready, and the host launches. Their
// screen dumps are read back and the frame's geometry checked in them.
#include "coop/lobby_draw.h"
#include "tests/support/background.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/coop_network.h"
#include "tests/support/net_namespace.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 960, kHeight = 600; // the game's own window
// A screen is stuck when it printed nothing for this long: it redraws and logs its steps well
// within it. The cap ends one that never stops printing.
constexpr int kStallMs = 20000;
constexpr int kCapMs = 60000;

// Waits for a file the screen writes (a page's picture: the page has been drawn) while the
// screen runs; false when it ended first or the file did not come within kStallMs.
bool AwaitFile(Background& screen, const std::string& path) {
    const auto start = std::chrono::steady_clock::now();
    while (!std::filesystem::exists(path)) {
        const auto waited = std::chrono::steady_clock::now() - start;
        if (screen.Ended() || waited > std::chrono::milliseconds(kStallMs)) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<std::string> ScreenEnv(const TempDir& dir, int port, const std::string& name,
                                   const std::string& script) {
    return {"SR1_PRISM_LOBBY=" + LobbyAddress(port),
            "SR1_PRISM_STUN=" + StunAddress(),
            "SR1_PRISM_COOP_NAME=" + name,
            "SR1_PRISM_LOBBY_DUMP=" + (dir / name),
            "SR1_PRISM_WINDOW=" + std::to_string(kWidth) + "x" + std::to_string(kHeight),
            "SR1_PRISM_AUTOSCRIPT=" + script,
            "SR1_PRISM_LOBBY_AUTO="};
}

int Brightness(uint32_t argb) {
    return int((argb >> 16) & 0xFF) + int((argb >> 8) & 0xFF) + int(argb & 0xFF);
}

// The frame where the layout puts it: the highlight along the panel's top edge, its border at
// the left and the right at half height, the divider under the header. Each is a line brighter
// than the pixels two away on both sides.
void ExpectFrameGeometry(const std::string& path) {
    BmpImage image;
    std::string error;
    ASSERT_TRUE(ReadBmpFile(path, &image, &error)) << path << ": " << error;
    ASSERT_EQ(image.width, kWidth) << path;
    ASSERT_EQ(image.height, kHeight) << path;
    ASSERT_EQ(image.bits_per_pixel, 24) << path;
    const LobbyFrameLayout f = lobby_frame_layout(kWidth, kHeight);
    auto ridge_row = [&](int x, int y) {
        const int here = Brightness(image.argb_at(x, y));
        return here > Brightness(image.argb_at(x, y - 2)) &&
               here > Brightness(image.argb_at(x, y + 2));
    };
    auto ridge_column = [&](int x, int y) {
        const int here = Brightness(image.argb_at(x, y));
        return here > Brightness(image.argb_at(x - 2, y)) &&
               here > Brightness(image.argb_at(x + 2, y));
    };
    const int middle_x = kWidth / 2, middle_y = kHeight / 2;
    EXPECT_TRUE(ridge_row(middle_x, int(f.panel.top) + 1)) << path << ": the top highlight";
    EXPECT_TRUE(ridge_column(int(std::floor(f.panel.left)), middle_y)) << path << ": left edge";
    EXPECT_TRUE(ridge_column(int(std::floor(f.panel.right - 1)), middle_y))
        << path << ": right edge";
    const int divider_y = int(f.header_y + 2 * f.unit);
    EXPECT_TRUE(ridge_row(int(f.content.left) + 10, divider_y)) << path << ": header divider";
    EXPECT_TRUE(ridge_row(int(f.content.right) - 10, divider_y)) << path << ": header divider";
    // Outside the panel's shadow only the backdrop shows: darker than the panel's top.
    EXPECT_LT(Brightness(image.argb_at(5, middle_y)), 60) << path;
}

// What the screens meet through: coturn's STUN and the test lobby, on loopback.
struct Meeting {
    explicit Meeting(const TempDir& dir)
        : stun(StartStun(dir)), lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")}),
          port(LobbyPort(lobby)) {}
    std::unique_ptr<Background> stun;
    Background lobby;
    int port;
};

#define START_MEETING(meeting, dir)                                                                \
    Meeting meeting(dir);                                                                          \
    ASSERT_TRUE(meeting.stun) << "coturn (turnserver) is missing or never listened";               \
    ASSERT_GT(meeting.port, 0) << meeting.lobby.Errors()

TEST(LobbyScreenEndToEnd, TwoScreensHostAPrivateGameJoinByCodeAndLaunch) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    START_MEETING(meeting, dir);
    const int port = meeting.port;

    // Each screen's keys wait ("wait input") for the test's word on its standard input, given
    // when the screen shows what the keys need (the page drawn and pictured, the joiner
    // seated): no key waits on the clock for the other screen.
    // The host: on the browse page the focus starts on "HOST A GAME"; up is the private switch.
    // In the game the focus is on the launch button. Alone it would launch alone: its presses
    // begin once the joiner sits in its wing, and go on until the joiner is ready and linked
    // (a press before does nothing).
    std::string host_script =
        "0 wait input;0 key Up;200 key Return;200 key Down;200 key Return;0 wait input";
    for (int i = 0; i < 80; ++i)
        host_script += ";250 key Return";
    Background host(dir, "host", {BuiltProgram("sr1-lobby-screen"), "--hold"},
                    ScreenEnv(dir, port, "Host", host_script));
    ASSERT_TRUE(AwaitFile(host, dir / "Host-browse.bmp")) << host.Errors();
    ASSERT_TRUE(host.Send("\n"));
    const std::string hosted = "co-op net: hosted game ";
    const Background::LineWait hosting = host.AwaitErrorLine(hosted, {}, kStallMs, kCapMs);
    const std::string& line = hosting.line;
    ASSERT_FALSE(line.empty()) << hosting.why << "\n" << host.Errors();
    const std::string code = line.substr(hosted.size(), line.find(',') - hosted.size());
    ASSERT_EQ(code.size(), 8u) << "a private game's code: " << line;

    // The joiner types the code, joins with Enter and, once seated, says ready with R; its last
    // step only keeps input coming while it waits for the launch.
    Background joiner(dir, "wing", {BuiltProgram("sr1-lobby-screen")},
                      ScreenEnv(dir, port, "Wing", "0 wait input;0 text " + code.substr(0, 3) +
                                                       ";100 text " + code.substr(3) +
                                                       ";200 key Return;0 wait input;0 key r;"
                                                       "30000 key F5"));
    ASSERT_TRUE(AwaitFile(joiner, dir / "Wing-browse.bmp")) << joiner.Errors();
    ASSERT_TRUE(joiner.Send("\n"));
    const Background::LineWait seated =
        joiner.AwaitErrorLine("lobby: You're on ", {}, kStallMs, kCapMs);
    ASSERT_FALSE(seated.line.empty()) << seated.why << "\n" << joiner.Errors() << host.Errors();
    ASSERT_TRUE(AwaitFile(joiner, dir / "Wing-wing.bmp")) << joiner.Errors();
    ASSERT_TRUE(joiner.Send("\n"));
    const Background::LineWait joined =
        host.AwaitErrorLine("lobby: Wing joined the wing.", {}, kStallMs, kCapMs);
    ASSERT_FALSE(joined.line.empty()) << joined.why << "\n" << host.Errors() << joiner.Errors();
    ASSERT_TRUE(AwaitFile(host, dir / "Host-wing.bmp")) << host.Errors();
    ASSERT_TRUE(host.Send("\n"));

    const int joiner_status = joiner.Wait(40000);
    host.CloseInput(); // it leaves the game it launched
    const int host_status = host.Wait(10000);
    const std::string host_log = host.Errors(), joiner_log = joiner.Errors();
    ASSERT_EQ(host_status, 0) << host_log << joiner_log;
    ASSERT_EQ(joiner_status, 0) << joiner_log << host_log;

    for (const char* said : {"lobby: Your private game is open.", "lobby: Wing joined the wing.",
                             "lobby: launching", "lobby: closed"})
        EXPECT_NE(host_log.find(said), std::string::npos) << said << "\n" << host_log;
    for (const std::string& said : {"lobby: Joining " + code + "...", std::string("lobby: launching")})
        EXPECT_NE(joiner_log.find(said), std::string::npos) << said << "\n" << joiner_log;
    // The host's name, or "the host" when the seat list came after the seat itself.
    EXPECT_TRUE(joiner_log.find("lobby: You're on Host's wing.") != std::string::npos ||
                joiner_log.find("lobby: You're on the host's wing.") != std::string::npos)
        << joiner_log;
    EXPECT_EQ(host.Output(), "launched {\"series\":1,\"mission\":0}\n");
    EXPECT_EQ(joiner.Output(), "launched {\"series\":1,\"mission\":0}\n");

    for (const char* name : {"Host-browse.bmp", "Host-wing.bmp", "Wing-browse.bmp",
                             "Wing-wing.bmp"})
        ExpectFrameGeometry(dir / name);
}

} // namespace

// A screen whose input has run out while it is in the lobby ends the program through the quit
// path, which stops the network layer the screen started: it ends cleanly, not on a thread
// still running.
TEST(LobbyScreenEndToEnd, NoInputToComeQuitsCleanlyWithTheNetworkRunning) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    START_MEETING(meeting, dir);
    Background screen(dir, "screen", {BuiltProgram("sr1-lobby-screen")},
                      ScreenEnv(dir, meeting.port, "Alone", "1500 key F5"));
    const int status = screen.Wait(20000);
    const std::string log = screen.Errors();
    EXPECT_EQ(status, 0) << log;
    EXPECT_NE(log.find("lobby: no input can come; quitting."), std::string::npos) << log;
    EXPECT_EQ(log.find("terminate"), std::string::npos) << log;
}
