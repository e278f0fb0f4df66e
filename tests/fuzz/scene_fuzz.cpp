// A scene entry of any bytes, as the module scene file's office and medal entries hold them:
// two 32-bit offsets (records, strings) and the rest. Every record's branch test is resolved
// and the script is played to its end in each scene kind's rooms: no read may leave the entry,
// and no script may play for ever. The lines' hold times are cut short: held in full they are
// nearly all of an input's time, and what the player reads hardly depends on them.
#include "campaign/scene_player.h"
#include "campaign/scene_shots.h"
#include "engine/memory.h"
#include "flight/space_scene.h"
#include "platform/byte_order.h"
#include "platform/dib.h"
#include "platform/event_queue.h"
#include "tests/fuzz/fuzz_init.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t kMostTicks = 30; // half a second: a few frames of every shot still drawn
// The briefing room's idle loop draws 22 frames a line of the same art, whatever the input:
// two of its steps still draw the room, the speaker and every seat.
constexpr int kMostAnimationSteps = 2;

void UseTheTestClock() {
    static bool done = false;
    if (done) return;
    done = true;
    // Every shot's wait ends at its deadline at once.
    setenv("SR1_PRISM_TEST_CLOCK", "1", 1);
}

// Nobody sees the frames: the drawing into the frame stays, the presenting goes.
int PresentNothing(const uint8_t*, const uint8_t*) {
    return 1;
}

} // namespace

FUZZ_TARGET(data, size) {
    UseTheTestClock();
    dib_set_present_hook(PresentNothing);
    SetSceneAnimationBound(kMostAnimationSteps);
    if (size < 8) return 0;
    const uint8_t* block = data;
    const size_t block_bytes = size;
    const int64_t records = read_le32s(block);
    const int64_t strings = read_le32s(block + 4);
    if (records < 0 || strings < 0 || records > int64_t(block_bytes) ||
        strings > int64_t(block_bytes))
        return 0;
    // The block by itself, so that a read past its end is one the sanitizer sees.
    std::vector<uint8_t> entry(block, block + block_bytes);
    SceneScript script = SceneScriptInBlock(entry.data(), entry.size(), entry.data() + records,
                                            entry.data() + strings);

    const int count = SceneRecordCount(script);
    // A line holds its shot for up to 65535 ticks, 18 minutes, polled a millisecond a turn on the
    // test clock: what an input may make the player read does not hang on how long it waits, so
    // no line holds longer than kMostTicks here.
    for (int r = 0; r < count; ++r) {
        const size_t at = size_t(records) + size_t(r) * SCENE_RECORD_BYTES + SCENE_FIELD_TICKS;
        if (at + 2 <= entry.size() && read_le16(entry.data() + at) > kMostTicks)
            write_le16(entry.data() + at, kMostTicks);
    }
    for (int r = 0; r < count && r < 4096; ++r) {
        int target = ResolveSceneBranch(r, script);
        if (target != r && (target < 0 || target >= count)) std::abort();
    }
    for (int kind = 0; kind <= SCENE_STORY + 1; ++kind) {
        // The star-field commands find the sprite art loaded, as it is in the game.
        pSpaceSpriteArt = static_cast<uint8_t*>(AllocMem(16, 0));
        PlayScene(kind, script);
        FreeBackdrops();
        cEscapePressed = 0;
    }
    return 0;
}
