/*
 * Drives the campaign one sortie at a time: rooms, briefing, flight, results and the move to the
 * next mission. CampaignStep runs the rooms and the flight, then passes the flight's result to
 * FinishSortie, which tallies it, advances the campaign, plays the scenes owed and returns 1 to go
 * on or 0 to stop. The bPromoted, bOfficeCall and nPending flags carry what a sortie earned to the
 * scenes that show it, and RunRooms clears them before the next one. Series records are decoded on
 * demand from the loaded table, so a series or mission outside it has to be handled by each
 * reader.
 */
#include "campaign/campaign.h"

#include "campaign/bar.h"
#include "campaign/barracks.h"
#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/coop_sortie.h"
#include "campaign/endings.h"
#include "campaign/funeral.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_shots.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/events.h"

#include <algorithm>

// Set by RecordEjection; FinishSortie then leaves out the promotion roll and the debriefing.
int32_t bEjectedThisSortie = 0;
int32_t bPromoted = 0;
// Raised by an ejection, a promotion or a change of ship; one visit to the office serves them all.
int32_t bOfficeCall = 0;
int32_t bShipChanged = 0;
// The first award to claim this keeps it: a medal for ejecting is not replaced by the mission's
// own. -1 means none.
int16_t nPendingMedal = -1;
int16_t nPendingInterlude = -1;
// The type flown in the series just ended, saved before AdvanceCampaign puts the next series' type
// in ePlayerShipType.
int32_t nPreviousShipType = 0;
// Outcome of the last finished series. ClearSortieState leaves it alone, so it outlives the sortie
// that decided it.
int32_t bSeriesWon = 0;
int16_t asMedalDate[2] = {0, 0};
int16_t nSeriesWingman = 0;

namespace {

// Ribbon for ship type 0, with the other types following. RIBBON_KILLS_5 at 12 leaves room for
// four types.
constexpr int FIRST_SHIP_RIBBON = 8;
constexpr int DAYS_PER_YEAR = 365;
constexpr int NEW_SERIES_DAYS = 5;

// Ribbons of acDecorations.
enum : int {
    RIBBON_FIRST_SORTIE = 7,
    RIBBON_KILLS_5 = 12,
    RIBBON_KILLS_25 = 13,
    RIBBON_SORTIES_5 = 14,
    RIBBON_SORTIES_10 = 15,
    RIBBON_SORTIES_15 = 16,
};

// The rooms before a sortie: bar, simulator, barracks.
enum class RoomsEnd { Hangar, Lobby };

// Loops until a sortie is due. The simulator leads back to the bar, and so does a barracks result
// other than 7. A lobby sortie is polled after each of the two rooms and overrides that room's own
// result.
RoomsEnd RunRooms() {
    for (;;) {
        ClearSortieState();
        int16_t bar = 0; // the bar is skipped straight after the title menu
        if (!bFromTitle) bar = RunBar();
        bFadeInBar = 0;
        if (coop_poll_sortie_start()) return RoomsEnd::Lobby;
        if (bar == BAR_TO_SIMULATOR) {
            RunSimulator();
            PumpEvents();
            continue;
        }
        int16_t barracks = RunBarracks();
        // Cleared after the first barracks visit, so that the next pass goes through the bar.
        bFromTitle = 0;
        if (coop_poll_sortie_start()) return RoomsEnd::Lobby;
        PumpEvents();
        if (barracks == 7) return RoomsEnd::Hangar;
    }
}

// The interlude codes with a story set play it; the others have nothing to show.
void PlayPendingInterlude(int code, int lost) {
    if (code >= 0 && code < INTERLUDE_STORIES) {
        PlayInterlude(code, lost);
        return;
    }
    LogPrintf("Interlude %d has no story set; nothing is shown.\n", code);
}

// The campaign is over: the last medal, then the ending the last series names.
void EndCampaign() {
    if (nPendingMedal != -1) MedalCeremony(nPendingMedal);
    // The code is still the last series' own here, because AdvanceCampaign does not drop an
    // interlude when no series follows.
    switch (nPendingInterlude) {
    case -1:
        PlayFinalTitles(0);
        break;
    case INTERLUDE_RETREAT:
        PlayRetreatEnding();
        PlayFinalTitles(0);
        break;
    case INTERLUDE_VICTORY:
        PlayVictoryEnding();
        PlayFinalTitles(1);
        break;
    default:
        PlayPendingInterlude(nPendingInterlude, bSeriesWon ? 0 : 1);
        PlayFinalTitles(bSeriesWon);
        break;
    }
    bCampaignActive = 0;
}

// Series count from 1, so series 3 starts two records in and needs three whole records in the
// block. Returns null with no table, for 0 or a negative series such as the -1 that ends a
// campaign, and for a record cut short.
const uint8_t* SeriesRecordBytes(int series) {
    if (!pSeriesTable || series < 1) return nullptr;
    const int64_t available = MemBytesAvailable(pSeriesTable);
    const int64_t at = int64_t(series - 1) * SERIES_RECORD_BYTES;
    if (available < at + SERIES_RECORD_BYTES) return nullptr;
    return pSeriesTable + at;
}

// The current series and mission's record; a mission outside the series reads as no points.
SeriesMissionInfo CurrentMissionInfo() {
    SeriesInfo info{};
    SeriesMissionInfo none{};
    // The empty record's threshold of 0 can be met by any score that is not negative, so medal
    // must be -1 for it to award nothing.
    none.medal = -1;
    if (!ReadSeriesInfo(cSeriesNumber, &info) || cMissionNumber >= MISSIONS_PER_SERIES) return none;
    return info.mission[cMissionNumber];
}

// An unknown module leaves the loaded table in place. Otherwise the old block is freed and
// pSeriesTable owns the new one.
void LoadSeriesTable(int module) {
    const int file = CampaignFileOfModule(module);
    if (file < 0) {
        LogPrintf("Campaign module %d has no campaign file; the series table stays.\n", module);
        return;
    }
    // A block of the entry's own size: another module's table may be longer.
    if (pSeriesTable) FreeMem(pSeriesTable);
    pSeriesTable = static_cast<uint8_t*>(LoadPacketPushed(file, SERIES_CAMPAIGN_ENTRY));
}

} // namespace

