// The scene script player: walks a script's records, resolves their branch tests on the
// campaign state, applies their commands and plays each line as one shot.
#include "campaign/scene_player.h"

#include "audio/audio_services.h"
#include "campaign/campaign.h"
#include "campaign/cinematics.h"
#include "campaign/conversations.h"
#include "campaign/pilot_roster.h"
#include "campaign/scene_effects.h"
#include "campaign/scene_shots.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/viewport.h"
#include "flight/collisions.h"
#include "flight/ai_ship_state.h"
#include "flight/mission.h"
#include "flight/nav_computer.h"
#include "flight/space_scene.h"
#include "platform/byte_order.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/event_queue.h"
#include "platform/joystick_calibration.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

// A record's colour field indexes this table: 0 picks 37, which is also the start value of
// cSubtitleColour, and 15 picks 4.
const uint8_t kSubtitleColours[SCENE_SUBTITLE_COLOURS] = {37,  182, 154, 80, 148, 133, 39, 166,
                                                          253, 71,  170, 11, 9,   13,  3,  4};

int16_t nSceneKind = 0;
// SCENE_NO_SHOT is -2, which no masked command (0..63) can equal, so the first command of a scene
// never counts as a repeat in ApplyCommand.
int16_t nSceneShot = SCENE_NO_SHOT;
int16_t nSceneSetting = 0;
int16_t nSceneFaceSet = -1;
int16_t nSceneSpeaker = 0;
uint8_t cSubtitleColour = kSubtitleColours[0];
int16_t bSceneOverlay = 0;
int16_t bSceneBackdrops = 0;
int16_t bSceneRoomVideo = 0;
uint8_t acMouthCues[SCENE_CUE_BUFFER_BYTES];
uint8_t acEyeCues[SCENE_CUE_BUFFER_BYTES];

