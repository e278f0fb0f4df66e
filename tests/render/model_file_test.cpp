// The ship model files and nozzles.txt read on the CPU, with a texture sink that records what it
// is asked: the versions, inline against named textures, the texture index rules, the span, and
// hostile files (bad headers, counts beyond the file, part ranges outside its vertices, names
// leaving the models folder) refused with a line naming the file, the vertex array untouched.
#include "render/model_file.h"

#include "tools/writers/model_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Feeds model files and nozzle texts held in memory to their parsers, and tries the span, the
// folder choice and the gallery layout on plain values. For a model file, two_part_model describes
// a small ship, srm_encode makes its bytes, put_at may damage them, and parse runs the reader with
// a sink that hands out numbers in place of textures. The Read it returns holds the outcome, the
// model, the vertex array and the log. That array is shared between models: new vertices are
// appended and part ranges are shifted to match, so tests can start it with vertices already
// there.
class RecordingSink : public ModelTextureSink {
  public:
    int inline_texture(uint32_t width, uint32_t height, const uint8_t* rgba) override {
        // The size check also guards the read of rgba[0] below, which needs at least one pixel.
        if (width == 0 || height == 0 || fail_inline) return -1;
        inline_sizes.push_back({width, height});
        first_bytes.push_back(rgba[0]);
        return next++;
    }
    int named_texture(const std::string& path, const std::string& name) override {
        named_paths.push_back(path);
        names.push_back(name);
        return next++;
    }
    // Both kinds of texture draw from this one counter, so a number tells the order of the calls.
    // Starting at 100 keeps it apart from the file's own indices 0 and 1 and from -1 for none.
    int next = 100;
    bool fail_inline = false;
    std::vector<std::array<uint32_t, 2>> inline_sizes;
    std::vector<uint8_t> first_bytes;
    std::vector<std::string> named_paths, names;
};

// One triangle's worth of vertices n times over, x running from -1 to 1.
std::vector<SrmVertex> vertices(uint32_t count) {
    std::vector<SrmVertex> out(count);
    // x is spread evenly: six vertices give -1, -0.6, -0.2, 0.2, 0.6 and 1. A single vertex sits
    // at 0, which avoids dividing by count - 1 = 0.
    for (uint32_t i = 0; i < count; ++i)
        out[i] = {
            count > 1 ? -1.0f + 2.0f * float(i) / float(count - 1) : 0.0f, 0, 0, 0, 1, 0, 0, 0};
    return out;
}

SrmModel two_part_model(uint32_t version) {
    SrmModel m;
    m.version = version;
    // Inline: 2 x 1 pixels of four bytes. The leading 9 is what the sink records, proving that it
    // was given the start of the pixels.
    m.textures.push_back({2, 1, Bytes{9, 1, 2, 3, 4, 5, 6, 7}, ""});
    // No size but a name makes this a texture to be looked up in the models folder.
    m.textures.push_back({0, 0, {}, "skins/hull.png"});
    SrmPart a;
    // The first texture is index 1 and the second is index 0, the reverse of file order, so a
    // reader that numbered textures by use would be caught.
    a.texture = 1;
    a.colour[0] = 0.25f;
    a.first_vertex = 0;
    a.vertex_count = 3;
    a.second_texture = 0;
    a.second_parameters[0] = 2, a.second_parameters[1] = 3, a.second_parameters[2] = 4;
    SrmPart b;
    b.texture = 2; // the texture count: none
    b.colour[1] = 0.5f;
    b.first_vertex = 3;
    b.vertex_count = 3;
    b.second_texture = -1;
    // Set although there is no second texture, so the test can see that the reader drops it.
    b.second_parameters[0] = 7;
    m.parts = {a, b};
    m.vertices = vertices(6);
    return m;
}

struct Read {
    bool ok = false;
    ShipModel model;
    std::vector<ModelVertex> array;
    std::string log;
};

// Parses from a heap block of exactly the file's size, after `already` vertices of an earlier
// model.
Read parse(const Bytes& file, RecordingSink& sink, size_t already = 0) {
    Read r;
    r.array.resize(already);
    // Adds 1 only when the size is 0, so an empty file still has a block; the size passed to the
    // parser stays 0.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[file.size() + !file.size()]);
    if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
    testing::internal::CaptureStderr();
    r.ok = model_file_parse(exact.get(), file.size(), "models/type07.srm", "models", sink, &r.model,
                            &r.array);
    r.log = testing::internal::GetCapturedStderr();
    return r;
}

