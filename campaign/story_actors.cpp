// The story speakers: actor scripts read byte by byte from the loaded speaker table, every read
// bounded by the table (past its end a script reads as its NUL).
#include "campaign/story_actors.h"

#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/game_main.h"
#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "flight/flight_loop.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dib.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/joystick_calibration.h"

uint8_t* pStoryArtA = nullptr;
uint8_t* pStoryArtB = nullptr;
uint8_t* pStorySpeakers = nullptr;
uint8_t* pStoryScript = nullptr;
// Usually the same block as pStorySpeakers, but a table set from elsewhere is allowed:
// FreeStorySet leaves such a table alone.
const uint8_t* pStoryTable = nullptr;
// The bound for reads of the table; it must be changed together with pStoryTable.
size_t nStoryTableBytes = 0;
// Shared by the actors of a shot: -1 means no wait, a positive number counts down once per pass,
// and 0 ends the shot.
int16_t nStoryWait = -1;
// Stays set after the wait has run out, so a key press can tell that a 'W' was met.
int16_t bStoryWaitSet = 0;

namespace {

// A step that jumps about without ending (a 'G' to a label before it) stops here.
constexpr int kMostCommandsPerStep = 4096;
constexpr int kFullCircle = 360;
// Above zero, so DrawFrames reads its list but draws nothing.
constexpr int kRepeatCountdown = 2;

int story_code = -1, story_lost = 0;

// A position outside the table gives 0, which the script reader takes as the end.
int Byte(size_t at) {
    return pStoryTable && at < nStoryTableBytes ? pStoryTable[at] : 0;
}

// Low byte first, then cast to signed: 2C 01 is 300 and FF FF is -1.
int16_t Int16(size_t at) {
    return int16_t(Byte(at) | (Byte(at + 1) << 8));
}

// 'T' is no property and gives -1 as well; StepActor handles it as the delay before it looks at
// this result.
int Property(int letter) {
    switch (letter) {
    case 'X':
        return STORY_X;
    case 'Y':
        return STORY_Y;
    case 'R':
        return STORY_ROTATION;
    case 'S':
        return STORY_SCALE;
    case 'F':
        return STORY_FLIP;
    default:
        return -1;
    }
}

// Rotation is held in 0..359, scale in 64..8191.
int16_t Held(int property, int value) {
    // The remainder of a negative value is negative in C++, hence the correction: -10 becomes 350,
    // and 725 becomes 5.
    if (property == STORY_ROTATION) {
        value %= kFullCircle;
        if (value < 0) value += kFullCircle;
    } else if (property == STORY_SCALE) {
        value = value < STORY_SCALE_LEAST ? STORY_SCALE_LEAST
                                          : value > STORY_SCALE_MOST ? STORY_SCALE_MOST : value;
    }
    return int16_t(value);
}

size_t RecordAt(int index) {
    return STORY_TABLE_HEADER_BYTES + size_t(index) * STORY_ACTOR_BYTES;
}

// The sign is tested before the index is turned into an unsigned offset, and the whole record has
// to fit, not just its start.
bool RecordInTable(int index) {
    return pStoryTable && index >= 0 && RecordAt(index) + STORY_ACTOR_BYTES <= nStoryTableBytes;
}

// The frame list after a 'D' or 'E', drawn on drawing steps; the position after its 0xFF.
size_t DrawFrames(const StoryActor* actor, const Viewport* viewport, size_t at, bool apart) {
    const bool drawing = sFrameSkipCountdown <= 0 && actor->art != STORY_ART_HIDDEN && viewport &&
                         viewport->pixels;
    // The list is read to its end mark even when nothing is drawn, so the script goes on from the
    // same place on drawn and skipped passes.
    for (int k = 0; at < nStoryTableBytes; ++k) {
        const int frame = Byte(at++);
        if (frame == STORY_FRAMES_END) break;
        if (!drawing) continue;
        // With apart set, frame k of the list stands k spacings to the right of X; otherwise the
        // frames lie on top of each other.
        const int x = actor->value[STORY_X] + (apart ? k * STORY_ART_A_SPACING : 0);
        // Only the two flip bits mean anything to the blit.
        DrawShapeScaled(viewport, x, actor->value[STORY_Y], actor->shape, frame,
                        actor->value[STORY_ROTATION], Held(STORY_SCALE, actor->value[STORY_SCALE]),
                        actor->value[STORY_FLIP] & (SHAPE_FLIP_X | SHAPE_FLIP_Y));
    }
    return at;
}

void Present() {
    if (sceneViewport.pixels)
        PresentCinemaBuffer();
    else
        DIBslamReal();
}

// One property at its target is enough. The sign of the change tells the direction, so
// overshooting counts: X going by -4 from 102 to 98 has reached 100. Without a change the value
// must be equal.
bool ReachedTarget(const StoryActor* actor) {
    for (int p = 0; p < STORY_PROPERTIES; ++p) {
        if (!(actor->target_flags & kStoryTargetFlag[p])) continue;
        const int value = actor->value[p], target = actor->target[p], change = actor->change[p];
        if (change < 0 ? value <= target : change > 0 ? value >= target : value == target)
            return true;
    }
    return false;
}

} // namespace

