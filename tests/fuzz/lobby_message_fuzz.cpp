// The lobby's messages on any text: the readers and the dispatcher of the lobby client over the
// network state, as a host and as a joiner. Nothing may be read past the text, every kept text
// stays terminated within its field and printable, and the counts stay within their bounds.
#include "coop/coopnet_json.h"
#include "coop/coopnet_state.h"
#include "tests/fuzz/fuzz_init.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void CheckText(const char* text, size_t capacity) {
    const size_t n = strnlen(text, capacity);
    if (n == capacity) std::abort();
    for (size_t i = 0; i < n; ++i)
        if (text[i] < 32 || text[i] > 126) std::abort();
}

} // namespace

FUZZ_TARGET(data, size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    char out[80];
    uint8_t key[32];
    coopnet_json_string(text.c_str(), "t", out, sizeof out);
    coopnet_json_object(text.c_str(), "data", out, sizeof out);
    coopnet_json_key(text.c_str(), "key", key);
    coopnet_json_int(text.c_str(), "seat", -1);

    // The dispatcher's log lines are not the point here.
    std::fflush(stderr);
    const int saved_stderr = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    for (const char* seated : {"{\"t\":\"hosted\",\"code\":\"FUZZ\",\"seat\":0}",
                               "{\"t\":\"joined\",\"code\":\"FUZZ\",\"seat\":1}"}) {
        coopnet_reset_state("Fuzz");
        g_coopnet.lobby_state = COOPNET_IN_LOBBY;
        coopnet_handle_lobby_message(seated);
        coopnet_handle_lobby_message(text.c_str());
        coopnet_handle_lobby_message(text.c_str());
        CheckText(g_coopnet.status, sizeof g_coopnet.status);
        CheckText(g_coopnet.mission, sizeof g_coopnet.mission);
        CheckText(g_coopnet.code, sizeof g_coopnet.code);
        if (g_coopnet.game_count < 0 || g_coopnet.game_count > COOPNET_MAX_GAMES) std::abort();
        for (int i = 0; i < g_coopnet.game_count; ++i) {
            CheckText(g_coopnet.games[i].host, sizeof g_coopnet.games[i].host);
            CheckText(g_coopnet.games[i].mission, sizeof g_coopnet.games[i].mission);
            if (!g_coopnet.games[i].code[0]) std::abort();
        }
        for (const SeatLink& link : g_coopnet.links) {
            CheckText(link.name, sizeof link.name);
            if (link.candidate_count < 0 || link.candidate_count > COOPNET_MAX_CANDIDATES)
                std::abort();
        }
        if (strnlen(g_coopnet.launch, sizeof g_coopnet.launch) == sizeof g_coopnet.launch)
            std::abort();
        const int state = g_coopnet.lobby_state;
        if (state < COOPNET_OFF || state > COOPNET_FAILED) std::abort();
    }
    coopnet_reset_state("");
    g_coopnet.lobby_state = COOPNET_OFF;
    std::fflush(stderr);
    dup2(saved_stderr, 2);
    close(saved_stderr);
    return 0;
}
