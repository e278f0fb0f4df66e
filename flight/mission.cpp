/*
 * Loads a campaign mission, checks it, installs it in global tables and turns its records into
 * ships, nav points, waves, art and pilot speech. LoadMissionRecord works on a scratch copy and
 * overwrites the globals last, so a refused mission leaves the previous one in place.
 * SetupPlayerFlight then puts the player in slot 0 and spawns the wing, while EnterMissionNavPoint
 * and StartNextWave bring in other ships through SpawnMissionShip. Flying changes the tables:
 * triggers and used waves rewrite nav point types, and spawning rewrites a ship's nav point and
 * sometimes its pilot, so a mission has to be loaded afresh before it is flown again.
 */
#include "flight/mission.h"

#include "audio/audio_services.h"
#include "coop/coop_services.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/text.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/campaign_record.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/coop.h"
#include "flight/fields.h"
#include "flight/flight_loop.h"
#include "flight/nav_computer.h"
#include "flight/nav_map.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "flight/simulator.h"
#include "flight/space_scene.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/event_queue.h"
#include "platform/events.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>

int16_t nCampaignModule = 0;
void (*pfnRunBriefing)() = nullptr;
// -1 keeps the mission's own start; 0..15 replaces it for the player outside simulator mode.
int16_t nStartNavPoint = -1;
int16_t asMissionHeader[MISSION_HEADER_WORDS];
MissionNavPoint aMissionNavPoint[MISSION_NAV_RECORDS];
Objective aObjective[MISSION_OBJECTIVES];
MissionShip aMissionShip[MISSION_SHIP_RECORDS];
// Null for ships that came from the mission file, since InstallMission clears the first 32
// entries. SetupShipAi runs a script only where one is set.
const int16_t* apMissionShipScript[MISSION_SHIP_RECORDS];
char szSectorName[MISSION_NAME_FILE_BYTES + 1];
char szSystemName[MISSION_NAME_FILE_BYTES + 1];

// Each place is right, up and forward from the formation's origin, so a negative third number is
// behind it. FormationPlace uses the difference between two places, not a place by itself.
const int16_t kFormationTable[FORMATIONS][FORMATION_PLACES][3] = {
    {{0, 0, 0},
     {-750, 0, 0},
     {750, 0, 0},
     {0, 0, -750},
     {0, 0, 750},
     {-750, 0, -750},
     {750, 0, -750},
     {0, 0, -1500}},
    {{0, 0, 0},
     {750, 0, 0},
     {-750, -100, -250},
     {1500, -100, -250},
     {-1500, -200, -500},
     {-2250, -300, -750},
     {2250, -200, -500},
     {3000, -300, -750}},
    {{0, 0, 0},
     {750, 0, -500},
     {-750, 0, -500},
     {0, 0, -1000},
     {-1500, 0, -1000},
     {-750, 0, -1500},
     {1500, 0, -1000},
     {750, 0, -1500}},
    {{0, 0, 0},
     {750, 0, -250},
     {0, 325, -500},
     {750, -325, -750},
     {0, 325, -500},
     {750, -325, -750},
     {0, 0, -1000},
     {750, 0, -1250}},
    {{0, 0, 0},
     {0, 0, -750},
     {-750, 0, -500},
     {-750, 0, -1250},
     {750, 0, -500},
     {750, 0, -1250},
     {0, 500, -500},
     {0, 500, -1250}},
};

NavPoint aNavPoint[NAV_POINT_ENTRIES];
// Indexes into aNavPoint in the order they can be selected, closed by NAV_ORDER_END. It can be
// shorter than aNavPoint's list, because objectives without a usable place are left out.
uint8_t acNavOrder[NAV_POINT_ENTRIES] = {NAV_ORDER_END};
int8_t cNavOrderPos = 0;
int8_t cCurrentNavPoint = 0;
int8_t cNavPointCount = 0;

int16_t sCurrentMissionNav = 0;
int16_t nHomeBaseShip = NO_HOME_BASE;
int32_t bSpawningFlight = 0;
// The record type of the next wave to bring in, counting up from 2, or -1 when no waves are
// waiting.
int16_t sWaveSet = -1;
int16_t sAnnouncedWaveSet = 32767;
int16_t bLandingCleared = 0;
int32_t nArtMemoryLeft = 0;

// A type of -1 marks a free slot. Slot 0 is the player's ship, and the nav point code clears slots
// 1 and 2 as the flight moves on.
ShipArtSlot aShipArtSlot[SHIP_ART_SLOTS] = {
    {-1, nullptr, nullptr, nullptr},
    {-1, nullptr, nullptr, nullptr},
    {-1, nullptr, nullptr, nullptr},
    {-1, nullptr, nullptr, nullptr},
};
// Views of capital ships, owned by the art slot and filled only when expanded memory is on.
uint8_t* aapShipArtCache[SHIP_ART_SLOTS][SHIP_ART_VIEWS];

// Each entry is its own allocation, released by ReleasePilotSpeech. Null means the text is not
// loaded.
char* apPilotSpeech[SPEECH_SPEAKERS][SPEECH_TEXTS];

uint8_t* pMissionSceneBlock = nullptr;
int32_t nMissionSceneBlockBytes = 0;
// These point into pMissionSceneBlock and own nothing, so they are void once that block is freed.
const uint8_t* apMissionScene[MISSION_SCENE_POINTERS];