// Overwrites four bytes, low byte first, as the file stores its numbers. The caller keeps at + 3
// inside the file.
void put_at(Bytes& file, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        file[at + i] = uint8_t(v >> (8 * i));
}

TEST(ModelFile, EveryVersionReadsItsPartsTexturesAndVertices) {
    for (uint32_t version : {1u, 2u, 3u}) {
        RecordingSink sink;
        const Read r = parse(srm_encode(two_part_model(version)), sink, 30);
        ASSERT_TRUE(r.ok) << version << ": " << r.log;
        EXPECT_EQ(r.log, "");
        EXPECT_EQ(r.model.loaded, 1);
        ASSERT_EQ(r.model.part_count, 2u);
        ASSERT_EQ(r.model.parts.size(), 2u);
        // Textures in file order: the inline one first, then the named one, in the folder.
        EXPECT_EQ(sink.inline_sizes, (std::vector<std::array<uint32_t, 2>>{{2, 1}}));
        EXPECT_EQ(sink.first_bytes, (std::vector<uint8_t>{9}));
        EXPECT_EQ(sink.named_paths, (std::vector<std::string>{"models/skins/hull.png"}));
        EXPECT_EQ(sink.names, (std::vector<std::string>{"skins/hull.png"}));
        const ModelPart& a = r.model.parts[0];
        const ModelPart& b = r.model.parts[1];
        // File index 1 became the sink's second texture, 100 + 1.
        EXPECT_EQ(a.texture, 101);
        EXPECT_EQ(b.texture, -1) << "an index equal to the texture count is no texture";
        EXPECT_FLOAT_EQ(a.colour[0], 0.25f);
        EXPECT_FLOAT_EQ(b.colour[1], 0.5f);
        // Ranges count from the shared array's start.
        EXPECT_EQ(a.first_vertex, 30u);
        EXPECT_EQ(b.first_vertex, 33u);
        EXPECT_EQ(a.vertex_count, 3u);
        // Only version 3 carries second textures. The older versions must read as none with zero
        // parameters, even though the model given to the writer had them.
        if (version == 3) {
            EXPECT_EQ(a.second_texture, 100);
            EXPECT_FLOAT_EQ(a.second_parameters[2], 4);
        } else {
            EXPECT_EQ(a.second_texture, -1);
            EXPECT_FLOAT_EQ(a.second_parameters[2], 0);
        }
        // An invalid second texture keeps no parameters.
        EXPECT_EQ(b.second_texture, -1);
        EXPECT_FLOAT_EQ(b.second_parameters[0], 0);
        ASSERT_EQ(r.array.size(), 36u);
        EXPECT_FLOAT_EQ(r.array[30].position[0], -1);
        EXPECT_FLOAT_EQ(r.array[35].position[0], 1);
        EXPECT_FLOAT_EQ(r.array[35].normal[1], 1);
        // The x positions run from -1 to 1, and the 30 zeroed vertices placed before them do not
        // alter the result.
        EXPECT_FLOAT_EQ(r.model.span, 2);
    }
}

TEST(ModelFile, SpanIsTheWidestExtentAcrossTheHorizontalPlane) {
    auto at = [](float x, float y, float z) {
        ModelVertex v{};
        v.position[0] = x, v.position[1] = y, v.position[2] = z;
        return v;
    };
    const std::vector<ModelVertex> line = {at(-1, 5, 0), at(1, -5, 0)};
    const std::vector<ModelVertex> diagonal = {at(1, 0, 1), at(-1, 0, -1)};
    const std::vector<ModelVertex> upright = {at(0, -3, 0), at(0, 3, 0)};
    EXPECT_FLOAT_EQ(model_span(line.data(), line.size()), 2); // y does not count
    // The ends lie at (1, 1) and (-1, -1) in x and z, 2.83 apart. Taking the wider side of a box
    // along the axes would give 2.
    EXPECT_NEAR(model_span(diagonal.data(), diagonal.size()), 2 * std::sqrt(2.0), 1e-5);
    EXPECT_FLOAT_EQ(model_span(upright.data(), upright.size()), 0);
    EXPECT_FLOAT_EQ(model_span(nullptr, 0), 0);
}

