// Co-op campaign sorties: the sortie record the host launches through the lobby, the check a PC
// makes before it flies one, the flight through the campaign's own mission sequence (as the
// campaign's mission when it is the host's next, else apart with the campaign put back after),
// the result texts and each pilot's credit.
#include "campaign/coop_sortie.h"

#include "campaign/campaign.h"
#include "campaign/cinematics.h"
#include "campaign/endings.h"
#include "campaign/pilot_roster.h"
#include "campaign/saved_games.h"
#include "coop/coop_services.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "flight/campaign_record.h"
#include "flight/collisions.h"
#include "flight/coop.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/space_scene.h"
#include "platform/clock_state.h"
#include "platform/console.h"
#include "platform/events.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Carries a co-op sortie from the host's launch to each pilot's credit. The host sends the sortie
// as a line of JSON; each PC polls for it, checks it and marks it accepted, and beginning the
// sortie turns co-op on. It then counts in the host's campaign, or coop_fly_sortie flies it apart
// between a save and a restore of the campaign. Ending the flight turns co-op off, and closing the
// sortie afterwards lets the lobby come back. The functions share the state S, whose flags decide
// which step may come next.
constexpr int SORTIE_PILOTS = COOP_MAX_PILOTS;
constexpr int SORTIE_MISSIONS = 4; // missions 0..3 of a series
constexpr int CALL_SIGN_LETTERS = 13;
constexpr int RIBBON_KILLS_5 = 12;  // acDecorations: the first kill ribbon (record +16)
constexpr int RIBBON_KILLS_25 = 13; // and the second (record +17)
constexpr int SERIES_NAME_BYTES = 48;

// Each name table is indexed by series number minus 1, so series 1 is the first entry.
const char* const kSeriesNames0[] = {
    "Zede System",     "Vorazid System", "Duviro System",       "Zerad System",
    "Ravidez System",  "Dozivar System", "Virazo System",       "Port Zevrid",
    "Zorozavu Zarido", "Rudovaz System", "Vedar's Star System", "Zoravi System",
    "Rozad's Forge System",
};
const char* const kSeriesNames1[] = {
    "Vividuz Orazed", "Zivodar System", "Duzrav", "Vorduz",
    "Zhorani Space",  "Razevo System",  "Zodrev", "The Frontier",
};
const char* const kSeriesNames2[] = {
    "Verirod Izeziz", "Verirod Izeziz", "Verirod Izeziz", "Daroviz System", "Near Zevudi",
    "Daroviz System", "Daroviz System", "Vozuri System",  "Vozuri System",
};
// The same three lengths are written out in coop_series_count, which bounds the index into these
// tables; change both together.
static_assert(std::size(kSeriesNames0) == 13 && std::size(kSeriesNames1) == 8 &&
              std::size(kSeriesNames2) == 9);

// A launch that passes the check sets accepted. coop_begin_sortie swaps that for active and
// under_way, coop_end_sortie clears active, and CloseSortie clears under_way. So under_way without
// active means the flight is over but the sortie isn't closed yet.
struct SortieState {
    SortieRecord sortie{};
    // Means something only once seen_any is set, since 0 is a number a record may carry.
    uint32_t last_seen = 0;
    int seen_any = 0;
    int accepted = 0;
    int active = 0;
    int under_way = 0;
    int counts = 0; // counts in this PC's campaign
    int pilot = -1; // the pilot this PC flies
    uint32_t poll_ms = 0;
    int polled = 0;
    // Set by CloseSortie and used up by the next coop_lobby_poll, which opens the lobby screen.
    int reopen_pending = 0;
    uint32_t launch_number = 0; // the last sortie this PC launched as host
    int launched_any = 0;
    // Storage behind the pointer coop_pilot_name returns, so it has to outlive that call.
    char pilot_name[COOPNET_NAME_SIZE] = {};
};
SortieState S;

// The project's clock in whole milliseconds (the virtual one in test mode).
uint32_t NowMs() {
    // The result wraps after 2^32 ms, about 49.7 days, so compare times by unsigned subtraction
    // and not by order.
    return uint32_t(uint64_t(clock_now_fine_ms()));
}

int ValidModule(int module) {
    return module >= 0 && module < CAMPAIGN_MODULES ? module : 0;
}

