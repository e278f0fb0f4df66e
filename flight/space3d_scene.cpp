#include "flight/space3d_scene.h"

#include "coop/coop_services.h"
#include "engine/shape.h"
#include "engine/view_window.h"
#include "flight/collisions.h"
#include "flight/coop.h"
#include "flight/objects.h"
#include "flight/views.h"
#include "platform/console.h"
#include "platform/win32.h"
#include "render/space_scene.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int CLASS_EXPLOSION = 5;
constexpr int CLASS_TUMBLING = 6;
constexpr int CLASS_SCREEN_PLACED = 7;
constexpr int TYPE_ENGINE_FLAME = 55;
constexpr int FIRST_EXPLOSION_TYPE = 48, LAST_EXPLOSION_TYPE = 50;
constexpr uint32_t EXPLOSION_FRAME_MS = 67;
constexpr int WIDEST_CACHE = 16;
constexpr double PI = 3.14159265358979323846;

// Demo drivers.
constexpr uint32_t ARENA_FIRST_MOVE_MS = 1000;
constexpr uint32_t KILL_AFTER_MOVE_MS = 2600;
constexpr double ARENA_MIN_DISTANCE = 3000, ARENA_OFFSET = 1100, ARENA_RISE = 120;
constexpr double KILL_MAX_DISTANCE = 2500, KILL_CONE = 0.82, VIEW_CONE = 0.42;
constexpr uint32_t POSE_TURN_MS = 16000;

struct WidestEntry {
    const Shape* shape;
    int width;
};

struct Gather {
    // Volumetric explosions across frames.
    uint8_t seen[OBJECT_SLOTS] = {};
    int16_t last_frame[OBJECT_SLOTS] = {};
    uint32_t start[OBJECT_SLOTS] = {};
    uint8_t nozzles_used[OBJECT_SLOTS] = {}; // per ship, the nozzles flames sit on this frame
    WidestEntry widest[WIDEST_CACHE] = {};
    int widest_next = 0;
    uint8_t type_traced[OBJECT_SLOTS] = {};
    bool scene_trace_due_set = false;
    uint32_t next_scene_trace = 0;
};

struct Drivers {
    bool read = false;
    int32_t arena_interval = 0, kills_interval = 0;
    bool pose_read = false, pose_on = false;
    int pose_type = 0, pose_distance = 0;
    bool arena_started = false;
    uint32_t next_move = 0, last_move = 0;
    int moves = 0;
    bool kills_started = false;
    uint32_t last_kill = 0;
    bool pose_refused = false, arena_refused = false, kills_refused = false;
};

Gather g;
Drivers d;

const Shape* SlotShape(int slot) {
    return reinterpret_cast<const Shape*>(apObjectArt[slot]);
}

void Units(const FixedVector& v, float out[3]) {
    out[0] = float(v.x) / 256.0f;
    out[1] = float(v.y) / 256.0f;
    out[2] = float(v.z) / 256.0f;
}

void Relative(int slot, float out[3]) {
    const FixedVector& p = aShipPosition[slot];
    const FixedVector& c = aShipPosition[CAMERA_SLOT];
    out[0] = float((double(p.x) - double(c.x)) / 256.0);
    out[1] = float((double(p.y) - double(c.y)) / 256.0);
    out[2] = float((double(p.z) - double(c.z)) / 256.0);
}

float Dot(const float a[3], const float b[3]) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The squared distance from the camera in 8.8 units; a difference of two positions can take 33
// bits, so its square is held in a double, exact up to the camera's radius.
double SquaredDistance(int slot) {
    const FixedVector& p = aShipPosition[slot];
    const FixedVector& c = aShipPosition[CAMERA_SLOT];
    const double dx = double(p.x) - c.x, dy = double(p.y) - c.y, dz = double(p.z) - c.z;
    return dx * dx + dy * dy + dz * dz;
}

