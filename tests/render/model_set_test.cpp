// The model set as the renderer's start loads it from SR1_PRISM_MODELS, in a small hidden OpenGL
// window: which types get a model, the textures made (inline ones through the staging buffer,
// named ones once for every model naming them, halved to the model image limit), the 1024
// texture cap, the model scale and nozzles in the model queries, the descriptor slots, and the
// folders and files that leave the game's sprites in place with a line.
#include "render/model_set.h"

#include "platform/presenter.h"
#include "render/d3d_renderer.h"
#include "render/render_services.h"
#include "tests/render/renderer_window.h"
#include "tests/render/texture_fetch.h"
#include "tests/support/test_support.h"
#include "tools/writers/image_writer.h"
#include "tools/writers/model_writer.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Writes small model and PNG files to a temporary folder, starts the renderer on it and checks the
// result from two sides: the text printed to stderr and the model queries. Helpers build a
// one-part box model and the textures it lists; the fixture owns the folder, the window and the
// captured log. A test must write its files and set its variables before Start, because loading
// happens inside d3d_start. A part's texture index counts within its model in the file, but across
// the whole set once loaded.
SrmModel box_model(uint32_t version, std::vector<SrmTexture> textures, int32_t texture) {
    SrmModel m;
    m.version = version;
    m.textures = std::move(textures);
    const float centre[3] = {0, 0, 0};
    srm_add_box(&m.vertices, centre, 0.8f, 0.2f, 0.4f);
    SrmPart part;
    part.texture = texture;
    part.colour[0] = 0.5f;
    part.vertex_count = uint32_t(m.vertices.size());
    m.parts.push_back(part);
    return m;
}

// Red at the given strength with full alpha, green and blue left at zero, so a read-back can tell
// textures apart by one byte.
SrmTexture inline_texture(uint32_t w, uint32_t h, uint8_t red) {
    SrmTexture t;
    t.width = w;
    t.height = h;
    t.rgba.assign(size_t(w) * h * 4, 0);
    for (size_t i = 0; i < t.rgba.size(); i += 4)
        t.rgba[i] = red, t.rgba[i + 3] = 255;
    return t;
}

// Sets nothing but the name, which is a path relative to the model folder.
SrmTexture named_texture(const char* name) {
    SrmTexture t;
    t.name = name;
    return t;
}

// Channel c of pixel p holds p * 7 + c modulo 256, so pixel 3 is 21, 22, 23, 24.
Bytes png_of(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = uint8_t(i / 4 * 7 + i % 4);
    return png_encode_rgba(rgba.data(), w, h);
}

// Folder, window and log are new for each test, but the environment and the renderer belong to the
// process, so TearDown has to put them back.
class ModelSet : public ::testing::Test {
  protected:
    void SetUp() override {
        window_ = OpenRendererWindow("model test", 64, 48);
        ASSERT_NE(window_, nullptr);
        setenv("SR1_PRISM_MODELS", dir_.path().c_str(), 1);
    }
    // Runs after a failed or skipped start too, hence the check on the window. The renderer goes
    // first because it was started on that window.
    void TearDown() override {
        d3d_stop();
        if (window_) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        for (const char* name : {"SR1_PRISM_MODELS", "SR1_PRISM_MODEL_SCALE",
                                 "SR1_PRISM_MAX_TEXTURE", "SR1_PRISM_3D_TRACE"})
            unsetenv(name);
    }
    void Write(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(WriteBytesToFile(dir_ / name, bytes));
    }
    // Starts the renderer, or skips where no OpenGL 3.3 context can be made here.
    void Start() {
        // The capture ends before any check, so log_ holds the whole output of this start and
        // replaces that of an earlier one.
        testing::internal::CaptureStderr();
        const int started = d3d_start(window_);
        log_ = testing::internal::GetCapturedStderr();
        if (!started && log_.find("unsupported") != std::string::npos) GTEST_SKIP() << log_;
        ASSERT_EQ(started, 1) << log_;
    }
    bool Logged(const std::string& line) const { return log_.find(line) != std::string::npos; }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        for (size_t at = log_.find(text); at != std::string::npos; at = log_.find(text, at + 1))
            ++n;
        return n;
    }
    TempDir dir_;
    SDL_Window* window_ = nullptr;
    std::string log_;
};

