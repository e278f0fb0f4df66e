#include "tests/support/game_state_fixture.h"
#include "tools/writers/sample_flight_art.h"

#include "engine/memory.h"
#include "engine/packet.h"
#include "engine/shape.h"
#include "flight/ship_upkeep.h"
#include "flight/cockpit.h"
#include "flight/space_scene.h"
#include "tests/support/sample_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A shape entry in a tagged block, as the packet loaders hand it over.
class TaggedShape {
  public:
    explicit TaggedShape(const Bytes& bytes) {
        block_ = static_cast<uint8_t*>(AllocMem(uint32_t(bytes.size()), MEM_TAGGED));
        std::memcpy(block_, bytes.data(), bytes.size());
    }
    ~TaggedShape() { FreeMem(block_); }
    const Shape* get() const { return reinterpret_cast<const Shape*>(block_); }

  private:
    uint8_t* block_;
};

// The stored bytes of an entry, unpacked when it is LZW-packed.
Bytes EntryBytes(const PacketWriter& packet, int entry) {
    Bytes container;
    EXPECT_TRUE(packet_build(packet, &container));
    uint8_t* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(packet_extract_entry(container.data(), container.size(), entry, &data, &size), 1);
    Bytes out(data, data + size);
    std::free(data);
    return out;
}

using SampleFlightArt = GameStateTest;

TEST_F(SampleFlightArt, CockpitWindowsReadBackThroughTheGamesReader) {
    for (int type = 0; type < SAMPLE_COCKPIT_TYPES; ++type) {
        const auto written = sample_cockpit_windows(type);
        const Bytes entry = cockpit_windows_entry(written);
        ViewWindow read[COCKPIT_WINDOW_COUNT];
        std::vector<ViewSpan> spans(entry.size() / 6 + 4);
        char why[160] = "";
        ASSERT_EQ(ReadCockpitWindows(entry.data(), entry.size(), read, spans.data(), spans.size(),
                                     why, sizeof why),
                  1)
            << type << ": " << why;
        for (int i = 0; i < COCKPIT_WINDOW_COUNT; ++i) {
            const CockpitWindowRecord& w = written[size_t(i)];
            EXPECT_EQ(read[i].width, w.width);
            EXPECT_EQ(read[i].height, w.height);
            EXPECT_EQ(read[i].left, w.left);
            EXPECT_EQ(read[i].top, w.top);
            ASSERT_EQ(size_t(read[i].span_count), w.spans.size());
            for (size_t k = 0; k < w.spans.size(); ++k) {
                EXPECT_EQ(read[i].spans[k].x, w.spans[k].x);
                EXPECT_EQ(read[i].spans[k].y, w.spans[k].y);
                EXPECT_EQ(read[i].spans[k].length, w.spans[k].length);
            }
        }
    }
}

// The message line prints into the space view, which shows only through the front window: no
// strut may split the window on the rows of its first line (the centre's letters were cut).
TEST_F(SampleFlightArt, TheFrontWindowIsOpenInOnePieceOnTheMessageLinesRows) {
    constexpr int kLineRows = 9;
    for (int type = 0; type < SAMPLE_COCKPIT_TYPES; ++type) {
        const CockpitWindowRecord front = sample_cockpit_windows(type)[0];
        const int top = kMessageLinePosition[type][1];
        for (int y = top; y < top + kLineRows; ++y) {
            int runs = 0;
            for (const CockpitWindowSpan& s : front.spans)
                runs += s.y == y;
            EXPECT_LE(runs, 1) << "cockpit type " << type << ", row " << y;
        }
    }
}

// Each picture is opaque exactly where its window is not.
TEST_F(SampleFlightArt, CockpitPicturesLeaveTheirWindowsOpen) {
    for (int type = 0; type < SAMPLE_COCKPIT_TYPES; ++type) {
        PacketWriter packet;
        ASSERT_TRUE(sample_cockpit_packet(type, &packet, nullptr));
        ASSERT_EQ(packet.entries.size(), size_t(SAMPLE_COCKPIT_ENTRIES));
        const auto windows = sample_cockpit_windows(type);
        for (int view = 0; view < 4; ++view) {
            TaggedShape picture(EntryBytes(packet, view));
            int open = 0;
            for (const CockpitWindowSpan& s : windows[size_t(view)].spans)
                open += s.length;
            EXPECT_EQ(CountShapeFramePixels(picture.get(), 0), 320 * 200 - open)
                << type << " " << view;
        }
        TaggedShape weapons(EntryBytes(packet, COCKPIT_ENTRY_WEAPONS));
        // The outline, two icons per weapon row and the nine component marks.
        EXPECT_EQ(GetShapeFrameCount(weapons.get()), SAMPLE_WEAPON_FRAMES);
    }
}

