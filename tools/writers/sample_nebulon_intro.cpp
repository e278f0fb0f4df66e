/*
 * Splices the endings' star frames into the rec room's archive file and tops up a resource fork
 * with colour tables. sample_nebulon_intro_write reads the archive if it is on disk, passes its
 * bytes through WithChunk and writes the result back to the same path; without a file it makes an
 * archive holding just the stars. What is already there wins in both jobs: a table or chunk with
 * the same type and id is left alone, so a second run adds nothing.
 */
#include "tools/writers/sample_nebulon_intro.h"

#include "platform/byte_order.h"
#include "tools/writers/sample_nebulon.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// The 256 palette entries under their own index, each part divided by `divisor` with the remainder
// dropped: 1 keeps the colours, 2 turns 255 into 127. The divisor must not be 0.
std::vector<std::pair<uint16_t, MacRgb>> Table(int divisor) {
    const auto palette = sample_nbl_palette();
    std::vector<std::pair<uint16_t, MacRgb>> table;
    for (size_t k = 0; k < 256; ++k)
        table.push_back({uint16_t(k),
                         {uint8_t(palette[k][0] / divisor), uint8_t(palette[k][1] / divisor),
                          uint8_t(palette[k][2] / divisor)}});
    return table;
}

struct Entry {
    std::string type;
    Bytes words; // id, offset, length word, 0: as stored
};

// An archive of our own writer's layout with one raw chunk more, unless it has that chunk: its
// data as it was, the chunk after it and the table written anew. False for bytes not of that
// layout.
bool WithChunk(const Bytes& archive, const CmfChunk& chunk, Bytes* out) {
    // The table's offset is read from byte 12 of a header of at least 28 bytes; the table opens
    // with 12 bytes, the last word of which counts its groups.
    if (archive.size() < 28) return false;
    const size_t table = read_le32(archive.data() + 12);
    if (table < 28 || table + 12 > archive.size()) return false;
    std::vector<Entry> entries;
    size_t at = table + 12;
    for (uint32_t g = read_le32(archive.data() + table + 8); g > 0; --g) {
        if (at + 8 > archive.size()) return false;
        const std::string type(archive.begin() + long(at), archive.begin() + long(at) + 4);
        const uint32_t count = read_le32(archive.data() + at + 4);
        at += 8;
        // Dividing the bytes left, rather than multiplying the count, can't overflow on a huge
        // count; past this check the group's 16-byte entries lie within the archive.
        if (count > (archive.size() - at) / 16) return false;
        for (uint32_t k = 0; k < count; ++k, at += 16) {
            if (type == chunk.type && read_le32(archive.data() + at) == chunk.id) {
                *out = archive;
                return true;
            }
            entries.push_back({type, Bytes(archive.begin() + long(at), archive.begin() + long(at) + 16)});
        }
    }
    *out = Bytes(archive.begin(), archive.begin() + long(table));
    // The old table is cut off and the new data goes where it began. Nothing before it moves, so
    // the offsets in the old entries stay right. With the table at 1000 and a chunk of 50 bytes,
    // the chunk's offset is 1000 and the new table starts at 1050.
    Bytes words(16, 0);
    write_le32(words.data(), chunk.id);
    write_le32(words.data() + 4, uint32_t(out->size()));
    write_le32(words.data() + 8, uint32_t(chunk.bytes.size()));
    out->insert(out->end(), chunk.bytes.begin(), chunk.bytes.end());
    entries.push_back({chunk.type, words});
    // Types in order of first appearance, one group for each; a chunk of a type already there
    // joins the end of that group.
    std::vector<std::string> types;
    for (const Entry& e : entries)
        if (std::find(types.begin(), types.end(), e.type) == types.end()) types.push_back(e.type);
    const size_t new_table = out->size();
    Bytes head(12, 0);
    write_le32(head.data(), 8);
    write_le32(head.data() + 8, uint32_t(types.size()));
    out->insert(out->end(), head.begin(), head.end());
    for (const std::string& type : types) {
        Bytes group(8, 0);
        std::copy(type.begin(), type.end(), group.begin());
        uint32_t count = 0;
        for (const Entry& e : entries)
            if (e.type == type) {
                group.insert(group.end(), e.words.begin(), e.words.end());
                ++count;
            }
        write_le32(group.data() + 4, count);
        out->insert(out->end(), group.begin(), group.end());
    }
    // The header's table offset and length can be filled in only now that the table is complete.
    write_le32(out->data() + 12, uint32_t(new_table));
    write_le32(out->data() + 16, uint32_t(out->size() - new_table));
    return true;
}

} // namespace

void sample_nbl_intro_cluts(std::vector<MacResource>* fork) {
    const Bytes plain = clut_bytes(Table(1), true), dimmed = clut_bytes(Table(2), true);
    const MacResource tables[] = {
        {"clut", 130, plain}, {"clut", 131, plain}, {"clut", 135, plain}, {"clut", 145, dimmed}};
    for (const MacResource& table : tables) {
        const bool there = std::any_of(fork->begin(), fork->end(), [&](const MacResource& r) {
            return r.type == table.type && r.id == table.id;
        });
        if (!there) fork->push_back(table);
    }
}

CmfChunk sample_nbl_ending_stars() {
    // Points and small crosses, brighter in the later frames the star table picks.
    std::vector<NblFrameSpec> stars;
    for (int k = 0; k < 29; ++k) {
        // Frames 0 to 11 are single points, 12 to 28 crosses of 3 x 3 pixels.
        const int side = k < 12 ? 1 : 3;
        Bytes pixels(size_t(side * side), 0);
        // Colours run from 1 to 15 and start over: frame 14 has 15, frame 15 has 1. Index 0 stays
        // for the corners round a cross.
        const uint8_t colour = uint8_t(1 + k % 15);
        if (side == 1) {
            pixels[0] = colour;
        } else {
            // The middle row and column of a square stored row by row.
            for (int i : {1, 3, 4, 5, 7})
                pixels[size_t(i)] = colour;
        }
        // Half the side, rounded towards zero: 0 for a point, -1 for a cross, whose middle pixel
        // so falls on the origin.
        stars.push_back({int16_t(-side / 2), int16_t(-side / 2), uint16_t(side), uint16_t(side),
                         1, pixels});
    }
    return {"PLNT", 1, frame_set_bytes(stars), false};
}

bool sample_nebulon_intro_write(const std::string& dir, std::string* error) {
    const std::string path = dir + "/CMFs/RecRoomScene.CMF";
    Bytes archive;
    if (std::filesystem::exists(path)) {
        // The file is read whole, and the stream closed with this block, before the same path is
        // written below.
        std::ifstream in(path, std::ios::binary);
        const Bytes written{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!WithChunk(written, sample_nbl_ending_stars(), &archive)) {
            *error = path + " is not an archive of the sample's writer";
            return false;
        }
    } else {
        archive = cmf_archive_bytes({sample_nbl_ending_stars()});
    }
    if (WriteBytesToFile(path, archive)) return true;
    *error = "can't write " + path;
    return false;
}
