/*
 * Turns one mission record of the second game into the first game's tables and starts a flight
 * from it. A conversion loads six chunks, checks and narrows their fields into a scratch
 * NblMission, and hands that to InstallConverted once the whole record has passed. The accepted
 * mission stays in gConverted, and nbl_start_mission reads its header, ships and leaders from
 * there, so a conversion has to succeed before a start. The start first works out the entry
 * formation, then resets the flight and fills the slots in that order, leaders ahead of their wing
 * ships.
 */
#include "nebulon/nbl_mission.h"

#include "campaign/campaign.h"
#include "coop/coop_services.h"
#include "flight/ai_ship_state.h"
#include "flight/demo_flight.h"
#include "flight/mission.h"
#include "flight/objects.h"
#include "flight/ship_class.h"
#include "nebulon/nbl_cmf.h"
#include "nebulon/nbl_demo.h"
#include "platform/byte_order.h"
#include "platform/paths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

// Read at the moment nbl_convert_mission runs, so it must be set before that call. A value outside
// 0..2 is refused there by the range check in nbl_convert_mission_from.
int nNblCampaignModule = 0;

namespace {

// Owns the mission last installed. It is replaced only after a conversion succeeds, so a refused
// one leaves the earlier mission here, in step with the game's tables.
std::unique_ptr<NblMission> gConverted;

// InstallConverted loops by the game's counts over the converted arrays, and nbl_start_mission
// reads aShipClass by the converted count. Unequal sizes would run past one side, so a changed
// count stops the build here.
static_assert(NBL_MISSION_NAVS == MISSION_NAV_POINTS &&
                  NBL_MISSION_OBJECTIVES == MISSION_OBJECTIVES &&
                  NBL_MISSION_SHIPS == MISSION_SHIPS && NBL_MISSION_SHIP_CLASSES == SHIP_CLASS_ROWS,
              "the converted records fill the game's tables");

// The converted records in the game's own forms, written into its tables.
void InstallConverted(const NblMission& m) {
    // The block is zeroed first, so fields that have no counterpart in the converted record reach
    // the tables as 0. It is freed on return, so InstallMission must not keep a pointer into it.
    auto data = std::make_unique<MissionData>();
    MissionData& d = *data;
    std::memset(&d, 0, sizeof d);
    std::memcpy(d.header, m.header, sizeof d.header);
    for (int i = 0; i < MISSION_NAV_POINTS; ++i) {
        const NblNavPoint& from = m.nav[i];
        MissionNavPoint& to = d.nav[i];
        std::memcpy(to.name, from.name, sizeof to.name);
        to.name[MISSION_NAV_NAME_BYTES] = 0;
        // The signed type is stored as its bit pattern: -1 becomes 255, and DumpTables casts it
        // back to int8_t to print -1 again.
        to.type = uint8_t(from.type);
        to.position = {from.position[0], from.position[1], from.position[2]};
        to.radius = from.radius;
        std::memcpy(to.trigger, from.trigger, sizeof to.trigger);
        to.art_type[0] = from.object_type[0];
        to.art_type[1] = from.object_type[1];
        std::memcpy(to.ships, from.ships, sizeof to.ships);
    }
    for (int i = 0; i < MISSION_OBJECTIVES; ++i) {
        d.objectives[i].kind = m.objective[i].kind;
        d.objectives[i].reference = m.objective[i].target;
        std::memcpy(d.objectives[i].text, m.objective[i].text, MISSION_OBJECTIVE_TEXT_BYTES);
        d.objectives[i].text[MISSION_OBJECTIVE_TEXT_BYTES] = 0;
    }
    // Empty entries, class -1, are copied too. Leaders, nav ship lists and objectives refer to
    // ships by index, so closing the gaps would make them point at the wrong ship.
    for (int i = 0; i < MISSION_SHIPS; ++i) {
        const NblMissionShip& s = m.ship[i];
        MissionShip& to = d.ships[i];
        to.type = s.ship_class;
        to.side = s.side;
        to.file_byte4 = uint8_t(s.byte8);
        to.file_byte5 = uint8_t(s.byte12);
        to.goal = s.orders;
        to.nav = uint8_t(s.nav);
        to.offset = {s.offset[0], s.offset[1], s.offset[2]};
        to.yaw = s.yaw;
        to.pitch = s.pitch;
        to.roll = s.roll;
        to.spot = uint8_t(s.formation_position);
        to.speed = s.speed;
        to.file_word30 = s.word56;
        to.pilot = s.pilot;
        to.file_word34 = s.word64;
        to.file_word36 = s.word68;
        to.state = s.status;
        to.leader = s.leader;
        to.formation = s.formation;
        to.goal_ship = s.goal_ship;
    }
    std::memcpy(d.sector, m.sector_name, NBL_MOD_NAME_BYTES);
    std::memcpy(d.system, m.system_name, NBL_MOD_NAME_BYTES);
    InstallMission(d);
}

// The tables as the game holds them, one record a line, and the slots the start placed: what
// SR1_PRISM_NBL_TABLES asks for after every mission start, for unattended checks.
void DumpTables(const char* path) {
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "Cannot write the NBL table dump %s\n", path);
        return;
    }
    std::fputs("header", out);
    for (int16_t w : asMissionHeader)
        std::fprintf(out, " %d", w);
    std::fputc('\n', out);
    for (int i = 0; i < MISSION_NAV_POINTS; ++i) {
        const MissionNavPoint& n = aMissionNavPoint[i];
        std::fprintf(out, "nav %d name=%s type=%d pos=%d,%d,%d radius=%d triggers", i, n.name,
                     int8_t(n.type), n.position.x, n.position.y, n.position.z, n.radius);
        for (const auto& t : n.trigger)
            std::fprintf(out, " %d:%d", t[0], t[1]);
        std::fprintf(out, " objects=%d,%d ships", n.art_type[0], n.art_type[1]);
        for (int16_t s : n.ships)
            std::fprintf(out, " %d", s);
        std::fputc('\n', out);
    }
    for (int i = 0; i < MISSION_OBJECTIVES; ++i)
        std::fprintf(out, "objective %d kind=%d target=%d text=%s\n", i, aObjective[i].kind,
                     aObjective[i].reference, aObjective[i].text);
    for (int i = 0; i < MISSION_SHIPS; ++i) {
        const MissionShip& s = aMissionShip[i];
        std::fprintf(out,
                     "ship %d class=%d side=%d orders=%d nav=%d offset=%d,%d,%d turn=%d,%d,%d "
                     "spot=%d speed=%d pilot=%d leader=%d formation=%d goal=%d\n",
                     i, s.type, s.side, s.goal, s.nav, s.offset.x, s.offset.y, s.offset.z, s.yaw,
                     s.pitch, s.roll, s.spot, s.speed, s.pilot, s.leader, s.formation, s.goal_ship);
    }
    std::fprintf(out, "sector %s\nsystem %s\n", szSectorName, szSystemName);
    // Slots whose object class is 0 are left out, so the slot numbers in the dump can have gaps.
    for (int slot = 0; slot < SHIP_SLOTS; ++slot)
        if (aeObjectClass[slot] != 0)
            std::fprintf(out, "slot %d type=%d mission_ship=%d\n", slot, aeObjectType[slot],
                         asShipMissionShip[slot]);
    std::fprintf(out, "wingman %d\n", nWingmanSlot);
    std::fclose(out);
}

