// The lobby client without a socket: the JSON readers and the cleaned texts, the collection of
// WebSocket fragments, the state machine over the lobby's messages, the players, games and
// signal messages, and the links' handling of relay frames, datagrams and the receive ring.
#include "coop/coopnet_json.h"
#include "coop/coopnet_state.h"
#include "platform/byte_order.h"
#include "tests/support/net_namespace.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The readers search flat text for a quoted key directly followed by a colon; they do not parse
// JSON. A space before the colon hides a key, a longer key ending in the same letters does not
// match, and the first of two equal keys wins.
TEST(CoopnetJson, Readers) {
    char out[80];
    struct StringCase {
        const char* text;
        const char* key;
        int found;
        const char* value;
    };
    // A backslash is dropped and the character after it kept as it is, so an escaped n comes out
    // as the letter n and not as a line break. A string cut off before its closing quote still
    // counts as found. The cases share one buffer, so a failed read must also clear what the case
    // before it left there.
    const StringCase strings[] = {
        {R"({"t":"hosted","code":"ABCD"})", "code", 1, "ABCD"},
        {R"({"t" : "hosted"})", "t", 0, ""},
        {R"({"name":"first","name":"second"})", "name", 1, "first"},
        {R"({"name":"a\"b\\c\n"})", "name", 1, "a\"b\\cn"},
        {R"({"name":7})", "name", 0, ""},
        {R"({"name":"unterminated)", "name", 1, "unterminated"},
        {R"({"xname":"no","name":"yes"})", "name", 1, "yes"},
    };
    for (const StringCase& c : strings) {
        EXPECT_EQ(coopnet_json_string(c.text, c.key, out, sizeof out), c.found) << c.text;
        EXPECT_STREQ(out, c.value) << c.text;
    }
    char small[4];
    coopnet_json_string(R"({"k":"abcdef"})", "k", small, sizeof small);
    EXPECT_STREQ(small, "abc") << "cut at the capacity less one";

    EXPECT_EQ(coopnet_json_int(R"({"seat":2})", "seat", -1), 2);
    EXPECT_EQ(coopnet_json_int(R"({"seat":-3})", "seat", -1), -3);
    EXPECT_EQ(coopnet_json_int(R"({"seat":"2"})", "seat", -1), -1);
    // The number does not fit a 32-bit int, so the caller's default comes back, just as for a
    // quoted number, and not a wrapped value.
    EXPECT_EQ(coopnet_json_int(R"({"seat":99999999999})", "seat", -1), -1);

    char object[16];
    // Braces inside a string must not count towards the nesting. If they did, the copy would end
    // at the brace within the value of "a", after {"a":"}.
    EXPECT_EQ(coopnet_json_object(R"({"data":{"a":"}{","b":{}}})", "data", out, sizeof out), 1);
    EXPECT_STREQ(out, R"({"a":"}{","b":{}})");
    // Two braces open and one closes, so the text ends at depth one and the reader reports
    // failure.
    EXPECT_EQ(coopnet_json_object(R"({"data":{"a":{"b":1})", "data", out, sizeof out), 0)
        << "unbalanced";
    EXPECT_STREQ(out, R"({"a":{"b":1})") << "what was copied stays";
    // The object is 21 characters long and the buffer holds 16, so the read fails with the first
    // 15 characters and a terminator left behind.
    EXPECT_EQ(
        coopnet_json_object(R"({"data":{"long":"0123456789"}})", "data", object, sizeof object), 0);
    EXPECT_EQ(std::strlen(object), sizeof object - 1);

    uint8_t key[32];
    const std::string hex64(64, 'a');
    struct KeyCase {
        std::string hex;
        int valid;
    };
    // A key is exactly 64 hex digits in either case, which makes 32 bytes. 63 digits, 65 digits
    // and one stray letter are each refused, so a damaged key is never cut or padded into a usable
    // one.
    for (const KeyCase& c :
         {KeyCase{hex64, 1}, KeyCase{"0123456789ABCDEFabcdef" + hex64.substr(22), 1},
          KeyCase{hex64.substr(1), 0}, KeyCase{hex64 + "a", 0}, KeyCase{hex64.substr(1) + "g", 0},
          KeyCase{"", 0}})
        EXPECT_EQ(coopnet_json_key(("{\"key\":\"" + c.hex + "\"}").c_str(), "key", key), c.valid)
            << c.hex;
    ASSERT_TRUE(coopnet_parse_hex_key(("0123456789ABCDEFabcdef" + hex64.substr(22)).c_str(), key));
    EXPECT_EQ(key[0], 0x01);
    // Byte 7 comes from digits 14 and 15, the upper case EF, and byte 10 from digits 20 and 21,
    // the lower case ef. Both cases must decode to the same value.
    EXPECT_EQ(key[7], 0xEF);
    EXPECT_EQ(key[10], 0xEF);
}