// Every frame of the weapons page reads back with its own marker at its picture's top-left
// corner and something drawn besides, as the page's and the damage report's tables use them.
TEST_F(SampleFlightArt, WeaponsPageFramesCarryTheirOwnMarkers) {
    PacketWriter packet;
    ASSERT_TRUE(sample_cockpit_packet(0, &packet, nullptr));
    TaggedShape weapons(EntryBytes(packet, COCKPIT_ENTRY_WEAPONS));
    ASSERT_EQ(GetShapeFrameCount(weapons.get()), SAMPLE_WEAPON_FRAMES);
    for (int f = 0; f < SAMPLE_WEAPON_FRAMES; ++f) {
        int w = 0, h = 0, hot_x = 0, hot_y = 0;
        ASSERT_EQ(GetShapeFrameSize(weapons.get(), f, &w, &h, &hot_x, &hot_y), 1) << f;
        std::vector<uint8_t> pixels(size_t(w * h), 255);
        ASSERT_EQ(DrawShapeToBuffer(weapons.get(), f, pixels.data(), w, h, hot_x, hot_y), 1) << f;
        EXPECT_EQ(pixels[0], sample_weapon_frame_marker(f)) << f;
        EXPECT_GT(CountShapeFramePixels(weapons.get(), f), 1) << f;
    }
    // The component marks are centred on their place.
    for (int c = 0; c < SAMPLE_COMPONENT_MARKS; ++c) {
        int w = 0, h = 0, hot_x = 0, hot_y = 0;
        ASSERT_EQ(GetShapeFrameSize(weapons.get(), 21 + c, &w, &h, &hot_x, &hot_y), 1);
        EXPECT_EQ(hot_x, w / 2) << c;
        EXPECT_EQ(hot_y, h / 2) << c;
    }
}

TEST_F(SampleFlightArt, SpriteArtHoldsDustBySizeAndTheFarStars) {
    TaggedShape sprites(sample_space_sprites());
    ASSERT_EQ(GetShapeFrameCount(sprites.get()), SAMPLE_SPACE_SPRITE_FRAMES);
    const int dust_pixels[4] = {9, 4, 4, 1}; // frame bases 0, 4, 8, 12: nearest to farthest
    for (int variant = 0; variant < 2; ++variant)
        for (int frame = 0; frame < 16; ++frame)
            EXPECT_EQ(CountShapeFramePixels(sprites.get(), 16 * variant + frame),
                      dust_pixels[frame / 4])
                << frame;
    for (int star = 32; star < 38; ++star)
        EXPECT_GE(CountShapeFramePixels(sprites.get(), star), 1);
    for (int art = 0; art < SAMPLE_BACKDROP_ARTS; ++art) {
        TaggedShape backdrop(sample_backdrop_art(art));
        EXPECT_EQ(GetShapeFrameCount(backdrop.get()), 1);
        EXPECT_GT(CountShapeFramePixels(backdrop.get(), 0), 100) << art;
    }
}

TEST_F(SampleFlightArt, ShipArtHasTheFramesTheProjectionPicks) {
    struct Case {
        int type;
        size_t entries;
        int frames; // of entry 0
    };
    const Case cases[] = {
        {0, 3, SAMPLE_FIGHTER_FRAMES},
        {9, 3, SAMPLE_FIGHTER_FRAMES},
        {SAMPLE_MISSILE_ART_TYPE, 3, SAMPLE_MISSILE_FRAMES},
        {8, SAMPLE_CAPITAL_VIEWS + 1, 1},
    };
    for (const Case& c : cases) {
        PacketWriter packet;
        ASSERT_TRUE(sample_flight_ship_art(c.type, &packet, nullptr)) << c.type;
        ASSERT_EQ(packet.entries.size(), c.entries) << c.type;
        TaggedShape sprite(EntryBytes(packet, 0));
        ASSERT_EQ(GetShapeFrameCount(sprite.get()), c.frames) << c.type;
        for (int f = 0; f < c.frames; ++f)
            EXPECT_GT(CountShapeFramePixels(sprite.get(), f), 4) << c.type << " frame " << f;
    }
    PacketWriter none;
    std::string error;
    EXPECT_FALSE(sample_flight_ship_art(22, &none, &error));
    EXPECT_NE(error.find("22"), std::string::npos);
}