// The old set is freed before the numbers are tested, so a bad code leaves no set loaded. The lost
// flag picks the second entry of the speakers, art B and script; art A is shared by both outcomes.
void LoadStorySet(int code, int lost) {
    FreeStorySet();
    if (code < 0 || code >= STORY_SETS || lost < 0 || lost > 1) {
        LogPrintf("Story set %d (%s): no such set\n", code, lost ? "lost" : "won");
        return;
    }
    const int file = STORY_FIRST_FILE + code;
    auto load = [&](int entry) {
        return static_cast<uint8_t*>(GetPacket(file, entry, PACKET_MAY_FAIL));
    };
    pStoryArtA = load(STORY_ENTRY_ART_A);
    pStorySpeakers = load(STORY_ENTRY_SPEAKERS + lost);
    pStoryArtB = load(STORY_ENTRY_ART_B + lost);
    pStoryScript = load(STORY_ENTRY_SCRIPT + lost);
    pStoryTable = pStorySpeakers;
    // The table's bound comes from the memory block itself. If the load failed it is 0, and the
    // table then holds no actors.
    const int64_t bytes = pStorySpeakers ? MemBytesAvailable(pStorySpeakers) : 0;
    nStoryTableBytes = bytes > 0 ? size_t(bytes) : 0;
    story_code = code;
    story_lost = lost;
}

void FreeStorySet() {
    // Must come before the blocks are freed, since it compares the two pointers and would
    // otherwise leave the table on freed memory.
    if (pStoryTable == pStorySpeakers) {
        pStoryTable = nullptr;
        nStoryTableBytes = 0;
    }
    FreeAndClear(&pStoryArtA);
    FreeAndClear(&pStoryArtB);
    FreeAndClear(&pStorySpeakers);
    FreeAndClear(&pStoryScript);
    story_code = -1;
}

SceneScript StoryScript() {
    return SceneScriptOfEntry(pStoryScript, STORY_FIRST_FILE + story_code,
                              STORY_ENTRY_SCRIPT + story_lost);
}

// The count is the first value of the table's header; a short table or a count that is not
// positive means no actors.
int StoryActorsPerSpeaker() {
    if (!pStoryTable || nStoryTableBytes < STORY_TABLE_HEADER_BYTES) return 0;
    const int count = Int16(0);
    return count > 0 ? count : 0;
}

// On failure the caller's actor is untouched. The values are taken as stored, not forced into
// range, which is why DrawFrames limits the scale itself.
bool ReadStoryActor(int index, StoryActor* actor) {
    if (!RecordInTable(index)) return false;
    const size_t at = RecordAt(index);
    *actor = StoryActor{};
    actor->art = Int16(at + STORY_FIELD_ART);
    actor->shape =
        reinterpret_cast<const Shape*>(actor->art == STORY_ART_A ? pStoryArtA : pStoryArtB);
    // Read as unsigned, so a script beyond 32767 bytes is found: 00 90 is 36864 and not a negative
    // number. All three positions begin at the script's start.
    actor->start = actor->position = actor->last_draw = uint16_t(Int16(at + STORY_FIELD_SCRIPT));
    actor->target_flags = Int16(at + STORY_FIELD_TARGET_FLAGS);
    actor->delay = Int16(at + STORY_FIELD_DELAY);
    for (int p = 0; p < STORY_PROPERTIES; ++p) {
        actor->value[p] = Int16(at + STORY_FIELD_VALUES + 2 * p);
        actor->change[p] = Int16(at + STORY_FIELD_CHANGES + 2 * p);
        actor->target[p] = Int16(at + STORY_FIELD_TARGETS + 2 * p);
    }
    return true;
}