TEST(CoopnetJson, CleanedTexts) {
    struct Case {
        void (*clean)(const char*, char*);
        const char* in;
        const char* out;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case and one
    // loop can drive all three cleaners.
    auto name = [](const char* in, char* out) { coopnet_clean_name(in, out); };
    auto code = [](const char* in, char* out) { coopnet_clean_code(in, out); };
    auto mission = [](const char* in, char* out) { coopnet_clean_mission(in, out); };
    // The limits count the characters kept, not those read. The Maverick name loses its quotes,
    // braces and brackets first and is then cut at 23, which leaves the space after "first" at the
    // end. A name with nothing left becomes Pilot and a code falls back to "any". Codes stop at 8
    // characters, and a mission keeps the braces and brackets that a name loses.
    const Case cases[] = {
        {name, "\"{}[]\\", "Pilot"},
        {name, "", "Pilot"},
        {name, "Maverick \"Mav\" {the} [first] of 30", "Maverick Mav the first "},
        {name, "abcdefghijklmnopqrstuvwxyz0123", "abcdefghijklmnopqrstuvw"},
        {name, "tab\there\x7f\x01", "tabhere"},
        {code, "ab-cd", "ABCD"},
        {code, "", "any"},
        {code, "12-!", "any"},
        {code, "abcdefghijk", "ABCDEFGH"},
        {mission, "Say \"hi\" \\ {ok} #[]~\n", "Say hi  {ok} #[]~"},
    };
    for (const Case& c : cases) {
        char out[64];
        c.clean(c.in, out);
        EXPECT_STREQ(out, c.out) << c.in;
    }
    // The text is cleaned in place. The escape byte goes, but the [31m after it is ordinary
    // printable text and stays, harmless without the byte that introduced it.
    char said[] = "bell\a and\x1b[31m escape\r\n";
    coopnet_printable(said);
    EXPECT_STREQ(said, "bell and[31m escape");
}

TEST(CoopnetLobby, OversizedMessageIsDroppedUpToItsFinalFragment) {
    // The extra byte leaves room for a terminator after the largest message, since the finished
    // message is read as a C string below.
    std::vector<uint8_t> buffer(COOPNET_LOBBY_MESSAGE_MAX + 1);
    CoopnetCollector collector;
    const std::string piece(30000, 'x');
    // A result of 0 means there is no message to handle, either because more fragments are to come
    // or because the message was too long. Any other result is the length of the whole message.
    auto feed = [&](const std::string& s, bool final_fragment) {
        return coopnet_collect_fragment(&collector, buffer.data(),
                                        reinterpret_cast<const uint8_t*>(s.data()), s.size(),
                                        final_fragment);
    };
    EXPECT_EQ(feed(piece, false), 0u);
    EXPECT_EQ(feed(piece, false), 0u);
    // Two pieces make 60000 bytes and still fit; the third would make 90000. From here the
    // collector must remember that it is discarding until a final fragment arrives.
    EXPECT_EQ(feed(piece, false), 0u) << "over the limit";
    // This fragment alone would read as a valid "closed" message. Handling it would end the game
    // on the strength of the tail of something else.
    EXPECT_EQ(feed("{\"t\":\"closed\"}", true), 0u) << "the tail is no message";
    EXPECT_EQ(feed("{\"t\":", false), 0u);
    // The 5 bytes kept from the first fragment and these 7 make 12, which also shows that the
    // discarded message left nothing behind in the collector.
    EXPECT_EQ(feed("\"list\"}", true), 12u);
    EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "{\"t\":\"list\"}");
    EXPECT_EQ(feed(std::string(65534, 'y'), true), 65534u) << "the largest message kept";
    EXPECT_EQ(feed(std::string(65535, 'y'), true), 0u);
    // The oversized message before this one was a single final fragment, so discarding ended with
    // it and the next message is taken in full.
    EXPECT_EQ(feed("{}", true), 2u);
}