// The mission count byte of a series' record in a series table, as the lobby counts it.
int MissionsInTable(const uint8_t* table, int series, int count) {
    // A missing table or a series outside 1..count has 0 missions, which makes CheckSortieRecord
    // refuse every mission of it.
    if (!table || series < 1 || series > count) return 0;
    const int64_t at = int64_t(series - 1) * SERIES_RECORD_BYTES;
    // The whole record must lie inside the block: series 3 needs three times SERIES_RECORD_BYTES.
    // A shorter table gives 0 and isn't read past its end.
    if (MemBytesAvailable(table) < at + SERIES_RECORD_BYTES) return 0;
    const int missions = table[at + 2];
    // A count byte outside 1..4 is taken as 2 missions.
    return missions >= 1 && missions <= SORTIE_MISSIONS ? missions : 2;
}

// A module's series table in a block of its own; null when its campaign file can't give it.
uint8_t* LoadModuleSeriesTable(int module) {
    const int file = CampaignFileOfModule(module);
    if (file < 0) return nullptr;
    // The caller owns the block: MissionsInModuleSeries frees it after its question, while
    // SwitchSeriesTable keeps it as pSeriesTable.
    return static_cast<uint8_t*>(GetPacket(file, SERIES_CAMPAIGN_ENTRY, PACKET_MAY_FAIL));
}

// The missions of a series of any module: the loaded table for the current module, else that
// module's own, read for the question.
int MissionsInModuleSeries(int module, int series) {
    if (module == coop_campaign_module()) return coop_missions_in_series(series);
    uint8_t* table = LoadModuleSeriesTable(module);
    const int missions = MissionsInTable(table, series, coop_series_count(module));
    if (table) FreeMem(table);
    return missions;
}

// Writes to out only on success. A missing key, a value out of range or a malformed number gives
// false.
bool ReadNumber(const char* text, const char* key, long long low, long long high,
                long long* out) {
    // The lobby's compact JSON: the key's first occurrence, its value right after the colon.
    char quoted[24];
    // The opening quote and the colon are part of the search, so a key can't match the tail of a
    // longer one. The buffer holds keys of up to 20 characters.
    std::snprintf(quoted, sizeof quoted, "\"%s\":", key);
    const char* at = std::strstr(text, quoted);
    if (!at) return false;
    at += std::strlen(quoted);
    // strtoll would also skip blanks and take a plus sign; this test admits only a minus or a
    // digit.
    if (!(*at == '-' || (*at >= '0' && *at <= '9'))) return false;
    // strtoll sets errno on overflow but doesn't clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(at, &end, 10);
    if (errno != 0 || end == at || value < low || value > high) return false;
    // The number must run right up to a comma or closing brace, so 1.5 and 12abc are refused and
    // not read as 1 and 12.
    if (*end != ',' && *end != '}') return false;
    *out = value;
    return true;
}

