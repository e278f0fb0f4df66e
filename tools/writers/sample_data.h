// The original sample data set: a small data folder in the layout of the game's disc (SR1 with
// GAMEDAT, STREAMS and SR1.EXE), written from our own writers. Everything in it is ours and
// drawn by code. `sr1-sample-data DIR` writes it to DIR/SR1.
//
// The set is composed by steps, each adding its files; a new kind of sample file is one more
// step in the list in sample_compose. A step that adds a container gives it a game file index,
// and INSTALL.DAT, written last, lists them all.
#pragma once

#include "tools/writers/install_writer.h"
#include "tools/writers/packet_writer.h"
#include "tools/writers/palette_writer.h"
#include "tools/writers/writer_io.h"

#include <map>
#include <string>
#include <vector>

constexpr const char* SAMPLE_GAME_FOLDER = "SR1";
constexpr const char* SAMPLE_DATA_FOLDER = "GAMEDAT";
constexpr const char* SAMPLE_STREAMS_FOLDER = "STREAMS";
constexpr int SAMPLE_DISKS = 5; // markers DISK.001 to DISK.005, as on the disc
constexpr int SAMPLE_PICTURE_WIDTH = 320;
constexpr int SAMPLE_PICTURE_HEIGHT = 200;
// The container of the drawn pictures and its game file index (no game code reads index 7).
constexpr int SAMPLE_PICTURES_FILE = 7;
constexpr const char* SAMPLE_PICTURES_NAME = "PICTURES.PAK";

struct SampleData {
    std::map<std::string, Bytes> files; // by path under SR1, e.g. "GAMEDAT/GAME.PAL"
    std::vector<std::string> folders;   // made even when empty
    std::vector<InstallRecord> install; // INSTALL.DAT's records, one per container
    PaletteRgb palette;                 // the palette the art is drawn for
};

// Adds a file under SR1; false when the path is taken.
bool sample_put_file(SampleData& set, const std::string& path, const Bytes& data,
                     std::string* error);
// Adds GAMEDAT/<name> built from `packet` and its INSTALL.DAT record for `file`; false when
// the file index or name is taken or the container cannot be built.
bool sample_put_container(SampleData& set, int file, const std::string& name,
                          const PacketWriter& packet, std::string* error, int disk = 1);

// The steps.
bool sample_add_palette(SampleData& set, std::string* error);  // GAMEDAT/GAME.PAL
bool sample_add_pictures(SampleData& set, std::string* error); // PICTURES.PAK, LZW-packed
// INSTALL.DAT, the disk markers, STREAMS and SR1.EXE; runs after every other step.
bool sample_add_install_files(SampleData& set, std::string* error);

// The palette: index 0 black; 1..15 greys; then fifteen hue ramps of 16 shades (index
// 16 r + s, dark to light); 191, the space view's clear colour, black; 255 magenta, so that
// drawing with the shapes' transparent index shows.
PaletteRgb sample_palette();
// 320 x 200 pictures of palette indices.
Bytes sample_picture_test_card();
Bytes sample_picture_starfield();

// Every step in order.
bool sample_compose(SampleData& set, std::string* error);
// Writes the composed set into dir/SR1.
bool sample_write(const SampleData& set, const std::string& dir, std::string* error);
// Composes and writes.
bool sample_data_write(const std::string& dir, std::string* error);
