#include "tools/writers/sample_scenes.h"

#include "tools/writers/mission_writer.h"
#include "tools/writers/sample_scene_art.h"

#include <array>
#include <cstring>

namespace {

constexpr int kSeries[] = {1, 2, 3};
constexpr int kMissions[] = {0, 1};
constexpr int kMissionsPerSeries = 4;

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

} // namespace

const char* sample_scene_text(const std::string& name) {
    for (int k = 0; k < kSampleSceneTextCount; ++k)
        if (name == kSampleSceneTexts[k].name) return kSampleSceneTexts[k].text;
    return nullptr;
}

bool sample_scene_script(const std::string& name, SceneScriptBytes* out, std::string* error) {
    const char* text = sample_scene_text(name);
    if (!text) return Fail(error, "no sample scene script " + name);
    std::string why;
    if (!scene_assemble(text, out, &why)) return Fail(error, name + ".scene: " + why);
    return true;
}

bool sample_scene_entries(std::vector<Bytes>* entries, std::string* error) {
    entries->assign(size_t(kSeries[2] * kMissionsPerSeries + kMissions[1] + 1), Bytes{});
    SceneScriptBytes script;
    if (!sample_scene_script("office", &script, error)) return false;
    (*entries)[1] = scene_module_entry(script);
    if (!sample_scene_script("medal", &script, error)) return false;
    (*entries)[2] = scene_module_entry(script);
    // Every sample mission's bar: the bartender's talk and the two stools'.
    SceneScriptBytes bartender, seat1, seat2;
    if (!sample_scene_script("bar-vozerazed", &bartender, error) ||
        !sample_scene_script("bar-seat1", &seat1, error) ||
        !sample_scene_script("bar-seat2", &seat2, error))
        return false;
    for (int series : kSeries) {
        for (int mission : kMissions) {
            std::string stem =
                "series" + std::to_string(series) + "-mission" + std::to_string(mission);
            SceneScriptBytes briefing, debriefing;
            if (!sample_scene_script(stem + "-briefing", &briefing, error) ||
                !sample_scene_script(stem + "-debriefing", &debriefing, error))
                return false;
            // The bar's scripts go bartender, seat 2, seat 1.
            std::array<Bytes, 10> parts = {briefing.records,   briefing.strings,  debriefing.records,
                                           debriefing.strings, bartender.records, bartender.strings,
                                           seat2.records,      seat2.strings,     seat1.records,
                                           seat1.strings};
            (*entries)[size_t(series * kMissionsPerSeries + mission)] = mission_scene_block(parts);
        }
    }
    return true;
}

bool sample_add_scenes(SampleData& set, std::string* error) {
    std::vector<Bytes> entries;
    if (!sample_scene_entries(&entries, error)) return false;
    PacketWriter scenes;
    for (const Bytes& entry : entries) {
        if (entry.empty())
            packet_add_stored(scenes, entry);
        else
            packet_add_lzw(scenes, entry);
    }
    if (!sample_put_container(set, SAMPLE_SCENE_FILE, SAMPLE_SCENE_NAME, scenes, error))
        return false;
    PacketWriter art;
    for (const Bytes& entry : sample_scene_art_entries())
        packet_add_lzw(art, entry);
    return sample_put_container(set, SAMPLE_SCENE_ART_FILE, SAMPLE_SCENE_ART_NAME, art, error);
}