// The attribute has the compiler check the arguments against the format, as it does for printf.
void SetResult(const char* format, ...) __attribute__((format(printf, 1, 2)));
void SetResult(const char* format, ...) {
    char text[COOP_RESULT_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    coop_set_result_text(text);
}

// This PC's campaign as a sortie flown apart finds it: the campaign record with the roster and
// the nav points, as a saved game keeps them; the player pilot pointer, the module and the
// series' wingman.
struct SavedCampaign {
    SaveSlot slot;
    PilotRecord* player_pilot;
    int16_t module;
    int16_t wingman;
};

// Has to run before the sortie changes the module, the series table or the mission numbers. The
// series table isn't part of it; coop_fly_sortie reloads that itself.
void SaveCampaign(SavedCampaign* c) {
    CaptureSaveSlot(&c->slot);
    c->player_pilot = pPlayerPilot;
    c->module = nCampaignModule;
    c->wingman = nSeriesWingman;
}

void RestoreCampaign(const SavedCampaign& c) {
    RestoreSaveSlot(c.slot);
    // These three are set after the slot is restored, so the saved values stand whatever the
    // slot's restore does to them.
    pPlayerPilot = c.player_pilot;
    nCampaignModule = c.module;
    nSeriesWingman = c.wingman;
    // The nav points as a loaded game has them: their texts went with the sortie's mission.
    for (int i = 0; i < SAVE_NAV_POINTS; ++i) {
        aNavPoint[i].name = "";
        aNavPoint[i].text = nullptr;
    }
}

// The series table of `module` in place of the current one; false (and the table kept) when
// its campaign file can't give it.
bool SwitchSeriesTable(int module) {
    uint8_t* table = LoadModuleSeriesTable(module);
    // The new table is loaded before the old one is freed, so a failed read leaves pSeriesTable
    // usable.
    if (!table) return false;
    if (pSeriesTable) FreeMem(pSeriesTable);
    pSeriesTable = table;
    return true;
}

// A sortie that came back, closed: the next mission can be chosen in the lobby.
void CloseSortie() {
    // Makes a second call harmless, as closing can come from the lobby poll, from coop_fly_sortie
    // or from the campaign's end.
    if (!S.under_way) return;
    S.under_way = 0;
    S.counts = 0;
    S.pilot = -1;
    coop_set_lobby_seat(-1, 1);
    // Seat 0 is the host, and only its PC reopens the game for another launch.
    if (coopnet_own_seat() == 0) coopnet_reopen_game();
    if (coopnet_lobby_state() != COOPNET_OFF) S.reopen_pending = 1;
}

// The campaign's own mission sequence up to the flight's outcome; 0 when the mission can't be
// started, and nothing is flown.
int FlyMission(int series, int mission, int32_t* outcome) {
    bVirtualKeyMode = 1;
    SeriesInfo info{};
    // Wingman 0 stands in when the series' info can't be read.
    nSeriesWingman = ReadSeriesInfo(series, &info) ? info.wingman : 0;
    RunMissionBriefing(series, mission);
    PlayScrambleScene();
    const int player_ship = asMissionHeader[HEADER_PLAYER_SHIP];
    // The header's index is checked before it picks a ship; outside the mission's ships,
    // ePlayerShipType keeps its earlier value.
    if (player_ship >= 0 && player_ship < MISSION_SHIPS)
        ePlayerShipType = aMissionShip[player_ship].type;
    PlayHangarDeparture();
    // Any nonzero answer means the mission didn't start. The outcome is then left unwritten, so
    // the caller has to give it a start value.
    if (StartMission(series, mission) != 0) return 0;
    PlayLaunchScene();
    *outcome = FlySpace(-1);
    return 1;
}

// The scenes after the flight. A joining PC sees no ejection or death: its player's ship is
// the host's fighter.
void AfterFlight(int32_t outcome, int host) {
    switch (outcome) {
    case ARCADE_LANDED:
        FreeCockpit();
        PlayLandingApproach(nCarrierSlot);
        // Cleared only after the landing approach has used the slot.
        nCarrierSlot = -1;
        CloseSpaceScene();
        PlayHangarArrival(RatePlayerDamage());
        break;
    case ARCADE_EJECTED:
        if (host) PlayEjectionScene();
        CloseSpaceScene();
        break;
    case ARCADE_CARRIER_LOST:
        CloseSpaceScene();
        break;
    case ARCADE_DEAD:
        if (host) PlayPlayerDeath();
        CloseSpaceScene();
        break;
    default:
        // Any other outcome plays no scene: the cockpit, the ship art and the space scene are just
        // released.
        FreeCockpit();
        FreeAllShipArt();
        CloseSpaceScene();
        break;
    }
    // A range test, so it leans on the numeric order of the ARCADE_ values; an outcome outside it
    // leaves nArcadeState alone.
    if (outcome >= ARCADE_LANDED && outcome <= ARCADE_DEAD) nArcadeState = 0;
}

const SortieFlight kGameFlight = {FlyMission, AfterFlight};
// Never null: coop_set_sortie_flight puts the game's own flight back when it is given null.
const SortieFlight* g_flight = &kGameFlight;

const char* ResultText() {
    return coop_result_text();
}

// Filled by position, so the order here must follow the fields of LobbyCampaignCalls.
const LobbyCampaignCalls kCalls = {
    coop_pilot_name,         coop_current_series_count,
    coop_missions_in_series, coop_series_name,
    coop_campaign_position,  coop_launch_sortie,
    coop_poll_sortie_start,  ResultText,
    coop_clear_result_text,  coop_lobby_recently_polled,
};

} // namespace

// ---- The campaign's questions ----

const char* coop_pilot_name() {
    // A name set in the environment wins over the pilot's call sign; an empty one counts as unset.
    const char* env = std::getenv("SR1_PRISM_COOP_NAME");
    if (env && *env) return env;
    if (!pPlayerPilot || !pPlayerPilot->szCallSign[0]) return "Pilot";
    // The precision stops the read after 13 letters, so a call sign that fills its field without a
    // terminator isn't read past that. The next call overwrites the returned text.
    std::snprintf(S.pilot_name, sizeof S.pilot_name, "%.*s", CALL_SIGN_LETTERS,
                  pPlayerPilot->szCallSign);
    return S.pilot_name;
}

