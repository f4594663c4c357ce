/*
 * Edits mesh data on the CPU and builds it from triangles and quads. MeshBuilder gathers placed,
 * coloured faces in a private mesh, and Build moves them into a new shared one, welded by default.
 * Methods that change what is drawn end in MarkChanged, which recomputes the bounds and raises the
 * version; storing or baking a colour set changes nothing visible until ApplyColorSet copies it
 * into the vertices. Colour sets run parallel to the vertices, so Weld has to compact both
 * together.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <unordered_map>

namespace engine {

namespace {

// Atomic, so meshes may be created on several threads without sharing an id. Counting starts at 1,
// so 0 is not handed out.
std::uint64_t NextMeshId() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

// The fallback covers vectors too short to divide by, such as the cross product of a triangle with
// no area.
Vec3 SafeNormalize(const Vec3& v, const Vec3& fallback = Vec3(0, 1, 0)) {
    const float len = glm::length(v);
    return len > 1e-12f ? v / len : fallback;
}

}  // namespace

// Only grows the box, so start it from a real point: default bounds would keep the origin inside.
void Bounds::Encapsulate(const Vec3& p) {
    min = glm::min(min, p);
    max = glm::max(max, p);
}

Bounds Bounds::Transformed(const Mat4& m) const {
    // Arvo's method: the new extent is |M| applied to the old extent.
    const Vec3 c = Vec3(m * Vec4(center(), 1.0f));
    const Vec3 e = size() * 0.5f;
    // The translation moves only the centre. In glm m[j][i] is column j, row i. Half extents (1,
    // 1, 1) turned 45 degrees about y become about (1.41, 1, 1.41).
    Vec3 ne(0);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) ne[i] += std::abs(m[j][i]) * e[j];
    return Bounds{c - ne, c + ne};
}

Mesh::Mesh() : id_(NextMeshId()) {}
Mesh::Mesh(std::string n) : name(std::move(n)), id_(NextMeshId()) {}

// The low-detail mesh is shared with the original, not cloned, and the version starts again at 1.
Mesh::Mesh(const Mesh& o)
    : name(o.name),
      vertices(o.vertices),
      indices(o.indices),
      lowDetail(o.lowDetail),
      lowDetailDistance(o.lowDetailDistance),
      impostorDistance(o.impostorDistance),
      drawDistance(o.drawDistance),
      id_(NextMeshId()),
      bounds_(o.bounds_),
      colorSets_(o.colorSets_) {}

// The target keeps its own id, so the raised version makes the renderer refresh its existing copy.
Mesh& Mesh::operator=(const Mesh& o) {
    if (this == &o) return *this;
    name = o.name;
    vertices = o.vertices;
    indices = o.indices;
    colorSets_ = o.colorSets_;
    lowDetail = o.lowDetail;
    lowDetailDistance = o.lowDetailDistance;
    impostorDistance = o.impostorDistance;
    drawDistance = o.drawDistance;
    MarkChanged();
    return *this;
}

void Mesh::MarkChanged() {
    ++version_;
    if (vertices.empty()) {
        bounds_ = Bounds{};
        return;
    }
    // Starting from the first vertex keeps the origin out of the box unless the mesh reaches it.
    bounds_.min = bounds_.max = vertices[0].position;
    for (const Vertex& v : vertices) bounds_.Encapsulate(v.position);
}

void Mesh::ReleaseCpuCopy() {
    // A second call would overwrite the saved counts with zeros.
    if (released_) return;
    releasedVertices_ = vertices.size();
    releasedTriangles_ = indices.size() / 3;
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    std::vector<Vertex>().swap(vertices);
    std::vector<std::uint32_t>().swap(indices);
    colorSets_.clear();
    released_ = true;
}

void Mesh::RecalculateNormals() {
    std::vector<Vec3> sum(vertices.size(), Vec3(0));
    // One or two indices left over at the end are ignored.
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const auto a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // Area-weighted: the cross product's length is twice the triangle's area.
        const Vec3 n = glm::cross(vertices[b].position - vertices[a].position,
                                  vertices[c].position - vertices[a].position);
        sum[a] += n;
        sum[b] += n;
        sum[c] += n;
    }
    // A vertex used by no triangle, or only by ones without area, keeps its old normal if that sum
    // is zero.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        vertices[i].normal = SafeNormalize(sum[i], vertices[i].normal);
    MarkChanged();
}

// Gives each vertex a byte key and keeps the first of each key, in order. Vertices A, B, A, C
// become A, B, C with remap 0, 1, 0, 2, so indices 2, 3, 1 turn into 0, 2, 1. Each colour set
// needs a colour for every vertex.
void Mesh::Weld() {
    std::unordered_map<std::string, std::uint32_t> seen;
    seen.reserve(vertices.size());
    std::vector<std::uint32_t> remap(vertices.size());
    std::vector<Vertex> kept;
    std::map<std::string, std::vector<Vec4>> keptSets;
    std::string key;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        // Normals that differ by rounding alone (faces of one flat cap) count as the same.
        Vertex v = vertices[i];
        // Steps of 1/4096: 0.70710 and 0.70712 both round to 2896.
        v.normal = glm::round(v.normal * 4096.0f) + Vec3(0.0f);  // and -0 is 0
        // Turns -0 into 0, which are equal as numbers but differ in the bytes compared.
        v.position += Vec3(0.0f);
        // Comparing raw bytes works because Vertex is twelve floats with no padding; a member that
        // added padding would break it.
        key.assign(reinterpret_cast<const char*>(&v), sizeof(Vertex));
        for (const auto& [name, colors] : colorSets_)
            key.append(reinterpret_cast<const char*>(&colors[i]), sizeof(Vec4));
        auto [it, added] = seen.try_emplace(key, static_cast<std::uint32_t>(kept.size()));
        if (added) {
            // The original vertex is kept; the rounded one serves only for the key.
            kept.push_back(vertices[i]);
            for (const auto& [name, colors] : colorSets_) keptSets[name].push_back(colors[i]);
        }
        remap[i] = it->second;
    }
    for (std::uint32_t& index : indices) index = remap[index];
    vertices = std::move(kept);
    for (auto& [name, colors] : colorSets_) colors = std::move(keptSets[name]);
    MarkChanged();
}

void Mesh::SetColor(const Color& color) {
    for (Vertex& v : vertices) v.color = color.ToVec4();
    MarkChanged();
}

// Replaces a set of the same name. The version stays, since the drawn colours have not changed.
void Mesh::StoreColorSet(const std::string& set) {
    std::vector<Vec4> colors;
    colors.reserve(vertices.size());
    for (const Vertex& v : vertices) colors.push_back(v.color);
    colorSets_[set] = std::move(colors);
}

bool Mesh::AddColorSet(const std::string& set, std::vector<Vec4> colors) {
    if (colors.size() != vertices.size()) return false;
    colorSets_[set] = std::move(colors);
    return true;
}

bool Mesh::ApplyColorSet(const std::string& set) {
    auto it = colorSets_.find(set);
    // The count is checked again because the vertices may have been edited since the set was
    // stored.
    if (it == colorSets_.end() || it->second.size() != vertices.size()) return false;
    for (std::size_t i = 0; i < vertices.size(); ++i) vertices[i].color = it->second[i];
    MarkChanged();
    return true;
}

const std::vector<Vec4>* Mesh::FindColorSet(const std::string& set) const {
    auto it = colorSets_.find(set);
    return it == colorSets_.end() ? nullptr : &it->second;
}

void Mesh::BakeLighting(const std::string& set, const Vec3& lightDirection, const Color& light,
                        const Color& skyAmbient, const Color& groundAmbient) {
    // A light without a direction is taken to shine straight down.
    const Vec3 toLight = -SafeNormalize(lightDirection, Vec3(0, -1, 0));
    const Vec3 lightRgb(light.r, light.g, light.b);
    const Vec3 sky(skyAmbient.r, skyAmbient.g, skyAmbient.b);
    const Vec3 ground(groundAmbient.r, groundAmbient.g, groundAmbient.b);
    std::vector<Vec4> colors;
    colors.reserve(vertices.size());
    for (const Vertex& v : vertices) {
        // Maps the normal's y from -1..1 to 0..1: a floor takes the sky colour, a ceiling the
        // ground colour, and a wall an even mix.
        const float up = v.normal.y * 0.5f + 0.5f;
        const Vec3 lit =
            glm::mix(ground, sky, up) + lightRgb * std::max(0.0f, glm::dot(v.normal, toLight));
        // Colours are capped at 1 and alpha passes through unlit.
        colors.emplace_back(glm::min(Vec3(v.color) * lit, Vec3(1.0f)), v.color.a);
    }
    colorSets_[set] = std::move(colors);
}

// ---------------------------------------------------------------- builder

void MeshBuilder::Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec2& ua,
                           const Vec2& ub, const Vec2& uc) {
    const Vec3 pa = Vec3(transform * Vec4(a, 1)), pb = Vec3(transform * Vec4(b, 1)),
               pc = Vec3(transform * Vec4(c, 1));
    // Taken from the corners after the transform, so uneven scaling needs no separate normal
    // matrix.
    const Vec3 n = SafeNormalize(glm::cross(pb - pa, pc - pa));
    const auto base = static_cast<std::uint32_t>(mesh_.vertices.size());
    const Vec4 col = color.ToVec4();
    mesh_.vertices.push_back({pa, n, col, ua});
    mesh_.vertices.push_back({pb, n, col, ub});
    mesh_.vertices.push_back({pc, n, col, uc});
    mesh_.indices.insert(mesh_.indices.end(), {base, base + 1, base + 2});
}

void MeshBuilder::Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec2& ua,
                       const Vec2& ub, const Vec2& uc, const Vec2& ud) {
    const Vec3 pa = Vec3(transform * Vec4(a, 1)), pb = Vec3(transform * Vec4(b, 1)),
               pc = Vec3(transform * Vec4(c, 1)), pd = Vec3(transform * Vec4(d, 1));
    // Both diagonals, so a slightly bent quad still gets its average facing.
    const Vec3 n = SafeNormalize(glm::cross(pc - pa, pd - pb));
    const auto base = static_cast<std::uint32_t>(mesh_.vertices.size());
    const Vec4 col = color.ToVec4();
    mesh_.vertices.push_back({pa, n, col, ua});
    mesh_.vertices.push_back({pb, n, col, ub});
    mesh_.vertices.push_back({pc, n, col, uc});
    mesh_.vertices.push_back({pd, n, col, ud});
    // Splits the quad along a-c: with base 8 the triangles are 8, 9, 10 and 8, 10, 11.
    mesh_.indices.insert(mesh_.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void MeshBuilder::TriangleFacing(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& facing,
                                 const Vec2& ua, const Vec2& ub, const Vec2& uc) {
    // Tested before the transform, as `facing` is in local space. Swapping b and c reverses the
    // winding, and their uvs move with them.
    if (glm::dot(glm::cross(b - a, c - a), facing) >= 0)
        Triangle(a, b, c, ua, ub, uc);
    else
        Triangle(a, c, b, ua, uc, ub);
}

void MeshBuilder::QuadFacing(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                             const Vec3& facing, const Vec2& ua, const Vec2& ub, const Vec2& uc,
                             const Vec2& ud) {
    // Swapping b and d turns the face over while keeping the a-c split.
    if (glm::dot(glm::cross(c - a, d - b), facing) >= 0)
        Quad(a, b, c, d, ua, ub, uc, ud);
    else
        Quad(a, d, c, b, ua, ud, uc, ub);
}

void MeshBuilder::Append(const Mesh& mesh, const Mat4& placement, const Color& tint) {
    // `placement` applies first, then the builder's transform. The builder's `color` is not used
    // here, only `tint`.
    const Mat4 m = transform * placement;
    // The inverse transpose keeps normals perpendicular to their faces under uneven scaling; the
    // matrix must be invertible.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
    const auto base = static_cast<std::uint32_t>(mesh_.vertices.size());
    const Vec4 t = tint.ToVec4();
    for (const Vertex& v : mesh.vertices)
        mesh_.vertices.push_back({Vec3(m * Vec4(v.position, 1)),
                                  SafeNormalize(normalMatrix * v.normal), v.color * t, v.uv});
    // Indices shift past the vertices already gathered: with 100 there, index 3 becomes 103.
    for (std::uint32_t i : mesh.indices) mesh_.indices.push_back(base + i);
}

MeshHandle MeshBuilder::Build(std::string name, bool weld) {
    auto out = std::make_shared<Mesh>(std::move(name));
    out->vertices = std::move(mesh_.vertices);
    out->indices = std::move(mesh_.indices);
    if (weld) out->Weld();
    // Needed for the unwelded case, where nothing else has computed the bounds.
    out->MarkChanged();
    // Leaves the builder empty for another mesh; its colour and transform stay as set.
    mesh_ = Mesh();
    return out;
}

}  // namespace engine