namespace {

// The game keeps several values in 16 or 8 bits and lets them wrap; these narrow on purpose.
int16_t LowWord(int32_t v) {
    // For example 40000 becomes -25536.
    return int16_t(uint16_t(uint32_t(v)));
}
int8_t LowByte(int32_t v) {
    return int8_t(uint8_t(uint32_t(v)));
}
// v >> n rounding toward minus infinity, as the game's arithmetic shift, without shifting a
// negative number.
int32_t ShiftDown(int32_t v, int n) {
    // A negative value is complemented, shifted and complemented back: -300 >> 8 gives ~(299 >> 8)
    // = -2, where a division by 256 would give -1.
    return v < 0 ? ~(~v >> n) : v >> n;
}

bool IsMissionShipIndex(int32_t v) {
    return v >= 0 && v < MISSION_SHIPS;
}
bool IsNavIndex(int32_t v) {
    return v >= 0 && v < MISSION_NAV_POINTS;
}
// The run-time ranges: the loaded records and the scenes' own after them.
bool IsMissionShipRecord(int32_t v) {
    return v >= 0 && v < MISSION_SHIP_RECORDS;
}
bool IsNavRecord(int32_t v) {
    return v >= 0 && v < MISSION_NAV_RECORDS;
}
bool IsFieldType(int32_t type) {
    return type == TYPE_ASTEROID_FIELD || type == TYPE_MINE_FIELD;
}

void Say(char* why, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// A caller that wants no reason may pass null or a size of 0. Long messages are cut to fit and
// stay terminated.
void Say(char* why, size_t size, const char* format, ...) {
    if (!why || size == 0) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, size, format, args);
    va_end(args);
}

const char* DataFileName(int file) {
    const FileTableEntry* record = FileTableRecord(file);
    return record ? record->szName : "(unlisted)";
}

int64_t BlockBytes(const void* block) {
    // A null block, or one whose size can't be told, counts as 0 bytes, so the size checks that
    // follow refuse it.
    int64_t bytes = block ? MemBytesAvailable(block) : -1;
    return bytes < 0 ? 0 : bytes;
}

// The record'th record of `bytes` bytes in packet k, or null when the packet is too short.
const uint8_t* RecordAt(const MissionPacketBytes& packets, int k, int64_t record, int bytes) {
    int64_t start = record * bytes;
    // The record number is checked before use, and the 64-bit start keeps a large record number
    // from wrapping past the size test.
    if (!packets.data[k] || record < 0 || int64_t(packets.size[k]) < start + bytes) return nullptr;
    return packets.data[k] + start;
}

// The output needs room for bytes + 1, since the names in the file need not carry a terminator.
void CopyText(char* out, const uint8_t* in, int bytes) {
    std::memcpy(out, in, size_t(bytes));
    out[bytes] = 0;
}

// The reads advance one cursor through the packed record, so their order is the file layout and
// must not be rearranged.
void ReadNavPoint(const uint8_t* p, MissionNavPoint& nav) {
    ByteReader r{p, MISSION_NAV_FILE_BYTES};
    CopyText(nav.name, r.take(MISSION_NAV_NAME_BYTES), MISSION_NAV_NAME_BYTES);
    nav.type = r.u8();
    nav.position.x = int32_t(r.le32());
    nav.position.y = int32_t(r.le32());
    nav.position.z = int32_t(r.le32());
    nav.radius = int16_t(r.le16());
    for (auto& pair : nav.trigger) {
        pair[0] = r.u8();
        pair[1] = r.u8();
    }
    // Stored as 16 bits and sign-extended, so the file's 0xFFFF arrives as the -1 that means no
    // type.
    for (int32_t& type : nav.art_type)
        type = int16_t(r.le16());
    for (int16_t& ship : nav.ships)
        ship = int16_t(r.le16());
}

void ReadObjective(const uint8_t* p, Objective& objective) {
    ByteReader r{p, MISSION_OBJECTIVE_FILE_BYTES};
    objective.kind = int16_t(r.le16());
    objective.reference = int16_t(r.le16());
    CopyText(objective.text, r.take(MISSION_OBJECTIVE_TEXT_BYTES), MISSION_OBJECTIVE_TEXT_BYTES);
}

// As in ReadNavPoint, the order of the reads is the layout. Even the fields named only by their
// offset must be read, or everything after them would shift.
void ReadMissionShip(const uint8_t* p, MissionShip& ship) {
    ByteReader r{p, MISSION_SHIP_FILE_BYTES};
    ship.type = int16_t(r.le16());
    ship.side = int16_t(r.le16());
    ship.file_byte4 = r.u8();
    ship.file_byte5 = r.u8();
    ship.goal = int16_t(r.le16());
    ship.nav = r.u8();
    ship.offset.x = int32_t(r.le32());
    ship.offset.y = int32_t(r.le32());
    ship.offset.z = int32_t(r.le32());
    ship.yaw = int16_t(r.le16());
    ship.pitch = int16_t(r.le16());
    ship.roll = int16_t(r.le16());
    ship.spot = r.u8();
    ship.speed = int16_t(r.le16());
    ship.file_word30 = int16_t(r.le16());
    ship.pilot = int16_t(r.le16());
    ship.file_word34 = int16_t(r.le16());
    ship.file_word36 = int16_t(r.le16());
    ship.state = r.u8();
    // These three bytes are signed so that 255 reads as -1, "none". The nav, spot and state bytes
    // stay unsigned, which is why later checks on spot test just the upper limit.
    ship.leader = int8_t(r.u8());
    ship.formation = int8_t(r.u8());
    ship.goal_ship = int8_t(r.u8());
}

// The size of one mission's share of each packet, not of a single nav point or ship. The system
// name is the exception in use: its record is picked by series.
constexpr int RECORD_BYTES[MISSION_PACKETS] = {
    MISSION_HEADER_FILE_BYTES,
    MISSION_NAV_FILE_BYTES* MISSION_NAV_POINTS,
    MISSION_OBJECTIVE_FILE_BYTES* MISSION_OBJECTIVES,
    MISSION_SHIP_FILE_BYTES* MISSION_SHIPS,
    MISSION_NAME_FILE_BYTES,
    MISSION_NAME_FILE_BYTES,
};
const char* const PACKET_NAMES[MISSION_PACKETS] = {
    "header", "nav points", "objectives", "mission ships", "sector name", "star-system name"};

// Checks of ValidateMissionTables over one mission's records.
struct MissionCheck {
    const int16_t* header = nullptr;
    const MissionNavPoint* nav = nullptr;
    const Objective* objectives = nullptr;
    const MissionShip* ships = nullptr;
    char* why = nullptr;
    size_t why_size = 0;
    // Marks ships already queued. It keeps a ship from being queued twice, so pending can't
    // outgrow its 32 places, and it ends the walk when two ships name each other.
    bool used[MISSION_SHIPS] = {};
    int pending[MISSION_SHIPS] = {};
    int pending_count = 0;

    // A reference to a mission ship: -1 or 0..31; a real one is checked in its turn.
    bool Reference(int32_t ms, const char* what) {
        if (ms == -1) return true;
        if (!IsMissionShipIndex(ms)) {
            Say(why, why_size, "%s names mission ship %d, not -1..31", what, int(ms));
            return false;
        }
        if (!used[ms]) {
            used[ms] = true;
            pending[pending_count++] = ms;
        }
        return true;
    }

    // What goal_ship means depends on the goal: a nav point for routes, a mission ship for others,
    // and nothing checked for the rest.
    bool GoalShip(int ms) {
        const MissionShip& s = ships[ms];
        int32_t g = s.goal_ship;
        char what[64];
        std::snprintf(what, sizeof what, "the goal of mission ship %d", ms);
        // A nav point is compulsory here, so -1 is refused, unlike the enemy route below.
        if (s.goal == GOAL_ROUTE_STOP) {
            if (!IsNavIndex(g)) {
                Say(why, why_size, "%s names nav point %d, not 0..15", what, int(g));
                return false;
            }
            return true;
        }
        // An enemy's route names a nav point.
        if (s.side == 1 && (s.goal == 0 || s.goal == GOAL_ROUTE)) {
            if (g != -1 && !IsNavIndex(g)) {
                Say(why, why_size, "%s names nav point %d, not -1..15", what, int(g));
                return false;
            }
            return true;
        }
        // For these goals, and for the player's own ship whatever its goal, the number is a
        // mission ship and that ship is queued too.
        bool names_ship = s.goal == 1 || s.goal == 2 || s.goal == 3 || s.goal == 9 ||
                          ms == header[HEADER_PLAYER_SHIP];
        return !names_ship || Reference(g, what);
    }

    // Relies on Ship having passed s.leader through Reference first, since the number is used as
    // an index into ships.
    bool Formation(int ms) {
        const MissionShip& s = ships[ms];
        if (s.formation == -1) return true;
        if (s.formation < 0 || s.formation >= FORMATIONS || s.spot >= FORMATION_PLACES) {
            Say(why, why_size, "mission ship %d has formation %d place %d, not 0..4 and 0..7", ms,
                int(s.formation), int(s.spot));
            return false;
        }
        if (s.leader == -1) return true;
        int top = s.leader;
        // Climbs to the ship without a leader, checking each link before it is followed. 32 ships
        // can't form an honest chain of more than 31 links, so a longer climb means a loop.
        for (int steps = 0; ships[top].leader != -1; ++steps) {
            if (!IsMissionShipIndex(ships[top].leader)) {
                Say(why, why_size, "the leader of mission ship %d is mission ship %d, not -1..31",
                    top, int(ships[top].leader));
                return false;
            }
            if (steps >= MISSION_SHIPS) {
                Say(why, why_size, "the leaders of mission ship %d form a loop", ms);
                return false;
            }
            top = ships[top].leader;
        }
        // The top ship's place is subtracted from the follower's in FormationPlace, so it must be
        // a valid table entry as well.
        const MissionShip& t = ships[top];
        if (t.formation < 0 || t.formation >= FORMATIONS || t.spot >= FORMATION_PLACES) {
            Say(why, why_size,
                "mission ship %d flies in formation under mission ship %d, which has formation "
                "%d place %d",
                ms, top, int(t.formation), int(t.spot));
            return false;
        }
        return true;
    }

    bool Ship(int ms) {
        const MissionShip& s = ships[ms];
        if (s.type < 0 || s.type >= SHIP_CLASS_ROWS) {
            Say(why, why_size, "mission ship %d has type %d, not a class row 0..57", ms,
                int(s.type));
            return false;
        }
        // Fields leave before the pilot, leader, formation and goal tests, as they never take a
        // ship slot.
        if (IsFieldType(s.type)) return true; // its pilot code is the field's object count
        if (s.pilot < 0 || s.pilot >= PILOT_CODES) {
            Say(why, why_size, "mission ship %d has pilot code %d, not 0..17", ms, int(s.pilot));
            return false;
        }
        char what[64];
        std::snprintf(what, sizeof what, "the leader of mission ship %d", ms);
        // The order matters: Formation indexes by the leader that Reference has just checked, and
        // the chain stops at the first failure so its message is kept.
        return Reference(s.leader, what) && Formation(ms) && GoalShip(ms);
    }

    bool Header() {
        // The low byte alone counts, as in SetupPlayerFlight, so a header word of 0x0103 starts at
        // nav point 3.
        int start = uint8_t(header[HEADER_START_NAV]);
        if (!IsNavIndex(start)) {
            Say(why, why_size, "the start nav point is %d, not 0..15", start);
            return false;
        }
        int player = header[HEADER_PLAYER_SHIP];
        if (!IsMissionShipIndex(player)) {
            Say(why, why_size, "the player's mission ship is %d, not 0..31", player);
            return false;
        }
        // Read only after the index itself has passed, as it picks the record.
        if (ships[player].type < 0 || ships[player].type > 3) {
            Say(why, why_size, "the player's mission ship %d has type %d, not a fighter 0..3",
                player, int(ships[player].type));
            return false;
        }
        if (!Reference(player, "the header")) return false;
        // The home base and the wing words may be -1 for none. The player's word may not, and was
        // tested above.
        if (!Reference(header[HEADER_HOME_BASE], "the header's home base")) return false;
        for (int w = HEADER_FIRST_WING; w <= HEADER_LAST_WING; ++w) {
            char what[48];
            std::snprintf(what, sizeof what, "header word %d", w);
            if (!Reference(header[w], what)) return false;
        }
        return true;
    }

