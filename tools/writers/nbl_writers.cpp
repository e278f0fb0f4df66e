#include "tools/writers/nbl_writers.h"

#include "nebulon/nbl_mission.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

void set_be16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}
void set_be32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * (3 - i)));
}
void set_le32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void put_type(Bytes& out, const std::string& type) {
    for (size_t i = 0; i < 4; ++i)
        out.push_back(i < type.size() ? uint8_t(type[i]) : ' ');
}

} // namespace

Bytes nbl_rle_encode(const uint8_t* data, size_t size) {
    Bytes out;
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && data[i + run] == data[i])
            ++run;
        if (run >= 3) {
            out.push_back(uint8_t(0x80 | (run - 1)));
            out.push_back(data[i]);
            i += run;
            continue;
        }
        // A literal up to the next run of three.
        size_t n = 0;
        while (i + n < size && n < 128) {
            if (i + n + 2 < size && data[i + n] == data[i + n + 1] &&
                data[i + n] == data[i + n + 2])
                break;
            ++n;
        }
        out.push_back(uint8_t(n - 1));
        put_bytes(out, data + i, n);
        i += n;
    }
    return out;
}

Bytes cmf_archive_bytes(const std::vector<CmfChunk>& chunks) {
    std::vector<std::string> types;
    for (const CmfChunk& c : chunks)
        if (std::find(types.begin(), types.end(), c.type) == types.end()) types.push_back(c.type);
    Bytes out(28, 0);
    std::copy_n("CMF1", 4, out.begin());
    std::vector<uint32_t> offsets, words;
    for (const CmfChunk& c : chunks) {
        offsets.push_back(uint32_t(out.size()));
        Bytes stored;
        if (c.rle) {
            put_be32(stored, uint32_t(c.bytes.size()));
            Bytes stream = nbl_rle_encode(c.bytes.data(), c.bytes.size());
            put_bytes(stored, stream.data(), stream.size());
        } else {
            stored = c.bytes;
        }
        words.push_back(uint32_t(stored.size()) | (c.rle ? 0x10000000u : 0));
        put_bytes(out, stored.data(), stored.size());
    }
    const uint32_t table = uint32_t(out.size());
    put_le32(out, 8); // the group list right after the table's first eight bytes
    put_le32(out, 0);
    put_le32(out, uint32_t(types.size()));
    for (const std::string& type : types) {
        put_type(out, type);
        const size_t count_at = out.size();
        put_le32(out, 0);
        uint32_t count = 0;
        for (size_t i = 0; i < chunks.size(); ++i) {
            if (chunks[i].type != type) continue;
            put_le32(out, chunks[i].id);
            put_le32(out, offsets[i]);
            put_le32(out, words[i]);
            put_le32(out, 0);
            ++count;
        }
        set_le32(out, count_at, count);
    }
    set_le32(out, 12, table);
    set_le32(out, 16, uint32_t(out.size()) - table);
    return out;
}

Bytes mac_resource_fork_bytes(const std::vector<MacResource>& resources, bool split_types) {
    // Data area right after the 256-byte header, as Mac files have it.
    Bytes data;
    std::vector<uint32_t> at;
    for (const MacResource& r : resources) {
        at.push_back(uint32_t(data.size()));
        put_be32(data, uint32_t(r.bytes.size()));
        put_bytes(data, r.bytes.data(), r.bytes.size());
    }
    // Type entries: each with the resources it lists.
    std::vector<std::pair<std::string, std::vector<size_t>>> types;
    for (size_t i = 0; i < resources.size(); ++i) {
        auto found = std::find_if(types.begin(), types.end(),
                                  [&](const auto& t) { return t.first == resources[i].type; });
        if (split_types || found == types.end())
            types.push_back({resources[i].type, {i}});
        else
            found->second.push_back(i);
    }
    Bytes map(28, 0);
    set_be16(map, 24, 28);
    set_be16(map, 26, 0xFFFF);                 // no names
    put_be16(map, uint16_t(types.size() - 1)); // 0xFFFF for none
    size_t refs = 2 + 8 * types.size();
    for (const auto& t : types) {
        put_type(map, t.first);
        put_be16(map, uint16_t(t.second.size() - 1));
        put_be16(map, uint16_t(refs));
        refs += 12 * t.second.size();
    }
    for (const auto& t : types)
        for (size_t i : t.second) {
            put_be16(map, uint16_t(resources[i].id));
            put_be16(map, 0xFFFF);
            put_be32(map, at[i]);
            put_be32(map, 0);
        }
    Bytes out(256, 0);
    set_be32(out, 0, 256);
    set_be32(out, 4, uint32_t(256 + data.size()));
    set_be32(out, 8, uint32_t(data.size()));
    set_be32(out, 12, uint32_t(map.size()));
    put_bytes(out, data.data(), data.size());
    put_bytes(out, map.data(), map.size());
    return out;
}