namespace {

// The star field of scenes 12..15 runs on its own copy of the scene viewport.
Viewport sceneStarViewport;

// Digits kept of one branch argument; the text buffer has one more byte for its NUL.
constexpr int kBranchNumberChars = 7;
// Limit on the lines one scene may play, per record of its script: with 20 records the player
// gives up after 320 lines.
constexpr int kMostPlaysPerRecord = 16;
constexpr int kAceFirstCode = 9; // roster pilot codes of the enemy aces
// This and the next are bits of the ace flags, used as masks for TestPilotFlags.
constexpr uint8_t kAceKilled = 1;
constexpr uint8_t kAceKilledBefore = 2;

// A pointer exactly at the end of the block passes too; it yields a part of zero bytes, which the
// readers treat as empty.
bool Within(const uint8_t* p, const uint8_t* block, size_t bytes) {
    return block && p && p >= block && p <= block + bytes;
}

// Does no bounds check: the caller must know that the record exists, as PlayScene does once
// CommandOf has returned something other than the end command.
const uint8_t* Record(const SceneScript& script, int record) {
    return script.records + size_t(record) * SCENE_RECORD_BYTES;
}

// Since an index outside the script reads as the end command, stepping past the last whole record
// ends the scene instead of reading beyond the block.
uint8_t CommandOf(const SceneScript& script, int record) {
    if (record < 0 || record >= SceneRecordCount(script)) return SCENE_COMMAND_END;
    return Record(script, record)[SCENE_FIELD_COMMAND];
}

// The fields are signed, so a stored offset above 32767 comes out negative, and SceneString then
// gives "".
int16_t FieldOf(const SceneScript& script, int record, int field) {
    return read_le16s(Record(script, record) + field);
}

// Reads a branch test byte by byte; outside the string block every byte reads 0.
struct BranchReader {
    // Held by reference, so the script must outlive the reader.
    const SceneScript& script;
    long at;
    // Outside the block the position does not advance and the result stays 0, which is also the
    // byte that ends a test list. A list without its end byte therefore still stops.
    int Next() {
        if (at < 0 || size_t(at) >= script.strings_bytes) return 0;
        return script.strings[at++];
    }
    int Peek() const {
        if (at < 0 || size_t(at) >= script.strings_bytes) return 0;
        return script.strings[at];
    }
    // One decimal argument up to its ',' or ')' (at most 7 characters are kept).
    long Number() {
        // Zero-filled, so the text is terminated whatever number of characters is kept.
        char text[kBranchNumberChars + 1] = {};
        int kept = 0;
        for (;;) {
            int c = Peek();
            // The 0 byte is left unread, so the caller's next opcode read sees it and ends the
            // list.
            if (c == 0) break;
            ++at;
            if (c == ',' || c == ')') break;
            // Further characters are consumed but dropped: "123456789," reads as 1234567 and the
            // position still ends up after the comma.
            if (kept < kBranchNumberChars) text[kept++] = char(c);
        }
        // An argument without digits gives 0; a missing target thus means record 0.
        return std::strtol(text, nullptr, 10);
    }
};

// Pilot status by the death entry: 0 alive, 1 died in the current mission, 2 died earlier; -1
// for a pilot outside the squadron.
int PilotStatus(long pilot) {
    // With -1 for a pilot outside the squadron, opcodes 4, 5, 29 and 30 all fail, so such a pilot
    // counts as neither alive nor dead.
    if (pilot < 0 || pilot >= SQUADRON_PILOTS) return -1;
    int32_t death = anPilotDeath[pilot];
    if (death == 0) return 0;
    // A death entry holds the mission's running number, series times missions per series plus
    // mission, so equality with the current one means a death in this mission.
    return death == int32_t(cSeriesNumber) * MISSIONS_PER_SERIES + cMissionNumber ? 1 : 2;
}

// Roster code 9 is ace 0. A code outside the aces has no flags set, so opcodes 31 and 33 hold for
// it while 32 and 34 do not.
int AceFlags(long code, int mask) {
    long ace = code - kAceFirstCode;
    if (ace < 0 || ace >= ENEMY_ACES) return 0;
    return TestPilotFlags(int(ace), mask);
}

// With no nav points the answer is false, so opcode 37 holds and 38 does not.
bool AnyNavPointDone() {
    for (int i = 0; i < cNavPointCount; ++i)
        if (IsNavPointDone(i)) return true;
    return false;
}

// Whether opcode `op` sends the scene on; its arguments are read in any case.
bool BranchHolds(int op, BranchReader& reader, long* target) {
    // Both arguments are read before the test is judged, because a failed test must leave the
    // reader at the next opcode. An opcode that takes an argument besides its target has to be in
    // this first switch as well; otherwise its argument would be taken for the target.
    long a = 0;
    switch (op) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 11:
    case 12:
    case 27:
    case 28:
    case 29:
    case 30:
    case 31:
    case 32:
    case 33:
    case 34:
        a = reader.Number();
        break;
    default:
        break;
    }
    *target = reader.Number();
    const int32_t type = ePlayerShipType;
    switch (op) {
    case 1:
        return true;
    case 2:
        return nMissionScore < a;
    case 3:
        return nMissionScore >= a;
    case 4:
        return PilotStatus(a) > 0;
    case 5:
        return PilotStatus(a) == 0;
    case 6:
        return nPlayerKills == 0;
    case 7:
        return nPlayerKills != 0;
    case 8:
        return nWingmanKills == 0;
    case 9:
        return nWingmanKills != 0;
    case 10:
        return bOfficeCall == 0;
    case 11:
        return !IsNavPointDone(int(a));
    case 12:
        return IsNavPointDone(int(a)) != 0;
    case 13:
        // Opcodes 13 to 15 divide the medal value between them: exactly 4, up to 2, and exactly 3.
        return nCurrentMedal == 4;
    case 14:
        return nCurrentMedal <= 2;
    case 15:
        return nCurrentMedal == 3;
    case 16:
        return bPromoted != 1;
    case 17:
        // Opcodes 17, 18 and 26 tell apart no ejection on this sortie, an ejection with the count
        // at 1, and one with the count at 2 or more.
        return bEjectedThisSortie == 0;
    case 18:
        return bEjectedThisSortie != 0 && nEjectionCount == 1;
    case 19:
        return bShipChanged != 1;
    case 20:
        return type != 0;
    case 21:
        return type != 2;
    case 22:
        return type != 3;
    case 23:
        return type != 1;
    case 24:
        // Opcodes 24 and 25 are exact opposites, with type 1 never counted as a step down. From
        // previous type 2, type 0 satisfies 24, but type 1 satisfies 25 although its number is
        // lower.
        return type != 1 && type < nPreviousShipType;
    case 25:
        return type == 1 || type >= nPreviousShipType;
    case 26:
        return bEjectedThisSortie != 0 && nEjectionCount >= 2;
    case 27:
        return IsNavPointIdentified(int(a)) != 0;
    case 28:
        return !IsNavPointIdentified(int(a));
    case 29:
        return PilotStatus(a) == 2;
    case 30:
        return PilotStatus(a) == 1;
    case 31:
        return !AceFlags(a, kAceKilled);
    case 32:
        return AceFlags(a, kAceKilled) != 0;
    case 33:
        return !AceFlags(a, kAceKilled) && !AceFlags(a, kAceKilledBefore);
    case 34:
        return AceFlags(a, kAceKilledBefore) != 0;
    case 35:
        return GetMissionScore() == GetMissionMaxScore();
    case 36:
        return GetMissionScore() < GetMissionMaxScore();
    case 37:
        return !AnyNavPointDone();
    case 38:
        return AnyNavPointDone();
    default:
        return false;
    }
}