// Takes 64 bits so that a full 32-bit word arrives unchanged and is tested before the caller
// narrows it.
bool FitsInt8(int64_t v) {
    return v >= -128 && v <= 127;
}
bool FitsInt16(int64_t v) {
    return v >= -32768 && v <= 32767;
}
bool In(int64_t v, int64_t low, int64_t high) {
    return v >= low && v <= high;
}
// A mission ship index 0..31, or -1 for no ship. Code that indexes with an accepted value must
// still rule out -1.
bool ShipRef(int64_t v) {
    return v == -1 || In(v, 0, NBL_MISSION_SHIPS - 1);
}
// The unsigned word is reinterpreted as signed, so the bytes FF FF FF FF read as -1, the mark for
// "none" in many of these fields.
int32_t Be32s(const uint8_t* p) {
    return int32_t(read_be32(p));
}
int16_t Be16s(const uint8_t* p) {
    return int16_t(read_be16(p));
}

// Decodes one 88-byte nav record, testing each wide value before it is narrowed. It stops at the
// first bad field with the error text set, leaving `nav` partly filled; the caller then drops the
// whole mission.
int ConvertNav(const uint8_t* p, int i, NblNavPoint* nav) {
    // The terminator must lie within the first 30 bytes. The buffer has 31, so the copied name
    // ends in a zero.
    if (!std::memchr(p, 0, 30)) return nbl_fail("NBL nav %d name exceeds the SR1 name buffer", i);
    std::memcpy(nav->name, p, 30);
    const int32_t type = Be32s(p + 32);
    if (!FitsInt8(type)) return nbl_fail("NBL nav %d type exceeds SR1 storage", i);
    nav->type = int8_t(type);
    for (int a = 0; a < 3; ++a)
        nav->position[a] = Be32s(p + 36 + 4 * a);
    const int32_t radius = Be32s(p + 48);
    if (!FitsInt16(radius)) return nbl_fail("NBL nav %d radius exceeds SR1 storage", i);
    nav->radius = int16_t(radius);
    for (int t = 0; t < 4; ++t) {
        const uint8_t kind = p[52 + 2 * t], target = p[53 + 2 * t];
        // A trigger of kind 0xFF is exempt from the target check, so its second byte may hold
        // anything and is carried over as it stands. For other kinds the target must be a nav
        // index, 0..15.
        if (kind != 0xFF && target >= NBL_MISSION_NAVS)
            return nbl_fail("NBL nav %d has an invalid trigger target", i);
        nav->trigger[t][0] = kind;
        nav->trigger[t][1] = target;
    }
    for (int o = 0; o < 2; ++o) {
        const int32_t object = Be32s(p + 60 + 4 * o);
        if (!In(object, -1, NBL_MISSION_SHIP_CLASSES - 1))
            return nbl_fail("NBL nav %d uses an unsupported object type %d", i, int(object));
        nav->object_type[o] = object;
    }
    for (int s = 0; s < 10; ++s) {
        const int16_t ref = Be16s(p + 68 + 2 * s);
        if (!ShipRef(ref)) return nbl_fail("NBL nav %d references an invalid mission ship", i);
        nav->ships[s] = ref;
    }
    return 0;
}

