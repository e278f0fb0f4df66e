// The recorder's formats: FNV-1a, the step sums over the flight's arrays (the live-slot rule, the
// random word), the difference list, and the step record and recording header byte for byte
// against a writer of their own here.
#include "coop/flight_recording.h"
#include "flight/objects.h"
#include "flight/random.h"
#include "tests/support/game_state_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Fnv1a, KnownValuesAndChaining) {
    struct Case {
        const char* text;
        uint32_t hash;
    };
    for (Case c : {Case{"", 0x811c9dc5u}, Case{"a", 0xe40c292cu}, Case{"foobar", 0xbf9cf968u}})
        EXPECT_EQ(fnv1a(c.text, std::strlen(c.text)), c.hash) << c.text;
    EXPECT_EQ(fnv1a("bar", 3, fnv1a("foo", 3)), 0xbf9cf968u) << "chained over two ranges";
}

class Sums : public GameStateTest {
  protected:
    void SetUp() override {
        GameStateTest::SetUp();
        ClearAllObjectSlots();
        aeObjectClass[0] = CLASS_FIGHTER;
    }
    static StepSums Now() {
        StepSums sums;
        ComputeStepSums(&sums);
        return sums;
    }
};

// Each row's word against its own array: the whole range, or slot 0's element alone when only
// slot 0 is live. Filling every array with distinct bytes makes a row hashed from the wrong
// array or range show.
TEST_F(Sums, EveryRowHashesItsArray) {
    struct Row {
        const void* data;
        size_t element_bytes; // per-object rows: slot 0's element; else the whole range
    };
    const Row rows[SUMS_ROWS] = {
        {&aShipPosition[0], 12},
        {aShipPosition, 12},
        {aShipVelocity, 12},
        {aShipRightVector, 12},
        {aShipUpVector, 12},
        {aShipForwardVector, 12},
        {anShipSpeed, 4},
        {&nSpaceFrame, 2},
        {&nArcadeState, 4},
        {aeObjectType, 4},
        {aeObjectClass, 256},
        {asObjectCounter, 2},
        {aasShipArmor, 80},
        {aasShipShield, 40},
        {acShipTarget, 16},
        {aeSpecialManeuver, 48},
        {aeShipObjective, 48},
        {aeShipManeuver, 48},
        {aeShipTactic, 48},
        {anShipFuel, 48},
        {asShipWeaponEnergy, 20},
        {nullptr, 0},
        {acPlayerComponentDamage, 9},
        {acPilotHitPoints, 16},
        {asShipAfterburnerTimer, 32},
        {anObjectYawRotation, 2},
        {anObjectPitchRotation, 2},
        {anObjectRollRotation, 2},
    };
    // Distinct contents everywhere but the classes, which decide liveness.
    int n = 1;
    for (int row = 0; row < SUMS_ROWS; ++row) {
        if (row == 10 || !rows[row].data) continue;
        auto* bytes = static_cast<uint8_t*>(const_cast<void*>(rows[row].data));
        for (int i = 0; i < kChecksumTable[row].size_bytes; ++i)
            bytes[i] = uint8_t(n++ * 7 + row);
    }
    aShipWeapons[3].count = 2;
    aShipWeapons[3].mounts[1] = {0x01020304, 0x0506, 7};
    const StepSums sums = Now();
    for (int row = 0; row < SUMS_ROWS; ++row) {
        if (!rows[row].data) continue;
        EXPECT_EQ(sums.word[row], fnv1a(rows[row].data, rows[row].element_bytes))
            << kChecksumTable[row].name;
    }
    // The loadouts in their 71-byte packed form: count, then type, mount point, ready.
    std::vector<uint8_t> packed(710, 0);
    for (int ship = 0; ship < 10; ++ship) {
        uint8_t* p = &packed[size_t(ship) * 71];
        p[0] = uint8_t(aShipWeapons[ship].count);
        for (int m = 0; m < 10; ++m) {
            const WeaponMount& mount = aShipWeapons[ship].mounts[m];
            uint8_t* q = p + 1 + 7 * m;
            for (int b = 0; b < 4; ++b)
                q[b] = uint8_t(uint32_t(mount.type) >> (8 * b));
            q[4] = uint8_t(mount.mount_point);
            q[5] = uint8_t(uint16_t(mount.mount_point) >> 8);
            q[6] = mount.ready;
        }
    }
    EXPECT_EQ(sums.word[21], fnv1a(packed.data(), packed.size())) << "aShipWeapons";
    EXPECT_EQ(sums.word[SUMS_RANDOM_WORD], GetSimRandomState());
    for (int word = SUMS_NAMED_WORDS; word < SUMS_WORDS; ++word)
        EXPECT_EQ(sums.word[word], 0u) << word;
}

