/*
 * Turns the state of a running flight into checksum words, one per table row plus the random
 * generator's, and converts step records, recording headers and co-op blocks to and from fixed
 * little-endian bytes. replay_set_flight comes first: it keeps the flight and looks up the array
 * behind each row, and ComputeStepSums and ObjectStateHash then hash through those stored
 * pointers. Two runs are compared by StepDigest or, word by word, by StepSumsDifference. Decoders
 * of blocks that open with a four-byte mark check it before they write their output, while range
 * checks on a step's inputs are separate calls. The registered flight is file-wide state without a
 * lock.
 */
#include "coop/flight_recording.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

namespace {

// Set by replay_set_flight and not cleared afterwards, so a later flight simply replaces the
// earlier one.
bool s_have_flight = false;
// A copy of the struct, but the arrays and callbacks it points to still belong to the flight and
// must outlive their use here.
ReplayFlight s_flight{};
// The flight's array of each checksum row, found by name when the flight registers.
const void* s_rows[SUMS_ROWS] = {};

constexpr uint8_t kStepMagic[4] = {'S', 'T', 'E', 'P'};
constexpr uint8_t kHeaderMagic[4] = {'S', 'R', 'R', 'P'};

// Row indices the per-object hash and the liveness rule read.
constexpr int ROW_POSITION = 1;
// These numbers are positions in kChecksumTable, so moving a row there means changing them too: 10
// must stay aeObjectClass and 21 aShipWeapons.
constexpr int ROW_VELOCITY = 2;
constexpr int ROW_RIGHT = 3;
constexpr int ROW_FORWARD = 5;
constexpr int ROW_CLASS = 10;
constexpr int ROW_COUNTER = 11;
constexpr int ROW_WEAPONS = 21;

// FNV-1a over `count` values of `width` bytes each, taken as little-endian bytes.
uint32_t HashValues(const void* data, size_t count, int width, uint32_t hash) {
    // A little-endian machine already holds the bytes in the wanted order. The other branch walks
    // each value from its last byte to its first, so a 2-byte 0x1234 is hashed as 34, 12 on both
    // and the sums agree between machines.
    if constexpr (std::endian::native == std::endian::little) {
        return fnv1a(data, count * size_t(width), hash);
    } else {
        const auto* p = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < count; ++i, p += width)
            for (int b = 0; b < width; ++b) {
                hash ^= p[width - 1 - b];
                hash *= FNV_PRIME;
            }
        return hash;
    }
}

// Null when the flight gave no fitting aeObjectClass array; callers must check, as no slot can
// then be called live.
const int32_t* ClassArray() {
    return static_cast<const int32_t*>(s_rows[ROW_CLASS]);
}

// The array a row hashes: the row's own name, but the player's place is aShipPosition's first
// entry, and the loadouts are hashed from their packed form. An array narrower than the row or of
// another width is not taken: the row then keeps the basis, and the message says why.
const void* FindRowArray(int row) {
    if (row == ROW_WEAPONS) return nullptr; // hashed from the packed form only
    const ChecksumArrayEntry& entry = kChecksumTable[row];
    // Row 0's table name is a label for messages, not an array's name. Its 12 bytes are the first
    // three 4-byte values of aShipPosition.
    const char* name = row == 0 ? "aShipPosition" : entry.name;
    const FlightStateArray* array = replay_flight_array(name);
    if (!array) {
        std::fprintf(stderr, "replay: the flight lists no %s for the step sums\n", name);
        return nullptr;
    }
    // A longer array is accepted, and just the first size_bytes of it are hashed. The width must
    // match exactly because HashValues orders bytes by it.
    if (array->value_bytes != entry.element_bytes ||
        size_t(array->value_bytes) * array->count < entry.size_bytes) {
        std::fprintf(stderr,
                     "replay: the flight's %s (%u values of %u bytes) doesn't hold the %u bytes "
                     "of %u-byte values the step sums hash\n",
                     name, unsigned(array->count), unsigned(array->value_bytes),
                     unsigned(entry.size_bytes), unsigned(entry.element_bytes));
        return nullptr;
    }
    return array->values;
}