int coop_campaign_module() {
    return ValidModule(nCampaignModule);
}

int coop_series_count(int module) {
    // Any module other than 1 and 2 gets module 0's count, in line with the fallback in
    // ValidModule.
    return module == 1 ? 8 : module == 2 ? 9 : 13;
}

int coop_current_series_count() {
    return coop_series_count(coop_campaign_module());
}

int coop_missions_in_series(int series) {
    return MissionsInTable(pSeriesTable, series, coop_current_series_count());
}

const char* SeriesNameOfModule(int module, int series) {
    const int m = ValidModule(module);
    const char* const* names = m == 1 ? kSeriesNames1 : m == 2 ? kSeriesNames2 : kSeriesNames0;
    // Checked against the same module whose table was picked, so the index below stays inside it.
    if (series < 1 || series > coop_series_count(m)) return "Deep space";
    return names[series - 1];
}

const char* coop_series_name(int series) {
    // While a sortie is under way its own module names the series, since the lobby may have
    // launched one from another module than this PC's campaign.
    return SeriesNameOfModule(S.under_way ? S.sortie.campaign : coop_campaign_module(), series);
}

void coop_campaign_position(int* series, int* mission) {
    int s = cSeriesNumber, m = cMissionNumber;
    // A series out of range falls back to series 1, mission 0. With a good series, only a mission
    // beyond its count is reset, to 0.
    if (s < 1 || s > coop_current_series_count()) {
        s = 1;
        m = 0;
    } else if (m < 0 || m >= coop_missions_in_series(s)) {
        m = 0;
    }
    if (series) *series = s;
    if (mission) *mission = m;
}

void coop_launch_sortie(int series, int mission) {
    // Only the host may launch, and only from a game that hasn't launched yet.
    if (coopnet_own_seat() != 0 || coopnet_lobby_state() != COOPNET_IN_GAME) return;
    // The first number comes from the clock with its low bit set, so it isn't 0; later ones count
    // up. Two launches in a row must differ, because coop_poll_sortie_start ignores a number it
    // has just seen.
    S.launch_number = S.launched_any ? S.launch_number + 1 : (NowMs() | 1u);
    S.launched_any = 1;
    const uint32_t occupied = coopnet_seat_names(nullptr);
    // The count runs to the highest occupied seat, gaps included: seats 0 and 2 (mask 5) make 3
    // pilots, and present stays 5, with seat 1's bit clear.
    int pilots = 1;
    for (int seat = 0; seat < COOPNET_SEATS; ++seat)
        if (occupied & (1u << seat)) pilots = seat + 1;
    SortieRecord record{S.launch_number, coop_campaign_module(), series, mission, pilots,
                        occupied & ((1u << pilots) - 1)};
    char text[COOPNET_LAUNCH_SIZE];
    FormatSortieRecord(record, text, sizeof text);
    LogPrintf("co-op: launching %s\n", text);
    coopnet_launch(text);
}

int coop_lobby_recently_polled(uint32_t within_ms) {
    // The unsigned difference stays right when the clock wraps. Before the first poll the answer
    // is 0.
    return S.polled && NowMs() - S.poll_ms <= within_ms ? 1 : 0;
}

void coop_register_sortie_calls() {
    lobby_set_campaign_calls(&kCalls);
}

// ---- The sortie record ----

void FormatSortieRecord(const SortieRecord& r, char* out, size_t size) {
    // Keep this compact: ReadNumber wants each value directly after its colon, and the keys must
    // match those in ParseSortieRecord.
    std::snprintf(out, size,
                  "{\"sortie\":%u,\"campaign\":%d,\"series\":%d,\"mission\":%d,\"pilots\":%d,"
                  "\"present\":%u}",
                  r.number, r.campaign, r.series, r.mission, r.pilots, r.present);
}

