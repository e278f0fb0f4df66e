// End to end: a co-op sortie flown from the sample campaign by two real sr1-prism processes, in a
// fresh network namespace with the test lobby and coturn's STUN on loopback, on the test clock,
// each PC with a fixed seed of its own. Each, in its own copy of the sample set, starts a new
// campaign (the joiner's pilot with a name of his own), saves it in the barracks' first bunk and
// opens the lobby there with F9; the lobby's test driver hosts (stepping to a mission the host's
// campaign doesn't stand at, so that the sortie counts in neither campaign) or joins, says ready
// and launches. Both fly it through the campaign's own mission sequence until the host ejects;
// the lobby opens again by itself with the sortie's result, the driver goes back to the base,
// and each pilot walks from the bar to the barracks, saves over the same bunk and leaves through
// the airlock. Each SAVEGAME.WLD is then as it was before the sortie but for the pilot's credit:
// one mission more and the kills flown.
#include "campaign/saved_games.h"
#include "tests/support/background.h"
#include "tests/support/coop_network.h"
#include "tests/support/net_namespace.h"
#include "tests/support/sample_set.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// A PC is stuck when it printed nothing for longer than the game ever waits in silence (15 s
// for the lobby, 60 s for a step of the flight); the cap only ends a run that never stops.
constexpr int kStallMs = 75000;
constexpr int kCapMs = 180000;
constexpr int kEndMs = 60000; // from the word to go home to the program's end

constexpr int kPlayerPilot = 8; // the roster's ninth pilot is the player

// A new campaign (a press ends the intro, S, K ends the simulator's board; the joiner's pilot
// types a name of his own over the one offered once his qualifying run is over), the bar's
// door to the barracks, the first bunk saved as BLUE, and F9 in the barracks.
std::string ToTheLobby(bool own_name) {
    std::string script = "1200 key Return;300 key s;";
    if (own_name) {
        script += "12500 key Left_Ctrl;";
        for (int i = 0; i < 5; ++i)
            script += "100 key Backspace;";
        script += TypeKeys("nova") + "100 key Return;";
        for (int i = 0; i < 8; ++i)
            script += "100 key Backspace;";
        script += TypeKeys("ace") + "100 key Return;1500 key k;";
    } else {
        script += "12000 key k;";
    }
    return script + "2500 click 300,90;3000 click 123,91;1400 move 123,91;" + TypeKeys("BLUE") +
           "500 key Return;2000 key F9;";
}
// Back from the sortie, once the lobby has gone (the script waits for the test's word): the bar's
// door, the first bunk saved over (Y to replace BLUE, Return on the name it offers), then out
// through the airlock.
const std::string kHome =
    "0 wait input;2500 click 300,90;3000 click 123,91;1500 key y;1400 key Return;"
    "2000 click 233,57;1500 key y";

struct Pc {
    std::string home, gamedat;
    std::unique_ptr<Background> process;
    std::string saved_before; // SAVEGAME.WLD while the sortie is flown
    ProgramRun run;
};

// `prefix`'s line on the PC's standard error, waiting for it; fails the test when it never came.
std::string AwaitLine(Pc& pc, const std::string& prefix, const char* who) {
    const Background::LineWait wait = pc.process->AwaitErrorLine(prefix, {}, kStallMs, kCapMs);
    EXPECT_NE(wait.line, "") << who << ": no \"" << prefix << "\": " << wait.why << "\n"
                             << pc.process->Errors();
    return wait.line;
}

// The number a line carries after `prefix` (-1 when none).
int NumberAfter(const std::string& log, const std::string& prefix) {
    const size_t at = log.find(prefix);
    int n = -1;
    if (at != std::string::npos) std::sscanf(log.c_str() + at + prefix.size(), "%d", &n);
    return n;
}