const std::string kKeyA(64, 'a'), kKeyB(64, 'b');

// Runs the lobby client's message handling on the global g_coopnet with no connection. Each test
// starts from a reset state placed in the lobby by hand, and the teardown resets it again because
// the global outlives the test.
class CoopnetState : public ::testing::Test {
  protected:
    void SetUp() override {
        coopnet_reset_state("Tester");
        g_coopnet.lobby_state = COOPNET_IN_LOBBY;
    }
    void TearDown() override {
        coopnet_reset_state("");
        g_coopnet.lobby_state = COOPNET_OFF;
    }
    static void Say(const std::string& message) { coopnet_handle_lobby_message(message.c_str()); }
    // The items are the bare seat objects joined by commas, without the surrounding brackets. The
    // mission is fixed, so tests vary the state and the seats.
    static std::string Players(const std::string& state, const std::string& items) {
        return R"({"t":"players","mission":"M1","state":")" + state + R"(","players":[)" + items +
               "]}";
    }
};

TEST_F(CoopnetState, StateMachine) {
    struct Case {
        const char* what;
        std::vector<std::string> messages;
        int state, seat;
        const char* status;
    };
    // A seat that is missing or out of range fails the join and leaves the own seat at -1, while
    // "closed" and "kicked" keep the seat the player had. In the error case the escape byte sits
    // in an ordinary literal between two raw ones, because raw literals do not process escapes.
    const Case cases[] = {
        {"hosted", {R"({"t":"hosted","code":"ABCD","seat":0})"}, COOPNET_IN_GAME, 0, ""},
        {"joined",
         {R"({"t":"joined","code":"ABCDEFGH","seat":3,"key":")" + kKeyA + "\"}"},
         COOPNET_IN_GAME,
         3,
         ""},
        {"hosted with seat 7",
         {R"({"t":"hosted","code":"ABCD","seat":7})"},
         COOPNET_FAILED,
         -1,
         ""},
        {"hosted without a seat", {R"({"t":"hosted","code":"ABCD"})"}, COOPNET_FAILED, -1, ""},
        {"start",
         {R"({"t":"hosted","code":"ABCD","seat":0})", R"({"t":"start","data":{"seed":1}})"},
         COOPNET_LAUNCHED,
         0,
         ""},
        {"flying keeps the launch",
         {R"({"t":"hosted","code":"ABCD","seat":0})", R"({"t":"start","data":{"seed":1}})",
          Players("flying", R"({"seat":0,"name":"H","ready":true})")},
         COOPNET_LAUNCHED,
         0,
         ""},
        {"open ends it",
         {R"({"t":"hosted","code":"ABCD","seat":0})", R"({"t":"start","data":{"seed":1}})",
          Players("open", R"({"seat":0,"name":"H","ready":true})")},
         COOPNET_IN_GAME,
         0,
         ""},
        {"closed",
         {R"({"t":"hosted","code":"ABCD","seat":0})", R"({"t":"closed"})"},
         COOPNET_CLOSED,
         0,
         "the host left the game"},
        {"kicked",
         {R"({"t":"joined","code":"ABCD","seat":1})", R"({"t":"kicked"})"},
         COOPNET_CLOSED,
         1,
         "the host let you go"},
        {"error",
         {R"({"t":"error","text":"no open )"
          "\x1b"
          R"([2Jgame"})"},
         COOPNET_IN_LOBBY,
         -1,
         "no open [2Jgame"},
        {"unknown and broken messages",
         {R"({"t":"surprise"})", "", "{", R"({"t":)", "\xff\xfe"},
         COOPNET_IN_LOBBY,
         -1,
         ""},
    };
    for (const Case& c : cases) {
        // The fixture's setup runs once per test, not once per case, so it is called again here to
        // keep a case from inheriting the seat, state or status of the one before.
        SetUp();
        for (const std::string& m : c.messages)
            Say(m);
        EXPECT_EQ(coopnet_lobby_state(), c.state) << c.what;
        EXPECT_EQ(coopnet_own_seat(), c.seat) << c.what;
        EXPECT_STREQ(coopnet_status_text(), c.status) << c.what;
    }

    // Leaving from 3, 4 and 5 returns to the lobby with the game forgotten.
    for (const char* last : {R"({"t":"players","state":"open","players":[]})",
                             R"({"t":"start","data":{}})", R"({"t":"closed"})"}) {
        SetUp();
        // Joining with a key fills link 0, the joiner's link to the host, so the check that
        // leaving clears the key has something to clear.
        Say(R"({"t":"joined","code":"ABCD","seat":2,"key":")" + kKeyA + "\"}");
        Say(last);
        coopnet_leave_game();
        EXPECT_EQ(coopnet_lobby_state(), COOPNET_IN_LOBBY) << last;
        EXPECT_EQ(coopnet_own_seat(), -1);
        EXPECT_STREQ(coopnet_game_code(), "");
        EXPECT_EQ(g_coopnet.links[0].key_valid, 0);
    }
}

