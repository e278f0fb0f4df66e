#include "tools/writers/nbl_scene_writer.h"

#include <map>

namespace {

struct StringArea {
    Bytes bytes{0}; // offset 0: the empty string
    std::map<std::string, uint16_t> at{{"", 0}};
    uint16_t Put(const std::string& s) {
        const auto found = at.find(s);
        if (found != at.end()) return found->second;
        const uint16_t offset = uint16_t(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        at[s] = offset;
        return offset;
    }
};

} // namespace

NblSceneLine nbl_scene_line(uint8_t shot, int8_t first, int8_t second, const char* text,
                            const char* lips, const char* face, const char* branch) {
    NblSceneLine l;
    l.shot = shot;
    l.first = first;
    l.second = second;
    l.text = text;
    l.lips = lips;
    l.face = face;
    l.branch = branch;
    return l;
}

Bytes nbl_scene_record_bytes(uint8_t shot, int8_t first, int8_t second, uint16_t branch,
                             uint16_t text, uint16_t lips, uint16_t face) {
    Bytes out{shot, uint8_t(first), uint8_t(second)};
    put_le16(out, 0);
    for (uint16_t v : {branch, text, lips, face})
        put_le16(out, v);
    return out;
}

Bytes nbl_scene_chunk_bytes(const std::vector<NblSceneSpec>& scenes, int directory) {
    std::vector<Bytes> sections(static_cast<size_t>(directory));
    for (size_t k = 0; k < scenes.size() && 2 * k + 1 < sections.size(); ++k) {
        StringArea strings;
        Bytes records;
        std::vector<NblSceneLine> lines = scenes[k].lines;
        if (lines.empty() || lines.back().shot != 0xFE) {
            NblSceneLine end;
            end.shot = 0xFE;
            end.first = -1;
            lines.push_back(end);
        }
        for (const NblSceneLine& l : lines) {
            const uint16_t branch = strings.Put(l.branch), text = strings.Put(l.text),
                           lips = strings.Put(l.lips), face = strings.Put(l.face);
            const Bytes r =
                nbl_scene_record_bytes(l.shot, l.first, l.second, branch, text, lips, face);
            records.insert(records.end(), r.begin(), r.end());
        }
        sections[2 * k] = records;
        sections[2 * k + 1] = strings.bytes;
    }
    Bytes out;
    uint32_t at = uint32_t(4 * directory);
    for (const Bytes& s : sections) {
        put_le32(out, at);
        at += uint32_t(s.size());
    }
    for (const Bytes& s : sections)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}
