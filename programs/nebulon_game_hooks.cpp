// The first game's side of the Nebulon demo: the program, which links both, hands the demo the
// game's tables and calls (flight and campaign build without the demo, and the demo without
// their headers). SR1_PRISM_NBL_TABLES names a file that receives the game's mission tables and
// the placed slots after every demo mission start, for unattended checks.
#include "programs/nebulon_game_hooks.h"

#include "campaign/campaign.h"
#include "campaign/pilot_roster.h"
#include "flight/ai_ship_state.h"
#include "flight/autopilot.h"
#include "flight/cockpit.h"
#include "flight/collisions.h"
#include "flight/comms.h"
#include "flight/demo_flight.h"
#include "flight/flight_loop.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/objects.h"
#include "flight/pilot_controls.h"
#include "flight/random.h"
#include "flight/ship_class.h"
#include "flight/ship_upkeep.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_mission.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Cuts the text to fit and ends it with a zero; size includes that zero, so a 9-byte field keeps 8
// characters.
void CopyName(char* to, size_t size, const char* from) {
    std::snprintf(to, size, "%s", from);
}

// The converted records in the game's own forms.
void InstallConverted(const NblMission& m) {
    // The record lives only until this function returns; it is filled completely before
    // InstallMission receives it.
    auto data = std::make_unique<MissionData>();
    MissionData& d = *data;
    // Fields that nothing below assigns reach the game as zero.
    std::memset(&d, 0, sizeof d);
    // Here and in the copies below that use sizeof, the length is the destination's, so both sides
    // must keep the same element type and the source must be at least as long.
    std::memcpy(d.header, m.header, sizeof d.header);
    for (int i = 0; i < MISSION_NAV_POINTS; ++i) {
        const NblNavPoint& from = m.nav[i];
        MissionNavPoint& to = d.nav[i];
        std::memcpy(to.name, from.name, sizeof to.name);
        // Ends a name that fills all its bytes; the copy above may have overwritten the zero from
        // the memset.
        to.name[MISSION_NAV_NAME_BYTES] = 0;
        // Kept as an unsigned byte: a type of -1 is stored as 255, and DumpTables casts it back to
        // print -1.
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
        // The text array needs one byte more than the copied length, for the zero written next.
        std::memcpy(d.objectives[i].text, m.objective[i].text, MISSION_OBJECTIVE_TEXT_BYTES);
        d.objectives[i].text[MISSION_OBJECTIVE_TEXT_BYTES] = 0;
    }
    for (int i = 0; i < MISSION_SHIPS; ++i) {
        const NblMissionShip& s = m.ship[i];
        MissionShip& to = d.ships[i];
        to.type = s.ship_class;
        to.side = s.side;
        // The uint8_t casts in this block keep the low eight bits, so a -1 would be stored as 255.
        // Fields named by byte or word number are carried over without being interpreted.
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
    // Must stay last, since InstallMission works from the finished record.
    InstallMission(d);
}

// The tables as the game holds them, one record a line, and the slots the start placed.
void DumpTables(const char* path) {
    // Mode "w" empties an existing file, so each mission start replaces the previous dump. If the
    // file cannot be opened, the mission still starts and only a message is printed.
    FILE* out = std::fopen(path, "w");
    if (!out) {
        std::fprintf(stderr, "Cannot write the NBL table dump %s\n", path);
        return;
    }
    std::fputs("header", out);
    // The dump reads the game's own globals, not the converted record, so it shows what the
    // installation and placement left there.
    for (int16_t w : asMissionHeader)
        std::fprintf(out, " %d", w);
    std::fputc('\n', out);
    for (int i = 0; i < MISSION_NAV_POINTS; ++i) {
        const MissionNavPoint& n = aMissionNavPoint[i];
        // The cast undoes the unsigned storage of the type, so 255 prints as -1.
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
    // A slot whose object class is 0 gets no line, so slot numbers in the dump can skip.
    for (int slot = 0; slot < SHIP_SLOTS; ++slot)
        if (aeObjectClass[slot] != 0)
            std::fprintf(out, "slot %d type=%d mission_ship=%d\n", slot, aeObjectType[slot],
                         asShipMissionShip[slot]);
    std::fprintf(out, "wingman %d\n", nWingmanSlot);
    std::fclose(out);
}

void FinishStart() {
    // The game's finishing step runs before the dump, so the file includes its effects. The
    // variable is read again at each start; unset or empty means no dump.
    FinishDemoMissionStart();
    const char* path = std::getenv("SR1_PRISM_NBL_TABLES");
    if (path && *path) DumpTables(path);
}

void SetPlayerNames(const char* surname, const char* call_sign) {
    // With no current pilot there is nowhere to put the names and they are dropped, so the pilot
    // must be set before this call.
    if (!pPlayerPilot) return;
    CopyName(pPlayerPilot->szSurname, sizeof pPlayerPilot->szSurname, surname);
    CopyName(pPlayerPilot->szCallSign, sizeof pPlayerPilot->szCallSign, call_sign);
}

// What the campaign's step keeps of an ejection the pilot survived.
void AfterEjection() {
    // The flag can be set repeatedly without harm but the counter rises at each call, so this must
    // run once per ejection.
    bEjectedThisSortie = 1;
    ++nEjectionCount;
}

} // namespace

// Collects the game's functions and small adapters in one table and hands it to the demo in the
// last call. The lambdas capture nothing and read the globals when called, so the demo sees
// current values rather than those at registration.
void RegisterNebulonGameHooks() {
    NblGameHooks h;
    h.swap_ship_classes = SwapInDemoShipClasses;
    h.restore_ship_classes = RestoreKeptShipClasses;
    // The row is not checked here; the caller must pass a valid index into aShipClass.
    h.class_object_class = [](int row) { return aShipClass[row].object_class; };
    h.reset_pilot_roster = ResetPilotRoster;
    h.set_player_names = SetPlayerNames;
    // The game holds the module as 16 bits, so larger values lose their upper bits.
    h.set_campaign_module = [](int module) { nCampaignModule = int16_t(module); };
    h.install_mission = InstallConverted;
    h.reset_flight = ResetFlightForDemoMission;
    h.begin_placement = BeginDemoPlacement;
    h.find_slot_of_mission_ship = FindSlotOfMissionShip;
    h.place_ship = PlaceDemoShip;
    h.finish_mission_start = FinishStart;
    h.arcade_state = [] { return int(nArcadeState); };
    h.set_arcade_state = [](int state) { nArcadeState = state; };
    // The comparison turns any nonzero flag into exactly 1.
    h.player_killed = [] { return int(bPlayerDied != 0); };
    h.wingman_killed = [] { return int(bWingmanKilled != 0); };
    // A component outside the array answers 0, the same as an entry that holds 0.
    h.component_damage = [](int component) {
        return component >= 0 && component < int(sizeof acPlayerComponentDamage)
                   ? int(acPlayerComponentDamage[component])
                   : 0;
    };
    // The slot goes straight to the array, unlike in the checked lookups, so callers must stay
    // within the ship slots.
    h.object_type = [](int slot) { return int(aeObjectType[slot]); };
    h.reset_frame_counters = [] {
        nSpaceFrame = 0;
        nDrawnFrames = 0;
    };
    h.set_pointer_steering = [](int on) { bMouseFlight = on; };
    // The player's ship is slot 0 in the speed, maximum speed and position arrays.
    h.player_set_speed = [] { return anShipSpeed[0]; };
    // Stores the speed as given, with no limit applied; player_max_speed gives the caller the
    // bound.
    h.set_player_set_speed = [](int32_t speed) { anShipSpeed[0] = speed; };
    h.player_max_speed = [] { return int32_t(asShipMaxSpeed[0]); };
    h.change_ship_speed = ChangeShipSpeed;
    h.throttle_player = [](int delta) { ThrottlePlayer(delta); };
    // Writes three values in x, y, z order, so the caller's array must have room for all three.
    h.player_position = [](int32_t out[3]) {
        out[0] = aShipPosition[0].x;
        out[1] = aShipPosition[0].y;
        out[2] = aShipPosition[0].z;
    };
    h.engage_autopilot = EngageAutopilot;
    h.cycle_target = [] { CycleTarget(); };
    h.select_next_nav_point = [] { SelectNextNavPoint(); };
    h.select_next_gun = SelectNextGun;
    h.select_next_missile = [](int preferred) { SelectNextMissile(preferred); };
    h.toggle_target_lock = [] { bTargetLocked = !bTargetLocked; };
    // The bound is narrowed to 16 bits, so n must not exceed 32767: 40000 would arrive as -25536.
    h.random_up_to = [](int n) { return int(RandomUpTo(int16_t(n))); };
    h.comms_menu_open = IsCommsMenuOpen;
    h.toggle_comms_menu = ToggleCommsMenu;
    h.close_comms_menu = CloseCommsMenu;
    h.comms_menu_stage = GetCommsMenuStage;
    h.comms_menu_items = [] { return int(nCommsMenuItems); };
    // The check uses the array's size, not the number of items now shown, so callers should stay
    // below the count from comms_menu_items. Indexes outside the array give 0.
    h.comms_item_code = [](int item) {
        return item >= 0 && item < COMMS_MENU_ITEMS ? int(aCommsMenuItem[item].value) : 0;
    };
    h.comms_recipient = [] { return int(cCommsRecipient); };
    h.pick_comms_item = PickCommsMenuItem;
    h.landing_granted = [] { return int(bLandingCleared != 0); };
    // Answers for slots 0 to 15; slot 16 and above, or a negative slot, gives 0 without reading
    // the array.
    h.radio_request = [](int slot) {
        return slot >= 0 && slot < 16 ? int(acShipRadioState[slot]) : 0;
    };
    h.check_carrier_lost = CheckCarrierLost;
    h.tally_nav_objectives = TallyNavObjectives;
    h.ship_condition_percent = GetShipConditionPercent;
    h.tally_mission_results = TallyMissionResults;
    h.after_ejection = AfterEjection;
    // Comes after every assignment, so a new hook must be set above this call.
    nbl_register_game_hooks(h);
}