void ApplyCommand(int command) {
    // Compares with the shot in force, which may differ from the last command: shots 3 and 5 turn
    // into 4 and 1 once played. A command 1 after a played shot 5 therefore does not draw the room
    // again.
    const int16_t same = command == nSceneShot;
    switch (command) {
    case 1:
        if (!same) {
            nSceneShot = 1;
            DrawBriefingRoom();
        }
        nSceneFaceSet = -1;
        break;
    case 2:
        if (!same) {
            nSceneShot = 2;
            DrawBriefingScreen();
        }
        nSceneFaceSet = -1;
        break;
    case 4:
        nSceneShot = 4;
        // The sign of the setting is ignored here, so 3 and -3 both select nav point 3. PlayScene
        // must have stored the record's setting before this runs.
        cCurrentNavPoint = int8_t(std::abs(int(nSceneSetting)));
        nSceneFaceSet = -1;
        break;
    case 12:
    case 13:
    case 14:
    case 15:
        if (!same) {
            LoadBackdrops(0);
            // The copy is taken anew at each start, so the star field begins with the scene
            // viewport as it is now.
            sceneStarViewport = sceneViewport;
            StartStarField(&sceneStarViewport, -1, 16);
            // Tells PlayScene to free the backdrops when the scene ends.
            bSceneBackdrops = 1;
        }
        nSceneFaceSet = -1;
        nSceneShot = int16_t(command);
        break;
    case 18:
    case 19:
        // These two leave the shot and the face set as they were, so the line plays in the
        // previous shot.
        break;
    default:
        // Remaining low commands only select the shot; the picture work is done when DispatchShot
        // plays the line.
        if (command <= 17) {
            nSceneShot = int16_t(command);
            nSceneFaceSet = -1;
        } else if (command >= 20 && command <= 30) {
            if (!same) {
                // Command 20 is face set 0 and command 30 is set 10. Repeating the command keeps
                // the set already loaded.
                LoadFaceSet(command - 20);
                nSceneFaceSet = int16_t(command - 20);
            }
            nSceneShot = int16_t(command);
        } else if (command >= 50 && command <= 59) {
            // The ten commands share shot 50 and differ only in the speaker: command 53 gives shot
            // 50 with speaker 3. Commands 31..49 and 60..63 match no branch and change nothing.
            nSceneShot = 50;
            nSceneFaceSet = -1;
            nSceneSpeaker = int16_t(command - 50);
        }
        break;
    }
}