bool VolumetricExplosion(int slot, const Space3dSettings& settings) {
    const int type = aeObjectType[slot];
    return settings.volume_explosions && aeObjectClass[slot] == CLASS_EXPLOSION &&
           type >= FIRST_EXPLOSION_TYPE && type <= LAST_EXPLOSION_TYPE && apObjectArt[slot];
}

float SpriteSpan(int slot) {
    return float(asObjectDrawSize[slot]) * float(Space3dWidestFrame(SlotShape(slot))) / 256.0f;
}

void TraceShipType(int slot) {
    const int type = aeObjectType[slot];
    if (type < 0 || type >= OBJECT_SLOTS || g.type_traced[type]) return;
    g.type_traced[type] = 1;
    const Shape* shape = SlotShape(slot);
    std::string line;
    char part[160];
    std::snprintf(part, sizeof part,
                  "ship type %d: radius %.0f, sprite span %.0f (widest frame %d px, scale %d); "
                  "frames",
                  type, double(asObjectRadius[slot]), double(SpriteSpan(slot)),
                  Space3dWidestFrame(shape), int(asObjectDrawSize[slot]));
    line = part;
    const int frames = GetShapeFrameCount(shape);
    for (int f = 0; f < frames; ++f) {
        int w = 0, h = 0, hx = 0, hy = 0;
        if (!GetShapeFrameSize(shape, f, &w, &h, &hx, &hy)) continue;
        std::snprintf(part, sizeof part, " %dx%d", w, h);
        line += part;
    }
    LogPrintf("%s\n", line.c_str());
}

void TraceScene(const SpaceScene& scene, uint32_t now, int interval) {
    if (g.scene_trace_due_set && int32_t(now - g.next_scene_trace) < 0) return;
    g.scene_trace_due_set = true;
    g.next_scene_trace = now + uint32_t(interval);
    std::string line;
    char part[320];
    std::snprintf(part, sizeof part, "space scene at %u ms: %d ships", now, scene.ship_count);
    line = part;
    const float* R = scene.camera_right;
    const float* U = scene.camera_up;
    const float* F = scene.camera_forward;
    std::snprintf(part, sizeof part, " eye R(%.2f,%.2f,%.2f) U(%.2f,%.2f,%.2f) F(%.2f,%.2f,%.2f)",
                  double(R[0]), double(R[1]), double(R[2]), double(U[0]), double(U[1]),
                  double(U[2]), double(F[0]), double(F[1]), double(F[2]));
    line += part;
    if (scene.ship_count > 0) {
        const SceneShip& last = scene.ships[scene.ship_count - 1];
        const float rx = Dot(last.position, R), ry = Dot(last.position, U),
                    rz = Dot(last.position, F);
        const FixedVector& v = aObjectViewPosition[last.slot];
        std::snprintf(part, sizeof part,
                      " last obj %d rel(%.0f,%.0f,%.0f) gameView(%d,%d,%d) "
                      "screenX %d",
                      last.slot, double(rx), double(ry), double(rz), v.x, v.y, v.z,
                      int(asObjectScreenX[last.slot]));
        line += part;
    }
    int nearest = -1;
    float nearest_z = 0;
    for (int i = 0; i < scene.ship_count; ++i) {
        const float z = Dot(scene.ships[i].position, F);
        if (z > scene.near_plane && (nearest < 0 || z < nearest_z)) nearest = i, nearest_z = z;
    }
    if (nearest >= 0) {
        const SceneShip& ship = scene.ships[nearest];
        const int slot = ship.slot;
        const float px = Dot(ship.position, R) * 160.0f / nearest_z + float(sViewCentreX);
        const float py = Dot(ship.position, U) * 160.0f / nearest_z + float(sViewCentreY);
        std::snprintf(part, sizeof part,
                      "; nearest in front: obj %d type %d z %.0f r %.0f span %.0f -> frame "
                      "(%.0f,%.0f), game (%d,%d)",
                      slot, ship.type, double(nearest_z), double(ship.radius),
                      double(ship.sprite_span), double(px), double(py),
                      int(sViewCentreX) + asObjectScreenX[slot],
                      int(sViewCentreY) + asObjectScreenY[slot]);
        line += part;
        int w = 0, h = 0, hx = 0, hy = 0;
        const int frame = asObjectSpriteFrame[slot];
        if (GetShapeFrameSize(SlotShape(slot), frame, &w, &h, &hx, &hy)) {
            const float scale = float(asObjectScreenScale[slot]) / 256.0f;
            std::snprintf(part, sizeof part,
                          ", sprite centre +(%.1f,%.1f) frame %d %dx%d at (%d,%d) scale %.2f "
                          "angle %d flip %d",
                          double((float(w) * 0.5f - float(hx)) * scale),
                          double((float(h) * 0.5f - float(hy)) * scale), frame, w, h,
                          int(asObjectDrawnX[slot]), int(asObjectDrawnY[slot]), double(scale),
                          int(asObjectScreenRoll[slot]), int(asObjectSpriteFlip[slot]));
            line += part;
        }
    }
    LogPrintf("%s\n", line.c_str());
}