// Entry 7 carries every frame the gauge and light layouts name, each gauge frame the size of
// its gauge, so that the clipped halves of a gauge fill it exactly.
TEST_F(SampleFlightArt, GaugeArtHasTheLayoutsFrames) {
    for (int type = 0; type < SAMPLE_COCKPIT_TYPES; ++type) {
        PacketWriter packet;
        ASSERT_TRUE(sample_cockpit_packet(type, &packet, nullptr));
        TaggedShape art(EntryBytes(packet, COCKPIT_ENTRY_ART));
        const int frames = GetShapeFrameCount(art.get());
        for (int gauge = 0; gauge < COCKPIT_GAUGES; ++gauge) {
            const int16_t* g = kCockpitGauge[type][gauge];
            if (g[1] == -99) continue;
            for (int frame : {g[6], g[7]}) {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << " gauge " << gauge << " frame " << frame);
                ASSERT_LT(frame, frames);
                int w = 0, h = 0, hx = -1, hy = -1;
                ASSERT_EQ(GetShapeFrameSize(art.get(), frame, &w, &h, &hx, &hy), 1);
                EXPECT_EQ(w, g[3] - g[1] + 1);
                EXPECT_EQ(h, g[4] - g[2] + 1);
                EXPECT_EQ(CountShapeFramePixels(art.get(), frame), w * h);
            }
            EXPECT_NE(g[6], g[7]);
        }
        for (int light = 0; light < COCKPIT_LIGHTS; ++light) {
            const int16_t* l = kCockpitLight[type][light];
            EXPECT_LT(l[2], frames);
            EXPECT_LT(l[3], frames);
            EXPECT_GT(CountShapeFramePixels(art.get(), l[3]), 4) << type << " light " << light;
        }
    }
    PacketWriter packet;
    ASSERT_TRUE(sample_cockpit_packet(0, &packet, nullptr));
    TaggedShape art(EntryBytes(packet, COCKPIT_ENTRY_ART));
    EXPECT_EQ(GetShapeFrameCount(art.get()), 22) << "type 0 names frames up to 21";
}

// The target display's picture: three frames, each marked in its own column of the top row.
TEST_F(SampleFlightArt, ShipSilhouettesCarryTheirFrameMarks) {
    struct Case {
        int type, entry, size;
    };
    const Case cases[] = {
        {0, 1, 48}, {9, 1, 48}, {SAMPLE_MISSILE_ART_TYPE, 1, 32}, {8, SAMPLE_CAPITAL_VIEWS, 48}};
    for (const Case& c : cases) {
        PacketWriter packet;
        ASSERT_TRUE(sample_flight_ship_art(c.type, &packet, nullptr));
        TaggedShape silhouette(EntryBytes(packet, c.entry));
        ASSERT_EQ(GetShapeFrameCount(silhouette.get()), SAMPLE_SILHOUETTE_FRAMES) << c.type;
        for (int f = 0; f < SAMPLE_SILHOUETTE_FRAMES; ++f) {
            int w = 0, h = 0, hx = 0, hy = 0;
            ASSERT_EQ(GetShapeFrameSize(silhouette.get(), f, &w, &h, &hx, &hy), 1);
            std::vector<uint8_t> pixels(size_t(c.size) * size_t(c.size), 255);
            ASSERT_EQ(DrawShapeToBuffer(silhouette.get(), f, pixels.data(), c.size, c.size,
                                        c.size / 2, c.size / 2),
                      1);
            for (int column = 0; column < SAMPLE_SILHOUETTE_FRAMES; ++column)
                EXPECT_EQ(pixels[size_t(column)] == SAMPLE_SILHOUETTE_MARKER, column == f)
                    << "type " << c.type << " frame " << f << " column " << column;
            EXPECT_GT(CountShapeFramePixels(silhouette.get(), f), 8);
        }
    }
}

