// The rooms' and saved games' tests: a small data folder (the rooms' art, the campaign and
// mission files), the screen on a hidden window, block fonts whose glyphs tell their character,
// and a script of input events handed to the game one at a time as its waits pump.
#pragma once

#include "audio/audio_services.h"
#include "campaign/saved_games.h"
#include "engine/popup.h"
#include "platform/clock_state.h"
#include "platform/event_queue.h"
#include "platform/events.h"
#include "tests/engine/raster_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/packet_writer.h"
#include "tools/writers/sample_barracks.h"
#include "tools/writers/sample_boot.h"
#include "tools/writers/sample_flight_art.h"
#include "tools/writers/sample_missions.h"
#include "tools/writers/sample_scenes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>


// One input event of a script.
struct ScriptEvent {
    // GAME_EVENT_KEY_DOWN, GAME_EVENT_BUTTON_DOWN, GAME_EVENT_POINTER_MOTION, or SCRIPT_QUIET
    int16_t type;
    int16_t x, y, code;
};
// No input for `code` ticks: a scene that reads every key as it comes plays out on its timers.
constexpr int16_t SCRIPT_QUIET = 0;
inline ScriptEvent Quiet(int ticks) {
    return {SCRIPT_QUIET, 0, 0, int16_t(ticks)};
}
inline ScriptEvent Click(int x, int y) {
    return {GAME_EVENT_BUTTON_DOWN, int16_t(x), int16_t(y), 0};
}
// A key by the code the reader sees: XT codes in the room, virtual-key codes (the character)
// in the Y/N questions and the name entry.
inline ScriptEvent Key(int code) {
    return {GAME_EVENT_KEY_DOWN, 0, 0, int16_t(code)};
}
inline std::vector<ScriptEvent> Typed(const std::string& text) {
    std::vector<ScriptEvent> keys;
    for (char c : text)
        keys.push_back(Key(c));
    return keys;
}

// The script runs from the event pump: whenever the game's queue is empty, the next event is
// posted. It starts once the event manager is switched on (the room flushes the queue before
// that). A script that runs out answers Escape and clicks the hangar door until the room ends,
// so a wrong turn fails the test instead of hanging it.
class EventScript {
  public:
    static inline std::vector<ScriptEvent> events;
    static inline size_t next = 0;
    static inline int overrun = 0;
    static inline std::vector<std::string> messages; // the message boxes presented, in order
    static inline int first_x = -1, first_y = -1;    // the pointer when the script started
    static inline int32_t quiet_until = -1;           // the tick a quiet entry ends at

    static void Reset() {
        events.clear();
        next = 0;
        overrun = 0;
        messages.clear();
        first_x = first_y = -1;
        quiet_until = -1;
    }
    static void Pump() {
        if (!bEventManagerOn) return;
        if (first_x < 0) {
            first_x = mouseCursor.x;
            first_y = mouseCursor.y;
        }
        if (QueuedEventCount() != 0) return;
        if (next < events.size() && events[next].type == SCRIPT_QUIET) {
            if (quiet_until < 0) quiet_until = nTimerTicks + events[next].code;
            if (nTimerTicks < quiet_until) return;
            quiet_until = -1;
            ++next;
        }
        if (next < events.size()) {
            const ScriptEvent& e = events[next++];
            PostEvent(e.type, e.x, e.y, e.code, e.type == GAME_EVENT_BUTTON_DOWN, 0);
            return;
        }
        if (++overrun > 1000) std::abort();
        bCampaignActive = 1;
        if (overrun % 2)
            PostEvent(GAME_EVENT_KEY_DOWN, 0, 0, 27, 0, 0);
        else
            PostEvent(GAME_EVENT_BUTTON_DOWN, 300, 60, 0, 1, 0);
    }
};

constexpr int kGlyphShift = 128; // the block fonts' pixels: the character + 128

class RoomTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        clock_reset_for_test(1, 1000);
        SampleData set;
        std::string error;
        // The missions take a while to write: only the locker reads them.
        // The bar's star field takes the space sprites. The fonts the rooms free and load again
        // are block fonts in the font file; the killboard's is narrower.
        PacketWriter fonts;
        for (int font = 0; font < 4; ++font)
            packet_add_stored(fonts, WriteFont(BlockFont(font == 3 ? 6 : 10, 8, kGlyphShift)));
        ASSERT_TRUE(sample_put_container(set, SAMPLE_FONT_FILE, SAMPLE_FONT_NAME, fonts, &error));
        ASSERT_TRUE(sample_add_rooms(set, &error) && sample_add_campaign(set, &error) &&
                    sample_add_flight_scene(set, &error) &&
                    (!WithMissions() || sample_add_missions(set, &error)) &&
                    (!WithScenes() || sample_add_scenes(set, &error)) &&
                    sample_add_install_files(set, &error) && sample_write(set, dir_.path(), &error))
            << error;
        cd_ = std::make_unique<ScopedChdir>(dir_ / "SR1/GAMEDAT");
        install_ = ReadFile("INSTALL.DAT");
        pFileTable = BuildFileTable(reinterpret_cast<const uint8_t*>(install_.data()),
                                    install_.size(), table_);
        ASSERT_NE(pFileTable, nullptr);
        font1_ = std::make_unique<CachedFont>(1, WriteFont(BlockFont(10, 8, kGlyphShift)));
        base_ = defaultTextWindow;
        SetTextWindow(&base_);
        bEventManagerRunning = 1;
        EventScript::Reset();
        events_set_audio_hook(EventScript::Pump);
        dib_set_audio_hooks(NoteMessageBox, nullptr);
        standin_log_begin();
    }
    void TearDown() override {
        standin_log_end();
        audio_register_hooks();
        CloseMessageBox();
        FreeSlotLabels();
        SetTextWindow(&base_);
        font1_.reset();
        for (int font : {0, 2, 3})
            FreeFont(font);
        if (sceneViewport.owned_buffer) free_viewport(&sceneViewport);
        pFileTable = nullptr;
        cd_.reset();
        ScreenTest::TearDown();
    }

    virtual bool WithMissions() const { return false; }
    // The bar's talks read the scene file.
    virtual bool WithScenes() const { return false; }
    // The events the game reads from now on, the first once the event manager is on.
    void Script(std::vector<ScriptEvent> events) { EventScript::events = std::move(events); }
    bool ScriptDone() const {
        return EventScript::next == EventScript::events.size() && EventScript::overrun == 0;
    }
    // The live campaign as a new one starts it.
    void StartCampaign() {
        ResetPilotRoster();
        bCampaignActive = 1;
    }
    int Calls(const std::string& name) const {
        int n = 0;
        for (const std::string& call : standin_log_calls())
            n += call == name;
        return n;
    }
    std::string SaveFile() const { return ReadFile(SAVE_FILE_NAME); }
    std::string GameName(int slot) const {
        const std::string bytes = SaveFile();
        if (bytes.size() < size_t((slot + 1) * SAVE_SLOT_BYTES)) return "?";
        return std::string(bytes.c_str() + slot * SAVE_SLOT_BYTES);
    }
    bool SlotUsed(int slot) const {
        const std::string bytes = SaveFile();
        return bytes.size() == size_t(SAVE_FILE_BYTES) &&
               bytes[size_t(slot * SAVE_SLOT_BYTES + 17)] != 0;
    }

  private:
    // The text of the message box at each present, as the block font shows it.
    static void NoteMessageBox() {
        if (!pMessageBox || !pMessageBox->save.owned_buffer) return;
        const ScreenRect r = pMessageBox->rect;
        const uint8_t* screen = DIBgetBits();
        std::string text;
        int first = -1;
        const int y = r.top + 6;
        for (int x = r.left + 1; x < r.right; ++x) {
            const int c = screen[y * FRAME_WIDTH + x] - kGlyphShift;
            const bool glyph = c > 32 && c < 127;
            if (first < 0 && glyph) first = x;
            if (first >= 0 && (x - first) % 10 == 0) text += glyph ? char(c) : ' ';
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        EventScript::messages.push_back(text);
    }

    TempDir dir_;
    std::unique_ptr<ScopedChdir> cd_;
    std::string install_;
    FileTableEntry table_[FILE_TABLE_RECORDS];
    std::unique_ptr<CachedFont> font1_;
    TextWindow base_ = defaultTextWindow;
};