Bytes appledouble_bytes(const Bytes& fork) {
    Bytes out;
    put_be32(out, 0x00051607u);
    put_be32(out, 0x00020000u);
    out.resize(24, 0);
    put_be16(out, 2);
    const uint32_t finder_at = 26 + 24, fork_at = finder_at + 32;
    put_be32(out, 9);
    put_be32(out, finder_at);
    put_be32(out, 32);
    put_be32(out, 2);
    put_be32(out, fork_at);
    put_be32(out, uint32_t(fork.size()));
    out.resize(fork_at, 0);
    put_bytes(out, fork.data(), fork.size());
    return out;
}

Bytes packbits_row(const uint8_t* row, size_t size) {
    Bytes out;
    size_t i = 0;
    while (i < size) {
        size_t run = 1;
        while (i + run < size && run < 128 && row[i + run] == row[i])
            ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        size_t n = 0;
        while (i + n < size && n < 128 && !(i + n + 1 < size && row[i + n] == row[i + n + 1]))
            ++n;
        out.push_back(uint8_t(n - 1));
        put_bytes(out, row + i, n);
        i += n;
    }
    return out;
}

Bytes splash_pict_bytes(const uint8_t* pixels, const MacColours& colours) {
    Bytes out;
    auto rect = [&] {
        put_be16(out, 0);
        put_be16(out, 0);
        put_be16(out, 240);
        put_be16(out, 320);
    };
    put_be16(out, 0);
    rect();
    put_be16(out, 0x0011);
    put_be16(out, 0x02FF);
    put_be16(out, 0x0C00);
    put_be32(out, 0xFFFE0000u); // extended version 2 header
    out.resize(40, 0);
    put_be16(out, 0x001E);
    put_be16(out, 0x0001);
    put_be16(out, 10);
    rect();
    put_be16(out, 0x0098);
    put_be16(out, 0x8140);
    rect();
    put_be16(out, 0);
    put_be16(out, 0);
    put_be32(out, 0);
    put_be32(out, 0x00480000u);
    put_be32(out, 0x00480000u);
    put_be16(out, 0);
    put_be16(out, 8);
    put_be16(out, 1);
    put_be16(out, 8);
    out.resize(102, 0);
    put_be32(out, 0);
    put_be16(out, 0x8000);
    put_be16(out, 255);
    for (int k = 0; k < 256; ++k) {
        put_be16(out, uint16_t(k));
        for (int c = 0; c < 3; ++c)
            put_be16(out, uint16_t(colours[size_t(k)][size_t(c)] * 0x101));
    }
    rect();
    rect();
    put_be16(out, 0x0040);
    for (int y = 0; y < 240; ++y) {
        Bytes row = packbits_row(pixels + 320 * y, 320);
        put_be16(out, uint16_t(row.size()));
        put_bytes(out, row.data(), row.size());
    }
    if (out.size() % 2) out.push_back(0);
    put_be16(out, 0x00FF);
    set_be16(out, 0, uint16_t(out.size()));
    return out;
}

Bytes clut_bytes(const std::vector<std::pair<uint16_t, MacRgb>>& entries, bool in_order) {
    Bytes out;
    put_be32(out, 0);
    put_be16(out, in_order ? 0x8000 : 0);
    put_be16(out, uint16_t(entries.size() - 1));
    for (const auto& [index, rgb] : entries) {
        put_be16(out, in_order ? 0 : index);
        for (uint8_t c : rgb)
            put_be16(out, uint16_t(c * 0x101));
    }
    return out;
}

