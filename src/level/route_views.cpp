/*
 * Builds what the player sees along a route, in code, when the level starts. Most views find the
 * world's "Track", sample it into frames, write geometry through a Kit into their own space and
 * add renderers. TrackView does the largest share: it indexes the rails, reads the stations,
 * tunnels, bridges and towns placed in the world to learn where land must be flat or empty, then
 * lays ground, ballast, rails, sleepers and scenery, split into chunk objects. Layout comes from
 * hashes of seeds and positions, so a level looks alike on each load. The themes and atmospheres
 * it uses are read and checked here too.
 */
#include "level/route_views.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>

#include "level/game_play_manager.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/track.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "train/train_movement_script.h"
#include "train/train_template.h"

namespace route {

using engine::Color;
using engine::GameObject;
using engine::Mat4;
using engine::Material;
using engine::MeshBuilder;
using engine::MeshHandle;
using engine::Quat;
using engine::Track;
using engine::TrackLocation;
using engine::TrackPose;
using engine::Vec2;
using engine::Vec3;
namespace meshkit = engine::meshkit;

namespace {

// ---------------------------------------------------------------- small tools

constexpr float kGroundDepth = 0.6f;  // ground below the rail head
// The starting value for nearest-distance searches and for boxes that grow point by point:
// whatever is compared first replaces it.
constexpr float kInf = std::numeric_limits<float>::infinity();

// Mixes up to four numbers into 32 bits. Each argument has its own multiplier, so swapping two of
// them changes the result, and its own offset, so a zero still contributes. Unsigned arithmetic
// wraps by definition, which makes the result the same on each run; changing a constant here would
// move the scenery of existing levels.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0, std::uint32_t d = 0) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^
                      (c + 0x165667B1u) * 0xC2B2AE3Du ^ (d + 0x27D4EB2Fu) * 0x94D049BBu;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// Takes the low 24 bits, which a float holds exactly, and divides by 2^24 - 1. The result
// therefore includes both 0 and 1, unlike Rng::Next, so code that turns it into an index has to
// cap it.
float Unit(std::uint32_t h) {
    return static_cast<float>(h & 0xFFFFFF) / 16777215.0f;
}

// A small deterministic stream of numbers.
struct Rng {
    std::uint64_t state;
    // Spreads the 32-bit seed over the 64-bit state, so that neighbouring seeds such as 200 and
    // 201 begin far apart.
    explicit Rng(std::uint32_t seed)
        : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    // A splitmix64 step: the state advances by a fixed odd number and a mixed copy is returned.
    // The top 24 bits over 2^24 give 0 up to, but not including, 1. Each call moves the stream on,
    // so adding a draw in the middle of a sequence changes those after it.
    float Next() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return static_cast<float>(z >> 40) / 16777216.0f;
    }
    // Also works with a greater than b, where it still returns a value between the two. The copse
    // placement meets this on narrow terrain, where its upper bound can fall below 26.
    float Range(float a, float b) { return a + (b - a) * Next(); }
    // Returns 0 to n - 1. n must be at least 1, since the cap would give -1 for 0.
    int Below(int n) { return std::min(n - 1, static_cast<int>(Next() * n)); }
};

// Rises from 0 at a to 1 at b with a level start and end, and stays flat outside: SmoothStep(10,
// 45, 27.5) is 0.5. a and b must differ because of the division, which is why Hills skips
// keep-outs whose flatten is 0.
float SmoothStep(float a, float b, float x) {
    const float t = engine::Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// A factor above 1 brightens, with each channel capped at 1; alpha is left as it was.
Color Shade(const Color& c, float f) {
    return {std::min(1.0f, c.r * f), std::min(1.0f, c.g * f), std::min(1.0f, c.b * f), c.a};
}
Color Mix(const Color& a, const Color& b, float t) {
    return engine::LerpColor(a, b, t);
}

// Smooth value noise, 0..1.
float ValueNoise(Vec2 p, std::uint32_t seed) {
    // floor rather than a plain cast keeps the cells equally wide across zero: -0.5 belongs to
    // cell -1 with a remainder of 0.5, whereas a cast would put it in cell 0.
    const float fx = std::floor(p.x), fz = std::floor(p.y);
    const int ix = static_cast<int>(fx), iz = static_cast<int>(fz);
    const float tx = p.x - fx, tz = p.y - fz;
    auto corner = [&](int x, int z) {
        // Negative cell numbers wrap to large unsigned values, which is well defined and still
        // gives one fixed value for each corner, so neighbouring cells agree along their shared
        // edge.
        return Unit(Hash(seed, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(z)));
    };
    // The eased weights have zero slope at the cell borders, so the surface shows no creases there
    // as it would with plain linear blending.
    const float sx = tx * tx * (3 - 2 * tx), sz = tz * tz * (3 - 2 * tz);
    const float a = corner(ix, iz) + (corner(ix + 1, iz) - corner(ix, iz)) * sx;
    const float b = corner(ix, iz + 1) + (corner(ix + 1, iz + 1) - corner(ix, iz + 1)) * sx;
    return a + (b - a) * sz;
}

// Ground positions are handled as Vec2 throughout, so the y of such a vector holds world z, not a
// height.
Vec2 Flat(const Vec3& v) {
    return {v.x, v.z};
}

// The columns are where local x, y, z and the origin end up. The axes aren't normalised here, so a
// caller can pass a lengthened forward to stretch a mesh, as the rail pieces do.
Mat4 FrameMatrix(const Vec3& right, const Vec3& up, const Vec3& forward, const Vec3& origin) {
    Mat4 m(1.0f);
    m[0] = engine::Vec4(right, 0);
    m[1] = engine::Vec4(up, 0);
    m[2] = engine::Vec4(forward, 0);
    m[3] = engine::Vec4(origin, 1);
    return m;
}
Mat4 PoseMatrix(const TrackPose& p) {
    return FrameMatrix(p.right, p.up, p.tangent, p.position);
}
Mat4 Translate(const Vec3& t) {
    return glm::translate(Mat4(1.0f), t);
}
// Read from right to left: the mesh is scaled about its own origin, then turned, then moved to
// `t`.
Mat4 Place(const Vec3& t, const Quat& r, const Vec3& s = Vec3(1)) {
    return glm::translate(Mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(Mat4(1.0f), s);
}
// Positive angles turn +z toward +x, the same sense as a track heading, so headings in degrees can
// be added to it directly.
Quat Yaw(float degrees) {
    return glm::angleAxis(degrees * engine::kDeg2Rad, Vec3(0, 1, 0));
}

// Geometry written in one space (the world, usually) into a mesh kept in another (the object's).
struct Kit {
    MeshBuilder b;
    // Takes positions from the space the caller writes in to the object's own. Views that write
    // world positions set it to worldToLocal; meshes modelled about their own origin leave it at
    // identity.
    Mat4 base{1.0f};

    // A box with its centre and size given in the space of `place`. The underside is left out
    // unless asked for, since most boxes here stand on something and it would cost triangles
    // nobody sees.
    void Box(const Mat4& place, const Vec3& center, const Vec3& size, const Color& color,
             bool bottom = false) {
        b.transform = base * place;
        b.color = color;
        const Vec3 h = size * 0.5f;
        auto p = [&](float x, float y, float z) {
            return center + Vec3(x * h.x, y * h.y, z * h.z);
        };
        b.QuadFacing(p(-1, 1, -1), p(1, 1, -1), p(1, 1, 1), p(-1, 1, 1), {0, 1, 0});
        if (bottom)
            b.QuadFacing(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), {0, -1, 0});
        b.QuadFacing(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1), {1, 0, 0});
        b.QuadFacing(p(-1, -1, -1), p(-1, 1, -1), p(-1, 1, 1), p(-1, -1, 1), {-1, 0, 0});
        b.QuadFacing(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), {0, 0, 1});
        b.QuadFacing(p(-1, -1, -1), p(1, -1, -1), p(1, 1, -1), p(-1, 1, -1), {0, 0, -1});
        // The builder keeps its transform between calls, so each Kit method puts it back;
        // otherwise the next geometry written through `b` would inherit this box's place.
        b.transform = Mat4(1.0f);
    }
    void Append(const engine::Mesh& mesh, const Mat4& place, const Color& tint = Color::White()) {
        b.transform = base;
        b.Append(mesh, place, tint);
        b.transform = Mat4(1.0f);
    }
    // The four corners go round the outline in order, and `facing` states which side is to be
    // seen. The default texture corners stretch one whole tile over the quad.
    void Quad(const Vec3& a, const Vec3& c, const Vec3& d, const Vec3& e, const Vec3& facing,
              const Color& color, Vec2 ua = {0, 0}, Vec2 uc = {1, 0}, Vec2 ud = {1, 1},
              Vec2 ue = {0, 1}) {
        b.transform = base;
        b.color = color;
        b.QuadFacing(a, c, d, e, facing, ua, uc, ud, ue);
        b.transform = Mat4(1.0f);
    }
    void Triangle(const Vec3& a, const Vec3& c, const Vec3& d, const Vec3& facing,
                  const Color& color) {
        b.transform = base;
        b.color = color;
        b.TriangleFacing(a, c, d, facing);
        b.transform = Mat4(1.0f);
    }
};

// One frame of a path swept by a profile, with the distance along it.
struct Frame {
    // The distance is measured from whatever anchor the sampler used, so it may be negative: a
    // platform's frames run from minus half its length to plus half.
    Vec3 position, right, up, forward;
    float distance = 0;
};

Frame FrameOf(const TrackPose& p, float distance) {
    return {p.position, p.right, p.up, p.tangent, distance};
}

// Sweeps the profile edge from `a` to `b` (x right, y up in each frame) along the frames; the
// face looks to the right of the edge's direction. `u` maps the edge to texture u.
void SweepEdge(Kit& kit, const std::vector<Frame>& frames, Vec2 a, Vec2 b, const Color& color,
               Vec2 u = {0, 0}, float vScale = 0,
               const std::function<Color(float distance, const Color&)>& tint = nullptr) {
    // With fewer than two frames the loop doesn't run and nothing is drawn. The test is written as
    // i + 1 < size because size - 1 would wrap round on an empty list.
    const Vec2 e = b - a;
    for (std::size_t i = 0; i + 1 < frames.size(); ++i) {
        const Frame& f0 = frames[i];
        const Frame& f1 = frames[i + 1];
        const Vec3 p0 = f0.position + f0.right * a.x + f0.up * a.y;
        const Vec3 p1 = f0.position + f0.right * b.x + f0.up * b.y;
        const Vec3 p2 = f1.position + f1.right * b.x + f1.up * b.y;
        const Vec3 p3 = f1.position + f1.right * a.x + f1.up * a.y;
        const Vec3 right = glm::normalize(f0.right + f1.right);
        const Vec3 up = glm::normalize(f0.up + f1.up);
        // The edge's direction turned a quarter clockwise in the profile plane. An edge from (1,
        // 0) to (-1, 0) has e = (-2, 0), which gives +2 up: a top face is swept from right to
        // left, a wall facing right from bottom to top.
        const Vec3 facing = right * e.y - up * e.x;
        // Texture v follows the distance along the path and not the segment number, so a tile
        // keeps its length whatever the sampling and runs on unbroken across segments.
        const float v0 = f0.distance * vScale, v1 = f1.distance * vScale;
        const Color c = tint ? tint(0.5f * (f0.distance + f1.distance), color) : color;
        kit.Quad(p0, p1, p2, p3, facing, c, {u.x, v0}, {u.y, v0}, {u.y, v1}, {u.x, v1});
    }
}

// A closed box section swept along frames, with end caps.
void SweepBox(Kit& kit, const std::vector<Frame>& frames, float x0, float x1, float y0, float y1,
              const Color& top, const Color& sides) {
    // The end caps below read the first and last frame, so an empty list has to leave here. x0
    // must be below x1 and y0 below y1, or the faces would look into the box.
    if (frames.size() < 2) return;
    SweepEdge(kit, frames, {x1, y1}, {x0, y1}, top);
    SweepEdge(kit, frames, {x0, y1}, {x0, y0}, sides);
    SweepEdge(kit, frames, {x1, y0}, {x1, y1}, sides);
    SweepEdge(kit, frames, {x0, y0}, {x1, y0}, sides);
    for (const Frame* f : {&frames.front(), &frames.back()}) {
        auto p = [&](float x, float y) { return f->position + f->right * x + f->up * y; };
        const Vec3 facing = f == &frames.front() ? -f->forward : f->forward;
        kit.Quad(p(x0, y0), p(x1, y0), p(x1, y1), p(x0, y1), facing, sides);
    }
}

// Null when the world has no physics or no track of that name; the views then return without
// drawing, so the track has to be registered before they start.
const Track* FindTrack(engine::World& world, const std::string& name) {
    auto* physics = world.Get<engine::PhysicsSystem>();
    return physics ? physics->FindTrack(name) : nullptr;
}

// Frames at distances from `from` along the enabled branches, through each of `marks` (in
// order) and no more than `step` apart between them.
std::vector<Frame> FramesAlong(const Track& track, TrackLocation from,
                               std::initializer_list<float> marks, float step) {
    std::vector<float> at;
    const std::vector<float> m(marks);
    for (std::size_t k = 0; k + 1 < m.size(); ++k) {
        // Rounding up keeps the spacing at or below `step` while still landing on the next mark:
        // 22 m at a step of 5 becomes five parts of 4.4 m.
        const int n = std::max(1, static_cast<int>(std::ceil((m[k + 1] - m[k]) / step)));
        // After the first stretch the count starts at 1, because the stretch before it already
        // added the shared mark. A repeated frame would sweep into faces of zero length.
        for (int i = k ? 1 : 0; i <= n; ++i)
            at.push_back(m[k] + (m[k + 1] - m[k]) * static_cast<float>(i) / static_cast<float>(n));
    }
    std::vector<Frame> out;
    for (float d : at) {
        bool reachedEnd = false;
        const TrackLocation at = track.Advance(from, d, &reachedEnd);
        Frame f = FrameOf(track.PoseAt(at), d);
        if (reachedEnd && !out.empty()) {
            // Past a track end: carry straight on.
            const Frame& last = out.back();
            // The last frame is copied with its axes and pushed along its own forward by the
            // difference in distance, so a tunnel or platform near a dead end keeps its length.
            f = last;
            f.position = last.position + last.forward * (d - last.distance);
            f.distance = d;
        }
        out.push_back(f);
    }
    return out;
}

// One object may hold several renderers, one for each material. The reference returned is what the
// crossing keeps to recolour its lamps later.
engine::MeshRenderer& AddRenderer(GameObject& host, MeshHandle mesh, Material material = {}) {
    auto& r = host.AddComponent<engine::MeshRenderer>();
    r.material = std::move(material);
    r.SetMesh(std::move(mesh));
    return r;
}

Material Textured(const std::string& texture) {
    Material m;
    m.texture = texture;
    return m;
}

// Drawn in its own colour whatever the light, for lamps, arrows and the inside of tunnels.
Material Unlit() {
    Material m;
    m.unlit = true;
    return m;
}

// ---------------------------------------------------------------- colours

const Color kConcrete{0.74f, 0.73f, 0.70f, 1};
const Color kConcreteDark{0.55f, 0.54f, 0.52f, 1};
const Color kSteel{0.32f, 0.33f, 0.36f, 1};
const Color kSignalRed{0.86f, 0.13f, 0.10f, 1};
const Color kWhite{0.95f, 0.95f, 0.93f, 1};
const Color kLampOff{0.22f, 0.05f, 0.04f, 1};
const Color kLampOn{1.0f, 0.18f, 0.10f, 1};
const Color kStone{0.62f, 0.58f, 0.52f, 1};
const Color kStoneDark{0.48f, 0.45f, 0.41f, 1};
const Color kArrowDim{0x7A / 255.0f, 0x1F / 255.0f, 0x1A / 255.0f, 1};  // the indicator's unlit red

// ---------------------------------------------------------------- track index

// Every track piece as short segments, in a grid for nearest-track questions.
class TrackIndex {
  public:
    // A fresh Hit has an infinite distance and piece -1, which is also the answer when no track
    // was found; Height reads that as no rail level to start from.
    struct Hit {
        float distance = kInf;  // horizontal
        float y = 0;            // rail head height at the nearest point
        // The sign carries the meaning. The size is the sideways distance multiplied by the
        // segment's length, so it mustn't be used as metres.
        float side = 0;         // > 0: to the right of the track
        int piece = -1;
        float along = 0;  // metres into the piece at the nearest point
    };

    // Frames of one piece, with their distance measured from the piece's start, since `along` is
    // blended from it. Every piece has to be added before Finish builds the grid; segments added
    // later aren't in a cell and won't be found.
    void Add(const std::vector<Frame>& frames, int piece) {
        for (std::size_t i = 0; i + 1 < frames.size(); ++i)
            segments_.push_back({Flat(frames[i].position), Flat(frames[i + 1].position),
                                 frames[i].position.y, frames[i + 1].position.y, piece,
                                 frames[i].distance, frames[i + 1].distance});
    }

    void Finish() {
        if (segments_.empty()) return;
        Vec2 lo(kInf), hi(-kInf);
        for (const Segment& s : segments_) {
            lo = glm::min(lo, glm::min(s.a, s.b));
            hi = glm::max(hi, glm::max(s.a, s.b));
        }
        // The grid starts one cell before the lowest point, and the sizes below leave spare cells
        // at the far side, so each segment lies inside it.
        origin_ = lo - Vec2(kCell);
        nx_ = static_cast<int>((hi.x - origin_.x) / kCell) + 2;
        nz_ = static_cast<int>((hi.y - origin_.y) / kCell) + 2;
        cells_.assign(static_cast<std::size_t>(nx_ * nz_), {});
        for (std::size_t i = 0; i < segments_.size(); ++i) {
            const Segment& s = segments_[i];
            // A segment is listed in each cell its bounding box touches. A diagonal one then also
            // appears in cells it doesn't cross, which costs a spare test but can't lose the
            // nearest track.
            const Vec2 a = glm::min(s.a, s.b), b = glm::max(s.a, s.b);
            for (int z = CellZ(a.y); z <= CellZ(b.y); ++z)
                for (int x = CellX(a.x); x <= CellX(b.x); ++x)
                    cells_[static_cast<std::size_t>(z * nx_ + x)].push_back(static_cast<int>(i));
        }
    }

    // Searches square rings of cells outward from the point until nothing closer can remain.
    // maxDistance limits how many rings are tried, not the result exactly, so a hit slightly past
    // it can come back.
    Hit Nearest(Vec2 p, float maxDistance = 600) const {
        Hit hit;
        if (cells_.empty()) return hit;
        // Deliberately not clamped as CellX does: a point outside the grid keeps its true cell, so
        // the rings grow from the right place and cells beyond the grid are skipped.
        const int cx = static_cast<int>(std::floor((p.x - origin_.x) / kCell));
        const int cz = static_cast<int>(std::floor((p.y - origin_.y) / kCell));
        const int rings = static_cast<int>(maxDistance / kCell) + 2;
        for (int r = 0; r <= rings; ++r) {
            for (int z = cz - r; z <= cz + r; ++z) {
                if (z < 0 || z >= nz_) continue;
                const bool edgeRow = z == cz - r || z == cz + r;
                // The top and bottom rows of a ring are walked cell by cell, the rows between jump
                // from the left edge to the right one, so cells of inner rings aren't tested
                // again.
                for (int x = cx - r; x <= cx + r; x += edgeRow ? 1 : std::max(1, 2 * r)) {
                    if (x < 0 || x >= nx_) continue;
                    for (int i : cells_[static_cast<std::size_t>(z * nx_ + x)]) Test(p, i, hit);
                }
            }
            // The point lies somewhere in its own cell, so cells in the next ring are at least r
            // cells away. After ring 2, a hit at 48 m is within 2 * 25 m and the search can stop
            // without missing a closer track.
            if (hit.distance <= static_cast<float>(r) * kCell) break;
        }
        return hit;
    }

