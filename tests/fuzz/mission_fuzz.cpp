// One mission's records of any bytes, as the mission file's six packets hold them for mission 0
// (header, nav points, objectives, mission ships, sector and star-system names, cut where the
// input ends): read and checked, and when the check passes, flown through the whole set-up: the
// player's flight, every nav point's ships, the waves and the nav list. A mission that passes
// the check must never index outside a table.
#include "engine/file_table.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>

namespace {

// No art file exists: every art load fails softly, as with art missing from the data.
void SetUpFileTable() {
    static FileTableEntry table[FILE_TABLE_RECORDS];
    static bool done = false;
    if (done) return;
    done = true;
    uint8_t record[FILE_TABLE_RECORD_BYTES + 16] = {};
    std::memcpy(record, "NO-SUCH.PAK", 11);
    record[13] = 1;
    record[15] = FILE_TABLE_HIGHEST_SLOT;
    pFileTable = BuildFileTable(record, sizeof record, table);
    bInstalledToDisk = 1;
}

void FreeEverything() {
    for (int s = 0; s < SHIP_ART_SLOTS; ++s) {
        FreeShipArt(s);
        aShipArtSlot[s].type = -1;
    }
    ClearAllObjectSlots();
}

} // namespace

FUZZ_TARGET(data, size) {
    SetUpFileTable();
    const size_t bytes[MISSION_PACKETS] = {MISSION_HEADER_FILE_BYTES,
                                           MISSION_NAV_FILE_BYTES * MISSION_NAV_POINTS,
                                           MISSION_OBJECTIVE_FILE_BYTES * MISSION_OBJECTIVES,
                                           MISSION_SHIP_FILE_BYTES * MISSION_SHIPS,
                                           MISSION_NAME_FILE_BYTES,
                                           MISSION_NAME_FILE_BYTES};
    MissionPacketBytes packets{};
    size_t at = 0;
    for (int k = 0; k < MISSION_PACKETS; ++k) {
        size_t take = at < size ? (size - at < bytes[k] ? size - at : bytes[k]) : 0;
        packets.data[k] = data + (at < size ? at : size);
        packets.size[k] = take;
        at += take;
    }
    static MissionData mission;
    char why[160];
    if (ReadMissionPackets(packets, 0, 0, &mission, why, sizeof why)) return 0;
    if (ValidateMission(mission, why, sizeof why)) return 0;

    int32_t before = nGuardedCurrent;
    InstallMission(mission);
    if (ValidateLoadedMission(why, sizeof why)) std::abort();
    ClearAllObjectSlots();
    StartSimRandom(1);
    SetupPlayerFlight();
    for (int nav = 0; nav < MISSION_NAV_POINTS; ++nav) {
        EnterMissionNavPoint(nav);
        for (int wave = 0; wave < 4; ++wave)
            StartNextWave();
        BuildNavPoints();
    }
    EnterMissionNavPoint(uint8_t(asMissionHeader[HEADER_START_NAV]));
    for (int slot = 0; slot < SHIP_SLOTS; ++slot) {
        if (aeObjectClass[slot] == CLASS_FREE) continue;
        if (asShipMissionShip[slot] < 0 || asShipMissionShip[slot] >= MISSION_SHIPS) std::abort();
        if (acShipThinkPeriod[slot] < 1 && slot != 0) std::abort();
    }
    if (cNavPointCount < 0 || cNavPointCount >= NAV_POINT_ENTRIES) std::abort();
    FreeEverything();
    if (nGuardedCurrent != before) std::abort();
    return 0;
}