int CameraScriptRunning() {
    return bCameraScriptRunning ? 1 : 0;
}

void GatherScene(SpaceScene* scene, uint8_t drawn[SPACE3D_OBJECT_SLOTS], int view_x, int view_y,
                 uint32_t now, const Space3dSettings* settings) {
    std::memset(g.nozzles_used, 0, sizeof g.nozzles_used);
    Units(aShipRightVector[CAMERA_SLOT], scene->camera_right);
    Units(aShipUpVector[CAMERA_SLOT], scene->camera_up);
    Units(aShipForwardVector[CAMERA_SLOT], scene->camera_forward);
    Units(aShipPosition[CAMERA_SLOT], scene->camera_position);
    scene->view_centre_x = float(view_x + sViewCentreX);
    scene->view_centre_y = float(view_y + sViewCentreY);
    const int camera_radius = asObjectRadius[CAMERA_SLOT];
    scene->near_plane = camera_radius < 1 ? 0.5f : float(camera_radius) * 0.5f;

    scene->ship_count = 0;
    for (int slot = 0; slot < OBJECT_SLOTS && scene->ship_count < SCENE_MAX_SHIPS; ++slot) {
        if (!Space3dShipInScene(slot)) continue;
        SceneShip& ship = scene->ships[scene->ship_count++];
        ship = SceneShip{};
        Relative(slot, ship.position);
        const int object_class = aeObjectClass[slot];
        if (object_class == CLASS_TUMBLING || object_class == CLASS_ASTEROID ||
            object_class == CLASS_MINE) {
            Space3dTumblingAxes(slot, now, ship.right, ship.up, ship.forward);
        } else {
            Units(aShipRightVector[slot], ship.right);
            Units(aShipUpVector[slot], ship.up);
            Units(aShipForwardVector[slot], ship.forward);
        }
        ship.radius = float(asObjectRadius[slot]);
        ship.sprite_span = SpriteSpan(slot);
        ship.type = aeObjectType[slot];
        ship.capital = object_class == CLASS_CAPITAL ? 1 : 0;
        ship.type_group = Space3dTypeGroup(ship.type);
        ship.slot = slot;
        drawn[slot] = 1;
        if (settings->trace_interval_ms > 0) TraceShipType(slot);
    }

    scene->explosion_count = 0;
    for (int slot = 0; slot < OBJECT_SLOTS; ++slot) {
        if (!VolumetricExplosion(slot, *settings)) {
            g.seen[slot] = 0;
            continue;
        }
        const int16_t frame = asObjectSpriteFrame[slot];
        if (!g.seen[slot] || frame < g.last_frame[slot])
            g.start[slot] = now - uint32_t(frame > 0 ? frame : 0) * EXPLOSION_FRAME_MS;
        g.seen[slot] = 1;
        g.last_frame[slot] = frame;
        drawn[slot] = 1; // the 25th and later are not drawn at all
        if (scene->explosion_count >= SCENE_MAX_EXPLOSIONS) continue;
        SceneExplosion& e = scene->explosions[scene->explosion_count++];
        e = SceneExplosion{};
        Relative(slot, e.position);
        e.size = float(asObjectDrawSize[slot]) *
                 (float(Space3dWidestFrame(SlotShape(slot))) * 0.5f) / 256.0f;
        e.start = g.start[slot];
        const int frames = GetShapeFrameCount(SlotShape(slot));
        e.duration_ms = 100 * (frames > 1 ? frames : 1) + 700;
        const uint32_t h = uint32_t(slot) * 40503u + e.start * 2654435761u;
        e.seed = float(h % 1000u) / 100.0f;
        e.slot = slot;
    }
    if (settings->trace_interval_ms > 0) TraceScene(*scene, now, settings->trace_interval_ms);
}