  private:
    static constexpr float kCell = 25;
    struct Segment {
        Vec2 a, b;
        float ya, yb;
        int piece;
        float da, db;
    };
    // Clamped so that a coordinate rounded onto the border still gives a valid cell.
    int CellX(float x) const {
        return std::clamp(static_cast<int>((x - origin_.x) / kCell), 0, nx_ - 1);
    }
    int CellZ(float z) const {
        return std::clamp(static_cast<int>((z - origin_.y) / kCell), 0, nz_ - 1);
    }
    void Test(Vec2 p, int index, Hit& hit) const {
        const Segment& s = segments_[static_cast<std::size_t>(index)];
        const Vec2 ab = s.b - s.a;
        const float len2 = glm::dot(ab, ab);
        // Places the nearest point as a fraction of the segment, held to its ends. A segment of
        // almost no length counts as its start point, which avoids dividing by zero.
        const float t = len2 > 1e-9f ? engine::Clamp01(glm::dot(p - s.a, ab) / len2) : 0.0f;
        const Vec2 q = s.a + ab * t;
        const float d = glm::length(p - q);
        // On a tie the segment tested first stays, so the answer at a joint of two pieces doesn't
        // flip between equal distances.
        if (d >= hit.distance) return;
        hit.distance = d;
        hit.y = s.ya + (s.yb - s.ya) * t;
        // The segment's direction turned to its right: for a segment along +z this is +x, so
        // points with larger x get a positive side.
        hit.side = glm::dot(p - s.a, Vec2(ab.y, -ab.x));
        hit.piece = s.piece;
        hit.along = s.da + (s.db - s.da) * t;
    }

    std::vector<Segment> segments_;
    std::vector<std::vector<int>> cells_;
    Vec2 origin_{0, 0};
    int nx_ = 0, nz_ = 0;
};

// `along` is a fraction of the segment from 0 to 1, not metres; callers blend their own distances
// with it.
float SegmentDistance(Vec2 p, Vec2 a, Vec2 b, float* along = nullptr) {
    const Vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 1e-9f ? engine::Clamp01(glm::dot(p - a, ab) / len2) : 0.0f;
    if (along) *along = t;
    return glm::length(p - (a + ab * t));
}

// ---------------------------------------------------------------- shared meshes

// Meshes every view of a kind shares (one draw for all of them).
MeshHandle& Cached(const std::string& key) {
    // The first use of a key creates an empty handle for the caller to fill. References into a
    // std::map stay valid when other keys are added, which BarrierArmView needs while it holds two
    // of them. The meshes live as long as the program, across level changes.
    static std::map<std::string, MeshHandle> cache;
    return cache[key];
}

MeshHandle LampMesh() {
    MeshHandle& m = Cached("crossing_lamp");
    if (!m) {
        // A round lamp face looking along -z with a little hood.
        MeshBuilder b;
        // White vertices leave the colour to the material, so lamps can share this mesh while each
        // is lit or dark by itself.
        b.color = Color::White();
        const int n = 10;
        for (int i = 0; i < n; ++i) {
            const float a0 = 2 * engine::kPi * i / n, a1 = 2 * engine::kPi * (i + 1) / n;
            b.TriangleFacing({0, 0, -0.02f}, {std::cos(a0) * 0.13f, std::sin(a0) * 0.13f, -0.02f},
                             {std::cos(a1) * 0.13f, std::sin(a1) * 0.13f, -0.02f}, {0, 0, -1});
        }
        m = b.Build("crossing_lamp");
    }
    return m;
}

// ---------------------------------------------------------------- land and scenery

enum class Biome { Open, Woods, Village };

// Every field of the palette is the theme's own or its base's: none is made up here.
void ReadTheme(const std::string& name, const engine::Json& themes, Palette& out,
               engine::ReadContext& ctx, std::vector<std::string>& chain) {
    // Fills `out` from the root of the base chain downward: the recursion reads the base first,
    // then this theme's fields overwrite it. `chain` holds the themes being resolved at the
    // moment.
    const engine::Json& theme = themes[name];
    ctx.SetItem("theme '" + name + "'");
    if (!theme.is_object())
        ctx.Fail("expected the theme's fields {...}, got " + engine::JsonKind(theme));
    if (theme.contains("base")) {
        const engine::Json& base = theme["base"];
        ctx.PushField("base");
        if (!base.is_string() || !themes.contains(base.get<std::string>()))
            ctx.Fail("no theme named " + engine::JsonKind(base));
        // A theme based on itself passes the first time, because it enters the chain just below;
        // the nested call then finds it there and fails. Longer loops end the same way, instead of
        // recursing without end.
        if (std::find(chain.begin(), chain.end(), base.get<std::string>()) != chain.end())
            ctx.Fail("themes based on each other in a loop");
        ctx.PopField();
        chain.push_back(name);
        ReadTheme(base.get<std::string>(), themes, out, ctx, chain);
        chain.pop_back();
        // The nested call has set the context to the base theme, so it is set back; errors in this
        // theme's own fields would otherwise name the wrong one.
        ctx.SetItem("theme '" + name + "'");
    } else {
        // A theme without a base has to supply each field itself. Every theme built on it is then
        // complete as well, so no field can silently keep its default.
        for (const auto& field : engine::Fields<Palette>::Of().all())
            if (!theme.contains(field.name))
                ctx.Fail("needs \"" + field.name + "\" (or a \"base\" theme to take it from)");
    }
    engine::Fields<Palette>::Of().ReadObject(out, theme, ctx, {"base", "comment"});
}

// Something that keeps scenery away (a platform, a road, a tunnel) and maybe flattens the land.
struct KeepOut {
    // The ends of a segment on the ground; the area is everything within `radius` of it, rounded
    // at both ends.
    Vec2 a, b;
    float radius;
    float flatten;       // land is flat this far beyond the radius; 0 leaves it alone
    bool blocks = true;  // scenery stays out (a town's flat land lets its houses in)
};

// A cutting (height > 0) or an embankment (below 0) along the line.
struct EarthworkPath {
    std::vector<Frame> frames;
    float height = 0;
    Vec2 lo, hi;  // its box across the ground, with room for the slopes
};

// A river crossing the line under a bridge, at right angles to it.
struct River {
    Vec2 centre, along, across;  // along the river; across it is along the line
    float halfWidth = 20;
    // A world height, while Hills works relative to the nearest rail, so it is converted there.
    float bed = 0;  // height of the bed, absolute
};

struct Land {
    // Borrowed, not owned: the index has to be finished before the first question about height and
    // outlive this object.
    const TrackIndex* index = nullptr;
    std::vector<KeepOut> keepOuts;
    std::uint32_t seed = 1;
    std::vector<std::pair<Vec2, Vec2>> tunnels;  // the land rises into a hill around them
    std::vector<EarthworkPath> earthworks;
    std::vector<River> rivers;
    float hilliness = 1;
    Palette palette;

    // Rolling near the line, higher further out, and hills on the skyline at the edge.
    float Hills(Vec2 p, const TrackIndex::Hit& hit) const {
        const float d = hit.distance;
        // The three bands add up with distance from the line: nothing within 10 m, 4.5 m at 45 m,
        // 20.5 m at 150 m and 46.5 m from 300 m on, all times the hilliness.
        float amp = hilliness * (SmoothStep(10, 45, d) * 4.5f + SmoothStep(45, 150, d) * 16.0f +
                                 SmoothStep(150, 300, d) * 26.0f);
        for (const KeepOut& k : keepOuts)
            if (k.flatten > 0 && amp > 0) {
                const float dk = SegmentDistance(p, k.a, k.b);
                // Zero inside the keep-out and back to full at its outer edge. A station with
                // radius 10 and flatten 18 holds the land level for 10 m around its axis and gives
                // it all its roll back at 28 m.
                amp *= SmoothStep(k.radius, k.radius + k.flatten, dk);
            }
        // A broad wave and a finer one from different seeds. The weights add up to 1, so n stays
        // between 0 and 1.
        const float n = 0.65f * ValueNoise(p / 190.0f, seed * 7 + 1) +
                        0.35f * ValueNoise(p / 70.0f, seed * 7 + 2);
        // Taking 0.28 off lets the land dip as well as rise, though less deeply. The last term
        // lifts the far edge by up to 12 m whatever the noise says, to close the skyline.
        float h = amp * (n - 0.28f) + hilliness * 12.0f * SmoothStep(170, 320, d);
        float hill = 0;
        for (const auto& [a, b] : tunnels)
            hill = std::max(hill, 1 - SmoothStep(25, 110, SegmentDistance(p, a, b)));
        // The larger of the two heights is taken, so the tunnel's hill swallows small rolls
        // instead of stacking on them. The last factor is 0 up to 7.5 m from the track, which
        // keeps the ground from filling the bore and its approaches.
        h = std::max(h, 14.0f * hill * SmoothStep(7.5f, 34, d));
        for (const EarthworkPath& e : earthworks) {
            // Almost every point is far from the earthwork, and this box test spares it the walk
            // over the frames below.
            if (p.x < e.lo.x || p.y < e.lo.y || p.x > e.hi.x || p.y > e.hi.y) continue;
            float best = kInf, along = 0;
            for (std::size_t i = 0; i + 1 < e.frames.size(); ++i) {
                float t = 0;
                const float dd = SegmentDistance(p, Flat(e.frames[i].position),
                                                 Flat(e.frames[i + 1].position), &t);
                if (dd < best) {
                    best = dd;
                    along = engine::Lerp(e.frames[i].distance, e.frames[i + 1].distance, t);
                }
            }
            const float length = e.frames.back().distance;
            // The height fades in over the first 45 m and out over the last 45. Below 90 m the two
            // overlap and full height isn't reached: a 60 m cutting peaks at about 0.55 of it, in
            // the middle.
            const float ramp = SmoothStep(0, 45, along) * SmoothStep(0, 45, length - along);
            // The foot of the wall is 4.6 m from the track, and the slope runs 0.6 m out for each
            // metre of height: a cutting of 5 m is at full height 7.6 m out. An embankment of -4 m
            // below starts at 3.2 m and is down at 9.2 m.
            if (e.height > 0)  // steep walls close by, back to the land further out
                h += ramp * e.height * SmoothStep(4.6f, 4.6f + 0.6f * e.height, best) *
                     (1 - SmoothStep(55, 120, best));
            else  // the bank's slopes down to the land below
                h += ramp * e.height * SmoothStep(3.2f, 3.2f - 1.5f * e.height, best) *
                     (1 - SmoothStep(70, 130, best));
        }
        for (const River& r : rivers) {
            const float from = std::abs(glm::dot(p - r.centre, r.across));
            const float carve = 1 - SmoothStep(r.halfWidth, r.halfWidth + 16, from);
            // Rivers blend toward a fixed height instead of adding to the land, so hills and banks
            // can't lift the bed. With rails at 10 and a bed at 3 the target is 3 - 9.4 = -6.4,
            // and Height adds the 9.4 back.
            if (carve > 0) h = engine::Lerp(h, r.bed - (hit.y - kGroundDepth), carve);
        }
        // The left side sinks below the water between 36 and 52 m from the line. It comes last so
        // that nothing above it can raise land out of the sea.
        if (palette.coast && hit.side < 0) h = engine::Lerp(h, -3.2f, SmoothStep(36, 52, d));
        return h;
    }

    float Height(Vec2 p, TrackIndex::Hit* out = nullptr) const {
        // The ground follows the rail height of the nearest track and not a fixed level, so the
        // land climbs with the line. Without a track in reach the base is world zero.
        const TrackIndex::Hit hit = index->Nearest(p);
        if (out) *out = hit;
        const float base = (hit.piece >= 0 ? hit.y : 0) - kGroundDepth;
        return base + Hills(p, hit);
    }

    Biome BiomeAt(Vec2 p) const {
        // One noise cell is 650 m wide, so biomes change over hundreds of metres. Woods are tested
        // first and win if a palette's two limits overlap.
        const float b = ValueNoise(p / 650.0f, seed * 13 + 5);
        if (b > palette.woodsAbove) return Biome::Woods;
        if (b < palette.villageBelow) return Biome::Village;
        return Biome::Open;
    }

    Color GroundColor(Vec2 p, const TrackIndex::Hit& hit, float height, float base,
                      std::uint32_t faceHash) const {
        const float d = hit.distance;
        const Palette& pal = palette;
        // The layers go on in order, each blending over those before: grass, woods or fields,
        // rock, sand, river banks and last the verge beside the track. Moving one changes what
        // covers what.
        Color c = Mix(pal.grassNear, pal.grassFar, SmoothStep(12, 140, d));
        const Biome biome = BiomeAt(p);
        if (biome == Biome::Woods) c = Mix(c, pal.woodsFloor, SmoothStep(10, 30, d));
        if (biome != Biome::Woods && d > 14) {
            // A patchwork of fields in rotated plots.
            const Vec2 q(p.x * 0.8f + p.y * 0.6f, -p.x * 0.6f + p.y * 0.8f);
            // The rotation above uses 0.8 and 0.6, whose squares add up to 1, so plots keep their
            // true 75 by 48 m. Points of one plot share the hash and so one colour.
            const std::uint32_t plot = Hash(seed, static_cast<std::uint32_t>(std::floor(q.x / 75)),
                                            static_cast<std::uint32_t>(std::floor(q.y / 48)), 9);
            // Three outcomes in seven take one of the palette's field colours; the other four
            // leave plain grass.
            const int kind = static_cast<int>(plot % 7);
            if (kind < 3 && biome == Biome::Open) c = Mix(c, pal.fields[kind], 0.85f);
        }
        const float rise = height - base;
        if (rise > 9) c = Mix(c, pal.rock, SmoothStep(9, 22, rise) * (pal.snow ? 0.2f : 0.55f));
        if (pal.coast && hit.side < 0) c = Mix(c, pal.sand, SmoothStep(30, 40, d));
        for (const River& r : rivers) {  // muddy banks down to the water
            const float from = std::abs(glm::dot(p - r.centre, r.across));
            c = Mix(c, Shade(pal.sand, 0.8f),
                    1 - SmoothStep(r.halfWidth - 2, r.halfWidth + 6, from));
        }
        // The verge colour is pure up to 2.4 m and has faded into what lies beneath by 4.2 m, so
        // the test on d leaves no visible edge.
        if (d < 4.2f) c = Mix(pal.verge, c, SmoothStep(2.4f, 4.2f, d));
        // Each face gets its own brightness from 0.95 to 1.05, which shows the facets even where
        // the colour is uniform.
        return Shade(c, 0.95f + 0.1f * Unit(faceHash));
    }
};

// A strip of ground along one piece: rows at the piece's samples, columns at fixed offsets.
struct Strip {
    std::vector<Frame> rows;
    std::vector<float> offsets;
    // On the inner side of a curve columns can be pulled in, so rows may differ from `offsets`;
    // positions have to be read from here.
    std::vector<std::vector<float>> cols;     // per row: offsets after the inner-curve limit
    std::vector<std::vector<float>> heights;  // per row, per column

    // The height of the ground as drawn, at `along` metres and `across` to the right.
    float HeightAt(float along, float across) const {
        // Things placed on the ground ask this instead of Land::Height, because the drawn surface
        // is flat between samples and some of its heights are adjusted afterwards; the exact
        // height would leave them floating or sunk.
        if (rows.size() < 2) return 0;
        std::size_t r = 0;
        while (r + 2 < rows.size() && rows[r + 1].distance < along) ++r;
        const float du = rows[r + 1].distance - rows[r].distance;
        // Held to 0 and 1, so a place beyond the strip takes the height at its edge instead of
        // running on up or down the slope.
        const float u = du > 0 ? engine::Clamp01((along - rows[r].distance) / du) : 0;
        const std::vector<float>& o = cols[r];
        std::size_t c = 0;
        while (c + 2 < o.size() && o[c + 1] < across) ++c;
        const float dv = o[c + 1] - o[c];
        const float v = dv > 0 ? engine::Clamp01((across - o[c]) / dv) : 0;
        // The corners of the cell in the order the mesh uses: A and B on this row, C and D on the
        // next, with B and C further right. With hA = 0, hB = 2, hC = 4, u = 0.25 and v = 0.5 the
        // triangle A, B, C gives 0.25 * 2 + 0.5 * 2 = 1.5.
        const float hA = heights[r][c], hB = heights[r][c + 1];
        const float hC = heights[r + 1][c + 1], hD = heights[r + 1][c];
        // The same split into triangles as the mesh.
        if (v >= u) return hA + u * (hC - hB) + v * (hB - hA);
        return hA + u * (hD - hA) + v * (hC - hD);
    }
};

std::vector<float> StripOffsets(float width) {
    // Builds the right half and mirrors it, so the number of columns is even and none lies at 0.
    // They widen with distance, because detail matters beside the line. The width must be above 5
    // to leave a first entry for the growth step; a width of 20 gives 3, 5.5, 9, 14 and 20.
    std::vector<float> right;
    for (float o : {3.0f, 5.5f, 9.0f, 14.0f, 21.0f, 30.0f})
        if (o < width - 2) right.push_back(o);
    while (right.back() * 1.38f < width - 4) right.push_back(right.back() * 1.38f);
    right.push_back(width);
    std::vector<float> all;
    for (auto it = right.rbegin(); it != right.rend(); ++it) all.push_back(-*it);
    for (float o : right) all.push_back(o);
    return all;
}

// Prototypes of the scenery, one mesh each, placed many times.
struct Prototypes {
    struct Kind {
        std::string name;
        MeshHandle mesh;
        // At scale 1; placing multiplies it by the instance's own scale.
        float radius;
    };
    std::vector<Kind> kinds;
    // The footprint is the widest the mesh reaches from its origin, across the ground.
    int Add(std::string name, MeshHandle mesh) {
        float radius = 0;
        for (const auto& v : mesh->vertices)
            radius = std::max(radius, glm::length(Vec2(v.position.x, v.position.z)));
        kinds.push_back({std::move(name), std::move(mesh), radius});
        // The returned index names the prototype from then on: placing takes it, and the chunks
        // group their instances by it.
        return static_cast<int>(kinds.size()) - 1;
    }
    std::vector<int> roundTrees, pines, bushes, houses, rocks;
    std::vector<int> townhouses;  // taller, narrower houses of a town's streets
    // These stay at -1 until built. The lamp is made by AddTownPrototypes, so it must not be
    // placed in a level without towns.
    int barn = -1, pole = -1, fence = -1, lamp = -1;
};

MeshHandle BushMesh(const Color& color, std::uint32_t seed) {
    MeshBuilder b;
    Rng rng(seed);
    // Three overlapping balls, squashed and set a little off centre, with size, turn and
    // brightness drawn from the seed.
    for (int i = 0; i < 3; ++i) {
        const float r = rng.Range(0.55f, 0.85f);
        const Vec3 at(rng.Range(-0.5f, 0.5f), r * 0.7f, rng.Range(-0.5f, 0.5f));
        b.Append(*meshkit::Sphere(r, 4, 7, Shade(color, rng.Range(0.9f, 1.1f))),
                 Place(at, Yaw(rng.Range(0, 360)), Vec3(1, 0.8f, 1)));
    }
    MeshHandle bush = b.Build("bush");
    // Further off one mound, then a mound of fewer facets.
    auto mound = [&](int rings, int segments, const char* name) {
        MeshBuilder m;
        m.Append(*meshkit::Sphere(1.0f, rings, segments, color),
                 Place({0, 0.55f, 0}, Quat(1, 0, 0, 0), Vec3(1.1f, 0.75f, 1.1f)));
        return m.Build(name);
    };
    // A chain of three forms: the balls up to 20 m, a mound of 4 by 6 facets up to 60 m, then one
    // of 3 by 5.
    bush->lowDetail = mound(4, 6, "bush_far");
    bush->lowDetailDistance = 20;
    bush->lowDetail->lowDetail = mound(3, 5, "bush_distant");
    bush->lowDetail->lowDetailDistance = 60;
    return bush;
}