Bytes frame_set_bytes(const std::vector<NblFrameSpec>& frames) {
    Bytes out;
    put_be32(out, uint32_t(frames.size()));
    for (const NblFrameSpec& f : frames) {
        const Bytes payload =
            f.encoding == 2 ? nbl_rle_encode(f.pixels.data(), f.pixels.size()) : f.pixels;
        put_be16(out, f.encoding);
        put_be16(out, uint16_t(f.x));
        put_be16(out, uint16_t(f.y));
        put_be16(out, f.width);
        put_be16(out, f.height);
        put_be32(out, uint32_t(payload.size()));
        put_bytes(out, payload.data(), payload.size());
        // Padded from the payload's own length, not from the start of the set.
        out.resize(out.size() + ((4 - payload.size() % 4) % 4), 0);
    }
    return out;
}

Bytes nfnt_bytes(const NfntSpec& spec) {
    const int n = spec.last - spec.first;
    // Glyph images side by side in the strike.
    std::map<int, const NfntGlyph*> by_code;
    for (const NfntGlyph& g : spec.glyphs)
        by_code[g.code] = &g;
    std::vector<const NfntGlyph*> slots(size_t(n + 2), nullptr);
    for (int c = spec.first; c <= spec.last; ++c)
        if (by_code.count(c)) slots[size_t(c - spec.first)] = by_code[c];
    slots[size_t(n + 1)] = &spec.missing;
    std::vector<uint16_t> locations;
    int strike_width = 0;
    for (const NfntGlyph* g : slots) {
        locations.push_back(uint16_t(strike_width));
        if (g && !g->rows.empty()) strike_width += int(g->rows[0].size());
    }
    locations.push_back(uint16_t(strike_width));
    const int row_words = std::max(1, (strike_width + 15) / 16);
    Bytes strike(size_t(row_words) * 2 * size_t(spec.height), 0);
    for (size_t s = 0; s < slots.size(); ++s) {
        const NfntGlyph* g = slots[s];
        if (!g) continue;
        for (size_t r = 0; r < g->rows.size() && int(r) < spec.height; ++r)
            for (size_t x = 0; x < g->rows[r].size(); ++x)
                if (g->rows[r][x] == '#') {
                    const size_t px = locations[s] + x;
                    strike[r * size_t(row_words) * 2 + px / 8] |= uint8_t(0x80 >> (px % 8));
                }
    }
    Bytes out;
    put_be16(out, 0x9000); // proportional font, one bit per pixel
    put_be16(out, uint16_t(spec.first));
    put_be16(out, uint16_t(spec.last));
    put_be16(out, uint16_t(strike_width)); // widest glyph (not read)
    put_be16(out, uint16_t(spec.kern));
    const size_t widths_at =
        26 + strike.size() + 2 * locations.size() + 2 * size_t(spec.width_table_gap_words);
    const size_t words = (widths_at - 16) / 2;
    put_be16(out, uint16_t(words >> 16 ? words >> 16 : uint16_t(-(spec.height - spec.ascent))));
    put_be16(out, uint16_t(strike_width));
    put_be16(out, uint16_t(spec.height));
    put_be16(out, uint16_t(words));
    put_be16(out, uint16_t(spec.ascent));
    put_be16(out, uint16_t(spec.height - spec.ascent));
    put_be16(out, 0);
    put_be16(out, uint16_t(row_words));
    put_bytes(out, strike.data(), strike.size());
    for (uint16_t l : locations)
        put_be16(out, l);
    for (int k = 0; k < spec.width_table_gap_words; ++k)
        put_be16(out, 0);
    for (const NfntGlyph* g : slots) {
        if (g)
            put_be16(out, uint16_t((g->offset << 8) | g->advance));
        else
            put_be16(out, 0xFFFF);
    }
    put_be16(out, 0xFFFF);
    return out;
}

Bytes fond_bytes(const std::vector<FondEntry>& entries) {
    Bytes out(52, 0);
    set_be16(out, 2, 21); // family id
    put_be16(out, uint16_t(entries.size() - 1));
    for (const FondEntry& e : entries) {
        put_be16(out, e.size);
        put_be16(out, e.style);
        put_be16(out, uint16_t(e.id));
    }
    return out;
}