// Continues `hash` with one slot's share of a per-object row. The share is the row's size divided
// by the slot count: with 64 slots, a 768-byte row gives 12 bytes, or three 4-byte values. The
// row's array must have been found, since the pointer isn't checked here.
uint32_t HashSlotElement(int row, int slot, uint32_t hash) {
    const ChecksumArrayEntry& entry = kChecksumTable[row];
    const size_t element = entry.size_bytes / OBJECT_SLOT_COUNT;
    const auto* base = static_cast<const uint8_t*>(s_rows[row]) + element * size_t(slot);
    return HashValues(base, element / entry.element_bytes, entry.element_bytes, hash);
}

uint32_t HashRow(int row) {
    const ChecksumArrayEntry& entry = kChecksumTable[row];
    // The callback must fill all 710 bytes: the buffer isn't cleared first, so a byte left
    // unwritten would make the sum differ from run to run. Without a callback the row falls
    // through to the basis below.
    if (row == ROW_WEAPONS && s_flight.pack_weapons) {
        uint8_t packed[710];
        static_assert(sizeof packed >= 710);
        s_flight.pack_weapons(packed);
        return fnv1a(packed, entry.size_bytes);
    }
    if (!s_rows[row]) return FNV_BASIS;
    // Rows without the per-object flag are hashed whole, whatever the slots hold.
    if (!entry.per_object)
        return HashValues(s_rows[row], entry.size_bytes / entry.element_bytes, entry.element_bytes,
                          FNV_BASIS);
    // Slots that aren't live are skipped, so leftovers in them can't make two runs differ. The
    // slot number isn't hashed, but the aeObjectClass row is hashed whole and shows a change in
    // which slots are live. With no class array the result is the bare basis.
    const int32_t* classes = ClassArray();
    uint32_t hash = FNV_BASIS;
    for (int slot = 0; slot < OBJECT_SLOT_COUNT; ++slot)
        if (classes && SlotIsLive(classes[slot])) hash = HashSlotElement(row, slot, hash);
    return hash;
}

// Writes 4 * SUMS_WORDS bytes. StepDigest, the step record and the recording header share this
// form, so changing it changes all three.
void PutSums(const StepSums& sums, uint8_t* out) {
    for (int i = 0; i < SUMS_WORDS; ++i)
        write_le32(out + 4 * i, sums.word[i]);
}

} // namespace

// Each row gives a name, the bytes hashed, the width of one value and whether it is hashed by live
// slot. The row's position is also its word in StepSums and in the encoded bytes, so reordering
// rows makes earlier recordings compare against the wrong words.
const ChecksumArrayEntry kChecksumTable[SUMS_ROWS] = {
    {"the player's place", 12, 4, 0},
    {"aShipPosition", 768, 4, 1},
    {"aShipVelocity", 768, 4, 1},
    {"aShipRightVector", 768, 4, 1},
    {"aShipUpVector", 768, 4, 1},
    {"aShipForwardVector", 768, 4, 1},
    {"anShipSpeed", 256, 4, 1},
    {"nSpaceFrame", 2, 2, 0},
    {"nArcadeState", 4, 4, 0},
    {"aeObjectType", 256, 4, 1},
    {"aeObjectClass", 256, 4, 0},
    {"asObjectCounter", 128, 2, 1},
    {"aasShipArmor", 80, 2, 0},
    {"aasShipShield", 40, 2, 0},
    {"acShipTarget", 16, 1, 0},
    {"aeSpecialManeuver", 48, 4, 0},
    {"aeShipObjective", 48, 4, 0},
    {"aeShipManeuver", 48, 4, 0},
    {"aeShipTactic", 48, 4, 0},
    {"anShipFuel", 48, 4, 0},
    {"asShipWeaponEnergy", 20, 2, 0},
    {"aShipWeapons", 710, 1, 0},
    {"acPlayerComponentDamage", 9, 1, 0},
    {"acPilotHitPoints", 16, 1, 0},
    {"asShipAfterburnerTimer", 32, 2, 0},
    {"anObjectYawRotation", 128, 2, 1},
    {"anObjectPitchRotation", 128, 2, 1},
    {"anObjectRollRotation", 128, 2, 1},
};

