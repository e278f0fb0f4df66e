// The host's campaign state, as a sortie's launch carries it to the joiners: the campaign record
// from the ship type on and the nine pilots of the roster, 372 bytes, little-endian. A joiner
// takes it over only when it holds what the game itself writes (the saved game's checks) and
// stands at the sortie's mission; its own campaign is saved before the sortie and put back after.
#include "flight/campaign_record.h"
#include "flight/coop.h"
#include "platform/byte_order.h"
#include "platform/console.h"

#include <cstdio>
#include <cstring>

namespace {

// Where the fields lie in the 372 bytes.
constexpr int AT_SHIP_TYPE = 0;
constexpr int AT_DECORATIONS = 2;
constexpr int AT_MISSION = 19;
constexpr int AT_SERIES = 20;
constexpr int AT_HISTORY_COUNT = 21;
constexpr int AT_HISTORY = 22;
constexpr int AT_PILOT_DEATHS = 30; // eight 32-bit values, each as its low 16 bits
constexpr int AT_ACES = 46;
constexpr int AT_DATE = 50;
constexpr int AT_TIME = 54;
constexpr int AT_EJECTIONS = 56;
constexpr int AT_PROMOTION = 58;
constexpr int AT_MISSION_SCORE = 60;
constexpr int AT_SERIES_SCORE = 62;
constexpr int AT_CAMPAIGN_SET = 64;
constexpr int AT_ROSTER = 66;
constexpr int PILOT_BYTES = 34; // the names, then the rank, the sorties and the kills
constexpr int PILOT_AT_CALL_SIGN = 14;
constexpr int PILOT_AT_RANK = 28;
constexpr int PILOT_AT_SORTIES = 30;
constexpr int PILOT_AT_KILLS = 32;
static_assert(AT_ROSTER + ROSTER_PILOTS * PILOT_BYTES == COOP_CAMPAIGN_STATE_BYTES);

void Put16(uint8_t* at, int32_t value) {
    write_le16(at, uint16_t(uint32_t(value) & 0xFFFF));
}

// Null when the state holds only what the game writes; else what does not (into `text`).
const char* CheckState(const uint8_t* in, char* text, size_t size) {
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        const uint8_t* pilot = in + AT_ROSTER + i * PILOT_BYTES;
        if (const char* problem = CheckPilotFields(pilot, pilot + PILOT_AT_CALL_SIGN,
                                                   read_le16s(pilot + PILOT_AT_RANK))) {
            std::snprintf(text, size, "%s, pilot %d", problem, i);
            return text;
        }
    }
    return CheckCampaignFields({read_le16s(in + AT_CAMPAIGN_SET), read_le16s(in + AT_SHIP_TYPE),
                                int8_t(in[AT_SERIES]), in[AT_MISSION], in[AT_HISTORY_COUNT]});
}

} // namespace

void coop_pack_campaign_state(uint8_t* out) {
    std::memset(out, 0, COOP_CAMPAIGN_STATE_BYTES);
    Put16(out + AT_SHIP_TYPE, ePlayerShipType);
    std::memcpy(out + AT_DECORATIONS, acDecorations, DECORATION_COUNT);
    out[AT_MISSION] = cMissionNumber;
    out[AT_SERIES] = uint8_t(cSeriesNumber);
    out[AT_HISTORY_COUNT] = cSeriesHistoryCount;
    std::memcpy(out + AT_HISTORY, acSeriesHistory, SERIES_HISTORY_SIZE);
    for (int i = 0; i < SQUADRON_PILOTS; ++i)
        Put16(out + AT_PILOT_DEATHS + 2 * i, anPilotDeath[i]);
    std::memcpy(out + AT_ACES, acEnemyAceStatus, ENEMY_ACES);
    Put16(out + AT_DATE, asCampaignDate[0]);
    Put16(out + AT_DATE + 2, asCampaignDate[1]);
    out[AT_TIME] = acMissionTime[0];
    out[AT_TIME + 1] = acMissionTime[1];
    Put16(out + AT_EJECTIONS, nEjectionCount);
    Put16(out + AT_PROMOTION, nPromotionPoints);
    Put16(out + AT_MISSION_SCORE, nMissionScore);
    Put16(out + AT_SERIES_SCORE, nSeriesScore);
    Put16(out + AT_CAMPAIGN_SET, nCampaignSet);
    // The first and fifth stats are not sent: no code reads them.
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        const PilotRecord& pilot = aPilotRoster[i];
        uint8_t* at = out + AT_ROSTER + i * PILOT_BYTES;
        std::memcpy(at, pilot.szSurname, PILOT_NAME_BYTES);
        std::memcpy(at + PILOT_AT_CALL_SIGN, pilot.szCallSign, PILOT_NAME_BYTES);
        Put16(at + PILOT_AT_RANK, pilot.sRank);
        Put16(at + PILOT_AT_SORTIES, pilot.sSorties);
        Put16(at + PILOT_AT_KILLS, pilot.sKills);
    }
}

int coop_unpack_campaign_state(const uint8_t* in, int series, int mission, int campaign_set) {
    char problem_text[96];
    if (const char* problem = CheckState(in, problem_text, sizeof problem_text)) {
        LogPrintf("co-op: the host's campaign state has a bad field (%s): the sortie is refused\n",
                  problem);
        return -1;
    }
    if (int8_t(in[AT_SERIES]) != series || in[AT_MISSION] != mission ||
        read_le16s(in + AT_CAMPAIGN_SET) != campaign_set) {
        LogPrintf("co-op: the host's campaign isn't at the sortie's mission: this PC's kept\n");
        return 0;
    }
    // The mission, the series and the campaign set already match and stay as they are.
    ePlayerShipType = read_le16s(in + AT_SHIP_TYPE);
    std::memcpy(acDecorations, in + AT_DECORATIONS, DECORATION_COUNT);
    cSeriesHistoryCount = in[AT_HISTORY_COUNT];
    std::memcpy(acSeriesHistory, in + AT_HISTORY, SERIES_HISTORY_SIZE);
    for (int i = 0; i < SQUADRON_PILOTS; ++i)
        anPilotDeath[i] = read_le16s(in + AT_PILOT_DEATHS + 2 * i);
    std::memcpy(acEnemyAceStatus, in + AT_ACES, ENEMY_ACES);
    asCampaignDate[0] = read_le16s(in + AT_DATE);
    asCampaignDate[1] = read_le16s(in + AT_DATE + 2);
    acMissionTime[0] = in[AT_TIME];
    acMissionTime[1] = in[AT_TIME + 1];
    nEjectionCount = read_le16s(in + AT_EJECTIONS);
    nPromotionPoints = read_le16s(in + AT_PROMOTION);
    nMissionScore = read_le16s(in + AT_MISSION_SCORE);
    nSeriesScore = read_le16s(in + AT_SERIES_SCORE);
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        PilotRecord& pilot = aPilotRoster[i];
        const uint8_t* at = in + AT_ROSTER + i * PILOT_BYTES;
        std::memcpy(pilot.szSurname, at, PILOT_NAME_BYTES);
        std::memcpy(pilot.szCallSign, at + PILOT_AT_CALL_SIGN, PILOT_NAME_BYTES);
        pilot.szSurname[PILOT_NAME_BYTES - 1] = '\0';
        pilot.szCallSign[PILOT_NAME_BYTES - 1] = '\0';
        pilot.sRank = read_le16s(at + PILOT_AT_RANK);
        pilot.sSorties = read_le16s(at + PILOT_AT_SORTIES);
        pilot.sKills = read_le16s(at + PILOT_AT_KILLS);
    }
    return 1;
}