// Decodes one 76-byte ship record in two stages: first whether the wide words fit their narrower
// fields, then whether the values are in range for a ship that is present.
int ConvertShip(const uint8_t* p, int i, NblMissionShip* ship) {
    // These words are stored in int8_t fields. Without the test a value of 300 would be cut to 44
    // and could then pass the range checks below. The width tests come before the class is looked
    // at, so they apply to empty entries too.
    for (int at : {8, 12, 20, 48})
        if (!FitsInt8(Be32s(p + at)))
            return nbl_fail("NBL ship %d field +0x%x exceeds SR1 byte storage", i, unsigned(at));
    for (int at : {36, 40, 44, 52, 64})
        if (!FitsInt16(Be32s(p + at)))
            return nbl_fail("NBL ship %d field +0x%x exceeds SR1 word storage", i, unsigned(at));
    NblMissionShip& s = *ship;
    s.ship_class = Be32s(p);
    s.side = Be32s(p + 4);
    s.byte8 = int8_t(Be32s(p + 8));
    s.byte12 = int8_t(Be32s(p + 12));
    s.orders = Be32s(p + 16);
    s.nav = int8_t(Be32s(p + 20));
    for (int a = 0; a < 3; ++a)
        s.offset[a] = Be32s(p + 24 + 4 * a);
    s.yaw = int16_t(Be32s(p + 36));
    s.pitch = int16_t(Be32s(p + 40));
    s.roll = int16_t(Be32s(p + 44));
    s.formation_position = int8_t(Be32s(p + 48));
    s.speed = int16_t(Be32s(p + 52));
    s.word56 = Be32s(p + 56);
    s.pilot = Be32s(p + 60);
    s.word64 = int16_t(Be32s(p + 64));
    s.word68 = Be32s(p + 68);
    s.status = p[72];
    // The last four fields are single bytes, so 0xFF becomes -1, meaning no leader, formation or
    // goal ship.
    s.leader = int8_t(p[73]);
    s.formation = int8_t(p[74]);
    s.goal_ship = int8_t(p[75]);
    if (!In(s.ship_class, -1, NBL_MISSION_SHIP_CLASSES - 1))
        return nbl_fail("NBL ship %d uses an unsupported type, nav point or mission mode", i);
    // An empty entry is accepted here with its other fields unchecked. Code that follows an index
    // to a ship must therefore test the class before using the rest of the record.
    if (s.ship_class == -1) return 0;
    // Every range is checked at both ends: a negative word would index below the first game's
    // tables.
    if (!In(s.side, 0, 2) || !In(s.nav, 0, NBL_MISSION_NAVS - 1) || !In(s.orders, -1, 11) ||
        s.orders == 8)
        return nbl_fail("NBL ship %d uses an unsupported type, nav point or mission mode", i);
    // With orders 6, goal_ship is held to the nav count and must not be -1: 20 is refused there,
    // though it is a valid ship index under other orders. formation_position is tested only when
    // the ship has a formation.
    if (s.speed < 0 || !In(s.pilot, 0, 17) || !ShipRef(s.leader) || !ShipRef(s.goal_ship) ||
        !In(s.formation, -1, 4) || (s.formation != -1 && !In(s.formation_position, 0, 7)) ||
        (s.orders == 6 && !In(s.goal_ship, 0, NBL_MISSION_NAVS - 1)))
        return nbl_fail("NBL ship %d exceeds SR1 pilot, formation or mission-target limits", i);
    return 0;
}

} // namespace

