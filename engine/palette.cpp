/*
 * Loads the palette from a file and runs palette fades: a picture into one colour, or a new
 * picture out of one. Both fades list the palette entries that are not black, put their colours in
 * arrays of three values per entry, and call FadeColorsStep until it returns 0, showing the
 * palette after each step. The stepper keeps its progress in s_fade between calls, so one fade has
 * to run to its end before another starts.
 */
#include "engine/palette.h"

#include "engine/memory.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/dib.h"
#include "platform/paths.h"
#include "platform/win32.h"

#include <cstdio>

namespace {

// A count of zero still asks for one element, so an empty colour list is not mistaken for a failed
// allocation.
template <class T> T* take_block(int count) {
    return static_cast<T*>(AllocMem(uint32_t(count > 0 ? count : 1) * sizeof(T), 0));
}

} // namespace

int LoadPaletteFile(const char* path) {
    if (!path) return 0;
    uint8_t* block = static_cast<uint8_t*>(AllocMem(768, 0));
    if (!block) return 0;
    char name[4096];
    FILE* file = nullptr;
    // A path too long for the buffer leaves file null and takes the same exit as a file that does
    // not open.
    if (copy_string_if_fits(path, name, sizeof name)) file = OpenDataFile(name, "rb");
    if (!file) {
        FreeMem(block);
        return 0;
    }
    // A short file leaves the rest of the zero-filled block black.
    if (std::fseek(file, 48, SEEK_SET) == 0) {
        const size_t got = std::fread(block, 1, 768, file);
        (void)got;
    }
    SetPaletteRGB(block);
    std::fclose(file);
    FreeMem(block);
    return 1;
}

// Writes the indices of entries with a non-zero red, green or blue to out in ascending order and
// returns how many. The viewport is not consulted: the list comes from the palette, not from the
// pixels drawn. out must have room for count bytes.
int ListNonBlackColors(const Viewport*, uint8_t* out, int count) {
    if (!out || count <= 0) return 0;
    uint8_t* marked = take_block<uint8_t>(count);
    if (!marked) return 0;
    // Entries past the scratch array's end cannot be marked.
    const int entries = count < PALETTE_ENTRIES ? count : PALETTE_ENTRIES;
    for (int n = 0; n < entries; ++n) {
        const uint8_t* e = DIBpalette + 4 * n;
        if (e[0] || e[1] || e[2]) marked[n] = 1;
    }
    int found = 0;
    for (int n = 0; n < entries; ++n)
        if (marked[n]) out[found++] = uint8_t(n);
    FreeMem(marked);
    return found;
}

namespace {

// One fade at a time, as the game runs them.
struct FadeState {
    // True while no fade is running; the next FadeColorsStep call then allocates and fills the
    // arrays.
    bool set_up = true;
    int32_t* step = nullptr;
    int32_t* distance = nullptr;
    int32_t* accumulator = nullptr;
    // The largest distance of the values in the fade; it sets the number of steps and is the
    // threshold the accumulators are compared with.
    int32_t dmax = 0;
    int32_t steps_left = 0;
};
FadeState s_fade;

// Serves both the normal end of a fade and a setup that got only some of its blocks. Setting
// set_up again lets the next call start a new fade.
void finish_fade() {
    FreeAndClear(&s_fade.step);
    FreeAndClear(&s_fade.distance);
    FreeAndClear(&s_fade.accumulator);
    s_fade.set_up = true;
}

} // namespace

// Spreads moves of 4 evenly, as a line-drawing error term does, so that values with different
// distances finish together. Targets are read only in the first call; later calls use the stored
// arrays without checking the arguments, so the same values and count must be passed until it
// returns 0.
int FadeColorsStep(int16_t* values, const int16_t* targets, int count) {
    if (s_fade.set_up) {
        if (count <= 0 || !values || !targets) return 0;
        s_fade.step = take_block<int32_t>(count);
        s_fade.distance = take_block<int32_t>(count);
        s_fade.accumulator = take_block<int32_t>(count);
        if (!s_fade.step || !s_fade.distance || !s_fade.accumulator) {
            finish_fade();
            return 0;
        }
        s_fade.dmax = 0;
        for (int i = 0; i < count; ++i) {
            const int32_t difference = int32_t(values[i]) - targets[i];
            s_fade.step[i] = difference < 0 ? 4 : -4;
            s_fade.distance[i] = difference < 0 ? -difference : difference;
            if (s_fade.distance[i] > s_fade.dmax) s_fade.dmax = s_fade.distance[i];
        }
        for (int i = 0; i < count; ++i)
            s_fade.accumulator[i] = s_fade.dmax / 4;
        s_fade.steps_left = s_fade.dmax / 4;
        s_fade.set_up = false;
    }
    // The call that finds no steps left changes no value; it frees the arrays and returns 0, which
    // ends the caller's loop. Equal values and targets give dmax 0 and come here at once.
    if (s_fade.steps_left == 0) {
        finish_fade();
        return 0;
    }
    --s_fade.steps_left;
    // With distances 40 and 20, dmax is 40, there are 10 steps and both accumulators start at 10.
    // The first value goes to 50, passes 40 and moves in each step, 40 in total; the second goes
    // to 30, then 50, and moves in every other step, 20 in total.
    for (int i = 0; i < count; ++i) {
        s_fade.accumulator[i] += s_fade.distance[i];
        if (s_fade.accumulator[i] > s_fade.dmax) {
            s_fade.accumulator[i] -= s_fade.dmax;
            values[i] = int16_t(values[i] + s_fade.step[i]);
        }
    }
    return 1;
}