int CampaignFileOfModule(int module) {
    switch (module) {
    case 0:
        return 58;
    case 1:
        return 61;
    case 2:
        return 74;
    default:
        return -1;
    }
}

// Decodes field by field because the record is packed: the threshold is a little-endian word at
// odd offset 3. The signed bytes turn 0xFF into -1, which as a next series means the campaign
// ends. On failure it returns 0 and leaves out untouched.
int ReadSeriesInfo(int series, SeriesInfo* out) {
    const uint8_t* p = SeriesRecordBytes(series);
    if (!p) return 0;
    out->wingman = read_le16s(p);
    out->missions = p[2];
    out->threshold = read_le16s(p + 3);
    out->interlude = int8_t(p[5]);
    out->win_next = int8_t(p[6]);
    out->win_type = int8_t(p[7]);
    out->loss_next = int8_t(p[8]);
    out->loss_type = int8_t(p[9]);
    for (int m = 0; m < MISSIONS_PER_SERIES; ++m) {
        const uint8_t* q = p + SERIES_FIRST_MISSION + m * SERIES_MISSION_BYTES;
        out->mission[m].medal = read_le16s(q);
        out->mission[m].medal_threshold = read_le16s(q + 2);
        for (int i = 0; i < SERIES_NAV_POINTS; ++i)
            out->mission[m].points[i] = int8_t(q[4 + i]);
    }
    return 1;
}

void NewCampaign(int set) {
    bCampaignActive = 1;
    ResetPilotRoster();
    // Set just for the simulator run. It is cleared below, so the first CampaignStep opens in the
    // bar instead of skipping it.
    bFromTitle = 1;
    RunSimulator();
    nCampaignSet = int16_t(set);
    nCampaignModule = int16_t(set);
    bFromTitle = 0;
    LoadSeriesTable(set);
    bFadeInBar = 0;
    // A module still pending would replace the one chosen here at the next CampaignStep.
    nPendingCampaignModule = -1;
}