// Passing an earlier result as `hash` continues it, which is how HashRow chains slots into one
// sum. A size of 0 returns `hash` unchanged.
uint32_t fnv1a(const void* data, size_t size, uint32_t hash) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= p[i];
        hash *= FNV_PRIME;
    }
    return hash;
}

void replay_set_flight(const ReplayFlight& flight) {
    s_flight = flight;
    // Must be set before the rows are looked up: FindRowArray goes through replay_flight_array,
    // which finds nothing while this is false.
    s_have_flight = true;
    for (int row = 0; row < SUMS_ROWS; ++row)
        s_rows[row] = FindRowArray(row);
}

// The first entry with the name wins. The result points into the flight's own list, not to a copy.
const FlightStateArray* replay_flight_array(const char* name) {
    if (!s_have_flight || !s_flight.state || !name) return nullptr;
    for (int i = 0; i < s_flight.state_count; ++i)
        if (std::strcmp(s_flight.state[i].name, name) == 0) return &s_flight.state[i];
    return nullptr;
}

// Returns 0 for an unknown name, an index out of range or an unsupported width, so a 0 alone
// doesn't show that the value exists.
int32_t replay_flight_value(const char* name, int index) {
    const FlightStateArray* array = replay_flight_array(name);
    if (!array || index < 0 || index >= array->count) return 0;
    const auto* p = static_cast<const uint8_t*>(array->values) + size_t(index) * array->value_bytes;
    switch (array->value_bytes) {
    case 1: {
        const uint8_t v = *p;
        // The byte 0xFF reads as -1 from a signed array and as 255 from an unsigned one.
        return array->signed_values ? int32_t(int8_t(v)) : int32_t(v);
    }
    case 2: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return array->signed_values ? int32_t(int16_t(v)) : int32_t(v);
    }
    // The signed flag isn't consulted at this width: an unsigned value above 0x7FFFFFFF comes back
    // negative.
    case 4: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    default:
        return 0;
    }
}

const ReplayFlight* replay_flight() {
    return s_have_flight ? &s_flight : nullptr;
}

// Classes 0, 2, 4 and negative values are not live. Both the per-object rows and ObjectStateHash
// depend on this rule, so a change to it changes their sums.
bool SlotIsLive(int32_t object_class) {
    return object_class == 1 || object_class == 3 || object_class > 4;
}

// Without a flight every word is 0, whereas a registered flight that lacks an array gives that row
// FNV_BASIS. A missing random_state callback leaves its word at 0.
void ComputeStepSums(StepSums* out) {
    std::memset(out, 0, sizeof *out);
    if (!s_have_flight) return;
    for (int row = 0; row < SUMS_ROWS; ++row)
        out->word[row] = HashRow(row);
    out->word[SUMS_RANDOM_WORD] = s_flight.random_state ? s_flight.random_state() : 0;
}

// Hashes the encoded bytes rather than the words in memory, so the digest doesn't depend on the
// machine's byte order.
uint32_t StepDigest(const StepSums& sums) {
    uint8_t bytes[SUMS_SIZE_BYTES];
    PutSums(sums, bytes);
    return fnv1a(bytes, sizeof bytes);
}

const char* StepSumsWordName(int word) {
    if (word >= 0 && word < SUMS_ROWS) return kChecksumTable[word].name;
    if (word == SUMS_RANDOM_WORD) return "the random generator";
    return "?";
}

// Lists the names of the differing words, each with a space before it; equal sums give an empty
// string. With a size of 0 nothing is written, not even the terminator.
void StepSumsDifference(const StepSums& a, const StepSums& b, char* out, size_t size) {
    if (size == 0) return;
    out[0] = 0;
    size_t used = 0;
    for (int word = 0; word < SUMS_NAMED_WORDS; ++word) {
        if (a.word[word] == b.word[word]) continue;
        // A further name needs at least a space, one letter and the terminator.
        if (size - used < 3) break;
        const char* name = StepSumsWordName(word);
        const size_t room = size - used - 1; // the terminator
        size_t n = 1 + std::strlen(name);
        // Cuts the last name to fit. With size 10, "nSpaceFrame" needs 12 characters but has room
        // for 9, so a space and "nSpaceFr" are written and the next difference ends the loop.
        if (n > room) n = room;
        out[used] = ' ';
        std::memcpy(out + used + 1, name, n - 1);
        used += n;
        out[used] = 0;
    }
}

