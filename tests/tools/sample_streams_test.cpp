// The sample set's three stream files read back through the stream file reader: their format,
// music in its own key per section, their sub-files, and the branches and keys the game's music
// requests steer by.
#include "tools/writers/sample_streams.h"

#include "audio/stream_file.h"
#include "tests/support/test_support.h"
#include "tests/tools/stream_pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

// Holds one opened stream file for a test. Load composes the whole sample set, writes the wanted
// stream to a temporary folder and opens it from there, because the reader takes a path. The file
// stays open until it is freed, as packets and sub-file chunks are read from it on demand.
class SampleStreamsTest : public testing::Test {
  protected:
    // Loads the composed set's file of `kind`.
    void Load(int kind) {
        SampleData set;
        std::string error;
        ASSERT_TRUE(sample_compose(set, &error)) << error;
        const std::string path = sample_stream_path(kind);
        ASSERT_TRUE(set.files.count(path)) << path;
        // The same name serves for each kind, so the file opened before must be freed before Load
        // is called again.
        ASSERT_TRUE(WriteBytesToFile(dir_ / "stream.str", set.files[path]));
        ASSERT_EQ(stream_file_load((dir_ / "stream.str").c_str(), &file_), 0) << path;
    }
    void TearDown() override { stream_file_free(&file_); }