// The host's launch is its own until the lobby answers it: a seat list still "open" that the
// lobby sent before the start reached it (a joiner's ready, the answer to a reopen) comes after
// the launch and must not call it off, or the joiners fly off while the host stays behind.
TEST_F(CoopnetState, AHostsLaunchOutlivesASeatListSentBeforeTheLobbySawIt) {
    Say(R"({"t":"hosted","code":"ABCD","seat":0})");
    // The launch takes effect here at once, before any answer. It differs from a "start" sent by
    // the lobby, which an "open" list ends directly, as the StateMachine cases show.
    coopnet_launch(R"({"sortie":7})");
    Say(Players("open", R"({"seat":0,"name":"H","ready":true})"));
    EXPECT_EQ(coopnet_lobby_state(), COOPNET_LAUNCHED);
    char launch[COOPNET_LAUNCH_SIZE];
    ASSERT_EQ(coopnet_get_launch(launch, sizeof launch), 1);
    EXPECT_STREQ(launch, R"({"sortie":7})");
    // Once the lobby has said "flying", an "open" list means the game is open again.
    Say(Players("flying", R"({"seat":0,"name":"H","ready":true})"));
    EXPECT_EQ(coopnet_lobby_state(), COOPNET_LAUNCHED);
    // This is the same list as the one ignored above. What changed is that "flying" came in
    // between, so the order of the messages decides and not their content.
    Say(Players("open", R"({"seat":0,"name":"H","ready":true})"));
    EXPECT_EQ(coopnet_lobby_state(), COOPNET_IN_GAME);
    EXPECT_EQ(coopnet_get_launch(launch, sizeof launch), 0);
}

TEST_F(CoopnetState, SeatedMessagesSetCodeIdAndKey) {
    Say(R"({"t":"joined","code":"ABCDEFGH","seat":2,"key":")" + kKeyA + "\"}");
    EXPECT_STREQ(coopnet_game_code(), "ABCDEFGH");
    // The message has no field for the id, so the client derives it. Packets are both built and
    // verified with it, so the two ends of a link must arrive at the same number; a change to the
    // derivation shows up here.
    EXPECT_EQ(g_coopnet.game_id, 0x953D7B8Du);
    EXPECT_EQ(g_coopnet.links[0].key_valid, 1);
    EXPECT_EQ(g_coopnet.links[0].key[0], 0xAA);

    // A valid key was stored just before, so this also checks that a bad key invalidates the old
    // one and does not leave it in use.
    Say(R"({"t":"joined","code":"ABCD","seat":2,"key":")" + kKeyA.substr(1) + "\"}");
    EXPECT_EQ(g_coopnet.links[0].key_valid, 0) << "63 digits are no key";
    Say(R"({"t":"hosted","code":"ABCD","seat":0,"key":")" + kKeyA + "\"}");
    EXPECT_EQ(g_coopnet.links[0].key_valid, 0) << "the host takes no key for itself";

    // The data object never closes. The object reader reports failure but leaves what it copied,
    // and the launch uses that text as it stands.
    Say(R"({"t":"start","data":{"seed":12,"pilots":)");
    char launch[COOPNET_LAUNCH_SIZE];
    ASSERT_EQ(coopnet_get_launch(launch, sizeof launch), 1) << "unbalanced data still launches";
    EXPECT_STREQ(launch, R"({"seed":12,"pilots":)");

    Say(R"({"t":"error","text":")" + std::string(300, 'e') + "\"}");
    EXPECT_EQ(std::strlen(coopnet_status_text()), 199u);
    EXPECT_EQ(coopnet_error_count(), 1);
}