// A faceted boulder: a sphere pushed about by a noise of its own points.
MeshHandle RockMesh(const Color& color, std::uint32_t seed, float radius) {
    MeshHandle m = meshkit::Sphere(radius, 5, 8, color);
    for (auto& v : m->vertices) {
        const Vec3 p = v.position;
        // The noise depends on the point's position, rounded to centimetres, and not on its index.
        // Vertices that share a place on different facets move together, so the surface doesn't
        // tear open. Adding 5000 keeps the small negative coordinates positive before the cast.
        const float n = Unit(Hash(seed, static_cast<std::uint32_t>(std::lround(p.x * 100) + 5000),
                                  static_cast<std::uint32_t>(std::lround(p.y * 100) + 5000),
                                  static_cast<std::uint32_t>(std::lround(p.z * 100) + 5000)));
        // Pushes the point to between 0.8 and 1.15 of the radius, flattens the stone to 0.65 of
        // its height and lifts it by 0.35 of the radius, so that it sits partly in the ground.
        v.position = p * (0.8f + 0.35f * n) * Vec3(1, 0.65f, 1) + Vec3(0, radius * 0.35f, 0);
    }
    for (std::size_t i = 0; i + 2 < m->indices.size(); i += 3) {
        auto& a = m->vertices[m->indices[i]];
        auto& b = m->vertices[m->indices[i + 1]];
        auto& c = m->vertices[m->indices[i + 2]];
        // Moving the points has made the sphere's normals wrong. One normal for all three corners
        // gives flat facets; triangles shrunk to nothing keep their old one, since they have no
        // direction to normalise.
        const Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
        const float len = glm::length(n);
        if (len > 1e-8f) a.normal = b.normal = c.normal = n / len;
    }
    m->MarkChanged();
    return m;
}

MeshHandle PoleMesh() {
    Kit k;
    const Color wood{0.40f, 0.31f, 0.24f, 1};
    k.Append(*meshkit::Cylinder(0.12f, 7.6f, 6, wood, false), Translate({0, 3.6f, 0}));
    k.Box(Mat4(1.0f), {0, 6.9f, 0}, {1.6f, 0.1f, 0.12f}, wood);
    for (float x : {-0.65f, -0.25f, 0.25f, 0.65f})
        k.Box(Mat4(1.0f), {x, 7.02f, 0}, {0.06f, 0.14f, 0.06f}, {0.85f, 0.85f, 0.8f, 1});
    return k.b.Build("telegraph_pole");
}

// One 3 m panel along z, centred: a post at its start and two rails.
MeshHandle FenceMesh(const Color& color) {
    Kit k;
    // There is a post at the start alone, so panels set end to end share posts and don't double
    // them. It reaches 0.1 m below the ground to hide small gaps on slopes.
    k.Box(Mat4(1.0f), {0, 0.55f, -1.5f}, {0.12f, 1.3f, 0.12f}, Shade(color, 0.85f));
    k.Box(Mat4(1.0f), {0, 0.85f, 0}, {0.05f, 0.12f, 3.0f}, color);
    k.Box(Mat4(1.0f), {0, 0.45f, 0}, {0.05f, 0.12f, 3.0f}, color);
    return k.b.Build("fence_panel");
}

// A sleeper without the face it lies on; beyond 90 m the sleepers painted on the bed stand in
// for them.
MeshHandle SleeperMesh() {
    Kit k;
    // White, so the tint of each instance gives the sleeper's colour, variation and tunnel shade.
    k.Box(Mat4(1.0f), Vec3(0), {2.6f, 0.16f, 0.26f}, Color::White());
    MeshHandle m = k.b.Build("sleeper");
    m->drawDistance = 90;
    return m;
}

// The top of the track bed seen from above, one sleeper across the middle of each tile (v runs
// along the line, a tile a sleeper spacing), in the palette's sleeper colour. Its smaller
// levels, drawn far off and at low angles, show what the standing sleepers show there: their
// sides hide the stones between them.
engine::TextureHandle BedTopTexture(const Palette& pal) {
    constexpr int kSize = 64, kBandFrom = 4, kBandTo = 60, kRowFrom = 22, kRowTo = 42;
    const Color stone{0.55f, 0.53f, 0.50f, 1};
    engine::Bitmap top(kSize, kSize);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            // Halving the coordinates gives stones two texels wide. Dividing the row by 6 but not
            // the column gives the sleeper streaks of grain.
            const auto ux = static_cast<std::uint32_t>(x), uy = static_cast<std::uint32_t>(y);
            Color c = Shade(stone, 0.75f + 0.4f * Unit(Hash(ux / 2, uy / 2, 7)));
            if (y >= kRowFrom && y < kRowTo && x >= kBandFrom && x < kBandTo)
                c = Shade(pal.sleeper, 0.85f + 0.25f * Unit(Hash(ux, uy / 6, 9)));
            top.Set(x, y, c);
        }
    std::vector<engine::Bitmap> levels;
    levels.reserve(8);  // `above` points into it
    const engine::Bitmap* above = &top;
    const Color hidden = Shade(pal.sleeper, 0.8f);  // a sleeper's side, lit from the side
    for (int size = kSize / 2, level = 1; size >= 1; size /= 2, ++level) {
        engine::Bitmap m(size, size);
        // The nearest smaller level is a plain average; from the second on, the sleeper colour is
        // blended in by half and then by 0.85. Each level averages the one above after its blend,
        // so the effect builds up.
        const float share = level == 1 ? 0.0f : level == 2 ? 0.5f : 0.85f;
        const int scale = kSize / size;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                Color c = above->Average(2 * x, 2 * y, 2 * x + 2, 2 * y + 2);
                // The part of this texel's width that lies over the sleeper. At size 8 a texel
                // covers 8 of the original 64, so the first spans 0 to 8, overlaps the band from 4
                // on and gets 0.5; the stones outside the band stay.
                const int x0 = x * scale, x1 = x0 + scale;
                const float inBand = static_cast<float>(std::max(
                                         0, std::min(x1, kBandTo) - std::max(x0, kBandFrom))) /
                                     static_cast<float>(scale);
                c = Mix(c, hidden, share * inBand);
                c.a = 1;
                m.Set(x, y, c);
            }
        levels.push_back(std::move(m));
        above = &levels.back();
    }
    // The full-size image is moved away here, which has to wait until the levels are done, because
    // the first of them was averaged from it through `above`.
    auto texture = std::make_shared<engine::Texture>(std::move(top), "track_bed_top");
    texture->SetMipmaps(std::move(levels));
    return texture;
}

// Rails are laid as straight pieces of this length (stretched to each piece's own).
constexpr float kRailPieceLength = 5;

// One rail, kRailPieceLength along +z from its foot, with cruder forms for further off: the
// head alone at 40 m, its bright top alone at 150 m.
MeshHandle RailPieceMesh(const Palette& pal) {
    const std::vector<Vec3> path = {Vec3(0), Vec3(0, 0, kRailPieceLength)};
    const std::vector<Vec2> profile = meshkit::RailProfile();
    meshkit::ExtrudeOptions o;
    o.closedProfile = true;
    o.color = pal.railSide;
    o.edgeColors.assign(profile.size(), pal.railSide);
    // The running surface is bright, its two neighbouring edges slightly less so, and the rest
    // takes the side colour. The colour list has to be sized to the profile before these entries
    // are set.
    o.edgeColors[meshkit::kRailTopEdge] = pal.railTop;
    o.edgeColors[meshkit::kRailTopEdge + 1] = Shade(pal.railTop, 0.8f);
    o.edgeColors[meshkit::kRailTopEdge - 1] = Shade(pal.railTop, 0.8f);
    o.edgeColors[0] = Shade(pal.railSide, 0.6f);
    MeshHandle rail = meshkit::Extrude(profile, path, o);
    rail->name = "rail";
    meshkit::ExtrudeOptions head;
    head.color = pal.railSide;
    head.edgeColors = {pal.railSide, pal.railTop, pal.railSide};
    // An open profile of three edges, side, top and side, which matches the three colours set just
    // above; it has no underside, since that can't be seen at 40 m.
    rail->lowDetail = meshkit::Extrude({{0.075f, 0},
                                        {0.036f, TrackView::kRailHeight},
                                        {-0.036f, TrackView::kRailHeight},
                                        {-0.075f, 0}},
                                       path, head);
    rail->lowDetailDistance = 40;
    head.edgeColors = {pal.railTop};
    rail->lowDetail->lowDetail = meshkit::Extrude(
        {{0.036f, TrackView::kRailHeight}, {-0.036f, TrackView::kRailHeight}}, path, head);
    // Measured on the second form, so the chain reads: full rail to 40 m, three faces to 150 m,
    // then the top strip.
    rail->lowDetail->lowDetailDistance = 150;
    return rail;
}

Prototypes MakePrototypes(const Palette& pal, std::uint32_t seed) {
    Prototypes p;
    const float roundHeights[3] = {6.0f, 7.5f, 9.0f};
    const float pineHeights[3] = {8.0f, 10.0f, 12.5f};
    // Three sizes of each kind. The options object is used twice in a pass: the pine overwrites
    // kind, height and leaves and keeps the trunk colour and seed of the round tree.
    for (int i = 0; i < 3; ++i) {
        meshkit::TreeOptions o;
        o.kind = meshkit::TreeKind::Round;
        o.height = roundHeights[i];
        o.trunk = pal.trunk;
        o.leaves = pal.leaves[i];
        o.seed = seed * 31 + static_cast<std::uint32_t>(i);
        p.roundTrees.push_back(p.Add("tree", meshkit::Tree(o)));
        o.kind = meshkit::TreeKind::Pine;
        o.height = pineHeights[i];
        o.leaves = pal.pine[i];
        p.pines.push_back(p.Add("pine", meshkit::Tree(o)));
    }
    for (int i = 0; i < 2; ++i)
        p.bushes.push_back(
            p.Add("bush", BushMesh(pal.bush[i], seed * 17 + static_cast<std::uint32_t>(i))));
    for (int i = 0; i < 4; ++i) {
        meshkit::BuildingOptions o;
        // Each house has its own stream, so altering the draws for one leaves the others as they
        // are.
        Rng rng(seed * 101 + static_cast<std::uint32_t>(i));
        o.width = rng.Range(7, 11);
        o.depth = rng.Range(6, 8);
        o.floors = 1 + rng.Below(2);
        // Three gabled houses and a flat-roofed one. There are three roof colours, so the fourth
        // house takes the first again.
        o.roof = i == 3 ? meshkit::RoofKind::Flat : meshkit::RoofKind::Gable;
        o.wall = pal.walls[i];
        o.roofColor = pal.roofs[i % 3];
        o.seed = seed * 7 + static_cast<std::uint32_t>(i);
        MeshHandle m = meshkit::Building(o);
        // Done on the prototype, so all houses placed from it have lit windows; the palette's flag
        // has to be settled before this function runs.
        if (pal.litWindows) m->ApplyColorSet("night");
        p.houses.push_back(p.Add("house", m));
    }
    {
        meshkit::BuildingOptions o;
        o.width = 12;
        o.depth = 8;
        o.floors = 1;
        o.floorHeight = 4.5f;
        o.wall = {0.62f, 0.20f, 0.16f, 1};
        o.roofColor = pal.snow ? pal.roofs[0] : Color{0.36f, 0.36f, 0.38f, 1};
        o.window = {0.30f, 0.22f, 0.18f, 1};
        o.seed = seed * 5 + 3;
        p.barn = p.Add("barn", meshkit::Building(o));
    }
    for (int i = 0; i < 2; ++i)
        p.rocks.push_back(
            p.Add("rock", RockMesh(Shade(pal.rock, 0.9f + 0.15f * i),
                                   seed * 3 + static_cast<std::uint32_t>(i), 1.0f + 0.6f * i)));
    p.pole = p.Add("pole", PoleMesh());
    p.fence = p.Add("fence", FenceMesh(pal.snow ? Color{0.40f, 0.30f, 0.22f, 1} : pal.fence));
    // The smallest things are left to the fog early.
    for (int k : p.bushes) p.kinds[static_cast<std::size_t>(k)].mesh->drawDistance = 250;
    p.kinds[static_cast<std::size_t>(p.pole)].mesh->drawDistance = 300;
    p.kinds[static_cast<std::size_t>(p.fence)].mesh->drawDistance = 160;
    return p;
}

// A street lamp, its head lit.
MeshHandle StreetLampMesh() {
    Kit k;
    const Color pole{0.22f, 0.23f, 0.25f, 1};
    k.Box(Mat4(1.0f), {0, 2.4f, 0}, {0.14f, 4.8f, 0.14f}, pole);
    // The arm and the head reach out along -z, which is the direction to mind when turning a lamp.
    k.Box(Mat4(1.0f), {0, 4.75f, -0.5f}, {0.1f, 0.1f, 1.0f}, pole);
    k.Box(Mat4(1.0f), {0, 4.62f, -0.95f}, {0.34f, 0.16f, 0.4f}, {1.0f, 0.9f, 0.62f, 1});
    return k.b.Build("street_lamp");
}

// The houses of a town's streets, and its lamps.
void AddTownPrototypes(Prototypes& p, const Palette& pal, std::uint32_t seed) {
    for (int i = 0; i < 5; ++i) {
        meshkit::BuildingOptions o;
        Rng rng(seed * 211 + static_cast<std::uint32_t>(i));
        o.width = rng.Range(6.5f, 9.5f);
        o.depth = rng.Range(7, 9);
        // Two or three floors, against one or two for the country houses. The seeds use other
        // factors as well, so the town doesn't repeat the houses from the countryside.
        o.floors = 2 + rng.Below(2);
        o.roof = i == 4 ? meshkit::RoofKind::Flat : meshkit::RoofKind::Gable;
        o.wall = pal.walls[static_cast<std::size_t>((i + 1) % 4)];
        o.roofColor = pal.roofs[static_cast<std::size_t>(i % 3)];
        o.seed = seed * 13 + static_cast<std::uint32_t>(i);
        MeshHandle m = meshkit::Building(o);
        if (pal.litWindows) m->ApplyColorSet("night");
        p.townhouses.push_back(p.Add("townhouse", m));
    }
    p.lamp = p.Add("lamp", StreetLampMesh());
}

// Placements of the scenery, kept apart from each other in a coarse grid.
class Occupancy {
  public:
    bool Free(Vec2 p, float radius) const {
        // Looks two cells each way, at least 16 m. With the factor 0.8 below, that finds each
        // conflict as long as the two radii add up to no more than 20 m; a larger prototype would
        // need a wider search.
        const int cx = Cell(p.x), cz = Cell(p.y);
        for (int z = cz - 2; z <= cz + 2; ++z)
            for (int x = cx - 2; x <= cx + 2; ++x) {
                auto it = cells_.find(Key(x, z));
                if (it == cells_.end()) continue;
                for (const auto& [q, r] : it->second)
                    if (glm::length(p - q) < (r + radius) * 0.8f) return false;
            }
        return true;
    }
    // An item is stored once, in the cell of its centre, and that is why Free has to look at
    // neighbouring cells.
    void Take(Vec2 p, float radius) { cells_[Key(Cell(p.x), Cell(p.y))].push_back({p, radius}); }

  private:
    static int Cell(float v) { return static_cast<int>(std::floor(v / 8.0f)); }
    static std::int64_t Key(int x, int z) {
        // x fills the upper half and z the lower. The cast to unsigned keeps a negative z from
        // spreading its sign bits over x and merging different cells.
        return (static_cast<std::int64_t>(x) << 32) ^ static_cast<std::uint32_t>(z);
    }
    std::unordered_map<std::int64_t, std::vector<std::pair<Vec2, float>>> cells_;
};

// The inside of tunnels is dark: how much light reaches a point of the track.
struct TunnelShade {
    std::vector<std::vector<Frame>> tunnels;
    float At(const Vec3& p) const {
        float light = 1;
        for (const auto& t : tunnels) {
            // The paths start at distance 0 at one mouth, so the last frame's distance is the
            // tunnel's length. A path needs at least one frame here.
            const float length = t.back().distance;
            for (std::size_t i = 0; i + 1 < t.size(); ++i) {
                float along = 0;
                const float d =
                    SegmentDistance(Flat(p), Flat(t[i].position), Flat(t[i + 1].position), &along);
                if (d > 10) continue;  // the ground either side is inside the hill
                const float s = t[i].distance + along * (t[i + 1].distance - t[i].distance);
                // Metres to the nearer mouth. The light starts to fall at the mouth itself and
                // reaches 0.2 at 12 m, where it stays through the middle; the smaller value counts
                // if two tunnels are close.
                const float depth = std::min(s, length - s);
                light = std::min(light, 1 - 0.8f * SmoothStep(-1, 12, depth));
                break;
            }
        }
        return light;
    }
    bool Near(const Vec3& lo, const Vec3& hi) const {
        // The margin of 10 m matches the reach used in At. A narrower one would skip meshes that
        // still have points to darken.
        for (const auto& t : tunnels)
            for (const Frame& f : t)
                if (f.position.x > lo.x - 10 && f.position.x < hi.x + 10 &&
                    f.position.z > lo.z - 10 && f.position.z < hi.z + 10)
                    return true;
        return false;
    }
};

void DarkenInTunnels(engine::Mesh& mesh, const TunnelShade& shade, const Mat4& toWorld) {
    // Writes the shade into the vertex colours, so it costs nothing while drawing. It multiplies,
    // so it must run once for a mesh: a second pass would darken it again. The whole-mesh test
    // first spares most chunks the work for each vertex.
    if (shade.tunnels.empty()) return;
    const engine::Bounds b = mesh.bounds().Transformed(toWorld);
    if (!shade.Near(b.min, b.max)) return;
    for (auto& v : mesh.vertices) {
        const float light = shade.At(Vec3(toWorld * engine::Vec4(v.position, 1)));
        if (light < 1) v.color = engine::Vec4(Vec3(v.color) * light, v.color.a);
    }
    mesh.MarkChanged();
}

// The track path through a tunnel that starts at `start` and runs `length` metres.
std::vector<Frame> TunnelPath(const Track& track, const Vec3& start, float length,
                              float wings = 0) {
    // Distance 0 is at the mouth where the tunnel object stands. With wings the path starts before
    // it and ends beyond the exit, and the marks make sure that frames still fall on 0 and
    // `length`, where the portals go.
    const TrackLocation at = track.Nearest(start);
    if (wings <= 0) return FramesAlong(track, at, {0, length}, 5);
    return FramesAlong(track, at, {-wings, 0, length, length + wings}, 5);
}

// ---------------------------------------------------------------- tunnel shapes

constexpr float kTunnelHalfWidth = 3.7f;
constexpr float kTunnelWall = 4.0f;
constexpr float kPortalHalfWidth = 8.0f;
constexpr float kPortalHeight = 10.0f;

std::vector<Vec2> TunnelArch() {
    return meshkit::TunnelProfile(kTunnelHalfWidth * 2, kTunnelWall, 10);
}

