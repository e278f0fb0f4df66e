// The test lobby itself, which every co-op test trusts, spoken to by a bare WebSocket client
// (tests/support/lobby_client.h) in a fresh network namespace: a pilot seated anew is not
// ready, a launch's object goes on whole, a signal goes on only with an object, and signals and
// relay frames only between the host and a joiner.
#include "tests/support/background.h"
#include "tests/support/coop_network.h"
#include "tests/support/lobby_client.h"
#include "tests/support/net_namespace.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TestLobby, PilotSeatedAnewIsNotReady) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    // How the pilot lost the seat: let go by the host, or the host's game closed.
    for (const std::string how : {"kick", "close"}) {
        Pilot host(port, "Host"), wing(port, "Wing");
        ASSERT_TRUE(host.client.open() && wing.client.open());
        const std::string code = HostGame(host);
        JoinGame(wing, code);
        wing.client.Send(R"({"t":"ready","ready":true})");
        ASSERT_NE(wing.client.NextStartingWith(R"({"t":"players")")
                      .find(R"({"seat":1,"name":"Wing","ready":true)"),
                  std::string::npos)
            << how;
        std::string again = code;
        if (how == "kick") {
            host.client.Send(R"({"t":"kick","seat":1})");
            EXPECT_EQ(wing.client.NextStartingWith(R"({"t":"kicked")"), R"({"t":"kicked"})");
        } else {
            host.client.Send(R"({"t":"leave"})");
            EXPECT_EQ(wing.client.NextStartingWith(R"({"t":"closed")"), R"({"t":"closed"})");
            Pilot other(port, "Other");
            again = HostGame(other);
            const std::string players = JoinGame(wing, again);
            EXPECT_NE(players.find(R"({"seat":1,"name":"Wing","ready":false)"), std::string::npos)
                << how << ": " << players;
            continue;
        }
        const std::string players = JoinGame(wing, again);
        EXPECT_NE(players.find(R"({"seat":1,"name":"Wing","ready":false)"), std::string::npos)
            << how << ": " << players;
    }
}

TEST(TestLobby, LaunchObjectGoesOnWholeWithBracesInItsStrings) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    Pilot host(port, "Host"), wing(port, "Wing");
    JoinGame(wing, HostGame(host));
    for (const std::string data :
         {R"({"m":"a}b","n":{"k":1}})", R"({"q":"x\"}{","r":2})", R"({"s":"}}}"})"}) {
        host.client.Send(R"({"t":"start","data":)" + data + "}");
        EXPECT_EQ(wing.client.NextStartingWith(R"({"t":"start")"),
                  R"({"t":"start","data":)" + data + "}");
        host.client.Send(R"({"t":"reopen"})");
    }
}

TEST(TestLobby, SignalsAndRelayFramesOnlyBetweenHostAndJoinerAndOnlyWhole) {
    RUN_IN_FRESH_NET_NAMESPACE();
    TempDir dir;
    Background lobby(dir, "lobby", {BuiltProgram("sr1-test-lobby")});
    const int port = LobbyPort(lobby);
    ASSERT_GT(port, 0) << lobby.Errors();
    Pilot host(port, "Host"), one(port, "One"), two(port, "Two");
    const std::string code = HostGame(host);
    JoinGame(one, code);
    JoinGame(two, code);
    host.client.NextStartingWith(R"({"t":"players")"); // one's arrival
    host.client.NextStartingWith(R"({"t":"players")"); // two's
    one.client.NextStartingWith(R"({"t":"players")");  // two's arrival, at one
    // A relay frame from seat 1 to seat 2: the packet's seat byte is its sender's.
    std::string frame(1 + 40, '\0');
    frame[0] = 2;
    frame[1 + 9] = 1;
    const std::string refused[] = {R"({"t":"signal","to":0,"data":"x}"})",
                                   R"({"t":"signal","to":0,"data":5})", R"({"t":"signal","to":0})",
                                   R"({"t":"signal","to":2,"data":{"c":["127.0.0.1:9"]}})"};
    for (const std::string& m : refused)
        one.client.Send(m);
    one.client.Send(frame, false);
    // What may go on, after them: the host hears the whole signal first, seat 2 only the
    // players message the ready brings.
    one.client.Send(R"({"t":"signal","to":0,"data":{"c":["127.0.0.1:7"]}})");
    one.client.Send(R"({"t":"ready","ready":true})");
    EXPECT_EQ(host.client.NextStartingWith(R"({"t":"signal")"),
              R"({"t":"signal","from":1,"data":{"c":["127.0.0.1:7"]}})");
    bool binary = false;
    const std::string at_two = two.client.Next(&binary);
    EXPECT_FALSE(binary) << "a joiner's relay frame reached another joiner";
    EXPECT_EQ(at_two.rfind(R"({"t":"players")", 0), 0u) << at_two;
    // The host's own signals and frames still reach each joiner.
    frame[0] = 2;
    frame[1 + 9] = 0;
    host.client.Send(frame, false);
    EXPECT_EQ(two.client.Next(&binary).size(), frame.size());
    EXPECT_TRUE(binary);
}

} // namespace
