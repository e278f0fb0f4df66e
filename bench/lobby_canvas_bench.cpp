// The co-op lobby screen's canvas drawn at 1920 x 1080: its busiest page (the wing of four
// pilots, seen by the host, a message showing) drawn from the backdrop and turned to straight
// alpha for the presenter, beside the floor every drawing pays (the backdrop copied and turned
// to straight alpha), in alternating rounds in one process, from this thread's CPU time. The
// share of a 60 Hz frame the drawing takes is the figure.
#include "bench/interleaved.h"
#include "coop/coopnet_state.h"
#include "coop/lobby_draw.h"
#include "coop/lobby_screen.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int kRounds = 12;
constexpr int kCalls = 4;
constexpr double kFrameS = 1.0 / 60.0;

void Say(const char* message) {
    coopnet_handle_lobby_message(message);
}

void BM_LobbyCanvasAt1080p(benchmark::State& state) {
    ResetLobbyScreenState();
    ResetLobbyDrawState();
    coopnet_reset_state("Maverick");
    g_coopnet.lobby_state = COOPNET_IN_LOBBY;
    Say(R"({"t":"hosted","code":"QDEDKXRA","seat":0})");
    Say(R"({"t":"players","mission":"Vega, mission 1","state":"open","players":[)"
        R"({"seat":0,"name":"Maverick","ready":true},{"seat":1,"name":"Red Baron","ready":true},)"
        R"({"seat":2,"name":"Nova-Seven","ready":false},{"seat":3,"name":"Ghost","ready":true}]})");
    for (int seat = 1; seat < COOPNET_SEATS; ++seat)
        g_coopnet.links[seat].link_state = seat == 2 ? COOPNET_LINKING : COOPNET_DIRECT;
    lobby_update();
    LobbyCanvas* canvas = lobby_screen_canvas();
    if (!lobby_canvas_prepare(canvas, 1920, 1080)) {
        state.SkipWithError("the canvas could not be made (fonts?)");
        return;
    }
    lobby_draw_page(canvas); // the glyphs rendered once, as after the screen's first drawing
    auto page = [&](int) {
        lobby_draw_page(canvas);
        lobby_canvas_present(canvas);
        benchmark::DoNotOptimize(canvas->output.data());
    };
    auto floor = [&](int) {
        std::memcpy(canvas->pixels.data(), canvas->backdrop.data(), canvas->pixels.size());
        lobby_canvas_present(canvas);
        benchmark::DoNotOptimize(canvas->output.data());
    };
    for (auto _ : state) {
        const InterleavedTimes t =
            MeasureInterleaved(page, floor, kRounds, kCalls, BenchClock::ThreadCpu);
        state.SetIterationTime(t.measured_s);
        ReportInterleaved(state, t, "wing_page",
                          "the backdrop alone copied and handed over at the same size");
        state.counters["share_of_60hz_frame"] = t.measured_s / kFrameS;
    }
    ResetLobbyScreenState();
    ResetLobbyDrawState();
    coopnet_reset_state("");
    g_coopnet.lobby_state = COOPNET_OFF;
}
BENCHMARK(BM_LobbyCanvasAt1080p)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