// The hill over a tunnel, across its axis (x) from the ground up.
float MoundProfile(float x) {
    static const float xs[] = {0, 4.6f, 7.5f, 11, 17, 24, 32};
    static const float hs[] = {9.4f, 9.0f, 8.2f, 6.5f, 4.0f, 1.5f, -0.8f};
    // Symmetric about the axis and straight between the table's points: 6.05 m out lies halfway
    // between 9.0 and 8.2 and gives 8.6. Beyond 32 m it stays at -0.8, below the ground, so the
    // hill's edge is buried.
    const float a = std::abs(x);
    for (int i = 0; i + 1 < 7; ++i)
        if (a <= xs[i + 1]) return hs[i] + (hs[i + 1] - hs[i]) * (a - xs[i]) / (xs[i + 1] - xs[i]);
    return hs[6];
}

// A portal wall with the arch cut out, facing -forward of `f` (set at ground level).
void Portal(Kit& kit, const Frame& f, std::uint32_t seed) {
    // Takes a point of the wall (across, up) and a depth along the tunnel; a negative z stands out
    // toward the viewer.
    auto at = [&](Vec2 p, float z) {
        return f.position + f.right * p.x + f.up * p.y + f.forward * z;
    };
    const std::vector<Vec2> hole = TunnelArch();
    // The length of the arch's outline up to each point, later divided by the whole, to pair each
    // point of the hole with one on the wall's outer edge.
    std::vector<float> holeAt(hole.size(), 0);
    for (std::size_t i = 1; i < hole.size(); ++i)
        holeAt[i] = holeAt[i - 1] + glm::length(hole[i] - hole[i - 1]);
    const float w = kPortalHalfWidth, h = kPortalHeight;
    const float outerLength = 2 * h + 2 * w;
    // Walks the outer edge by fraction. Its length is 2 * 10 + 2 * 8 = 36 m, so 0.5 is 18 m: 10 up
    // the side and 8 across, the middle of the top.
    auto outer = [&](float t) {  // up the left side, across the top, down the right
        float s = t * outerLength;
        if (s <= h) return Vec2(-w, s);
        s -= h;
        if (s <= 2 * w) return Vec2(-w + s, h);
        s -= 2 * w;
        return Vec2(w, h - s);
    };
    const Vec3 facing = -f.forward;
    for (std::size_t i = 0; i + 1 < hole.size(); ++i) {
        const Vec2 q0 = outer(holeAt[i] / holeAt.back()), q1 = outer(holeAt[i + 1] / holeAt.back());
        const Color c =
            Shade(kStone, 0.94f + 0.1f * Unit(Hash(seed, static_cast<std::uint32_t>(i))));
        // Two triangles join an edge of the hole to the matching stretch of the outer edge. Going
        // round like this leaves the arch open without having to cut a hole into a flat wall.
        kit.Triangle(at(hole[i], 0), at(hole[i + 1], 0), at(q1, 0), facing, c);
        kit.Triangle(at(hole[i], 0), at(q1, 0), at(q0, 0), facing, c);
        // The ring of arch stones, standing a little proud.
        if (i > 0 && i + 2 < hole.size()) {
            const Vec2 mid(0, kTunnelWall);
            const Vec2 o0 = hole[i] + glm::normalize(hole[i] - mid) * 0.7f;
            const Vec2 o1 = hole[i + 1] + glm::normalize(hole[i + 1] - mid) * 0.7f;
            kit.Quad(at(hole[i], -0.12f), at(hole[i + 1], -0.12f), at(o1, -0.12f), at(o0, -0.12f),
                     facing, kStoneDark);
            kit.Quad(
                at(hole[i], 0), at(hole[i + 1], 0), at(hole[i + 1], -0.12f), at(hole[i], -0.12f),
                glm::normalize(f.up * (mid - hole[i]).y + f.right * (mid - hole[i]).x), kStoneDark);
        }
    }
    // Coping along the top and the wall's sides.
    Mat4 frame = FrameMatrix(f.right, f.up, f.forward, f.position);
    kit.Box(frame, {0, h + 0.25f, 0.3f}, {2 * w + 0.8f, 0.5f, 1.6f}, kStoneDark);
    // The wall's sides turn back 1 m into the hill, so it looks solid from an angle.
    kit.Quad(at({-w, 0}, 0), at({-w, h}, 0), at({-w, h}, 1.0f), at({-w, 0}, 1.0f), -f.right,
             kStone);
    kit.Quad(at({w, 0}, 0), at({w, h}, 0), at({w, h}, 1.0f), at({w, 0}, 1.0f), f.right, kStone);
    // Pilasters either side of the arch.
    for (float x : {-w + 0.6f, w - 0.6f})
        kit.Box(frame, {x, h * 0.5f, -0.25f}, {1.2f, h, 0.5f}, Shade(kStone, 0.9f));
}

// ---------------------------------------------------------------- obstacle models

MeshHandle BufferStopMesh() {
    Kit k;
    // The model is built about the obstacle's own origin, which is 1.5 m above the rails, so
    // heights here count down from there.
    const float rail = -1.5f;  // rail head, in the obstacle's space
    const float beamY = rail + 1.05f;
    // The beam, red and white in blocks.
    for (int i = 0; i < 6; ++i) {
        // Six blocks of 0.4333 m fill 2.6 m, with centres from -1.083 to 1.083; odd ones are
        // white.
        const float x = -1.3f + 0.2167f + i * 0.4333f;
        k.Box(Mat4(1.0f), {x, beamY, 0}, {0.4333f, 0.45f, 0.35f}, i % 2 ? kWhite : kSignalRed);
    }
    for (float x : {-0.875f, 0.875f}) {
        k.Append(*meshkit::Cylinder(0.12f, 0.45f, 8, kSteel),
                 Place({x, beamY, -0.4f}, glm::angleAxis(engine::kPi / 2, Vec3(1, 0, 0))));
        k.Append(*meshkit::Cylinder(0.24f, 0.06f, 10, {0.55f, 0.56f, 0.58f, 1}),
                 Place({x, beamY, -0.64f}, glm::angleAxis(engine::kPi / 2, Vec3(1, 0, 0))));
    }
    for (float x : {-TrackView::kGauge / 2, TrackView::kGauge / 2}) {
        k.Box(Mat4(1.0f), {x, (rail + beamY) * 0.5f, 0.1f}, {0.18f, beamY - rail + 0.2f, 0.18f},
              kSteel);
        // A strut back down to the rail.
        const Vec3 top(x, beamY - 0.1f, 0.2f), foot(x, rail, 2.2f);
        // The strut is a box along z turned to point from the post to the rail, placed at the
        // middle of the two ends and made as long as the gap.
        const Vec3 along = foot - top;
        const Quat tilt = engine::LookRotation(glm::normalize(along), Vec3(0, 1, 0));
        k.Box(Place((top + foot) * 0.5f, tilt), Vec3(0), {0.16f, 0.16f, glm::length(along)},
              kSteel);
    }
    k.Box(Mat4(1.0f), {0, beamY + 0.45f, 0}, {0.25f, 0.25f, 0.2f}, kSteel);
    k.Box(Mat4(1.0f), {0, beamY + 0.45f, -0.11f}, {0.18f, 0.18f, 0.02f}, kLampOn);
    return k.b.Build("buffer_stop");
}

MeshHandle RocksMesh() {
    Kit k;
    // Fixed seeds here and in the stones, so the heap is the same each time and one cached mesh
    // can serve every rock obstacle.
    Rng rng(77);
    const Color greys[3] = {
        {0.45f, 0.43f, 0.40f, 1}, {0.52f, 0.49f, 0.45f, 1}, {0.38f, 0.35f, 0.32f, 1}};
    // A heap across the rails: big boulders below, smaller ones on top.
    for (int i = 0; i < 9; ++i) {
        const bool top = i >= 6;
        const float r = top ? rng.Range(0.5f, 0.8f) : rng.Range(0.9f, 1.4f);
        MeshHandle rock = RockMesh(greys[i % 3], 200 + static_cast<std::uint32_t>(i), r);
        // The first six stones form two rows of three at -1.7, 0 and 1.7 m across the rails; the
        // last three lie loosely near the middle and higher up.
        const float x = top ? rng.Range(-0.8f, 0.8f) : -1.7f + 1.7f * static_cast<float>(i % 3);
        const float z =
            top ? rng.Range(-0.6f, 0.6f) : (i < 3 ? -0.7f : 0.8f) + rng.Range(-0.3f, 0.3f);
        const float y = top ? -1.2f : -2.1f - r * 0.15f;
        k.Append(*rock, Place({x, y, z}, Yaw(rng.Range(0, 360))));
    }
    return k.b.Build("fallen_rocks");
}

MeshHandle TruckMesh() {
    Kit k;
    const float wheelR = 0.48f, floorY = -1.55f;
    // The truck is modelled along z and turned by a quarter as a whole, so the sizes below read as
    // width, height and length of the truck.
    const Mat4 across(glm::mat4_cast(Yaw(90)));  // the truck stands across the line
    const Color cab{0.93f, 0.60f, 0.14f, 1}, box{0.88f, 0.88f, 0.86f, 1};
    const Color glass{0.20f, 0.26f, 0.32f, 1}, tyre{0.12f, 0.12f, 0.13f, 1};
    const float body = floorY + wheelR * 2;
    k.Box(across, {0, body - 0.25f, 0}, {2.3f, 0.35f, 7.2f}, kSteel, true);  // chassis
    k.Box(across, {0, body + 1.3f, -0.9f}, {2.4f, 2.6f, 5.0f}, box, true);   // load box
    k.Box(across, {0, body + 0.9f, 2.55f}, {2.3f, 1.8f, 1.9f}, cab, true);
    k.Box(across, {0, body + 1.35f, 3.51f}, {2.0f, 0.7f, 0.04f}, glass);
    k.Box(across, {0, body + 0.15f, 3.55f}, {2.2f, 0.25f, 0.12f}, kSteel);
    for (float side : {-1.0f, 1.0f})
        for (float z : {-2.6f, -1.4f, 2.4f}) {
            k.Append(*meshkit::Cylinder(wheelR, 0.35f, 10, tyre),
                     across * Place({side * 1.0f, floorY + wheelR, z},
                                    glm::angleAxis(engine::kPi / 2, Vec3(0, 0, 1))));
        }
    // Indicator lamps at the cab's corners.
    k.Box(across, {0.8f, body + 0.5f, 3.52f}, {0.3f, 0.15f, 0.05f}, {1.0f, 0.75f, 0.2f, 1});
    k.Box(across, {-0.8f, body + 0.5f, 3.52f}, {0.3f, 0.15f, 0.05f}, {1.0f, 0.75f, 0.2f, 1});
    return k.b.Build("stalled_truck");
}

// ---------------------------------------------------------------- arrows

MeshHandle ArrowMesh(const std::string& direction) {
    // One mesh for each direction, shared by the arrows that show it. A filled handle is returned
    // at once.
    MeshHandle& m = Cached("arrow_" + direction);
    if (m) return m;
    // Pointing up, in the xy plane, 1.1 m tall.
    std::vector<Vec2> shape = {{-0.16f, -0.55f}, {0.16f, -0.55f}, {0.16f, 0.08f}, {0.45f, 0.08f},
                               {0.0f, 0.55f},    {-0.45f, 0.08f}, {-0.16f, 0.08f}};
    float turn = 0, shift = 0;
    // Left turns the upright arrow by 90 degrees and moves it 1.45 m: its tip goes from (0, 0.55)
    // to (-0.55, 0) and then to (-2, 0). Other names keep it upright in the middle of the board.
    if (direction == "Left") turn = 90, shift = -1.45f;
    if (direction == "Right") turn = -90, shift = 1.45f;
    const float c = std::cos(turn * engine::kDeg2Rad), s = std::sin(turn * engine::kDeg2Rad);
    for (Vec2& p : shape) p = Vec2(p.x * c - p.y * s + shift, p.x * s + p.y * c);
    MeshBuilder b;
    b.color = Color::White();
    const float zf = -0.04f, zb = 0.04f;
    auto front = [&](int i) { return Vec3(shape[static_cast<std::size_t>(i)], zf); };
    auto back = [&](int i) { return Vec3(shape[static_cast<std::size_t>(i)], zb); };
    // Shaft and head, both faces.
    for (auto z : {zf, zb}) {
        const Vec3 facing(0, 0, z < 0 ? -1.0f : 1.0f);
        auto p = [&](int i) { return Vec3(shape[static_cast<std::size_t>(i)], z); };
        // Points 0, 1, 2 and 6 are the shaft, 3, 4 and 5 the head; the outline isn't convex, so it
        // can't be filled as one face.
        b.QuadFacing(p(0), p(1), p(2), p(6), facing);
        b.TriangleFacing(p(3), p(4), p(5), facing);
    }
    const Vec2 centre(shift, 0);  // the arrow is convex enough about its middle
    for (int i = 0; i < 7; ++i) {
        const int j = (i + 1) % 7;
        const Vec2 mid =
            (shape[static_cast<std::size_t>(i)] + shape[static_cast<std::size_t>(j)]) * 0.5f;
        const Vec2 e = shape[static_cast<std::size_t>(j)] - shape[static_cast<std::size_t>(i)];
        // The edge turned by a quarter may point in or out, depending on the outline's direction,
        // so it is flipped when it looks toward the middle.
        Vec2 out(e.y, -e.x);
        if (glm::dot(out, mid - centre) < 0) out = -out;
        b.QuadFacing(front(i), front(j), back(j), back(i), Vec3(out, 0));
    }
    m = b.Build("arrow_" + direction);
    return m;
}

}  // namespace

// ================================================================ StationPlatformView

void StationPlatformView::Start() {
    // Nothing is created in a world that doesn't build meshes. The same test opens the Start of
    // the other mesh views.
    if (!ViewsBuildMeshes(world())) return;
    const Track* track = FindTrack(world(), "Track");
    if (!track || length <= 0) return;
    const float side = leftSide ? -1.0f : 1.0f;
    const TrackLocation at = track->Nearest(transform().position());
    // The object stands at the middle of its platform, so the frames run half the length each way
    // and distance 0 is the centre for everything placed below.
    std::vector<Frame> frames = FramesAlong(*track, at, {-length / 2, length / 2}, 5);
    // Across the line the deck runs from 1.62 to 5.82 m and its top is 0.78 m above the rails. The
    // passengers of the level are placed by these figures, so both have to change together. The
    // walls end 0.1 m below the ground.
    const float edge = 1.62f, width = 4.2f, top = 0.78f, bottom = -kGroundDepth - 0.1f;
    const float inner = side * edge, outer = side * (edge + width);
    // The rounded position serves as the seed, so a station keeps its colours and building from
    // load to load while two stations differ.
    const std::uint32_t seed =
        Hash(static_cast<std::uint32_t>(std::lround(transform().position().x)),
             static_cast<std::uint32_t>(std::lround(transform().position().z)));
    const Mat4 toLocal = transform().worldToLocal();

    // The platform: textured top with the yellow line by the edge, concrete walls.
    Kit deck;
    deck.base = toLocal;
    // A swept edge shows the side to the right of its direction: the top runs from the larger
    // x to the smaller, texture u from 0 at the track's side to 1 at the back.
    const float hiX = std::max(inner, outer), loX = std::min(inner, outer);
    const Vec2 topU = leftSide ? Vec2(0, 1) : Vec2(1, 0);
    SweepEdge(deck, frames, {hiX, top}, {loX, top}, Shade(kWhite, 0.86f), topU, 0.25f);
    const Vec2 u0(0.95f, 0.97f);  // a plain patch of the concrete
    // Sweeping upward makes a face that looks right, downward one that looks left; swapping the
    // ends is all that turns the wall round.
    auto wall = [&](float x, bool facingRight) {
        if (facingRight)
            SweepEdge(deck, frames, {x, bottom}, {x, top}, kConcrete, u0);
        else
            SweepEdge(deck, frames, {x, top}, {x, bottom}, kConcrete, u0);
    };
    wall(inner, leftSide);  // towards the track
    wall(outer, !leftSide);
    for (const Frame* f : {&frames.front(), &frames.back()}) {
        auto p = [&](float x, float y) { return f->position + f->right * x + f->up * y; };
        const Vec3 facing = f == &frames.front() ? -f->forward : f->forward;
        deck.Quad(p(inner, bottom), p(outer, bottom), p(outer, top), p(inner, top), facing,
                  kConcreteDark, u0, u0, u0, u0);
    }
    MeshHandle deckMesh = deck.b.Build("platform");

    // Everything standing on it, in vertex colours.
    Kit props;
    props.base = toLocal;
    auto frameAt = [&](float d) {
        // The frames are evenly spaced, so the fraction of the length gives the segment directly.
        // At the far end the index would be the last frame, and it is cut back by one so that a
        // following frame exists.
        const float t = engine::Clamp01((d + length / 2) / length);
        const std::size_t i =
            std::min(frames.size() - 2, static_cast<std::size_t>(t * (frames.size() - 1)));
        const Frame& f0 = frames[i];
        const Frame& f1 = frames[i + 1];
        const float k =
            engine::Clamp01((d - f0.distance) / std::max(1e-3f, f1.distance - f0.distance));
        Frame f = f0;
        f.position = glm::mix(f0.position, f1.position, k);
        return FrameMatrix(f.right, f.up, f.forward, f.position);
    };
    const Color roof =
        Hash(seed, 1) % 2 ? Color{0.62f, 0.26f, 0.20f, 1} : Color{0.30f, 0.34f, 0.40f, 1};
    const Color trim =
        Hash(seed, 2) % 2 ? Color{0.20f, 0.36f, 0.55f, 1} : Color{0.22f, 0.42f, 0.30f, 1};
    const float backX = side * (edge + width - 0.45f);

    // Shelter: posts along the back, a roof reaching over the edge.
    const float half = std::min(14.0f, length * 0.18f);
    std::vector<Frame> canopy;
    for (const Frame& f : frames)
        if (std::abs(f.distance) <= half) canopy.push_back(f);
    // A short platform may have fewer than two frames within the shelter's length, and then it
    // gets no roof, posts or glass wall.
    if (canopy.size() >= 2) {
        // min and max are needed because `side` mirrors the values, and SweepBox expects the
        // smaller x first.
        SweepBox(props, canopy, std::min(side * (edge + 0.9f), side * (edge + width + 0.1f)),
                 std::max(side * (edge + 0.9f), side * (edge + width + 0.1f)), top + 3.2f,
                 top + 3.45f, roof, Shade(roof, 0.7f));
        for (float d = -half + 0.5f; d <= half - 0.4f; d += 4.5f)
            props.Box(frameAt(d), {backX, top + 1.6f, 0}, {0.16f, 3.2f, 0.16f}, trim);
        // A glass back wall keeps the wind off the benches.
        props.Box(frameAt(0), {side * (edge + width - 0.25f), top + 1.3f, 0},
                  {0.06f, 2.2f, 2 * half - 1.0f}, {0.52f, 0.64f, 0.70f, 1});
    }
    // Benches facing the track.
    for (float d : {-half * 0.6f, half * 0.6f, -half - 10.0f, half + 10.0f}) {
        // Benches closer than 3 m to an end are left out. On a 40 m platform the outer pair would
        // stand at 17.2 m, past the limit of 17, so the inner two remain.
        if (std::abs(d) > length / 2 - 3) continue;
        const Mat4 m = frameAt(d);
        const float x = side * (edge + width - 1.3f);
        const Color wood{0.62f, 0.42f, 0.26f, 1};
        props.Box(m, {x, top + 0.45f, 0}, {0.45f, 0.07f, 1.8f}, wood);
        props.Box(m, {x + side * 0.24f, top + 0.75f, 0}, {0.06f, 0.45f, 1.8f}, wood);
        for (float z : {-0.75f, 0.75f})
            props.Box(m, {x, top + 0.22f, z}, {0.4f, 0.44f, 0.06f}, kSteel);
    }
    // Lamp posts along the back edge.
    for (float d = -length / 2 + 6; d <= length / 2 - 5; d += 18) {
        const Mat4 m = frameAt(d);
        props.Box(m, {backX, top + 2.1f, 0}, {0.1f, 4.2f, 0.1f}, kSteel);
        props.Box(m, {backX - side * 0.35f, top + 4.15f, 0}, {0.8f, 0.08f, 0.1f}, kSteel);
        props.Box(m, {backX - side * 0.7f, top + 4.0f, 0}, {0.3f, 0.2f, 0.3f},
                  {1.0f, 0.93f, 0.70f, 1});
    }
    // Name boards: a coloured frame around a white panel with the name in dark letters.
    for (float d : {-length * 0.3f, length * 0.3f}) {
        const Mat4 m = frameAt(d);
        const float x = side * (edge + width - 0.6f);
        for (float z : {-1.3f, 1.3f}) props.Box(m, {x, top + 1.3f, z}, {0.1f, 2.6f, 0.1f}, kSteel);
        props.Box(m, {x, top + 2.3f, 0}, {0.08f, 0.8f, 3.0f}, trim);
        props.Box(m, {x - side * 0.05f, top + 2.3f, 0}, {0.02f, 0.58f, 2.7f}, kWhite);
        // Started anew from the same seed for each board, so both show the same row of letters.
        Rng letters(seed);
        float z = -1.15f;
        while (z < 1.1f) {
            const float w = letters.Range(0.12f, 0.26f);
            // The next letter wouldn't fit on the panel, so the name ends here; without this it
            // would stick out past the white.
            if (z + w > 1.15f) break;
            props.Box(m, {x - side * 0.065f, top + 2.3f, z + w / 2}, {0.01f, 0.36f, w},
                      {0.12f, 0.14f, 0.20f, 1});
            z += w + letters.Range(0.04f, 0.12f);
            if (letters.Next() < 0.15f) z += 0.14f;  // a space between words
        }
    }
    // The station building behind the middle of the platform, its door towards the track.
    {
        meshkit::BuildingOptions o;
        o.width = std::min(16.0f, length * 0.22f + 4);
        o.depth = 6.5f;
        o.floors = 1 + static_cast<int>(Hash(seed, 3) % 2);
        o.wall = Hash(seed, 4) % 2 ? Color{0.72f, 0.38f, 0.28f, 1} : Color{0.86f, 0.77f, 0.57f, 1};
        o.roofColor = roof;
        o.seed = seed;
        // Stands on the ground behind the deck, 9.4 m from the line. The quarter turn brings the
        // door, which faces -z in the model, round to the track on either side.
        const Mat4 m =
            frameAt(0) * Place({side * (edge + width + 3.6f), -kGroundDepth, 0}, Yaw(side * 90.0f));
        props.Append(*meshkit::Building(o), m);
        // A path from the platform's back to the door.
        props.Box(frameAt(0), {side * (edge + width + 0.2f), -kGroundDepth + 0.02f, 0},
                  {0.6f, 0.08f, 2.4f}, kConcreteDark);
    }
    MeshHandle propsMesh = props.b.Build("station_props");
    vertices_ = deckMesh->vertices.size() + propsMesh->vertices.size();
    // The deck is textured and the props have vertex colours, hence two meshes with their own
    // materials.
    AddRenderer(gameObject(), deckMesh, Textured("platform_edge"));
    AddRenderer(gameObject(), propsMesh);
}

