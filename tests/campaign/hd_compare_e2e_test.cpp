// End to end: the real sr1-prism in renderer mode 2 with the 3D compare mode on, headless on the
// test clock with a fixed seed in a small wide window. A fighter of the sample pack is posed
// before the camera; the game draws its frame opaque with every sprite, and the renderer draws
// the fighter's model over it at half alpha. For one read-back frame the model's silhouette is
// worked out on the CPU from the sample model file, placed on the slot's axes as the pose set
// them at that frame's time and projected with the game's own projection into the frame's place
// in the window: the half-transparent mesh covers it, within one window pixel.
#include "render/d3d_renderer.h"
#include "render/model_file.h"
#include "tests/support/sample_fixture.h"
#include "tests/support/test_support.h"
#include "tools/writers/sample_hd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kWindowW = 400, kWindowH = 240; // a 320x240 frame with 40 columns on each side
constexpr int kPoseType = 0, kPoseDistance = 300;
constexpr float kModelScale = 1.25f;
constexpr double kPoseTurnMs = 16000; // the posed ship turns about the camera's up once in this
constexpr double kPi = 3.14159265358979323846;

// What the scene trace says of one frame: its time, the camera's axes and the nearest ship in
// front of it with the game's own screen position of that ship.
struct SceneTrace {
    unsigned ms = 0;
    float right[3] = {}, up[3] = {}, forward[3] = {};
    int slot = -1, type = -1;
    float z = 0, span = 0;
    int game_x = 0, game_y = 0;
};

bool ParseSceneTrace(const std::string& line, SceneTrace* t) {
    int ships = 0;
    if (std::sscanf(line.c_str(),
                    "space scene at %u ms: %d ships eye R(%f,%f,%f) U(%f,%f,%f) F(%f,%f,%f)",
                    &t->ms, &ships, &t->right[0], &t->right[1], &t->right[2], &t->up[0], &t->up[1],
                    &t->up[2], &t->forward[0], &t->forward[1], &t->forward[2]) != 11)
        return false;
    const size_t at = line.find("; nearest in front: ");
    float radius = 0, frame_x = 0, frame_y = 0;
    return at != std::string::npos &&
           std::sscanf(line.c_str() + at,
                       "; nearest in front: obj %d type %d z %f r %f span %f -> frame (%f,%f), "
                       "game (%d,%d)",
                       &t->slot, &t->type, &t->z, &radius, &t->span, &frame_x, &frame_y, &t->game_x,
                       &t->game_y) == 9;
}

// The time of the dump a "<kind> dump <path> at <ms> ms" line names.
bool DumpTime(const std::string& line, const std::string& kind, const std::string& path,
              unsigned* ms) {
    const std::string head = kind + " dump " + path + " at ";
    return line.rfind(head, 0) == 0 && std::sscanf(line.c_str() + head.size(), "%u ms", ms) == 1;
}

// Texture numbers in file order; the silhouette needs none of their pixels.
class CountingSink : public ModelTextureSink {
  public:
    int inline_texture(uint32_t, uint32_t, const uint8_t*) override { return next_++; }
    int named_texture(const std::string&, const std::string&) override { return next_++; }

  private:
    int next_ = 0;
};

struct Point {
    double x, y;
};