// A slot out of range or not live gives FNV_BASIS, the same as having no flight.
uint32_t ObjectStateHash(int slot) {
    if (!s_have_flight || slot < 0 || slot >= OBJECT_SLOT_COUNT) return FNV_BASIS;
    const int32_t* classes = ClassArray();
    if (!classes || !SlotIsLive(classes[slot])) return FNV_BASIS;
    uint32_t hash = FNV_BASIS;
    // FNV-1a depends on order, and this one has forward before right, unlike the table. Sorting
    // the list would change the hashes.
    for (int row : {ROW_POSITION, ROW_VELOCITY, ROW_FORWARD, ROW_RIGHT, ROW_COUNTER})
        if (s_rows[row]) hash = HashSlotElement(row, slot, hash);
    return hash;
}

void DecodeStepSums(const uint8_t* in, StepSums* out) {
    for (int i = 0; i < SUMS_WORDS; ++i)
        out->word[i] = read_le32(in + 4 * i);
}

// ---- The step record ----

void ClearStepRecord(StepRecord* record) {
    *record = StepRecord{};
    // Set after the reset above, which would otherwise overwrite both key bytes.
    record->key = 0x80;
    record->last_key = 0x80;
}

// Twenty fixed bytes, then 8 per action: action 2 has its kind at 36 and its value at 40. All
// slots are written, including those past action_count, so the size is constant. Casting to
// unsigned keeps the bits of negative values, which the signed reads restore.
void EncodeStepInputs(const StepRecord& r, uint8_t* out) {
    write_le16(out + 0, uint16_t(r.yaw));
    write_le16(out + 2, uint16_t(r.pitch));
    write_le16(out + 4, uint16_t(r.roll));
    write_le16(out + 6, uint16_t(r.last_yaw));
    write_le16(out + 8, uint16_t(r.last_pitch));
    write_le16(out + 10, uint16_t(r.last_roll));
    out[12] = r.key;
    out[13] = r.last_key;
    out[14] = r.ctrl;
    out[15] = r.action_count;
    write_le16(out + 16, uint16_t(r.modifiers));
    out[18] = r.f1;
    out[19] = r.spare;
    for (int i = 0; i < STEP_MAX_ACTIONS; ++i) {
        write_le32(out + 20 + 8 * i, r.actions[i].kind);
        write_le32(out + 24 + 8 * i, uint32_t(r.actions[i].value));
    }
}

// Copies values without checking ranges; action_count can be anything up to 255. Check with
// StepInputsInRange or limit with SanitizeStepInputs before using it as an index bound.
void DecodeStepInputs(const uint8_t* in, StepRecord* r) {
    r->yaw = read_le16s(in + 0);
    r->pitch = read_le16s(in + 2);
    r->roll = read_le16s(in + 4);
    r->last_yaw = read_le16s(in + 6);
    r->last_pitch = read_le16s(in + 8);
    r->last_roll = read_le16s(in + 10);
    r->key = in[12];
    r->last_key = in[13];
    r->ctrl = in[14];
    r->action_count = in[15];
    r->modifiers = read_le16s(in + 16);
    r->f1 = in[18];
    r->spare = in[19];
    for (int i = 0; i < STEP_MAX_ACTIONS; ++i) {
        r->actions[i].kind = read_le32(in + 20 + 8 * i);
        r->actions[i].value = read_le32s(in + 24 + 8 * i);
    }
}

void EncodeStepRecord(const StepRecord& record, uint8_t* out) {
    std::memcpy(out, kStepMagic, 4);
    write_le32(out + 4, record.step);
    EncodeStepInputs(record, out + STEP_INPUT_OFFSET);
    PutSums(record.sums, out + STEP_INPUT_OFFSET + STEP_INPUT_SIZE_BYTES);
}