int16_t CampaignStep() {
    DosLoopHook(0);
    if (nPendingCampaignModule != -1) {
        nCampaignSet = nPendingCampaignModule;
        nCampaignModule = nPendingCampaignModule;
    }
    bVirtualKeyMode = 0;

    if (RunRooms() == RoomsEnd::Lobby) {
        // A lobby sortie outside the campaign is flown entirely by this call and its result
        // returned; one inside the campaign goes on below like any other.
        if (!coop_sortie_in_campaign()) return int16_t(coop_fly_sortie());
        coop_begin_sortie();
    }

    coop_leave_lobby_game();
    bVirtualKeyMode = 1;
    SeriesInfo info{};
    nSeriesWingman = ReadSeriesInfo(cSeriesNumber, &info) ? info.wingman : 0;

    // Kept for the whole sortie: FinishSortie puts these numbers back into the globals before it
    // tallies.
    const int series = cSeriesNumber;
    const int mission = cMissionNumber;
    LogPrintf("Sortie: series %d, mission %d.\n", series, mission);
    RunMissionBriefing(series, mission);
    PlayScrambleScene();

    // The mission's ship type is needed before the hangar scene, but StartMission may still refuse
    // the mission, so the old type is kept to be restored.
    const int32_t ship_type_before = ePlayerShipType;
    const int player_ship = asMissionHeader[HEADER_PLAYER_SHIP];
    if (player_ship >= 0 && player_ship < MISSION_SHIPS)
        ePlayerShipType = aMissionShip[player_ship].type;
    PlayHangarDeparture();

    // A mission the file does not hold, or one that fails its checks, is never flown.
    if (StartMission(series, mission) != 0) {
        ePlayerShipType = ship_type_before;
        LogPrintf("Mission SERIES=%d MISSION=%d is absent or invalid.\n", series, mission);
        coop_end_unflown_sortie(series, mission);
        return 0;
    }
    PlayLaunchScene();
    const int32_t result = FlySpace(-1);
    coop_end_sortie(int(result));
    return FinishSortie(result, series, mission);
}

void ClearSortieState() {
    bEjectedThisSortie = 0;
    bPromoted = 0;
    bOfficeCall = 0;
    bShipChanged = 0;
    nPendingMedal = -1;
    nPendingInterlude = -1;
}

// Costs one promotion point, with a floor of 0. The count is tested before it is raised, so just
// the first ejection earns the medal.
void RecordEjection() {
    bEjectedThisSortie = 1;
    nPromotionPoints = int16_t(std::max(0, nPromotionPoints - 1));
    if (nEjectionCount++ == 0) nPendingMedal = MEDAL_GOLDEN_COMET;
    bOfficeCall = 1;
}

// A landing, or an ejection with the carrier still there, goes on to the tally below. The other
// results return early and leave the record and the campaign's position as they were.
int16_t FinishSortie(int32_t flight_result, int series, int mission) {
    switch (flight_result) {
    case ARCADE_LANDED:
        FreeCockpit();
        PlayLandingApproach(nCarrierSlot);
        nArcadeState = 0;
        nCarrierSlot = -1;
        CloseSpaceScene();
        PlayHangarArrival(RatePlayerDamage());
        break;
    case ARCADE_EJECTED:
        PlayEjectionScene();
        CheckCarrierLost();
        // The carrier's loss is tested twice, because the stranded scene has to play before the
        // space scene is closed and the return has to come after it. nArcadeState is reset only
        // once both tests are done.
        if (nArcadeState == ARCADE_CARRIER_LOST) PlayStrandedScene();
        CloseSpaceScene();
        if (nArcadeState == ARCADE_CARRIER_LOST) return 0;
        nArcadeState = 0;
        RecordEjection();
        break;
    case ARCADE_CARRIER_LOST:
        PlayStrandedScene();
        CloseSpaceScene();
        return 0;
    case ARCADE_DEAD:
        PlayPlayerDeath();
        CloseSpaceScene();
        Funeral(1);
        bCampaignActive = 0;
        return 0;
    default:
        FreeCockpit();
        FreeAllShipArt();
        CloseSpaceScene();
        return coop_sortie_under_way() ? 1 : 0;
    }

    cSeriesNumber = int8_t(series);
    cMissionNumber = uint8_t(mission);
    // Must come before AdvanceCampaign, which may switch ePlayerShipType to the next series' ship;
    // the ribbon would then go to a type not flown. Both can add promotion points, so the roll
    // follows them.
    TallyMissionResults();
    AdvanceCampaign();
    // The scenes that follow are those of the mission flown.
    const int8_t next_series = cSeriesNumber;
    const uint8_t next_mission = cMissionNumber;
    cSeriesNumber = int8_t(series);
    cMissionNumber = uint8_t(mission);

    if (!bEjectedThisSortie) {
        RollPromotion();
        RunDebriefing(series, mission);
        // The rank rises after the debriefing, so RunDebriefing still sees the old one.
        if (bPromoted) ++pPlayerPilot->sRank;
    }

    // Leaves before the funeral, office and calendar steps; EndCampaign plays any medal still
    // pending itself.
    if (next_series == -1) {
        EndCampaign();
        return 0;
    }

    if (bWingmanKilled) Funeral(0);
    if (bOfficeCall) RunOffice();
    if (nPendingMedal != -1) {
        MedalCeremony(nPendingMedal);
        nPendingMedal = -1;
    }
    if (nPendingInterlude != -1) PlayPendingInterlude(nPendingInterlude, bSeriesWon ? 0 : 1);

    // Must precede AdvanceCalendar, which takes mission 0 as the sign that a new series has begun.
    cSeriesNumber = next_series;
    cMissionNumber = next_mission;
    AdvanceCalendar();
    RaiseRivalScores();
    bFadeInBar = 1;
    return 1;
}

