// The co-op lobby screen on its own, for the end-to-end tests: the platform starts as the game
// starts it (window, scripted input, presenter), and the screen runs over an empty frame with a
// stand-in campaign of two series of three missions that stands at the first. The host's launch
// goes to the lobby as {"series":S,"mission":M}; when the launch comes back the program prints
// "launched " and the launch data on standard output. SR1_PRISM_COOP_NAME names the pilot.
//   sr1-lobby-screen [--hold]
// --hold: after a launch it stays in the game, as the game's sortie would, until its standard
// input closes, so that the lobby hands the launch on before the host leaves.
// Exits 0 once the screen closed, 1 when the platform did not start.
#include "coop/coop_services.h"
#include "platform/startup.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char g_launch[COOPNET_LAUNCH_SIZE] = "";

const char* PilotName() {
    const char* name = std::getenv("SR1_PRISM_COOP_NAME");
    return name && *name ? name : "Pilot";
}
int SeriesCount() {
    return 2;
}
int Missions(int) {
    return 3;
}
const char* SeriesName(int series) {
    return series == 1 ? "Vega" : "Orion";
}
void Position(int* series, int* mission) {
    *series = 1;
    *mission = 0;
}
void Launch(int series, int mission) {
    char data[64];
    std::snprintf(data, sizeof data, "{\"series\":%d,\"mission\":%d}", series, mission);
    coopnet_launch(data);
}
int PollStart() {
    return coopnet_lobby_state() == COOPNET_LAUNCHED &&
           coopnet_get_launch(g_launch, sizeof g_launch);
}

} // namespace

int main(int argc, char** argv) {
    const bool hold = argc > 1 && std::strcmp(argv[1], "--hold") == 0;
    LaunchOptions options;
    InitLaunchOptions(&options);
    SDL_Window* window = StartPlatform(&options);
    if (!window) return 1;
    const LobbyCampaignCalls calls = {PilotName, SeriesCount, Missions, SeriesName, Position,
                                      Launch,    PollStart,   nullptr,  nullptr,    nullptr};
    lobby_set_campaign_calls(&calls);
    lobby_open_screen(window);
    if (g_launch[0]) std::printf("launched %s\n", g_launch);
    std::fflush(stdout);
    if (hold && g_launch[0])
        while (std::fgetc(stdin) != EOF) {
        }
    coopnet_stop();
    TeardownProgram();
    return 0;
}