// A wrong mark leaves `out` untouched. The mark is the only thing checked here; `in` must hold a
// whole record.
bool DecodeStepRecord(const uint8_t* in, StepRecord* out) {
    if (std::memcmp(in, kStepMagic, 4) != 0) return false;
    out->step = read_le32(in + 4);
    DecodeStepInputs(in + STEP_INPUT_OFFSET, out);
    DecodeStepSums(in + STEP_INPUT_OFFSET + STEP_INPUT_SIZE_BYTES, &out->sums);
    return true;
}

namespace {

int16_t ClampAxis(int16_t v) {
    return int16_t(std::clamp<int>(v, -STEP_AXIS_LIMIT, STEP_AXIS_LIMIT));
}

bool AxisInRange(int16_t v) {
    return v >= -STEP_AXIS_LIMIT && v <= STEP_AXIS_LIMIT;
}

} // namespace

// Forces values into range instead of refusing them: a ctrl of 7 becomes 1 and an unknown action
// kind becomes ACTION_NONE. The spare byte and the slots past the count aren't cleared, though
// StepInputsInRange looks at them, so a record handled here may still be refused there.
void SanitizeStepInputs(StepRecord* r) {
    for (int16_t* axis :
         {&r->yaw, &r->pitch, &r->roll, &r->last_yaw, &r->last_pitch, &r->last_roll})
        *axis = ClampAxis(*axis);
    r->ctrl = r->ctrl ? 1 : 0;
    r->f1 = r->f1 ? 1 : 0;
    if (r->action_count > STEP_MAX_ACTIONS) r->action_count = STEP_MAX_ACTIONS;
    for (PilotAction& action : r->actions) {
        if (action.kind < ACTION_THROTTLE || action.kind > ACTION_GUNS) action.kind = ACTION_NONE;
        action.value =
            std::clamp<int32_t>(action.value, -STEP_ACTION_VALUE_LIMIT, STEP_ACTION_VALUE_LIMIT);
    }
}

// Runs the same checks as the description, with no buffer for the text, so the two can't disagree.
bool StepInputsInRange(const StepRecord& r) {
    return !DescribeStepInputFault(r, nullptr, 0);
}

// Describes the first fault found and returns true, or writes an empty string and returns false.
// `text` doubles as the flag: once it is filled, the later checks are skipped.
bool DescribeStepInputFault(const StepRecord& r, char* out, size_t size) {
    char text[96];
    const struct {
        const char* name;
        int16_t value;
    } axes[] = {{"yaw", r.yaw},           {"pitch", r.pitch},           {"roll", r.roll},
                {"last yaw", r.last_yaw}, {"last pitch", r.last_pitch}, {"last roll", r.last_roll}};
    text[0] = 0;
    for (const auto& axis : axes)
        if (!text[0] && !AxisInRange(axis.value))
            std::snprintf(text, sizeof text, "%s input %d", axis.name, int(axis.value));
    if (!text[0] && r.ctrl > 1) std::snprintf(text, sizeof text, "Control byte %u", r.ctrl);
    if (!text[0] && r.f1 > 1) std::snprintf(text, sizeof text, "F1 byte %u", r.f1);
    if (!text[0] && r.spare != 0) std::snprintf(text, sizeof text, "zero byte %u", r.spare);
    if (!text[0] && r.action_count > STEP_MAX_ACTIONS)
        std::snprintf(text, sizeof text, "action count %u", r.action_count);
    for (int i = 0; i < STEP_MAX_ACTIONS && !text[0]; ++i) {
        const PilotAction& action = r.actions[i];
        // Live steps leave the slots past the count empty.
        const bool used = i < r.action_count;
        const bool known = action.kind >= ACTION_THROTTLE && action.kind <= ACTION_GUNS;
        // A slot below the count needs a known kind and a value within the limit; one past it must
        // be ACTION_NONE with value 0. With a count of 1, an empty slot 1 holding value 5 gives
        // "action 1 value 5".
        if (used ? !known : action.kind != ACTION_NONE)
            std::snprintf(text, sizeof text, "action %d kind %u", i, action.kind);
        else if (used ? action.value < -STEP_ACTION_VALUE_LIMIT ||
                            action.value > STEP_ACTION_VALUE_LIMIT
                      : action.value != 0)
            std::snprintf(text, sizeof text, "action %d value %d", i, int(action.value));
    }
    if (out && size > 0) std::snprintf(out, size, "%s", text);
    return text[0] != 0;
}

