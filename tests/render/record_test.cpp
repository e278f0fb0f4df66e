// The video capture: its pacing at 60 frames a second on a test clock, the frames and WAV tracks
// it writes, and how it reports an ffmpeg that fails, with a stand-in ffmpeg (a shell script).
#include "render/record.h"
#include "render/render_services.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the recorder with its time held in g_now, so that pacing and logged times come out exact.
// The pure functions are checked alone; the fixture's tests run a shell script in ffmpeg's place,
// then read what it received and what the recorder wrote itself. A recording starts inside
// record_frames_due, takes frames through record_write_frame and normally finishes in record_stop,
// so the script's files are read after Stop. The recorder keeps state between calls, which is why
// each fixture test begins with a reset.
uint32_t g_now = 0;
uint32_t FakeNow() {
    return g_now;
}

// The stand-in answers -encoders with nothing (so libx264 is chosen), keeps its arguments and
// what arrives on its input in the folder FAKE_FFMPEG_DIR, and then acts as FAKE_FFMPEG_MODE says.
const char* const kFakeFfmpeg = R"(#!/bin/sh
if [ "$2" = "-encoders" ]; then exit 0; fi
for a in "$@"; do printf '%s\n' "$a"; done > "$FAKE_FFMPEG_DIR/args"
case "$FAKE_FFMPEG_MODE" in
  exit3) exit 3 ;;
  stall) exec sleep 60 ;;
  slow) while :; do
          dd of="$FAKE_FFMPEG_DIR/chunk" bs=65536 count=4 iflag=fullblock 2>/dev/null
          [ -s "$FAKE_FFMPEG_DIR/chunk" ] || exit 0
          cat "$FAKE_FFMPEG_DIR/chunk" >> "$FAKE_FFMPEG_DIR/input"
          sleep 0.1
        done ;;
esac
echo "encoding" >&2
cat > "$FAKE_FFMPEG_DIR/input"
)";

// Recorder state and environment belong to the process, not to the test object, so both SetUp and
// TearDown clear them.
class RecordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        record_reset_for_test();
        ffmpeg_ = dir_ / "ffmpeg";
        ASSERT_TRUE(WriteFile(ffmpeg_, kFakeFfmpeg));
        chmod(ffmpeg_.c_str(), 0755);
        base_ = dir_ / "cap";
        setenv("SR1_PRISM_RECORD", base_.c_str(), 1);
        setenv("SR1_PRISM_FFMPEG", ffmpeg_.c_str(), 1);
        setenv("FAKE_FFMPEG_DIR", dir_.path().c_str(), 1);
        unsetenv("SR1_PRISM_RECORD_AT");
        unsetenv("SR1_PRISM_RECORD_FOR");
        unsetenv("FAKE_FFMPEG_MODE");
        // A start other than 0 shows up code that takes the clock's value for elapsed time.
        g_now = 1000;
        record_set_clock(FakeNow);
    }
    void TearDown() override {
        record_reset_for_test();
        for (const char* name : {"SR1_PRISM_RECORD", "SR1_PRISM_FFMPEG", "FAKE_FFMPEG_DIR",
                                 "SR1_PRISM_RECORD_AT", "SR1_PRISM_RECORD_FOR", "FAKE_FFMPEG_MODE"})
            unsetenv(name);
    }
    // Stops the recording and gives what it said.
    std::string Stop() {
        testing::internal::CaptureStderr();
        record_stop();
        return testing::internal::GetCapturedStderr();
    }
    TempDir dir_;
    std::string ffmpeg_, base_;
};

// A frame whose every pixel names the frame and its place, with a padded row pitch.
std::vector<uint8_t> Frame(int w, int h, int pitch, uint8_t tag) {
    // Filled with 0xEE first so the padding past w * 4 stays recognisable; any of it in the pipe
    // breaks the byte comparison.
    std::vector<uint8_t> f(size_t(pitch) * h, 0xEE);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 4; ++x)
            f[size_t(y) * pitch + x] = uint8_t(tag + y * 7 + x);
    return f;
}