// Locates the mission's record in each chunk, converts the parts, then checks the links between
// them, which needs all ships decoded. Series and mission must already be in range, as
// nbl_convert_mission_from ensures.
int nbl_convert_mission_chunks(const uint8_t* const chunks[6], const uint64_t lengths[6],
                               const char* type, int series, int mission, NblMission* out) {
    const int n = series * 4 + mission;
    const uint64_t sizes[6] = {NBL_MOD_HEADER_BYTES,
                               NBL_MOD_NAV_BYTES * NBL_MISSION_NAVS,
                               NBL_MOD_OBJECTIVE_BYTES * NBL_MISSION_OBJECTIVES,
                               NBL_MOD_SHIP_BYTES * NBL_MISSION_SHIPS,
                               NBL_MOD_NAME_BYTES,
                               NBL_MOD_NAME_BYTES};
    const uint8_t* record[6];
    for (int c = 0; c < 6; ++c) {
        // The first five chunks hold a record per mission, the sixth one per series. For series 2,
        // mission 1, n is 9: the nav block is 88 * 16 = 1408 bytes, so it starts at 12672 and the
        // chunk needs at least 14080 bytes, while the system name starts at 2 * 40 = 80.
        const uint64_t at = uint64_t(c == 5 ? series : n) * sizes[c];
        if (lengths[c] < at + sizes[c])
            return nbl_fail("Truncated %s/%u for series %d mission %d", type, unsigned(c + 1),
                            series, mission);
        record[c] = chunks[c] + at;
    }
    // Work goes into a separate mission that is copied to `out` at the very end, so a failure at
    // any step leaves the caller's mission as it was.
    auto m = std::make_unique<NblMission>();
    const uint8_t* h = record[0];
    for (int w = 0; w < 12; ++w)
        m->header[w] = Be16s(h + 2 * w);
    // Word 0 is the entry nav point and word 2 the player's ship. Both are used as indexes later
    // without another test, so -1 is not allowed for either.
    if (!In(m->header[0], 0, NBL_MISSION_NAVS - 1) || !ShipRef(m->header[1]) ||
        !In(m->header[2], 0, NBL_MISSION_SHIPS - 1))
        return nbl_fail("Empty or invalid NBL mission header");
    for (int w = 3; w <= 10; ++w)
        if (!ShipRef(m->header[w])) return nbl_fail("Invalid NBL initial mission ship");
    for (int i = 0; i < NBL_MISSION_NAVS; ++i)
        if (ConvertNav(record[1] + NBL_MOD_NAV_BYTES * i, i, &m->nav[i]) != 0) return -1;
    bool ended = false;
    for (int i = 0; i < NBL_MISSION_OBJECTIVES; ++i) {
        const uint8_t* p = record[2] + NBL_MOD_OBJECTIVE_BYTES * i;
        NblObjective& o = m->objective[i];
        o.kind = Be32s(p);
        o.target = Be16s(p + 4);
        std::memcpy(o.text, p + 6, 60);
        // Kind -1 ends the list. Entries after it are still copied but not checked, so leftovers
        // there don't refuse the mission. An entry before it needs a kind of 0..4, a terminated
        // text and a target below 16 for kind 0 or below 32 for the others.
        if (o.kind == -1) ended = true;
        if (ended) continue;
        if (!In(o.kind, 0, 4) || o.target < 0 || o.target >= (o.kind == 0 ? 16 : 32) ||
            !std::memchr(p + 6, 0, 60))
            return nbl_fail("Invalid NBL objective %d", i);
    }
    if (!ended) return nbl_fail("NBL objective list has no terminator for SR1's objective builder");
    for (int i = 0; i < NBL_MISSION_SHIPS; ++i)
        if (ConvertShip(record[3] + NBL_MOD_SHIP_BYTES * i, i, &m->ship[i]) != 0) return -1;
    if (m->ship[m->header[2]].ship_class == -1) return nbl_fail("NBL mission has no player ship");
    // Kinds 1 to 4 target a ship, which must not be an empty entry. This waits until the ships are
    // converted, and stops at the terminator because later targets were never range-checked.
    for (int i = 0; i < NBL_MISSION_OBJECTIVES && m->objective[i].kind != -1; ++i)
        if (m->objective[i].kind >= 1 && m->ship[m->objective[i].target].ship_class == -1)
            return nbl_fail("NBL objective %d references an empty ship", i);
    // Each ship in a formation is followed from leader to leader until one has no leader, and that
    // last ship must be in a formation itself.
    for (int i = 0; i < NBL_MISSION_SHIPS; ++i) {
        const NblMissionShip& start = m->ship[i];
        if (start.ship_class == -1 || start.formation == -1) continue;
        int at = i;
        bool ok = false;
        // 32 steps are enough to visit every ship once. If ship 3 follows 5 and 5 follows 3, the
        // steps run out with `ok` still false and the mission is refused.
        for (int links = 0; links <= 31; ++links) {
            const NblMissionShip& s = m->ship[at];
            if (s.leader == -1) {
                ok = s.formation != -1;
                break;
            }
            at = s.leader;
            // An empty entry's leader was never range-checked, so the walk must stop before
            // reading it as an index.
            if (m->ship[at].ship_class == -1) break;
        }
        if (!ok) return nbl_fail("NBL ship %d has an invalid or cyclic formation leader chain", i);
    }
    std::memcpy(m->sector_name, record[4], NBL_MOD_NAME_BYTES);
    std::memcpy(m->system_name, record[5], NBL_MOD_NAME_BYTES);
    *out = *m;
    return 0;
}