// The rooms' videos, offered the line before the game draws it; 1 when one showed it.
int OfferRoomVideo(int record, const char* line) {
    const int shot = nSceneShot;
    switch (nSceneKind) {
    case SCENE_BRIEFING: {
        int shown = 0;
        if (shot == 0 || shot == 1 || shot == 5) {
            shown = voice_play_room_line("briefing", line, 0);
            if (shown) {
                // A shown line skips DispatchShot, so the change from shot 5 to shot 1 that
                // normally follows there has to be made here.
                if (shot == 5) nSceneShot = 1;
                bSceneRoomVideo = 1;
            }
        } else if (shot == 2) {
            shown = voice_play_video_line(record, line);
            if (shown) bSceneRoomVideo = 1;
        }
        // Reached when the previous picture came from a video but this line has none. The flag is
        // cleared only where a picture is redrawn; in other shots it stays set until shot 1, 2 or
        // 5 comes up.
        if (!shown && bSceneRoomVideo) {
            // The video's picture stays up until the game draws its own again.
            if (shot == 1 || shot == 5) {
                DrawBriefingRoom();
                bSceneRoomVideo = 0;
            } else if (shot == 2) {
                DrawBriefingScreen();
                bSceneRoomVideo = 0;
            }
        }
        return shown;
    }
    case SCENE_FUNERAL:
        if (shot == 9 || (shot >= 12 && shot <= 15) || shot == 17)
            return voice_play_room_line("funeral", line, 0);
        return 0;
    case SCENE_MEDAL:
        if (shot == 6 || shot == 8 || shot == 16) return voice_play_room_line("medal", line, 0);
        if (shot == 7) return voice_play_room_line("medal-pin", line, 0);
        return 0;
    case SCENE_OFFICE:
        if (shot == 9 || (shot >= 13 && shot <= 15)) return voice_play_room_line("office", line, 0);
        // A line with a video of its own is declined here, so that DispatchShot's default case can
        // play that one instead of the room's.
        if ((shot == 29 || shot == 20) && !voice_line_has_video(record, line))
            return voice_play_room_line(shot == 29 ? "office-rered" : "office-daredav", line, 0);
        return 0;
    case SCENE_DEBRIEFING:
        if (shot == 10 || shot == 11) return voice_play_room_line("debriefing", line, 0);
        return 0;
    default:
        return 0;
    }
}

void DispatchShot(int record, const char* line, int ticks) {
    switch (nSceneShot) {
    case 0:
        ShotBriefingRoom(line, ticks);
        break;
    case 1:
    case 2:
    case 11:
        SpeakOverPicture(pSceneBackground, nSceneShot, acMouthCues, line, ticks, 0);
        break;
    case 3:
        ShotBriefingPan(line, ticks);
        // The pan is played once; later keep records continue in shot 4, on the nav map.
        nSceneShot = 4;
        break;
    case 4:
        ShowNavMapLine(line, ticks);
        break;
    case 5:
        ShotPilotsRise(line, ticks);
        // Likewise the rise happens once, and following keep records are spoken in shot 1.
        nSceneShot = 1;
        break;
    case 6:
        ShotCommanderSpeaks(line, ticks);
        break;
    case 7:
        ShotMedalPinned(line, ticks);
        break;
    case 8:
        ShotCeremonyLoop(line, ticks);
        break;
    case 9:
    case 12:
    case 13:
    case 14:
    case 15:
        ShotStill(nSceneShot, line, ticks);
        break;
    case 10:
        ShotWingman(line, ticks);
        break;
    case 16:
        ShotMedalBoxOpens(line, ticks);
        break;
    case 17:
        ShowLaunchDeckLine(line, ticks);
        break;
    case 50:
        SpeakersShot(line, nSceneSpeaker, ticks);
        break;
    default:
        // The face shots 20..30 come here, and so does a script whose first record gives no
        // command, with the shot still at -2. A video of the line takes precedence over the drawn
        // face.
        if (voice_play_video_line(record, line)) break;
        if (nSceneFaceSet < 0) {
            // No face was loaded to speak it: the line stands as a subtitle.
            ShowSubtitle(line);
            WaitTicksOrKey(ticks);
            break;
        }
        SpeakLine(nSceneFaceSet, line, acMouthCues, acEyeCues, ticks);
        break;
    }
}