bool ParseSortieRecord(const char* text, SortieRecord* out) {
    if (!text) return false;
    // These bounds only make the casts below lossless. A mission of 9 still parses, so that
    // CheckSortieRecord can refuse it with a reason for the log.
    constexpr long long INT_LOW = -2147483648ll, INT_HIGH = 2147483647ll, WORD = 0xFFFFFFFFll;
    long long number, campaign, series, mission, pilots, present;
    if (!ReadNumber(text, "sortie", 0, WORD, &number) ||
        !ReadNumber(text, "campaign", INT_LOW, INT_HIGH, &campaign) ||
        !ReadNumber(text, "series", INT_LOW, INT_HIGH, &series) ||
        !ReadNumber(text, "mission", INT_LOW, INT_HIGH, &mission) ||
        !ReadNumber(text, "pilots", INT_LOW, INT_HIGH, &pilots) ||
        !ReadNumber(text, "present", 0, WORD, &present))
        return false;
    *out = SortieRecord{uint32_t(number), int(campaign), int(series),
                        int(mission),     int(pilots),  uint32_t(present)};
    return true;
}

// Returns null for a good record, else the reason. The order matters: the pilot count is bounded
// before it serves as a shift, and the seat is bounded before its bit is tested.
const char* CheckSortieRecord(const SortieRecord& r, int own_seat, int missions) {
    if (r.campaign < 0 || r.campaign >= CAMPAIGN_MODULES) return "no such campaign";
    if (r.series < 1 || r.series > coop_series_count(r.campaign)) return "no such series";
    if (r.pilots < 1 || r.pilots > SORTIE_PILOTS) return "a pilot count out of range";
    if (r.mission < 0 || r.mission >= SORTIE_MISSIONS || r.mission >= missions)
        return "no such mission in the series";
    // The host's bit must be set, and no bit may lie at or above the pilot count: with 3 pilots,
    // mask 9 leaves 1 after the shift and is refused.
    if (!(r.present & 1u) || (r.present >> r.pilots) != 0) return "a wing that doesn't add up";
    if (own_seat < 0 || own_seat >= r.pilots || !(r.present & (1u << own_seat)))
        return "this PC isn't on the wing";
    return nullptr;
}

void FormatSortieResult(int counts_in_campaign, int own_seat, int outcome,
                        const char* series_name, int mission, char* out, size_t size) {
    if (counts_in_campaign)
        std::snprintf(out, size, "%s, mission %d: in your campaign.", series_name, mission + 1);
    else if (own_seat > 0 && (outcome == ARCADE_EJECTED || outcome == ARCADE_DEAD))
        std::snprintf(out, size, "Back from %s, mission %d: the lead %s.", series_name,
                      mission + 1, outcome == ARCADE_EJECTED ? "ejected" : "was shot down");
    else
        std::snprintf(out, size, "Back from %s, mission %d.", series_name, mission + 1);
}

void CreditSortiePilot(int pilot, int kills) {
    // Without a pilot or a running campaign there is no record to credit.
    if (!pPlayerPilot || !bCampaignActive) return;
    const int total = pPlayerPilot->sKills;
    // Tests the count before and after the sortie, so the ribbon is set on the crossing: 3 kills
    // and 2 more make 5 and earn it, while a pilot already at 5 doesn't pass here again.
    if (total <= 4 && total + kills >= 5) acDecorations[RIBBON_KILLS_5] = 1;
    if (total >= 5 && total <= 24 && total + kills >= 25) acDecorations[RIBBON_KILLS_25] = 1;
    // The record's counts are 16-bit: they stop at the top instead of turning negative.
    pPlayerPilot->sSorties = int16_t(std::min(pPlayerPilot->sSorties + 1, int(INT16_MAX)));
    pPlayerPilot->sKills = int16_t(std::min(total + kills, int(INT16_MAX)));
    const char* result = coop_result_text();
    // Relies on the opening words FormatSortieResult uses. A sortie that counted, or one that
    // couldn't be loaded, has other wording and gets no kill line.
    if (result && std::strncmp(result, "Back from", 9) == 0) {
        char text[COOP_RESULT_TEXT_SIZE];
        if (kills == 1)
            std::snprintf(text, sizeof text, "%s 1 kill on your record.", result);
        else
            std::snprintf(text, sizeof text, "%s %d kills on your record.", result, kills);
        // The new text is built in a local buffer first, because result comes from the store that
        // is cleared here.
        coop_clear_result_text();
        coop_set_result_text(text);
    }
    LogPrintf("co-op: pilot %d's record: %d missions, %d kills (%d here)\n", pilot,
              pPlayerPilot->sSorties, pPlayerPilot->sKills, kills);
}

// ---- The campaign's hooks ----