void FadePictureToColor(const Viewport* viewport, int colour) {
    if (display_mode != DISPLAY_MODE_VGA) return;
    uint8_t* listed = take_block<uint8_t>(PALETTE_ENTRIES);
    if (!listed) return;
    const int count = ListNonBlackColors(viewport, listed, PALETTE_ENTRIES);
    int16_t* current = take_block<int16_t>(count * 3);
    int16_t* target = take_block<int16_t>(count * 3);
    if (!current || !target) {
        FreeMem(listed);
        FreeMem(current);
        FreeMem(target);
        return;
    }
    int16_t to[3] = {0, 0, 0};
    GetPaletteColor(colour, to);
    // The starting colours are read before the loop below begins to overwrite the palette.
    for (int i = 0; i < count; ++i) {
        GetPaletteColor(listed[i], current + 3 * i);
        for (int c = 0; c < 3; ++c)
            target[3 * i + c] = to[c];
    }
    while (FadeColorsStep(current, target, count * 3)) {
        // Rebuilt from zero in each step: entries not listed were black already and stay so.
        uint8_t rgb[768] = {};
        for (int i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c)
                rgb[3 * listed[i] + c] = uint8_t(current[3 * i + c]);
        SetPaletteRGB(rgb);
    }
    FreeMem(listed);
    FreeMem(current);
    FreeMem(target);
    DIBmarkDirty();
    DIBslamReal();
}

void FadeInViewport(const Viewport* source, const Viewport* destination) {
    if (display_mode != DISPLAY_MODE_VGA) {
        CopyViewport(source, destination);
        DIBmarkDirty();
        DIBslamReal();
        return;
    }
    uint8_t* listed = take_block<uint8_t>(PALETTE_ENTRIES);
    if (!listed) return;
    const int count = ListNonBlackColors(source, listed, PALETTE_ENTRIES);
    int16_t* target = take_block<int16_t>(count * 3);
    int16_t* current = take_block<int16_t>(count * 3);
    if (!target || !current) {
        FreeMem(listed);
        FreeMem(target);
        FreeMem(current);
        return;
    }
    // The picture's real colours must be saved here, before the listed entries are overwritten
    // with the start colour.
    for (int i = 0; i < count; ++i)
        GetPaletteColor(listed[i], target + 3 * i);
    int16_t start[3] = {0, 0, 0};
    // The fade starts from the colour at the destination's top left corner; a negative result from
    // ReadPixel falls back to entry 0.
    const int pixel = destination ? ReadPixel(destination, destination->left, destination->top) : 0;
    GetPaletteColor(pixel >= 0 ? pixel : 0, start);
    for (int i = 0; i < count; ++i) {
        DIBsetPaletteEntry(listed[i], start);
        for (int c = 0; c < 3; ++c)
            current[3 * i + c] = start[c];
    }
    // The single-colour palette is put out before the picture is copied, so the picture does not
    // flash up in its final colours.
    SyncDisplay();
    DIBramPalette();
    CopyViewport(source, destination);
    DIBmarkDirty();
    DIBslamReal();
    while (FadeColorsStep(current, target, count * 3)) {
        for (int i = 0; i < count; ++i)
            DIBsetPaletteEntry(listed[i], current + 3 * i);
        SyncDisplay();
        DIBramPalette();
    }
    FreeMem(listed);
    FreeMem(target);
    FreeMem(current);
    DIBmarkDirty();
    DIBslamReal();
}

// Every global of this module back to its start value, so that one test cannot leave state
// for the next.
void ResetPaletteState() {
    // A fade left running keeps its buffers; a fresh process has none.
    finish_fade();
    // Must follow finish_fade, as this assignment wipes the pointers it frees through.
    s_fade = FadeState{};
}