    bool NavPoints() {
        for (int i = 0; i < MISSION_NAV_POINTS; ++i) {
            const MissionNavPoint& n = nav[i];
            char what[48];
            std::snprintf(what, sizeof what, "nav point %d", i);
            for (int16_t ship : n.ships)
                if (!Reference(ship, what)) return false;
            for (const auto& pair : n.trigger) {
                // A trigger holds the new type first and the nav point it is given to second. An
                // empty one's second byte is ignored.
                if (pair[0] != NAV_TRIGGER_EMPTY && !IsNavIndex(pair[1])) {
                    Say(why, why_size, "nav point %d triggers nav point %d, not 0..15", i,
                        int(pair[1]));
                    return false;
                }
            }
            for (int32_t type : n.art_type) {
                if (type != -1 && (type < 0 || type >= SHIP_CLASS_ROWS)) {
                    Say(why, why_size, "nav point %d needs the art of type %d, not -1..57", i,
                        int(type));
                    return false;
                }
            }
            // For nav point 4 the first wave record is 4 + 2 - 1 = 5, the next is 6, and so on
            // until a type breaks the count. A run reaching nav point 15 without a break is
            // refused, because the next step would leave the table.
            if (n.type == NAV_TYPE_WAVES) {
                // The waves are the records after it whose types count up from 2.
                for (int w = NAV_TYPE_WAVES;; ++w) {
                    int e = i + w - 1;
                    if (e >= MISSION_NAV_POINTS) {
                        Say(why, why_size, "the waves of nav point %d run past nav point 15", i);
                        return false;
                    }
                    if (nav[e].type != w) break;
                }
            }
        }
        return true;
    }

    // The list must be closed by a kind of -1. Kinds other than 0 to 4 are passed over without
    // checking their reference.
    bool Objectives() {
        for (int i = 0;; ++i) {
            if (i >= MISSION_OBJECTIVES) {
                Say(why, why_size, "the objectives have no end (kind -1) within 16");
                return false;
            }
            const Objective& o = objectives[i];
            if (o.kind == -1) return true;
            if (o.kind == 0 && !IsNavIndex(o.reference)) {
                Say(why, why_size, "objective %d names nav point %d, not 0..15", i,
                    int(o.reference));
                return false;
            }
            if (o.kind >= 1 && o.kind <= 4) {
                if (!IsMissionShipIndex(o.reference)) {
                    Say(why, why_size, "objective %d names mission ship %d, not 0..31", i,
                        int(o.reference));
                    return false;
                }
                // The range was tested just above, so this can't fail. It is called to queue the
                // ship for its own check.
                Reference(o.reference, "an objective");
                // Its place is taken from the record before the ship is spawned.
                if (!IsNavIndex(ships[o.reference].nav)) {
                    Say(why, why_size, "mission ship %d of objective %d is at nav point %d",
                        int(o.reference), i, int(ships[o.reference].nav));
                    return false;
                }
            }
        }
    }

    bool Run() {
        if (!Header() || !NavPoints() || !Objectives()) return false;
        // The count is read again on each pass because Ship can add to the list while it runs.
        for (int k = 0; k < pending_count; ++k)
            if (!Ship(pending[k])) return false;
        return true;
    }
};

} // namespace

// Returns -1 for an unknown module, which the loaders test before asking for a packet.
int MissionFileOfModule(int module) {
    static const int files[] = {15, 52, 72};
    return module >= 0 && module < 3 ? files[module] : -1;
}

int SceneFileOfModule(int module) {
    static const int files[] = {10, 62, 73};
    return module >= 0 && module < 3 ? files[module] : -1;
}

// Returns 0 on success and 1 with a reason in why. It checks that the records are there and that
// the player's index is in range, and leaves the other references to ValidateMission. After a
// failure out may already hold the new header, so it must not be used.
int ReadMissionPackets(const MissionPacketBytes& packets, int series, int mission, MissionData* out,
                       char* why, size_t why_size) {
    // Missions are numbered straight through the series. 64-bit arithmetic lets an absurd series
    // fail the range test instead of wrapping into it.
    int64_t m = int64_t(series) * MISSIONS_PER_SERIES + mission;
    if (m < 0 || m >= MISSION_SLOTS) {
        Say(why, why_size, "mission %lld is outside 0..63", (long long)m);
        return 1;
    }
    const uint8_t* record[MISSION_PACKETS];
    for (int k = 0; k < MISSION_PACKETS; ++k) {
        // Missions of one series share one system name, so that packet has a record for each
        // series rather than each mission.
        int64_t index = k == MISSION_PACKET_SYSTEM ? int64_t(series) : m;
        record[k] = RecordAt(packets, k, index, RECORD_BYTES[k]);
        if (!record[k]) {
            Say(why, why_size, "packet %d (%s) holds %zu bytes, too few for %s %lld", k,
                PACKET_NAMES[k], packets.size[k], k == MISSION_PACKET_SYSTEM ? "series" : "mission",
                (long long)index);
            return 1;
        }
        if (k == MISSION_PACKET_HEADER) {
            ByteReader r{record[k], MISSION_HEADER_FILE_BYTES};
            for (int16_t& word : out->header)
                word = int16_t(r.le16());
            // Taken unsigned, so -1 is refused too.
            if (uint16_t(out->header[HEADER_PLAYER_SHIP]) >= MISSION_SHIPS) {
                Say(why, why_size, "the player's mission ship is %d, not 0..31",
                    int(out->header[HEADER_PLAYER_SHIP]));
                return 1;
            }
        }
    }
    // Decoding starts once all six packets have proved long enough, so these reads need no further
    // size checks.
    for (int i = 0; i < MISSION_NAV_POINTS; ++i)
        ReadNavPoint(record[MISSION_PACKET_NAV] + i * MISSION_NAV_FILE_BYTES, out->nav[i]);
    for (int i = 0; i < MISSION_OBJECTIVES; ++i)
        ReadObjective(record[MISSION_PACKET_OBJECTIVE] + i * MISSION_OBJECTIVE_FILE_BYTES,
                      out->objectives[i]);
    for (int i = 0; i < MISSION_SHIPS; ++i)
        ReadMissionShip(record[MISSION_PACKET_SHIP] + i * MISSION_SHIP_FILE_BYTES, out->ships[i]);
    CopyText(out->sector, record[MISSION_PACKET_SECTOR], MISSION_NAME_FILE_BYTES);
    CopyText(out->system, record[MISSION_PACKET_SYSTEM], MISSION_NAME_FILE_BYTES);
    return 0;
}

// Takes bare tables so that the same rules serve a mission fresh from the file and the one in the
// globals. It changes neither.
int ValidateMissionTables(const int16_t* header, const MissionNavPoint* nav,
                          const Objective* objectives, const MissionShip* ships, char* why,
                          size_t why_size) {
    MissionCheck check;
    check.header = header;
    check.nav = nav;
    check.objectives = objectives;
    check.ships = ships;
    check.why = why;
    check.why_size = why_size;
    return check.Run() ? 0 : 1;
}

int ValidateMission(const MissionData& data, char* why, size_t why_size) {
    return ValidateMissionTables(data.header, data.nav, data.objectives, data.ships, why, why_size);
}

int ValidateLoadedMission(char* why, size_t why_size) {
    return ValidateMissionTables(asMissionHeader, aMissionNavPoint, aObjective, aMissionShip, why,
                                 why_size);
}

// Copies by value, so the source may be reused or freed afterwards. Only the file's records are
// replaced: the ones after them, kept for scenes, stay as they were.
void InstallMission(const MissionData& data) {
    std::memcpy(asMissionHeader, data.header, sizeof asMissionHeader);
    for (int i = 0; i < MISSION_NAV_POINTS; ++i)
        aMissionNavPoint[i] = data.nav[i];
    for (int i = 0; i < MISSION_OBJECTIVES; ++i)
        aObjective[i] = data.objectives[i];
    for (int i = 0; i < MISSION_SHIPS; ++i) {
        aMissionShip[i] = data.ships[i];
        // A script left from a scene would otherwise be picked up by a scripted ship of the new
        // mission.
        apMissionShipScript[i] = nullptr;
    }
    std::memcpy(szSectorName, data.sector, sizeof szSectorName);
    std::memcpy(szSystemName, data.system, sizeof szSystemName);
}

