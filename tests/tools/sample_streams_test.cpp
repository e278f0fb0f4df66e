// The sample set's three stream files read back through the stream file reader: their format,
// a distinct value per packet, and the branches and keys the game's music requests steer by.
#include "tools/writers/sample_streams.h"

#include "audio/stream_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

class SampleStreamsTest : public testing::Test {
  protected:
    // Loads the composed set's file of `kind`.
    void Load(int kind) {
        SampleData set;
        std::string error;
        ASSERT_TRUE(sample_compose(set, &error)) << error;
        const std::string path = sample_stream_path(kind);
        ASSERT_TRUE(set.files.count(path)) << path;
        ASSERT_TRUE(WriteBytesToFile(dir_ / "stream.str", set.files[path]));
        ASSERT_EQ(stream_file_load((dir_ / "stream.str").c_str(), &file_), 0) << path;
    }
    void TearDown() override { stream_file_free(&file_); }

    std::vector<StreamBranch> Branches(uint32_t packet) const {
        const StreamPacket& p = file_.packets[packet];
        return {file_.branches + p.first_branch, file_.branches + p.first_branch + p.branch_count};
    }
    std::vector<StreamKey> Keys(uint32_t packet) const {
        const StreamPacket& p = file_.packets[packet];
        return {file_.keys + p.first_key, file_.keys + p.first_key + p.key_count};
    }

    TempDir dir_;
    StreamFile file_;
};

TEST_F(SampleStreamsTest, EveryPacketHoldsItsOwnConstantValue) {
    std::set<int16_t> values;
    for (int kind = 0; kind < SAMPLE_STREAM_KINDS; ++kind) {
        stream_file_free(&file_);
        Load(kind);
        const StreamHeader& h = file_.header;
        EXPECT_EQ(h.channels, 2);
        EXPECT_EQ(h.bits, 16);
        EXPECT_EQ(h.rate_hz, SAMPLE_STREAM_RATE_HZ);
        EXPECT_EQ(h.ring_size_bytes, SAMPLE_STREAM_RING_BYTES);
        ASSERT_EQ(h.packet_count, sample_stream_packet_count(kind));
        for (uint32_t p = 0; p < h.packet_count; ++p) {
            std::vector<uint8_t> pcm(SAMPLE_STREAM_PACKET_BYTES + 1);
            ASSERT_EQ(stream_file_read_packet(&file_, p, pcm.data(), pcm.size()),
                      long(SAMPLE_STREAM_PACKET_BYTES));
            const int16_t value = sample_stream_packet_value(kind, p);
            for (uint32_t i = 0; i < SAMPLE_STREAM_PACKET_BYTES; i += 2)
                ASSERT_EQ(int16_t(pcm[i] | pcm[i + 1] << 8), value) << kind << " " << p;
            EXPECT_TRUE(values.insert(value).second) << "value " << value << " twice";
            int found_kind = -1;
            uint32_t found_packet = 0;
            ASSERT_TRUE(sample_stream_find_value(value, &found_kind, &found_packet));
            EXPECT_EQ(found_kind, kind);
            EXPECT_EQ(found_packet, p);
        }
    }
    EXPECT_FALSE(sample_stream_find_value(0, nullptr, nullptr));
    EXPECT_FALSE(sample_stream_find_value(401, nullptr, nullptr));
    EXPECT_FALSE(sample_stream_find_value(32000, nullptr, nullptr));
}

// A trigger or jump of section character c reaches packet 2c from every packet; each section
// loops; the game over section ends the music.
TEST_F(SampleStreamsTest, SectionFilesBranchFromEveryPacketToEverySection) {
    for (int kind : {SAMPLE_STREAM_PREFLIGHT, SAMPLE_STREAM_POSTFLIGHT}) {
        stream_file_free(&file_);
        Load(kind);
        for (uint32_t p = 0; p < file_.header.packet_count; ++p) {
            const std::vector<StreamBranch> branches = Branches(p);
            ASSERT_GE(branches.size(), size_t(SAMPLE_STREAM_SECTIONS)) << p;
            for (int c = 0; c < SAMPLE_STREAM_SECTIONS; ++c) {
                EXPECT_EQ(branches[size_t(c)].character, c) << p;
                EXPECT_EQ(branches[size_t(c)].target, uint32_t(2 * c)) << p;
            }
            const bool ends = kind == SAMPLE_STREAM_PREFLIGHT && p == 7;
            EXPECT_EQ(branches.size(), size_t(SAMPLE_STREAM_SECTIONS) + (ends ? 1 : 0)) << p;
            if (ends) {
                EXPECT_EQ(branches.back().character, '@');
            }
            const std::vector<StreamKey> keys = Keys(p);
            ASSERT_EQ(keys.size(), 1u) << p;
            EXPECT_EQ(keys[0].target, p ^ 1u) << p;
        }
    }
}

TEST_F(SampleStreamsTest, MissionFileKeysTheIntensitiesAndTriggersTheStings) {
    Load(SAMPLE_STREAM_MISSION);
    const std::vector<int> intensities = {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17, 18};
    const std::vector<int> triggers = {6, 7, 8, 9, 10, 11, 27, 31, 32};
    auto check_choice = [&](uint32_t p) {
        const std::vector<StreamKey> keys = Keys(p);
        ASSERT_EQ(keys.size(), intensities.size()) << p;
        for (size_t j = 0; j < keys.size(); ++j) {
            EXPECT_EQ(keys[j].value, intensities[j]) << p;
            EXPECT_EQ(int(keys[j].target), sample_mission_intensity_packet(intensities[j])) << p;
        }
    };
    auto check_triggers = [&](uint32_t p) {
        const std::vector<StreamBranch> branches = Branches(p);
        ASSERT_EQ(branches.size(), triggers.size()) << p;
        for (size_t i = 0; i < branches.size(); ++i) {
            EXPECT_EQ(branches[i].character, triggers[i]) << p;
            EXPECT_EQ(int(branches[i].target), sample_mission_trigger_packet(triggers[i])) << p;
        }
    };
    check_choice(0);
    check_triggers(0);
    for (int value : intensities) {
        const uint32_t head = uint32_t(sample_mission_intensity_packet(value));
        check_triggers(head);
        check_triggers(head + 1);
        ASSERT_EQ(Keys(head).size(), 1u);
        EXPECT_EQ(Keys(head)[0].target, head + 1);
        check_choice(head + 1);
    }
    for (int character : triggers) {
        const uint32_t sting = uint32_t(sample_mission_trigger_packet(character));
        const std::vector<StreamBranch> branches = Branches(sting);
        ASSERT_EQ(branches.size(), 1u) << character;
        EXPECT_EQ(branches[0].character, character >= 31 ? '@' : 'A') << character;
    }
    EXPECT_EQ(sample_mission_intensity_packet(6), -1);
    EXPECT_EQ(sample_mission_trigger_packet(5), -1);
}

} // namespace