// Moves an engine flame onto the nearest free nozzle of its ship's model; false when its owner
// is not a model with nozzles in this frame's scene.
bool SnapToNozzle(const SpaceScene& scene, int slot, float* x, float* y, float* depth) {
    const int owner = acObjectOwner[slot];
    if (owner < 0 || owner >= OBJECT_SLOTS || !space3d_object_has_model(owner)) return false;
    const SceneShip* ship = nullptr;
    for (int i = 0; i < scene.ship_count; ++i)
        if (scene.ships[i].slot == owner) ship = &scene.ships[i];
    if (!ship) return false;
    float span = 0, model_scale = 0, nozzles[SPACE3D_MAX_NOZZLES][3] = {};
    const int count = space3d_model_info(ship->type, &span, &model_scale, nozzles);
    if (count < 1) return false;
    const float a =
        (ship->sprite_span > 0 && span > 0 ? ship->sprite_span / span : ship->radius) * model_scale;
    int best_free = -1, best_used = -1;
    float best_free_d = 0, best_used_d = 0, best_k[SPACE3D_MAX_NOZZLES] = {};
    float sx[SPACE3D_MAX_NOZZLES] = {}, sy[SPACE3D_MAX_NOZZLES] = {};
    for (int n = 0; n < count; ++n) {
        float p[3];
        for (int i = 0; i < 3; ++i)
            p[i] = ship->position[i] +
                   a * (nozzles[n][0] * ship->right[i] + nozzles[n][1] * ship->up[i] +
                        nozzles[n][2] * ship->forward[i]);
        const float k = Dot(p, scene.camera_forward);
        if (!(k > scene.near_plane)) continue;
        best_k[n] = k;
        sx[n] = Dot(p, scene.camera_right) * 160.0f / k + float(sViewCentreX);
        sy[n] = Dot(p, scene.camera_up) * 160.0f / k + float(sViewCentreY);
        const float dx = sx[n] - *x, dy = sy[n] - *y, dist = dx * dx + dy * dy;
        if (g.nozzles_used[owner] & (1u << n)) {
            if (best_used < 0 || dist < best_used_d) best_used = n, best_used_d = dist;
        } else if (best_free < 0 || dist < best_free_d) {
            best_free = n, best_free_d = dist;
        }
    }
    const int n = best_free >= 0 ? best_free : best_used;
    if (n < 0) return false;
    g.nozzles_used[owner] |= uint8_t(1u << n);
    *x = sx[n];
    *y = sy[n];
    const float nearer = best_k[n] - 0.05f * a;
    *depth = nearer > scene.near_plane ? nearer : best_k[n];
    return true;
}