// Tracing is off when the variable is unset, empty or exactly "0"; any other value turns it on.
bool SceneTraceOn() {
    const char* value = std::getenv("SR1_PRISM_SCENE_TRACE");
    return value && value[0] && std::strcmp(value, "0") != 0;
}

const char* VoiceSceneName(int kind) {
    // Indexed by scene kind, so the order must follow the SCENE_ kinds in the header; any other
    // kind is named "scene".
    static const char* const names[] = {"briefing", "debriefing", "bar",  "funeral",
                                        "office",   "medal",      "story"};
    return kind >= 0 && kind < int(sizeof names / sizeof names[0]) ? names[kind] : "scene";
}

} // namespace

SceneScript SceneScriptInBlock(const uint8_t* block, size_t block_bytes, const uint8_t* records,
                               const uint8_t* strings) {
    SceneScript script;
    // The untouched script has null pointers and zero sizes, so it counts no records and PlayScene
    // ends at once.
    if (!Within(records, block, block_bytes) || !Within(strings, block, block_bytes)) return script;
    script.records = records;
    // Measured to the end of the block, not to the strings, so the record count is an upper bound
    // that can take in string bytes. The end command is what stops a script at its real last
    // record.
    script.records_bytes = size_t(block + block_bytes - records);
    script.strings = strings;
    script.strings_bytes = size_t(block + block_bytes - strings);
    return script;
}

SceneScript SceneScriptOfEntry(const uint8_t* block, int file, int entry) {
    if (!block) return {};
    int64_t bytes = MemBytesAvailable(block);
    const char* origin = mem_origin(block);
    // Eight bytes are the two 32-bit offsets; reading them from a shorter block would run past it.
    if (bytes < 8) {
        LogPrintf("Scene file %d, entry %d (%s): %d bytes, too few for its two offsets\n", file,
                  entry, origin ? origin : "?", int(bytes < 0 ? 0 : bytes));
        return {};
    }
    const int32_t records = read_le32s(block);
    const int32_t strings = read_le32s(block + 4);
    // An offset equal to the block's size is accepted and gives an empty part.
    for (int32_t offset : {records, strings})
        if (offset < 0 || offset > bytes) {
            LogPrintf("Scene file %d, entry %d (%s): offset %d outside its %d bytes\n", file, entry,
                      origin ? origin : "?", int(offset), int(bytes));
            return {};
        }
    return SceneScriptInBlock(block, size_t(bytes), block + records, block + strings);
}

int SceneRecordCount(const SceneScript& script) {
    if (!script.records) return 0;
    size_t count = script.records_bytes / SCENE_RECORD_BYTES;
    // The cap keeps the conversion to int in range.
    return count > 0x7FFFFFF ? 0x7FFFFFF : int(count);
}

const char* SceneString(const SceneScript& script, int offset) {
    // Never returns null, so callers may test line[0] directly. Offset 0 is a valid string here,
    // unlike in the branch field, where it means no branch.
    if (!script.strings || offset < 0 || size_t(offset) >= script.strings_bytes) return "";
    // The terminator is looked for only within the block; a string cut off by its end counts as
    // "".
    const void* end = std::memchr(script.strings + offset, 0, script.strings_bytes - offset);
    return end ? reinterpret_cast<const char*>(script.strings + offset) : "";
}

// Goes through the tests in order, and the first that holds decides. The bytes 2, "50,", "7)", 1,
// "9)", 0 send a score of 30 to record 7 and a score of 80 to record 9. Without the second test,
// 80 would reach the 0 and play the record itself.
int ResolveSceneBranch(int record, const SceneScript& script) {
    if (record < 0 || record >= SceneRecordCount(script)) return record;
    const int16_t offset = FieldOf(script, record, SCENE_FIELD_BRANCH);
    if (offset == 0) return record;
    BranchReader reader{script, long(offset)};
    for (;;) {
        int op = reader.Next();
        if (op == 0) return record;
        // Bytes above the last opcode are passed over one at a time, so stray text between tests
        // does no harm to the reading.
        if (op > 38) continue;
        long target = 0;
        if (!BranchHolds(op, reader, &target)) continue;
        // A target outside the script plays the record itself.
        if (target < 0 || target >= SceneRecordCount(script)) return record;
        return int(target);
    }
}