TEST(ModelFile, HostileFilesAreRefusedByNameAndLeaveTheVerticesAlone) {
    const Bytes good = srm_encode(two_part_model(3));
    // Gives a fresh copy of the good file with one 32-bit field changed, so a case fails for that
    // field alone. In the header the version is at 4 and the counts of textures, parts and
    // vertices at 8, 12 and 16.
    auto with = [&](size_t at, uint32_t v) {
        Bytes f = good;
        put_at(f, at, v);
        return f;
    };
    // Offsets in the version 3 file: textures at 40 (inline 2x1: 8 + 8 bytes; named: 8 + 4 +
    // 14), parts at 82 (40 bytes each), vertices at 162.
    const size_t part0 = 82, part1 = 122;
    SrmModel big_inline = two_part_model(1);
    // 65536 x 65536 x 4 bytes is 2^34, which would come out as 0 in 32 bits and seem to fit the
    // file.
    big_inline.textures[0] = {0x10000, 0x10000, {}, ""};
    SrmModel odd_part = two_part_model(1);
    // Vertices 3 and 4 are within the six, so only the rule of whole triangles can refuse this
    // part.
    odd_part.parts[1].vertex_count = 2;
    const struct {
        const char* what;
        Bytes file;
        const char* says;
    } cases[] = {
        {"empty", {}, "shorter than the 40-byte header"},
        {"header cut", Bytes(good.begin(), good.begin() + 39), "shorter than the 40-byte header"},
        {"wrong magic",
         [&] {
             Bytes f = good;
             f[3] = '2';
             return f;
         }(),
         "no \"SRM1\""},
        {"version 0", with(4, 0), "version 0, not 1, 2 or 3"},
        {"version 4", with(4, 4), "version 4, not 1, 2 or 3"},
        {"texture count beyond the file", with(8, 0x40000000), "need more than its"},
        {"part count beyond the file", with(12, 0xFFFFFFFF), "need more than its"},
        {"vertex count beyond the file", with(16, 0x08000000), "need more than its"},
        {"all counts at their widest",
         [&] {
             Bytes f = with(8, 0xFFFFFFFF);
             put_at(f, 12, 0xFFFFFFFF);
             put_at(f, 16, 0xFFFFFFFF);
             return f;
         }(),
         "need more than its"},
        {"inline texture beyond the file", srm_encode(big_inline), "needs more than the"},
        {"name length 0", with(56 + 8, 0), "a name of 0 bytes"},
        {"name length 260", with(56 + 8, 260), "a name of 260 bytes"},
        {"part past the vertices", with(part1 + 16, 4), "part 1 takes vertices 4 to 7 of its 6"},
        {"part range wrapping 32 bits",
         [&] {
             // The part has 3 vertices, so its end is 4294967293 + 3 = 2^32. A 32-bit sum would
             // wrap to 0 and pass as being within 6; the message shows that the sum is taken
             // wider.
             Bytes f = with(part0 + 16, 0xFFFFFFFD);
             return f;
         }(),
         "part 0 takes vertices 4294967293 to 4294967296 of its 6"},
        {"part not whole triangles", srm_encode(odd_part), "part 1 has 2 vertices"},
        {"file cut in its vertices", Bytes(good.begin(), good.end() - 4), "need more than"},
    };
    for (const auto& c : cases) {
        RecordingSink sink;
        // Twelve vertices of an earlier model are in the array, and a refusal must leave exactly
        // those.
        const Read r = parse(c.file, sink, 12);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.model.loaded, 0) << c.what;
        EXPECT_TRUE(r.model.parts.empty()) << c.what;
        EXPECT_EQ(r.array.size(), 12u) << c.what;
        EXPECT_EQ(r.log.rfind("Direct3D 12: models/type07.srm: ", 0), 0u)
            << c.what << ": " << r.log;
        EXPECT_NE(r.log.find(c.says), std::string::npos) << c.what << ": " << r.log;
    }
}

