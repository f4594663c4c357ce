/*
 * Builds meshes in code: solids, shapes swept along a path, ground strips and simple scenery, plus
 * a cache that hands them out by name. The small Add helpers append faces to a MeshBuilder using
 * its current colour and transform, and the public functions set those two, call the helpers and
 * finish with Build. Path work rests on two samplers: PathFrames gives one mitred frame per path
 * point, SamplePath gives a frame at a distance. Variation comes from hashing a seed with small
 * integers, so equal options give equal shapes. Named looks in the shared library first and builds
 * a mesh only on a miss.
 */
#include "platform/render/mesh_kit.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace engine::meshkit {

namespace {

constexpr Vec3 kUp{0, 1, 0};

// Multiplies each input by its own odd constant, then folds high bits back into low ones so that
// neighbouring inputs give unrelated results. The offsets on b and c keep their zero defaults from
// dropping out of the mix. Unsigned overflow wraps by definition, so results repeat exactly;
// changing a constant reshapes every seeded mesh.
std::uint32_t Hash(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    std::uint32_t h =
        a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ (c + 0x165667B1u) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// -1 .. 1
float Jitter(std::uint32_t a, std::uint32_t b = 0, std::uint32_t c = 0) {
    // Keeps 24 bits because a float holds integers of that size exactly. They are divided by about
    // half their range to reach 0 to 2, then shifted down by one.
    return static_cast<float>(Hash(a, b, c) & 0xFFFFFF) / static_cast<float>(0x7FFFFF) - 1.0f;
}

// Smooth noise 0..1 on a grid of unit cells.
float ValueNoise(float x, float y, std::uint32_t seed) {
    // Rounds down with floor rather than by truncating, so negative coordinates fall in the right
    // cell: x = -0.25 gives cell -1 and a fraction of 0.75.
    const float fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    auto at = [&](int dx, int dy) {
        // Halves and shifts the jitter from -1..1 to 0..1. Negative cell numbers wrap when cast to
        // unsigned, but the same corner wraps to the same value from each adjoining cell, so the
        // cells still meet.
        return 0.5f + 0.5f * Jitter(seed, static_cast<std::uint32_t>(ix + dx),
                                    static_cast<std::uint32_t>(iy + dy));
    };
    float tx = x - fx, ty = y - fy;
    // Eases the fraction so its slope is zero at both cell edges, which hides creases between
    // cells. For example 0.25 becomes 0.0625 * 2.5 = 0.156, while 0, 0.5 and 1 stay put.
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    return Lerp(Lerp(at(0, 0), at(1, 0), tx), Lerp(at(0, 1), at(1, 1), tx), ty);
}

// A factor above 1 lightens and one below 1 darkens. Channels are capped at 1, and alpha is passed
// through so that shading leaves opacity alone.
Color Shade(const Color& c, float factor) {
    return {std::min(1.0f, c.r * factor), std::min(1.0f, c.g * factor),
            std::min(1.0f, c.b * factor), c.a};
}

Mat4 Translation(const Vec3& t) {
    return glm::translate(Mat4(1.0f), t);
}
// Applies scale first, then rotation, then translation, so the scale acts along the shape's own
// axes and the rotation turns about its own origin.
Mat4 Placement(const Vec3& t, const Quat& r = Quat(1, 0, 0, 0), const Vec3& s = Vec3(1)) {
    return glm::translate(Mat4(1.0f), t) * glm::mat4_cast(r) * glm::scale(Mat4(1.0f), s);
}

void AddBox(MeshBuilder& b, const Vec3& center, const Vec3& size) {
    const Vec3 h = size * 0.5f;
    const Vec3 c = center;
    // Turns corner signs of -1 or 1 into positions. Each face below lists its corners in order
    // around its rim; opposite faces use the same order, and the final direction tells the builder
    // which side is outside.
    auto p = [&](float x, float y, float z) { return c + Vec3(x * h.x, y * h.y, z * h.z); };
    b.QuadFacing(p(-1, 1, -1), p(1, 1, -1), p(1, 1, 1), p(-1, 1, 1), {0, 1, 0});
    b.QuadFacing(p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1), p(-1, -1, 1), {0, -1, 0});
    b.QuadFacing(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1), {1, 0, 0});
    b.QuadFacing(p(-1, -1, -1), p(-1, 1, -1), p(-1, 1, 1), p(-1, -1, 1), {-1, 0, 0});
    b.QuadFacing(p(-1, -1, 1), p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), {0, 0, 1});
    b.QuadFacing(p(-1, -1, -1), p(1, -1, -1), p(1, 1, -1), p(-1, 1, -1), {0, 0, -1});
}

// A frustum of a cone between y0 and y1 (radii r0, r1), optionally capped at each end.
void AddTube(MeshBuilder& b, float r0, float r1, float y0, float y1, int segments, bool capBottom,
             bool capTop) {
    // Three is the least that works: with two segments, d0 and d1 would point opposite ways and
    // their sum, normalised below, would be zero.
    segments = std::max(3, segments);
    for (int i = 0; i < segments; ++i) {
        // The last segment ends on the first angle exactly, so the seam welds.
        const float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * ((i + 1) % segments) / segments;
        const Vec3 d0(std::cos(a0), 0, std::sin(a0)), d1(std::cos(a1), 0, std::sin(a1));
        // Points out through the middle of the segment. It stays horizontal even on a sloping cone
        // side, which is enough to tell outside from inside.
        const Vec3 out = glm::normalize(d0 + d1);
        const Vec3 b0 = d0 * r0 + Vec3(0, y0, 0), b1 = d1 * r0 + Vec3(0, y0, 0);
        const Vec3 t0 = d0 * r1 + Vec3(0, y1, 0), t1 = d1 * r1 + Vec3(0, y1, 0);
        // Unlike the angle, u1 is not wrapped. The last segment must run up to u = 1; wrapping it
        // to 0 would squeeze the whole texture backwards into that segment.
        const float u0 = static_cast<float>(i) / segments,
                    u1 = static_cast<float>(i + 1) / segments;
        // When one end has shrunk to a point, two corners of the quad coincide, so a single
        // triangle is added instead of a quad with an empty half. The caps below skip such an end
        // for the same reason.
        if (r1 < 1e-5f)
            b.TriangleFacing(b0, b1, t0, out, {u0, 0}, {u1, 0}, {u0, 1});
        else if (r0 < 1e-5f)
            b.TriangleFacing(b0, t1, t0, out, {u0, 0}, {u1, 1}, {u0, 1});
        else
            b.QuadFacing(b0, b1, t1, t0, out, {u0, 0}, {u1, 0}, {u1, 1}, {u0, 1});
        // Caps mapped flat from above, so their corners weld into one fan.
        auto flat = [](const Vec3& p) { return Vec2(p.x, p.z); };
        if (capBottom && r0 > 1e-5f)
            b.TriangleFacing(Vec3(0, y0, 0), b0, b1, {0, -1, 0}, {0, 0}, flat(b0), flat(b1));
        if (capTop && r1 > 1e-5f)
            b.TriangleFacing(Vec3(0, y1, 0), t0, t1, {0, 1, 0}, {0, 0}, flat(t0), flat(t1));
    }
}

