// The sample pack's ship models read back through the model reader and the picture decoder:
// every sample ship has a model inside its unit sphere, with engines in nozzles.txt, the three
// file versions and both kinds of texture among them; and the renderer loads the whole set.
#include "render/image_decode.h"
#include "render/model_file.h"
#include "render/model_set.h"

#include "platform/presenter.h"
#include "render/render_services.h"
#include "tests/render/renderer_window.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"
#include "tools/writers/writer_io.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// Writes the sample models to a temporary folder and takes them through two readers. The first
// test parses each file without a renderer: model_file_parse fills a slot of models and the vertex
// list and hands textures to the sink, and only then does nozzles_parse add the engines to those
// slots. The second points the renderer at such a folder through an environment variable and
// starts it on a hidden window. A file that cannot be opened reads as an empty list, so a model's
// size is checked before its bytes are used.
Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes every named texture from the folder, as the renderer would.
class DecodingSink : public ModelTextureSink {
  public:
    int inline_texture(uint32_t w, uint32_t h, const uint8_t*) override {
        ++inline_count;
        return w && h ? next++ : -1;
    }
    // The name is kept only after its picture decodes, so names lists textures that were really
    // read. A failure gives -1 and uses up no number.
    int named_texture(const std::string& path, const std::string& name) override {
        std::vector<uint8_t> pixels;
        uint32_t w = 0, h = 0;
        if (!wic_decode_bgra(path.c_str(), &pixels, &w, &h)) return -1;
        names.insert(name);
        return next++;
    }
    // Both kinds of texture draw from one counter, so a number is not given twice within a sink.
    int next = 0, inline_count = 0;
    std::set<std::string> names;
};

TEST(SampleHdModels, EverySampleShipHasAModelThatReadsBack) {
    TempDir pack;
    std::string error;
    ASSERT_TRUE(sample_hd_write_models(pack.path(), &error)) << error;
    const std::string folder = pack / "models";
    const std::vector<int> types = sample_hd_model_types();
    ASSERT_GE(types.size(), 8u);
    // One slot for each possible type, since a type number is used directly as the index.
    std::vector<ShipModel> models(kShipModelTypes);
    std::set<uint32_t> versions;
    DecodingSink sink;
    for (int type : types) {
        char name[16];
        std::snprintf(name, sizeof name, "type%02d.srm", type);
        const Bytes file = file_bytes(folder + "/" + name);
        ASSERT_GE(file.size(), 40u) << name;
        versions.insert(file[4]);
        std::vector<ModelVertex> vertices;
        ASSERT_TRUE(model_file_parse(file.data(), file.size(), name, folder.c_str(), sink,
                                     &models[type], &vertices))
            << name;
        EXPECT_GE(models[type].part_count, 2u) << name;
        float widest = 0;
        for (const ModelVertex& v : vertices)
            widest = std::max(widest, std::sqrt(v.position[0] * v.position[0] +
                                                v.position[1] * v.position[1] +
                                                v.position[2] * v.position[2]));
        EXPECT_LE(widest, 1.0f) << name << " fits its unit sphere";
        // Every triangle turns counter-clockwise about its vertices' normal, so culling keeps
        // the outside of the hull.
        int wrong_way = 0;
        for (size_t k = 0; k + 2 < vertices.size(); k += 3) {
            const float* a = vertices[k].position;
            const float* b = vertices[k + 1].position;
            const float* c = vertices[k + 2].position;
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
            // The cross product of two edges: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1),
            // which agrees with a normal of (0,0,1). Swapping the last two corners gives a dot
            // product of -1, which is counted; a triangle of no area gives 0 and is counted too.
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            const float* normal = vertices[k].normal;
            wrong_way += n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] <= 0;
        }
        EXPECT_EQ(wrong_way, 0) << name;
        EXPECT_GT(models[type].span, 1.0f) << name;
    }
    EXPECT_EQ(versions, (std::set<uint32_t>{1, 2, 3}));
    EXPECT_EQ(sink.names,
              (std::set<std::string>{"textures/capital-plating.jpg", "textures/hull-panels.png"}));
    EXPECT_GT(sink.inline_count, 0);

    const Bytes nozzles = file_bytes(folder + "/nozzles.txt");
    nozzles_parse(reinterpret_cast<const char*>(nozzles.data()), nozzles.size(), models.data());
    for (int type : types)
        EXPECT_EQ(models[type].nozzle_count, 2u) << "type " << type;
}

TEST(SampleHdModels, TheRendererLoadsTheWholeSet) {
    TempDir pack;
    std::string error;
    ASSERT_TRUE(sample_hd_write_models(pack.path(), &error)) << error;
    SDL_Window* window = OpenRendererWindow("sample models", 64, 48);
    ASSERT_NE(window, nullptr);
    // Has to be set before d3d_start, and is cleared straight after so that later tests in the
    // process do not load this folder.
    setenv("SR1_PRISM_MODELS", (pack / "models").c_str(), 1);
    testing::internal::CaptureStderr();
    const int started = d3d_start(window);
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("SR1_PRISM_MODELS");
    if (started) {
        const std::vector<int> types = sample_hd_model_types();
        char line[160];
        std::snprintf(line, sizeof line, "Direct3D 12: %zu ship models from %s, ", types.size(),
                      (pack / "models").c_str());
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("could not"), std::string::npos) << log;
        for (int type : types) {
            EXPECT_EQ(d3d_has_model(type), 1) << type;
            float span = 0, scale = 0, nozzles[8][3];
            EXPECT_EQ(d3d_model_info(type, &span, &scale, nozzles), 2) << type;
        }
    }
    // Cleanup comes before the skip and the last check, since GTEST_SKIP returns from the test.
    // The renderer stops before its window goes.
    d3d_stop();
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // A machine without support skips the test; any other failure to start reaches the last check
    // and fails with the log.
    if (!started && log.find("unsupported") != std::string::npos) GTEST_SKIP() << log;
    EXPECT_EQ(started, 1) << log;
}

} // namespace