TEST(ModelFile, NamedTexturesMustLieInsideTheModelsFolder) {
    // Two dots are refused anywhere in a name, even inside "a..b.png". Backslashes count as
    // separators as well, and a colon is refused because "c:hull.png" names a drive on Windows
    // without any slash.
    const struct {
        const char* name;
        bool allowed;
    } cases[] = {
        {"hull.png", true},     {"skins/hull.png", true},     {"a..b.png", false},
        {"../hull.png", false}, {"skins/../../x.png", false}, {"skins\\..\\x.png", false},
        {"..", false},          {"/etc/hull.png", false},     {"\\hull.png", false},
        {"c:hull.png", false},  {"C:\\x\\hull.png", false},
    };
    for (const auto& c : cases) {
        SrmModel m = two_part_model(2);
        m.textures[1].name = c.name;
        RecordingSink sink;
        const Read r = parse(srm_encode(m), sink);
        EXPECT_EQ(r.ok, c.allowed) << c.name << ": " << r.log;
        if (c.allowed) continue;
        // The name has to be checked before the sink is asked, not after.
        EXPECT_TRUE(sink.named_paths.empty()) << c.name << ": nothing outside is opened";
        EXPECT_NE(r.log.find("the texture name \"" + std::string(c.name) + "\""), std::string::npos)
            << r.log;
    }
    // A NUL inside the name's bytes would cut the path short of what the file says.
    SrmModel m = two_part_model(2);
    // The explicit length of 13 (8 + 1 + 4) keeps the bytes after the NUL; without it the string
    // would end at "hull.png".
    m.textures[1].name = std::string("hull.png\0../x", 13);
    RecordingSink sink;
    const Read r = parse(srm_encode(m), sink);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.log.find("NUL"), std::string::npos) << r.log;
}

TEST(ModelFile, ATextureTheSinkCannotMakeFailsTheFile) {
    RecordingSink sink;
    // The sink now answers -1 for the inline texture, which comes first in the file, so the
    // failure is reported as texture 0 and the three earlier vertices stay as they were.
    sink.fail_inline = true;
    const Read r = parse(srm_encode(two_part_model(1)), sink, 3);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.array.size(), 3u);
    EXPECT_NE(r.log.find("texture 0 could not be made"), std::string::npos) << r.log;
}