// Speakers have their records in a row: with 3 actors each, speaker 2 has records 6, 7 and 8.
// Reading stops at the first one outside the table, so the list may be short or empty.
std::vector<StoryActor> StartStoryActors(int speaker) {
    std::vector<StoryActor> actors;
    const int count = StoryActorsPerSpeaker();
    if (count == 0 || speaker < 0) return actors;
    for (int k = 0; k < count; ++k) {
        StoryActor actor;
        if (!ReadStoryActor(speaker * count + k, &actor)) break;
        actors.push_back(actor);
    }
    return actors;
}

// Searches from the script's start, so a label before the jump is found too. It steps over
// operands command by command, as their bytes could look like commands. The result is the position
// of the 'B' itself, or the table's size if there is none.
size_t FindActorCommand(size_t start, int label) {
    for (size_t at = start; at < nStoryTableBytes;) {
        switch (Byte(at)) {
        // The script's end stops the search, so the same label in the next actor's script is not
        // taken.
        case 0:
            return nStoryTableBytes;
        case 'A':
        case 'L':
        case 'Q':
            at += 4;
            break;
        case 'B':
            if (Int16(at + 1) == label) return at;
            at += 3;
            break;
        case 'G':
        case 'J':
        case 'R':
        case 'W':
            at += 3;
            break;
        case 'D':
            for (++at; at < nStoryTableBytes && Byte(at) != STORY_FRAMES_END; ++at) {
            }
            ++at;
            break;
        case 'E':
        case 'P':
        case 'S':
            at += 2;
            break;
        case 'X':
            at += 11;
            break;
        default:
            at += 1;
            break;
        }
    }
    return nStoryTableBytes;
}

// Runs commands until one ends the step and returns 1 once the actor has finished. While a delay
// is left it starts at last_draw instead of position, repeating the last draw command so that the
// picture stays on screen.
int StepActor(StoryActor* actor, const Viewport* viewport) {
    size_t at = actor->delay > 0 ? actor->last_draw : actor->position;
    int delay_after = 0;
    bool finished = false;
    for (int n = 0; n < kMostCommandsPerStep; ++n) {
        const int command = Byte(at);
        if (command == 0) break; // the script's end: the actor stays there
        bool step_ends = false;
        switch (command) {
        case 'A':
        case 'L':
        case 'Q': {
            const int letter = Byte(at + 1);
            const int16_t v = Int16(at + 2);
            const int p = Property(letter);
            if (letter == 'T' && command != 'Q') {
                // 'A' adds to the delay and 'L' sets it. It takes effect after this step: with 3
                // the draw is repeated for three steps before the script moves on.
                delay_after = command == 'A' ? delay_after + v : v;
            } else if (p >= 0) {
                if (command == 'A') {
                    actor->value[p] = Held(p, actor->value[p] + v);
                    // The change is kept for ReachedTarget, which needs its direction; 'L' sets a
                    // value without touching it.
                    actor->change[p] = v;
                } else if (command == 'L') {
                    actor->value[p] = Held(p, v);
                } else {
                    actor->target[p] = v;
                    actor->target_flags = int16_t(actor->target_flags | kStoryTargetFlag[p]);
                }
            }
            at += 4;
            break;
        }
        case 'X':
            for (int p = 0; p < STORY_PROPERTIES; ++p)
                actor->value[p] = Held(p, Int16(at + 1 + 2 * p));
            at += 11;
            break;
        // Copies the values another actor has in the table, where it started, not where it is now.
        case 'R': {
            const int group = Byte(at + 1), member = Byte(at + 2);
            StoryActor other;
            // Only a record the table holds can be copied.
            if (ReadStoryActor(group * StoryActorsPerSpeaker() + member, &other))
                for (int p = 0; p < STORY_PROPERTIES; ++p)
                    actor->value[p] = other.value[p];
            at += 3;
            break;
        }
        case 'B':
            at += 3;
            break;
        case 'G':
        case 'J': {
            const size_t label = FindActorCommand(actor->start, Int16(at + 1));
            if (label >= nStoryTableBytes) {
                // No such label: the actor has finished and stays on the jump.
                finished = true;
                step_ends = true;
                break;
            }
            at = label;
            // 'J' ends the step at the label, while 'G' goes on from there in the same step.
            step_ends = command == 'J';
            break;
        }
        case 'W':
            nStoryWait = Int16(at + 1);
            bStoryWaitSet = 1;
            at += 3;
            break;
        case 'D':
            // Noted before the list is read, so that a delay can come back to this command.
            actor->last_draw = at;
            at = DrawFrames(actor, viewport, at + 1, actor->art == STORY_ART_A);
            step_ends = true;
            break;
        // The position is not moved past this command, so a further step draws the list again and
        // reports the actor finished again.
        case 'E':
            DrawFrames(actor, viewport, at + 1, true);
            finished = true;
            step_ends = true;
            break;
        case 'P':
            at += 1;
            step_ends = true;
            break;
        default:
            at += 1;
            break;
        }
        if (step_ends) break;
    }
    // A repeated step counts the delay down and drops its own position and delay; an ordinary one
    // stores them for the next step.
    if (actor->delay > 0) {
        --actor->delay;
    } else {
        actor->position = at;
        actor->delay = int16_t(delay_after);
    }
    if (actor->target_flags && ReachedTarget(actor)) finished = true;
    return finished ? 1 : 0;
}