int nbl_convert_mission_from(const char* data_cmf, int module, int series, int mission,
                             NblMission* out) {
    // This comes before the type name is built: a one-digit module makes exactly four characters,
    // which with the terminator fill type[5].
    if (!In(module, 0, 2) || !In(series, 0, 15) || !In(mission, 0, 3))
        return nbl_fail("NBL mission selection is outside MOD0..2, series 0..15, mission 0..3");
    CmfArchive archive;
    if (cmf_open(ResolveDataPath(data_cmf).c_str(), &archive) != 0) return -1;
    char type[5];
    std::snprintf(type, sizeof type, "MOD%d", module);
    NblBlob chunk[6];
    int result = 0;
    // Loading stops at the first chunk that fails. The cleanup below still runs over all six blobs
    // and closes the archive, so success and failure share one way out.
    for (int c = 0; c < 6 && result == 0; ++c)
        result = cmf_load_chunk(&archive, type, uint32_t(c + 1), &chunk[c]);
    if (result == 0) {
        const uint8_t* data[6];
        uint64_t lengths[6];
        for (int c = 0; c < 6; ++c) {
            data[c] = chunk[c].data;
            lengths[c] = chunk[c].length;
        }
        result = nbl_convert_mission_chunks(data, lengths, type, series, mission, out);
    }
    for (NblBlob& b : chunk)
        nbl_blob_free(&b);
    cmf_close(&archive);
    return result;
}

// The tables and gConverted change together, and only after the conversion has passed.
int nbl_convert_mission(const char* data_cmf, int series, int mission) {
    auto m = std::make_unique<NblMission>();
    if (nbl_convert_mission_from(data_cmf, nNblCampaignModule, series, mission, m.get()) != 0)
        return -1;
    InstallConverted(*m);
    gConverted = std::move(m);
    return 0;
}