TEST(Nozzles, LinesSetTheirTypesNozzlesAndTheLastLineWins) {
    std::vector<ShipModel> models(kShipModelTypes);
    models[9].nozzle_count = 2; // untouched without a line
    const std::string text = std::string("# comment type 1: 9 9 9\n") +
                             "type 5: 1 2 3, 4 5 6\n"
                             "type 6: 1 2 3 4 5 6 7 8 9\n"
                             "type 6: 0.5 -1 2\n"
                             "type 7: 1 2 3, 4 5\n"
                             "type 8:" +
                             [] {
                                 std::string nine;
                                 // Nine nozzles numbered 0 to 8 by their z, each followed by a
                                 // comma. Eight are kept, so the last kept has z 7.
                                 for (int i = 0; i < 9; ++i)
                                     nine += " 1 1 " + std::to_string(i) + ",";
                                 return nine;
                             }() +
                             "\n"
                             "type 64: 1 2 3\n"
                             "type -1: 1 2 3\n"
                             "type 3: nan 0 0\n"
                             "  type 4: 1 1 1\n"
                             "type 2 1 1 1\n";
    nozzles_parse(text.data(), text.size(), models.data());
    // A later line replaces the earlier one: type 6 ends with one nozzle, not four. Type 7 keeps
    // its full triple and drops the unfinished "4 5". Type 3 gets none because nan is not
    // accepted, and type 1 stands only in a comment. Where count is 0, last_z is not looked at.
    const struct {
        int type;
        uint32_t count;
        float last_z;
    } cases[] = {{5, 2, 6}, {6, 1, 2}, {7, 1, 3}, {8, 8, 7},
                 {9, 2, 0}, {1, 0, 0}, {3, 0, 0}, {2, 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(models[c.type].nozzle_count, c.count) << "type " << c.type;
        // Type 9's count was set by hand and no line gave it positions, so only the count is
        // checked.
        if (c.count && c.type != 9) {
            EXPECT_FLOAT_EQ(models[c.type].nozzles[c.count - 1][2], c.last_z) << c.type;
        }
    }
    EXPECT_FLOAT_EQ(models[6].nozzles[0][0], 0.5f);
    EXPECT_FLOAT_EQ(models[6].nozzles[0][1], -1);
    // A data line begins with "type": one indented, or without the colon, is not one.
    EXPECT_EQ(models[4].nozzle_count, 0u);
}

TEST(Nozzles, OurWrittenFileReadsBack) {
    std::vector<ShipModel> models(kShipModelTypes);
    const std::string text =
        nozzles_text({{12, {{0.1f, 0.2f, -0.9f}, {-0.1f, 0.2f, -0.9f}}}, {40, {{0, 0, -1}}}});
    nozzles_parse(text.data(), text.size(), models.data());
    EXPECT_EQ(models[12].nozzle_count, 2u);
    EXPECT_FLOAT_EQ(models[12].nozzles[1][0], -0.1f);
    EXPECT_EQ(models[40].nozzle_count, 1u);
}

TEST(ModelSetFolder, EnvironmentThenThePackBesideTheProgramThenTheDevelopersFolder) {
    // The first source that applies decides. A set variable wins even when empty, and then no
    // folder is used although a pack is there. Next comes the pack, which needs both a base folder
    // and its nozzles file. The developer's folder is taken only when the program is not
    // installed.
    const struct {
        const char* env;
        const char* base;
        bool base_has_nozzles;
        const char* developer;
        bool installed;
        const char* folder;
    } cases[] = {
        {"/x/models", "/game/bin/", true, "/dev/models", false, "/x/models"},
        {"", "/game/bin/", true, "", false, ""},
        {nullptr, "/game/bin/", true, "/dev/models", false, "/game/bin/../models"},
        {nullptr, "/game/bin/", false, "/dev/models", false, "/dev/models"},
        {nullptr, "/game/bin/", false, "/dev/models", true, ""},
        {nullptr, "", true, "", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            model_set_choose_folder(c.env, c.base, c.base_has_nozzles, c.developer, c.installed),
            c.folder)
            << (c.env ? c.env : "(no env)") << " " << c.base << " " << c.developer;
}

// Stands in for the question whether a type has a model loaded; half of the types answer yes, so
// the gaps must be closed up in the grid.
bool has_odd_models(int type) {
    return type % 2 == 1;
}

TEST(ModelGallery, LoadedTypesAreSetOutInAGridBeforeTheCameraAndTurned) {
    // The camera sits at the origin with its axes along x, y and z, so the positions below read
    // directly as across, up and ahead.
    SpaceScene camera{};
    camera.camera_right[0] = 1;
    camera.camera_up[1] = 1;
    camera.camera_forward[2] = 1;
    // Each gallery call writes from index 0 again, so entries past the returned count may be left
    // from the call before.
    static SceneShip ships[SCENE_MAX_SHIPS];

    EXPECT_EQ(model_gallery_ships("0", 0, camera, has_odd_models, 1, ships), 32);
    // Six columns a row, u = 100: the first at across (0 - 2.5) x 260, down -1.1 x 260.
    EXPECT_NEAR(ships[0].position[0], -650, 1e-3);
    EXPECT_NEAR(ships[0].position[1], -286, 1e-3);
    EXPECT_NEAR(ships[0].position[2], 1300, 1e-3);
    EXPECT_EQ(ships[0].type, 1);
    // The models present are the odd types, so index 6 is type 2 x 6 + 1 = 13, the first of the
    // second row.
    EXPECT_EQ(ships[6].type, 13);
    EXPECT_NEAR(ships[6].position[1], -26, 1e-3); // the second row
    // 1.1 x u, with u = 100 and a model scale of 1.
    EXPECT_FLOAT_EQ(ships[0].radius, 110);
    EXPECT_EQ(ships[0].capital, 0);
    EXPECT_EQ(ships[0].type_group, 2);
    // At angle 0 the model faces the camera's right, its right along the camera's forward.
    EXPECT_FLOAT_EQ(ships[0].forward[0], 1);
    EXPECT_FLOAT_EQ(ships[0].right[2], -1);

    // A list: only the listed types with models, 3 columns, u = 150; the model scale shrinks
    // the radius so the drawn size stays.
    ASSERT_EQ(model_gallery_ships("90:3,5,4,99", 0, camera, has_odd_models, 2, ships), 2);
    EXPECT_EQ(ships[0].type, 3);
    EXPECT_EQ(ships[1].type, 5);
    EXPECT_NEAR(ships[0].position[0], -390, 1e-3);
    EXPECT_NEAR(ships[1].position[0], 0, 1e-3);
    EXPECT_NEAR(ships[0].position[1], -292.5, 1e-3);
    // 1.1 x 150 = 165, divided by the model scale of 2.
    EXPECT_FLOAT_EQ(ships[0].radius, 82.5f);
    EXPECT_NEAR(ships[0].forward[2], 1, 1e-6); // turned a quarter: facing away

    // "spin" turns with the ticks.
    ASSERT_EQ(model_gallery_ships("spin:1", 2500, camera, has_odd_models, 1, ships), 1);
    EXPECT_NEAR(ships[0].forward[0], std::cos(1.0), 1e-6);
    EXPECT_NEAR(ships[0].forward[2], std::sin(1.0), 1e-6);
}

} // namespace