// Latitude bands of a sphere from polar angle p0 to p1, shifted up by `lift`.
void AddSphereBands(MeshBuilder& b, float radius, int rings, int ringFrom, int ringTo, int segments,
                    float lift) {
    // Ring 0 is the top pole and ring `rings` the bottom one. The segment wraps, so the last
    // column reuses the exact positions of the first and leaves no gap from rounding.
    auto point = [&](int ring, int seg) {
        const float phi = kPi * ring / rings;
        const float theta = 2 * kPi * (seg % segments) / segments;
        return Vec3(std::sin(phi) * std::cos(theta), std::cos(phi),
                    std::sin(phi) * std::sin(theta)) *
                   radius +
               Vec3(0, lift, 0);
    };
    for (int j = ringFrom; j < ringTo; ++j)
        for (int i = 0; i < segments; ++i) {
            const Vec3 a = point(j, i), c = point(j + 1, i), d = point(j + 1, i + 1),
                       e = point(j, i + 1);
            // Averages the four corners and removes the lift, giving a direction from the sphere's
            // own centre. Without the subtraction, a lifted cap would be judged from the origin.
            const Vec3 out = (a + c + d + e) * 0.25f - Vec3(0, lift, 0);
            // At the top pole a and e are the same point, and at the bottom pole c and d are, so
            // those bands need one triangle per segment. The tests use the full ring count, so a
            // half sphere stopping at the equator still gets quads there.
            if (j == 0)
                b.TriangleFacing(a, c, d, out);
            else if (j == rings - 1)
                b.TriangleFacing(a, c, e, out);
            else
                b.QuadFacing(a, c, d, e, out);
        }
}

// Parallel arrays with one entry per path point, all indexed by the point's number. The distance
// entry is the length walked from the start of the path.
struct Frames {
    std::vector<Vec3> right, up;
    std::vector<float> widthScale;  // mitre: keeps the profile's width through bends
    std::vector<float> distance;
};

// Crosses world up with the direction, so the result is horizontal and a path never banks: forward
// +z gives right +x. A vertical direction has no such cross product and falls back to +x.
Vec3 LevelRight(const Vec3& forward) {
    Vec3 r = glm::cross(kUp, forward);
    const float len = glm::length(r);
    return len > 1e-6f ? r / len : Vec3(1, 0, 0);
}

// The path must be empty or have at least two points, since segmentDir reads the point after the
// one it is given.
Frames PathFrames(const std::vector<Vec3>& path) {
    Frames f;
    const std::size_t n = path.size();
    f.right.resize(n);
    f.up.resize(n);
    f.widthScale.assign(n, 1.0f);
    f.distance.assign(n, 0.0f);
    for (std::size_t i = 1; i < n; ++i)
        f.distance[i] = f.distance[i - 1] + glm::length(path[i] - path[i - 1]);
    auto segmentDir = [&](std::size_t s) {  // from point s to s + 1
        const Vec3 d = path[s + 1] - path[s];
        const float len = glm::length(d);
        // Repeated points leave no direction to normalise, so +z stands in and keeps NaN out of
        // the frames.
        return len > 1e-6f ? d / len : Vec3(0, 0, 1);
    };
    for (std::size_t i = 0; i < n; ++i) {
        Vec3 forward;
        if (i == 0)
            forward = segmentDir(0);
        else if (i == n - 1)
            forward = segmentDir(n - 2);
        else {
            // The sum of two unit directions halves the bend between them. On a full reversal they
            // cancel out, and the outgoing segment's direction is used instead.
            forward = segmentDir(i - 1) + segmentDir(i);
            forward = glm::length(forward) > 1e-6f ? glm::normalize(forward) : segmentDir(i);
        }
        f.right[i] = LevelRight(forward);
        f.up[i] = glm::normalize(glm::cross(forward, f.right[i]));
        if (i > 0 && i < n - 1) {
            // For a level path, c is the cosine of half the bend. A right-angle turn gives c =
            // 0.707 and a scale of 1.414, the length of the mitre across that corner. The floor of
            // 0.3 limits the stretch to about 3.3 times, so hairpins do not throw long spikes. End
            // points keep a scale of 1.
            const float c = glm::dot(f.right[i], LevelRight(segmentDir(i)));
            f.widthScale[i] = 1.0f / std::max(0.3f, c);
        }
    }
    return f;
}

}  // namespace

// ---------------------------------------------------------------- solids

MeshHandle Box(const Vec3& size, const Color& color) {
    MeshBuilder b;
    b.color = color;
    AddBox(b, Vec3(0), size);
    return b.Build("box");
}

MeshHandle Cylinder(float radius, float height, int segments, const Color& color, bool capped) {
    MeshBuilder b;
    b.color = color;
    // Centred on the origin, reaching half the height each way, whereas Cone below stands on y =
    // 0.
    AddTube(b, radius, radius, -height * 0.5f, height * 0.5f, segments, capped, capped);
    return b.Build("cylinder");
}

MeshHandle Cone(float bottomRadius, float topRadius, float height, int segments,
                const Color& color) {
    MeshBuilder b;
    b.color = color;
    AddTube(b, bottomRadius, topRadius, 0, height, segments, true, true);
    return b.Build("cone");
}

MeshHandle Sphere(float radius, int rings, int segments, const Color& color) {
    MeshBuilder b;
    b.color = color;
    // At least two rings keep the top and bottom bands distinct, so that each pole gets its own
    // triangle case in AddSphereBands.
    rings = std::max(2, rings);
    segments = std::max(3, segments);
    AddSphereBands(b, radius, rings, 0, rings, segments, 0);
    return b.Build("sphere");
}