int coop_lobby_poll() {
    S.poll_ms = NowMs();
    S.polled = 1;
    // This closes a sortie whose flight has ended but which nobody closed, such as one flown as
    // the campaign's own mission.
    if (!S.active) CloseSortie();
    if (S.reopen_pending) {
        // Dropped before the screen opens, so one closed sortie opens it once.
        S.reopen_pending = 0;
        lobby_open_screen(nullptr);
    }
    return coop_poll_sortie_start();
}

int coop_poll_sortie_start() {
    // The answer stays 1 on repeated polls until coop_begin_sortie takes the sortie up.
    if (S.accepted) return 1;
    if (coopnet_lobby_state() != COOPNET_LAUNCHED) return 0;
    char text[COOPNET_LAUNCH_SIZE];
    if (!coopnet_get_launch(text, sizeof text)) return 0;
    text[sizeof text - 1] = 0;
    SortieRecord record{};
    if (!ParseSortieRecord(text, &record)) return 0;
    // The lobby may hand over the same launch on each poll; the number tells a new one from one
    // already handled.
    if (S.seen_any && record.number == S.last_seen) return 0;
    S.seen_any = 1;
    // Noted before the check, so a refused record is logged once and not again on the next poll.
    S.last_seen = record.number;
    const int own = coopnet_own_seat();
    const int missions =
        record.campaign >= 0 && record.campaign < CAMPAIGN_MODULES &&
                record.series >= 1 && record.series <= coop_series_count(record.campaign)
            ? MissionsInModuleSeries(record.campaign, record.series)
            : 0;
    if (const char* wrong = CheckSortieRecord(record, own, missions)) {
        for (char* c = text; *c; ++c) // what the lobby sent, logged as printable text only
            if (*c < 32 || *c > 126) *c = '?';
        LogPrintf("co-op: a start that doesn't add up: %s (%s)\n", text, wrong);
        return 0;
    }
    S.sortie = record;
    S.accepted = 1;
    return 1;
}

int coop_sortie_in_campaign() {
    if (!S.accepted && !S.active) return 0;
    // Only the host's campaign can count the sortie, and only when module, series and mission are
    // all its current ones.
    return coopnet_own_seat() == 0 && bCampaignActive && nCampaignModule == S.sortie.campaign &&
                   cSeriesNumber == S.sortie.series && cMissionNumber == S.sortie.mission
               ? 1
               : 0;
}

void coop_begin_sortie() {
    if (!S.accepted) return;
    // Must come before accepted is cleared: coop_sortie_in_campaign answers 0 while neither
    // accepted nor active is set, and active is set only further down.
    S.counts = coop_sortie_in_campaign();
    S.accepted = 0;
    // Removes the last sortie's text, since coop_end_sortie keeps any text it finds.
    coop_clear_result_text();
    S.active = 1;
    S.under_way = 1;
    const int seat = coopnet_own_seat();
    // Without a seat this PC flies as pilot 0, which also gives it role 1 below; the other pilots
    // get role 2.
    S.pilot = seat < 0 ? 0 : seat;
    coop_set_on(1);
    coop_set_net_role(S.pilot != 0 ? 2 : 1);
    coop_set_lobby_seat(S.pilot, S.sortie.pilots);
    CoopSortie sortie{};
    sortie.number = S.sortie.number;
    sortie.pilot_count = S.sortie.pilots;
    sortie.present = S.sortie.present;
    sortie.series = S.sortie.series;
    sortie.mission = S.sortie.mission;
    sortie.campaign_set = S.sortie.campaign;
    std::snprintf(sortie.series_name, sizeof sortie.series_name, "%s",
                  SeriesNameOfModule(S.sortie.campaign, S.sortie.series));
    coop_set_sortie(&sortie);
    coop_start_kill_tally();
    LogPrintf("co-op: sortie %u: %s, mission %d; %d pilots, this PC flies pilot %d%s\n",
              S.sortie.number, sortie.series_name, S.sortie.mission + 1, S.sortie.pilots,
              S.pilot, S.counts ? "; it counts in this PC's campaign" : "");
}