// ================================================================ CrossingView

void CrossingView::Start() {
    // The arms are collected before the test for meshes, and their rotation now counts as open.
    // The crossing must therefore start with its arms at rest, or the lamps would blink when they
    // rise.
    for (engine::Transform* child : transform().children())
        if (child->gameObject().GetComponent<BarrierArmView>()) {
            arms_.push_back(child);
            armsAtRest_.push_back(child->localRotation());
        }
    if (!ViewsBuildMeshes(world())) return;

    // The road in the crossing's own space: x across the line, z along it.
    auto roadY = [](float x) {
        // The road is level within 3.4 m of the centre, a little below the rail heads, and then
        // falls to half a metre below them at 11 m, just above the surrounding ground.
        const float a = std::abs(x);
        return -0.015f + (-0.5f + 0.015f) * SmoothStep(3.4f, 11, a);
    };
    std::vector<Vec3> path;
    for (float x : {-kRoadReach, -30.0f, -22.0f, -16.0f, -12.0f, -9.0f, -6.5f, -4.6f, -3.4f, 3.4f,
                    4.6f, 6.5f, 9.0f, 12.0f, 16.0f, 22.0f, 30.0f, kRoadReach})
        path.push_back({x, roadY(x), 0});
    meshkit::ExtrudeOptions road;
    // One texture tile spans the road's width and repeats every 12 m along it.
    road.uvScale = {1.0f / kRoadWidth, 1.0f / 12.0f};
    MeshHandle roadMesh = meshkit::Extrude(meshkit::RoadProfile(kRoadWidth), path, road);

    Kit props;
    const float h = kRoadWidth / 2;
    const Color bank{0.50f, 0.44f, 0.34f, 1};
    // Banks down from the road's edges, so it never floats over lower ground.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        const Vec3 p0 = path[i], p1 = path[i + 1];
        // Skips the level stretch over the rails, the one part with both ends within 3.5 m; a bank
        // there would lie across the track.
        if (std::abs(p0.x) < 3.5f && std::abs(p1.x) < 3.5f) continue;
        for (float s : {-1.0f, 1.0f}) {
            props.Quad(p0 + Vec3(0, 0, s * h), p1 + Vec3(0, 0, s * h),
                       p1 + Vec3(0, -1.2f, s * (h + 1.4f)), p0 + Vec3(0, -1.2f, s * (h + 1.4f)),
                       {0, 0.7f, s}, bank);
        }
    }
    // Deck edges between and outside the rails.
    for (float s : {-1.0f, 1.0f})
        props.Box(Mat4(1.0f), {0, -0.12f, s * (h - 0.1f)}, {6.8f, 0.22f, 0.2f}, kConcreteDark);
    // Crossing boards with their lamps, where the road meets each barrier.
    for (float s : {-1.0f, 1.0f}) {
        // The two boards stand at opposite corners, one for each side from which the road comes.
        const Vec3 base(s * 5.7f, -kGroundDepth, s * 5.0f);
        const Mat4 at = Translate(base);
        props.Box(at, {0, 1.7f, 0}, {0.14f, 3.4f, 0.14f}, kSteel);
        props.Box(at, {0, 0.1f, 0}, {0.5f, 0.2f, 0.5f}, kConcreteDark);
        // A St Andrew's cross facing the road traffic coming towards the line.
        const Quat face = Yaw(s * 90.0f);
        for (float roll : {35.0f, -35.0f}) {
            // The arm of the cross is rolled first and then turned to the road. The white board is
            // smaller and 2 cm further out than the red one, which leaves a red border and keeps
            // the two from flickering.
            const Quat q = face * glm::angleAxis(roll * engine::kDeg2Rad, Vec3(0, 0, 1));
            props.Box(Place(base + Vec3(s * 0.1f, 3.2f, 0), q), Vec3(0), {1.5f, 0.26f, 0.04f},
                      kSignalRed);
            props.Box(Place(base + Vec3(s * 0.12f, 3.2f, 0), q), Vec3(0), {1.38f, 0.15f, 0.04f},
                      kWhite);
        }
        // The lamp board under the cross.
        props.Box(Place(base + Vec3(s * 0.1f, 2.25f, 0), face), Vec3(0), {1.1f, 0.42f, 0.06f},
                  {0.08f, 0.08f, 0.09f, 1});
        for (float z : {-0.3f, 0.3f}) {
            GameObject& lamp = world().CreateGameObject("CrossingLamp", &gameObject());
            lamp.transform().SetLocalPosition(base + Vec3(s * 0.16f, 2.25f, s * z));
            // The lamp faces the road traffic: its -z looks along s * x.
            lamp.transform().SetLocalRotation(Yaw(-s * 90.0f));
            // A material for each lamp, since Update changes their colours one by one.
            Material m = Unlit();
            m.color = kLampOff;
            // Lamps go in as pairs, -0.3 before 0.3, so even entries are one side of a board and
            // odd ones the other. Update relies on this order for the alternation.
            lamps_.push_back(&AddRenderer(lamp, LampMesh(), m));
            props.Append(*meshkit::Cylinder(0.2f, 0.1f, 8, {0.1f, 0.1f, 0.1f, 1}),
                         Place(base + Vec3(s * 0.08f, 2.38f, s * z),
                               Yaw(s * 90.0f) * glm::angleAxis(engine::kPi / 2, Vec3(1, 0, 0))));
        }
    }
    MeshHandle propsMesh = props.b.Build("crossing_props");
    vertices_ = roadMesh->vertices.size() + propsMesh->vertices.size();
    AddRenderer(gameObject(), roadMesh, Textured("road_marking"));
    AddRenderer(gameObject(), propsMesh);
}

void CrossingView::Update() {
    if (lamps_.empty()) return;
    bool down = false;
    for (std::size_t i = 0; i < arms_.size(); ++i) {
        // For two unit rotations the dot product is the cosine of half the angle between them. The
        // absolute value is needed because a quaternion and its negative are the same rotation.
        const float dot = std::abs(glm::dot(arms_[i]->localRotation(), armsAtRest_[i]));
        if (dot < 0.9998f) down = true;  // more than about two degrees from rest
    }
    blinking_ = down;
    // The clock goes back to 0 once the arms are at rest, so each closing begins with the same
    // lamps lit.
    blinkClock_ = down ? blinkClock_ + world().time().deltaTime : 0;
    const bool phase = std::fmod(blinkClock_, 1.0f) < 0.5f;
    for (std::size_t i = 0; i < lamps_.size(); ++i) {
        // Even lamps are lit in the first half of each second and odd ones in the second: at 0.2 s
        // lamps 0 and 2 are on, at 0.7 s lamps 1 and 3.
        const bool on = down && ((i % 2 == 0) == phase);
        lamps_[i]->material.color = on ? kLampOn : kLampOff;
    }
}

// ================================================================ BarrierArmView

void BarrierArmView::Start() {
    if (!ViewsBuildMeshes(world())) return;
    MeshHandle& arm = Cached("barrier_arm");
    if (!arm) {
        Kit k;
        const float stripe = 0.5f;
        for (float z = 0.1f; z < kArmLength; z += stripe) {
            const float len = std::min(stripe, kArmLength - z);
            // z goes 0.1, 0.6, 1.1 and so on, so z / stripe is 0.2, 1.2, 2.2 and rounds to 0, 1,
            // 2. Rounding keeps the alternation steady when the float sum drifts slightly.
            const bool red = static_cast<int>(std::lround(z / stripe)) % 2 == 0;
            k.Box(Mat4(1.0f), {0, 0, z + len / 2}, {0.09f, 0.12f, len}, red ? kSignalRed : kWhite,
                  true);
        }
        k.Box(Mat4(1.0f), {0, 0, 0}, {0.22f, 0.24f, 0.3f}, kSteel, true);          // hub
        // Sits behind the pivot, on the other side from the arm, and turns with it.
        k.Box(Mat4(1.0f), {0, -0.05f, -0.55f}, {0.2f, 0.3f, 0.5f}, kSteel, true);  // counterweight
        k.Box(Mat4(1.0f), {0, 0.1f, kArmLength - 0.2f}, {0.1f, 0.08f, 0.1f}, kLampOn);
        arm = k.b.Build("barrier_arm");
    }
    MeshHandle& post = Cached("barrier_post");
    if (!post) {
        Kit k;
        k.Box(Mat4(1.0f), {-0.24f, -0.8f, 0}, {0.2f, 1.8f, 0.2f}, kWhite);
        k.Box(Mat4(1.0f), {-0.3f, -1.3f, 0}, {0.5f, 0.7f, 0.5f}, {0.85f, 0.85f, 0.82f, 1});
        k.Box(Mat4(1.0f), {-0.24f, 0.08f, 0}, {0.2f, 0.05f, 0.2f}, kSignalRed);
        post = k.b.Build("barrier_post");
    }
    vertices_ = arm->vertices.size() + post->vertices.size();
    AddRenderer(gameObject(), arm);
    // The post stays upright beside the turning arm.
    GameObject* parent = transform().parent() ? &transform().parent()->gameObject() : nullptr;
    // The post is made beside the arm, under the same parent, and not as its child, which would
    // swing it up with the arm. It takes the arm's turn about the vertical and leaves out its
    // tilt.
    GameObject& stand = world().CreateGameObject(name() + "Post", parent);
    stand.transform().SetLocalPosition(transform().localPosition());
    stand.transform().SetLocalRotation(Yaw(transform().localEulerAngles().y));
    AddRenderer(stand, post);
}

// ================================================================ ArrowView

void ArrowView::Awake() {
    // Always there, drawn or not: the indicator tints this material whether or not it shows.
    if (GetComponent<engine::MeshRenderer>()) return;
    // Made in Awake and without asking whether meshes are wanted, so that the material exists
    // before the Start of other components and in worlds that draw nothing.
    Material m = Unlit();
    m.color = kArrowDim;
    AddRenderer(gameObject(), ArrowMesh(direction), m);
}

void ArrowView::Start() {
    if (!ViewsBuildMeshes(world())) return;
    engine::Transform* parent = transform().parent();
    // The arrows of an indicator share a parent. The first to start builds the board, and the
    // others find it by name and leave, so there is one board however many arrows there are.
    if (!parent || parent->Find("ArrowBoard")) return;
    // One dark board behind the three arrows, held over the line by a gantry.
    Kit k;
    float ground = -6.6f;
    if (const Track* track = FindTrack(world(), "Track")) {
        const TrackPose pose = track->PoseAt(track->Nearest(parent->position()));
        // The ground level seen from the arrows' parent, so the gantry's legs reach the land
        // wherever the indicator hangs. The value set above serves when there is no track.
        ground = parent->InverseTransformPoint(pose.position - pose.up * kGroundDepth).y;
    }
    const Color dark{0.10f, 0.11f, 0.12f, 1};
    k.Box(Mat4(1.0f), {0, 0, 0.1f}, {4.6f, 1.5f, 0.1f}, dark, true);
    k.Box(Mat4(1.0f), {0, 0.95f, 0.12f}, {7.6f, 0.25f, 0.25f}, kSteel, true);
    for (float x : {-3.6f, 3.6f})
        k.Box(Mat4(1.0f), {x, (ground + 1.0f) / 2, 0.12f}, {0.25f, 1.0f - ground, 0.25f}, kSteel);
    GameObject& board = world().CreateGameObject("ArrowBoard", &parent->gameObject());
    AddRenderer(board, k.b.Build("arrow_board"));
}

// ================================================================ TunnelView

void TunnelView::Start() {
    if (!ViewsBuildMeshes(world())) return;
    const Track* track = FindTrack(world(), "Track");
    if (!track || length <= 0) return;
    const float wing = 22;
    // The wings add 22 m before and after the bore, over which the hill comes down and the
    // cuttings run.
    std::vector<Frame> all = TunnelPath(*track, transform().position(), length, wing);
    for (Frame& f : all) f.position -= f.up * kGroundDepth;  // ground level
    std::vector<Frame> inside;
    // The tolerance keeps the frames at the two mouths, whose distances may be off by rounding;
    // without them the arch would stop short of the portals.
    for (const Frame& f : all)
        if (f.distance >= -1e-3f && f.distance <= length + 1e-3f) inside.push_back(f);
    if (inside.size() < 2) return;
    const Mat4 toLocal = transform().worldToLocal();
    const std::uint32_t seed =
        Hash(static_cast<std::uint32_t>(std::lround(transform().position().x)),
             static_cast<std::uint32_t>(std::lround(transform().position().z)));

    // The arch, dark and unlit, with bands of lining and a lamp now and then.
    Kit arch;
    arch.base = toLocal;
    const std::vector<Vec2> profile = TunnelArch();
    for (std::size_t k = 0; k + 1 < profile.size(); ++k)
        SweepEdge(arch, inside, profile[k], profile[k + 1], {0.16f, 0.15f, 0.14f, 1}, {0, 0}, 0,
                  [](float s, const Color& c) {
                      return static_cast<int>(std::floor(s / 6)) % 2 ? Shade(c, 1.2f) : c;
                  });
    // Lamps stand every 30 m from 15 m in, and none in the last 5 m. A tunnel of 20 m or less has
    // none.
    for (float d = 15; d < length - 5; d += 30) {
        std::size_t i = 0;
        while (i + 1 < inside.size() && inside[i + 1].distance < d) ++i;
        const Frame& f = inside[i];
        arch.Box(FrameMatrix(f.right, f.up, f.forward, f.position),
                 {-(kTunnelHalfWidth - 0.08f), 3.3f, 0}, {0.12f, 0.2f, 0.6f},
                 {1.0f, 0.85f, 0.55f, 1});
    }
    // A dark floor from wall to wall, under the ballast's shoulders.
    SweepEdge(arch, inside, {kTunnelHalfWidth, 0.03f}, {-kTunnelHalfWidth, 0.03f},
              {0.10f, 0.10f, 0.09f, 1});
    MeshHandle archMesh = arch.b.Build("tunnel_arch");

    // The hill it runs through, and stone portals at both ends.
    Kit hill;
    hill.base = toLocal;
    // The columns sit on the breakpoints of MoundProfile, mirrored, so the mesh follows its shape
    // without cutting corners.
    const float xs[] = {-32, -24, -17, -11, -7.5f, -4.6f, 0, 4.6f, 7.5f, 11, 17, 24, 32};
    const int nx = 13;
    // The hill wears the land's colours: grass and rock of the route's theme (snow on a
    // winter line).
    Color grass{0.40f, 0.58f, 0.28f, 1}, rock{0.50f, 0.48f, 0.44f, 1};
    // The theme's colours are taken if the view of this track has its palette already; otherwise
    // the two above stay.
    for (const TrackView* view : world().FindObjectsOfType<TrackView>())
        if (const Palette* pal = view->palette(); pal && view->trackName == track->name()) {
            grass = pal->grassNear;
            rock = pal->rock;
        }
    auto heightAt = [&](const Frame& f, float x) {
        // How far the frame lies beyond the nearer mouth, 0 inside the tunnel. The taper is 1
        // there and falls to 0 at the wing's end, where the hill is 0.8 m under the ground and so
        // vanishes into it.
        const float out = f.distance < 0 ? -f.distance : std::max(0.0f, f.distance - length);
        const float taper = 1 - SmoothStep(0, wing, out);
        // Up to 0.6 m up or down, and left out in the middle column.
        const float bump = 1.2f * (ValueNoise(Vec2(f.distance, x) / 9.0f, seed) - 0.5f);
        return -0.8f + (MoundProfile(x) + bump * (std::abs(x) > 1 ? 1 : 0) + 0.8f) * taper;
    };
    for (std::size_t r = 0; r + 1 < all.size(); ++r) {
        const Frame& f0 = all[r];
        const Frame& f1 = all[r + 1];
        const bool outside = f1.distance <= 0 || f0.distance >= length;
        for (int c = 0; c + 1 < nx; ++c) {
            if (outside && xs[c] > -7.6f && xs[c + 1] < 7.6f)
                continue;  // the cutting to the portal
            auto p = [&](const Frame& f, float x) {
                return f.position + f.right * x + Vec3(0, heightAt(f, x), 0);
            };
            const Vec3 a = p(f0, xs[c]), b = p(f0, xs[c + 1]), cc = p(f1, xs[c + 1]),
                       d = p(f1, xs[c]);
            const float rise = (a.y + cc.y) * 0.5f - f0.position.y;
            const Color col = Shade(Mix(grass, rock, SmoothStep(6, 9, rise) * 0.6f),
                                    0.93f + 0.12f * Unit(Hash(seed, static_cast<std::uint32_t>(r),
                                                              static_cast<std::uint32_t>(c))));
            hill.Triangle(a, b, cc, {0, 1, 0}, col);
            hill.Triangle(a, cc, d, {0, 1, 0}, Shade(col, 0.97f));
        }
        // Retaining walls of the cuttings up to the portals.
        if (outside)
            for (float x : {-7.5f, 7.5f}) {
                // The wall's top uses the same height function as the hill and at the same x, so
                // the two meet without a gap; its foot goes 0.3 m into the ground.
                const Vec3 top0 = f0.position + f0.right * x + Vec3(0, heightAt(f0, x), 0);
                const Vec3 top1 = f1.position + f1.right * x + Vec3(0, heightAt(f1, x), 0);
                const Vec3 foot0 = f0.position + f0.right * x - f0.up * 0.3f;
                const Vec3 foot1 = f1.position + f1.right * x - f1.up * 0.3f;
                hill.Quad(foot0, foot1, top1, top0, x < 0 ? f0.right : -f0.right, kStone);
            }
    }
    Portal(hill, inside.front(), seed);
    // Turning forward and right both round amounts to a half turn about the vertical, so Portal,
    // which faces backward along its frame, looks out of the far end.
    Frame exit = inside.back();
    exit.forward = -exit.forward;
    exit.right = -exit.right;
    Portal(hill, exit, seed + 1);
    MeshHandle hillMesh = hill.b.Build("tunnel_hill");
    vertices_ = archMesh->vertices.size() + hillMesh->vertices.size();
    // Unlit, because sunlight would otherwise fall on the lining through the hill; its dark
    // colours stand for the missing light.
    AddRenderer(gameObject(), archMesh, Unlit());
    AddRenderer(gameObject(), hillMesh);
}