// Entry 2 of a fighter's and a missile's art is the flare table, one list per sprite frame, and
// reads back through the game's reader as written.
TEST_F(SampleFlightArt, FlareTablesReadBackThroughTheGamesReader) {
    struct Case {
        int type;
        bool missile;
        int frames;
    };
    const Case cases[] = {{0, false, SAMPLE_FIGHTER_FRAMES},
                          {9, false, SAMPLE_FIGHTER_FRAMES},
                          {SAMPLE_MISSILE_ART_TYPE, true, SAMPLE_MISSILE_FRAMES}};
    for (const Case& c : cases) {
        PacketWriter packet;
        ASSERT_TRUE(sample_flight_ship_art(c.type, &packet, nullptr));
        const Bytes entry = EntryBytes(packet, 2);
        const auto written = sample_flare_lists(c.missile);
        ASSERT_EQ(written.size(), size_t(c.frames));
        EXPECT_EQ(entry, flare_table_entry(written)) << c.type;
        std::vector<std::vector<FlareEntry>> read;
        char why[160] = "";
        ASSERT_EQ(ReadFlareTable(entry.data(), entry.size(), &read, why, sizeof why), 1)
            << c.type << ": " << why;
        ASSERT_EQ(read.size(), written.size());
        for (size_t f = 0; f < read.size(); ++f) {
            ASSERT_EQ(read[f].size(), written[f].size()) << f;
            for (size_t k = 0; k < read[f].size(); ++k) {
                const FlareEntry& r = read[f][k];
                const SampleFlare& w = written[f][k];
                EXPECT_EQ(r.kind, w.kind);
                EXPECT_EQ(r.size, w.size);
                EXPECT_EQ(r.depth, w.depth);
                EXPECT_EQ(r.angle, w.angle);
                EXPECT_EQ(r.x, w.x);
                EXPECT_EQ(r.y, w.y);
            }
        }
    }
}

// The glow sits at the tail as each frame shows it: behind the ship (farther away) when the
// nose faces the camera, in front of it seen from behind, and off to the side seen side on.
TEST_F(SampleFlightArt, FlaresSitAtTheTailOfEachFrame) {
    const auto fighter = sample_flare_lists(false);
    for (const auto& list : fighter) {
        ASSERT_EQ(list.size(), 1u);
        EXPECT_GE(list[0].size, 64 + 1) << "stays drawable when cold and dimmed";
        EXPECT_LE(std::abs(list[0].x), SAMPLE_FIGHTER_SPRITE / 2);
        EXPECT_LE(std::abs(list[0].y), SAMPLE_FIGHTER_SPRITE / 2);
    }
    // Frame 15 looks at the nose, 21 at the tail, 18 from the side (heading 90).
    EXPECT_GT(fighter[15][0].depth, 50);
    EXPECT_EQ(fighter[15][0].x, 0);
    EXPECT_LT(fighter[21][0].depth, -50);
    EXPECT_NEAR(fighter[18][0].depth, 0, 1);
    EXPECT_GE(std::abs(fighter[18][0].x), 12);
}

// In the composed set: the cockpits, the sprite file and every ship art file a sample flight
// loads, at their game file indices.
TEST_F(SampleFlightArt, TheSetHoldsEveryFileAFlightLoads) {
    SampleDataFolder sample;
    ASSERT_TRUE(sample.ok());
    for (int type = 0; type < SAMPLE_COCKPIT_TYPES; ++type)
        EXPECT_GT(PacketSize(FileTableRecord(SAMPLE_COCKPIT_FILE_BASE + type)->szName,
                             COCKPIT_ENTRY_WINDOWS),
                  10)
            << type;
    EXPECT_STREQ(FileTableRecord(SAMPLE_SPACE_SPRITE_FILE)->szName, SAMPLE_SPACE_SPRITE_NAME);
    for (int art = 0; art <= SAMPLE_BACKDROP_ARTS; ++art)
        EXPECT_GT(PacketSize(SAMPLE_SPACE_SPRITE_NAME, art), 0) << art;
    for (int type : {0, 1, 2, 3, 5, 8, 9, 14, SAMPLE_MISSILE_ART_TYPE}) {
        const FileTableEntry* record = FileTableRecord(22 + type);
        ASSERT_NE(record, nullptr) << type;
        EXPECT_GT(PacketSize(record->szName, 0), 0) << type;
    }
}

} // namespace