// The sums find their arrays in the flight's table by name: a row whose array is missing, or
// listed with another width, keeps the basis, and the registration says which and why.
TEST_F(Sums, RowsTheTableCannotFeedKeepTheBasisWithAMessage) {
    const ReplayFlight saved = *replay_flight();
    std::vector<FlightStateArray> state;
    for (int i = 0; i < saved.state_count; ++i) {
        FlightStateArray a = saved.state[i];
        if (std::strcmp(a.name, "anShipFuel") == 0) continue;
        if (std::strcmp(a.name, "acShipTarget") == 0) a.value_bytes = 2;
        state.push_back(a);
    }
    ReplayFlight flight = saved;
    flight.state = state.data();
    flight.state_count = int(state.size());
    anShipFuel[0] = 1234;
    acShipTarget[0] = 5;
    testing::internal::CaptureStderr();
    replay_set_flight(flight);
    const std::string log = testing::internal::GetCapturedStderr();
    const StepSums sums = Now();
    replay_set_flight(saved);
    EXPECT_NE(log.find("replay: the flight lists no anShipFuel for the step sums"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("replay: the flight's acShipTarget (64 values of 2 bytes) doesn't hold"),
              std::string::npos)
        << log;
    EXPECT_EQ(sums.word[19], FNV_BASIS);
    EXPECT_EQ(sums.word[14], FNV_BASIS);
    const StepSums whole = Now();
    EXPECT_NE(whole.word[19], FNV_BASIS);
    EXPECT_NE(whole.word[14], FNV_BASIS);
    EXPECT_EQ(sums.word[1], whole.word[1]) << "the other rows as ever";
}

TEST_F(Sums, OnlyLiveSlotsCountPerObject) {
    const StepSums before = Now();
    // A free slot's stale state changes nothing.
    aShipPosition[5] = {1, 2, 3};
    asObjectCounter[5] = 9;
    const StepSums stale = Now();
    EXPECT_EQ(std::memcmp(&before, &stale, sizeof before), 0);
    // Classes 2 and 4 stay out of the per-object rows; only the class row sees them.
    for (int32_t cls : {CLASS_FAR_STAR, CLASS_DUST}) {
        aeObjectClass[5] = cls;
        const StepSums sums = Now();
        for (int row = 0; row < SUMS_ROWS; ++row)
            EXPECT_EQ(sums.word[row] != before.word[row], row == 10) << cls << " row " << row;
    }
    // Classes 1, 3 and above 4 are live.
    for (int32_t cls : {CLASS_DORMANT, CLASS_BACKDROP, CLASS_GUN_SHOT}) {
        aeObjectClass[5] = cls;
        EXPECT_NE(Now().word[1], before.word[1]) << cls;
    }
    // No live slot at all leaves every per-object row at the basis.
    ClearAllObjectSlots();
    const StepSums none = Now();
    for (int row = 0; row < SUMS_ROWS; ++row)
        if (kChecksumTable[row].per_object) {
            EXPECT_EQ(none.word[row], FNV_BASIS) << row;
        }
}

TEST_F(Sums, RandomWordIsTheRawStateEvenWhenZero) {
    for (uint32_t state : {0u, 1u, 0xdeadbeefu}) {
        StartSimRandom(state);
        EXPECT_EQ(Now().word[SUMS_RANDOM_WORD], state);
    }
}

TEST_F(Sums, ObjectHashChainsTheSlotsState) {
    aShipPosition[0] = {1, 2, 3};
    aShipVelocity[0] = {4, 5, 6};
    aShipForwardVector[0] = {7, 8, 9};
    aShipRightVector[0] = {10, 11, 12};
    asObjectCounter[0] = 13;
    uint32_t hash = FNV_BASIS;
    hash = fnv1a(&aShipPosition[0], 12, hash);
    hash = fnv1a(&aShipVelocity[0], 12, hash);
    hash = fnv1a(&aShipForwardVector[0], 12, hash);
    hash = fnv1a(&aShipRightVector[0], 12, hash);
    hash = fnv1a(&asObjectCounter[0], 2, hash);
    EXPECT_EQ(ObjectStateHash(0), hash);
    EXPECT_EQ(ObjectStateHash(1), FNV_BASIS) << "a free slot";
}

TEST(StepSumsText, NamesAndDifferenceList) {
    EXPECT_STREQ(StepSumsWordName(0), "the player's place");
    EXPECT_STREQ(StepSumsWordName(27), "anObjectRollRotation");
    EXPECT_STREQ(StepSumsWordName(28), "the random generator");
    StepSums a{}, b{};
    b.word[1] = 1;
    b.word[28] = 1;
    b.word[30] = 1; // past the named words: never listed
    char text[512];
    StepSumsDifference(a, b, text, sizeof text);
    EXPECT_STREQ(text, " aShipPosition the random generator");
    StepSumsDifference(a, a, text, sizeof text);
    EXPECT_STREQ(text, "");
    // A small buffer stops with the terminator inside it.
    char small[8];
    std::memset(small, 'x', sizeof small);
    StepSumsDifference(a, b, small, sizeof small);
    EXPECT_EQ(std::strlen(small), 7u);
    EXPECT_EQ(std::string(small), " aShipP");
}

// ---- The file records, written here field by field at their offsets ----

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

StepRecord SampleStep() {
    StepRecord r{};
    r.step = 0x01020304;
    r.yaw = -3;
    r.pitch = 5;
    r.roll = -8;
    r.last_yaw = 1;
    r.last_pitch = -2;
    r.last_roll = 7;
    r.key = 57;
    r.last_key = 0x80 | 57;
    r.ctrl = 1;
    r.action_count = 2;
    r.modifiers = -2;
    r.f1 = 1;
    r.actions[0] = {ACTION_THROTTLE, -1};
    r.actions[1] = {ACTION_GUNS, 0};
    for (int i = 0; i < SUMS_WORDS; ++i)
        r.sums.word[i] = 0xA0000000u + uint32_t(i);
    return r;
}

TEST(StepRecordFormat, BytesAtTheirOffsetsAndBack) {
    const StepRecord r = SampleStep();
    std::vector<uint8_t> want(220, 0);
    std::memcpy(&want[0], "STEP", 4);
    Put32(want, 4, r.step);
    Put16(want, 8, uint16_t(-3));
    Put16(want, 10, 5);
    Put16(want, 12, uint16_t(-8));
    Put16(want, 14, 1);
    Put16(want, 16, uint16_t(-2));
    Put16(want, 18, 7);
    want[20] = 57;
    want[21] = 0x80 | 57;
    want[22] = 1;
    want[23] = 2;
    Put16(want, 24, uint16_t(-2));
    want[26] = 1;
    Put32(want, 28, 1);
    Put32(want, 32, uint32_t(-1));
    Put32(want, 36, 4);
    for (int i = 0; i < 32; ++i)
        Put32(want, 92 + 4 * size_t(i), 0xA0000000u + uint32_t(i));

    std::vector<uint8_t> got(220, 0xEE);
    EncodeStepRecord(r, got.data());
    EXPECT_EQ(got, want);
    StepRecord back{};
    ASSERT_TRUE(DecodeStepRecord(got.data(), &back));
    std::vector<uint8_t> again(220, 0);
    EncodeStepRecord(back, again.data());
    EXPECT_EQ(again, want);
    // The 84 input bytes are the record's bytes 8..91.
    uint8_t inputs[STEP_INPUT_SIZE_BYTES];
    EncodeStepInputs(r, inputs);
    EXPECT_EQ(std::memcmp(inputs, &want[8], sizeof inputs), 0);
    got[0] = 'X';
    EXPECT_FALSE(DecodeStepRecord(got.data(), &back));

    StepRecord neutral;
    ClearStepRecord(&neutral);
    EncodeStepRecord(neutral, got.data());
    std::vector<uint8_t> cleared(220, 0);
    std::memcpy(&cleared[0], "STEP", 4);
    cleared[20] = cleared[21] = 0x80;
    EXPECT_EQ(got, cleared);
}

TEST(RecordingHeaderFormat, BytesAtTheirOffsetsAndBack) {
    RecordingHeader h{};
    h.version = 4;
    h.seed = 0xCAFEF00D;
    h.series = -1;
    h.mission = 1;
    h.ship_type = 3;
    h.steps_before = 300;
    for (int i = 0; i < SUMS_WORDS; ++i)
        h.sums.word[i] = uint32_t(i * 3);
    std::vector<uint8_t> want(156, 0);
    std::memcpy(&want[0], "SRRP", 4);
    Put32(want, 4, 4);
    Put32(want, 8, 0xCAFEF00D);
    Put32(want, 12, 0xFFFFFFFF);
    Put32(want, 16, 1);
    Put32(want, 20, 3);
    Put32(want, 24, 300);
    for (int i = 0; i < 32; ++i)
        Put32(want, 28 + 4 * size_t(i), uint32_t(i * 3));
    std::vector<uint8_t> got(156, 0xEE);
    EncodeRecordingHeader(h, got.data());
    EXPECT_EQ(got, want);
    RecordingHeader back{};
    ASSERT_TRUE(DecodeRecordingHeader(got.data(), &back));
    EXPECT_EQ(back.series, -1);
    EXPECT_EQ(back.steps_before, 300);
    EXPECT_EQ(back.sums.word[31], 93u);
    EXPECT_TRUE(RecordingHeaderUsable(back));

    struct Case {
        uint32_t version;
        int32_t steps_before;
        bool usable;
    };
    // 5 is a co-op flight's, 6 one whose step input follows each step record, 7 one whose
    // events lead each step.
    for (Case c : {Case{3, 0, false}, Case{8, 0, false}, Case{7, 0, true}, Case{6, 0, true},
                   Case{5, 0, true}, Case{4, 0, true}, Case{4, 32767, true}, Case{4, 32768, false},
                   Case{4, -1, false}, Case{4, 0x7fffffff, false}}) {
        back.version = c.version;
        back.steps_before = c.steps_before;
        EXPECT_EQ(RecordingHeaderUsable(back), c.usable) << c.version << " " << c.steps_before;
    }
}

// A step from the co-op host is made safe; a step from a file is checked against the same
// ranges.
TEST(StepInputs, HostStepsSanitisedAndRangesChecked) {
    StepRecord r{};
    r.yaw = 100;
    r.last_roll = -100;
    r.ctrl = 7;
    r.f1 = 2;
    r.action_count = 12;
    r.actions[0] = {9, 40000};
    r.actions[1] = {ACTION_SET_SPEED, -40000};
    EXPECT_FALSE(StepInputsInRange(r));
    SanitizeStepInputs(&r);
    EXPECT_EQ(r.yaw, 32);
    EXPECT_EQ(r.last_roll, -32);
    EXPECT_EQ(r.ctrl, 1);
    EXPECT_EQ(r.f1, 1);
    EXPECT_EQ(r.action_count, 8);
    EXPECT_EQ(r.actions[0].kind, 0u);
    EXPECT_EQ(r.actions[0].value, 32767);
    EXPECT_EQ(r.actions[1].value, -32767);
    // Unknown kinds are ignored on the wire, but a file holding one is damaged.
    EXPECT_FALSE(StepInputsInRange(r));
    r.actions[0].kind = ACTION_GUNS;
    for (int i = 2; i < 8; ++i)
        r.actions[i] = {ACTION_AFTERBURNER, 0};
    EXPECT_TRUE(StepInputsInRange(r));

    struct Case {
        const char* what;
        void (*damage)(StepRecord*);
    };
    const Case cases[] = {
        {"axis 33", [](StepRecord* s) { s->pitch = 33; }},
        {"axis -33", [](StepRecord* s) { s->last_yaw = -33; }},
        {"ctrl 2", [](StepRecord* s) { s->ctrl = 2; }},
        {"f1 255", [](StepRecord* s) { s->f1 = 255; }},
        {"9 actions", [](StepRecord* s) { s->action_count = 9; }},
        {"kind 5",
         [](StepRecord* s) {
             s->actions[0] = {5, 0};
             s->action_count = 1;
         }},
        {"value 32768",
         [](StepRecord* s) {
             s->actions[0] = {1, 32768};
             s->action_count = 1;
         }},
    };
    for (const Case& c : cases) {
        StepRecord s;
        ClearStepRecord(&s);
        EXPECT_TRUE(StepInputsInRange(s));
        c.damage(&s);
        EXPECT_FALSE(StepInputsInRange(s)) << c.what;
    }
}

} // namespace