void SpriteDepth(const SpaceScene* scene, int slot, float* x, float* y, float* depth, int* far) {
    *far = 0;
    const int object_class = aeObjectClass[slot];
    if (object_class == CLASS_SCREEN_PLACED && aeObjectType[slot] == TYPE_ENGINE_FLAME &&
        SnapToNozzle(*scene, slot, x, y, depth))
        return;
    if (object_class == CLASS_FAR_STAR || object_class == CLASS_BACKDROP ||
        slot == nNavMarkerSlot) {
        *depth = 0;
        *far = 1;
        return;
    }
    int from = slot;
    if (object_class == CLASS_SCREEN_PLACED) {
        from = acObjectOwner[slot];
        if (from < 0 || from >= OBJECT_SLOTS) {
            *depth = -1;
            return;
        }
    }
    *depth = float(aObjectViewPosition[from].z) / 256.0f;
}

void AfterScene(const SpaceScene* scene) {
    Space3dDemoArena();
    Space3dDemoKills(*scene);
}

const Space3dFlight kSpace3dFlight = {CameraScriptRunning, GatherScene, SpriteDepth, AfterScene,
                                      Space3dPoseShip};

void ReadDrivers() {
    if (d.read) return;
    d.read = true;
    if (const char* v = std::getenv("SR1_PRISM_DEMO_ARENA")) d.arena_interval = std::atoi(v);
    if (const char* v = std::getenv("SR1_PRISM_DEMO_KILLS")) d.kills_interval = std::atoi(v);
}

// Each driver says its refusal once, until it may run again.
bool DriversMayRun(const char* prefix, bool* refused) {
    if (Space3dDemoDriversAllowed()) {
        *refused = false;
        return true;
    }
    if (!*refused)
        LogPrintf("%srefused while the flight is recorded, replayed or flown in co-op\n", prefix);
    *refused = true;
    return false;
}

void CameraAxes(double right[3], double up[3], double forward[3], double position[3]) {
    const FixedVector* axes[4] = {&aShipRightVector[CAMERA_SLOT], &aShipUpVector[CAMERA_SLOT],
                                  &aShipForwardVector[CAMERA_SLOT], &aShipPosition[CAMERA_SLOT]};
    double* out[4] = {right, up, forward, position};
    for (int i = 0; i < 4; ++i) {
        out[i][0] = axes[i]->x / 256.0;
        out[i][1] = axes[i]->y / 256.0;
        out[i][2] = axes[i]->z / 256.0;
    }
}

// Camera-relative position in units and its forward component.
double ForwardOf(int slot, double* distance) {
    double r[3], u[3], f[3], c[3];
    CameraAxes(r, u, f, c);
    const double p[3] = {aShipPosition[slot].x / 256.0 - c[0], aShipPosition[slot].y / 256.0 - c[1],
                         aShipPosition[slot].z / 256.0 - c[2]};
    *distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return p[0] * f[0] + p[1] * f[1] + p[2] * f[2];
}

int32_t Fixed(double v) {
    return int32_t(std::lround(v));
}

} // namespace

const Space3dFlight* FlightSpace3dHooks() {
    return &kSpace3dFlight;
}

bool Space3dShipInScene(int slot) {
    if (slot < 0 || slot >= OBJECT_SLOTS || slot == CAMERA_SLOT) return false;
    const int type = aeObjectType[slot];
    if (type < 0) return false;
    const int object_class = aeObjectClass[slot];
    const bool always = object_class == CLASS_FIGHTER || object_class == CLASS_CAPITAL;
    const bool with_model = object_class == CLASS_TUMBLING || object_class == CLASS_ASTEROID ||
                            object_class == CLASS_MINE || object_class == CLASS_MISSILE;
    if (!always && !(with_model && space3d_type_has_model(type))) return false;
    const double radius = double(asObjectRadius[CAMERA_SLOT]) * 256;
    return SquaredDistance(slot) >= radius * radius;
}

int Space3dTypeGroup(int type) {
    return type >= 0 && type <= 8 ? 0 : type >= 9 && type <= 21 ? 1 : 2;
}