MeshHandle Capsule(float radius, float height, int segments, const Color& color) {
    MeshBuilder b;
    b.color = color;
    segments = std::max(3, segments);
    // The height includes both round ends. Radius 0.5 and height 2 leave a tube from -0.5 to 0.5;
    // if the height is below twice the radius, the tube shrinks to nothing and the result is a
    // sphere of that radius.
    const float half = std::max(0.0f, height * 0.5f - radius);
    const int rings = 6;  // three bands per end cap
    // Ring 3 of 6 is the equator, where the cap has the tube's full radius. Both helpers derive
    // their angles from the same segment count, so the rims line up corner for corner, and the
    // tube needs no caps of its own.
    AddSphereBands(b, radius, rings, 0, rings / 2, segments, half);
    AddTube(b, radius, radius, -half, half, segments, false, false);
    AddSphereBands(b, radius, rings, rings / 2, rings, segments, -half);
    return b.Build("capsule");
}

MeshHandle Plane(float width, float depth, int divisionsX, int divisionsZ, const Color& color,
                 float uvScale) {
    MeshBuilder b;
    b.color = color;
    divisionsX = std::max(1, divisionsX);
    divisionsZ = std::max(1, divisionsZ);
    for (int z = 0; z < divisionsZ; ++z)
        for (int x = 0; x < divisionsX; ++x) {
            const float u0 = static_cast<float>(x) / divisionsX,
                        u1 = static_cast<float>(x + 1) / divisionsX;
            const float v0 = static_cast<float>(z) / divisionsZ,
                        v1 = static_cast<float>(z + 1) / divisionsZ;
            auto p = [&](float u, float v) {
                return Vec3((u - 0.5f) * width, 0, (v - 0.5f) * depth);
            };
            // Texture coordinates run from 0 to uvScale over the whole plane whatever the division
            // count, so adding divisions does not change the texture's density.
            b.QuadFacing(p(u0, v0), p(u1, v0), p(u1, v1), p(u0, v1), kUp, Vec2(u0, v0) * uvScale,
                         Vec2(u1, v0) * uvScale, Vec2(u1, v1) * uvScale, Vec2(u0, v1) * uvScale);
        }
    return b.Build("plane");
}