// ---- The recording header ----

void EncodeRecordingHeader(const RecordingHeader& h, uint8_t* out) {
    // Seven 4-byte fields fill bytes 0 to 27, and the sums follow at 28.
    std::memcpy(out, kHeaderMagic, 4);
    write_le32(out + 4, h.version);
    write_le32(out + 8, h.seed);
    write_le32(out + 12, uint32_t(h.series));
    write_le32(out + 16, uint32_t(h.mission));
    write_le32(out + 20, uint32_t(h.ship_type));
    write_le32(out + 24, uint32_t(h.steps_before));
    PutSums(h.sums, out + 28);
}

// Accepts any version, so call RecordingHeaderUsable before relying on the contents.
bool DecodeRecordingHeader(const uint8_t* in, RecordingHeader* out) {
    if (std::memcmp(in, kHeaderMagic, 4) != 0) return false;
    out->version = read_le32(in + 4);
    out->seed = read_le32(in + 8);
    out->series = read_le32s(in + 12);
    out->mission = read_le32s(in + 16);
    out->ship_type = read_le32s(in + 20);
    out->steps_before = read_le32s(in + 24);
    DecodeStepSums(in + 28, &out->sums);
    return true;
}

// steps_before is decoded as signed, so stored bytes FF FF FF FF become -1 and are refused by the
// lower bound.
bool RecordingHeaderUsable(const RecordingHeader& header) {
    return (header.version == RECORDING_VERSION || header.version == RECORDING_VERSION_COOP ||
            header.version == RECORDING_VERSION_STEP_INPUT ||
            header.version == RECORDING_VERSION_STEP_EVENTS) &&
           header.steps_before >= 0 && header.steps_before <= RECORDING_MAX_STEPS_BEFORE;
}

// ---- A co-op flight's blocks ----

namespace {

constexpr uint8_t kCoopMagic[4] = {'C', 'O', 'O', 'P'};
constexpr uint8_t kCommandsMagic[4] = {'P', 'C', 'M', 'D'};
constexpr uint8_t kStepInputMagic[4] = {'S', 'I', 'N', 'P'};
constexpr uint8_t kStepEventsMagic[4] = {'S', 'E', 'V', 'T'};

bool AllZero(const uint8_t* in, size_t size) {
    return std::all_of(in, in + size, [](uint8_t b) { return b == 0; });
}

} // namespace

void EncodeCoopFlightBlock(const CoopFlightBlock& b, uint8_t* out) {
    // The bytes past the eighth must be zero, or DecodeCoopFlightBlock refuses the block.
    std::memset(out, 0, COOP_FLIGHT_BLOCK_BYTES);
    std::memcpy(out, kCoopMagic, 4);
    out[4] = b.pilots;
    out[5] = b.pilot;
    out[6] = b.present;
    out[7] = b.ai_wings;
}

bool DecodeCoopFlightBlock(const uint8_t* in, CoopFlightBlock* out) {
    if (std::memcmp(in, kCoopMagic, 4) != 0) return false;
    // Decoded into a local first, so `out` changes only when all checks pass. `pilot` counts from
    // 0 and must be below `pilots`; `present` is taken unchecked.
    const CoopFlightBlock b{in[4], in[5], in[6], in[7]};
    if (b.pilots < 2 || b.pilots > COOP_PILOTS_MAX || b.pilot >= b.pilots || b.ai_wings > 1 ||
        !AllZero(in + 8, COOP_FLIGHT_BLOCK_BYTES - 8))
        return false;
    *out = b;
    return true;
}

void EncodeStepCommands(const StepCommands& c, uint8_t* out) {
    std::memset(out, 0, STEP_COMMANDS_SIZE_BYTES);
    std::memcpy(out, kCommandsMagic, 4);
    write_le32(out + 4, c.step);
    out[8] = c.mask;
    // Bit p of the mask stands for pilot p, so a mask of 0x06 writes the commands of pilots 1 and
    // 2. Pilot 0 has a slot at byte 12 that stays zero, which keeps the offsets a plain multiple
    // of p.
    for (int p = 1; p < COOP_PILOTS_MAX; ++p)
        if (c.mask >> p & 1) std::memcpy(out + 12 + p * COOP_COMMAND_BYTES, c.command[p], 8);
}