// ================================================================ BridgeView

void BridgeView::Start() {
    if (!ViewsBuildMeshes(world())) return;
    const Track* track = FindTrack(world(), "Track");
    if (!track || length <= 0) return;
    const TrackLocation centre = track->Nearest(transform().position());
    const std::vector<Frame> deck = FramesAlong(*track, centre, {-length / 2, length / 2}, 2.5f);
    if (deck.size() < 2) return;
    const Mat4 toLocal = transform().worldToLocal();
    const Color girder{0.48f, 0.21f, 0.15f, 1};  // red oxide
    const Color girderDark = Shade(girder, 0.72f);
    const Color concrete = kConcrete;

    Kit k;
    k.base = toLocal;
    // The deck lies just below the ballast's ground level, from -0.65 down to -1.2 m under the
    // rail heads.
    const float deckTop = -kGroundDepth - 0.05f, deckBottom = deckTop - 0.55f;
    // The deck under the ballast and a walkway edge either side.
    SweepBox(k, deck, -3.05f, 3.05f, deckBottom, deckTop, Shade(concrete, 0.8f), kSteel);
    // Plate girders either side, their top flanges and stiffeners.
    for (float x : {-2.9f, 2.9f}) {
        SweepBox(k, deck, x - 0.12f, x + 0.12f, deckBottom - 0.35f, 1.05f, girder, girderDark);
        SweepBox(k, deck, x - 0.3f, x + 0.3f, 1.05f, 1.2f, girderDark, girderDark);
    }
    const bool truss = length >= 45;
    const float panel = 6;
    // The nominal 6 m is adjusted to fit whole panels: 50 m gives 8 panels of 6.25 m. With at
    // least two, a post always falls between the ends.
    const int panels = std::max(2, static_cast<int>(std::round(length / panel)));
    auto frameAt = [&](float d) {
        std::size_t i = 0;
        while (i + 2 < deck.size() && deck[i + 1].distance < d) ++i;
        const Frame& a = deck[i];
        const Frame& b = deck[i + 1];
        const float t =
            engine::Clamp01((d - a.distance) / std::max(1e-3f, b.distance - a.distance));
        Frame f = a;
        f.position = glm::mix(a.position, b.position, t);
        return f;
    };
    // Runs to `panels` inclusive, since there is one more row of posts than panels; the parts that
    // reach to the next row are made for i < panels.
    for (int i = 0; i <= panels; ++i) {
        const float d = -length / 2 + length * static_cast<float>(i) / panels;
        const Frame f = frameAt(d);
        const Mat4 m = FrameMatrix(f.right, f.up, f.forward, f.position);
        for (float x : {-2.9f, 2.9f})
            k.Box(m, {x * 1.05f, 0.1f, 0}, {0.08f, 1.9f, 0.3f}, girderDark);  // stiffeners
        if (!truss) continue;
        // The truss: a post at every panel point, a top chord, diagonals, bracing overhead.
        const float top = 5.9f;
        for (float x : {-2.95f, 2.95f})
            k.Box(m, {x, top / 2 + 0.5f, 0}, {0.3f, top - 0.4f, 0.3f}, girder);
        if (i < panels) {
            const Frame g = frameAt(d + length / panels);
            const Vec3 mid = (f.position + g.position) * 0.5f;
            const float run = glm::length(g.position - f.position);
            for (float x : {-2.95f, 2.95f}) {
                const Vec3 a = f.position + f.right * x + f.up * (top + 0.25f);
                const Vec3 b = g.position + g.right * x + g.up * (top + 0.25f);
                // The chord is a box laid from post to post and turned to their line. It is 0.3 m
                // longer than the run, the width of a post, so joints on a curve stay closed.
                k.Box(Place((a + b) * 0.5f, engine::LookRotation(glm::normalize(b - a), f.up)),
                      Vec3(0), {0.36f, 0.36f, run + 0.3f}, girder);
                // One diagonal per panel, leaning towards the middle of the span.
                const bool firstHalf = i < panels / 2;
                const Vec3 low = (firstHalf ? g.position : f.position) + f.right * x + f.up * 1.1f;
                const Vec3 high = (firstHalf ? f.position : g.position) + f.right * x + f.up * top;
                k.Box(Place((low + high) * 0.5f,
                            engine::LookRotation(glm::normalize(high - low), f.right)),
                      Vec3(0), {0.22f, 0.22f, glm::length(high - low)}, girderDark);
            }
            if (i % 2 == 0)
                k.Box(FrameMatrix(f.right, f.up, f.forward, mid), {0, top + 0.3f, 0},
                      {5.9f, 0.2f, 0.25f}, girderDark);
            (void)run;
        }
    }
    // Piers in the river and abutments at the ends, down to the bed.
    const float bed = -kBedDepth - 0.5f;
    // Piers keep 30 m from one end and more than 20 m from the other. A 60 m bridge gets one in
    // the middle, a 45 m bridge none, a 100 m bridge two, at -20 and 10 m.
    for (float d = -length / 2 + 30; d < length / 2 - 20; d += 30) {
        const Frame f = frameAt(d);
        const Mat4 m = FrameMatrix(f.right, f.up, f.forward, f.position);
        k.Box(m, {0, (deckBottom + bed) / 2, 0}, {4.6f, deckBottom - bed, 2.2f}, concrete);
        k.Box(m, {0, deckBottom - 0.2f, 0}, {6.4f, 0.4f, 2.6f}, Shade(concrete, 0.9f));
    }
    for (float end : {-1.0f, 1.0f}) {
        const Frame f = frameAt(end * (length / 2 - 1.5f));
        const Mat4 m = FrameMatrix(f.right, f.up, f.forward, f.position);
        // The frame is taken 1.5 m inside the bridge's end and the block is shifted back out by
        // the same amount, so it is centred on the end with the deck resting on it.
        k.Box(m, {0, (deckBottom + bed) / 2, end * 1.5f}, {9.0f, deckBottom - bed, 6.0f}, kStone);
        for (float x : {-4.7f, 4.7f})  // wing walls into the banks
            k.Box(m, {x, (deckBottom + bed) / 2 + 1, end * 3.5f},
                  {0.8f, deckBottom - bed + 2, 10.0f}, kStoneDark);
    }
    MeshHandle bridge = k.b.Build("bridge");
    vertices_ = bridge->vertices.size();
    AddRenderer(gameObject(), bridge);

    if (!water) return;
    // The river's water, along it from bank to bank and far out both ways.
    Kit w;
    w.base = toLocal;
    const TrackPose p = track->PoseAt(centre);
    // The river is laid out level, at right angles to the line, so the tangent's slope is dropped
    // before normalising.
    const Vec3 across = glm::normalize(Vec3(p.tangent.x, 0, p.tangent.z));
    const Vec3 along(across.z, 0, -across.x);
    // Six metres wider each way than the valley's floor. The water's edge thus runs into the
    // rising banks and isn't seen.
    const float half = HalfValley() + 6;
    const Vec3 c = p.position - Vec3(0, kWaterDepth, 0);
    auto at = [&](float u, float v) { return c + along * u + across * v; };
    for (float u = -kWaterReach; u < kWaterReach; u += 40) {
        const Vec3 a = at(u, -half), b = at(u + 40, -half), cc = at(u + 40, half), d = at(u, half);
        // Texture coordinates come from the world position, one tile for 40 m, so neighbouring
        // strips join without a seam.
        w.Quad(a, b, cc, d, {0, 1, 0}, Color::White(), Flat(a) / 40.0f, Flat(b) / 40.0f,
               Flat(cc) / 40.0f, Flat(d) / 40.0f);
    }
    MeshHandle river = w.b.Build("river");
    vertices_ += river->vertices.size();
    AddRenderer(gameObject(), river, Textured("water"));
}

// ================================================================ ObstacleView

void ObstacleView::Start() {
    if (!ViewsBuildMeshes(world())) return;
    // Cached by model name. A name other than "rocks" or "truck" gets the buffer stop.
    MeshHandle& mesh = Cached("obstacle_" + model);
    if (!mesh) {
        if (model == "rocks")
            mesh = RocksMesh();
        else if (model == "truck")
            mesh = TruckMesh();
        else
            mesh = BufferStopMesh();
    }
    AddRenderer(gameObject(), mesh);
}

// ================================================================ NightLights

void NightLights::LateUpdate() {
    // Asked each frame because trains may appear after the level has started.
    for (TrainMovementScript* train : world().FindObjectsOfType<TrainMovementScript>()) {
        engine::GameObject* root = &train->gameObject();
        // Each train is dealt with once. Afterwards its lights can be switched freely, as this
        // doesn't turn them on again.
        if (std::find(lit_.begin(), lit_.end(), root) != lit_.end()) continue;
        lit_.push_back(root);
        if (trainWindows) LightTrainWindows(*root, true);
        if (!headLamps) continue;
        train->SetLights(true);
        // The level keeps its own flag for the lights, and it belongs to the train that is the
        // current instance, so it is set along with that one alone.
        if (train == TrainMovementScript::Instance())
            if (GamePlayManager* level = GamePlayManager::Instance()) level->isLightsOn = true;
    }
}

// ================================================================ themes

void Palette::Describe(engine::Fields<Palette>& f) {
    // This list drives both the reading and the check in ReadTheme for themes without a base. A
    // field added here becomes required in each of them, and one left out here can't be set from
    // the file.
    f("grassNear", &Palette::grassNear)("grassFar", &Palette::grassFar)("verge", &Palette::verge)(
        "woodsFloor", &Palette::woodsFloor)("rock", &Palette::rock)("sand", &Palette::sand)(
        "fields", &Palette::fields)("leaves", &Palette::leaves)("pine", &Palette::pine)(
        "trunk", &Palette::trunk)("bush", &Palette::bush)("walls", &Palette::walls)(
        "roofs", &Palette::roofs)("sleeper", &Palette::sleeper)("railSide", &Palette::railSide)(
        "railTop", &Palette::railTop)("fence", &Palette::fence)("woodsAbove", &Palette::woodsAbove)(
        "villageBelow", &Palette::villageBelow)("pineShare", &Palette::pineShare)(
        "houses", &Palette::houses)("coast", &Palette::coast)("snow", &Palette::snow)(
        "litWindows", &Palette::litWindows);
}

std::map<std::string, Palette> LoadThemes(const std::string& path, engine::World& world) {
    const engine::Json doc = engine::LoadJsonFile(path);
    engine::ReadContext ctx(path, world);
    if (!doc.is_object() || !doc.contains("themes") || !doc["themes"].is_object())
        ctx.Fail("expected {\"themes\": {name: theme, ...}}");
    // "atmospheres" is let through because LoadAtmospheres reads it from the same kind of file; a
    // mistyped section name fails here and isn't quietly skipped.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "themes" && it.key() != "atmospheres" && it.key() != "comment")
            ctx.Fail("unknown key '" + it.key() + "' (a themes file has themes and atmospheres)");
    const engine::Json& themes = doc["themes"];
    std::map<std::string, Palette> out;
    for (auto it = themes.begin(); it != themes.end(); ++it) {
        Palette p;
        std::vector<std::string> chain;
        // Each theme is resolved from its root again with an empty chain, so the order of themes
        // in the file doesn't matter.
        ReadTheme(it.key(), themes, p, ctx, chain);
        out[it.key()] = p;
    }
    return out;
}

void Atmosphere::Describe(engine::Fields<Atmosphere>& f) {
    f("sunRotation", &Atmosphere::sunRotation)("sunColor", &Atmosphere::sunColor)(
        "sunIntensity", &Atmosphere::sunIntensity)("sky", &Atmosphere::sky)(
        "litWindows", &Atmosphere::litWindows)("headLights", &Atmosphere::headLights);
}

namespace {

// The atmosphere's fields over its base's, "sky" field by field.
engine::Json ResolveAtmosphere(const std::string& name, const engine::Json& all,
                               engine::ReadContext& ctx, std::vector<std::string>& chain) {
    // Works like ReadTheme but merges JSON instead of filling a struct, because the resolved
    // description itself is kept in the entry.
    const engine::Json& own = all[name];
    ctx.SetItem("atmosphere '" + name + "'");
    if (!own.is_object())
        ctx.Fail("expected the atmosphere's fields {...}, got " + engine::JsonKind(own));
    engine::Json out = engine::Json::object();
    if (own.contains("base")) {
        const engine::Json& base = own["base"];
        ctx.PushField("base");
        if (!base.is_string() || !all.contains(base.get<std::string>()))
            ctx.Fail("no atmosphere named " + engine::JsonKind(base));
        if (std::find(chain.begin(), chain.end(), base.get<std::string>()) != chain.end())
            ctx.Fail("atmospheres based on each other in a loop");
        ctx.PopField();
        chain.push_back(name);
        out = ResolveAtmosphere(base.get<std::string>(), all, ctx, chain);
        chain.pop_back();
        ctx.SetItem("atmosphere '" + name + "'");
    }
    for (auto it = own.begin(); it != own.end(); ++it) {
        if (it.key() == "base" || it.key() == "comment") continue;
        // The sky is an object of its own. Replacing it whole would lose the base's other fields,
        // so an atmosphere that changes one sky field keeps the rest.
        if (it.key() == "sky" && it.value().is_object() && out.contains("sky"))
            out["sky"].update(it.value());
        else
            out[it.key()] = it.value();
    }
    return out;
}

}  // namespace

std::map<std::string, AtmosphereEntry> LoadAtmospheres(const std::string& path,
                                                       engine::World& world) {
    const engine::Json doc = engine::LoadJsonFile(path);
    engine::ReadContext ctx(path, world);
    std::map<std::string, AtmosphereEntry> out;
    // A file without atmospheres is accepted and gives an empty map, while LoadThemes insists on
    // its section.
    if (!doc.is_object() || !doc.contains("atmospheres")) return out;
    const engine::Json& all = doc["atmospheres"];
    if (!all.is_object()) ctx.Fail("\"atmospheres\" must map names to atmospheres");
    for (auto it = all.begin(); it != all.end(); ++it) {
        std::vector<std::string> chain;
        AtmosphereEntry entry;
        entry.json = ResolveAtmosphere(it.key(), all, ctx, chain);
        ctx.SetItem("atmosphere '" + it.key() + "'");
        for (const auto& field : engine::Fields<Atmosphere>::Of().all())
            if (!entry.json.contains(field.name))
                ctx.Fail("needs \"" + field.name + "\" (or a \"base\" atmosphere to take it from)");
        // Runs after the check above, which has made sure that "sky" is present. Each field of the
        // environment must come from the atmosphere or its bases.
        for (const auto& field : engine::Fields<engine::Environment>::Of().all())
            if (!entry.json["sky"].contains(field.name))
                ctx.Fail("needs \"sky." + field.name +
                         "\" (or a \"base\" atmosphere to take it from)");
        engine::Fields<Atmosphere>::Of().ReadObject(entry.atmosphere, entry.json, ctx);
        out[it.key()] = std::move(entry);
    }
    return out;
}

std::map<std::string, Palette> LoadContentThemes(engine::World& world) {
    return LoadThemes(world.scenes().ContentPath("themes.json"), world);
}

// ================================================================ TrackView

void TrackView::Start() {
    if (!ViewsBuildMeshes(world())) return;
    const Track* track = FindTrack(world(), trackName);
    if (!track) return;
    const auto started = std::chrono::steady_clock::now();
    Build(*track);
    // Set after Build, because Build resets the whole summary on its way.
    summary_.buildMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
}