// ---- Loading ----

int LoadMissionRecord(int series, int mission) {
    int file = MissionFileOfModule(nCampaignModule);
    int64_t m = int64_t(series) * MISSIONS_PER_SERIES + mission;
    if (file < 0) {
        LogPrintf("Mission %lld: campaign module %d has no mission file\n", (long long)m,
                  int(nCampaignModule));
        return 1;
    }
    // Starts out null, so the loop that frees the packets can run over all six entries however
    // early the load was refused.
    void* blocks[MISSION_PACKETS] = {};
    MissionPacketBytes packets{};
    blocks[0] = GetPacket(file, MISSION_PACKET_HEADER, 0);
    packets.data[0] = static_cast<const uint8_t*>(blocks[0]);
    packets.size[0] = size_t(BlockBytes(blocks[0]));

    static MissionData data; // large; the game thread alone loads missions
    char why[160] = "";
    // The header alone refuses a mission outside the file or without a player's ship, before
    // the other packets are read.
    int result = 0;
    if (m < 0 || m >= MISSION_SLOTS) {
        Say(why, sizeof why, "mission %lld is outside 0..63", (long long)m);
        result = 1;
    } else {
        const uint8_t* header = RecordAt(packets, 0, m, MISSION_HEADER_FILE_BYTES);
        if (!header) {
            Say(why, sizeof why, "packet 0 (header) holds %zu bytes, too few for mission %lld",
                packets.size[0], (long long)m);
            result = 1;
        } else if (uint16_t(read_le16s(header + 2 * HEADER_PLAYER_SHIP)) >= MISSION_SHIPS) {
            Say(why, sizeof why, "the player's mission ship is %d, not 0..31",
                int(read_le16s(header + 2 * HEADER_PLAYER_SHIP)));
            result = 1;
        }
    }
    if (result == 0) {
        for (int k = 1; k < MISSION_PACKETS; ++k) {
            blocks[k] = GetPacket(file, k, 0);
            packets.data[k] = static_cast<const uint8_t*>(blocks[k]);
            packets.size[k] = size_t(BlockBytes(blocks[k]));
        }
        result = ReadMissionPackets(packets, series, mission, &data, why, sizeof why);
        if (result == 0) result = ValidateMission(data, why, sizeof why);
        // The single point where the globals change, reached after both reading and checking have
        // passed.
        if (result == 0) InstallMission(data);
    }
    for (void* block : blocks)
        FreeMem(block);
    if (result)
        LogPrintf("Mission file %s, series %d mission %d: %s\n", DataFileName(file), series,
                  mission, why);
    return result;
}

// The scene pointers lead into the block, so they are cleared along with it.
void FreeMissionScenes() {
    FreeAndClear(&pMissionSceneBlock);
    nMissionSceneBlockBytes = 0;
    for (const uint8_t*& scene : apMissionScene)
        scene = nullptr;
}

// The previous scenes go first, so a failure leaves null pointers and not those of another
// mission.
void LoadMissionScenes(int series, int mission) {
    FreeMissionScenes();
    int file = SceneFileOfModule(nCampaignModule);
    int64_t m = int64_t(series) * MISSIONS_PER_SERIES + mission;
    if (file < 0 || m < 0 || m >= MISSION_SLOTS) return;
    pMissionSceneBlock = static_cast<uint8_t*>(GetPacket(file, int(m), 0));
    if (!pMissionSceneBlock) return;
    nMissionSceneBlockBytes = int32_t(BlockBytes(pMissionSceneBlock));
    // The block opens with ten 4-byte offsets, so fewer than 40 bytes can't hold the table. A
    // short block stays allocated, with its pointers null, until FreeMissionScenes.
    if (nMissionSceneBlockBytes < 4 * MISSION_SCENE_POINTERS) {
        LogPrintf("Scene file %s, entry %d: %d bytes, too few for its ten offsets\n",
                  DataFileName(file), int(m), int(nMissionSceneBlockBytes));
        return;
    }
    for (int k = 0; k < MISSION_SCENE_POINTERS; ++k) {
        int32_t offset = read_le32s(pMissionSceneBlock + 4 * k);
        // Offsets count from the start of the block. A bad one costs its own scene and the others
        // still load. One equal to the block's size passes, giving a pointer to the end with no
        // bytes behind it.
        if (offset < 0 || offset > nMissionSceneBlockBytes) {
            LogPrintf("Scene file %s, entry %d: offset %d is %d, outside its %d bytes\n",
                      DataFileName(file), int(m), k, int(offset), int(nMissionSceneBlockBytes));
            continue;
        }
        apMissionScene[k] = pMissionSceneBlock + offset;
    }
}

void RunMissionBriefing(int series, int mission) {
    // Cleared before loading so that an old key press doesn't skip the briefing, while one made
    // during the load does. It is cleared again at the end so the press doesn't reach what
    // follows.
    cEscapePressed = 0;
    LoadMissionRecord(series, mission);
    LoadMissionScenes(series, mission);
    if (!cEscapePressed) {
        // The briefing gets the nav list of the mission just loaded, so this comes before the
        // call.
        BuildNavPoints();
        if (pfnRunBriefing) pfnRunBriefing();
    }
    cEscapePressed = 0;
    FreeMissionScenes();
}

// Returns 1 before the space scene is opened if the mission can't be loaded. After that the order
// counts: the ship type must be settled before SetupPlayerFlight loads its art, and the cockpit
// needs the type which that call stores.
int StartMission(int series, int mission) {
    if (LoadMissionRecord(series, mission)) return 1;
    const char* ship = std::getenv("SR1_PRISM_PLAYER_SHIP");
    // Accepts exactly one digit from 0 to 3, the fighter classes the validator also allows for the
    // player. Anything else leaves the mission's own ship.
    if (ship && ship[0] >= '0' && ship[0] <= '3' && ship[1] == 0)
        aMissionShip[asMissionHeader[HEADER_PLAYER_SHIP]].type = ship[0] - '0';
    OpenSpaceScene(series);
    replay_choose_flight_seed();
    nArtMemoryLeft = LoadFlightResourceGroup(nMemoryLeft);
    // Both rows now name the same art, so it must not be freed through each of them.
    apShipClassArt[44] = apShipClassArt[43];
    SetupPlayerFlight();
    LoadCockpit(series == 0 ? 4 : ePlayerShipType);
    // The last flight's comms menu is forgotten: its items and its stage.
    ResetCommsMenu(0);
    SetCommsMenuStage(0);
    return 0;
}

// Turns each objective into an entry of aNavPoint until the list ends. Entries with a valid ship
// or nav point also go into acNavOrder, and the others are kept but can't be reached through that
// order.
void BuildNavPoints() {
    bMapScaled = 0;
    cNavPointCount = 0;
    int order = 0;
    // The last entry is kept for the end of the list.
    for (int i = 0; i < NAV_POINT_ENTRIES - 1 && aObjective[i].kind != -1; ++i) {
        const Objective& objective = aObjective[i];
        NavPoint& point = aNavPoint[cNavPointCount];
        point.flags = 0;
        FixedVector position{0, 0, 0};
        const char* name = nullptr;
        // A ship objective takes its name from the ship's class and its place from the record, so
        // it works before the ship has been spawned.
        if (objective.kind >= 1 && objective.kind <= 4 && IsMissionShipIndex(objective.reference)) {
            const MissionShip& ship = aMissionShip[objective.reference];
            if (ship.type >= 0 && ship.type < SHIP_CLASS_ROWS) name = aShipClass[ship.type].name;
            MissionShipPosition(ship, position);
            acNavOrder[order++] = uint8_t(cNavPointCount);
        } else if (objective.kind == 0 && IsNavIndex(objective.reference)) {
            const MissionNavPoint& nav = aMissionNavPoint[objective.reference];
            name = nav.name;
            position = nav.position;
            acNavOrder[order++] = uint8_t(cNavPointCount);
        }
        point.name = name;
        point.kind = objective.kind;
        point.reference = LowByte(objective.reference);
        point.text = objective.text;
        point.position = position;
        // One map unit is 100 * 256 = 25600 units of space. x = 51200 gives 2, and x = -30000
        // gives -300 and then -2, rounded down so that the map has no double-width cell around
        // zero.
        point.map_x = LowWord(ShiftDown(position.x / 100, 8));
        point.map_y = LowWord(ShiftDown(position.z / 100, 8));
        ++cNavPointCount;
    }
    // The loop stops one entry early, so both end marks fit even when the list is full.
    acNavOrder[order] = NAV_ORDER_END;
    aNavPoint[cNavPointCount].kind = -1;
    cNavOrderPos = 0;
    cCurrentNavPoint = 0;
    // Each order position is tried once: past the last one the selection starts again at 0.
    for (int k = 0; cNavPointCount > 0 && k <= cNavPointCount; ++k)
        if (SelectNavPoint(k)) break;
}

