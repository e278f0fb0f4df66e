// The flight's state table: every per-slot array the flight's headers declare is listed, with
// the slot count it is declared with, and each listing describes its array's bytes.
#include "flight/flight_state.h"

#include "flight/objects.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace {

const FlightStateArray* Listing(const std::string& name) {
    for (int i = 0; i < kFlightStateArrays; ++i)
        if (name == kFlightState[i].name) return &kFlightState[i];
    return nullptr;
}

// The arrays with an entry per object slot that a header declares: a variable (not a const
// table) whose first dimension is the slot count, the ship slots, or 10, 12 or 16 (the ship
// arrays' lengths). Name and declared slot count.
std::map<std::string, int> DeclaredSlotArrays(const std::string& header_text) {
    std::map<std::string, int> out;
    std::istringstream lines(header_text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("extern ", 0) != 0) continue;
        const size_t open = line.find('[');
        const size_t close = line.find(']', open);
        if (open == std::string::npos || close == std::string::npos) continue;
        // The declarator before the bracket: the name, and whether the values are pointers.
        size_t name_end = open;
        while (name_end > 0 && line[name_end - 1] == ' ')
            --name_end;
        size_t name_start = name_end;
        while (name_start > 0 &&
               (std::isalnum(uint8_t(line[name_start - 1])) || line[name_start - 1] == '_'))
            --name_start;
        const std::string name = line.substr(name_start, name_end - name_start);
        const std::string type = line.substr(7, name_start - 7);
        const bool pointer = type.find('*') != std::string::npos;
        // `const T x[]` is a fixed table and `T* const x[]` a fixed list of pointers; `const T*
        // x[]` is an array of pointers that changes.
        const bool leading_const = type.rfind("const ", 0) == 0;
        const bool const_pointers = type.find("* const") != std::string::npos;
        if (name.empty() || (leading_const && !pointer) || const_pointers) continue;
        std::string dim = line.substr(open + 1, close - open - 1);
        dim.erase(0, dim.find_first_not_of(' '));
        dim.erase(dim.find_last_not_of(' ') + 1);
        int slots = 0;
        if (dim == "OBJECT_SLOTS")
            slots = OBJECT_SLOTS;
        else if (dim == "SHIP_SLOTS")
            slots = SHIP_SLOTS;
        else if (dim == "10" || dim == "12" || dim == "16")
            slots = std::stoi(dim);
        if (slots) out[name] = slots;
    }
    return out;
}

// The variables a header declares (not the const tables, not the functions), by name.
std::vector<std::string> DeclaredVariables(const std::string& header_text) {
    std::vector<std::string> out;
    std::istringstream lines(header_text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("extern ", 0) != 0) continue;
        line = line.substr(0, line.find("//"));
        if (line.find('(') != std::string::npos) continue;
        const bool pointer = line.find('*') != std::string::npos;
        if ((line.rfind("extern const ", 0) == 0 && !pointer) ||
            line.find("* const") != std::string::npos)
            continue;
        // Each declarator of the line: the name before a bracket, a comma or the semicolon.
        const size_t type_end = line.find_last_of(" *", line.find_first_of("[,;"));
        std::string rest = line.substr(type_end + 1);
        std::istringstream names(rest);
        std::string part;
        while (std::getline(names, part, ',')) {
            part.erase(0, part.find_first_not_of(" *"));
            size_t end = 0;
            while (end < part.size() && (std::isalnum(uint8_t(part[end])) || part[end] == '_'))
                ++end;
            if (end) out.push_back(part.substr(0, end));
        }
    }
    return out;
}

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FlightStateTable, ListsEveryPerSlotArrayTheHeadersDeclare) {
    const std::filesystem::path folder = std::filesystem::path(PRISM_SOURCE_DIR) / "flight";
    int declared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".h") continue;
        for (const auto& [name, slots] : DeclaredSlotArrays(ReadText(entry.path()))) {
            ++declared;
            const FlightStateArray* listing = Listing(name);
            ASSERT_NE(listing, nullptr)
                << name << " (" << entry.path().filename().string()
                << ") has an entry per slot but is not in the flight's state table";
            EXPECT_EQ(listing->slots, slots) << name;
        }
    }
    // The headers hold the object arrays: a parse that finds none proves nothing.
    EXPECT_GT(declared, 80);
}