TEST_F(CoopnetState, PlayersAtTheHost) {
    Say(R"({"t":"hosted","code":"ABCD","seat":0})");
    // The host's list carries a key for each joiner, since the host holds a separate link with
    // each of them. Seat 2's name has an escaped quote, which must not end the string early.
    const std::string three = R"({"seat":0,"name":"Host","ready":false},)"
                              R"({"seat":1,"name":"One","ready":true,"key":")" +
                              kKeyA +
                              R"("},)"
                              R"({"seat":2,"name":"Tw\"o","ready":false,"key":")" +
                              kKeyB + "\"}";
    Say(Players("open", three));
    char names[4][COOPNET_NAME_SIZE];
    EXPECT_EQ(coopnet_seat_names(names), 0x7u);
    EXPECT_STREQ(names[0], "Tester") << "the own seat shows the own name";
    EXPECT_STREQ(names[2], "Tw\"o");
    // Bit 0 is set although the list has seat 0 at "ready":false, so the host's own seat counts as
    // ready regardless. Bit 1 is seat 1, and bit 2 stays clear for seat 2.
    EXPECT_EQ(coopnet_ready_mask(), 0x3u);
    EXPECT_EQ(g_coopnet.links[2].key_valid, 1);
    char mission[8];
    coopnet_get_mission(mission, sizeof mission);
    EXPECT_STREQ(mission, "M1");

    // A fresh link starts its sequence at 0, so these numbers serve as marks: a link that still
    // has its number was kept, and one back at 0 was replaced.
    g_coopnet.links[2].send_sequence = 40;
    g_coopnet.links[1].send_sequence = 50;
    // Seat 2 leaves: its record goes. Seat 1 stays with its key: its link stays.
    Say(Players("open", three.substr(0, three.rfind(",{"))));
    EXPECT_EQ(g_coopnet.links[2].key_valid, 0);
    EXPECT_EQ(g_coopnet.links[2].present, 0);
    EXPECT_EQ(g_coopnet.links[1].send_sequence, 50u);
    // A new pilot in seat 1 (another key) starts a fresh link.
    Say(Players("open", R"({"seat":1,"name":"New","ready":false,"key":")" + kKeyB + "\"}"));
    // The sequence belongs to the key. With another pilot's key the count starts again, whereas
    // the same key must keep counting.
    EXPECT_EQ(g_coopnet.links[1].send_sequence, 0u);
    EXPECT_EQ(g_coopnet.links[1].key[0], 0xBB);
    EXPECT_STREQ(g_coopnet.links[1].name, "New");

    // Items too long or with a seat out of range are skipped.
    Say(Players("open", R"({"seat":7,"name":"X"},{"seat":3,"name":")" + std::string(250, 'n') +
                            R"("},{"seat":1,"name":"Kept","key":")" + kKeyB + "\"}"));
    // Bits 0 and 1 are the own seat, which the list does not even mention, and seat 1. The bad
    // items before it do not stop the reading. A null names array asks for the mask alone.
    EXPECT_EQ(coopnet_seat_names(nullptr), 0x3u);
}