void coop_end_sortie(int flight_result) {
    if (!S.active) return;
    const char* name = SeriesNameOfModule(S.sortie.campaign, S.sortie.series);
    // A text that is already there explains why the sortie wasn't flown, and it is kept.
    if (!coop_result_text()) {
        char text[COOP_RESULT_TEXT_SIZE];
        FormatSortieResult(S.counts, S.pilot, flight_result, name, S.sortie.mission, text,
                           sizeof text);
        coop_set_result_text(text);
    }
    LogPrintf("co-op: sortie %u over (%d): %s\n", S.sortie.number, flight_result,
              coop_result_text());
    // under_way stays set, so series names still follow the sortie's module and CloseSortie still
    // has work to do.
    S.active = 0;
    coop_stop_kill_tally();
    coop_set_on(0);
    coop_set_net_role(0);
    coop_set_lobby_seat(S.pilot, 1);
    coop_set_sortie(nullptr);
}

void coop_end_unflown_sortie(int series, int mission) {
    if (!S.active) return;
    LogPrintf("co-op: sortie %u: mission %d of series %d is absent or invalid: it isn't flown\n",
              S.sortie.number, mission + 1, series);
    // Set before the sortie is ended, so that coop_end_sortie finds it and doesn't write the usual
    // result.
    SetResult("%s, mission %d couldn't be loaded, so the sortie ended.",
              SeriesNameOfModule(S.sortie.campaign, series), mission + 1);
    coop_end_sortie(0);
}

int coop_fly_sortie() {
    if (!S.accepted) return 1;
    SavedCampaign saved;
    // Taken before anything changes, as the flight below overwrites the module and the mission
    // numbers.
    SaveCampaign(&saved);
    coop_begin_sortie();
    S.counts = 0; // a sortie flown apart never counts
    const int series = S.sortie.series, mission = S.sortie.mission;
    bool switched = false, ready = true;
    if (S.sortie.campaign != nCampaignModule) {
        if (SwitchSeriesTable(S.sortie.campaign)) {
            switched = true;
            // The module changes only once its series table is in place, so the two don't disagree
            // after a failed read.
            nCampaignModule = int16_t(S.sortie.campaign);
            nCampaignSet = int16_t(S.sortie.campaign);
        } else {
            LogPrintf("co-op: sortie %u: campaign %d's series can't be read: it isn't flown\n",
                      S.sortie.number, S.sortie.campaign);
            SetResult("The sortie's campaign couldn't be read, so the sortie ended.");
            ready = false;
        }
    }
    // Stays 0 when nothing is flown, and is then what the sortie ends with.
    int32_t outcome = 0;
    bool flown = false;
    if (ready) {
        cSeriesNumber = int8_t(series);
        cMissionNumber = uint8_t(mission);
        flown = g_flight->fly(series, mission, &outcome) != 0;
        if (!flown) coop_end_unflown_sortie(series, mission);
    }
    // After an unflown mission the sortie has already ended, and this call returns at once.
    coop_end_sortie(int(outcome));
    // The closing scenes run with co-op already off, and only if there was a flight.
    if (flown) g_flight->after(outcome, S.pilot == 0);

    // Reads the campaign's own table again, because the switch freed it.
    if (switched) SwitchSeriesTable(saved.module);
    RestoreCampaign(saved);
    // Credited after the restore, which would otherwise overwrite the new counts. A lost carrier
    // brings no credit. Pilot 0 takes its kills from the flight itself, the others from the co-op
    // tally.
    if (flown && (outcome == ARCADE_LANDED || outcome == ARCADE_EJECTED || outcome == ARCADE_DEAD))
        CreditSortiePilot(S.pilot, S.pilot == 0 ? nPlayerKills : coop_sortie_kills(S.pilot));
    CloseSortie();
    return 1;
}

int coop_sortie_under_way() {
    return S.under_way;
}

void coop_leave_lobby_game() {
    // An active sortie needs its lobby game, so it isn't left here.
    if (S.active) return;
    const int state = coopnet_lobby_state();
    if (state != COOPNET_IN_GAME && state != COOPNET_LAUNCHED) return;
    LogPrintf("co-op: flying the campaign alone: leaving game %s\n", coopnet_game_code());
    coopnet_leave_game();
}

void coop_campaign_over() {
    if (!S.under_way) return;
    LogPrintf("co-op: the campaign's over: the sortie ends at the title\n");
    CloseSortie();
}

void coop_set_sortie_flight(const SortieFlight* flight) {
    // Only the pointer is kept, so the caller's SortieFlight must live until it is replaced or
    // reset.
    g_flight = flight ? flight : &kGameFlight;
}

void ResetCoopSortieState() {
    // Also forgets the last record seen and the launch count, so a number met before would be
    // accepted again.
    S = SortieState{};
    g_flight = &kGameFlight;
}
