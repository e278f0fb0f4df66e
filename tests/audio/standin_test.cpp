// The answers of the audio stand-in that the game's loops and scenes rely on: with no sound,
// nothing may wait for music or a voice line, and nothing may think a sound is running.
#include "audio/audio_services.h"
#include "platform/standin_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Answer {
    const char* call;
    int (*run)();
    int expected;
};

TEST(AudioStandin, AnswersThatCallersRelyOn) {
    const Answer answers[] = {
        {"voice_play_line", [] { return voice_play_line(0, "Ready, Lieutenant.", 1); }, 0},
        {"voice_play_video_line", [] { return voice_play_video_line(0, "Ready."); }, 0},
        {"voice_line_has_video", [] { return voice_line_has_video(0, "Ready."); }, 0},
        {"voice_play_room_line", [] { return voice_play_room_line("bar", "Ready.", 0); }, 0},
        {"voice_is_queued", [] { return voice_is_queued(); }, 0},
        {"voice_is_playing", [] { return voice_is_playing(); }, 0},
        {"voice_is_done", [] { return voice_is_done(); }, 0},
    };
    for (const Answer& answer : answers) {
        testing::internal::CaptureStderr();
        standin_log_begin();
        int result = answer.run();
        standin_log_end();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, answer.expected) << answer.call;
        EXPECT_EQ(standin_log_calls(), std::vector<std::string>{answer.call});
    }
}

TEST(AudioStandin, StateTheGameReadsBackFollowsItsCalls) {
    voice_set_scene("bar-vozerazed");
    EXPECT_NE(voice_scene_active(), 0);
    voice_end_scene();
    EXPECT_EQ(voice_scene_active(), 0);
    voice_set_scene(nullptr);
    EXPECT_EQ(voice_scene_active(), 0);
}

} // namespace