TEST_F(CoopnetState, HostsMomentaryOmissionKeepsBothDirectionsOfTheLink) {
    Say(R"({"t":"joined","code":"ABCD","seat":1,"key":")" + kKeyA + "\"}");
    const std::string with_host =
        R"({"seat":0,"name":"Host","ready":false},{"seat":1,"name":"Me"})";
    Say(Players("open", with_host));
    // The host's side of the link, with the same key.
    SeatLink host[COOPNET_SEATS] = {};
    ASSERT_TRUE(coopnet_parse_hex_key(kKeyA.c_str(), host[1].key));
    host[1].key_valid = 1;
    uint8_t packet[COOPNET_MAX_PACKET];
    const uint8_t payload[4] = {1, 2, 3, 4};
    std::vector<std::vector<uint8_t>> from_host;
    // Three packets each way move both sequences forward on both sides. Each builder passes its
    // own seat, and the verifier passes its own and gets back the sender's: 0 at the joiner, 1 at
    // the host.
    for (int i = 0; i < 3; ++i) {
        const size_t n =
            coopnet_build_packet(&host[1], g_coopnet.game_id, COOPNET_DATA, 0, payload, 4, packet);
        from_host.emplace_back(packet, packet + n);
        EXPECT_EQ(coopnet_verify_packet(packet, n, g_coopnet.game_id, 1, g_coopnet.links, nullptr),
                  0);
        const size_t m = coopnet_build_packet(&g_coopnet.links[0], g_coopnet.game_id, COOPNET_DATA,
                                              1, payload, 4, packet);
        EXPECT_EQ(coopnet_verify_packet(packet, m, g_coopnet.game_id, 0, host, nullptr), 1);
    }

    // The list leaves the host out for a moment. At the host a missing seat loses its link, but a
    // joiner got this key in the "joined" message and the lists here do not repeat it, so dropping
    // it would end the link for good.
    Say(Players("open", R"({"seat":1,"name":"Me"})"));
    EXPECT_EQ(g_coopnet.links[0].present, 0);
    EXPECT_EQ(g_coopnet.links[0].key_valid, 1) << "the host's key is kept";
    Say(Players("open", with_host));

    // The joiner refuses the host's old packets, and the host takes the joiner's next one.
    for (const auto& old : from_host)
        EXPECT_EQ(coopnet_verify_packet(old.data(), old.size(), g_coopnet.game_id, 1,
                                        g_coopnet.links, nullptr),
                  -1);
    // The host has already taken three packets under this key. Had the joiner's sequence gone back
    // to the start, this packet would look like a replay and be refused.
    const size_t m = coopnet_build_packet(&g_coopnet.links[0], g_coopnet.game_id, COOPNET_DATA, 1,
                                          payload, 4, packet);
    EXPECT_EQ(coopnet_verify_packet(packet, m, g_coopnet.game_id, 0, host, nullptr), 1);
}

TEST_F(CoopnetState, GamesList) {
    std::string items;
    // Twenty games A to T, with one oddity each in B to E: B is flying, C has 5 pilots, D has no
    // maximum and E has no code. C and E are dropped, which leaves 18 for a list that keeps 16.
    for (int i = 0; i < 20; ++i) {
        const char letter = char('A' + i);
        const int pilots = i == 2 ? 5 : 1;
        const std::string code = i == 4 ? "" : std::string(4, letter);
        items += std::string(i ? "," : "") + R"({"code":")" + code + R"(","host":"H)" + letter +
                 R"(","mission":"M","state":")" + (i == 1 ? "flying" : "open") + R"(","players":)" +
                 std::to_string(pilots) + (i == 3 ? "" : R"(,"max":3)") + "}";
    }
    Say(R"({"t":"games","games":[)" + items + "]}");
    // Two entries more than the client's maximum, so the count is limited by the client's own cap
    // and not by the room offered here.
    GameListEntry games[COOPNET_MAX_GAMES + 2];
    int serial = 0;
    ASSERT_EQ(coopnet_get_game_list(games, COOPNET_MAX_GAMES + 2, &serial), 16);
    EXPECT_EQ(serial, 1);
    EXPECT_STREQ(games[0].code, "AAAA");
    EXPECT_EQ(games[1].in_flight, 1);
    EXPECT_STREQ(games[2].code, "DDDD") << "5 pilots and an empty code are dropped";
    EXPECT_EQ(games[2].max_pilots, 4) << "a missing max reads as 4";
    EXPECT_EQ(games[3].max_pilots, 3);
    // Without C and E the list runs A, B, D, F and onwards, so index 3 is F and index 15 is twelve
    // letters later, R. S and T no longer fit.
    EXPECT_STREQ(games[15].code, "RRRR");
    Say(R"({"t":"games","games":[]})");
    EXPECT_EQ(coopnet_get_game_list(games, 4, &serial), 0);
    // The serial goes up for an empty list too, so a caller can tell a new answer with no games
    // from no new answer.
    EXPECT_EQ(serial, 2);
}