void Space3dTumblingAxes(int slot, uint32_t now_ms, float right[3], float up[3], float forward[3]) {
    const uint32_t type = uint32_t(aeObjectType[slot]);
    const uint32_t h = (uint32_t(slot) * 2654435761u) ^ (type * 40503u);
    const double period =
        aeObjectClass[slot] == CLASS_TUMBLING ? double(h % 5 + 2) : double((h % 5) * 10 + 20);
    const double angle = double(h >> 24) * 0.0246 + double(now_ms) * 0.001 * 2.0 * PI / period;
    double axis[3] = {double(h & 255) - 127.5, double((h >> 8) & 255) - 127.5,
                      double((h >> 16) & 255) - 127.5};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (length < 1) {
        axis[0] = 0, axis[1] = 1, axis[2] = 0;
    } else {
        for (double& a : axis)
            a /= length;
    }
    const double c = std::cos(angle), s = std::sin(angle);
    float* out[3] = {right, up, forward};
    for (int i = 0; i < 3; ++i) {
        double v[3] = {0, 0, 0};
        v[i] = 1;
        const double cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                                 axis[0] * v[1] - axis[1] * v[0]};
        const double along = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
        for (int k = 0; k < 3; ++k)
            out[i][k] = float(v[k] * c + cross[k] * s + axis[k] * along * (1 - c));
    }
}

int Space3dWidestFrame(const Shape* shape) {
    if (!shape) return 0;
    for (const WidestEntry& entry : g.widest)
        if (entry.shape == shape) return entry.width;
    int widest = 0;
    const int frames = GetShapeFrameCount(shape);
    for (int f = 0; f < frames; ++f) {
        int w = 0, h = 0, hx = 0, hy = 0;
        if (GetShapeFrameSize(shape, f, &w, &h, &hx, &hy) && w > widest) widest = w;
    }
    g.widest[g.widest_next] = {shape, widest};
    g.widest_next = (g.widest_next + 1) % WIDEST_CACHE;
    return widest;
}

int Space3dDemoDriversAllowed() {
    // No video capture runs in this build, so none waits for its start.
    return !replay_flight_in_file() && !coop_is_on() ? 1 : 0;
}

void Space3dPoseShip() {
    if (!d.pose_read) {
        d.pose_read = true;
        const char* pose = std::getenv("SR1_PRISM_3D_POSE");
        d.pose_on = pose && std::sscanf(pose, "%d,%d", &d.pose_type, &d.pose_distance) == 2;
    }
    if (!d.pose_on || !DriversMayRun("3D pose: ", &d.pose_refused)) return;
    int slot = -1;
    for (int s = 1; s <= 62 && slot < 0; ++s)
        if (s != CAMERA_SLOT && aeObjectType[s] == d.pose_type &&
            (aeObjectClass[s] == CLASS_FIGHTER || aeObjectClass[s] == CLASS_CAPITAL))
            slot = s;
    if (slot < 0) return;
    const FixedVector& c = aShipPosition[CAMERA_SLOT];
    const FixedVector& R = aShipRightVector[CAMERA_SLOT];
    const FixedVector& U = aShipUpVector[CAMERA_SLOT];
    const FixedVector& F = aShipForwardVector[CAMERA_SLOT];
    aShipPosition[slot] = {int32_t(c.x + int64_t(d.pose_distance) * F.x),
                           int32_t(c.y + int64_t(d.pose_distance) * F.y),
                           int32_t(c.z + int64_t(d.pose_distance) * F.z)};
    const double angle = double(win32_get_tick_count() % POSE_TURN_MS) * 2.0 * PI / POSE_TURN_MS;
    const double cs = std::cos(angle), sn = std::sin(angle);
    aShipRightVector[slot] = {Fixed(R.x * cs - F.x * sn), Fixed(R.y * cs - F.y * sn),
                              Fixed(R.z * cs - F.z * sn)};
    aShipForwardVector[slot] = {Fixed(R.x * sn + F.x * cs), Fixed(R.y * sn + F.y * cs),
                                Fixed(R.z * sn + F.z * cs)};
    aShipUpVector[slot] = U;
}