// ---- Ship set-up ----

int IsPilotAlive(int32_t pilot_code) {
    if (pilot_code >= 0 && pilot_code < PILOT_FIRST_SQUADRON) return 1;
    if (pilot_code == PILOT_PLAYER) return nArcadeState != 4 ? 1 : 0;
    if (pilot_code >= PILOT_FIRST_SQUADRON && pilot_code <= PILOT_LAST_SQUADRON)
        return anPilotDeath[pilot_code - PILOT_FIRST_SQUADRON] == 0 ? 1 : 0;
    if (pilot_code >= PILOT_FIRST_ACE && pilot_code <= PILOT_LAST_ACE)
        return TestPilotFlags(pilot_code - PILOT_FIRST_ACE, 1);
    return 0;
}

int IsPlayerWingShip(int mission_ship) {
    if (mission_ship < 0) return 0; // "none" matches no empty header word
    // The range starts at the player's own word, so the player's ship counts as part of the wing.
    for (int w = HEADER_PLAYER_SHIP; w <= HEADER_LAST_WING; ++w)
        if (asMissionHeader[w] == mission_ship) return 1;
    return 0;
}

void MissionShipPosition(const MissionShip& ship, FixedVector& out) {
    FixedVector base{0, 0, 0};
    // A nav number outside the table leaves the base at zero, so the offset is then taken from the
    // origin of space.
    if (IsNavRecord(ship.nav)) base = aMissionNavPoint[ship.nav].position;
    VecAdd(base, ship.offset, out);
}

// Builds the flight in a fixed order: the player in slot 0, then the wing, then the nav list. The
// wing needs slot 0 filled, because FormationPlace copies the leader's orientation from its slot.
void SetupPlayerFlight() {
    nMissionScore = 0;
    bWingmanKilled = 0;
    bPlayerDied = 0;
    nWingmanKills = 0;
    nMedalScore = 0;
    nPlayerKills = 0;

    int player = asMissionHeader[HEADER_PLAYER_SHIP];
    MissionShip& ship = aMissionShip[player];
    ePlayerShipType = ship.type;
    LoadShipArt(ship.type, 0);
    InitObjectSlot(0, ship.type, -1);
    uint8_t start_nav = uint8_t(asMissionHeader[HEADER_START_NAV]);
    // The record is changed before SetupShipFromMission, which works out the position from
    // ship.nav and not from the nav argument.
    ship.nav = start_nav;
    if (!bSimulatorMode && nStartNavPoint != -1) {
        if (IsNavIndex(nStartNavPoint))
            ship.nav = uint8_t(nStartNavPoint);
        else
            LogPrintf("Start nav point %d is not 0..15: the mission's own is used\n",
                      int(nStartNavPoint));
    }
    SetupShipFromMission(0, player, NAV_OF_PLAYER_FLIGHT);
    std::memset(acPlayerComponentDamage, 0, sizeof acPlayerComponentDamage);
    coop_assign_mission_slots();

    // While this is set, FormationPlace may place ships around slot 0. It must be cleared after
    // the loop, or ships spawned later would be moved to the player's starting place.
    bSpawningFlight = 1;
    nWingmanSlot = -1;
    for (int w = HEADER_FIRST_WING; w <= HEADER_LAST_WING; ++w) {
        int wing = asMissionHeader[w];
        if (!IsMissionShipIndex(wing)) continue;
        // A wing ship with a dead pilot stays home, and one named twice in the header is put out
        // once.
        if (!IsPilotAlive(aMissionShip[wing].pilot) || FindSlotOfMissionShip(wing) != -1) continue;
        int slot = SpawnMissionShip(wing, start_nav);
        // The first wing ship flown by a squadron pilot, or by one with a code up to PILOT_PLAYER,
        // becomes the wingman. Later ones don't replace it.
        int32_t pilot = aMissionShip[wing].pilot;
        if (slot != -1 && pilot >= PILOT_FIRST_SQUADRON && pilot <= PILOT_PLAYER &&
            nWingmanSlot == -1)
            nWingmanSlot = int16_t(slot);
    }
    bSpawningFlight = 0;
    coop_bind_pilot_ships();
    BuildNavPoints();

    nHomeBaseShip = NO_HOME_BASE;
    // The first home carrier in the table is taken as the base. Without one, nHomeBaseShip keeps
    // NO_HOME_BASE.
    for (int i = 0; i < MISSION_SHIPS; ++i) {
        if (aMissionShip[i].type == TYPE_HOME_CARRIER) {
            nHomeBaseShip = int16_t(i);
            break;
        }
    }
    bTargetLocked = 0;
    bLandingCleared = 0;
}

// Returns the new ship's slot, or -1 when none was taken. -1 is also the normal result for a
// field, so it does not by itself mean failure.
int SpawnMissionShip(int mission_ship, int nav) {
    if (!IsMissionShipRecord(mission_ship) || !IsNavRecord(nav)) return -1;
    MissionShip& ship = aMissionShip[mission_ship];
    if (IsFieldType(ship.type)) {
        FixedVector centre;
        VecAdd(aMissionNavPoint[nav].position, ship.offset, centre);
        // A field record reuses two ship values: speed plus 3000 goes in as the first number and
        // the pilot code as the second. A speed of 500 gives 3500.
        AddMissionField(ship.type, centre, LowWord(int32_t(ship.speed) + 3000),
                        LowWord(ship.pilot));
        return -1;
    }
    // Refuses a ship that is flying already or whose record has left state 0, so entering a nav
    // point twice doesn't double its ships.
    if (FindSlotOfMissionShip(mission_ship) != -1 || ship.state != 0) return -1;
    if (ship.goal != GOAL_SCRIPTED && !IsPilotAlive(ship.pilot)) {
        // A dead squadron pilot keeps his ship home; a dead ace's ship flies with another pilot.
        if (ship.pilot < PILOT_FIRST_ACE) return -1;
        // Written into the record, so the replacement pilot lasts until the mission is loaded
        // again.
        ship.pilot = PILOT_STAND_IN;
    }
    ship.nav = uint8_t(nav);
    int slot = CreateShip(ship.type, 255);
    if (slot == -1) return -1;
    // Wing ships are tagged with NAV_OF_PLAYER_FLIGHT, which is what spares them when
    // EnterMissionNavPoint clears the slots.
    SetupShipFromMission(slot, mission_ship,
                         IsPlayerWingShip(mission_ship) ? NAV_OF_PLAYER_FLIGHT : nav);
    SeedAiThinkTimer(slot);
    // Must follow the set-up, because it decides by the goal that was stored there.
    HoldIfDormant(slot);
    return slot;
}

// Fills a slot from its mission record, clearing what the slot's last user left behind. The nav
// argument is only a tag for the slot; the position comes from ship.nav, which callers set
// beforehand.
void SetupShipFromMission(int slot, int mission_ship, int nav) {
    if (slot < 0 || slot >= SHIP_SLOTS || !IsMissionShipRecord(mission_ship)) return;
    const MissionShip& ship = aMissionShip[mission_ship];
    asShipArtIndex[slot] = -1;
    acShipRadioState[slot] = RADIO_STATE_NONE;
    acShipLastAttacker[slot] = -1;
    asShipScriptWait[slot] = 0;
    acShipEngineHeat[slot] = 0;
    asObjectDamage[slot] = 0;
    acShipHullHits[slot] = 0;
    asShipScriptCommand[slot] = 0;
    acShipEngineDamage[slot] = 0;
    acShipSystemDamage[slot] = 0;
    acShipSystemOut[slot] = 0;
    apShipScript[slot] = nullptr;
    acShipNavPoint[slot] = uint8_t(nav);
    asShipMissionShip[slot] = int16_t(mission_ship);
    acShipAimMode[slot] = 1;

    MissionShipPosition(ship, aShipPosition[slot]);
    // Yaw and pitch are turned the opposite way to the record's sign, while roll is used as it
    // stands. -32768 has no 16-bit opposite and stays -32768.
    YawShip(LowWord(-int32_t(ship.yaw)), slot);
    PitchShip(LowWord(-int32_t(ship.pitch)), slot);
    RollShip(ship.roll, slot);

    aeShipSide[slot] = ship.side;
    // Speeds are held with 8 fraction bits, so 250 in the record becomes 64000.
    anShipSpeed[slot] = int32_t(ship.speed) * 256;
    anShipAiLevel[slot] = ship.pilot;
    SetShipGoal(slot, ship.goal);
    asShipGoalShip[slot] = ship.goal_ship;
    // Finds a leader only if it is already flying, so leaders should be spawned before their
    // followers.
    asShipLeader[slot] = int16_t(FindSlotOfMissionShip(ship.leader));

    // Comes after the position, turn and speed above because it replaces all three for a ship in
    // formation. SetupShipAi follows last, since it reads the goal, goal ship and mission ship
    // stored here.
    FormationPlace(slot, ship);
    VecZero(aShipVelocity[slot]);
    SetupShipAi(slot);
}

