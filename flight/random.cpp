#include "flight/random.h"

#include "platform/win32.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <iterator>

static uint32_t s_recorded_state = 1;
static uint32_t s_side_state = 1;
static uint64_t s_sim_thread = 0;
static int s_trace = -1; // -1 not read yet, then whether SR1_PRISM_FLIGHT_TRACE exists

static thread_local int t_unrecorded_depth = 0;
static thread_local int t_side_depth = 0;
static thread_local bool t_seeded = false;
static thread_local uint32_t t_state = 0;

struct CallerCount {
    RandomCaller caller;
    uint32_t count;
};
static CallerCount s_callers[RANDOM_CALLER_TABLE_SIZE];

static bool SameCaller(const RandomCaller& a, const RandomCaller& b) {
    return a.line == b.line && (a.file == b.file || std::strcmp(a.file, b.file) == 0);
}

static bool DrawIsRecorded() {
    return s_sim_thread != 0 && t_unrecorded_depth == 0 &&
           win32_get_current_thread_id() == s_sim_thread;
}

int StepRandomLcg(uint32_t* state) {
    *state = *state * 214013u + 2531011u;
    return int((*state >> 16) & 32767u);
}

bool FixedFlightSeed(uint32_t* seed) {
    const char* fixed = std::getenv("SR1_PRISM_FLIGHT_SEED");
    if (!fixed || !*fixed) return false;
    char* end = nullptr;
    const unsigned long value = std::strtoul(fixed, &end, 0);
    if (!end || *end != 0) return false;
    *seed = uint32_t(value);
    return true;
}

int ThreadRandomNext() {
    if (DrawIsRecorded()) return StepRandomLcg(&s_recorded_state);
    if (!t_seeded) {
        // A fixed flight seed fixes the unrecorded draws too, and so the pictures.
        if (!FixedFlightSeed(&t_state)) {
            uint64_t counter = 0;
            win32_query_performance_counter(&counter);
            t_state = uint32_t(counter) ^ uint32_t(win32_get_current_thread_id());
        }
        t_seeded = true;
    }
    return StepRandomLcg(&t_state);
}

int SimRandomNext(RandomCaller caller) {
    if (t_side_depth > 0 && s_sim_thread != 0 && win32_get_current_thread_id() == s_sim_thread)
        return StepRandomLcg(&s_side_state);
    if (!DrawIsRecorded()) return ThreadRandomNext();
    if (s_trace < 0) s_trace = std::getenv("SR1_PRISM_FLIGHT_TRACE") ? 1 : 0;
    if (s_trace == 1) CountRandomCaller(caller);
    return StepRandomLcg(&s_recorded_state);
}

int16_t RandomBetween(int16_t lo, int16_t hi, const char* file, uint32_t line) {
    int16_t d = int16_t(hi - lo);
    if (d == 0) d = 1;
    int draw = SimRandomNext(RandomCaller{file, line});
    int range = d + 1;
    if (range == 0) range = 1; // hi = lo - 1 lies outside the contract; never divide by 0
    return int16_t(lo + draw % range);
}

int16_t RandomUpTo(int16_t n, const char* file, uint32_t line) {
    if (n == 0 || n == -1) return 0;
    return int16_t(SimRandomNext(RandomCaller{file, line}) % (n + 1));
}

int16_t RandomBelow(int16_t n, const char* file, uint32_t line) {
    if (n == 0) return 0; // outside the contract; no division by zero
    return int16_t(SimRandomNext(RandomCaller{file, line}) % n);
}

int16_t RandomRaw(const char* file, uint32_t line) {
    return int16_t(SimRandomNext(RandomCaller{file, line}));
}

void StartSimRandom(uint32_t seed) {
    s_recorded_state = seed;
    s_side_state = ~seed;
    s_sim_thread = win32_get_current_thread_id();
    // The simulation thread's unrecorded draws start from the seed too: the drawing decides
    // simulation state with them (which star-dust slots are free, and so where a field's objects
    // go), and a replay must see the same. Mixed, so that they are not the recorded stream (nor
    // the side one) over again.
    t_state = (seed ^ 0xA5A5A5A5u) * 2654435761u;
    t_seeded = true;
}

uint32_t GetSimRandomState() {
    return s_recorded_state;
}

uint32_t MakeSimRandomSeed() {
    uint64_t counter = 0;
    win32_query_performance_counter(&counter);
    return (uint32_t(counter >> 32) ^ uint32_t(counter)) | 1u;
}

void BeginUnrecordedRandom() {
    ++t_unrecorded_depth;
}

void EndUnrecordedRandom() {
    if (t_unrecorded_depth > 0) --t_unrecorded_depth;
}

void BeginFlightSideRandom() {
    ++t_side_depth;
}

void EndFlightSideRandom() {
    if (t_side_depth > 0) --t_side_depth;
}

void CountRandomCaller(RandomCaller caller) {
    for (CallerCount& entry : s_callers) {
        if (entry.caller.file == nullptr) entry.caller = caller;
        if (SameCaller(entry.caller, caller)) {
            ++entry.count;
            return;
        }
    }
}

int DrainRandomCallerCounts(RandomCaller* out_callers, uint32_t* out_counts, int max) {
    int copied = 0;
    for (CallerCount& entry : s_callers) {
        if (entry.caller.file == nullptr) continue;
        if (copied < max) {
            if (out_callers) out_callers[copied] = entry.caller;
            if (out_counts) out_counts[copied] = entry.count;
            ++copied;
        }
        entry = CallerCount{};
    }
    return copied;
}

void ResetSimRandomForTest() {
    s_recorded_state = 1;
    s_side_state = 1;
    t_side_depth = 0;
    s_sim_thread = 0;
    s_trace = -1;
    t_unrecorded_depth = 0;
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetRandomState() {
    ResetSimRandomForTest();
    // The per-thread generators: only the calling thread's can be reached.
    t_seeded = false;
    t_state = 0;
    std::fill(std::begin(s_callers), std::end(s_callers), CallerCount{});
}