// char may be signed, so each byte goes through uint8_t to keep sign bits from spreading. The top
// byte is widened first, since shifting 128 or more by 24 would overflow int.
uint32_t Le32(const std::string& s, size_t at) {
    return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// The expected values follow floor(elapsed * 60 / 1000) + 1 - written, held between 0 and 30. At
// 16.6 ms with 1 written that is 0 + 1 - 1 = 0, at 16.7 ms it is 1, and at 1000 ms the 60 missing
// frames are cut to 30. A negative time counts as 0, and being ahead of the clock gives 0.
TEST(RecordPacing, FramesOwedAtSixtyASecond) {
    struct Case {
        double elapsed;
        uint64_t written;
        int owed;
    } const cases[] = {
        {0, 0, 1},     {16.6, 1, 0},  {16.7, 1, 1},   {50, 1, 3}, {1000, 1, 30},  {1000, 31, 30},
        {1000, 61, 0}, {1000, 60, 1}, {500.0, 40, 0}, {-5, 0, 1}, {3.6e6, 0, 30}, {100000, 6001, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(record_frames_owed(c.elapsed, c.written), c.owed)
            << c.elapsed << " ms, " << c.written << " written";
}

TEST(RecordPacing, PresentsAtTwentyASecondRepeatEachThreeTimes) {
    uint64_t written = 0;
    int presents = 0;
    // 200 presents 50 ms apart, the last at 9950 ms. Feeding written back in lets the next step
    // make up what rounding dropped in this one.
    for (int t = 0; t < 10000; t += 50, ++presents)
        written += uint64_t(record_frames_owed(t, written));
    // The video holds what 60 frames a second owe by the last present.
    EXPECT_EQ(written, uint64_t(9950 * 60 / 1000 + 1));
    EXPECT_NEAR(double(written) / presents, 3.0, 0.05);
}

TEST(RecordWav, HeaderFields) {
    uint8_t h[RECORD_WAV_HEADER_BYTES];
    // 88200 bytes are one second of 16-bit stereo at 22050 Hz, so the byte rate at offset 28
    // equals the data size.
    record_wav_header(h, 88200, 22050);
    const std::string s(reinterpret_cast<const char*>(h), sizeof h);
    EXPECT_EQ(s.substr(0, 4), "RIFF");
    // RIFF counts what follows its own 8 bytes: 44 - 8 = 36 header bytes plus the data.
    EXPECT_EQ(Le32(s, 4), 88200u + 36);
    EXPECT_EQ(s.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(s, 16), 16u);
    EXPECT_EQ(Le32(s, 20), 1u | 2u << 16); // PCM, 2 channels
    EXPECT_EQ(Le32(s, 24), 22050u);
    EXPECT_EQ(Le32(s, 28), 88200u);
    EXPECT_EQ(Le32(s, 32), 4u | 16u << 16); // block align, bits
    EXPECT_EQ(s.substr(36, 4), "data");
    EXPECT_EQ(Le32(s, 40), 88200u);
}

TEST(RecordFfmpeg, ArgumentsKeepPathsWholeAndPickTheEncoder) {
    // Spaces, quotes and a part that looks like an option: splitting a joined command line would
    // break this base into several arguments.
    const std::string base = "/tmp/a \"b\" -y /etc/x";
    const auto gpu = record_ffmpeg_arguments("/opt/ff mpeg", 960, 600, base, true);
    const auto cpu = record_ffmpeg_arguments("ffmpeg", 960, 600, base, false);
    EXPECT_EQ(gpu.front(), "/opt/ff mpeg");
    EXPECT_EQ(gpu.back(), base + ".mkv"); // one argument, quotes and all
    EXPECT_EQ(cpu.back(), base + ".mkv");
    const auto joined = [](const std::vector<std::string>& a) {
        std::string s;
        for (const std::string& x : a)
            s += x + "|";
        return s;
    };
    EXPECT_NE(joined(gpu).find("|-video_size|960x600|-framerate|60|-i|-|-c:v|h264_nvenc|-preset|"
                               "p6|-rc|vbr|-cq|16|-b:v|0|-pix_fmt|yuv420p|"),
              std::string::npos);
    EXPECT_NE(joined(cpu).find("|-c:v|libx264|-preset|slow|-crf|16|-pix_fmt|yuv420p|"),
              std::string::npos);
    EXPECT_TRUE(record_encoders_list_has(" V....D h264_nvenc           NVENC\n", "h264_nvenc"));
    // A longer name that starts with the wanted one must not count, so a plain substring search
    // would fail here.
    EXPECT_FALSE(
        record_encoders_list_has(" V....D hevc_nvenc  x\n V....D h264_nvenc_x y\n", "h264_nvenc"));
}

// The limit is exclusive: a base of RECORD_BASE_MAX characters is refused and one a character
// shorter is accepted.
TEST_F(RecordTest, SettingsThatLeaveRecordingOff) {
    const std::string long_base(RECORD_BASE_MAX, 'a');
    for (const char* base : {"", long_base.c_str()}) {
        record_reset_for_test();
        setenv("SR1_PRISM_RECORD", base, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(record_requested(), 0) << strlen(base);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(record_frames_due(64, 32), 0);
    }
    record_reset_for_test();
    setenv("SR1_PRISM_RECORD", std::string(RECORD_BASE_MAX - 1, 'a').c_str(), 1);
    EXPECT_EQ(record_requested(), 1);
}

TEST_F(RecordTest, StartsAtItsTimeAndWritesEveryFrameItOwes) {
    setenv("SR1_PRISM_RECORD_AT", "5000", 1);
    const int w = 6, h = 3, pitch = 32;
    g_now = 4999;
    // The request holds before the start time is reached, while the recording itself begins with
    // the first due frame.
    EXPECT_EQ(record_requested(), 1);
    EXPECT_EQ(record_frames_due(w, h), 0);
    EXPECT_EQ(record_running(), 0);
    g_now = 5000;
    testing::internal::CaptureStderr();
    // This call starts ffmpeg but writes no frame. The debt counts written frames, so
    // present(5000) below is told 1 again.
    EXPECT_EQ(record_frames_due(w, h), 1); // counted from the start, not from 0
    const std::string started = testing::internal::GetCapturedStderr();
    EXPECT_NE(started.find("record: " + base_ +
                           ".mkv 6x3 at 60 fps, from 5000 ms, encoder "
                           "libx264"),
              std::string::npos)
        << started;
    std::vector<std::vector<uint8_t>> sent;
    const auto present = [&](uint32_t t, int ww, uint8_t tag) {
        g_now = t;
        const int due = record_frames_due(ww, h);
        const auto f = Frame(w, h, pitch, tag);
        record_write_frame(f.data(), ww, h, pitch, due);
        for (int i = 0; i < due; ++i)
            sent.push_back(f);
        return due;
    };
    // Worked from the time since the start: at 50 ms, 4 are owed in total and 1 is written, which
    // leaves 3; at 1100 ms, 67 - 4 = 63 is cut to 30. The sum is 1 + 3 + 30 = 34.
    EXPECT_EQ(present(5000, w, 1), 1);
    EXPECT_EQ(present(5010, w, 2), 0);  // the frame is not due yet
    EXPECT_EQ(present(5050, w, 3), 3);  // frames 1..3
    EXPECT_EQ(present(5060, 8, 4), 0);  // another size is skipped...
    EXPECT_EQ(present(6100, w, 5), 30); // ...and a long gap repeats at most 30 times
    EXPECT_EQ(record_frames_written(), 34u);
    const std::string said = Stop();
    EXPECT_NE(said.find("record: 34 frames to " + base_ + ".mkv"), std::string::npos) << said;
    EXPECT_EQ(record_state(), RECORD_DONE);

    std::string expected;
    for (const auto& f : sent)
        for (int y = 0; y < h; ++y)
            expected.append(reinterpret_cast<const char*>(f.data()) + size_t(y) * pitch, w * 4);
    EXPECT_TRUE(ReadFile(dir_ / "input") == expected) << "the pipe's bytes differ";
    const auto args = Lines(ReadFile(dir_ / "args"));
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.back(), base_ + ".mkv");
    EXPECT_EQ(ReadFile(base_ + "-ffmpeg.log"), "encoding\n");
    EXPECT_EQ(record_frames_due(w, h), 0); // one recording a run
}

// The length is exclusive: at 9999 ms frames are still owed, at 10000 ms the same call ends the
// recording and returns 0. No frame is handed over here, so the closing line says 0.
TEST_F(RecordTest, StopsAfterItsLength) {
    setenv("SR1_PRISM_RECORD_FOR", "10000", 1);
    EXPECT_EQ(record_frames_due(4, 4), 1);
    g_now += 9999;
    EXPECT_EQ(record_frames_due(4, 4), 30);
    g_now += 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(record_frames_due(4, 4), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(record_state(), RECORD_DONE);
    EXPECT_NE(said.find("record: 0 frames to"), std::string::npos) << said;
}

// Three ways to fail: a path that doesn't exist, a folder, which can't be executed, and a bare
// name. Each failure is final, so record_requested turns 0 until the next reset.
TEST_F(RecordTest, AnFfmpegThatDoesNotStartGivesUp) {
    for (const std::string& bad :
         {dir_ / "missing", dir_.path(), std::string("no-such-ffmpeg-x")}) {
        record_reset_for_test();
        record_set_clock(FakeNow);
        setenv("SR1_PRISM_FFMPEG", bad.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(record_frames_due(4, 4), 0) << bad;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("record: can't start ffmpeg (" + bad + ")"), std::string::npos) << said;
        EXPECT_EQ(record_state(), RECORD_DONE);
        EXPECT_EQ(record_requested(), 0);
    }
}

TEST_F(RecordTest, AFolderThatCannotBeWrittenGivesUp) {
    setenv("SR1_PRISM_RECORD", (dir_ / "no/such/folder/cap").c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(record_frames_due(4, 4), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("record: can't write " + dir_.path() + "/no/such/folder/cap-ffmpeg.log"),
              std::string::npos)
        << said;
    EXPECT_EQ(record_state(), RECORD_DONE);
}

TEST_F(RecordTest, AnFfmpegThatExitsEarlyIsReportedAndTheGameGoesOn) {
    setenv("FAKE_FFMPEG_MODE", "exit3", 1);
    const int w = 64, h = 64;
    const auto f = Frame(w, h, w * 4, 9);
    ASSERT_EQ(record_frames_due(w, h), 1);
    // The writes meet a closed pipe (SIGPIPE would end this program); the ring keeps draining.
    for (int i = 0; i < 40; ++i) {
        g_now += 500;
        // Half a second owes up to 30 frames of 16384 bytes, so 40 rounds can offer nearly 20 MB,
        // far more than a pipe buffers. A recorder that waited for the dead process would hang
        // here.
        record_write_frame(f.data(), w, h, w * 4, record_frames_due(w, h));
    }
    const std::string said = Stop();
    EXPECT_EQ(said.find("frames to " + base_ + ".mkv\n"), std::string::npos) << said;
    EXPECT_NE(said.find("record: ffmpeg exited with status 3"), std::string::npos) << said;
    EXPECT_NE(said.find("of " + std::to_string(record_frames_written()) + " frames reached it"),
              std::string::npos)
        << said;
}

TEST_F(RecordTest, StopIsBoundedWhenFfmpegStopsReading) {
    setenv("FAKE_FFMPEG_MODE", "stall", 1);
    // First the longest time without progress in writing, then the time ffmpeg gets to exit, both
    // in milliseconds.
    record_set_stop_limits(200, 300);
    // Frames far larger than the pipe holds; four fill the ring without waiting.
    const int w = 512, h = 512;
    const auto f = Frame(w, h, w * 4, 3);
    ASSERT_EQ(record_frames_due(w, h), 1);
    for (int i = 0; i < RECORD_RING_SLOTS; ++i)
        record_write_frame(f.data(), w, h, w * 4, 30);
    // Real time, because g_now stands still. The script sleeps for 60 s, so finishing within 5 s
    // shows that the limits released Stop.
    const auto before = std::chrono::steady_clock::now();
    const std::string said = Stop();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    EXPECT_LT(took, 5.0);
    EXPECT_NE(said.find("record: ffmpeg stopped reading"), std::string::npos) << said;
    EXPECT_NE(said.find("did not exit within 300 ms and was killed"), std::string::npos) << said;
    EXPECT_EQ(said.find("frames to " + base_ + ".mkv\n"), std::string::npos) << said;
}

// The script takes 4 * 65536 bytes a turn, a quarter of a frame, so four frames need 16 turns and
// about 1.6 s of pauses, twice the 800 ms limit. The limit must therefore restart with progress,
// not cover the whole stop.
TEST_F(RecordTest, StopWaitsForAnFfmpegThatReadsSlowly) {
    setenv("FAKE_FFMPEG_MODE", "slow", 1);
    // Longer in all than the limit (sixteen reads a tenth of a second apart), but never idle for
    // as long, however busy the machine keeps the reader's own processes.
    record_set_stop_limits(800, 5000);
    const int w = 512, h = 512;
    const auto f = Frame(w, h, w * 4, 5);
    ASSERT_EQ(record_frames_due(w, h), 1);
    for (int i = 0; i < RECORD_RING_SLOTS; ++i)
        record_write_frame(f.data(), w, h, w * 4, 1);
    const std::string said = Stop();
    EXPECT_NE(said.find("record: 4 frames to " + base_ + ".mkv\n"), std::string::npos) << said;
    EXPECT_EQ(ReadFile(dir_ / "input").size(), size_t(4) * w * h * 4);
}

TEST_F(RecordTest, WavTracksAndVoiceLog) {
    ASSERT_EQ(record_frames_due(4, 4), 1);
    const int rate = 22050;
    // mix is one second of 4-byte stereo samples and sfx holds 100 of them. The audio calls below
    // take their length in such samples, not in bytes.
    std::vector<uint8_t> mix(size_t(rate) * 4), sfx(400);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = uint8_t(i * 13);
    for (size_t i = 0; i < sfx.size(); ++i)
        sfx[i] = uint8_t(i + 1);
    // Logged times count from the start of the recording: first audio at 40, voice at 40 + 80 =
    // 120, its stop at 120 + 130 = 250.
    g_now += 40;
    record_game_audio(mix.data(), rate / 2, rate);
    record_sfx_audio(sfx.data(), 100, rate);
    // Half a second: the header still says nothing has come.
    EXPECT_EQ(Le32(ReadFile(base_ + ".wav"), 40), 0u);
    record_game_audio(mix.data() + mix.size() / 2, rate / 2, rate);
    // A whole second: the header tells all of it, so a file cut here still plays.
    EXPECT_EQ(Le32(ReadFile(base_ + ".wav"), 40), uint32_t(mix.size()));
    g_now += 80;
    record_voice_start("voices/b01.wav");
    g_now += 130;
    record_voice_stop();
    record_game_audio(mix.data(), 10, rate);
    record_game_audio(mix.data(), 0, rate); // nothing
    Stop();
    record_game_audio(mix.data(), 10, rate); // after the stop: dropped
    record_voice_stop();

    const std::string wav = ReadFile(base_ + ".wav");
    uint8_t header[RECORD_WAV_HEADER_BYTES];
    // The final header also covers the 10 samples (40 bytes) that came after the one-second
    // update, so stopping has to bring it up to date.
    record_wav_header(header, uint32_t(mix.size() + 40), rate);
    EXPECT_EQ(wav.substr(0, 44), std::string(reinterpret_cast<char*>(header), 44));
    ASSERT_EQ(wav.size(), 44 + mix.size() + 40);
    EXPECT_TRUE(
        wav.compare(44, mix.size(), reinterpret_cast<const char*>(mix.data()), mix.size()) == 0);
    const std::string effects = ReadFile(base_ + "-sfx.wav");
    record_wav_header(header, 400, rate);
    EXPECT_EQ(effects, std::string(reinterpret_cast<char*>(header), 44) +
                           std::string(reinterpret_cast<char*>(sfx.data()), 400));
    EXPECT_EQ(ReadFile(base_ + "-voices.txt"), "audio 40\nstart 120 voices/b01.wav\nstop 250\n");
}

} // namespace