std::vector<CmfChunk> mod_chunks(const std::string& type,
                                 const std::vector<ModMissionEntry>& missions) {
    int last = 0, last_series = 0;
    for (const ModMissionEntry& e : missions) {
        last = std::max(last, e.series * 4 + e.mission);
        last_series = std::max(last_series, e.series);
    }
    const size_t sizes[6] = {NBL_MOD_HEADER_BYTES,
                             NBL_MOD_NAV_BYTES * NBL_MISSION_NAVS,
                             NBL_MOD_OBJECTIVE_BYTES * NBL_MISSION_OBJECTIVES,
                             NBL_MOD_SHIP_BYTES * NBL_MISSION_SHIPS,
                             NBL_MOD_NAME_BYTES,
                             NBL_MOD_NAME_BYTES};
    std::vector<CmfChunk> chunks;
    for (int c = 0; c < 6; ++c)
        chunks.push_back({type, uint32_t(c + 1),
                          Bytes(sizes[c] * size_t((c == 5 ? last_series : last) + 1), 0), c == 3});
    for (const ModMissionEntry& e : missions) {
        const NblMission& m = *e.record;
        const size_t n = size_t(e.series * 4 + e.mission);
        Bytes& h = chunks[0].bytes;
        for (int w = 0; w < 12; ++w)
            set_be16(h, n * 24 + size_t(2 * w), uint16_t(m.header[w]));
        for (int i = 0; i < NBL_MISSION_NAVS; ++i) {
            const NblNavPoint& v = m.nav[i];
            const size_t at = n * sizes[1] + size_t(NBL_MOD_NAV_BYTES * i);
            Bytes& b = chunks[1].bytes;
            std::memcpy(&b[at], v.name, 30);
            set_be32(b, at + 32, uint32_t(int32_t(v.type)));
            for (int a = 0; a < 3; ++a)
                set_be32(b, at + 36 + size_t(4 * a), uint32_t(v.position[a]));
            set_be32(b, at + 48, uint32_t(int32_t(v.radius)));
            for (int t = 0; t < 4; ++t) {
                b[at + 52 + size_t(2 * t)] = v.trigger[t][0];
                b[at + 53 + size_t(2 * t)] = v.trigger[t][1];
            }
            for (int o = 0; o < 2; ++o)
                set_be32(b, at + 60 + size_t(4 * o), uint32_t(v.object_type[o]));
            for (int s = 0; s < 10; ++s)
                set_be16(b, at + 68 + size_t(2 * s), uint16_t(v.ships[s]));
        }
        for (int i = 0; i < NBL_MISSION_OBJECTIVES; ++i) {
            const NblObjective& o = m.objective[i];
            const size_t at = n * sizes[2] + size_t(NBL_MOD_OBJECTIVE_BYTES * i);
            Bytes& b = chunks[2].bytes;
            set_be32(b, at, uint32_t(o.kind));
            set_be16(b, at + 4, uint16_t(o.target));
            std::memcpy(&b[at + 6], o.text, 60);
        }
        for (int i = 0; i < NBL_MISSION_SHIPS; ++i) {
            const NblMissionShip& s = m.ship[i];
            const size_t at = n * sizes[3] + size_t(NBL_MOD_SHIP_BYTES * i);
            Bytes& b = chunks[3].bytes;
            const int32_t words[18] = {
                s.ship_class,         s.side,      s.byte8,     s.byte12, s.orders, s.nav,
                s.offset[0],          s.offset[1], s.offset[2], s.yaw,    s.pitch,  s.roll,
                s.formation_position, s.speed,     s.word56,    s.pilot,  s.word64, s.word68};
            for (int w = 0; w < 18; ++w)
                set_be32(b, at + size_t(4 * w), uint32_t(words[w]));
            b[at + 72] = s.status;
            b[at + 73] = uint8_t(s.leader);
            b[at + 74] = uint8_t(s.formation);
            b[at + 75] = uint8_t(s.goal_ship);
        }
        std::memcpy(&chunks[4].bytes[n * 40], m.sector_name, 40);
        std::memcpy(&chunks[5].bytes[size_t(e.series) * 40], m.system_name, 40);
    }
    return chunks;
}