// Places a ship relative to the top of its chain of leaders, not to its direct leader. Without a
// leader, or with a chain that loops, the ship is its own top and its offset is zero.
void FormationPlace(int slot, const MissionShip& ship) {
    if (ship.formation == -1) return;
    const MissionShip* top = &ship;
    int top_slot = slot;
    if (ship.leader != -1) {
        // Bounded: a leader that leads back to the ship counts as no leader.
        int index = ship.leader;
        for (int steps = 0; steps < MISSION_SHIPS && IsMissionShipIndex(index); ++steps) {
            if (aMissionShip[index].leader == -1) {
                top = &aMissionShip[index];
                top_slot = FindSlotOfMissionShip(index);
                break;
            }
            index = aMissionShip[index].leader;
        }
    }
    // Both places index the table, so either one being out of range leaves the ship where its own
    // record put it.
    if (ship.formation < 0 || ship.formation >= FORMATIONS || ship.spot >= FORMATION_PLACES ||
        top->formation < 0 || top->formation >= FORMATIONS || top->spot >= FORMATION_PLACES)
        return;
    const int16_t* place = kFormationTable[ship.formation][ship.spot];
    const int16_t* top_place = kFormationTable[top->formation][top->spot];
    for (int k = 0; k < 3; ++k)
        asShipFormationOffset[slot][k] = LowWord(int32_t(place[k]) - top_place[k]);

    // The player keeps his own place once the flight is out; a leader not flying leaves the
    // ship where its own record puts it.
    if (top_slot == -1 || (top_slot == 0 && !bSpawningFlight)) return;
    // The orientation is copied first, as the three offsets below run along the ship's own axes
    // and must follow the leader's heading.
    CopyShipOrientation(top_slot, slot);
    // Starts from the place in the top ship's record, not from where that ship has flown to since.
    MissionShipPosition(*top, aShipPosition[slot]);
    AddAxisOffset(aShipPosition[slot], aShipForwardVector[slot], asShipFormationOffset[slot][2]);
    AddAxisOffset(aShipPosition[slot], aShipUpVector[slot], asShipFormationOffset[slot][1]);
    AddAxisOffset(aShipPosition[slot], aShipRightVector[slot], asShipFormationOffset[slot][0]);
    anShipSpeed[slot] = int32_t(top->speed) * 256;
}

// Gives the ship its first aim and pilot according to its goal. The fields this reads must already
// be set by SetupShipFromMission.
void SetupShipAi(int slot) {
    acShipDecisionCount[slot] = 0;
    asShipAvoidTimer[slot] = 0;
    anShipAiFlags[slot] = 0;
    acShipAvoidSlot[slot] = -1;
    aeSpecialManeuver[slot] = -1;

    // The current nav point is the default place to head for, and some of the goals below replace
    // it.
    if (IsNavRecord(sCurrentMissionNav))
        aShipFormationPoint[slot] = aMissionNavPoint[sCurrentMissionNav].position;
    switch (aeShipGoal[slot]) {
    case GOAL_ROUTE_STOP:
        if (IsNavIndex(asShipGoalShip[slot]))
            aShipFormationPoint[slot] = aMissionNavPoint[asShipGoalShip[slot]].position;
        break;
    case GOAL_JUMP_IN:
        aeShipTactic[slot] = 7;
        aeShipManeuver[slot] = 0;
        // Ships of side 1 keep the nav point as their destination, while the others take the home
        // base.
        if (aeShipSide[slot] != 1)
            GetMissionShipPosition(asMissionHeader[HEADER_HOME_BASE], aShipFormationPoint[slot]);
        break;
    case GOAL_SCRIPTED: {
        int ms = asShipMissionShip[slot];
        apShipScript[slot] = IsMissionShipRecord(ms) ? apMissionShipScript[ms] : nullptr;
        // Scripted ships fly at level 2 whatever pilot the record names.
        anShipAiLevel[slot] = 2;
        // A mission from the file has no path to run.
        if (apShipScript[slot]) RunShipScriptCommand(slot);
        break;
    }
    case GOAL_ROUTE:
        GetMissionShipPosition(asMissionHeader[HEADER_HOME_BASE], aShipFormationPoint[slot]);
        break;
    default:
        break;
    }
    // Read after the switch because a scripted ship's level has just been changed. Unnamed pilots
    // get -1, and the others a number counted from the first squadron pilot.
    int32_t level = anShipAiLevel[slot];
    acShipPilot[slot] = level < PILOT_FIRST_SQUADRON ? -1 : LowByte(level - PILOT_FIRST_SQUADRON);
    acShipFear[slot] = 0;
}

// A ship waiting to jump in holds its slot as dormant, with its real class parked in
// asObjectCounter. That counter must not be used for anything else until the class is put back.
void HoldIfDormant(int slot) {
    if (aeShipGoal[slot] != GOAL_JUMP_IN) return;
    asObjectCounter[slot] = LowWord(aeObjectClass[slot]);
    aeObjectClass[slot] = CLASS_DORMANT;
}

// Spreads the thinking of fighters that share a period, so they don't all think on the same frame.
// It takes the lowest countdown that no other such fighter holds now: with period 4 and countdowns
// 1 and 2 taken, the new ship gets 3.
void SeedAiThinkTimer(int slot) {
    acShipThinkCountdown[slot] = 1;
    int32_t level = anShipAiLevel[slot];
    // Validated missions give pilot codes 0..17 only.
    int32_t period = level >= 0 && level < PILOT_CODES ? ThinkPeriodTable[level] : 1;
    acShipThinkPeriod[slot] = LowByte(period);
    int phase = 1;
    // Ends with period + 1 when each phase is taken, so a fifth fighter of period 4 starts at 5.
    for (int other = 1; other < SHIP_SLOTS && phase <= period;) {
        if (other != slot && aeObjectClass[other] == CLASS_FIGHTER &&
            acShipThinkPeriod[other] == period && acShipThinkCountdown[other] == phase) {
            ++phase;
            // The scan begins again, since a slot already passed may hold the new phase.
            other = 1;
            continue;
        }
        ++other;
    }
    acShipThinkCountdown[slot] = LowByte(phase);
}

// Clears out the old nav point's objects and brings in the new one's. The current nav point is
// stored first because SetupShipAi reads it for each ship spawned below.
void EnterMissionNavPoint(int nav) {
    if (!IsNavRecord(nav)) return;
    MissionNavPoint& point = aMissionNavPoint[nav];
    sCurrentMissionNav = int16_t(nav);
    sWaveSet = point.type == NAV_TYPE_WAVES ? 2 : -1;
    sAnnouncedWaveSet = 32767;

    for (int slot = 1; slot < SHIP_SLOTS; ++slot) {
        // The scan starts at 1 and skips the flight's tag, so the player and his wing travel on.
        if (aeObjectClass[slot] == CLASS_FREE || acShipNavPoint[slot] == NAV_OF_PLAYER_FLIGHT)
            continue;
        int32_t object_class = aeObjectClass[slot];
        int ms = asShipMissionShip[slot];
        // A ship that was leaving is marked gone in its record, which is where SpawnMissionShip
        // looks before putting a ship out again.
        if ((object_class == CLASS_FIGHTER || object_class == CLASS_CAPITAL) &&
            aeShipGoal[slot] == GOAL_LEAVE && IsMissionShipRecord(ms))
            aMissionShip[ms].state = MISSION_SHIP_GONE;
        if (object_class == CLASS_CAPITAL) {
            FreeShipViewArt(slot);
            asShipArtIndex[slot] = -1;
        }
        // Objects out of sight are simply removed, while those on the screen go through
        // KillObject.
        if (asObjectScreenX[slot] == OFF_SCREEN)
            RemoveObject(slot);
        else
            KillObject(-1, slot);
    }

    ClearField();
    sMissionFieldCount = 0;
    // The old objects and field are gone by now and the new ships don't exist yet, so art can be
    // swapped with the fewest users.
    PrepareNavPointArt(point);
    for (int16_t ship : point.ships)
        if (ship != -1) SpawnMissionShip(ship, nav);
    // Triggers retype nav points for later visits. The wave setting was taken from this point's
    // type above, so a trigger aimed at the point itself takes effect on the next entry.
    for (const auto& pair : point.trigger)
        if (pair[0] != NAV_TRIGGER_EMPTY && IsNavIndex(pair[1]))
            aMissionNavPoint[pair[1]].type = pair[0];
    // Spawning rewrites ship.nav, which the place of a ship objective depends on, so positions are
    // refreshed after it.
    for (int i = 0; i < cNavPointCount; ++i)
        RefreshNavPointPosition(i);
    ClearPlayerTarget();
    bLandingCleared = 0;
}