TEST_F(CoopnetState, SignalRelayDatagramsAndRing) {
    Say(R"({"t":"hosted","code":"ABCD","seat":0})");
    Say(Players("open", R"({"seat":1,"name":"J","key":")" + kKeyA +
                            R"("},{"seat":2,"name":"K","key":")" + kKeyB + "\"}"));
    // The link is forced to direct so that the signal below has a state to undo.
    g_coopnet.links[1].link_state = COOPNET_DIRECT;
    Say(R"({"t":"signal","from":1,"data":{"c":["127.0.0.1:4000","10.0.0.2:4001"]}})");
    SeatLink& one = g_coopnet.links[1];
    EXPECT_EQ(one.candidate_count, 2);
    EXPECT_EQ(one.link_state, COOPNET_LINKING) << "a new signal restarts the link";
    Say(R"({"t":"signal","from":9,"data":{"c":["1.1.1.1:1"]}})");
    EXPECT_EQ(g_coopnet.links[3].present, 0);

    // Seat 1's side of its link with the host.
    SeatLink joiner = {};
    ASSERT_TRUE(coopnet_parse_hex_key(kKeyA.c_str(), joiner.key));
    joiner.key_valid = 1;
    // Builds a relay frame: one byte with the sender's seat, then the packet. The datagram tests
    // skip that byte. Each call takes the joiner's next sequence number, so a packet counts as a
    // replay only when the same bytes are handed in twice.
    auto packet = [&](int type, int claimed_seat, uint8_t first) {
        std::vector<uint8_t> p(COOPNET_MAX_PACKET + 1);
        const uint8_t payload[3] = {first, 2, 3};
        p.resize(1 + coopnet_build_packet(&joiner, g_coopnet.game_id, type, claimed_seat, payload,
                                          type == COOPNET_DATA ? 3 : 0, p.data() + 1));
        p[0] = 1;
        return p;
    };
    const int dropped = coopnet_dropped_packets();
    std::vector<uint8_t> good = packet(COOPNET_DATA, 1, 'a');
    coopnet_handle_relay_frame(good.data(), good.size());
    coopnet_handle_relay_frame(good.data(), good.size()); // a replay
    std::vector<uint8_t> wrong_seat = packet(COOPNET_DATA, 1, 'b');
    // The frame now says seat 2 while the packet inside was built with seat 1's key and number, so
    // the two disagree and the packet is dropped.
    wrong_seat[0] = 2;
    coopnet_handle_relay_frame(wrong_seat.data(), wrong_seat.size());
    std::vector<uint8_t> probe = packet(COOPNET_PROBE, 1, 0);
    coopnet_handle_relay_frame(probe.data(), probe.size());
    // The three are the replay, the frame with the wrong seat and the probe. A probe is there to
    // prove a direct path, so one that came through the lobby must not count.
    EXPECT_EQ(coopnet_dropped_packets() - dropped, 3);
    EXPECT_EQ(one.link_state, COOPNET_LINKING) << "relayed packets leave the link alone";
    int seat = -1;
    uint8_t got[8];
    EXPECT_EQ(coopnet_receive(&seat, got, sizeof got), 3);
    EXPECT_EQ(seat, 1);
    EXPECT_EQ(got[0], 'a');
    EXPECT_EQ(coopnet_receive(&seat, got, sizeof got), 0);

    // Straight from the peer: a keepalive changes nothing, a probe makes the link direct.
    const CoopnetAddress from = {0x7F000001u, 4002};
    one.link_state = COOPNET_THROUGH_LOBBY;
    std::vector<uint8_t> keepalive = packet(COOPNET_KEEPALIVE, 1, 0);
    coopnet_handle_datagram(keepalive.data() + 1, keepalive.size() - 1, from);
    EXPECT_EQ(one.link_state, COOPNET_THROUGH_LOBBY);
    probe = packet(COOPNET_PROBE, 1, 0);
    // The link takes the address the probe came from, port 4002, although the signal listed just
    // 4000 and 4001. The source actually seen wins over the announced candidates.
    coopnet_handle_datagram(probe.data() + 1, probe.size() - 1, from);
    EXPECT_EQ(one.link_state, COOPNET_DIRECT);
    EXPECT_TRUE(one.chosen == from);
    // The answer is the first packet sent on this link, so it shows up as one used sequence number
    // without any socket.
    EXPECT_EQ(g_coopnet.links[1].send_sequence, 1u) << "the probe was answered";

    // The ring keeps 511 payloads in order and drops the next.
    for (int i = 0; i < 512; ++i) {
        uint8_t payload[5] = {'R'};
        write_le32(payload + 1, uint32_t(i));
        coopnet_deliver_payload(2, payload, 5);
    }
    // The payloads kept are numbers 0 to 510, so a full ring refuses the newest payload and does
    // not overwrite the oldest.
    for (int i = 0; i < 511; ++i) {
        ASSERT_EQ(coopnet_receive(&seat, got, sizeof got), 5);
        ASSERT_EQ(read_le32(got + 1), uint32_t(i));
    }
    EXPECT_EQ(coopnet_receive(&seat, got, sizeof got), 0);

    // Voice payloads go to the handler, other payloads of 1201 bytes nowhere.
    static int voice_calls;
    voice_calls = 0;
    coopnet_set_voice_handler([](int, const uint8_t*, int) { ++voice_calls; });
    std::vector<uint8_t> big(1201, 'V');
    // The first byte, V, sends a payload to the voice handler. 1200 bytes is the largest size
    // taken, so the second call must not reach it.
    coopnet_deliver_payload(2, big.data(), 1200);
    coopnet_deliver_payload(2, big.data(), 1201);
    EXPECT_EQ(voice_calls, 1);
    // The handler is global and would otherwise stay set for later tests and take the V payloads.
    coopnet_set_voice_handler(nullptr);
    big[0] = 'X';
    coopnet_deliver_payload(2, big.data(), 1201);
    EXPECT_EQ(coopnet_receive(&seat, got, sizeof got), 0);
    // The sequence number tells whether a packet was built: it stays at 0 for the refused size and
    // moves to 1 for the largest one allowed.
    coopnet_send(2, big.data(), 1201);
    EXPECT_EQ(g_coopnet.links[2].send_sequence, 0u) << "1201 bytes are not sent";
    coopnet_send(2, big.data(), 1200);
    EXPECT_EQ(g_coopnet.links[2].send_sequence, 1u);
}

