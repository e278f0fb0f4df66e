// A host's campaign state of any bytes taken over by a joiner at a sortie's launch: it is refused
// or kept without a byte of the joiner's campaign changing, or taken over whole into a campaign
// that holds only what the game writes. The input is the 372 bytes (cut or padded with zeros),
// then optionally the sortie's series, mission and campaign set (one byte each); without them the
// sortie is at the state's own mission.
#include "flight/campaign_record.h"
#include "flight/coop.h"
#include "platform/byte_order.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int AT_MISSION = 19;
constexpr int AT_SERIES = 20;
constexpr int AT_CAMPAIGN_SET = 64;
constexpr int AT_ROSTER = 66;
constexpr int PILOT_BYTES = 34;

// The joiner's campaign as the sortie sets it up: at the sortie's mission.
void JoinerCampaign(int series, int mission, int set) {
    ResetCampaignRecordState();
    cSeriesNumber = int8_t(series);
    cMissionNumber = uint8_t(mission);
    nCampaignSet = int16_t(set);
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        std::snprintf(aPilotRoster[i].szSurname, PILOT_NAME_BYTES, "JOINER%d", i);
        std::snprintf(aPilotRoster[i].szCallSign, PILOT_NAME_BYTES, "OWN%d", i);
        aPilotRoster[i].sRank = int16_t(i % PILOT_RANKS);
    }
}

// Everything the unpacking may write, with the fields it must leave.
std::vector<uint8_t> Campaign() {
    std::vector<uint8_t> bytes(COOP_CAMPAIGN_STATE_BYTES);
    coop_pack_campaign_state(bytes.data());
    for (const PilotRecord& pilot : aPilotRoster)
        for (int16_t stat : {pilot.sReserved1, pilot.sReserved2})
            bytes.insert(bytes.end(), {uint8_t(stat), uint8_t(stat >> 8)});
    for (int32_t death : anPilotDeath)
        if (death < -32768 || death > 32767) std::abort(); // a 16-bit value, sign-extended
    return bytes;
}

} // namespace

FUZZ_TARGET(data, size) {
    uint8_t state[COOP_CAMPAIGN_STATE_BYTES] = {};
    std::memcpy(state, data, size < sizeof state ? size : sizeof state);
    int series = int8_t(state[AT_SERIES]);
    int mission = state[AT_MISSION];
    int set = read_le16s(state + AT_CAMPAIGN_SET);
    if (size >= sizeof state + 3) {
        series = int8_t(data[sizeof state]);
        mission = data[sizeof state + 1];
        set = int8_t(data[sizeof state + 2]);
    }

    JoinerCampaign(series, mission, set);
    const std::vector<uint8_t> before = Campaign();
    const int result = coop_unpack_campaign_state(state, series, mission, set);
    const std::vector<uint8_t> after = Campaign();
    if (result == 0 || result == -1) {
        if (after != before) std::abort();
        return 0;
    }
    if (result != 1) std::abort();
    // Taken over: the game's own values only, every name ended, and the state as sent but for
    // the names' last bytes.
    if (ePlayerShipType < 0 || ePlayerShipType >= PLAYER_SHIP_TYPES ||
        cSeriesHistoryCount > SERIES_HISTORY_SIZE || nCampaignSet < 0 ||
        nCampaignSet >= CAMPAIGN_SETS)
        std::abort();
    for (const PilotRecord& pilot : aPilotRoster)
        if (pilot.sRank < 0 || pilot.sRank >= PILOT_RANKS ||
            pilot.szSurname[PILOT_NAME_BYTES - 1] != 0 ||
            pilot.szCallSign[PILOT_NAME_BYTES - 1] != 0)
            std::abort();
    uint8_t sent[COOP_CAMPAIGN_STATE_BYTES];
    std::memcpy(sent, state, sizeof sent);
    for (int i = 0; i < ROSTER_PILOTS; ++i) {
        sent[AT_ROSTER + i * PILOT_BYTES + PILOT_NAME_BYTES - 1] = 0;
        sent[AT_ROSTER + i * PILOT_BYTES + 2 * PILOT_NAME_BYTES - 1] = 0;
    }
    if (std::memcmp(after.data(), sent, sizeof sent) != 0) std::abort();
    if (std::memcmp(after.data() + sizeof sent, before.data() + sizeof sent,
                    after.size() - sizeof sent) != 0)
        std::abort();
    return 0;
}