// A saved game's file with the credit of one mission of `kills` given to the player of its first
// slot: the two counts of its ninth pilot, as the game stores a pilot (surname and call sign of
// 14 bytes, then reserved, rank, missions, kills and reserved, little-endian 16-bit).
std::string WithCredit(std::string file, int kills) {
    auto add = [&](size_t at, int n) {
        const int value = int16_t(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8) + n;
        file[at] = char(value & 0xFF);
        file[at + 1] = char((value >> 8) & 0xFF);
    };
    const size_t pilot = SAVE_AT_ROSTER + kPlayerPilot * SAVE_PILOT_BYTES;
    add(pilot + 32, 1);
    add(pilot + 34, kills);
    return file;
}

// Where two files of one length differ ("" when nowhere): the count and the first offsets.
std::string Differences(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return "the lengths differ";
    std::string at;
    int count = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && ++count <= 8) at += " " + std::to_string(i);
    return count == 0 ? "" : std::to_string(count) + " bytes differ, at" + at;
}

TEST(CoopCampaignEndToEnd, TwoPilotsFlyASortieFromTheirCampaignsAndFindThemAsTheyLeftThem) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    auto stun = StartStun(dir);
    ASSERT_TRUE(stun) << "coturn (turnserver) is missing or never listened";
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();

    Pc pcs[2];
    for (int i = 0; i < 2; ++i) {
        Pc& pc = pcs[i];
        pc.home = dir / ("pc" + std::to_string(i));
        std::string error;
        ASSERT_TRUE(CopySampleSet(pc.home, &error)) << error;
        pc.gamedat = pc.home + "/SR1/GAMEDAT";
        ScriptedRun run;
        // The host's presses of Ctrl+E come once it flies, on the word of the test.
        run.script =
            ToTheLobby(i == 1) + (i == 0 ? "0 wait input;" + EjectKeys(12, 2000) : "") + kHome;
        run.dump_dir = "";
        // Each PC draws from a seed of its own, as two PCs do; the sortie flies on the host's.
        run.env = {"SR1_PRISM_TEST_CLOCK=1",
                   "SR1_PRISM_FLIGHT_SEED=" + std::to_string(i + 1),
                   "SR1_PRISM_WINDOW=320x200",
                   "XDG_DATA_HOME=" + pc.home,
                   "SR1_PRISM_LOBBY=" + LobbyAddress(port),
                   "SR1_PRISM_STUN=" + StunAddress(),
                   std::string("SR1_PRISM_COOP_NAME=") + (i == 0 ? "Host" : "Wing"),
                   std::string("SR1_PRISM_LOBBY_AUTO=") + (i == 0 ? "host" : "join"),
                   "SR1_PRISM_LOBBY_AUTO_SORTIES=1"};
        run.env.push_back(i == 0 ? "SR1_PRISM_LOBBY_AUTO_STEPS=1" : "SR1_PRISM_FREE_CALLSIGN=1");
        pc.process = std::make_unique<Background>(
            dir, "pc" + std::to_string(i), std::vector<std::string>{BuiltProgram("sr1-prism")},
            ScriptedEnvironment(run), pc.gamedat);
    }
    Pc &host = pcs[0], &wing = pcs[1];

    // Both saved before they met in the lobby: their games as the sortie leaves them.
    if (AwaitLine(host, "flight: series 1 mission 1,", "the host").empty()) return;
    for (Pc& pc : pcs)
        pc.saved_before = ReadFile(pc.gamedat + "/" + SAVE_FILE_NAME);
    ASSERT_TRUE(host.process->Send("\n"));
    for (Pc* pc : {&host, &wing}) {
        const char* who = pc == &host ? "the host" : "the joiner";
        if (AwaitLine(*pc, "lobby: autopilot goes back to the base", who).empty()) return;
        ASSERT_TRUE(pc->process->Send("\n"));
    }
    for (Pc& pc : pcs) {
        pc.run.status = pc.process->Wait(kEndMs);
        pc.run.timed_out = pc.run.status == -1;
        pc.run.errors = pc.process->Errors();
        pc.run.output = pc.process->Output();
        ExpectCleanExit(pc.run);
    }
    const std::string &host_log = host.run.errors, &wing_log = wing.run.errors;
    // Two campaigns of their own, and the simulator's draws of each PC its own.
    EXPECT_NE(host_log.find("New pilot: Rered, call sign Vizozor.\n"), std::string::npos);
    EXPECT_NE(wing_log.find("New pilot: nova, call sign ace.\n"), std::string::npos);

    // The sortie: the host's replay of the series' second mission, flown apart by both.
    const int number = NumberAfter(host_log, "co-op: launching {\"sortie\":");
    ASSERT_GT(number, 0) << host_log;
    const std::string sortie = "co-op: sortie " + std::to_string(number);
    ExpectInOrder(host_log,
                  {"lobby: open\n", "lobby: autopilot picks Zede System, mission 2 (replay)\n",
                   "lobby: autopilot launches\n",
                   sortie + ": Zede System, mission 2; 2 pilots, this PC flies pilot 0\n",
                   "flight: series 1 mission 1,", ": the player ejected\n"});
    ExpectInOrder(wing_log, {"lobby: open\n", "lobby: autopilot says ready\n",
                             sortie + ": Zede System, mission 2; 2 pilots, this PC flies pilot 1\n",
                             "flight: series 1 mission 1,", ": the player ejected\n"});
    EXPECT_EQ(NumberAfter(host_log, "flight: ended at step "),
              NumberAfter(wing_log, "flight: ended at step "));
    for (const std::string* log : {&host_log, &wing_log}) {
        EXPECT_EQ(log->find("counts in this PC's campaign"), std::string::npos) << *log;
        EXPECT_EQ(log->find("Sortie: series"), std::string::npos) << "no campaign mission";
    }

    // Each pilot's credit and the results texts the reopened lobby shows, then the way home.
    const int host_kills = NumberAfter(host_log, "co-op: pilot 0's record: 1 missions, ");
    const int wing_kills = NumberAfter(wing_log, "co-op: pilot 1's record: 1 missions, ");
    ASSERT_GE(host_kills, 0) << host_log;
    ASSERT_GE(wing_kills, 0) << wing_log;
    auto kills = [](int n) {
        return n == 1 ? std::string(" 1 kill on your record.")
                      : " " + std::to_string(n) + " kills on your record.";
    };
    ExpectInOrder(host_log, {sortie + " over (2): Back from Zede System, mission 2.\n",
                             "lobby: Back from Zede System, mission 2." + kills(host_kills) + "\n",
                             "lobby: open\n", "lobby: autopilot goes back to the base\n",
                             "lobby: closed\n", "You step out of the airlock"});
    ExpectInOrder(
        wing_log,
        {sortie + " over (2): Back from Zede System, mission 2: the lead ejected.\n",
         "lobby: Back from Zede System, mission 2: the lead ejected." + kills(wing_kills) + "\n",
         "lobby: open\n", "lobby: autopilot goes back to the base\n", "lobby: closed\n",
         "You step out of the airlock"});

    // Each campaign as it was, but for the credit.
    for (int i = 0; i < 2; ++i) {
        const std::string after = ReadFile(pcs[i].gamedat + "/" + SAVE_FILE_NAME);
        ASSERT_EQ(pcs[i].saved_before.size(), size_t(SAVE_FILE_BYTES)) << "PC " << i;
        ASSERT_EQ(after.size(), size_t(SAVE_FILE_BYTES)) << "PC " << i;
        EXPECT_EQ(pcs[i].saved_before[SAVE_AT_IN_USE], 1) << "PC " << i << ": bunk 0 saved";
        EXPECT_EQ(
            Differences(after, WithCredit(pcs[i].saved_before, i == 0 ? host_kills : wing_kills)),
            "")
            << "PC " << i << " (a slot is " << SAVE_SLOT_BYTES << " bytes)";
    }
}

} // namespace
