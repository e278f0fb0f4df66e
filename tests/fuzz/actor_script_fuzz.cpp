// A story set's speaker table of any bytes: a count, 70-byte actor records and the scripts they
// point at. Every speaker's actors are stepped, drawing and not, with the sample story art, and
// the story shot is played over them: no read may leave the table, and every step and shot ends.
#include "campaign/conversations.h"
#include "campaign/story_actors.h"
#include "engine/memory.h"
#include "flight/flight_loop.h"
#include "platform/event_queue.h"
#include "tests/fuzz/fuzz_screen.h"
#include "tools/writers/sample_talk.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kSteps = 64;
constexpr int kSpeakers = 3;

uint8_t* Art(const Bytes& bytes) {
    void* block = AllocMem(uint32_t(bytes.size()), MEM_TAGGED);
    if (block) std::memcpy(block, bytes.data(), bytes.size());
    return static_cast<uint8_t*>(block);
}

} // namespace

FUZZ_TARGET(data, size) {
    static bool started = false;
    if (!started) {
        started = true;
        // The shot's waits end at their deadline at once.
        setenv("SR1_PRISM_TEST_CLOCK", "1", 1);
        pStoryArtA = Art(SampleStoryArtA(0));
        pStoryArtB = Art(SampleStoryArtB(0, 0));
    }
    if (size > (1u << 16)) return 0;
    Viewport& view = FuzzScreen();
    // The table by itself, so that a read past its end is one the sanitizer sees.
    std::vector<uint8_t> table(data, data + size);
    pStoryTable = table.data();
    nStoryTableBytes = table.size();
    for (int speaker = 0; speaker < kSpeakers; ++speaker) {
        std::vector<StoryActor> actors = StartStoryActors(speaker);
        if (actors.size() > size / STORY_ACTOR_BYTES + 1) std::abort();
        for (int step = 0; step < kSteps; ++step) {
            sFrameSkipCountdown = int16_t(step % 3 == 0 ? 0 : 1);
            for (StoryActor& actor : actors)
                StepActor(&actor, &view);
        }
    }
    SpeakersShot("", 0, 24);
    cEscapePressed = 0;
    pStoryTable = nullptr;
    nStoryTableBytes = 0;
    return 0;
}