MeshHandle ShadowDisc(float radius, float alpha, int segments) {
    auto mesh = std::make_shared<Mesh>("shadow");
    segments = std::max(3, segments);
    // Vertex 0 is the centre and carries the given alpha. The rim vertices have alpha 0, so
    // interpolation across each triangle fades the shadow towards its edge.
    mesh->vertices.push_back({{0, 0, 0}, kUp, {0, 0, 0, alpha}, {0.5f, 0.5f}});
    for (int i = 0; i < segments; ++i) {
        const float a = 2 * kPi * i / segments;
        const Vec3 p(std::cos(a) * radius, 0, std::sin(a) * radius);
        mesh->vertices.push_back(
            {p, kUp, {0, 0, 0, 0}, {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
    }
    for (int i = 0; i < segments; ++i) {
        const auto a = static_cast<std::uint32_t>(1 + i);
        // The wrap joins the last rim vertex back to vertex 1 rather than running past the end of
        // the array.
        const auto b = static_cast<std::uint32_t>(1 + (i + 1) % segments);
        // Wound to face up (see MeshBuilder::TriangleFacing): centre, next, this.
        mesh->indices.insert(mesh->indices.end(), {0u, b, a});
    }
    // Vertices and indices were written straight into the mesh without a builder, so it is marked
    // changed once both are complete.
    mesh->MarkChanged();
    return mesh;
}

MeshHandle Quad(float width, float height, const Color& color) {
    MeshBuilder b;
    b.color = color;
    const float w = width * 0.5f, h = height * 0.5f;
    // The front looks towards -z, and the texture runs from (0, 0) at -x, -y to (1, 1) at +x, +y.
    b.QuadFacing({-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0}, {0, 0, -1}, {0, 0}, {1, 0}, {1, 1},
                 {0, 1});
    return b.Build("quad");
}

// ---------------------------------------------------------------- paths

float PathLength(const std::vector<Vec3>& path) {
    float total = 0;
    for (std::size_t i = 1; i < path.size(); ++i) total += glm::length(path[i] - path[i - 1]);
    return total;
}

// The columns are where the local axes land: x goes to right, y to up, z to forward, and the
// origin to the position. A model that points along +z therefore faces down the path.
Mat4 PathFrame::matrix() const {
    Mat4 m(1.0f);
    m[0] = Vec4(right, 0);
    m[1] = Vec4(up, 0);
    m[2] = Vec4(forward, 0);
    m[3] = Vec4(position, 1);
    return m;
}

// Distances outside the path are held at its ends. An empty path returns the default frame, and a
// single point returns that position with default axes. The direction is the current segment's
// own, so it jumps at corners instead of blending as in PathFrames.
PathFrame SamplePath(const std::vector<Vec3>& path, float distance) {
    PathFrame f;
    if (path.empty()) return f;
    if (path.size() == 1) {
        f.position = path[0];
        return f;
    }
    distance = std::max(0.0f, distance);
    std::size_t i = 0;
    float along = distance;
    for (; i + 1 < path.size(); ++i) {
        const float len = glm::length(path[i + 1] - path[i]);
        // Accepting the last segment unconditionally guarantees that a position is set even when
        // the distance overshoots. With segments of 3 and 4 and a distance of 5, the first is
        // passed, leaving 2, and the second gives t = 0.5.
        if (along <= len || i + 2 == path.size()) {
            const float t = len > 1e-6f ? std::min(1.0f, along / len) : 0.0f;
            f.position = glm::mix(path[i], path[i + 1], t);
            f.forward = len > 1e-6f ? (path[i + 1] - path[i]) / len : Vec3(0, 0, 1);
            break;
        }
        along -= len;
    }
    f.right = LevelRight(f.forward);
    f.up = glm::normalize(glm::cross(f.forward, f.right));
    return f;
}

std::vector<Mat4> PlaceAlongPath(const std::vector<Vec3>& path, float spacing, float start,
                                 const Vec3& offset) {
    std::vector<Mat4> out;
    const float length = PathLength(path);
    // A spacing of zero or less would never reach the end of the loop below.
    if (spacing <= 0 || path.size() < 2) return out;
    // The small margin keeps the item at the far end when repeated addition has drifted slightly
    // past the length. A length of 10 with spacing 2.5 from 0 gives five placements, at 0, 2.5, 5,
    // 7.5 and 10.
    for (float d = start; d <= length + 1e-4f; d += spacing) {
        const PathFrame f = SamplePath(path, d);
        Mat4 m = f.matrix();
        // The offset is applied in the frame's own axes, so it follows turns and slopes.
        m[3] = Vec4(f.position + f.right * offset.x + f.up * offset.y + f.forward * offset.z, 1);
        out.push_back(m);
    }
    return out;
}

std::vector<Vec3> OffsetPath(const std::vector<Vec3>& path, float across, float up) {
    const Frames frames = PathFrames(path);
    std::vector<Vec3> out;
    out.reserve(path.size());
    // The sideways shift uses the mitre scale, so the new path keeps its distance from the
    // straight parts through a bend. The lift uses world up, not the frame's tilted up.
    for (std::size_t i = 0; i < path.size(); ++i)
        out.push_back(path[i] + frames.right[i] * (across * frames.widthScale[i]) + kUp * up);
    return out;
}

// Profile x runs along the frame's right and y along its up. The order of the profile's points
// decides which side of the surface is seen, and the options decide whether the last point joins
// back to the first. Fewer than two points in either list gives an empty mesh.
MeshHandle Extrude(const std::vector<Vec2>& profile, const std::vector<Vec3>& path,
                   const ExtrudeOptions& options) {
    MeshBuilder b;
    if (profile.size() < 2 || path.size() < 2) return b.Build("extrusion");
    const Frames frames = PathFrames(path);
    const std::size_t edges = options.closedProfile ? profile.size() : profile.size() - 1;
    // Running length around the profile, used for u so that texture density stays even over long
    // and short edges. The extra slot holds the full length, which a closed profile needs for its
    // joining edge.
    std::vector<float> across(profile.size() + 1, 0.0f);
    for (std::size_t k = 0; k < edges; ++k)
        across[k + 1] = across[k] + glm::length(profile[(k + 1) % profile.size()] - profile[k]);
    auto point = [&](std::size_t i, std::size_t k) {
        const Vec2 p = profile[k % profile.size()];
        return path[i] + frames.right[i] * (p.x * frames.widthScale[i]) + frames.up[i] * p.y;
    };
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
        // Both ends of the segment share one averaged frame for facing, so all its faces are
        // judged from the same axes even when the end frames differ.
        const Vec3 right = glm::normalize(frames.right[i] + frames.right[i + 1]);
        const Vec3 up = glm::normalize(frames.up[i] + frames.up[i + 1]);
        const float v0 = frames.distance[i] * options.uvScale.y,
                    v1 = frames.distance[i + 1] * options.uvScale.y;
        for (std::size_t k = 0; k < edges; ++k) {
            const Vec2 e = profile[(k + 1) % profile.size()] - profile[k];
            // The edge turned a quarter clockwise, as seen with right and up as x and y. A closed
            // outline listed anticlockwise therefore faces outwards, and an open edge running from
            // +x to -x, as in RoadProfile, faces up.
            const Vec3 facing = right * e.y - up * e.x;
            // Colours go by edge number; edges past the end of the list take the general colour.
            b.color = k < options.edgeColors.size() ? options.edgeColors[k] : options.color;
            const float u0 = across[k] * options.uvScale.x, u1 = across[k + 1] * options.uvScale.x;
            b.QuadFacing(point(i, k), point(i, k + 1), point(i + 1, k + 1), point(i + 1, k), facing,
                         {u0, v0}, {u1, v0}, {u1, v1}, {u0, v1});
        }
    }
    if (options.capEnds && options.closedProfile) {
        b.color = options.color;
        // The plain average of the profile's points serves as the hub of a triangle fan, and
        // profile coordinates double as texture coordinates.
        Vec2 centroid(0);
        for (const Vec2& p : profile) centroid += p;
        centroid /= static_cast<float>(profile.size());
        for (std::size_t end : {std::size_t{0}, path.size() - 1}) {
            const Vec3 forward = glm::normalize(glm::cross(frames.right[end], frames.up[end]));
            const Vec3 facing = end == 0 ? forward : -forward;
            // Takes no mitre scale, unlike point, because PathFrames leaves the scale at 1 on both
            // end points.
            const Vec3 c = path[end] + frames.right[end] * centroid.x + frames.up[end] * centroid.y;
            for (std::size_t k = 0; k < profile.size(); ++k)
                b.TriangleFacing(c, point(end, k), point(end, k + 1), facing, centroid, profile[k],
                                 profile[(k + 1) % profile.size()]);
        }
    }
    return b.Build("extrusion");
}

// Listed anticlockwise, so the sides face outwards when Extrude closes it.
std::vector<Vec2> RailProfile() {
    return {{-0.075f, 0.0f},  {0.075f, 0.0f},    {0.075f, 0.012f}, {0.011f, 0.03f},
            {0.011f, 0.135f}, {0.036f, 0.14f},   {0.036f, 0.172f}, {-0.036f, 0.172f},
            {-0.036f, 0.14f}, {-0.011f, 0.135f}, {-0.011f, 0.03f}, {-0.075f, 0.012f}};
}

std::vector<Vec2> BallastProfile(float topWidth, float bottomWidth, float height) {
    // Runs from the right foot over the top to the left foot, which makes the slopes and top face
    // outwards. Left open, it has no underside.
    return {{bottomWidth * 0.5f, 0},
            {topWidth * 0.5f, height},
            {-topWidth * 0.5f, height},
            {-bottomWidth * 0.5f, 0}};
}

std::vector<Vec2> RoadProfile(float width) {
    return {{width * 0.5f, 0}, {-width * 0.5f, 0}};
}

std::vector<Vec2> PlatformProfile(float width, float height) {
    return {{-width * 0.5f, 0}, {width * 0.5f, 0}, {width * 0.5f, height}, {-width * 0.5f, height}};
}

std::vector<Vec2> TunnelProfile(float width, float wallHeight, int archSegments) {
    std::vector<Vec2> p;
    const float half = width * 0.5f;
    p.push_back({-half, 0});
    archSegments = std::max(2, archSegments);
    for (int i = 0; i <= archSegments; ++i) {
        // The angle runs from pi down to 0, so the arch starts above the left wall and ends above
        // the right. Going up the left side first turns the faces inwards, where the viewer is.
        // The 0.6 flattens the arch: a width of 8 puts the crown 2.4 above the walls.
        const float a = kPi - kPi * i / archSegments;
        p.push_back({std::cos(a) * half, wallHeight + std::sin(a) * half * 0.6f});
    }
    p.push_back({half, 0});
    return p;
}

std::vector<Vec2> GirderProfile(float height, float width, float web) {
    // The flange thickness is limited to a fifth of the height, so on a shallow girder the two
    // flanges cannot meet: height 0.3 gives 0.06, height 1 gives the full 0.08.
    const float w = width * 0.5f, t = std::min(0.08f, height * 0.2f), m = web * 0.5f;
    return {{-w, 0},          {w, 0},           {w, t},      {m, t},
            {m, height - t},  {w, height - t},  {w, height}, {-w, height},
            {-w, height - t}, {-m, height - t}, {-m, t},     {-w, t}};
}

MeshHandle TerrainStrip(const std::vector<Vec3>& path, const TerrainStripOptions& o) {
    MeshBuilder b;
    const float length = PathLength(path);
    if (path.size() < 2 || length <= 0) return b.Build("terrain");
    // Rounds the row count up and then spreads the rows evenly, so the strip ends exactly at the
    // path's end: length 10 with step 3 becomes 4 rows of 2.5. The step is held to at least 0.5 to
    // bound the count.
    const int rows = std::max(1, static_cast<int>(std::ceil(length / std::max(0.5f, o.step))));
    const int cols = std::max(1, o.divisionsAcross);
    // Maps a column to a signed distance from the path, negative on the left. A curve above 1
    // crowds columns near the path, where detail is seen: with 4 columns and a curve of 2, the
    // offsets are -1, -0.25, 0, 0.25 and 1 times the width on that side.
    auto AcrossOffset = [&](int c) {
        const float u = -1.0f + 2.0f * static_cast<float>(c) / static_cast<float>(cols);
        const float k = std::pow(std::abs(u), std::max(0.1f, o.acrossCurve));
        return u < 0 ? -o.widthLeft * k : o.widthRight * k;
    };
    std::vector<Vec3> grid(static_cast<std::size_t>((rows + 1) * (cols + 1)));
    for (int r = 0; r <= rows; ++r) {
        const float along = length * r / rows;
        const PathFrame f = SamplePath(path, along);
        for (int c = 0; c <= cols; ++c) {
            const float offset = AcrossOffset(c);
            // The height callback receives the distance plus alongOffset, as does the patch noise
            // below, so a strip that starts where another ended can carry on the same ground. With
            // no callback the strip follows the path's own height.
            const float h = o.height ? o.height(along + o.alongOffset, offset) : 0.0f;
            // Right is level and the height goes along world up, so a climbing path does not tilt
            // the ground sideways.
            grid[static_cast<std::size_t>(r * (cols + 1) + c)] =
                f.position + f.right * offset + kUp * h;
        }
    }
    const float widest = std::max(o.widthLeft, o.widthRight);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            auto at = [&](int rr, int cc) {
                return grid[static_cast<std::size_t>(rr * (cols + 1) + cc)];
            };
            const float offset = 0.5f * (AcrossOffset(c) + AcrossOffset(c + 1));
            Color base = LerpColor(o.nearColor, o.farColor, Clamp01(std::abs(offset) / widest));
            if (o.patchAmount > 0) {
                const float along = length * (r + 0.5f) / rows + o.alongOffset;
                // The seed is shifted by 7 so that the patches draw on different hash values from
                // the colour jitter, which uses the plain seed.
                const float n = ValueNoise(along / o.patchSize, offset / o.patchSize, o.seed + 7);
                const float edge = 1.0f - o.patchAmount;
                // Patches appear where the noise exceeds the threshold and fade in over a band of
                // 0.12. With patchAmount 0.3 the threshold is 0.7, so noise of 0.76 gives a blend
                // of 0.5 * 0.8 = 0.4. At most 80 percent of the patch colour is used, so the base
                // still shows through.
                base = LerpColor(base, o.patchColor, Clamp01((n - edge) / 0.12f) * 0.8f);
            }
            for (int t = 0; t < 2; ++t) {
                // Each of the cell's two triangles gets its own tint, which gives the ground a
                // faceted look. Row and column are packed into one number that stays unique while
                // there are no more than 131 columns.
                b.color = Shade(base, 1.0f + o.colorJitter * Jitter(o.seed, r * 131 + c, t));
                const Vec2 uv0(static_cast<float>(c), static_cast<float>(r));
                if (t == 0)
                    b.TriangleFacing(at(r, c), at(r, c + 1), at(r + 1, c + 1), kUp, uv0,
                                     uv0 + Vec2(1, 0), uv0 + Vec2(1, 1));
                else
                    b.TriangleFacing(at(r, c), at(r + 1, c + 1), at(r + 1, c), kUp, uv0,
                                     uv0 + Vec2(1, 1), uv0 + Vec2(0, 1));
            }
        }
    return b.Build("terrain");
}

// ---------------------------------------------------------------- scenery

MeshHandle Tree(const TreeOptions& o) {
    MeshBuilder b;
    const float h = o.height;
    const std::uint32_t s = o.seed;
    if (o.kind == TreeKind::Pine) {
        b.color = o.trunk;
        AddTube(b, h * 0.04f, h * 0.03f, 0, h * 0.3f, 5, false, false);
        for (int tier = 0; tier < 3; ++tier) {
            b.color = Shade(o.leaves, 1.0f + 0.08f * tier + 0.06f * Jitter(s, tier));
            // The tiers start at 0.18, 0.42 and 0.66 of the height and are 0.42, 0.38 and 0.34
            // tall, so each begins below the tip of the last and the top one ends exactly at the
            // full height.
            const float y = h * (0.18f + 0.24f * tier);
            const float r = h * (0.27f - 0.065f * tier) * (1.0f + 0.08f * Jitter(s, tier, 7));
            b.transform =
                Placement(Vec3(0, y, 0), EulerDegrees({0, 40.0f * tier + 20 * Jitter(s), 0}));
            AddTube(b, r, 0, 0, h * (0.42f - 0.04f * tier), 7, true, false);
        }
        b.transform = Mat4(1.0f);
        MeshHandle pine = b.Build("pine");
        MeshBuilder far;
        far.color = o.trunk;
        AddTube(far, h * 0.04f, h * 0.03f, 0, h * 0.3f, 3, false, false);
        far.color = Shade(o.leaves, 1.05f);
        // One cone from 0.18 up to the full height stands in for the three tiers and keeps the
        // outline when the meshes are swapped.
        far.transform = Translation(Vec3(0, h * 0.18f, 0));
        AddTube(far, h * 0.27f, 0, 0, h * 0.82f, 5, true, false);
        pine->lowDetail = far.Build("pine_far");
        pine->lowDetailDistance = h * 10;
        return pine;
    }
    b.color = o.trunk;
    AddTube(b, h * 0.05f, h * 0.035f, 0, h * 0.55f, 5, false, false);
    // k is the blob's number, and the last argument to Jitter picks a separate stream for colour,
    // stretch and turn, so changing one leaves the others as they were.
    auto blob = [&](const Vec3& at, float radius, int k) {
        b.color = Shade(o.leaves, 1.0f + 0.07f * Jitter(s, k, 3));
        const Vec3 stretch(1.0f + 0.12f * Jitter(s, k, 4), 0.85f + 0.1f * Jitter(s, k, 5),
                           1.0f + 0.12f * Jitter(s, k, 6));
        b.transform = Placement(at, EulerDegrees({0, 60.0f * Jitter(s, k, 8), 0}), stretch);
        AddSphereBands(b, radius, 4, 0, 4, 7, 0);
    };
    blob(Vec3(0, h * 0.64f, 0), h * 0.3f, 0);
    blob(Vec3(h * 0.12f * Jitter(s, 1), h * 0.8f, h * 0.1f * Jitter(s, 2)), h * 0.2f, 1);
    b.transform = Mat4(1.0f);
    MeshHandle tree = b.Build("tree");
    MeshBuilder far;
    far.color = o.trunk;
    AddTube(far, h * 0.05f, h * 0.035f, 0, h * 0.55f, 3, false, false);
    // Repeats the jitter of blob 0, so the crown does not change colour when the simpler mesh
    // takes over.
    far.color = Shade(o.leaves, 1.0f + 0.07f * Jitter(s, 0, 3));
    far.transform = Placement(Vec3(0, h * 0.68f, 0), Quat(1, 0, 0, 0), Vec3(1, 0.9f, 1));
    AddSphereBands(far, h * 0.31f, 4, 0, 4, 6, 0);
    tree->lowDetail = far.Build("tree_far");
    tree->lowDetailDistance = h * 10;
    // Further still, a crown of fewer facets.
    MeshBuilder distant;
    distant.color = o.trunk;
    AddTube(distant, h * 0.05f, h * 0.035f, 0, h * 0.55f, 3, false, false);
    distant.color = far.color;
    distant.transform = far.transform;
    AddSphereBands(distant, h * 0.31f, 3, 0, 3, 5, 0);
    // The levels form a chain: the far mesh holds the distant one. A tree 6 high changes at 60 and
    // again at 150.
    tree->lowDetail->lowDetail = distant.Build("tree_distant");
    tree->lowDetail->lowDetailDistance = h * 25;
    return tree;
}

MeshHandle Building(const BuildingOptions& o) {
    MeshBuilder b;
    const int floors = std::max(1, o.floors);
    const float wallH = floors * o.floorHeight;
    const float w = o.width, d = o.depth;
    b.color = o.wall;
    AddBox(b, Vec3(0, wallH * 0.5f, 0), Vec3(w, wallH, d));
    // A plinth a shade darker grounds the walls.
    b.color = Shade(o.wall, 0.75f);
    AddBox(b, Vec3(0, 0.25f, 0), Vec3(w + 0.1f, 0.5f, d + 0.1f));

    b.color = o.roofColor;
    if (o.roof == RoofKind::Gable) {
        const float rise = d * 0.42f, over = 0.35f;
        const float x0 = -w * 0.5f - over, x1 = w * 0.5f + over;
        const float z0 = -d * 0.5f - over, z1 = d * 0.5f + over;
        // Continues the roof's slope down past the wall, so the overhang stays in the same plane.
        // With d = 6 and wallH = 3, the rise is 2.52 and the eave drops by 0.35 * 2.52 / 3 = 0.294
        // to 2.706.
        const float eave = wallH - over * rise / (d * 0.5f);
        const Vec3 ridge0(x0, wallH + rise, 0), ridge1(x1, wallH + rise, 0);
        b.QuadFacing({x0, eave, z0}, {x1, eave, z0}, ridge1, ridge0, {0, 1, -1});
        b.QuadFacing({x0, eave, z1}, {x1, eave, z1}, ridge1, ridge0, {0, 1, 1});
        // Underside of the overhang, so the roof does not look paper-thin from below.
        b.color = Shade(o.roofColor, 0.6f);
        b.QuadFacing({x0, eave, z0}, {x1, eave, z0}, {x1, eave, z1}, {x0, eave, z1}, {0, -1, 0});
        b.color = o.wall;
        const float hw = w * 0.5f;
        // The box walls stop at wallH, so these two triangles in the wall colour close the ends
        // below the ridge.
        b.TriangleFacing({-hw, wallH, -d * 0.5f}, {-hw, wallH, d * 0.5f}, {-hw, wallH + rise, 0},
                         {-1, 0, 0});
        b.TriangleFacing({hw, wallH, -d * 0.5f}, {hw, wallH, d * 0.5f}, {hw, wallH + rise, 0},
                         {1, 0, 0});
    } else {
        AddBox(b, Vec3(0, wallH + 0.15f, 0), Vec3(w + 0.3f, 0.3f, d + 0.3f));
    }

    // Windows on every side, a door in the middle of the front (-z).
    const float inset = 0.03f;
    std::vector<std::pair<std::size_t, std::size_t>> windowRanges;
    auto windowsAlong = [&](float length, const Vec3& origin, const Vec3& along, const Vec3& out,
                            bool front) {
        const int count = std::max(1, static_cast<int>(length / 2.6f));
        for (int f = 0; f < floors; ++f)
            for (int i = 0; i < count; ++i) {
                const float t = (i + 0.5f) / count - 0.5f;
                // With an odd count the door takes the middle bay; with an even count it takes the
                // one just past the middle. Its lower edge at 0.5 rests on top of the plinth.
                const bool door = front && f == 0 && i == count / 2;
                const float ww = door ? 1.1f : 1.0f, wh = door ? 2.1f : 1.3f;
                const float y = door ? 0.5f + wh * 0.5f : f * o.floorHeight + o.floorHeight * 0.55f;
                // Windows and doors sit slightly in front of the wall, because faces in the same
                // plane would flicker against it.
                const Vec3 c = origin + along * (t * length) + Vec3(0, y, 0) + out * inset;
                const Vec3 a = along * (ww * 0.5f), up(0, wh * 0.5f, 0);
                // Records the vertices of this window as a half-open range. Doors are left out, so
                // at night they are only dimmed like the walls.
                const std::size_t first = b.vertexCount();
                b.color = door ? o.door : Shade(o.window, 1.0f + 0.1f * Jitter(o.seed, f, i));
                b.QuadFacing(c - a - up, c + a - up, c + a + up, c - a + up, out);
                if (!door) windowRanges.emplace_back(first, b.vertexCount());
            }
    };
    windowsAlong(w, {0, 0, -d * 0.5f}, {1, 0, 0}, {0, 0, -1}, true);
    windowsAlong(w, {0, 0, d * 0.5f}, {1, 0, 0}, {0, 0, 1}, false);
    windowsAlong(d, {-w * 0.5f, 0, 0}, {0, 0, 1}, {-1, 0, 0}, false);
    windowsAlong(d, {w * 0.5f, 0, 0}, {0, 0, 1}, {1, 0, 0}, false);

    // Welding is put off because it could merge or renumber vertices, and windowRanges refers to
    // them by position. Both colour sets must be filled before the Weld call at the end.
    MeshHandle mesh = b.Build("building", /*weld=*/false);
    // "day" as built; "night" lights some windows warm and darkens the rest.
    mesh->StoreColorSet("day");
    std::vector<Vec4> night;
    night.reserve(mesh->vertices.size());
    // Holds one colour per vertex in the mesh's own order, at 45 percent brightness with alpha
    // unchanged. The windows are then overwritten in place.
    for (const Vertex& v : mesh->vertices) night.push_back(Vec4(Vec3(v.color) * 0.45f, v.color.a));
    int n = 0;
    for (auto [first, last] : windowRanges) {
        // Numbers the windows in the order they were built and lights about two in three, with the
        // same ones lit each time for a given seed.
        const bool lit = Hash(o.seed, static_cast<std::uint32_t>(n++)) % 3 != 0;
        for (std::size_t i = first; i < last; ++i)
            night[i] = lit ? Vec4(1.0f, 0.85f, 0.5f, 1) : Vec4(0.08f, 0.09f, 0.12f, 1);
    }
    mesh->AddColorSet("night", std::move(night));
    mesh->Weld();
    return mesh;
}

FigureParts MakeFigureParts(const FigureOptions& o) {
    const float h = o.height;
    FigureParts parts;
    {
        MeshBuilder b;
        b.color = o.shirt;
        b.transform = Translation(Vec3(0, h * 0.63f, 0));
        b.Append(*Capsule(h * 0.11f, h * 0.36f, 7, o.shirt));
        b.transform = Translation(Vec3(0, h * 0.9f, 0));
        b.Append(*Sphere(h * 0.07f, 5, 8, o.skin));
        // The hair is a wider, flatter ball set a little higher and further back than the head. It
        // ends at about 0.876 of the height, leaving the lower face bare.
        b.transform = Placement(Vec3(0, h * 0.935f, -h * 0.012f), Quat(1, 0, 0, 0),
                                Vec3(1.08f, 0.85f, 1.08f));
        b.Append(*Sphere(h * 0.07f, 4, 8, o.hair));
        b.transform = Mat4(1.0f);
        parts.body = b.Build("figure_body");
    }
    {
        MeshBuilder b;
        b.color = o.shirt;
        // Arms and legs are built hanging down from y = 0, so that the joint is the origin and a
        // rotation swings the limb about it.
        AddBox(b, Vec3(0, -h * 0.15f, 0), Vec3(h * 0.055f, h * 0.3f, h * 0.065f));
        b.color = o.skin;
        AddBox(b, Vec3(0, -h * 0.33f, 0), Vec3(h * 0.045f, h * 0.06f, h * 0.05f));
        parts.arm = b.Build("figure_arm");
    }
    {
        MeshBuilder b;
        b.color = o.trousers;
        AddBox(b, Vec3(0, -h * 0.22f, 0), Vec3(h * 0.075f, h * 0.44f, h * 0.085f));
        b.color = Shade(o.trousers, 0.45f);
        AddBox(b, Vec3(0, -h * 0.46f, h * 0.02f), Vec3(h * 0.075f, h * 0.04f, h * 0.12f));
        parts.leg = b.Build("figure_leg");
    }
    // A crowd has a set of parts per figure; once drawn, nothing reads them again.
    for (const MeshHandle* m : {&parts.body, &parts.arm, &parts.leg})
        (*m)->releaseAfterUpload = true;
    parts.leftShoulder = Vec3(-h * 0.14f, h * 0.78f, 0);
    parts.rightShoulder = Vec3(h * 0.14f, h * 0.78f, 0);
    // The hips sit at 0.48 of the height and the legs reach 0.48 below them, so the soles of an
    // unswung figure touch y = 0.
    parts.leftHip = Vec3(-h * 0.05f, h * 0.48f, 0);
    parts.rightHip = Vec3(h * 0.05f, h * 0.48f, 0);
    return parts;
}

MeshHandle Figure(const FigureOptions& o) {
    const FigureParts parts = MakeFigureParts(o);
    MeshBuilder b;
    b.Append(*parts.body);
    const float s = o.swingDegrees;
    // Each arm swings against the other and against the leg on its own side, as in walking. The
    // parts are copied here straight after being made, before they can have been drawn and
    // released.
    b.Append(*parts.arm, Placement(parts.leftShoulder, EulerDegrees({s, 0, 0})));
    b.Append(*parts.arm, Placement(parts.rightShoulder, EulerDegrees({-s, 0, 0})));
    b.Append(*parts.leg, Placement(parts.leftHip, EulerDegrees({-s, 0, 0})));
    b.Append(*parts.leg, Placement(parts.rightHip, EulerDegrees({s, 0, 0})));
    MeshHandle figure = b.Build("figure");
    // Far away: trousers, shirt and head as three boxes.
    const float h = o.height;
    MeshBuilder far;
    far.color = o.trousers;
    AddBox(far, Vec3(0, h * 0.24f, 0), Vec3(h * 0.18f, h * 0.48f, h * 0.1f));
    far.color = o.shirt;
    AddBox(far, Vec3(0, h * 0.65f, 0), Vec3(h * 0.26f, h * 0.36f, h * 0.14f));
    far.color = o.skin;
    AddBox(far, Vec3(0, h * 0.91f, 0), Vec3(h * 0.12f, h * 0.15f, h * 0.12f));
    figure->lowDetail = far.Build("figure_far");
    figure->lowDetailDistance = 40;
    return figure;
}

MeshHandle Car(const CarOptions& o) {
    MeshBuilder b;
    const float L = o.length, W = o.width, H = o.height;
    // The wheel centres are placed one radius up, so the tyres touch y = 0, and the body heights
    // are measured from there.
    const float wheelR = H * 0.22f;
    b.color = o.body;
    AddBox(b, Vec3(0, wheelR + H * 0.2f, 0), Vec3(W, H * 0.36f, L));
    // Cabin: glass sides under a roof, set back from the bonnet.
    b.color = o.glass;
    AddBox(b, Vec3(0, wheelR + H * 0.52f, -L * 0.06f), Vec3(W * 0.86f, H * 0.3f, L * 0.5f));
    b.color = o.body;
    AddBox(b, Vec3(0, wheelR + H * 0.69f, -L * 0.06f), Vec3(W * 0.88f, H * 0.05f, L * 0.52f));
    b.color = o.wheel;
    for (float x : {-1.0f, 1.0f})
        for (float z : {-1.0f, 1.0f}) {
            // AddTube builds along y; turning it 90 degrees about z lays the axle across the car.
            b.transform = Placement(Vec3(x * (W * 0.5f - 0.12f), wheelR, z * L * 0.32f),
                                    EulerDegrees({0, 0, 90}));
            AddTube(b, wheelR, wheelR, -0.12f, 0.12f, 8, true, true);
        }
    b.transform = Mat4(1.0f);
    // Pale lamps go at +z and red ones at -z, so the car's front is +z.
    b.color = Color(1.0f, 0.95f, 0.75f, 1);
    for (float x : {-1.0f, 1.0f})
        AddBox(b, Vec3(x * W * 0.33f, wheelR + H * 0.24f, L * 0.5f),
               Vec3(W * 0.16f, H * 0.07f, 0.04f));
    b.color = Color(0.8f, 0.1f, 0.08f, 1);
    for (float x : {-1.0f, 1.0f})
        AddBox(b, Vec3(x * W * 0.36f, wheelR + H * 0.24f, -L * 0.5f),
               Vec3(W * 0.14f, H * 0.07f, 0.04f));
    return b.Build("car");
}

// ---------------------------------------------------------------- by name

namespace {

// A static inside the function is created on first use, so meshes can be registered during
// start-up whatever the order of initialisation. The map has no lock, so callers must not use it
// from several threads at once.
std::map<std::string, MeshHandle>& Library() {
    static std::map<std::string, MeshHandle> library;
    return library;
}

MeshHandle BuildNamed(const std::string& name) {
    if (name == "box" || name == "cube") return Box();
    if (name == "cylinder") {
        MeshHandle c = Cylinder(0.5f, 1, 10);
        c->lowDetail = Cylinder(0.5f, 1, 6);
        c->lowDetailDistance = 40;
        return c;
    }
    if (name == "cone") return Cone(0.5f, 0, 1);
    if (name == "sphere") return Sphere();
    if (name == "capsule") return Capsule(0.5f, 2.0f);
    if (name == "plane") return Plane(10, 10, 4, 4, Color::White(), 10);
    if (name == "quad") return Quad();
    if (name == "shadow") return ShadowDisc();
    if (name == "tree") return Tree();
    if (name == "pine")
        return Tree({TreeKind::Pine, 8, {0.4f, 0.3f, 0.2f, 1}, {0.18f, 0.40f, 0.24f, 1}, 3});
    if (name == "building") return Building();
    if (name == "house")
        return Building({7,
                         6,
                         1,
                         3,
                         RoofKind::Gable,
                         {0.86f, 0.80f, 0.66f, 1},
                         {0.62f, 0.26f, 0.20f, 1},
                         {0.25f, 0.32f, 0.40f, 1},
                         {0.36f, 0.24f, 0.18f, 1},
                         2});
    if (name == "figure") return Figure();
    if (name == "car") return Car();
    return nullptr;
}

}  // namespace

// Callers asking for the same name share one mesh, so a change made through one handle shows in
// all of them. An unknown name returns null and is not stored, so it can still be registered
// later.
MeshHandle Named(const std::string& name) {
    auto& lib = Library();
    auto it = lib.find(name);
    if (it != lib.end()) return it->second;
    MeshHandle mesh = BuildNamed(name);
    if (mesh) {
        // Replaces the builder's own label with the requested name, so a mesh asked for as "cube"
        // is not left called "box".
        mesh->name = name;
        lib[name] = mesh;
    }
    return mesh;
}

// Replaces any earlier entry, and since Named looks here first, it also overrides a built-in of
// the same name. Handles already given out keep the old mesh.
void RegisterNamed(const std::string& name, MeshHandle mesh) {
    Library()[name] = std::move(mesh);
}

std::vector<std::string> NamedMeshes() {
    // This list has to be kept in step with BuildNamed by hand. Library entries follow in the
    // map's sorted order; the duplicate check is needed because Named stores built-ins there too.
    std::vector<std::string> names = {"shadow", "box",      "cube",  "cylinder", "cone",
                                      "sphere", "capsule",  "plane", "quad",     "tree",
                                      "pine",   "building", "house", "figure",   "car"};
    for (auto& [name, mesh] : Library())
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    return names;
}

}  // namespace engine::meshkit