// The variables that hold object slot numbers: every one named for a slot, and those known to
// hold slots under other names. A new one in a header without a row that says so fails here,
// for the view swap would leave it pointing at the wrong ship.
const char* const kSlotHoldersByRole[] = {
    "acObjectLastContact", "acObjectOwner", "acShipLastAttacker", "acShipTarget",
    "acShipAvoidSlot",     "asShipLeader",  "asShipThreat",       "cViewObject",
    "cRadarTarget",        "cShownTarget",  "nCommSender",        "cCommsRecipient",
    "acShipList",          "anDrawOrder",   "nFlyBySlot",
};
// Named for a slot but not an object slot: the art cache's slots.
const char* const kSlotNamedNotObjects[] = {"aShipArtSlot"};

TEST(FlightStateTable, MarksEveryVariableThatHoldsSlotNumbers) {
    const std::filesystem::path folder = std::filesystem::path(PRISM_SOURCE_DIR) / "flight";
    std::set<std::string> declared;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".h")
            for (const std::string& name : DeclaredVariables(ReadText(entry.path())))
                declared.insert(name);
    EXPECT_GT(declared.size(), 300u) << "the scan finds the flight's globals";
    std::set<std::string> holders(std::begin(kSlotHoldersByRole), std::end(kSlotHoldersByRole));
    for (const std::string& name : declared)
        if (name.find("Slot") != std::string::npos) holders.insert(name);
    for (const char* name : kSlotNamedNotObjects)
        holders.erase(name);
    for (const std::string& name : holders) {
        EXPECT_TRUE(declared.count(name)) << name << " is no longer declared: mend the list";
        const FlightStateArray* listing = Listing(name);
        ASSERT_NE(listing, nullptr) << name << " holds slot numbers but is not in the table";
        EXPECT_NE(listing->holds_slots, SLOTS_NONE) << name << " is not marked as holding slots";
    }
    // And the other way: a row marked as holding slots is one of them.
    for (int i = 0; i < kFlightStateArrays; ++i) {
        if (kFlightState[i].holds_slots) {
            EXPECT_TRUE(holders.count(kFlightState[i].name)) << kFlightState[i].name;
        }
    }
    // Where this PC looks from stays in its own numbering through a swap.
    EXPECT_EQ(Listing("cViewObject")->holds_slots, SLOTS_OF_THE_VIEWER);
    EXPECT_EQ(Listing("nWingmanSlot")->holds_slots, SLOTS_RENUMBERED);
}

TEST(FlightStateTable, TheVariableScan) {
    const std::vector<std::string> found =
        DeclaredVariables("extern int16_t nThreatSlot;\n"
                          "extern uint16_t nFlyBySlot; // 0xFFFF none\n"
                          "extern int16_t sMapMinX, sMapMinY;\n"
                          "extern uint8_t acFieldObjectSlot[FIELD_OBJECT_SLOTS]; // 255\n"
                          "extern const char* pMessageText;\n"
                          "extern const int16_t kTable[4];\n"
                          "extern const char* const kNames[3];\n"
                          "extern int16_t GetSlot(int vdu);\n");
    const std::vector<std::string> expected = {"nThreatSlot", "nFlyBySlot",        "sMapMinX",
                                               "sMapMinY",    "acFieldObjectSlot", "pMessageText"};
    EXPECT_EQ(found, expected);
}