// The outcomes stand side by side: types 3, 5 and 6 load under versions 1, 3 and 2, while 7 and 8
// must be refused without taking the others down.
TEST_F(ModelSet, TypesWithGoodFilesGetModelsAndSharedNamedTexturesLoadOnce) {
    Write("skins/hull.png", png_of(4, 2));
    Write("type03.srm", srm_encode(box_model(1, {inline_texture(3, 2, 200)}, 0)));
    Write("type05.srm", srm_encode(box_model(3, {named_texture("skins/hull.png")}, 0)));
    Write("type06.srm", srm_encode(box_model(2, {named_texture("skins/hull.png")}, 0)));
    SrmModel bad = box_model(1, {}, -1);
    bad.parts[0].vertex_count += 3; // past the file's vertices
    Write("type07.srm", srm_encode(bad));
    Write("type08.srm", srm_encode(box_model(1, {named_texture("../outside.png")}, 0)));
    {
        const std::string text = nozzles_text({{5, {{0.1f, 0, -1}, {-0.1f, 0, -1}}}});
        Write("nozzles.txt", Bytes(text.begin(), text.end()));
    }
    setenv("SR1_PRISM_MODEL_SCALE", "1.5", 1);
    setenv("SR1_PRISM_3D_TRACE", "1", 1);
    Start();

    for (int type = 0; type < 64; ++type)
        EXPECT_EQ(d3d_has_model(type), type == 3 || type == 5 || type == 6) << type;
    // Types run from 0 to 63, and one step past either end must answer 0.
    EXPECT_EQ(d3d_has_model(64), 0);
    EXPECT_EQ(d3d_has_model(-1), 0);
    const std::string folder = dir_.path();
    // Three boxes come to 3 * 36 * 32 = 3456 bytes, which prints as 0 MB.
    EXPECT_TRUE(Logged("Direct3D 12: 3 ship models from " + folder +
                       ", 2 textures, 0 MB of "
                       "vertices in "))
        << log_;
    EXPECT_EQ(Count("Direct3D 12: skins/hull.png, 4x2\n"), 1u) << log_;
    EXPECT_TRUE(Logged("Direct3D 12: " + folder + "/type07.srm: part 0 takes vertices")) << log_;
    EXPECT_TRUE(Logged("Direct3D 12: could not load " + folder + "/type07.srm\n")) << log_;
    EXPECT_TRUE(Logged("the texture name \"../outside.png\" holds")) << log_;
    EXPECT_TRUE(Logged("Direct3D 12: could not load " + folder + "/type08.srm\n")) << log_;
    EXPECT_TRUE(Logged("model type 5: span ")) << log_;

    // Both models naming the file draw with the one texture; the inline one has its own.
    const ShipModel* five = model_set_model(5);
    const ShipModel* six = model_set_model(6);
    ASSERT_EQ(five->part_count, 1u);
    EXPECT_EQ(five->parts[0].texture, six->parts[0].texture);
    EXPECT_NE(model_set_model(3)->parts[0].texture, five->parts[0].texture);
    EXPECT_EQ(model_set_texture_count(), 2u);
    EXPECT_EQ(d3d_slot_texture(d3d_model_slot(five->parts[0].texture)),
              model_set_texture(five->parts[0].texture));
    EXPECT_NE(d3d_slot_texture(d3d_model_slot(1)), nullptr);
    EXPECT_EQ(d3d_slot_texture(d3d_model_slot(2)), nullptr);
    // Parts follow each other in the shared buffer: three boxes of 36 vertices.
    EXPECT_EQ(six->parts[0].first_vertex, 72u);
    ASSERT_NE(model_set_vertex_buffer(), nullptr);
    // Exactly the three accepted boxes: the vertices of a refused model must not stay in the
    // buffer.
    EXPECT_EQ(gpu_buffer_size(model_set_vertex_buffer()), 3u * 36 * 32);

    float span = 0, scale = 0, nozzles[8][3] = {};
    EXPECT_EQ(d3d_model_info(5, &span, &scale, nozzles), 2);
    // The box's diagonal lies at atan(0.5), about 26.57 degrees, where the span would be 1.78885.
    // The sample at 25 degrees gives 1.78819, and a tolerance of 1e-4 is tight enough to tell the
    // two apart.
    EXPECT_NEAR(span, 2 * std::hypot(0.8, 0.4) * std::cos(std::atan(0.5) - 5 * M_PI / 36), 1e-4)
        << "the widest of the sampled directions (25 degrees)";
    EXPECT_FLOAT_EQ(scale, 1.5f);
    EXPECT_FLOAT_EQ(nozzles[1][0], -0.1f);
    EXPECT_EQ(d3d_model_info(7, &span, &scale, nozzles), 0);

    // The inline texture's pixels, as given (rgba8, read back b g r a).
    const int inline_number = model_set_model(3)->parts[0].texture;
    const std::vector<uint8_t> texels = fetch_level(model_set_texture(inline_number), 0, 3, 2);
    EXPECT_EQ(texels[2], 200);
    EXPECT_EQ(texels[3], 255);
}