void Space3dDemoArena() {
    ReadDrivers();
    if (d.arena_interval <= 0 || !DriversMayRun("demo arena: ", &d.arena_refused)) return;
    const uint32_t now = win32_get_tick_count();
    if (!d.arena_started) {
        d.arena_started = true;
        d.next_move = now + ARENA_FIRST_MOVE_MS;
    }
    if (int32_t(now - d.next_move) < 0) return;
    int slot = -1;
    for (int s = 1; s < OBJECT_SLOTS && slot < 0; ++s) {
        if (aeObjectClass[s] != CLASS_FIGHTER || Space3dTypeGroup(aeObjectType[s]) != 1) continue;
        double distance = 0;
        const double forward = ForwardOf(s, &distance);
        const bool in_view = forward > VIEW_CONE * distance && forward > 0;
        if (distance >= ARENA_MIN_DISTANCE && !in_view) slot = s;
    }
    if (slot < 0) return;
    const int n = ++d.moves;
    const double a = (100.0 + 15.0 * (n % 3)) * PI / 180.0;
    const double rise = n % 3 == 0 ? -ARENA_RISE : ARENA_RISE;
    const double side = (n - 1) % 2 ? -1.0 : 1.0;
    double r[3], u[3], f[3], c[3];
    CameraAxes(r, u, f, c);
    double offset[3];
    for (int i = 0; i < 3; ++i)
        offset[i] = rise * u[i] + ARENA_OFFSET * std::cos(a) * f[i] +
                    side * ARENA_OFFSET * std::sin(a) * r[i];
    const FixedVector& cam = aShipPosition[CAMERA_SLOT];
    aShipPosition[slot] = {int32_t(int64_t(cam.x) + Fixed(offset[0] * 256)),
                           int32_t(int64_t(cam.y) + Fixed(offset[1] * 256)),
                           int32_t(int64_t(cam.z) + Fixed(offset[2] * 256))};
    aShipForwardVector[slot] = {Fixed(-64 * offset[0]), Fixed(-64 * offset[1]),
                                Fixed(-64 * offset[2])};
    OrthonormalizeShipAxes(slot);
    acShipTarget[0] = int8_t(slot);
    d.last_move = now;
    d.next_move = now + uint32_t(d.arena_interval);
    LogPrintf("demo arena: object %d moved in out of view\n", slot);
}

void Space3dDemoKills(const SpaceScene& scene) {
    ReadDrivers();
    if (d.kills_interval <= 0 || !DriversMayRun("demo kill: ", &d.kills_refused)) return;
    const uint32_t now = win32_get_tick_count();
    if (!d.kills_started) {
        d.kills_started = true;
        d.last_kill = now;
    }
    if (now - d.last_kill < uint32_t(d.kills_interval)) return;
    if (now - d.last_move < KILL_AFTER_MOVE_MS) return;
    const int target = acShipTarget[0];
    if (target < 1 || target >= OBJECT_SLOTS || aeObjectClass[target] < CLASS_FIGHTER) return;
    bool listed = false;
    for (int i = 0; i < scene.ship_count; ++i)
        if (scene.ships[i].slot == target && scene.ships[i].type_group == 1) listed = true;
    if (!listed) return;
    double distance = 0;
    const double forward = ForwardOf(target, &distance);
    if (!(forward > 0) || !(distance < KILL_MAX_DISTANCE) || !(forward > KILL_CONE * distance))
        return;
    d.last_kill = now;
    LogPrintf("demo kill: object %d at %.0f\n", target, distance);
    KillObject(0, target);
}

void ResetSpace3dSceneState() {
    g = Gather{};
    d = Drivers{};
}
