// The HD movies of the game's drawn event cinematics: the landing, the player's death, the
// ejection and the two unhappy endings. Each returns 0 when its first movie is missing, so the
// caller plays its own scene; some names carry the player's fighter.
#include "render/cutscene_player.h"
#include "render/render_services.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr const char* kShipNames[] = {"vuzeda", "viveda", "zazezuri", "voraze"};
constexpr int kShipNameCount = 4;
constexpr size_t kMovieNameBytes = 64; // names of at most 63 characters

int (*player_ship_class)() = nullptr;

const char* player_ship_movie_name() {
    const int ship = player_ship_class ? player_ship_class() : 0;
    return ship >= 0 && ship < kShipNameCount ? kShipNames[ship] : kShipNames[0];
}

int cutscene_play_for_ship(const char* base) {
    char name[kMovieNameBytes];
    std::snprintf(name, sizeof name, "%s-%s", base, player_ship_movie_name());
    return cutscene_play(name);
}

// The second movie of a pair follows only a first that played to its end.
void PlayUnlessEscaped(int first_played, const char* second, bool for_ship) {
    if (!first_played || cutscene_player_escaped()) return;
    if (for_ship)
        cutscene_play_for_ship(second);
    else
        cutscene_play(second);
}

} // namespace

void cutscene_set_player_ship_class(int (*ship_class)()) {
    player_ship_class = ship_class;
}

int cutscene_play_landing_approach() {
    const int played = cutscene_play_for_ship("landing-approach");
    PlayUnlessEscaped(played, "return-hangar", false);
    return played;
}

int cutscene_play_landing(int damage) {
    char name[kMovieNameBytes], cues[kMovieNameBytes];
    std::snprintf(name, sizeof name, "landing-%s-%s", player_ship_movie_name(),
                  damage > 1 ? "damaged" : "clean");
    std::snprintf(cues, sizeof cues, "landing-damage%d", std::clamp(damage, 0, 3));
    return cutscene_play_with_cues(name, cues);
}

int cutscene_play_death() {
    const int played = cutscene_play("death-cockpit");
    PlayUnlessEscaped(played, "death", true);
    return played;
}

int cutscene_play_ejection() {
    return cutscene_play("ejection");
}

int cutscene_play_stranded() {
    return cutscene_play("stranded");
}

int cutscene_play_escape() {
    return cutscene_play("escape");
}