// Halving 1024x300 until both sides fit 256 takes two steps: 512x150, then 256x75. The inline
// textures are not halved and must come back at 1024x1024.
TEST_F(ModelSet, NamedTexturesAreHalvedToTheImageLimitAndInlineOnesBatchedThroughStaging) {
    setenv("SR1_PRISM_MAX_TEXTURE", "256", 1);
    Write("big.png", png_of(1024, 300));
    // Three 1024 x 1024 inline textures: 4 MiB each, so the third starts the buffer again.
    Write("type01.srm",
          srm_encode(box_model(1,
                               {inline_texture(1024, 1024, 10), inline_texture(1024, 1024, 20),
                                inline_texture(1024, 1024, 30)},
                               2)));
    Write("type02.srm", srm_encode(box_model(2, {named_texture("big.png")}, 0)));
    // Rows of 8192 bytes: 1025 of them are more than the staging buffer holds.
    Write("type04.srm", srm_encode(box_model(1, {inline_texture(2048, 1025, 1)}, 0)));
    Start();
    EXPECT_TRUE(Logged("Direct3D 12: big.png, 256x75\n")) << log_;
    EXPECT_TRUE(Logged("spans more than the 8388608 bytes of the staging buffer")) << log_;
    EXPECT_EQ(d3d_has_model(1), 1);
    EXPECT_EQ(d3d_has_model(2), 1);
    EXPECT_EQ(d3d_has_model(4), 0);
    const ShipModel* one = model_set_model(1);
    // Type 1 loads first, so its textures take numbers 0 to 2. Checking red in the first and the
    // last pixel catches a texture whose staged bytes a later one overwrote before they were
    // copied.
    for (int i = 0; i < 3; ++i) {
        const std::vector<uint8_t> texels = fetch_level(model_set_texture(i), 0, 1024, 1024);
        EXPECT_EQ(texels[2], 10 * (i + 1)) << "texture " << i;
        EXPECT_EQ(texels[texels.size() - 2], 10 * (i + 1)) << "texture " << i;
    }
    EXPECT_EQ(one->parts[0].texture, 2);
    GpuTexture* big = model_set_texture(model_set_model(2)->parts[0].texture);
    EXPECT_EQ(gpu_texture_width(big), 256u);
    EXPECT_EQ(gpu_texture_height(big), 75u);
}

// Type 1 uses up all 1024 textures, so type 2 fails for want of a single one, and type 3, which
// needs none, has to load after that failure.
TEST_F(ModelSet, NoMoreThan1024TexturesAreMade) {
    SrmModel many = box_model(1, {}, 0);
    for (int i = 0; i < 1024; ++i)
        many.textures.push_back(inline_texture(1, 1, uint8_t(i)));
    Write("type01.srm", srm_encode(many));
    Write("type02.srm", srm_encode(box_model(1, {inline_texture(1, 1, 1)}, 0)));
    Write("type03.srm", srm_encode(box_model(1, {}, -1)));
    Start();
    EXPECT_EQ(model_set_texture_count(), 1024u);
    EXPECT_EQ(d3d_has_model(1), 1);
    EXPECT_EQ(d3d_has_model(2), 0);
    EXPECT_EQ(d3d_has_model(3), 1) << "a model without textures still loads";
    EXPECT_TRUE(Logged("already 1024 model textures, no more are made")) << log_;
    EXPECT_NE(d3d_slot_texture(d3d_model_slot(1023)), nullptr);
    EXPECT_EQ(d3d_slot_texture(d3d_model_slot(1024)), nullptr);
}

// If names outlived d3d_stop, the second run would find this one already known and print no load
// line.
TEST_F(ModelSet, ARestartLoadsTheNamedTexturesAgain) {
    Write("hull.png", png_of(2, 2));
    Write("type09.srm", srm_encode(box_model(1, {named_texture("hull.png")}, 0)));
    for (int run = 0; run < 2; ++run) {
        Start();
        EXPECT_TRUE(Logged("Direct3D 12: hull.png, 2x2\n")) << "run " << run << ": " << log_;
        ASSERT_EQ(d3d_has_model(9), 1);
        EXPECT_NE(model_set_texture(model_set_model(9)->parts[0].texture), nullptr)
            << "run " << run;
        d3d_stop();
        EXPECT_EQ(d3d_has_model(9), 0);
        EXPECT_EQ(model_set_texture_count(), 0u);
    }
}

// An unusable setting must not stop the renderer: Start still demands a result of 1, and no type
// gets a model.
TEST_F(ModelSet, WithoutAUsableFolderTheRendererRunsOnTheSprites) {
    const struct {
        const char* what;
        std::string folder;
        const char* says;
    } cases[] = {
        {"a file", dir_ / "models.txt", "is not a folder"},
        {"missing", dir_ / "none", "does not exist"},
        {"empty folder", dir_.path(), "0 ship models from"},
    };
    // Both files are in place before the first start, so the folder of the third case holds this
    // text and a three-byte model, which count as 0 models.
    Write("models.txt", Bytes{'x'});
    Write("type00.srm", Bytes{'S', 'R', 'M'}); // a bad file only
    for (const auto& c : cases) {
        setenv("SR1_PRISM_MODELS", c.folder.c_str(), 1);
        Start();
        EXPECT_TRUE(Logged(c.says)) << c.what << ": " << log_;
        for (int type = 0; type < 64; ++type)
            EXPECT_EQ(d3d_has_model(type), 0) << c.what;
        d3d_stop();
    }
}

} // namespace