// Inside the triangle, its edges included up to `slack` (a fraction of its size).
bool InTriangle(const Point& p, const Point* t, double slack = 1e-9) {
    const double area =
        (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
    if (std::fabs(area) < 1e-12) return false;
    for (int e = 0; e < 3; ++e) {
        const Point& a = t[e];
        const Point& b = t[(e + 1) % 3];
        const double side = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (side * area < -slack * std::fabs(area)) return false;
    }
    return true;
}

double SegmentDistance(const Point& p, const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y, length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// The model's triangles as the game's projection puts them in the window.
struct Silhouette {
    std::vector<Point> corners; // three a triangle
    double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;

    bool Covers(const Point& p) const {
        for (size_t t = 0; t + 2 < corners.size(); t += 3)
            if (InTriangle(p, &corners[t])) return true;
        return false;
    }
    // 0 inside, else how far the point lies from the nearest triangle.
    double Distance(const Point& p) const {
        double best = 1e9;
        for (size_t t = 0; t + 2 < corners.size(); t += 3) {
            if (InTriangle(p, &corners[t])) return 0;
            for (int e = 0; e < 3; ++e)
                best = std::min(best, SegmentDistance(p, corners[t + e], corners[t + (e + 1) % 3]));
        }
        return best;
    }
    // Every point of the circle of `radius` about p is covered (sampled in 16 directions).
    bool CoversDisc(const Point& p, double radius) const {
        if (!Covers(p)) return false;
        for (int k = 0; k < 16; ++k) {
            const double a = k * kPi / 8;
            if (!Covers({p.x + radius * std::cos(a), p.y + radius * std::sin(a)})) return false;
        }
        return true;
    }
};

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

int32_t Fixed(double v) {
    return int32_t(std::lround(v));
}

TEST(HdCompareEndToEnd, TheHalfTransparentModelLiesWhereTheGameProjectsItsSlot) {
    TempDir pack, dumps, home;
    std::string error;
    ASSERT_TRUE(sample_hd_write_models(pack.path(), &error)) << error;
    const std::string models = pack / "models";

    ScriptedRun run;
    run.dump_dir = dumps.path();
    run.dump_ms = 1500; // the third dump falls in the flight, the posed fighter before the camera
    run.dump_kinds = "frame,out";
    run.script = "3300 key Left_Ctrl;30 key e;" + EjectKeys(7, 500);
    run.env = {"SR1_PRISM_PIXEL_FILTER=0", "SR1_PRISM_NEBULA_STRENGTH=0", "SR1_PRISM_BLOOM=0",
               "SR1_PRISM_WINDOW=" + std::to_string(kWindowW) + "x" + std::to_string(kWindowH),
               "SR1_PRISM_TEST_CLOCK=1", "SR1_PRISM_FLIGHT_SEED=1", "SR1_PRISM_MODELS=" + models,
               "SR1_PRISM_MODEL_SCALE=1.25", "SR1_PRISM_3D_COMPARE=1",
               "SR1_PRISM_3D_POSE=" + std::to_string(kPoseType) + "," +
                   std::to_string(kPoseDistance),
               "SR1_PRISM_3D_TRACE=50",
               // Nothing but the meshes is drawn over the game's frame.
               "SR1_PRISM_HD_TEXT=0", "XDG_DATA_HOME=" + home.path()};
    run.timeout_s = 120;
    const ProgramRun result = RunScripted({BuiltProgram("sr1-prism"), "--dx12", "Kzfguc", "l"},
                                          ProgramSampleGamedat(), run);
    ASSERT_FALSE(result.timed_out) << result.errors;
    ExpectCleanExit(result);
    ASSERT_NE(result.errors.find("Direct3D 12 renderer on "), std::string::npos) << result.errors;
    ASSERT_NE(result.errors.find("Flight over: "), std::string::npos) << result.errors;

    // The type's sprite span, from the game's own draw size and widest frame.
    const std::string type_head = "ship type " + std::to_string(kPoseType) + ": ";
    const size_t type_at = result.errors.find(type_head);
    ASSERT_NE(type_at, std::string::npos) << result.errors;
    int radius = 0, span = 0, widest = 0, draw_size = 0;
    ASSERT_EQ(std::sscanf(result.errors.c_str() + type_at + type_head.size(),
                          "radius %d, sprite span %d (widest frame %d px, scale %d)", &radius,
                          &span, &widest, &draw_size),
              4);
    const float sprite_span = float(draw_size) * float(widest) / 256.0f;
    ASSERT_GT(sprite_span, 0);

    // The last frame dumped both ways whose scene trace has the posed fighter nearest ahead.
    std::map<unsigned, SceneTrace> traces;
    std::map<unsigned, std::string> out_at, frame_at;
    const std::vector<std::string> outs = ListFrameDumps(dumps.path(), "out-");
    const std::vector<std::string> frames = ListFrameDumps(dumps.path());
    for (const std::string& line : Lines(result.errors)) {
        SceneTrace t;
        unsigned ms = 0;
        if (ParseSceneTrace(line, &t) && t.type == kPoseType) traces[t.ms] = t;
        for (const std::string& path : outs)
            if (DumpTime(line, "output", path, &ms)) out_at[ms] = path;
        for (const std::string& path : frames)
            if (DumpTime(line, "frame", path, &ms)) frame_at[ms] = path;
    }
    SceneTrace scene;
    std::string out_path, frame_path;
    for (const auto& [ms, path] : out_at)
        if (traces.count(ms) && frame_at.count(ms)) {
            scene = traces[ms];
            out_path = path;
            frame_path = frame_at[ms];
        }
    ASSERT_FALSE(out_path.empty()) << "no dumped frame shows the posed fighter\n" << result.errors;
    SCOPED_TRACE(out_path + " at " + std::to_string(scene.ms) + " ms");
    EXPECT_NEAR(scene.z, float(kPoseDistance), 0.5f) << "the fighter stands where it was posed";
    EXPECT_NEAR(scene.span, sprite_span, 0.5f);
    BmpImage out, frame;
    ASSERT_TRUE(ReadBmpFile(out_path, &out, &error)) << error;
    ASSERT_TRUE(ReadBmpFile(frame_path, &frame, &error)) << error;
    ASSERT_EQ(out.width, kWindowW);
    ASSERT_EQ(out.height, kWindowH);
    ASSERT_EQ(frame.width, 320);
    ASSERT_EQ(frame.height, 200);

    // The fighter's model, read as the renderer reads it.
    const std::string model_path = models + "/type00.srm";
    const std::vector<uint8_t> bytes = FileBytes(model_path);
    CountingSink sink;
    ShipModel model;
    std::vector<ModelVertex> vertices;
    ASSERT_TRUE(model_file_parse(bytes.data(), bytes.size(), model_path.c_str(), models.c_str(),
                                 sink, &model, &vertices));
    ASSERT_GT(model.span, 0);
    const double a = double(sprite_span) / model.span * kModelScale;

    // The slot as the pose leaves it at this frame's time: the camera's forward axis times the
    // distance from the camera, and the camera's axes turned about its up axis, in 8.8 units.
    // The trace gives the camera's axes to two decimals, exact for this flight's camera, which
    // looks along the world's axes.
    double R[3], U[3], F[3];
    for (int i = 0; i < 3; ++i) {
        for (const float* axis : {scene.right, scene.up, scene.forward})
            ASSERT_EQ(axis[i], std::round(axis[i])) << "the camera has turned";
        R[i] = Fixed(scene.right[i] * 256.0);
        U[i] = Fixed(scene.up[i] * 256.0);
        F[i] = Fixed(scene.forward[i] * 256.0);
    }
    const double turn = std::fmod(double(scene.ms), kPoseTurnMs) * 2 * kPi / kPoseTurnMs;
    double position[3], right[3], up[3], forward[3];
    for (int i = 0; i < 3; ++i) {
        position[i] = kPoseDistance * F[i] / 256.0;
        right[i] = Fixed(R[i] * std::cos(turn) - F[i] * std::sin(turn)) / 256.0;
        forward[i] = Fixed(R[i] * std::sin(turn) + F[i] * std::cos(turn)) / 256.0;
        up[i] = U[i] / 256.0;
    }
    auto dot = [](const double* p, const double* q) {
        return p[0] * q[0] + p[1] * q[1] + p[2] * q[2];
    };
    double eye_r[3], eye_u[3], eye_f[3];
    for (int i = 0; i < 3; ++i)
        eye_r[i] = R[i] / 256.0, eye_u[i] = U[i] / 256.0, eye_f[i] = F[i] / 256.0;
    // The view centre: the game's screen position of the slot less its offset in the projection.
    const double centre_z = dot(position, eye_f);
    ASSERT_GT(centre_z, 0);
    const double centre_x = scene.game_x - 160 * dot(position, eye_r) / centre_z;
    const double centre_y = scene.game_y - 160 * dot(position, eye_u) / centre_z;

    // Every vertex projected: 320x200 coordinates, then the frame's place in the window.
    const D3dFrameRect place = d3d_frame_rect(kWindowW, kWindowH);
    Silhouette shape;
    for (const ModelVertex& v : vertices) {
        double p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = position[i] + a * (v.position[0] * right[i] + v.position[1] * up[i] +
                                      v.position[2] * forward[i]);
        const double z = dot(p, eye_f);
        ASSERT_GT(z, 1) << "the whole model lies before the camera";
        const double gx = centre_x + 160 * dot(p, eye_r) / z;
        const double gy = centre_y + 160 * dot(p, eye_u) / z;
        const Point w = {place.x + gx * place.w / 320.0, place.top + gy * place.h / 200.0};
        shape.corners.push_back(w);
        shape.left = std::min(shape.left, w.x), shape.right = std::max(shape.right, w.x);
        shape.top = std::min(shape.top, w.y), shape.bottom = std::max(shape.bottom, w.y);
    }
    ASSERT_GT(shape.left, place.x + 2);
    ASSERT_LT(shape.right, place.x + place.w - 2);
    ASSERT_GT(shape.top, place.top + 2);
    ASSERT_LT(shape.bottom, place.top + place.h - 2);

    // Over the frame rectangle the output is the game's opaque frame, point sampled, except where
    // the mesh is blended over it. Half of it over the frame: each channel lies between half the
    // frame's and that plus half of full brightness.
    int inside = 0, blended = 0, missed = 0, strayed = 0, opaque = 0;
    std::string misses, strays;
    auto at = [](int x, int y) { return " (" + std::to_string(x) + "," + std::to_string(y) + ")"; };
    for (int y = place.top; y < place.top + place.h; ++y)
        for (int x = place.x; x < place.x + place.w; ++x) {
            const int fx = int((x + 0.5 - place.x) * 320.0 / place.w);
            const int fy = int((y + 0.5 - place.top) * 200.0 / place.h);
            const uint32_t shown = out.argb_at(x, y) & 0xFFFFFFu;
            const uint32_t game = frame.argb_at(fx, fy) & 0xFFFFFFu;
            const bool mixed = shown != game;
            blended += mixed;
            for (int shift = 0; mixed && shift <= 16; shift += 8) {
                const int s = int(shown >> shift & 0xFF), g = int(game >> shift & 0xFF);
                if (2 * s < g - 2 || 2 * s > g + 257) {
                    ++opaque;
                    break;
                }
            }
            const Point centre = {x + 0.5, y + 0.5};
            const bool near_box = centre.x > shape.left - 3 && centre.x < shape.right + 3 &&
                                  centre.y > shape.top - 3 && centre.y < shape.bottom + 3;
            if (mixed && (!near_box || shape.Distance(centre) > 1) && ++strayed <= 8)
                strays += at(x, y);
            if (near_box && shape.CoversDisc(centre, 1)) {
                ++inside;
                if (!mixed && ++missed <= 8) misses += at(x, y);
            }
        }
    EXPECT_GT(inside, 500) << "the silhouette is large enough to show a shift";
    EXPECT_GE(blended, inside);
    EXPECT_EQ(missed, 0) << "pixels a pixel inside the silhouette that show no mesh:" << misses;
    EXPECT_EQ(strayed, 0) << "mesh pixels more than a pixel outside the silhouette:" << strays;
    EXPECT_EQ(opaque, 0) << "of " << blended << " mesh pixels, some are not half transparent";
}

} // namespace