TEST(CoopnetStart, AddressesRefusedBeforeAnySocket) {
    // Were a refusal to regress, the start would go on to resolve and connect.
    RUN_IN_FRESH_NET_NAMESPACE();
    struct Case {
        const char* address;
        const char* status;
    };
    const Case cases[] = {
        {"http://127.0.0.1/lobby", "the lobby's address isn't ws:// or wss://"},
        {"wss://", "the lobby's address isn't ws:// or wss://"},
        {"ws://127.0.0.1:0/", "the lobby's address isn't ws:// or wss://"},
        {"ws://lobby.example.org/lobby/ws",
         "a lobby on another PC needs wss://: ws:// would carry the link keys in clear"},
    };
    for (const Case& c : cases) {
        setenv("SR1_PRISM_LOBBY", c.address, 1);
        EXPECT_EQ(coopnet_start("P"), 0) << c.address;
        EXPECT_EQ(coopnet_lobby_state(), COOPNET_FAILED);
        EXPECT_STREQ(coopnet_status_text(), c.status) << c.address;
        // A failed start leaves the state at failed until it is stopped, so the stop comes before
        // the next case and must bring the state back to off.
        coopnet_stop();
        EXPECT_EQ(coopnet_lobby_state(), COOPNET_OFF);
    }
    unsetenv("SR1_PRISM_LOBBY");
}

} // namespace

namespace {

// Only numeric addresses and empty names here, so nothing is looked up or sent.
TEST_F(CoopnetState, StunServerChoice) {
    struct Case {
        const char* lobby_host;
        // Null means the variable is not set at all, in which case the lobby's own host may serve
        // as the STUN server.
        const char* env;
        int resolved;
        CoopnetAddress server;
    };
    // An address in the variable wins over the lobby's host. Without a port it gets 3478, the
    // standard STUN port, and the same port goes with a server taken from the lobby's host, as for
    // 10.1.2.3.
    const Case cases[] = {
        {"localhost", nullptr, 0, {}}, // the default lobby host of this build: none
        {"127.0.0.1", "", 0, {}},
        {"localhost", "127.0.0.1:3479", 1, {0x7F000001u, 3479}},
        {"127.0.0.1", "127.0.0.2", 1, {0x7F000002u, 3478}},
        {"10.1.2.3", nullptr, 1, {0x0A010203u, 3478}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::snprintf(g_coopnet.lobby_host, sizeof g_coopnet.lobby_host, "%s", c.lobby_host);
        // The environment belongs to the whole process, so a case without a value has to remove
        // the variable, or it would see the one set by an earlier case.
        if (c.env)
            setenv("SR1_PRISM_STUN", c.env, 1);
        else
            unsetenv("SR1_PRISM_STUN");
        coopnet_resolve_stun();
        EXPECT_EQ(g_coopnet.stun_resolved, c.resolved)
            << c.lobby_host << " " << (c.env ? c.env : "-");
        if (c.resolved) {
            EXPECT_TRUE(g_coopnet.stun == c.server) << c.lobby_host;
        }
    }
    unsetenv("SR1_PRISM_STUN");
}

} // namespace
