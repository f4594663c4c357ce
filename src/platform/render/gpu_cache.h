// GPU copies of meshes and textures, made on first use and refreshed when their version
// moves; copies of meshes and textures nobody holds any more are freed by Sweep.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/render/gl.h"
#include "platform/render/mesh.h"
#include "platform/render/texture.h"

namespace engine::gl {

// Per-instance attributes of the mesh program (locations 4..9).
struct InstanceData {
    Mat4 model{1.0f};
    Vec4 color{1, 1, 1, 1};
    Vec4 uv{0, 0, 1, 1};  // offset xy, scale zw
};
constexpr GLuint kFirstInstanceAttribute = 4;
// Points the instance attributes at `buffer`, starting at instance `first`.
void BindInstances(GLuint buffer, std::size_t first);

class MeshCache {
  public:
    struct Entry {
        GLuint vao = 0, vbo = 0, ibo = 0;
        GLsizei indexCount = 0;
        GLenum indexType = GL_UNSIGNED_INT;
        std::uint64_t version = 0;
        std::weak_ptr<Mesh> mesh;
    };
    MeshCache() = default;
    MeshCache(const MeshCache&) = delete;
    MeshCache& operator=(const MeshCache&) = delete;
    ~MeshCache();
    // Null for an empty mesh.
    const Entry* Get(const MeshHandle& mesh);
    void Sweep();

  private:
    std::unordered_map<std::uint64_t, Entry> entries_;
};

class TextureCache {
  public:
    TextureCache() = default;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;
    ~TextureCache();
    // A 1 x 1 white texture for a null or empty handle.
    GLuint Get(const TextureHandle& texture);
    GLuint white();
    void Sweep();

  private:
    struct Entry {
        GLuint texture = 0;
        std::uint64_t version = 0;
        std::weak_ptr<Texture> source;
    };
    std::unordered_map<std::uint64_t, Entry> entries_;
    GLuint white_ = 0;
};

}  // namespace engine::gl
