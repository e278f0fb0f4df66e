// The HD movies the campaign's scenes ask for, noted in the stand-in log as "movie <file>" in
// call order with the stand-ins. No movie is ever there, so each scene goes on to play its
// drawn version, as it does without a pack.
#pragma once

#include "platform/standin_log.h"
#include "render/cutscene_player.h"
#include "render/hd_assets.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <string>

class MovieLookups {
  public:
    MovieLookups() {
        io_ = *cutscene_player_game_io();
        io_.can_show = [] { return 1; }; // as a presenter that shows pictures would answer
        cutscene_player_set_io(&io_);
        if (const char* folder = std::getenv("SR1_PRISM_CUTSCENES")) saved_ = folder, had_ = true;
        unsetenv("SR1_PRISM_CUTSCENES");
        hd_assets_set_folders((empty_.path() + "/bin/").c_str(), "");
        hd_assets_set_lookup_observer(Note);
    }
    ~MovieLookups() {
        hd_assets_set_lookup_observer(nullptr);
        hd_assets_reset_state();
        if (had_) setenv("SR1_PRISM_CUTSCENES", saved_.c_str(), 1);
        cutscene_player_set_io(nullptr);
    }
    MovieLookups(const MovieLookups&) = delete;
    MovieLookups& operator=(const MovieLookups&) = delete;

  private:
    static void Note(const char* file) {
        const std::string name = file;
        if (name.ends_with(".mp4")) standin_note(("movie " + name).c_str());
    }
    CutscenePlayerIo io_{};
    TempDir empty_;
    std::string saved_;
    bool had_ = false;
};
