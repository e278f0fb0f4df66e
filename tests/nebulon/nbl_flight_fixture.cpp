/*
 * Sets up and takes down what the flight tests run on, and turns a recorded flight's bytes into
 * something they can check. The window helpers fill and empty a context the caller owns, so each
 * opening is paired with a closing. The stick helpers drive an SDL virtual joystick, from
 * attaching through holding to detaching. The recording helpers are pure functions over bytes: one
 * walk decodes them, and the version 6 rewrite uses the offsets that walk noted.
 */
#include "tests/nebulon/nbl_flight_fixture.h"

#include "flight/mission.h"
#include "flight/objects.h"
#include "nebulon/nbl_demo.h"
#include "nebulon/nbl_renderer.h"
#include "platform/byte_order.h"
#include "platform/demo_window.h"
#include "platform/dib.h"
#include "platform/joystick.h"
#include "platform/win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The window comes first because the renderer is taken from it, and the sprite layer and font are
// made on that renderer. A failed ASSERT returns from this function only, so a caller has to ask
// HasFatalFailure() before going on.
void nbl_test_open_window_context(NblDemoContext* c, const char* title) {
    ASSERT_EQ(demo_window_open(title), 0) << sdl_error_text();
    c->renderer = nbl_window_renderer();
    c->sprite_layer = nbl_create_sprite_layer(c->renderer);
    ASSERT_NE(c->sprite_layer, nullptr) << sdl_error_text();
    ASSERT_EQ(nbl_font_load(c->renderer, &c->font, 10, "."), 0) << sdl_error_text();
    for (auto [name, archive] :
         {std::pair{"CMFs/PCShipV00.CMF", &c->ship}, std::pair{"CMFs/Spaceflight.CMF", &c->space}})
        ASSERT_EQ(cmf_open(nbl_demo_path(".", name).c_str(), archive), 0) << sdl_error_text();
    // One zeroed byte a pixel; the context owns the buffer until the closing helper frees it.
    c->cockpit.length = uint64_t(DEMO_WINDOW_WIDTH) * DEMO_WINDOW_HEIGHT;
    c->cockpit.data = static_cast<uint8_t*>(std::calloc(size_t(c->cockpit.length), 1));
    for (int k = 0; k < 256; ++k)
        c->palette.rgba[4 * k] = uint8_t(k);
}

void nbl_test_restore_game_state() {
    nbl_restore_game_state();
    SetDefaultFramePeriod();
    nbl_restore_ship_classes();
    ResetObjectsState();
    ResetMissionState();
}

// The textures were made on the window's renderer, so they go before the window does. The null
// checks skip a texture that the opening did not reach, and the handles are cleared because the
// context outlives this call.
void nbl_test_close_window_context(NblDemoContext* c) {
    nbl_free_object_sprites();
    if (c->sprite_layer) nbl_texture_destroy(c->sprite_layer);
    if (c->font.texture) nbl_texture_destroy(c->font.texture);
    c->sprite_layer = nullptr;
    c->font.texture = nullptr;
    cmf_close(&c->ship);
    cmf_close(&c->space);
    nbl_blob_free(&c->cockpit);
    demo_window_close();
}

SDL_Joystick* nbl_test_attach_stick(const char* name) {
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        // ADD_FAILURE rather than ASSERT, which cannot be used in a function that returns a value.
        ADD_FAILURE() << SDL_GetError();
        return nullptr;
    }
    joy_ignore_bindings_for_test(1);
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = Uint16(SDL_JOYSTICK_TYPE_FLIGHT_STICK);
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.name = name;
    // This gives a device index, negative on failure, not the lasting instance id.
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    SDL_Joystick* stick = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
    if (!stick) {
        ADD_FAILURE() << SDL_GetError();
        return nullptr;
    }
    // The slots are refreshed only now that the stick exists, so that the active one can be picked
    // from a list that includes it.
    joy_refresh_slots();
    joy_select_active_slot();
    return stick;
}

