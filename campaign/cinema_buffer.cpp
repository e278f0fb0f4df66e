// The cinema buffer the scenes draw into: a 320 x 128 picture of its own that is copied onto
// rows 24..151 of the screen, and the scenes' text window below it.
#include "campaign/cinematics.h"

#include "engine/colors.h"
#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/text.h"
#include "engine/viewport.h"
#include "platform/dib.h"

namespace {

constexpr int kCinemaRows = 128;
constexpr int kScreenTop = 24;
constexpr int kTextTop = 152; // the subtitles print at row 160, below the picture
constexpr int kCaptionY = 160;
constexpr int kSceneFont = 0;

int16_t g_open = 0;
Viewport g_text_viewport = {};
TextWindow g_text_window = {};
char g_text_buffer[256];

} // namespace

// Opening clears the whole picture before narrowing the screen's clip to rows 24..151 (24 + 128 -
// 1), so the later copy lands between the two bars. A buffer still owned from an earlier scene is
// freed first, which makes a second open without a close harmless. A failed allocation ends the
// game.
void OpenCinemaBuffer() {
    FillViewport(&dibViewport, cBackgroundColour);
    SetViewportClip(&dibViewport, 0, kScreenTop, FRAME_WIDTH - 1, kScreenTop + kCinemaRows - 1);
    if (sceneViewport.owned_buffer) free_viewport(&sceneViewport);
    SetViewportClip(&sceneViewport, 0, 0, FRAME_WIDTH - 1, kCinemaRows - 1);
    if (!alloc_viewport(&sceneViewport, cBackgroundColour, 0)) {
        char text[512];
        FormatPacketError(text, sizeof text, "allocating", "the cinema buffer", 0, 0,
                          FRAME_WIDTH * kCinemaRows, 0, "AB");
        FatalError("%s", text);
    }
    g_open = 1;
}

// The screen's clip goes back to the full frame here; without it later drawing would stay confined
// to the picture rows.
void CloseCinemaBuffer() {
    if (sceneViewport.owned_buffer) free_viewport(&sceneViewport);
    SetViewportClip(&dibViewport, 0, 0, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    g_open = 0;
}

// The flag alone is not enough: the buffer also has to be still owned by the scene viewport.
int CinemaBufferIsOpen() {
    return g_open && sceneViewport.owned_buffer != nullptr;
}

void PresentCinemaBuffer() {
    // Without a picture or a screen (a scene played headless) there is nothing to copy.
    if (!sceneViewport.pixels || !dibViewport.pixels) return;
    SyncDisplay();
    CopyViewport(&sceneViewport, &dibViewport);
    if (bShowMemoryStats) DrawMemoryStats();
    DIBslamReal();
}

void SetCinemaTextWindow() {
    // The text window works on its own copy of the screen viewport, because the screen's clip ends
    // at row 151 while a scene is open and would cut off the subtitles.
    g_text_viewport = dibViewport;
    SetViewportClip(&g_text_viewport, 0, kTextTop, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    g_text_window = defaultTextWindow;
    g_text_window.viewport = &g_text_viewport;
    g_text_window.justification = TEXT_CENTRED;
    SetWindowBuffer(&g_text_window, g_text_buffer, sizeof g_text_buffer);
    SetWindowFont(&g_text_window, kSceneFont, acColorIndex[0], cBackgroundColour);
    SetTextWindow(&g_text_window);
}

void ClearCinemaTextWindow() {
    if (!dibViewport.pixels) return;
    // A copy takes the text clip, so the screen keeps its picture clip.
    Viewport strip = dibViewport;
    SetViewportClip(&strip, 0, kTextTop, FRAME_WIDTH - 1, FRAME_HEIGHT - 1);
    FillViewport(&strip, cBackgroundColour);
}

void FreeSceneFont() {
    // The window that names this font is replaced before the font is freed, so no later print goes
    // through it.
    if (pCurrentTextWindow == &g_text_window) SetTextWindow(&screenTextWindow);
    FreeFont(kSceneFont);
}

void ShowMovieCaption(const char* text) {
    // A movie can run inside a scene that has its own text window, so the current one is
    // remembered and set again after the caption.
    TextWindow* before = pCurrentTextWindow;
    SetCinemaTextWindow();
    // The movie shows through the cleared rows; the caption lies over it.
    if (g_text_viewport.pixels) FillViewport(&g_text_viewport, cBackgroundColour);
    if (text && *text) PrintBuffered("%X%Y%s%P", 0, kCaptionY, text);
    if (before) SetTextWindow(before);
}

void ShowMovieTitle(const char* text) {
    // With a cinema buffer the title is drawn there and then copied to the screen; without one it
    // goes straight to the screen. An empty or null text leaves just the cleared picture.
    const bool back_buffer = sceneViewport.pixels != nullptr;
    const Viewport* canvas = back_buffer ? &sceneViewport : &dibViewport;
    if (!canvas->pixels) return;
    FillViewport(canvas, cBackgroundColour);
    if (text && *text) DrawBigTextCentered(canvas, text);
    if (back_buffer && dibViewport.pixels) CopyViewport(&sceneViewport, &dibViewport);
}

void ResetCinemaBufferState() {
    g_open = 0;
    g_text_viewport = {};
    g_text_window = {};
    g_text_buffer[0] = 0;
}