// Co-op's view swap snapshots a slot's entries of every per-slot array into a block of 1024
// bytes and exchanges them through a 128-byte buffer: an array that outgrows either leaves the
// other pilots' views drawn from the host's.
TEST(FlightStateTable, ASlotsStateFitsTheViewSwap) {
    int slot_bytes = 0, per_slot_rows = 0;
    for (int i = 0; i < kFlightStateArrays; ++i) {
        const FlightStateArray& a = kFlightState[i];
        if (!a.slots) continue;
        const int element = a.value_bytes * (a.count / a.slots);
        EXPECT_LE(element, 128) << a.name;
        slot_bytes += element;
        ++per_slot_rows;
    }
    EXPECT_LE(slot_bytes, 1024);
    EXPECT_GT(per_slot_rows, 80);
    RecordProperty("per_slot_arrays", per_slot_rows);
    RecordProperty("bytes_a_slot", slot_bytes);
}

// The scan itself: what counts as a per-slot array and what does not.
TEST(FlightStateTable, TheDeclarationScan) {
    const std::map<std::string, int> found =
        DeclaredSlotArrays("extern FixedVector aShipPosition[OBJECT_SLOTS];\n"
                           "extern int16_t aasShipArmor[10][4];\n"
                           "extern uint8_t* apShipViewArt[SHIP_SLOTS];\n"
                           "extern const int16_t* apShipScript[12];\n"
                           "extern int8_t acShipPilot[16]; // a comment\n"
                           "extern const uint8_t EnemyKindTable[12];\n"
                           "extern const char* const kNames[10];\n"
                           "extern int8_t acShipList[SHIP_LIST_ENTRIES];\n"
                           "extern int32_t anCockpitDamageMark[4];\n"
                           "extern int16_t nSpaceFrame;\n");
    const std::map<std::string, int> expected = {{"aShipPosition", 64},
                                                 {"aasShipArmor", 10},
                                                 {"apShipViewArt", 10},
                                                 {"apShipScript", 12},
                                                 {"acShipPilot", 16}};
    EXPECT_EQ(found, expected);
}

TEST(FlightStateTable, EachListingDescribesItsArray) {
    for (int i = 0; i < kFlightStateArrays; ++i) {
        const FlightStateArray& a = kFlightState[i];
        SCOPED_TRACE(a.name);
        ASSERT_NE(a.values, nullptr);
        for (int j = 0; j < i; ++j)
            EXPECT_STRNE(kFlightState[j].name, a.name) << "listed twice";
        if (a.slots) {
            EXPECT_EQ(a.count % a.slots, 0) << "whole values per slot";
        }
        if (a.holds_slots) {
            // Signed with -1 for none, or unsigned with all ones for none.
            EXPECT_TRUE(a.value_bytes == 1 || a.value_bytes == 2 || a.value_bytes == 4);
            EXPECT_LE(a.holds_slots, SLOTS_OF_THE_VIEWER);
        }
    }
    // Spot checks of the widths and counts the recorder hashes by.
    struct Expect {
        const char* name;
        int value_bytes, count, slots, holds_slots;
    };
    for (const Expect& e :
         {Expect{"aShipPosition", 4, 192, 64, 0}, Expect{"aasShipArmor", 2, 40, 10, 0},
          Expect{"acShipTarget", 1, 64, 64, 1}, Expect{"asShipLeader", 2, 16, 16, 1},
          Expect{"nSpaceFrame", 2, 1, 0, 0}, Expect{"acPlayerComponentDamage", 1, 9, 0, 0},
          Expect{"cMissionNumber", 1, 1, 0, 0}}) {
        const FlightStateArray* a = Listing(e.name);
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(a->value_bytes, e.value_bytes) << e.name;
        EXPECT_EQ(a->count, e.count) << e.name;
        EXPECT_EQ(a->slots, e.slots) << e.name;
        EXPECT_EQ(a->holds_slots, e.holds_slots) << e.name;
    }
    EXPECT_EQ(Listing("cMissionNumber")->signed_values, 0);
    EXPECT_EQ(Listing("cSeriesNumber")->signed_values, 1);
}

} // namespace