// Also takes the null of a failed attach: the device part is skipped and the rest is still undone.
void nbl_test_detach_stick(SDL_Joystick* stick) {
    joy_shutdown();
    if (stick) {
        // The id is read while the handle is still open. Device indexes can shift as sticks come
        // and go, so the device to detach is looked up by this id.
        const SDL_JoystickID id = SDL_JoystickInstanceID(stick);
        SDL_JoystickClose(stick);
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    joy_ignore_bindings_for_test(0);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void nbl_test_hold_stick(SDL_Joystick* stick, int x, int y, int buttons) {
    SDL_JoystickSetVirtualAxis(stick, 0, Sint16(x));
    SDL_JoystickSetVirtualAxis(stick, 1, Sint16(y));
    // Buttons left out of the mask are released: 5 holds buttons 0 and 2 and lets 1 and 3 go.
    for (int b = 0; b < 4; ++b)
        SDL_JoystickSetVirtualButton(stick, b, Uint8((buttons >> b) & 1));
    // SDL applies the virtual values only at an update.
    SDL_JoystickUpdate();
}

// On a fault the result keeps the header and the steps decoded before it; the unit being read is
// dropped.
RecordedFlight nbl_test_read_recording(const std::vector<uint8_t>& bytes) {
    RecordedFlight out;
    if (bytes.size() < size_t(RECORDING_HEADER_SIZE_BYTES) ||
        !DecodeRecordingHeader(bytes.data(), &out.header)) {
        out.fault = "no header";
        return out;
    }
    size_t at = RECORDING_HEADER_SIZE_BYTES;
    const size_t rest = STEP_RECORD_SIZE_BYTES + STEP_INPUT_BLOCK_SIZE_BYTES;
    // Bytes that end exactly after a step leave the loop with no fault and closed still false.
    while (at < bytes.size()) {
        RecordedUnit unit;
        unit.at = uint32_t(at);
        if (bytes.size() - at < size_t(STEP_EVENTS_HEADER_BYTES) ||
            !DecodeStepEventsHeader(bytes.data() + at, &unit.head)) {
            out.fault = "no events block at byte " + std::to_string(at);
            return out;
        }
        at += STEP_EVENTS_HEADER_BYTES;
        // Compared with the bytes left, so no event is decoded past the end.
        if (bytes.size() - at < size_t(unit.head.count) * STEP_EVENT_BYTES) {
            out.fault = "events cut short";
            return out;
        }
        for (int i = 0; i < unit.head.count; ++i, at += STEP_EVENT_BYTES) {
            StepEvent e{};
            DecodeStepEvent(bytes.data() + at, &e);
            unit.events.push_back(e);
        }
        // The closing block has no step after it. Trailing bytes set a fault, but closed stays
        // true and the closing events are kept.
        if (unit.head.kind == STEP_KIND_END) {
            out.closed = true;
            out.closing = unit.events;
            if (at != bytes.size()) out.fault = "bytes after the closing events";
            return out;
        }
        // The size test comes first, so the decoders run only when both the record and the input
        // block are there in full.
        if (bytes.size() - at < rest || !DecodeStepRecord(bytes.data() + at, &unit.record) ||
            !DecodeStepInputBlock(bytes.data() + at + STEP_RECORD_SIZE_BYTES, &unit.input_step,
                                  unit.input)) {
            out.fault = "no step after the events at byte " + std::to_string(unit.at);
            return out;
        }
        at += rest;
        out.steps.push_back(unit);
    }
    return out;
}

std::vector<int> nbl_test_event_codes(const RecordedFlight& flight) {
    std::vector<int> codes;
    for (const RecordedUnit& unit : flight.steps)
        for (const StepEvent& e : unit.events)
            codes.push_back(e.code);
    for (const StepEvent& e : flight.closing)
        codes.push_back(e.code);
    return codes;
}

// Only the steps the walk decoded are copied, so the closing block is left out too.
std::vector<uint8_t> nbl_test_as_version_6(const std::vector<uint8_t>& bytes) {
    const RecordedFlight flight = nbl_test_read_recording(bytes);
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + RECORDING_HEADER_SIZE_BYTES);
    write_le32(out.data() + 4, RECORDING_VERSION_STEP_INPUT);
    const size_t rest = STEP_RECORD_SIZE_BYTES + STEP_INPUT_BLOCK_SIZE_BYTES;
    for (const RecordedUnit& unit : flight.steps) {
        // The step's record starts after its events header and events: with two events, 16 bytes
        // past the header.
        const size_t from = unit.at + STEP_EVENTS_HEADER_BYTES + unit.events.size() * 8;
        out.insert(out.end(), bytes.begin() + long(from), bytes.begin() + long(from + rest));
    }
    return out;
}