// The pointer is borrowed: the next successful nbl_convert_mission frees the mission behind it.
const NblMission* nbl_converted_mission() {
    return gConverted.get();
}

int nbl_start_mission() {
    const NblMission* m = gConverted.get();
    if (!m) return nbl_fail("No NBL mission has been converted");
    int32_t object_class[NBL_MISSION_SHIP_CLASSES];
    for (int row = 0; row < NBL_MISSION_SHIP_CLASSES; ++row)
        object_class[row] = aShipClass[row].object_class;
    std::vector<int> ships;
    // Done before the flight is reset, so a formation refused here leaves the current flight
    // untouched.
    if (nbl_entry_formation(*m, object_class, &ships) != 0) return -1;
    // The flight's seed, as every mission start takes it: the recording's in a replay, else a
    // fresh one (or the one a test fixed), kept in a recording.
    replay_choose_flight_seed();
    ResetFlightForDemoMission();
    // The last sortie's scene flags: an ejection, a promotion and the rest of them are this
    // sortie's to set again.
    ClearSortieState();
    BeginDemoPlacement(m->header[0], m->ship[m->header[2]].ship_class);
    // The position in the list becomes the slot number, which puts the player, listed first, in
    // slot 0.
    for (size_t slot = 0; slot < ships.size(); ++slot) {
        // nbl_entry_formation has already checked the order of the list; this asks the game's own
        // slots whether the leader is really there before a ship is placed relative to it.
        const int leader = m->ship[ships[slot]].leader;
        if (leader != -1 && FindSlotOfMissionShip(leader) < 0)
            return nbl_fail("NBL entry formation needs its leader initialized first");
        PlaceDemoShip(int(slot), ships[slot]);
    }
    FinishDemoMissionStart();
    const char* dump = std::getenv("SR1_PRISM_NBL_TABLES");
    // Runs after the start is finished, so the slots and the wingman are in the dump. An empty
    // variable counts as unset.
    if (dump && *dump) DumpTables(dump);
    nbl_place_space_dust();
    return int(ships.size());
}

int nbl_entry_formation(const NblMission& m, const int32_t object_class[NBL_MISSION_SHIP_CLASSES],
                        std::vector<int>* ships) {
    ships->clear();
    // Up to 19 candidates: the player, eight header words and ten ships of the entry nav point.
    // Entries of -1 and repeats are skipped below, so a ship named in both places keeps its
    // earlier position.
    std::vector<int> candidates = {m.header[2]};
    for (int w = 3; w <= 10; ++w)
        candidates.push_back(m.header[w]);
    for (int16_t ref : m.nav[m.header[0]].ships)
        candidates.push_back(ref);
    for (int c : candidates) {
        if (c < 0 || c >= NBL_MISSION_SHIPS) continue;
        bool listed = false;
        for (int s : *ships)
            listed = listed || s == c;
        if (listed) continue;
        // Tested after repeats are skipped, so only an eleventh different ship is refused.
        if (ships->size() == NBL_ENTRY_MAX_SHIPS)
            return nbl_fail("NBL entry nav exceeds SR1's ten active ships");
        const NblMissionShip& s = m.ship[c];
        // A listed ship that is an empty entry fails the whole formation instead of being skipped.
        // The class is tested first because it indexes object_class.
        if (s.ship_class < 0 || s.ship_class >= NBL_MISSION_SHIP_CLASSES ||
            object_class[s.ship_class] < 12)
            return nbl_fail("Unsupported NBL entry-nav object");
        ships->push_back(c);
    }
    // A wing ship is placed relative to its leader, which must already hold a slot.
    for (size_t i = 0; i < ships->size(); ++i) {
        // The list is checked, not reordered. With ships 4, 7, 2 and ship 7 led by 2, the leader
        // comes later and the formation is refused; 4, 2, 7 would pass.
        const int leader = m.ship[(*ships)[i]].leader;
        if (leader == -1) continue;
        bool placed = false;
        for (size_t j = 0; j < i; ++j)
            placed = placed || (*ships)[j] == leader;
        if (!placed) return nbl_fail("NBL entry formation needs its leader initialized first");
    }
    return 0;
}