bool DecodeStepCommands(const uint8_t* in, StepCommands* out) {
    if (std::memcmp(in, kCommandsMagic, 4) != 0) return false;
    const uint8_t mask = in[8];
    // Mask 0x0E allows bits 1 to 3, so a command for pilot 0 is refused. The zero check spans
    // bytes 9 to 11 and pilot 0's slot behind them.
    if ((mask & ~0x0Eu) != 0 || !AllZero(in + 9, 3 + COOP_COMMAND_BYTES)) return false;
    StepCommands c{};
    c.step = read_le32(in + 4);
    c.mask = mask;
    for (int p = 1; p < COOP_PILOTS_MAX; ++p) {
        const uint8_t* command = in + 12 + p * COOP_COMMAND_BYTES;
        // A pilot whose bit is clear must have an all-zero slot, so a stray command is refused
        // rather than silently dropped.
        if (mask >> p & 1)
            std::memcpy(c.command[p], command, COOP_COMMAND_BYTES);
        else if (!AllZero(command, COOP_COMMAND_BYTES))
            return false;
    }
    *out = c;
    return true;
}

void EncodeStepInputBlock(uint32_t step, const uint8_t* payload, uint8_t* out) {
    std::memcpy(out, kStepInputMagic, 4);
    write_le32(out + 4, step);
    std::memcpy(out + 8, payload, STEP_INPUT_BLOCK_PAYLOAD_BYTES);
}

// `step` and `payload` are written only once the mark matches. The payload is copied as raw bytes,
// and its contents are not checked here.
bool DecodeStepInputBlock(const uint8_t* in, uint32_t* step, uint8_t* payload) {
    if (std::memcmp(in, kStepInputMagic, 4) != 0) return false;
    *step = read_le32(in + 4);
    std::memcpy(payload, in + 8, STEP_INPUT_BLOCK_PAYLOAD_BYTES);
    return true;
}

// Makes 12 bytes with the count but not the events, which EncodeStepEvent writes separately at 8
// bytes each. Byte 9 must be zero for the decoder.
void EncodeStepEventsHeader(const StepEventsHeader& h, uint8_t* out) {
    std::memcpy(out, kStepEventsMagic, 4);
    write_le32(out + 4, h.step);
    out[8] = h.kind;
    out[9] = 0;
    write_le16(out + 10, h.count);
}

bool DecodeStepEventsHeader(const uint8_t* in, StepEventsHeader* out) {
    if (std::memcmp(in, kStepEventsMagic, 4) != 0) return false;
    const StepEventsHeader h{read_le32(in + 4), in[8], read_le16(in + 10)};
    // The limits are inclusive: STEP_KIND_END and a count of exactly STEP_EVENTS_MAX are accepted.
    // The count is bounded here, before a caller uses it to read events.
    if (h.kind > STEP_KIND_END || in[9] != 0 || h.count > STEP_EVENTS_MAX) return false;
    *out = h;
    return true;
}

void EncodeStepEvent(const StepEvent& e, uint8_t* out) {
    write_le16(out, e.code);
    write_le16(out + 2, uint16_t(e.arg));
    write_le32(out + 4, uint32_t(e.value));
}

// An event has no mark of its own and any 8 bytes decode, so the caller must be at the right
// offset.
void DecodeStepEvent(const uint8_t* in, StepEvent* out) {
    out->code = read_le16(in);
    out->arg = read_le16s(in + 2);
    out->value = read_le32s(in + 4);
}

// The results are phrases meant to stand before a noun in a message, which is why STEP_KIND_END
// gives "no".
const char* StepKindName(int kind) {
    switch (kind) {
    case STEP_KIND_FLIGHT:
        return "the flight's";
    case STEP_KIND_SCENE:
        return "a scene's";
    case STEP_KIND_AUTOPILOT:
        return "the autopilot's closing";
    case STEP_KIND_END:
        return "no";
    default:
        return "?";
    }
}