// Brings in the next wave of the current nav point. At nav point 4 the first call has wave 2 and
// uses record 5, the second has wave 3 and uses record 6. The first record whose type doesn't
// match ends the waves with -1.
void StartNextWave() {
    if (bSimulatorMode) {
        RequestMusic(21, 2, 0);
        // The simulator's music and timer run even when no wave is left, with a 60 count then
        // instead of 30.
        sWaveEndTimer = sWaveSet == -1 ? 60 : 30;
        ResetWaveScoreDisplay();
    }
    if (sWaveSet == -1 || nAutopilotState == 4) return;
    int wave = sWaveSet;
    int e = sCurrentMissionNav + wave - 1;
    sWaveSet = LowWord(wave + 1);
    // The run of wave records ends with the table, whatever types the triggers set.
    if (!IsNavIndex(e) || !IsNavIndex(sCurrentMissionNav) || aMissionNavPoint[e].type != wave) {
        sWaveSet = -1;
        return;
    }
    MissionNavPoint& record = aMissionNavPoint[e];
    PrepareNavPointArt(record);
    // The new type no longer matches a wave number, so coming back to this nav point doesn't bring
    // the wave again.
    record.type = NAV_TYPE_WAVE_USED;
    for (int16_t ship : record.ships)
        if (ship != -1) SpawnMissionShip(ship, sCurrentMissionNav);
}

void ClearShipSlots() {
    for (int slot = 0; slot < SHIP_SLOTS; ++slot)
        RemoveObject(slot);
}

// ---- Ship art ----

namespace {

// The result may be null, so callers must cope with a missing picture.
uint8_t* LoadArt(int file, int entry) {
    return static_cast<uint8_t*>(GetPacket(file, entry, PACKET_MAY_FAIL));
}

// Looks at the pointers and not at the type, because a slot can keep its type after its art was
// freed.
bool ArtSlotHoldsArt(int art_slot) {
    const ShipArtSlot& slot = aShipArtSlot[art_slot];
    if (slot.sprite || slot.frame_table || slot.target) return true;
    for (uint8_t* view : aapShipArtCache[art_slot])
        if (view) return true;
    return false;
}

// Any class that is not a field, a missile or a fighter counts as capital, so its art is a set of
// views and not a single sprite.
bool IsCapitalType(int type) {
    return type >= 0 && type < SHIP_CLASS_ROWS && !IsFieldType(type) &&
           aShipClass[type].object_class != CLASS_MISSILE &&
           aShipClass[type].object_class != CLASS_FIGHTER;
}

constexpr int ASTEROID_ART_FILE = 3;
constexpr int TYPE_FIELD_DEBRIS = 40;

} // namespace

int FindFreeArtSlot() {
    for (int s = 0; s < SHIP_ART_SLOTS; ++s)
        if (aShipArtSlot[s].type == -1) return s;
    return -1;
}

int IsTypeArtLoaded(int type) {
    for (const ShipArtSlot& slot : aShipArtSlot)
        if (slot.type == type) return 1;
    return 0;
}

// The test for -1 keeps an empty art slot from matching an unused entry of the nav point.
int NavPointUsesType(const MissionNavPoint& nav, int type) {
    return type != -1 && (nav.art_type[0] == type || nav.art_type[1] == type) ? 1 : 0;
}

void LoadShipArt(int type, int art_slot) {
    if (type == -1 || art_slot < 0 || art_slot >= SHIP_ART_SLOTS) return;
    // A slot that still holds art is left alone, since loading over it would lose the old blocks.
    if (ArtSlotHoldsArt(art_slot)) return;
    if (type < 0 || type >= SHIP_CLASS_ROWS) return;
    ShipArtSlot& slot = aShipArtSlot[art_slot];
    // Set before loading, so the slot counts as taken even for a mine field, which has no art of
    // its own here, or when a packet fails.
    slot.type = int8_t(type);
    int file = type + SHIP_ART_FILE_BASE;
    if (type == TYPE_MINE_FIELD) return;
    if (type == TYPE_ASTEROID_FIELD) {
        apShipClassArt[TYPE_FIELD_DEBRIS] = LoadArt(ASTEROID_ART_FILE, 13);
        uint8_t* rocks = LoadArt(ASTEROID_ART_FILE, 16);
        // Three rows share one block. The rows between them get a second picture in memory mode 2,
        // and otherwise stay as they were.
        apShipClassArt[34] = apShipClassArt[36] = apShipClassArt[38] = rocks;
        slot.sprite = rocks;
        if (nMemoryMode == 2) {
            uint8_t* more = LoadArt(ASTEROID_ART_FILE, 17);
            apShipClassArt[35] = apShipClassArt[37] = apShipClassArt[39] = more;
        }
        // Asteroids already out are pointed at the new art, because FreeShipArt left them with
        // null.
        for (int s = FIRST_OTHER_SLOT; s <= LAST_OBJECT_SLOT; ++s)
            if (aeObjectClass[s] == CLASS_ASTEROID)
                apObjectArt[s] = apShipClassArt[aeObjectType[s]];
        return;
    }
    if (!IsCapitalType(type)) {
        slot.sprite = LoadArt(file, 0);
        slot.frame_table = LoadArt(file, 2);
        slot.target = LoadArt(file, 1);
        apShipClassArt[type] = slot.sprite;
        apShipClassFrameTable[type] = slot.frame_table;
        apShipClassTargetArt[type] = slot.target;
        // The per-frame table carries the engine flares; a bad one only costs the flares.
        char why[160] = "";
        if (!LoadClassFlares(type, slot.frame_table, size_t(BlockBytes(slot.frame_table)), why,
                             sizeof why))
            LogPrintf("Ship art %s (data file %d), entry 2: %s; no engine flares\n",
                      DataFileName(file), file, why);
        for (int s = 0; s < SHIP_SLOTS; ++s)
            if (aeObjectType[s] == type && aeObjectClass[s] >= CLASS_MISSILE)
                apObjectArt[s] = slot.sprite;
        return;
    }
    if (bExpandedMemory) {
        // The views are numbered without gaps, so the first missing one ends the set.
        for (int view = 0; view < SHIP_ART_VIEWS; ++view) {
            uint8_t* picture = LoadArt(file, view);
            if (!picture) break;
            aapShipArtCache[art_slot][view] = picture;
        }
    }
    slot.target = LoadArt(file, SHIP_ART_TARGET_PACKET);
    apShipClassTargetArt[type] = slot.target;
    // Capital ships of this type drop the view they hold, so none keeps a picture from before the
    // load.
    ReleaseCapitalViewsOfType(type);
}

// Frees a slot's art but leaves its type in place, which is what lets ReloadAllShipArt bring the
// same art back. A caller that wants the slot free must set the type to -1 itself.
void FreeShipArt(int art_slot) {
    if (art_slot < 0 || art_slot >= SHIP_ART_SLOTS) return;
    ShipArtSlot& slot = aShipArtSlot[art_slot];
    int type = slot.type;
    if (type < 0 || type >= SHIP_CLASS_ROWS) return;
    if (type == TYPE_ASTEROID_FIELD) {
        for (int s = FIRST_OTHER_SLOT; s <= LAST_OBJECT_SLOT; ++s) {
            // Debris objects are removed, while asteroids stay in flight with no art until it is
            // loaded again.
            if (aeObjectClass[s] != CLASS_FREE && aeObjectType[s] == TYPE_FIELD_DEBRIS)
                RemoveObject(s);
            else if (aeObjectClass[s] == CLASS_ASTEROID)
                apObjectArt[s] = nullptr;
        }
        FreeMem(apShipClassArt[TYPE_FIELD_DEBRIS]);
        // Row 35 stands for the second rock picture. If it were the slot's own sprite, freeing it
        // here and again below would release one block twice.
        FreeMem(apShipClassArt[35] == slot.sprite ? nullptr : apShipClassArt[35]);
        FreeAndClear(&slot.sprite);
        for (int t = 34; t <= TYPE_FIELD_DEBRIS; ++t)
            apShipClassArt[t] = nullptr;
        return;
    }
    if (IsCapitalType(type)) {
        // Ships let go of their views before the cached views are freed.
        ReleaseCapitalViewsOfType(type);
        for (uint8_t*& view : aapShipArtCache[art_slot])
            FreeAndClear(&view);
        apShipClassTargetArt[type] = nullptr;
    }
    FreeAndClear(&slot.sprite);
    FreeAndClear(&slot.frame_table);
    FreeAndClear(&slot.target);
    apShipClassArt[type] = nullptr;
    apShipClassFrameTable[type] = nullptr;
    apShipClassTargetArt[type] = nullptr;
    ClearClassFlares(type);
    // Objects of this type may still be flying, so their pointers are cleared to keep them from
    // drawing freed art.
    for (int s = 0; s <= LAST_OBJECT_SLOT; ++s)
        if (aeObjectType[s] == type && aeObjectClass[s] != CLASS_FREE) apObjectArt[s] = nullptr;
}