    // A packet's branches are one run in an array shared by the whole file: first 10 with count 3
    // means entries 10, 11 and 12. The packet must be below the header's packet count.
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

// Each packet is music of its section's key: read back, both channels alike, no offset, starting
// and ending at the zero line, and its keynote the one a pitch check hears in it.
TEST_F(SampleStreamsTest, EveryPacketIsMusicInItsSectionsKey) {
    for (int kind = 0; kind < SAMPLE_STREAM_KINDS; ++kind) {
        SCOPED_TRACE(sample_stream_path(kind));
        // Frees the previous kind's file before Load fills file_ again; on the first pass nothing
        // has been loaded yet.
        stream_file_free(&file_);
        Load(kind);
        const StreamHeader& h = file_.header;
        EXPECT_EQ(h.channels, 2);
        EXPECT_EQ(h.bits, 16);
        EXPECT_EQ(h.rate_hz, SAMPLE_STREAM_RATE_HZ);
        EXPECT_EQ(h.ring_size_bytes, SAMPLE_STREAM_RING_BYTES);
        ASSERT_EQ(h.packet_count, sample_stream_packet_count(kind));
        std::set<double> keynotes;
        // The second part of insert's result is false when the pitch is already in the set, which
        // is how a shared key shows. Distinct keys matter because the pitch check further down
        // tells sections apart by them.
        for (uint32_t first : sample_stream_sections(kind))
            EXPECT_TRUE(keynotes.insert(sample_stream_section_pitch_hz(kind, first)).second)
                << "two sections in one key, at packet " << first;
        for (uint32_t p = 0; p < h.packet_count; ++p) {
            // One byte more than a packet, so the length returned is the packet's own and not
            // merely the size of the buffer.
            std::vector<uint8_t> pcm(SAMPLE_STREAM_PACKET_BYTES + 1);
            ASSERT_EQ(stream_file_read_packet(&file_, p, pcm.data(), pcm.size()),
                      long(SAMPLE_STREAM_PACKET_BYTES));
            std::vector<int16_t> left;
            double sum = 0;
            int peak = 0;
            // A frame is four bytes, left sample then right.
            for (uint32_t i = 0; i < SAMPLE_STREAM_PACKET_BYTES; i += 4) {
                // Low byte first, and the cast restores the sign: bytes 0x34, 0x12 give 0x1234,
                // while 0xFF, 0xFF give 65535 and so -1.
                const int16_t l = int16_t(pcm[i] | pcm[i + 1] << 8);
                const int16_t r = int16_t(pcm[i + 2] | pcm[i + 3] << 8);
                ASSERT_EQ(l, r) << "packet " << p;
                left.push_back(l);
                sum += l;
                peak = std::max(peak, std::abs(int(l)));
            }
            // Sample for sample, so nothing may be lost between the writer and the reader.
            EXPECT_EQ(left, sample_stream_packet_samples(kind, p)) << "packet " << p;
            EXPECT_GT(peak, 4000) << "packet " << p << " is nearly silent";
            // The mean may stray by at most a hundredth of full scale, about 327.
            EXPECT_LT(std::fabs(sum / double(left.size())), 0.01 * 32768) << "packet " << p;
            // No step where one packet follows another, whichever section comes next.
            EXPECT_LT(std::abs(int(left.front())), 100) << "packet " << p;
            // The steepest step between neighbouring samples inside the packet. The last sample
            // may lie no further from zero than that, so going on to a packet that starts near
            // zero is no sharper a step than the music itself makes.
            int slope = 0;
            for (size_t i = 1; i < left.size(); ++i)
                slope = std::max(slope, std::abs(left[i] - left[i - 1]));
            EXPECT_LE(std::abs(int(left.back())), slope) << "packet " << p;
            // A fifth of a second, taken once at the start and once at the end, so a packet that
            // changed key midway would fail. A packet must be at least this long, or the
            // subtraction below would wrap round.
            const size_t window = SAMPLE_STREAM_RATE_HZ / 5;
            for (size_t at : {size_t(0), left.size() - window})
                EXPECT_EQ(SectionInWindow(left, at, window, kind),
                          sample_stream_section_of(kind, p))
                    << "packet " << p << " at frame " << at;
        }
    }
    // The count is one past the last packet, which belongs to no section.
    EXPECT_EQ(sample_stream_section_of(SAMPLE_STREAM_MISSION,
                                       sample_stream_packet_count(SAMPLE_STREAM_MISSION)),
              -1);
    EXPECT_EQ(sample_stream_section_pitch_hz(SAMPLE_STREAM_PREFLIGHT, 16), 0);
}

// Every file carries a packed and a stored sub-file, every chunk in two copies, which the
// reader takes and unpacks back to what was written.
TEST_F(SampleStreamsTest, EveryFileCarriesPackedAndStoredSubFilesInTwoCopies) {
    for (int kind = 0; kind < SAMPLE_STREAM_KINDS; ++kind) {
        SCOPED_TRACE(sample_stream_path(kind));
        stream_file_free(&file_);
        Load(kind);
        // The writer's own input, which the sub-files must come back to.
        const StreamWriterSpec spec = sample_stream_spec(kind);
        ASSERT_EQ(file_.header.subfile_count, 2u);
        for (const StreamWriterSubFile& written : spec.subfiles) {
            // The file identifies a sub-file by the hash of its name, so the search goes by hash.
            const uint32_t hash = stream_name_hash(written.name.c_str());
            const StreamSubFile* sub = nullptr;
            for (uint32_t i = 0; i < file_.header.subfile_count; ++i)
                if (file_.subfiles[i].hash == hash) sub = &file_.subfiles[i];
            ASSERT_NE(sub, nullptr) << written.name;
            EXPECT_EQ(sub->size, written.data.size()) << written.name;
            ASSERT_GE(sub->chunk_count, 2u) << written.name;
            Bytes decoded(sub->size);
            for (uint32_t c = 0; c < sub->chunk_count; ++c) {
                const StreamChunk& chunk = file_.chunks[sub->first_chunk + c];
                EXPECT_EQ(chunk.copy_count, 2u) << written.name << " chunk " << c;
                // The sign of the stored size tells the two forms apart: -300 is 300 packed bytes,
                // 300 is 300 bytes as they are.
                const bool packed = chunk.stored_size < 0;
                EXPECT_EQ(packed, written.name == SAMPLE_STREAM_PACKED_SUBFILE)
                    << written.name << " chunk " << c;
                const uint32_t stored = uint32_t(packed ? -chunk.stored_size : chunk.stored_size);
                for (uint32_t k = 0; k < chunk.copy_count; ++k) {
                    std::vector<uint8_t> bytes(stored);
                    // Copies are listed by their offset from the start of the file. Reading them
                    // directly, one after another, tries the second copy as well as the first.
                    ASSERT_EQ(
                        std::fseek(file_.file, long(file_.copies[chunk.first_copy + k]), SEEK_SET),
                        0);
                    ASSERT_EQ(std::fread(bytes.data(), 1, stored, file_.file), stored);
                    uint32_t produced = 0;
                    if (packed) {
                        // A chunk's start and end are places in the whole sub-file, end not
                        // included: 1000 to 1500 fills 500 bytes from decoded + 1000.
                        ASSERT_EQ(stream_unpack_chunk(bytes.data(), stored,
                                                      decoded.data() + chunk.start,
                                                      chunk.end - chunk.start, &produced),
                                  0);
                    } else {
                        std::copy(bytes.begin(), bytes.end(), decoded.begin() + chunk.start);
                        produced = stored;
                    }
                    EXPECT_EQ(produced, chunk.end - chunk.start);
                }
            }
            // Compared once all chunks are in place, so wrong chunk positions show as well as
            // wrong contents.
            EXPECT_EQ(decoded, written.data) << written.name;
        }
    }
}

// A trigger or jump of section character c reaches packet 2c from every packet; each section
// loops; the game over section ends the music.
TEST_F(SampleStreamsTest, SectionFilesBranchFromEveryPacketToEverySection) {
    // Both files are laid out alike, two packets to a section; only the preflight file has a
    // section that ends the music.
    for (int kind : {SAMPLE_STREAM_PREFLIGHT, SAMPLE_STREAM_POSTFLIGHT}) {
        stream_file_free(&file_);
        Load(kind);
        for (uint32_t p = 0; p < file_.header.packet_count; ++p) {
            const std::vector<StreamBranch> branches = Branches(p);
            ASSERT_GE(branches.size(), size_t(SAMPLE_STREAM_SECTIONS)) << p;
            for (int c = 0; c < SAMPLE_STREAM_SECTIONS; ++c) {
                // The branch for section c must also be the c-th in the list, so character 3 is
                // entry 3 and leads to packet 6.
                EXPECT_EQ(branches[size_t(c)].character, c) << p;
                EXPECT_EQ(branches[size_t(c)].target, uint32_t(2 * c)) << p;
            }
            // Packet 7 is the second of section 3, packets 6 and 7. It alone carries one more
            // branch, placed after the section branches.
            const bool ends = kind == SAMPLE_STREAM_PREFLIGHT && p == 7;
            EXPECT_EQ(branches.size(), size_t(SAMPLE_STREAM_SECTIONS) + (ends ? 1 : 0)) << p;
            if (ends) {
                EXPECT_EQ(branches.back().character, '@');
            }
            const std::vector<StreamKey> keys = Keys(p);
            ASSERT_EQ(keys.size(), 1u) << p;
            // Flipping the lowest bit swaps the two packets of a section: 4 leads to 5 and 5 back
            // to 4, which makes the loop.
            EXPECT_EQ(keys[0].target, p ^ 1u) << p;
        }
    }
}

// Keys carry the music from one intensity to another, while branches let a trigger cut in. The
// test first checks packet 0, then the packets of each intensity, the stings, and last the
// funeral's long run.
TEST_F(SampleStreamsTest, MissionFileKeysTheIntensitiesAndTriggersTheStings) {
    Load(SAMPLE_STREAM_MISSION);
    // Both lists are compared with the file entry by entry, so their order counts as well as their
    // values.
    const std::vector<int> intensities = {0, 1, 2, 3, 4, 5, 12, 13, 14, 15, 16, 17, 18};
    const std::vector<int> triggers = {6, 7, 8, 9, 10, 11, 27, 31, 32};
    // For a packet where the next intensity is chosen: one key for each intensity, leading to that
    // intensity's first packet.
    auto check_choice = [&](uint32_t p) {
        const std::vector<StreamKey> keys = Keys(p);
        ASSERT_EQ(keys.size(), intensities.size()) << p;
        for (size_t j = 0; j < keys.size(); ++j) {
            EXPECT_EQ(keys[j].value, intensities[j]) << p;
            EXPECT_EQ(int(keys[j].target), sample_mission_intensity_packet(intensities[j])) << p;
        }
    };
    // For a packet that can be interrupted: one branch for each trigger, leading to where that
    // trigger's music starts.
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
    // An intensity is two packets. The first has a single key, to the second, and the second
    // offers the full choice again, so a new intensity takes over only after both have played.
    // Triggers are offered in both and need not wait for the choice.
    for (int value : intensities) {
        const uint32_t head = uint32_t(sample_mission_intensity_packet(value));
        check_triggers(head);
        check_triggers(head + 1);
        ASSERT_EQ(Keys(head).size(), 1u);
        EXPECT_EQ(Keys(head)[0].target, head + 1);
        check_choice(head + 1);
    }
    for (int character : triggers) {
        // Character 32 starts the funeral, which is a run of packets and not a single sting; it is
        // followed below.
        if (character == 32) continue;
        const uint32_t sting = uint32_t(sample_mission_trigger_packet(character));
        const std::vector<StreamBranch> branches = Branches(sting);
        ASSERT_EQ(branches.size(), 1u) << character;
        // The sting of 31 is the one that ends the music; the others have an 'A' branch in that
        // place.
        EXPECT_EQ(branches[0].character, character == 31 ? '@' : 'A') << character;
    }
    // The funeral's music runs from its packet key by key to the one that ends the music, in one
    // section, long enough to be heard through the eulogy and the ceremony (a single packet was
    // 0.2 s); a
    // request of 32 while it plays (the funeral's after the death's) takes it back to its start.
    const uint32_t first = uint32_t(sample_mission_trigger_packet(32));
    const int section = sample_stream_section_of(SAMPLE_STREAM_MISSION, first);
    uint32_t p = first, packets = 1;
    // Follows the single key of each packet. The count starts at 1 for the first packet and rises
    // with each key followed, so it equals the packets visited when the loop breaks.
    for (;; ++packets) {
        const std::vector<StreamBranch> branches = Branches(p);
        ASSERT_GE(branches.size(), 1u) << p;
        EXPECT_EQ(branches[0].character, 32) << p;
        EXPECT_EQ(branches[0].target, first) << p;
        // The limit on the count stops the walk if the keys run in a circle without reaching '@';
        // the check after the loop then fails instead of the test hanging.
        if (branches.back().character == '@' || packets > file_.header.packet_count) break;
        ASSERT_EQ(Keys(p).size(), 1u) << p;
        p = Keys(p)[0].target;
        EXPECT_EQ(sample_stream_section_of(SAMPLE_STREAM_MISSION, p), section) << p;
    }
    EXPECT_EQ(Branches(p).back().character, '@');
    // Frames against frames per second, so at least 15 seconds: with packets of 0.2 s that takes
    // 75 of them.
    EXPECT_GE(packets * SAMPLE_STREAM_PACKET_FRAMES, 15 * SAMPLE_STREAM_RATE_HZ);
    // No number is both an intensity and a trigger. 6 is only a trigger and 5 only an intensity,
    // so each lookup must answer -1 for the other's number.
    EXPECT_EQ(sample_mission_intensity_packet(6), -1);
    EXPECT_EQ(sample_mission_trigger_packet(5), -1);
}

} // namespace