void RollPromotion() {
    const int16_t r = RandomBetween(0, 5);
    // With 2 points or fewer the roll cannot reach 8, with 3 it takes a 5, and with 8 it is
    // certain. The points are spent even when the rank is already at the module's limit.
    if (nPromotionPoints + r < 8) return;
    nPromotionPoints = 0;
    const int16_t rank = pPlayerPilot->sRank;
    if (nCampaignModule == 0)
        bPromoted = rank < 3;
    else if (nCampaignModule > 0)
        bPromoted = rank < 4;
    else
        bPromoted = 0;
    // Adds to the flag, since AdvanceCampaign may already have raised it for a change of ship.
    bOfficeCall |= bPromoted;
}

// An index outside the roster is ignored, so callers can pass one unchecked.
void AddPilotTally(int pilot, int sorties, int kills) {
    if (pilot < 0 || pilot >= ROSTER_PILOTS) return;
    aPilotRoster[pilot].sSorties = int16_t(aPilotRoster[pilot].sSorties + sorties);
    aPilotRoster[pilot].sKills = int16_t(aPilotRoster[pilot].sKills + kills);
}

void TallyMissionResults() {
    const int16_t k = nPlayerKills;
    // The old totals are read first, because the ribbons and the promotion point depend on the
    // step from old to new.
    const int old_kills = pPlayerPilot->sKills;
    const int old_sorties = pPlayerPilot->sSorties;

    // Set when the total crosses the mark: 3 kills and 2 more make 5.
    if (old_kills <= 4 && old_kills + k > 4)
        acDecorations[RIBBON_KILLS_5] = 1;
    else if (old_kills >= 5 && old_kills <= 24 && old_kills + k > 24)
        acDecorations[RIBBON_KILLS_25] = 1;

    // A type from a damaged save or mission would set a ribbon that is not a fighter's.
    if (ePlayerShipType >= 0 && ePlayerShipType < PLAYER_SHIP_TYPES)
        acDecorations[FIRST_SHIP_RIBBON + ePlayerShipType] = 1;

    // Counts sorties before this one, so 4 means that the fifth has just been flown.
    switch (old_sorties) {
    case 0:
        acDecorations[RIBBON_FIRST_SORTIE] = 1;
        break;
    case 4:
        acDecorations[RIBBON_SORTIES_5] = 1;
        break;
    case 9:
        acDecorations[RIBBON_SORTIES_10] = 1;
        break;
    case 14:
        acDecorations[RIBBON_SORTIES_15] = 1;
        break;
    default:
        break;
    }
    pPlayerPilot->sSorties = int16_t(old_sorties + 1);

    pPlayerPilot->sKills = int16_t(old_kills + k);
    // At most one point per sortie: going from 4 to 6 kills passes a multiple of five and earns
    // it, and going from 4 to 16 earns no more.
    if (pPlayerPilot->sKills / 5 > old_kills / 5) ++nPromotionPoints;

    const int wingman_slot = nWingmanSlot;
    const bool has_wingman = wingman_slot >= 0 && wingman_slot < int(sizeof acShipPilot);
    // The wingman gets the kills he made. Other living pilots get an invented record of 0 to 2
    // sorties and, if they flew, up to as many kills as the player. The dead get nothing.
    for (int i = 0; i < SQUADRON_PILOTS; ++i) {
        if (has_wingman && acShipPilot[wingman_slot] == i) {
            AddPilotTally(i, 1, nWingmanKills);
        } else if (anPilotDeath[i] == 0) {
            const int16_t s = RandomBetween(0, 2);
            const int16_t kills = s ? RandomBetween(0, k) : 0;
            AddPilotTally(i, s, kills);
        }
    }
}