// Each turn follows the branch chain to the record to play, takes over its setting, command,
// colour and cues, then shows its line through a room video or DispatchShot. The turn after that
// starts from the following record. The scene ends at an end command, on Escape or at the line
// limit, and all three ways go through the same cleanup below.
int PlayScene(int kind, const SceneScript& script) {
    nSceneKind = int16_t(kind);
    bSceneRoomVideo = 0;
    // A voice scene opened by the caller is kept and left for the caller to end; only one opened
    // here is closed here.
    const bool set_voice_scene = !voice_scene_active();
    if (set_voice_scene) voice_set_scene(VoiceSceneName(kind));

    std::memset(acMouthCues, 0, sizeof acMouthCues);
    std::memset(acEyeCues, 0, sizeof acEyeCues);
    bEventManagerOn = 1;
    ClearKeyStates();
    FlushEvents();
    SetIdleCallback(JoystickButtonCallback);
    // Cleared at the start only: on return it still tells the caller whether the scene was cut
    // short.
    cEscapePressed = 0;
    nSceneShot = SCENE_NO_SHOT;
    // Matches no colour value, so the first colour a script names is always set. Until then the
    // subtitles keep the colour of the scene before.
    int last_colour = -2;
    int command = 0;
    const bool trace = SceneTraceOn();
    const int count = SceneRecordCount(script);
    // A script that branches back over itself would play for ever; no scene replays its
    // records that often.
    const int64_t most_lines = int64_t(count) * kMostPlaysPerRecord;
    int64_t lines = 0;

    for (int next = 0;;) {
        int record = next;
        bool ended = false;
        bool commanded = false; // a record of the chain gave a command
        // Follow the branch chain; one that loops stops after as many hops as there are records.
        for (int hops = 0;; ++hops) {
            // Commands are collected along the whole chain and the last one wins. If record 4
            // gives command 21 and branches to record 9, a keep record, then record 9's line plays
            // with command 21; record 4's own text, colour and setting are not used.
            const uint8_t byte = CommandOf(script, record);
            if (byte == SCENE_COMMAND_END) {
                ended = true;
                break;
            }
            if (byte != SCENE_COMMAND_KEEP) {
                // The end and keep values must be ruled out before masking, as they too would
                // yield a command. 0x54, for example, is command 20 with the overlay flag.
                command = byte & SCENE_COMMAND_MASK;
                bSceneOverlay = (byte & SCENE_COMMAND_OVERLAY) ? 1 : 0;
                commanded = true;
            }
            if (FieldOf(script, record, SCENE_FIELD_BRANCH) == 0 || hops >= count) break;
            int target = ResolveSceneBranch(record, script);
            // No test held, or the target is the record itself: this is the one to play.
            if (target == record) break;
            record = target;
        }
        if (ended) break;

        const uint8_t* r = Record(script, record);
        const int8_t setting = int8_t(r[SCENE_FIELD_SETTING]);
        // Must come before ApplyCommand, since command 4 takes its nav point from the setting.
        if (setting != SCENE_SETTING_KEEP) nSceneSetting = setting;
        // Keep records alone leave the shot and its picture as they are.
        if (commanded) ApplyCommand(command);

        const int8_t colour = int8_t(r[SCENE_FIELD_COLOUR]);
        if (colour != SCENE_COLOUR_KEEP && colour != last_colour && colour >= 0 &&
            colour < SCENE_SUBTITLE_COLOURS) {
            cSubtitleColour = kSubtitleColours[colour];
            last_colour = colour;
        }

        ParseLipSyncCues(SceneString(script, FieldOf(script, record, SCENE_FIELD_MOUTH)),
                         acMouthCues);
        ParseExpressionCues(SceneString(script, FieldOf(script, record, SCENE_FIELD_EYES)),
                            acEyeCues);
        // Drops input queued up to now, so it is not left for the line about to play.
        FlushEvents();

        const char* line = SceneString(script, FieldOf(script, record, SCENE_FIELD_TEXT));
        // Read unsigned, so a line can have up to 65535 ticks.
        const int ticks = read_le16(r + SCENE_FIELD_TICKS);
        if (trace)
            std::fprintf(stderr, "scene %d record %d shot %d: %s\n", kind, record, nSceneShot,
                         line);
        // ApplyCommand never stores 18 or 19 as a shot, so the last argument is true just for the
        // face shots 20..30.
        voice_play_line(record, line, nSceneShot >= 18 && nSceneShot != 50);
        // A record with empty text still applies its command, but shows nothing and does not wait
        // out its ticks.
        if (line[0] && !OfferRoomVideo(record, line)) DispatchShot(record, line, ticks);

        if (cEscapePressed == 1) break;
        if (++lines >= most_lines) {
            LogPrintf("Scene %d: %lld lines played from %d records; the script loops, ended\n",
                      kind, static_cast<long long>(lines), count);
            break;
        }
        // Continues after the record that was played, not after the one that branched: if record 4
        // led to record 9, the next is 10.
        next = record + 1;
    }

    voice_stop();
    if (set_voice_scene) voice_end_scene();
    ClearSubtitleStrip();
    FreeFaceSet();
    // Marks the freed set as gone, so that a later line cannot be spoken by it.
    nSceneFaceSet = -1;
    SetIdleCallback(nullptr);
    // Only scenes that used commands 12..15 have backdrops to free.
    if (bSceneBackdrops) {
        FreeBackdrops();
        bSceneBackdrops = 0;
    }
    return 0;
}