// Drops the current view of each capital ship, with -1 to show that none is held.
void ReleaseCapitalViews() {
    for (int s = 0; s < SHIP_SLOTS; ++s) {
        if (aeObjectClass[s] != CLASS_CAPITAL) continue;
        FreeShipViewArt(s);
        asShipArtIndex[s] = -1;
    }
}

void ReleaseCapitalViewsOfType(int type) {
    for (int s = 1; s < SHIP_SLOTS; ++s) {
        if (aeObjectClass[s] != CLASS_CAPITAL || aeObjectType[s] != type) continue;
        FreeShipViewArt(s);
        asShipArtIndex[s] = -1;
    }
}

// The space buffer is given back while the art is freed and is allocated again at the end. Slot
// types survive, ready for ReloadAllShipArt.
void FreeAllShipArt() {
    FreeSpaceBuffer();
    ReleaseCapitalViews();
    for (int s = 0; s < 3; ++s)
        if (aShipArtSlot[s].type != -1) FreeShipArt(s);
    AllocSpaceBuffer();
}

void ReloadAllShipArt() {
    FreeSpaceBuffer();
    ReleaseCapitalViews();
    for (int s = 0; s < 3; ++s)
        LoadShipArt(aShipArtSlot[s].type, s);
}

// Keeps art that the new nav point also needs and replaces the rest. Unneeded slots are emptied
// first so that the second loop finds room, and slot 0 is not touched because it holds the
// player's ship.
void PrepareNavPointArt(const MissionNavPoint& nav) {
    if (nbl_demo_running()) return;
    FreeSpaceBuffer();
    ReleaseCapitalViews();
    for (int s = 1; s <= 2; ++s) {
        if (NavPointUsesType(nav, aShipArtSlot[s].type)) continue;
        FreeShipArt(s);
        aShipArtSlot[s].type = -1;
    }
    for (int32_t type : nav.art_type) {
        if (type == -1 || IsTypeArtLoaded(type)) continue;
        int free_slot = FindFreeArtSlot();
        // With no slot free the type is skipped, and its ships are left without art from here.
        if (free_slot != -1) LoadShipArt(type, free_slot);
    }
    AllocSpaceBuffer();
}

// ---- Pilot speech ----

void ReleasePilotSpeech(int speaker) {
    if (speaker < 0 || speaker >= SPEECH_SPEAKERS) return;
    for (char*& text : apPilotSpeech[speaker])
        FreeAndClear(&text);
    FreeAndClear(&apCommFace[speaker]);
}

void ReleaseAllPilotSpeech() {
    for (int speaker = 0; speaker < SPEECH_SPEAKERS; ++speaker)
        ReleasePilotSpeech(speaker);
}

// Loads one speaker's texts and portrait, releasing his old ones first so that loading twice
// doesn't leak.
void LoadPilotSpeech(int speaker) {
    if (speaker < 0 || speaker >= SPEECH_SPEAKERS) return;
    ReleasePilotSpeech(speaker);
    EnsureDiskPresent(SPEECH_FILE);
    const FileTableEntry* record = FileTableRecord(SPEECH_FILE);
    int handle = record ? FileOpenRead(record->szName) : -1;
    bool failed = handle < 0;
    for (int k = 0; k < SPEECH_TEXTS && !failed; ++k) {
        char text[SPEECH_TEXT_BYTES] = {};
        // Speakers follow one another in the file, each with SPEECH_TEXTS records of a fixed size,
        // so text k of speaker s is record s * SPEECH_TEXTS + k.
        int32_t at = speaker * SPEECH_TEXTS * SPEECH_TEXT_BYTES + k * SPEECH_TEXT_BYTES;
        if (!ReadFileAt(handle, at, SPEECH_TEXT_BYTES, text)) {
            failed = true;
            break;
        }
        // A text that fills its 80 bytes ends there.
        size_t length = strnlen(text, SPEECH_TEXT_BYTES);
        char* copy = static_cast<char*>(AllocMem(uint32_t(length + 1), 0));
        if (!copy) {
            failed = true;
            break;
        }
        std::memcpy(copy, text, length);
        copy[length] = 0;
        apPilotSpeech[speaker][k] = copy;
    }
    if (handle >= 0) CloseFile(handle);
    // Reported after the file is closed. The texts read before the failure stay loaded, and the
    // rest are null.
    if (failed) ReportError("Error loading pilot speech");

    // Speakers 0 to 7 have portraits 1 to 8, the generic friend has none, and any other speaker
    // uses portrait 10.
    int portrait = speaker < 8 ? speaker + 1 : speaker == SPEAKER_GENERIC_FRIEND ? -1 : 10;
    if (portrait != -1)
        apCommFace[speaker] =
            static_cast<uint8_t*>(GetPacket(PORTRAIT_FILE, portrait, PACKET_MAY_FAIL));
}

void LoadFlightSpeech() {
    // Goes through all the ship records, including those after the file's own, whether or not the
    // ship will ever be spawned.
    for (const MissionShip& ship : aMissionShip) {
        int32_t code = ship.pilot;
        if (code >= PILOT_FIRST_SQUADRON && code <= PILOT_LAST_SQUADRON) {
            LoadPilotSpeech(code - PILOT_FIRST_SQUADRON);
        } else if (code >= PILOT_FIRST_ACE && code <= PILOT_LAST_ACE) {
            // Higher codes (a field's object count) name no ace.
            LoadPilotSpeech(code - 6);
            MarkAceFlying(code - PILOT_FIRST_ACE);
        }
    }
    LoadPilotSpeech(SPEAKER_GENERIC_ENEMY);
    LoadPilotSpeech(SPEAKER_GENERIC_FRIEND);
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetMissionState() {
    nCampaignModule = 0;
    nStartNavPoint = -1;
    std::fill(std::begin(asMissionHeader), std::end(asMissionHeader), int16_t{});
    std::fill(std::begin(aMissionNavPoint), std::end(aMissionNavPoint), MissionNavPoint{});
    std::fill(std::begin(aObjective), std::end(aObjective), Objective{});
    std::fill(std::begin(aMissionShip), std::end(aMissionShip), MissionShip{});
    std::fill(std::begin(apMissionShipScript), std::end(apMissionShipScript), nullptr);
    std::fill(std::begin(szSectorName), std::end(szSectorName), char{});
    std::fill(std::begin(szSystemName), std::end(szSystemName), char{});
    std::fill(std::begin(aNavPoint), std::end(aNavPoint), NavPoint{});
    std::fill(std::begin(acNavOrder), std::end(acNavOrder), uint8_t{});
    // The zero fill would read as a list of entries naming nav point 0, so the first entry is made
    // the end mark.
    acNavOrder[0] = NAV_ORDER_END;
    cNavOrderPos = 0;
    cCurrentNavPoint = 0;
    cNavPointCount = 0;
    sCurrentMissionNav = 0;
    nHomeBaseShip = NO_HOME_BASE;
    bSpawningFlight = 0;
    sWaveSet = -1;
    sAnnouncedWaveSet = 32767;
    bLandingCleared = 0;
    nArtMemoryLeft = 0;
    std::fill(std::begin(aShipArtSlot), std::end(aShipArtSlot),
              ShipArtSlot{-1, nullptr, nullptr, nullptr});
    for (auto& row : aapShipArtCache)
        std::fill(std::begin(row), std::end(row), nullptr);
    for (auto& row : apPilotSpeech)
        std::fill(std::begin(row), std::end(row), nullptr);
    pMissionSceneBlock = nullptr;
    nMissionSceneBlockBytes = 0;
    std::fill(std::begin(apMissionScene), std::end(apMissionScene), nullptr);
}