// Reads the mission that cMissionNumber names, so it has to run before AdvanceCampaign raises the
// number.
int16_t GetMissionScore() {
    const SeriesMissionInfo m = CurrentMissionInfo();
    int16_t score = 0;
    for (int i = 0; i < SERIES_NAV_POINTS; ++i)
        if (IsNavPointDone(i)) score = int16_t(score + m.points[i]);
    return score;
}

int16_t GetMissionMaxScore() {
    const SeriesMissionInfo m = CurrentMissionInfo();
    int16_t score = 0;
    for (int8_t points : m.points)
        score = int16_t(score + points);
    return score;
}

void AdvanceCampaign() {
    asMedalDate[0] = asCampaignDate[0];
    asMedalDate[1] = asCampaignDate[1];

    SeriesInfo s{};
    if (!ReadSeriesInfo(cSeriesNumber, &s))
        LogPrintf("Series %d is not in the series table.\n", int(cSeriesNumber));
    // Taken before the mission number rises, because the medal test at the end concerns the
    // mission just flown.
    const SeriesMissionInfo m = CurrentMissionInfo();

    const int16_t score = GetMissionScore();
    if (score == GetMissionMaxScore()) ++nPromotionPoints;
    nSeriesScore = int16_t(nSeriesScore + score);

    ++cMissionNumber;
    if (cMissionNumber == s.missions) {
        nPreviousShipType = ePlayerShipType;
        // Eight places: the pilots' deaths follow them in a saved game.
        if (cSeriesHistoryCount < SERIES_HISTORY_SIZE)
            acSeriesHistory[cSeriesHistoryCount++] = uint8_t(cSeriesNumber);
        nPendingInterlude = s.interlude;
        // Reaching the threshold exactly wins: 40 points against a threshold of 40 take the win
        // branch.
        bSeriesWon = nSeriesScore >= s.threshold;
        const int8_t next = bSeriesWon ? s.win_next : s.loss_next;
        const int8_t type = bSeriesWon ? s.win_type : s.loss_type;
        if (type != ePlayerShipType) {
            bShipChanged = 1;
            bOfficeCall = 1;
        }
        ePlayerShipType = type;
        nSeriesScore = 0;
        cMissionNumber = 0;
        // The record after the new series' own: an interlude it repeats is not played here.
        SeriesInfo after{};
        // With next at -1 the comparison is skipped, so the last series' interlude reaches
        // EndCampaign, which picks the ending from it.
        if (next != -1 && s.interlude <= 63 && ReadSeriesInfo(next + 1, &after) &&
            after.interlude == s.interlude)
            nPendingInterlude = -1;
        cSeriesNumber = next;
    }

    // Losing the wingman cuts the medal score to the mission score less 15: 40 becomes 25 and 12
    // becomes 0. It has to happen before the threshold test.
    if (bWingmanKilled) nMedalScore = int16_t(std::max(0, nMissionScore - 15));
    if (m.medal_threshold <= nMedalScore && nPendingMedal == -1) {
        asMedalDate[0] = asCampaignDate[0];
        asMedalDate[1] = asCampaignDate[1];
        nPendingMedal = m.medal;
    }
}

void AdvanceCalendar() {
    int day = asCampaignDate[0] + RandomBetween(0, 1);
    if (cMissionNumber == 0) day += NEW_SERIES_DAYS;
    // Day 365 still belongs to the old year. From day 364, one extra day and a new series' five
    // make 370, which becomes day 5 of the next year.
    if (day > DAYS_PER_YEAR) {
        day -= DAYS_PER_YEAR;
        ++asCampaignDate[1];
    }
    asCampaignDate[0] = int16_t(day);
}

void ResetCampaignState() {
    ClearSortieState();
    nPreviousShipType = 0;
    bSeriesWon = 0;
    asMedalDate[0] = asMedalDate[1] = 0;
    nSeriesWingman = 0;
}