void TrackView::Build(const Track& track) {
    // A palette that is already set is kept and the themes file isn't read. An unknown theme name
    // throws, so a spelling mistake shows at load.
    if (!palette_) {
        const auto themes = LoadContentThemes(world());
        auto it = themes.find(theme);
        if (it == themes.end())
            throw engine::ContentError("TrackView on '" + gameObject().path() +
                                       "': no theme named '" + theme + "'");
        palette_ = it->second;
    }
    // Has to come before the prototypes are made, since they choose the night colours of their
    // windows from this flag.
    if (lightWindows_) palette_->litWindows = true;
    const Palette& pal = *palette_;
    const std::uint32_t seedU = static_cast<std::uint32_t>(seed);
    const Mat4 toLocal = transform().worldToLocal();
    const Mat4 toWorld = transform().localToWorld();
    const int pieces = track.pieceCount();
    // At least 50 m, so a small or zero setting can't cut the line into countless objects.
    const float chunk = std::max(50.0f, chunkLength);

    // Samples of every piece: fine ones for the rails and ballast, coarse ones for the ground.
    std::vector<std::vector<Frame>> fine(static_cast<std::size_t>(pieces));
    TrackIndex index;
    for (int i = 0; i < pieces; ++i) {
        const auto poses = track.Sample(i, 5.0);
        // The distance is the sum of straight steps, which on a curve comes out slightly shorter
        // than the piece. Chunk ends are therefore taken from PoseAt and not from the last sample.
        float d = 0;
        for (std::size_t k = 0; k < poses.size(); ++k) {
            if (k) d += glm::length(poses[k].position - poses[k - 1].position);
            fine[static_cast<std::size_t>(i)].push_back(FrameOf(poses[k], d));
        }
        index.Add(fine[static_cast<std::size_t>(i)], i);
    }
    // All pieces have to be in the index first: the height of the ground beside one piece may
    // depend on another that runs closer.
    index.Finish();

    // What the scenery keeps clear of, from the other views of the route.
    Land land;
    land.index = &index;
    land.seed = seedU;
    land.hilliness = hilliness;
    land.palette = pal;
    TunnelShade shade;
    for (auto* s : world().FindObjectsOfType<StationPlatformView>()) {
        const engine::Transform& t = s->transform();
        const Vec3 f = t.forward(), out = t.right() * (s->leftSide ? -1.0f : 1.0f);
        // The keep-out's axis lies 4 m out on the platform's side and runs 8 m past both ends, so
        // that its 10 m radius covers the deck and the building behind it.
        const Vec3 c = t.position() + out * 4.0f;
        const float half = s->length / 2 + 8;
        land.keepOuts.push_back({Flat(c - f * half), Flat(c + f * half), 10, 18});
    }
    for (auto* c : world().FindObjectsOfType<CrossingView>()) {
        const engine::Transform& t = c->transform();
        const Vec3 r = t.right() * (CrossingView::kRoadReach + 6);
        land.keepOuts.push_back({Flat(t.position() - r), Flat(t.position() + r), 6.5f, 20});
    }
    for (auto* tv : world().FindObjectsOfType<TunnelView>()) {
        // The radius of 32 m is the half-width of the tunnel's hill. Trees would be set by the
        // height of the strip and stand inside it. Flatten is 0, since the land should rise here.
        std::vector<Frame> path = TunnelPath(track, tv->transform().position(), tv->length);
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            land.keepOuts.push_back({Flat(path[i].position), Flat(path[i + 1].position), 32, 0});
        if (path.size() >= 2) {
            const Frame& a = path.front();
            const Frame& b = path.back();
            // The approach in front of each mouth, 24 m long against the hill's wing of 22, so
            // nothing stands in the cuttings.
            land.keepOuts.push_back(
                {Flat(a.position - a.forward * 24.0f), Flat(a.position), 16, 0});
            land.keepOuts.push_back(
                {Flat(b.position), Flat(b.position + b.forward * 24.0f), 16, 0});
        }
        for (std::size_t i = 0; i + 1 < path.size(); ++i)
            land.tunnels.push_back({Flat(path[i].position), Flat(path[i + 1].position)});
        // The path is moved away last, after the loops and references that still read it.
        shade.tunnels.push_back(std::move(path));
    }
    // Rivers under bridges, cuttings and embankments, and the towns' flat land.
    std::vector<BridgeView*> bridges = world().FindObjectsOfType<BridgeView>();
    for (BridgeView* b : bridges) {
        const engine::Transform& t = b->transform();
        River r;
        r.centre = Flat(t.position());
        r.across = glm::normalize(Flat(t.forward()));
        // Perpendicular to the line on the ground, in the same sense as BridgeView uses for its
        // water, so the bed and the water run the same way.
        r.along = Vec2(r.across.y, -r.across.x);
        r.halfWidth = b->HalfValley();
        r.bed = t.position().y - BridgeView::kBedDepth;
        land.rivers.push_back(r);
        const float reach = BridgeView::kWaterReach;
        land.keepOuts.push_back(
            {r.centre - r.along * reach, r.centre + r.along * reach, r.halfWidth + 6, 0});
    }
    for (auto* e : world().FindObjectsOfType<Earthwork>()) {
        EarthworkPath path;
        path.frames =
            FramesAlong(track, track.Nearest(e->transform().position()), {0, e->length}, 10);
        path.height = e->height;
        path.lo = Vec2(kInf);
        path.hi = Vec2(-kInf);
        for (const Frame& f : path.frames) {
            // The slopes of an earthwork fade out by 130 m at the latest. A margin of 135 keeps
            // the box test in Hills from cutting one off.
            path.lo = glm::min(path.lo, Flat(f.position) - Vec2(135));
            path.hi = glm::max(path.hi, Flat(f.position) + Vec2(135));
        }
        land.earthworks.push_back(std::move(path));
    }
    std::vector<TownView*> towns = world().FindObjectsOfType<TownView>();
    for (TownView* town : towns) {
        const engine::Transform& t = town->transform();
        const Vec3 f = t.forward() * (town->length / 2);
        // 95 m each side of the line covers both streets and their outer houses, the furthest of
        // which stand 69.5 m out. `blocks` is false, or the town would refuse its own houses.
        land.keepOuts.push_back({Flat(t.position() - f), Flat(t.position() + f), 95, 45, false});
    }

    // The lower limit of 20 also meets the need of StripOffsets for a width above 5. All pieces
    // share these columns.
    const std::vector<float> offsets = StripOffsets(std::max(20.0f, terrainWidth));
    Prototypes protos = MakePrototypes(pal, seedU);
    if (!towns.empty()) AddTownPrototypes(protos, pal, seedU);
    MeshHandle sleeperMesh = SleeperMesh();
    MeshHandle railMesh = RailPieceMesh(pal);

    // Per chunk: what goes into its meshes and instance lists.
    struct Chunk {
        int piece;
        float from, to;
        Kit ground, groundFar, ballast, bedTop, water;
        std::vector<Mat4> sleepers, rails;
        std::vector<Color> sleeperColors, railColors;
        std::map<int, std::pair<std::vector<Mat4>, std::vector<Color>>> scenery;
    };
    // The chunks are held by pointer so that the Chunk* kept elsewhere stay valid while this list
    // grows.
    std::vector<std::unique_ptr<Chunk>> chunks;
    std::vector<std::vector<Chunk*>> chunksOf(static_cast<std::size_t>(pieces));
    auto chunkFor = [&](int piece, float s) -> Chunk& {
        auto& list = chunksOf[static_cast<std::size_t>(piece)];
        const float length = static_cast<float>(track.piece(piece).length);
        // A remainder of up to a fifth is shared out and not made into a chunk of its own: at 100
        // m, a piece of 215 m gives two chunks of 107.5 m, one of 230 m three of 76.7 m.
        const int n = std::max(1, static_cast<int>(std::ceil(length / chunk - 0.2f)));
        if (list.empty()) {
            // The piece's far ground beyond a track end belongs to its end chunks.
            for (int k = 0; k < n; ++k) {
                auto c = std::make_unique<Chunk>();
                c->piece = piece;
                c->from = length * k / n;
                c->to = length * (k + 1) / n;
                c->ground.base = c->groundFar.base = c->ballast.base = c->bedTop.base =
                    c->water.base = toLocal;
                list.push_back(c.get());
                chunks.push_back(std::move(c));
            }
        }
        // Held to the range, since s equal to the length would give n, one past the last chunk.
        const int k = std::clamp(static_cast<int>(s / (length / n)), 0, n - 1);
        return *list[static_cast<std::size_t>(k)];
    };

    std::vector<Strip> strips(static_cast<std::size_t>(pieces));
    for (int pi = 0; pi < pieces; ++pi) {
        const engine::TrackPiece& piece = track.piece(pi);
        const float length = static_cast<float>(piece.length);
        const std::vector<Frame>& rail = fine[static_cast<std::size_t>(pi)];

        // Where a branch leaves (or joins) beside another line, the other line's sleepers and
        // ballast serve both.
        int sibling = -1, siblingRank = 0;
        bool atStart = true;
        // Looks at the neighbour's list of branches. A piece in place 0 is the main one and keeps
        // its own sleepers; a later one takes the first as its sibling and remembers its rank.
        auto findSibling = [&](const std::vector<int>& around, bool start) {
            for (int other : around) {
                const auto& list = start ? track.piece(other).next : track.piece(other).prev;
                for (std::size_t k = 0; k < list.size(); ++k)
                    if (list[k] == pi && k > 0) {
                        sibling = list[0];
                        siblingRank = static_cast<int>(k);
                        atStart = start;
                    }
            }
        };
        findSibling(piece.prev, true);
        if (sibling < 0) findSibling(piece.next, false);
        auto besideSibling = [&](float s) {
            if (sibling < 0) return false;
            const double sibLength = track.piece(sibling).length;
            // Distance from the joint the two share, which is at the start of both or at the end
            // of both, so equal values of u lie side by side.
            const double u = atStart ? s : length - s;
            if (u > sibLength) return false;
            const glm::dvec3 mine = track.PositionAt(pi, s);
            const glm::dvec3 theirs = track.PositionAt(sibling, atStart ? u : sibLength - u);
            // With sleepers 2.6 m long, lines closer than 1.7 m would have them lying through each
            // other.
            return glm::length(mine - theirs) < 1.7;
        };

        // Ground rows every 10 m, carried on straight past a track end.
        Strip& strip = strips[static_cast<std::size_t>(pi)];
        strip.offsets = offsets;
        {
            const auto poses = track.Sample(pi, 10.0);
            std::vector<Frame> rows;
            float d = 0;
            for (std::size_t k = 0; k < poses.size(); ++k) {
                if (k) d += glm::length(poses[k].position - poses[k - 1].position);
                rows.push_back(FrameOf(poses[k], d));
            }
            // The ground goes on past a dead end for the terrain's width and 100 m more, so the
            // world's edge isn't seen from the buffers.
            const float reach = terrainWidth + 100;
            if (piece.prev.empty()) {
                const Frame first = rows.front();
                for (float e = 10; e <= reach; e += 20) {
                    Frame f = first;
                    f.position -= f.forward * e;
                    f.distance = -e;
                    // Inserted at the front one after the other, which leaves the distances
                    // rising: -50, -30, -10, 0. HeightAt needs the rows in that order.
                    rows.insert(rows.begin(), f);
                }
            }
            if (piece.next.empty()) {
                const Frame last = rows.back();
                for (float e = 10; e <= reach; e += 20) {
                    Frame f = last;
                    f.position += f.forward * e;
                    f.distance = last.distance + e;
                    rows.push_back(f);
                }
            }
            strip.rows = std::move(rows);
        }
        for (std::size_t r = 0; r < strip.rows.size(); ++r) {
            const Frame& f = strip.rows[r];
            const double k =
                f.distance >= 0 && f.distance <= length
                    ? track.PoseAt({pi, std::clamp<double>(f.distance, 0, length)}).curvature
                    : 0.0;
            std::vector<float> cols = offsets;
            if (std::abs(k) > 1e-6) {
                // Columns on the inner side of a curve stop at 0.8 of its radius. Past the centre
                // the rows would cross and the ground fold over itself: at a radius of 100 m
                // nothing goes beyond 80.
                const float limit = 0.8f / static_cast<float>(std::abs(k));
                for (float& o : cols)
                    if ((o > 0) == (k > 0)) o = (o > 0 ? 1 : -1) * std::min(std::abs(o), limit);
            }
            std::vector<float> hs;
            for (float o : cols) hs.push_back(land.Height(Flat(f.position + f.right * o)));
            strip.cols.push_back(std::move(cols));
            strip.heights.push_back(std::move(hs));
        }
        // Each chunk's ground, and a coarser one of every other row and column for when it is
        // far off. Where chunks meet (and at a strip's ends) the in-between columns' heights lie
        // on the coarse edges, so a fine chunk beside a coarse one leaves no cracks.
        std::vector<Chunk*> rowChunk;
        for (std::size_t r = 0; r + 1 < strip.rows.size(); ++r)
            rowChunk.push_back(&chunkFor(
                pi, std::clamp(0.5f * (strip.rows[r].distance + strip.rows[r + 1].distance), 0.0f,
                               length)));
        for (std::size_t r = 0; r < strip.rows.size(); ++r) {
            // Row r lies between the intervals r - 1 and r, so it is a seam where these belong to
            // different chunks.
            const bool seam =
                r == 0 || r + 1 == strip.rows.size() || rowChunk[r - 1] != rowChunk[r];
            if (!seam) continue;
            std::vector<float>& hs = strip.heights[r];
            const std::vector<float>& cols = strip.cols[r];
            for (std::size_t k = 1; k + 1 < hs.size(); k += 2) {
                const float t = (cols[k] - cols[k - 1]) / (cols[k + 1] - cols[k - 1]);
                // Columns pulled in to the same limit make 0 / 0 here; their heights are equal
                // already and are left alone.
                if (std::isfinite(t)) hs[k] = hs[k - 1] + (hs[k + 1] - hs[k - 1]) * t;
            }
        }
        auto groundQuad = [&](Kit& kit, std::size_t r0, std::size_t r1, std::size_t k0,
                              std::size_t k1) {
            auto at = [&](std::size_t rr, std::size_t kk) {
                const Frame& f = strip.rows[rr];
                return Vec3(f.position.x, 0, f.position.z) + f.right * strip.cols[rr][kk] +
                       Vec3(0, strip.heights[rr][kk], 0);
            };
            const Vec3 a = at(r0, k0), b = at(r0, k1), cc = at(r1, k1), d = at(r1, k0);
            const Vec3 centre = (a + b + cc + d) * 0.25f;
            const TrackIndex::Hit hit = index.Nearest(Flat(centre));
            const float mine = std::abs(0.5f * (strip.cols[r0][k0] + strip.cols[r0][k1]));
            const float width = std::abs(strip.cols[r0][k1] - strip.cols[r0][k0]);
            // Where strips of two pieces overlap, the one that is nearer draws the ground. For the
            // quad from 21 to 30 m, mine is 25.5 and the allowance 3 + 2.7, so it is dropped when
            // another track is closer than 19.8 m. The allowance lets strips overlap a little, so
            // no gaps open.
            if (mine > hit.distance + 3 + 0.3f * width) return;  // another piece's ground
            // Quads squeezed to nothing by the limit on curves are left out; they have no usable
            // normal.
            if (glm::length(glm::cross(cc - a, d - b)) < 1e-4f) return;
            const float base = hit.y - kGroundDepth;
            // The number of the quad within its piece, unique as long as there are no more than 64
            // columns, so each keeps its shade.
            const std::uint32_t face = Hash(seedU, static_cast<std::uint32_t>(pi),
                                            static_cast<std::uint32_t>(r0 * 64 + k0));
            const Color col = land.GroundColor(Flat(centre), hit, centre.y, base, face);
            kit.Triangle(a, b, cc, {0, 1, 0}, col);
            kit.Triangle(a, cc, d, {0, 1, 0}, Shade(col, 0.96f));
        };
        for (std::size_t r = 0; r + 1 < strip.rows.size();) {
            // The rows of one chunk: fine quads, then coarse ones from the chunk's first row.
            std::size_t end = r + 1;
            while (end + 1 < strip.rows.size() && rowChunk[end] == rowChunk[r]) ++end;
            Chunk& c = *rowChunk[r];
            for (std::size_t rr = r; rr < end; ++rr)
                for (std::size_t k = 0; k + 1 < offsets.size(); ++k)
                    groundQuad(c.ground, rr, rr + 1, k, k + 1);
            // Steps over two rows at a time and ends on the chunk's last row even when the count
            // is odd, so the coarse ground covers the same area as the fine.
            for (std::size_t rr = r; rr < end; rr += 2)
                for (std::size_t k = 0; k + 1 < offsets.size(); k += 2)
                    groundQuad(c.groundFar, rr, std::min(rr + 2, end), k,
                               std::min(k + 2, offsets.size() - 1));
            r = end;
        }
        for (std::size_t r = 0; r + 1 < strip.rows.size(); ++r) {
            const Frame& f0 = strip.rows[r];
            const Frame& f1 = strip.rows[r + 1];
            Chunk& c = *rowChunk[r];
            // Water beyond the shore on the left.
            if (pal.coast) {
                // 1.1 m below the ground level at the line. The land sinks to 3.2 m below it by 52
                // m out, so it passes under the water on its way.
                const float y0 = f0.position.y - kGroundDepth - 1.1f,
                            y1 = f1.position.y - kGroundDepth - 1.1f;
                const float o0 = -44, o1 = -std::max(60.0f, terrainWidth);
                const Vec3 a = Vec3(f0.position.x, y0, f0.position.z) + f0.right * o0;
                const Vec3 b = Vec3(f0.position.x, y0, f0.position.z) + f0.right * o1;
                const Vec3 cc = Vec3(f1.position.x, y1, f1.position.z) + f1.right * o1;
                const Vec3 d = Vec3(f1.position.x, y1, f1.position.z) + f1.right * o0;
                const TrackIndex::Hit hit = index.Nearest(Flat((a + cc) * 0.5f));
                // Water whose middle is within 30 m of another stretch of track is left out, or a
                // winding line would have the sea across its rails.
                if (hit.distance > 30)
                    c.water.Quad(a, b, cc, d, {0, 1, 0}, Color::White(), Flat(a) / 40.0f,
                                 Flat(b) / 40.0f, Flat(cc) / 40.0f, Flat(d) / 40.0f);
            }
        }

        // Ballast and rails, chunk by chunk.
        const float ballastDrop = 0.012f * static_cast<float>(siblingRank);
        // Called for its side effect: the piece's list of chunks must exist before the loop reads
        // it.
        chunkFor(pi, 0);
        for (Chunk* c : chunksOf[static_cast<std::size_t>(pi)]) {
            // The samples inside the chunk, and the exact poses at its ends to meet the next.
            std::vector<Frame> part;
            part.push_back(FrameOf(track.PoseAt({pi, c->from}), c->from));
            // Samples within 5 cm of the chunk's ends are skipped, because the exact end poses
            // stand there and a sliver between the two would have no clear direction.
            for (const Frame& f : rail)
                if (f.distance > c->from + 0.05f && f.distance < c->to - 0.05f) part.push_back(f);
            part.push_back(FrameOf(track.PoseAt({pi, c->to}), c->to));
            // A branch lies 12 mm lower for each rank, so beds that overlap at a junction don't
            // flicker through each other.
            const float yTop = -0.28f - ballastDrop, yFoot = -kGroundDepth - 0.04f - ballastDrop;
            const std::vector<Vec2> bed = {
                {2.35f, yFoot}, {1.65f, yTop}, {-1.65f, yTop}, {-2.35f, yFoot}};
            float u = 0;
            for (std::size_t k = 0; k + 1 < bed.size(); ++k) {
                const float next = u + glm::length(bed[k + 1] - bed[k]) * 0.5f;
                // The u range spans 1.11 tiles over 3.3 m, so a tile is 2.97 m wide and its band
                // of 56 texels in 64 comes to the 2.6 m of a real sleeper.
                if (k == 1) {
                    // The top carries the sleepers painted one per tile, each under its
                    // sleeper (a tile's sleeper spans 2.6 m of the 3.3 m top).
                    SweepEdge(c->bedTop, part, bed[k], bed[k + 1], Color::White(),
                              {1.055f, -0.055f}, 1.0f / kSleeperSpacing);
                } else {
                    SweepEdge(c->ballast, part, bed[k], bed[k + 1], Shade(Color::White(), 0.85f),
                              {u, next}, 0.5f);
                }
                u = next;
            }
            // The rails in straight pieces from sample to sample, dark in tunnels.
            for (float s : {-1.0f, 1.0f}) {
                std::vector<Vec3> heads;
                for (const Frame& f : part)
                    heads.push_back(f.position + f.right * (s * kGauge / 2));
                for (std::size_t k = 0; k + 1 < part.size(); ++k) {
                    const Vec3 foot = heads[k] - part[k].up * kRailHeight;
                    const Vec3 along = heads[k + 1] - part[k + 1].up * kRailHeight - foot;
                    const float len = glm::length(along);
                    // Two samples at one place have no direction between them, and dividing by the
                    // length would fail.
                    if (len < 1e-3f) continue;
                    const Vec3 forward = along / len;
                    const Vec3 right =
                        glm::normalize(glm::cross(part[k].up + part[k + 1].up, forward));
                    // Right and up are worked out anew from the piece's own direction, so the
                    // three axes stay square where the track bends or climbs.
                    const Vec3 up = glm::cross(forward, right);
                    c->rails.push_back(
                        toLocal * FrameMatrix(right, up, forward * (len / kRailPieceLength), foot));
                    // Instances can't be shaded by vertex, so the light at the middle of the piece
                    // goes into its tint.
                    const float light =
                        shade.tunnels.empty() ? 1.0f : shade.At(foot + along * 0.5f);
                    c->railColors.push_back(Shade(Color::White(), light));
                }
                // Moved into the view's record at the end, once the pieces above have been made
                // from it.
                railLines_.push_back(std::move(heads));
            }
        }
        // Sleepers every 0.6 m, dark in the middle of tunnels.
        for (float s = kSleeperSpacing / 2; s < length; s += kSleeperSpacing) {
            if (besideSibling(s)) continue;
            const TrackPose p = track.PoseAt({pi, s});
            Chunk& c = chunkFor(pi, s);
            Mat4 m = PoseMatrix(p);
            // The sleeper's centre lies 9 cm below the rail's foot and it is 16 cm thick, so its
            // top ends 1 cm under the rail.
            m[3] = engine::Vec4(p.position - p.up * (kRailHeight + 0.09f), 1);
            c.sleepers.push_back(toLocal * m);
            const float light = shade.tunnels.empty() ? 1.0f : shade.At(p.position);
            // A brightness from 0.9 to 1.1 from the piece and the place, so sleepers vary but look
            // the same on each load.
            const float jitter = 0.9f + 0.2f * Unit(Hash(seedU, static_cast<std::uint32_t>(pi),
                                                         static_cast<std::uint32_t>(s * 10)));
            c.sleeperColors.push_back(Shade(pal.sleeper, jitter * light));
        }
    }

    // Scenery, in rings out from each piece; seeded by the piece and the place along it.
    Occupancy taken;
    auto place = [&](int pi, float s, float across, int kind, float scale, float yaw,
                     const Color& tint, float sink = 0.1f) {
        const Prototypes::Kind& k = protos.kinds[static_cast<std::size_t>(kind)];
        const float length = static_cast<float>(track.piece(pi).length);
        // Callers may ask for a place before or past the piece, such as a tree at the edge of a
        // copse; it is refused, like the cases below, with nothing reserved.
        if (s < 0 || s > length) return false;
        const TrackPose p = track.PoseAt({pi, s});
        Vec3 at = p.position + p.right * across;
        const float radius = k.radius * scale;
        const TrackIndex::Hit hit = index.Nearest(Flat(at));
        // Measured to the nearest track of all pieces and from the item's edge, so a wide tree by
        // one line can't lean over another.
        if (hit.distance - radius < kSceneryClearance) return false;
        for (const KeepOut& ko : land.keepOuts)
            if (ko.blocks && SegmentDistance(Flat(at), ko.a, ko.b) < ko.radius + radius)
                return false;
        if (pal.coast && hit.side < 0 && hit.distance > 34) return false;  // in the sea
        if (!taken.Free(Flat(at), radius)) return false;
        // The ground is taken after the last test, so a refused item doesn't block a later one.
        // Whatever is placed first wins, which makes the order of the loops below matter.
        taken.Take(Flat(at), radius);
        // The height comes from the strip as drawn, after the seams were adjusted. The sink hides
        // the gap under items on a slope and grows with their scale.
        at.y = strips[static_cast<std::size_t>(pi)].HeightAt(s, across) - sink * scale;
        Chunk& c = chunkFor(pi, s);
        const Quat q = Yaw(yaw);
        // Grouped by prototype within a chunk, since each group becomes one instanced renderer.
        auto& list = c.scenery[kind];
        list.first.push_back(toLocal * Place(at, q, Vec3(scale)));
        list.second.push_back(tint);
        scenery_.push_back({k.name, at, radius});
        return true;
    };
    const float width = std::max(20.0f, terrainWidth);
    // Towns first: their streets run beside the line, houses facing them from both sides.
    for (TownView* town : towns) {
        const TrackLocation centre = track.Nearest(town->transform().position());
        const std::uint32_t ts = Hash(seedU, static_cast<std::uint32_t>(town->seed), 0x70C1u);
        for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
            // Side 0 is the left of the line, 1 the right, and 2 builds on both.
            if (town->side != 2 && town->side != sideIndex) continue;
            const float side = sideIndex ? 1.0f : -1.0f;
            for (int street = 0; street < std::clamp(town->streets, 1, 2); ++street) {
                // The first street runs 27 m from the line and the second 59 m.
                const float axis = 27.0f + 32.0f * static_cast<float>(street);
                Rng rng(Hash(ts, static_cast<std::uint32_t>(sideIndex),
                             static_cast<std::uint32_t>(street)));
                // The street: a strip of road following the line, on the ground.
                for (float d = -town->length / 2; d < town->length / 2; d += 10) {
                    // Distances go from the town's centre along the track and may cross into other
                    // pieces, so strip and chunk are looked up by the piece the place is on.
                    const TrackLocation a = track.Advance(centre, d);
                    const TrackLocation b = track.Advance(centre, d + 10);
                    const TrackPose pa = track.PoseAt(a), pb = track.PoseAt(b);
                    auto ground = [&](const TrackLocation& at, const TrackPose& pose, float x) {
                        Vec3 q = pose.position + pose.right * x;
                        // 6 cm above the drawn ground, enough to keep the road from flickering
                        // into it.
                        q.y = strips[static_cast<std::size_t>(at.piece)].HeightAt(
                                  static_cast<float>(at.offset), x) +
                              0.06f;
                        return q;
                    };
                    const float x0 = side * (axis - 3.5f), x1 = side * (axis + 3.5f);
                    Chunk& c = chunkFor(a.piece, static_cast<float>(a.offset));
                    const Color road = Shade(kConcreteDark, 0.8f);
                    c.ground.Quad(ground(a, pa, std::min(x0, x1)), ground(a, pa, std::max(x0, x1)),
                                  ground(b, pb, std::max(x0, x1)), ground(b, pb, std::min(x0, x1)),
                                  {0, 1, 0}, road);
                }
                // Houses along it, on the line's side with their backs to the railway and
                // across it facing the line; lamps between.
                for (float d = -town->length / 2 + 6; d < town->length / 2 - 6;
                     d += rng.Range(10.5f, 13.5f)) {
                    const TrackLocation at = track.Advance(centre, d);
                    const float s = static_cast<float>(at.offset);
                    const float heading =
                        static_cast<float>(track.PoseAt(at).heading) * engine::kRad2Deg;
                    for (int row = 0; row < 2; ++row) {
                        if (rng.Next() < 0.12f) continue;  // a gap: a garden, a lane
                        // Row 0 stands between the railway and the street, row 1 beyond the
                        // street: for the first street 17 and 37.5 m from the line.
                        const float across = side * (axis + (row ? 10.5f : -10.0f));
                        const int kind = protos.townhouses[static_cast<std::size_t>(
                            rng.Below(static_cast<int>(protos.townhouses.size())))];
                        // The door is on the model's -z side. A quarter turn by `side` points it
                        // at the line for the far row, and the opposite turn points the near row
                        // at the street.
                        const float yaw = row ? side * 90.0f : -side * 90.0f;
                        place(at.piece, s, across, kind, 1, heading + yaw + rng.Range(-3, 3),
                              Color::White(), 0.05f);
                    }
                    if (rng.Next() < 0.45f)
                        place(at.piece, s + 5, side * (axis - 4.6f), protos.lamp, 1,
                              heading + side * 90.0f, Color::White(), 0.0f);
                }
            }
        }
    }
    for (int pi = 0; pi < pieces; ++pi) {
        const float length = static_cast<float>(track.piece(pi).length);
        // Each piece has its own seed, so its scenery doesn't depend on how many pieces came
        // before, except where items compete for the same ground.
        const std::uint32_t ps = Hash(seedU, static_cast<std::uint32_t>(pi), 0x5CE7u);
        // Telegraph poles on one side of the line.
        if (poleSpacing > 0) {
            const float side = Unit(ps) < 0.5f ? -1.0f : 1.0f;
            // The first pole stands a random part of the spacing in, so pieces don't all begin
            // with one.
            for (float s = poleSpacing * Unit(Hash(ps, 1)); s < length; s += poleSpacing)
                place(pi, s, side * 7.6f, protos.pole, 1,
                      static_cast<float>(track.PoseAt({pi, s}).heading) * engine::kRad2Deg,
                      Color::White(), 0.3f);
        }
        const int slots = static_cast<int>(std::ceil(length / 10));
        for (int slot = 0; slot < slots; ++slot)
            for (int sideIndex = 0; sideIndex < 2; ++sideIndex) {
                const float side = sideIndex ? 1.0f : -1.0f;
                // Each 10 m of each side has its own stream. A change in one slot's draws stays
                // there and doesn't reshuffle the rest of the line.
                Rng rng(Hash(ps, static_cast<std::uint32_t>(slot),
                             static_cast<std::uint32_t>(sideIndex)));
                const float s0 = slot * 10.0f;
                const TrackPose p = track.PoseAt({pi, std::min<double>(s0, length)});
                // Read 40 m out on the slot's side, so the two sides of the line can differ.
                const Biome biome = land.BiomeAt(Flat(p.position + p.right * (side * 40)));
                auto count = [&](float perHundred) {
                    const float expected = perHundred * 0.1f;
                    // The fraction is settled by chance, which keeps the average right: 5 trees
                    // per hundred metres are 0.5 for a slot, one tree in about half of them.
                    return static_cast<int>(expected + rng.Next());
                };
                // Trees: thick in woods, scattered in the open, in gardens in villages.
                const float trees = (biome == Biome::Woods  ? 40.0f
                                     : biome == Biome::Open ? 5.0f
                                                            : 3.0f) *
                                    treeDensity;
                auto tree = [&](float along, float across) {
                    const bool pine =
                        rng.Next() <
                        (biome == Biome::Woods ? std::max(0.55f, pal.pineShare) : pal.pineShare);
                    const int variant = rng.Below(3);
                    const int kind = pine ? protos.pines[static_cast<std::size_t>(variant)]
                                          : protos.roundTrees[static_cast<std::size_t>(variant)];
                    const float shadeTint = rng.Range(0.86f, 1.0f);
                    place(pi, along, side * across, kind, rng.Range(0.75f, 1.3f), rng.Range(0, 360),
                          Shade(Color::White(), shadeTint));
                };
                const float middle = std::min(80.0f, width);
                // not used
                for (int n = count(trees); n > 0; --n)
                    tree(s0 + rng.Range(0, 10), 12 + (middle - 12) * std::pow(rng.Next(), 1.3f));
                // Out to the hills on the skyline, thinner.
                for (int n = count(trees * 0.45f * (width - middle) / 150); n > 0; --n)
                    tree(s0 + rng.Range(0, 10), rng.Range(middle, width * 0.9f));
                // A copse standing in a field.
                if (biome == Biome::Open && rng.Next() < 0.03f * treeDensity) {
                    // On narrow terrain the upper bound drops below 26; Range then simply draws
                    // from the smaller number up to 26.
                    const float along = s0 + 5,
                                across = rng.Range(26, std::min(170.0f, width * 0.6f));
                    for (int n = 5 + rng.Below(6); n > 0; --n) {
                        // An angle and a radius, which gather the trees toward the middle of the
                        // copse.
                        const float a = rng.Range(0, 2 * engine::kPi), r = rng.Range(0, 14);
                        tree(along + std::cos(a) * r, across + std::sin(a) * r);
                    }
                }
                // Bushes, nearer in.
                for (int n = count((biome == Biome::Woods ? 8.0f : 4.0f) * bushDensity); n > 0;
                     --n) {
                    const float across = rng.Range(8.5f, 45.0f);
                    place(pi, s0 + rng.Range(0, 10), side * across,
                          protos.bushes[static_cast<std::size_t>(rng.Below(2))],
                          rng.Range(0.7f, 1.3f), rng.Range(0, 360),
                          Shade(Color::White(), rng.Range(0.9f, 1.1f)));
                }
                // Houses facing the line: rows of them in villages, a farm now and then.
                const float houseChance = (biome == Biome::Village ? 0.32f * pal.houses
                                           : biome == Biome::Open  ? 0.025f
                                                                   : 0.0f) *
                                          buildingDensity;
                if (rng.Next() < houseChance) {
                    // In the open half of the buildings are barns; in a village the draw is
                    // skipped, since the test on the biome comes first.
                    const bool farm = biome != Biome::Village && rng.Next() < 0.5f;
                    const int kind =
                        farm ? protos.barn : protos.houses[static_cast<std::size_t>(rng.Below(4))];
                    const float across =
                        biome == Biome::Village ? rng.Range(20, 34) : rng.Range(28, 70);
                    const float yaw = side * 90.0f;  // the door (-z) looks at the line
                    const float heading = static_cast<float>(p.heading) * engine::kRad2Deg;
                    place(pi, s0 + 5, side * across, kind, 1, heading + yaw + rng.Range(-6, 6),
                          Color::White(), 0.05f);
                    // A second house behind the first. It is tried even when the first found no
                    // room, and its own test decides.
                    if (biome == Biome::Village && rng.Next() < 0.6f)
                        place(pi, s0 + 5, side * (across + rng.Range(16, 24)),
                              protos.houses[static_cast<std::size_t>(rng.Below(4))], 1,
                              heading + yaw + rng.Range(-10, 10), Color::White(), 0.05f);
                }
                // Boulders on the hills.
                if (biome != Biome::Village && rng.Next() < 0.05f)
                    place(pi, s0 + rng.Range(0, 10), side * rng.Range(25, width * 0.8f),
                          protos.rocks[static_cast<std::size_t>(rng.Below(2))],
                          rng.Range(0.8f, 1.6f), rng.Range(0, 360), Color::White(), 0.3f);
            }
        // Fences along fields, a hundred metres at a time.
        for (float block = 0; block + 30 < length; block += 100) {
            Rng rng(Hash(ps, static_cast<std::uint32_t>(block), 0xFE7Cu));
            // The chance is 0.4 times the density, so a density of 0 leaves practically no fences
            // and 2.5 or more gives one to each block outside the woods.
            if (rng.Next() > 0.4f * fenceDensity) continue;
            const float side = rng.Next() < 0.5f ? -1.0f : 1.0f;
            const float end = std::min(length, block + rng.Range(45, 100));
            const TrackPose at = track.PoseAt({pi, block});
            if (land.BiomeAt(Flat(at.position)) == Biome::Woods) continue;
            for (float s = block; s + 3 <= end; s += 3) {
                const TrackPose p = track.PoseAt({pi, s});
                const Vec3 fwd = glm::normalize(Vec3(p.tangent.x, 0, p.tangent.z));
                const float yaw = std::atan2(fwd.x, fwd.z) * engine::kRad2Deg;
                // The panel is modelled about its centre, so it goes 1.5 m past its start.
                // Neighbours are 3 m apart and their footprints of 1.56 m, at the 0.8 that
                // Occupancy uses, ask for 2.5 m, so a row doesn't refuse its own panels.
                place(pi, s + 1.5f, side * 10.5f, protos.fence, 1, yaw, Color::White(), 0.0f);
            }
        }
    }
    // Objects and renderers, one object per chunk.
    summary_ = {};
    Material ballastMaterial = Textured("ballast");
    Material bedTopMaterial;
    bedTopMaterial.textureImage = BedTopTexture(pal);
    Material waterMaterial = Textured("water");
    Material sleeperMaterial;
    for (auto& c : chunks) {
        GameObject& host =
            world().CreateGameObject("TrackChunk_" + track.piece(c->piece).name + "_" +
                                         std::to_string(static_cast<int>(c->from)),
                                     &gameObject());
        ++summary_.chunks;
        if (c->ground.b.vertexCount() > 0) {
            MeshHandle ground = c->ground.b.Build("track_ground");
            // Shading needs the vertices in memory and therefore comes before the mesh is marked
            // for release after its upload.
            DarkenInTunnels(*ground, shade, toWorld);
            ground->releaseAfterUpload = true;
            if (c->groundFar.b.vertexCount() > 0) {
                // The coarse ground is darkened as well, or a tunnel's floor would light up when
                // seen from far off.
                ground->lowDetail = c->groundFar.b.Build("track_ground_far");
                DarkenInTunnels(*ground->lowDetail, shade, toWorld);
                ground->lowDetail->releaseAfterUpload = true;
                // From the chunk's middle: its near end is then some 150 m off or more.
                ground->lowDetailDistance = 300;
            }
            summary_.groundVertices += ground->vertices.size();
            AddRenderer(host, ground);
            ++summary_.renderers;
        }
        if (c->ballast.b.vertexCount() > 0) {
            MeshHandle bed = c->ballast.b.Build("track_ballast");
            DarkenInTunnels(*bed, shade, toWorld);
            bed->releaseAfterUpload = true;
            summary_.ballastVertices += bed->vertices.size();
            AddRenderer(host, bed, ballastMaterial);
            ++summary_.renderers;
        }
        if (c->bedTop.b.vertexCount() > 0) {
            MeshHandle top = c->bedTop.b.Build("track_bed_top");
            DarkenInTunnels(*top, shade, toWorld);
            top->releaseAfterUpload = true;
            summary_.ballastVertices += top->vertices.size();
            AddRenderer(host, top, bedTopMaterial);
            ++summary_.renderers;
        }
        if (c->water.b.vertexCount() > 0) {
            MeshHandle water = c->water.b.Build("track_water");
            water->releaseAfterUpload = true;
            AddRenderer(host, water, waterMaterial);
            ++summary_.renderers;
        }
        if (!c->sleepers.empty()) {
            auto& r = host.AddComponent<engine::InstancedMeshRenderer>();
            r.material = sleeperMaterial;
            r.SetMesh(sleeperMesh);
            // Counted before the list is moved into the renderer, which leaves it empty.
            summary_.sleepers += c->sleepers.size();
            r.SetInstances(std::move(c->sleepers), std::move(c->sleeperColors));
            ++summary_.renderers;
        }
        if (!c->rails.empty()) {
            auto& r = host.AddComponent<engine::InstancedMeshRenderer>();
            r.SetMesh(railMesh);
            summary_.railPieces += c->rails.size();
            r.SetInstances(std::move(c->rails), std::move(c->railColors));
            ++summary_.renderers;
        }
        for (auto& [kind, list] : c->scenery) {
            auto& r = host.AddComponent<engine::InstancedMeshRenderer>();
            // The chunks share the prototype's mesh and differ in their instance lists, so a
            // tree's geometry exists once.
            r.SetMesh(protos.kinds[static_cast<std::size_t>(kind)].mesh);
            summary_.sceneryInstances += list.first.size();
            r.SetInstances(std::move(list.first), std::move(list.second));
            ++summary_.renderers;
        }
    }
}

// These strings are the type names a scene description uses, so a class can be renamed but its
// string has to stay.
ENGINE_REGISTER_COMPONENT(StationPlatformView, "StationPlatformView");
ENGINE_REGISTER_COMPONENT(CrossingView, "CrossingView");
ENGINE_REGISTER_COMPONENT(BarrierArmView, "BarrierArmView");
ENGINE_REGISTER_COMPONENT(ArrowView, "ArrowView");
ENGINE_REGISTER_COMPONENT(TunnelView, "TunnelView");
ENGINE_REGISTER_COMPONENT(ObstacleView, "ObstacleView");
ENGINE_REGISTER_COMPONENT(TrackView, "TrackView");
ENGINE_REGISTER_COMPONENT(NightLights, "NightLights");
ENGINE_REGISTER_COMPONENT(BridgeView, "BridgeView");
ENGINE_REGISTER_COMPONENT(Earthwork, "Earthwork");
ENGINE_REGISTER_COMPONENT(TownView, "TownView");

}  // namespace route