void SpeakersShot(const char* line, int speaker, int ticks) {
    nStoryWait = -1;
    bStoryWaitSet = 0;
    ShowSubtitle(line);
    std::vector<StoryActor> actors = StartStoryActors(speaker);
    if (actors.empty()) {
        // No actor could ever finish: the line stands as a subtitle.
        Present();
        WaitTicksOrKey(ticks);
        return;
    }
    // The first pass takes this to 0 before the actors step, so it is drawn.
    sFrameSkipCountdown = 1;
    // Keys pressed before the shot are dropped here, or they would cut it short at once.
    cEscapePressed = 0;
    ClearKeyStates();
    FlushEvents();
    SetIdleCallback(JoystickButtonCallback);
    Present();

    // Scripts that never finish nor wait end after as many passes as the line has ticks.
    const int most_passes = ticks > 0 ? ticks : 1;
    auto step_all = [&]() {
        bool finished = false;
        // Goes on after an actor has finished, so the others still take their step and are drawn
        // in the same pass.
        for (StoryActor& actor : actors)
            if (StepActor(&actor, &sceneViewport)) finished = true;
        return finished;
    };
    bool capped = true;
    for (int pass = 0; pass < most_passes; ++pass) {
        --sFrameSkipCountdown;
        bool finished = step_all();
        bool presented = false;
        // A 'W' of 3 is counted down in the pass that sets it, 3 to 2, then to 1 and 0, and the
        // pass after that ends the shot.
        if (nStoryWait == 0) {
            finished = true;
        } else {
            if (nStoryWait != -1) --nStoryWait;
            if (!finished) {
                Present();
                presented = true;
            }
        }
        // Reloaded after the actors have stepped, because DrawFrames draws while the countdown is
        // at 0 or below.
        if (sFrameSkipCountdown <= 0)
            sFrameSkipCountdown = int16_t(sFramesPerDraw + (nVideoKind != 0));
        if (!presented) {
            capped = false;
            break;
        }
        if (!KeyHit() && !cEscapePressed) continue;
        capped = false;
        // If a script has already set a wait, the key ends the shot here without running the
        // actors on.
        if (nStoryWait != -1 || bStoryWaitSet) break;
        // A key: the actors run to where they finish, or to their first wait, undrawn.
        bool done = false;
        for (int n = 0; n < most_passes && !done && !bStoryWaitSet; ++n) {
            for (StoryActor& actor : actors) {
                // Set again before each step, so that no actor draws during the run forward.
                sFrameSkipCountdown = kRepeatCountdown;
                if (StepActor(&actor, &sceneViewport)) done = true;
            }
        }
        // Ends the shot in the next pass and also rules out the closing hold below.
        nStoryWait = 0;
        if (done) break;
        capped = true; // one more pass
    }
    // Actors that finished without a wait hold their last picture for half the line's time, 30 of
    // 60 ticks. A shot stopped by the pass limit has already used its time.
    if (!capped && nStoryWait == -1) {
        StartTimer(ticks / 2);
        WaitTicksOrKey(-1);
    }
}

void ResetStoryActorsState() {
    // Game memory is reset before this module: the blocks are gone already.
    pStoryArtA = pStoryArtB = pStorySpeakers = pStoryScript = nullptr;
    pStoryTable = nullptr;
    nStoryTableBytes = 0;
    nStoryWait = -1;
    bStoryWaitSet = 0;
    // -1 marks that no set is loaded, as after FreeStorySet.
    story_code = -1;
    story_lost = 0;
}
