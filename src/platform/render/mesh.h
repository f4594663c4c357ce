// Meshes made in code: vertices with normals, colours and texture coordinates, triangle
// indices, bounds, and baked colour sets (light-map style vertex colours kept by name and
// applied again later). The CPU side only; the renderer uploads a mesh when its version moves.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/math.h"

namespace engine {

struct Vertex {
    Vec3 position{0, 0, 0};
    Vec3 normal{0, 1, 0};
    Vec4 color{1, 1, 1, 1};
    Vec2 uv{0, 0};
};

struct Bounds {
    Vec3 min{0, 0, 0};
    Vec3 max{0, 0, 0};
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 size() const { return max - min; }
    float radius() const { return glm::length(max - min) * 0.5f; }
    void Encapsulate(const Vec3& p);
    // The box around this one after `m` (a transform of the mesh).
    Bounds Transformed(const Mat4& m) const;
};

class Mesh {
  public:
    Mesh();
    explicit Mesh(std::string name);
    // A copy is a new mesh: its own id, so it is uploaded and batched on its own.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);

    std::string name;
    std::vector<Vertex> vertices;
    std::vector<std::uint32_t> indices;  // triangles

    // Call after editing vertices or indices: recomputes bounds and asks for a new upload.
    void MarkChanged();
    std::uint64_t version() const { return version_; }
    // Stable for the mesh's lifetime and never reused, unlike its address.
    std::uint64_t id() const { return id_; }
    const Bounds& bounds() const { return bounds_; }
    std::size_t triangleCount() const {
        return released_ ? releasedTriangles_ : indices.size() / 3;
    }
    std::size_t vertexCount() const { return released_ ? releasedVertices_ : vertices.size(); }

    // A mesh nothing reads again once it is built (a stretch of ground, a platform) may live on
    // the GPU alone: the renderer empties `vertices` and `indices` after uploading it. Counts
    // and bounds stay; the mesh cannot be edited afterwards.
    bool releaseAfterUpload = false;
    void ReleaseCpuCopy();
    bool released() const { return released_; }

    // Smooth normals averaged over shared vertices (flat meshes keep their own per face).
    void RecalculateNormals();
    // Merges vertices that are the same in every way (and in every colour set), so each is
    // transformed once per draw.
    void Weld();
    void SetColor(const Color& color);

    // Baked colour sets: one colour per vertex, stored by name and applied on demand (a day
    // and a night lighting of the same station, say).
    void StoreColorSet(const std::string& set);  // the current vertex colours
    bool AddColorSet(const std::string& set, std::vector<Vec4> colors);  // false: wrong count
    bool ApplyColorSet(const std::string& set);                          // false: no such set
    bool HasColorSet(const std::string& set) const { return colorSets_.count(set) != 0; }
    const std::vector<Vec4>* FindColorSet(const std::string& set) const;
    // Bakes a directional light and a sky/ground ambient into a colour set of this mesh,
    // for an unlit material to show (cheap "light-mapped" scenery).
    void BakeLighting(const std::string& set, const Vec3& lightDirection, const Color& light,
                      const Color& skyAmbient, const Color& groundAmbient);

    // A cheaper stand-in drawn beyond `lowDetailDistance` metres (times the object's scale).
    std::shared_ptr<Mesh> lowDetail;
    float lowDetailDistance = 0;
    // Beyond `impostorDistance` metres (times the object's scale) a picture of this mesh on a
    // quad turned towards the camera stands in for it, whatever the low-detail chain says; for
    // untextured shapes that look much the same from every side (trees, bushes, rocks). 0: never.
    float impostorDistance = 0;
    // Not drawn at all beyond `drawDistance` metres (times the object's scale); 0: no limit.
    float drawDistance = 0;

  private:
    std::uint64_t id_;
    std::uint64_t version_ = 1;
    Bounds bounds_;
    bool released_ = false;
    std::size_t releasedVertices_ = 0, releasedTriangles_ = 0;
    std::map<std::string, std::vector<Vec4>> colorSets_;
};

using MeshHandle = std::shared_ptr<Mesh>;

// Accumulates flat-shaded geometry: each face gets its own vertices and normal, which gives
// the low-poly look. Parts are placed by the current transform and coloured by `color`.
class MeshBuilder {
  public:
    Color color = Color::White();
    Mat4 transform{1.0f};

    // Counter-clockwise seen from the front.
    void Triangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec2& ua = {0, 0},
                  const Vec2& ub = {1, 0}, const Vec2& uc = {1, 1});
    void Quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec2& ua = {0, 0},
              const Vec2& ub = {1, 0}, const Vec2& uc = {1, 1}, const Vec2& ud = {0, 1});
    // The same, wound so the face looks towards `facing` (local space) whatever the order.
    void TriangleFacing(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& facing,
                        const Vec2& ua = {0, 0}, const Vec2& ub = {1, 0}, const Vec2& uc = {1, 1});
    void QuadFacing(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d, const Vec3& facing,
                    const Vec2& ua = {0, 0}, const Vec2& ub = {1, 0}, const Vec2& uc = {1, 1},
                    const Vec2& ud = {0, 1});
    // Adds another mesh through `placement` (and the builder's transform); `tint` multiplies
    // its vertex colours.
    void Append(const Mesh& mesh, const Mat4& placement = Mat4(1.0f),
                const Color& tint = Color::White());

    std::size_t vertexCount() const { return mesh_.vertices.size(); }
    // Welded unless asked not to (a caller that still needs the vertex order).
    MeshHandle Build(std::string name = "", bool weld = true);

  private:
    Mesh mesh_;
};

}  // namespace engine