void RunBriefing() {
    // Paired by position with the art entries below: slot k receives entry k. The loading loop's
    // count of 5 must change together with both arrays.
    uint8_t** const slots[] = {&pSceneBackground, &pSceneSpeaker, &pSceneTalkingHeads,
                               &pScenePilotBodies, &pScenePilotHeads};
    const int entries[] = {SCENE_ART_BRIEFING_ROOM, SCENE_ART_SPEAKER, SCENE_ART_TALKING_HEADS,
                           SCENE_ART_PILOT_BODIES, SCENE_ART_PILOT_HEADS};
    for (uint8_t** slot : slots)
        *slot = nullptr;
    OpenCinemaBuffer();
    SetCinemaTextWindow();
    RequestMusic(25, 2, 0);
    for (int k = 0; k < 5; ++k)
        *slots[k] = static_cast<uint8_t*>(GetPacket(SCENE_ART_FILE, entries[k], 0));
    // Opened before PlayScene and ended after it, so the voice scene belongs to this function.
    voice_set_scene("briefing");
    // If a mission pointer lies outside the block, the script is empty; the briefing then ends at
    // once and the cleanup still runs.
    PlayScene(SCENE_BRIEFING,
              SceneScriptInBlock(pMissionSceneBlock, size_t(nMissionSceneBlockBytes),
                                 apMissionScene[SCENE_BRIEFING_RECORDS],
                                 apMissionScene[SCENE_BRIEFING_STRINGS]));
    voice_end_scene();
    for (uint8_t** slot : slots)
        FreeAndClear(slot);
    FreeSceneFont();
    CloseCinemaBuffer();
    // The music is stopped only when the briefing was skipped; after a full one it is left as it
    // is. Clearing the flag keeps this Escape from being seen by whatever runs next.
    if (cEscapePressed) {
        StopMusic(0);
        cEscapePressed = 0;
    }
}

// Repeats the initial values given at the definitions above, so a change to one of them has to be
// made here too.
void ResetScenePlayerState() {
    nSceneKind = 0;
    nSceneShot = SCENE_NO_SHOT;
    nSceneSetting = 0;
    nSceneFaceSet = -1;
    nSceneSpeaker = 0;
    cSubtitleColour = kSubtitleColours[0];
    bSceneOverlay = 0;
    bSceneBackdrops = 0;
    bSceneRoomVideo = 0;
    std::memset(acMouthCues, 0, sizeof acMouthCues);
    std::memset(acEyeCues, 0, sizeof acEyeCues);
    sceneStarViewport = Viewport{};
}
