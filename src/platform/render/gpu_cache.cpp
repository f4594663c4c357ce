/*
 * Keeps GPU copies of meshes and textures in maps keyed by object id. Get compares the stored
 * version with the object's and uploads again only when they differ, so an unchanged object costs
 * a map lookup. Entries hold weak pointers and so do not keep their objects alive; Sweep deletes
 * the GL names of those that have expired. A mesh's vertex array records its vertex layout, while
 * the instance attributes are only enabled there and get their pointers from BindInstances before
 * a draw. The GL context must be current for all of this, destructors included.
 */
#include "platform/render/gpu_cache.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace engine::gl {

namespace {

// With a buffer bound, GL reads the pointer argument as a byte offset into that buffer.
void* Offset(std::size_t bytes) {
    return reinterpret_cast<void*>(bytes);
}

// A vertex as the GL keeps it: the normal in 10 bits a component and the colour in 8, which
// flat low-poly shading cannot tell from floats, at 28 bytes instead of 48.
struct PackedVertex {
    Vec3 position;
    std::uint32_t normal;  // signed 2-10-10-10, w unused
    std::uint8_t color[4];
    Vec2 uv;
};

// Scales each component to -511..511 and keeps its low ten bits, x lowest. For (0, 1, 0) the
// result is 511 << 10; a component of -1 gives -511, stored as 513. Without the mask the sign bits
// of a negative x would spill into y and z.
std::uint32_t PackNormal(const Vec3& n) {
    auto snorm10 = [](float v) {
        const int i = static_cast<int>(std::lround(std::clamp(v, -1.0f, 1.0f) * 511.0f));
        return static_cast<std::uint32_t>(i) & 0x3FFu;
    };
    return snorm10(n.x) | snorm10(n.y) << 10 | snorm10(n.z) << 20;
}

// Clamped first, so a colour above 1 becomes 255 instead of wrapping; 0.5 rounds to 128.
std::uint8_t Unorm8(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

}  // namespace

// The pointers are recorded in the bound vertex array, so the mesh's own must be bound first. ES
// 3.0 instanced draws take no first instance, so the start is moved here instead: at 96 bytes an
// instance, first = 10 starts at byte 960.
void BindInstances(GLuint buffer, std::size_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    const std::size_t base = first * sizeof(InstanceData);
    const GLsizei stride = sizeof(InstanceData);
    // A matrix attribute takes one location per column: 4 to 7 here, 16 bytes apart, which leaves
    // 8 for the colour and 9 for the uv.
    for (GLuint i = 0; i < 4; ++i)
        glVertexAttribPointer(kFirstInstanceAttribute + i, 4, GL_FLOAT, GL_FALSE, stride,
                              Offset(base + offsetof(InstanceData, model) + i * sizeof(Vec4)));
    glVertexAttribPointer(kFirstInstanceAttribute + 4, 4, GL_FLOAT, GL_FALSE, stride,
                          Offset(base + offsetof(InstanceData, color)));
    glVertexAttribPointer(kFirstInstanceAttribute + 5, 4, GL_FLOAT, GL_FALSE, stride,
                          Offset(base + offsetof(InstanceData, uv)));
}

MeshCache::~MeshCache() {
    for (auto& [id, e] : entries_) {
        glDeleteVertexArrays(1, &e.vao);
        glDeleteBuffers(1, &e.vbo);
        glDeleteBuffers(1, &e.ibo);
    }
}

const MeshCache::Entry* MeshCache::Get(const MeshHandle& mesh) {
    if (!mesh) return nullptr;
    // A released mesh has no vertices left to upload, so the copy made earlier is returned
    // whatever its version, or null if this cache has none.
    if (mesh->released()) {
        auto it = entries_.find(mesh->id());
        return it != entries_.end() && it->second.vao ? &it->second : nullptr;
    }
    // Checked before the map is touched, so an empty mesh does not create an entry.
    if (mesh->indices.empty() || mesh->vertices.empty()) return nullptr;
    Entry& e = entries_[mesh->id()];
    if (e.vao && e.version == mesh->version()) return &e;
    // Names and layout are made once. Later uploads refill the same buffers, so the attribute
    // pointers recorded here stay valid.
    if (!e.vao) {
        glGenVertexArrays(1, &e.vao);
        glGenBuffers(1, &e.vbo);
        glGenBuffers(1, &e.ibo);
        glBindVertexArray(e.vao);
        glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
        const GLsizei stride = sizeof(PackedVertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                              Offset(offsetof(PackedVertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, stride,
                              Offset(offsetof(PackedVertex, normal)));
        glEnableVertexAttribArray(2);
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                              Offset(offsetof(PackedVertex, color)));
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, Offset(offsetof(PackedVertex, uv)));
        // Divisor 1 advances these attributes once per instance instead of once per vertex.
        for (GLuint i = 0; i < 6; ++i) {
            glEnableVertexAttribArray(kFirstInstanceAttribute + i);
            glVertexAttribDivisor(kFirstInstanceAttribute + i, 1);
        }
        // The index buffer binding belongs to the vertex array, so it is made while the array is
        // bound; unbinding the array afterwards keeps later index bindings out of it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, e.ibo);
        glBindVertexArray(0);
    }
    std::vector<PackedVertex> packed;
    packed.reserve(mesh->vertices.size());
    for (const Vertex& v : mesh->vertices)
        packed.push_back(
            {v.position,
             PackNormal(v.normal),
             {Unorm8(v.color.r), Unorm8(v.color.g), Unorm8(v.color.b), Unorm8(v.color.a)},
             v.uv});
    // This also brings back the mesh's index buffer for the uploads below. The array buffer
    // binding is not part of that state and is set separately.
    glBindVertexArray(e.vao);
    glBindBuffer(GL_ARRAY_BUFFER, e.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(packed.size() * sizeof(PackedVertex)),
                 packed.data(), GL_STATIC_DRAW);
    // Two bytes an index where the vertices allow.
    if (mesh->vertices.size() <= 0xFFFF) {
        // With 65535 vertices the highest index is 65534, which still fits in 16 bits.
        std::vector<std::uint16_t> shorts(mesh->indices.begin(), mesh->indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(shorts.size() * sizeof(std::uint16_t)), shorts.data(),
                     GL_STATIC_DRAW);
        e.indexType = GL_UNSIGNED_SHORT;
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(std::uint32_t)),
                     mesh->indices.data(), GL_STATIC_DRAW);
        e.indexType = GL_UNSIGNED_INT;
    }
    glBindVertexArray(0);
    // Taken before the release below, which empties the index vector.
    e.indexCount = static_cast<GLsizei>(mesh->indices.size());
    e.version = mesh->version();
    e.mesh = mesh;
    if (mesh->releaseAfterUpload) mesh->ReleaseCpuCopy();
    // The pointer survives later insertions, as unordered_map does not move its elements, but not
    // a Sweep that erases this entry.
    return &e;
}

// Mesh ids are not reused, so an expired entry still waiting here cannot be mistaken for a newer
// mesh.
void MeshCache::Sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.mesh.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

TextureCache::~TextureCache() {
    for (auto& [id, e] : entries_) glDeleteTextures(1, &e.texture);
    if (white_) glDeleteTextures(1, &white_);
}

GLuint TextureCache::white() {
    if (!white_) {
        // Sampled as the painted textures are (2 x 2, mipmapped, tiling): software GL makes a
        // program per way of sampling, and untextured draws then share the textured ones'.
        const std::uint8_t px[16] = {255, 255, 255, 255, 255, 255, 255, 255,
                                     255, 255, 255, 255, 255, 255, 255, 255};
        glGenTextures(1, &white_);
        glBindTexture(GL_TEXTURE_2D, white_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }
    return white_;
}

// Only the upload path binds the texture, so callers must bind the returned name themselves.
GLuint TextureCache::Get(const TextureHandle& texture) {
    if (!texture || texture->image().empty()) return white();
    Entry& e = entries_[texture->id()];
    if (e.texture && e.version == texture->version()) return e.texture;
    // A changed picture gets a new texture: rewriting one that frames in flight still draw
    // from would wait for them.
    if (e.texture) glDeleteTextures(1, &e.texture);
    glGenTextures(1, &e.texture);
    const Bitmap& img = texture->image();
    glBindTexture(GL_TEXTURE_2D, e.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img.rgba.data());
    const GLint wrap = texture->repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    if (texture->smooth) {
        const auto& levels = texture->mipmaps();
        // The author's levels while each halves the last; the GL's own below them.
        int given = 0;
        // Each level must be half the one before, rounded down and at least 1: a 64 x 32 picture
        // takes 32 x 16, then 16 x 8. The first level of another size ends the loop, and those
        // after it are ignored.
        for (int w = img.width, h = img.height; given < static_cast<int>(levels.size());) {
            const Bitmap& level = levels[static_cast<std::size_t>(given)];
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            if (level.width != w || level.height != h) break;
            ++given;
            glTexImage2D(GL_TEXTURE_2D, given, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         level.rgba.data());
        }
        if (given == 0) glGenerateMipmap(GL_TEXTURE_2D);
        // Ends the chain at the last level uploaded; without this the absent smaller ones would
        // leave the texture incomplete for mipmapped sampling. 1000 is GL's default and leaves a
        // generated chain whole.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, given > 0 ? given : 1000);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        // GL's default minifying filter expects mipmaps, and this branch makes none, so the filter
        // has to be set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    e.version = texture->version();
    e.source = texture;
    return e.texture;
}

void TextureCache::Sweep() {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->second.source.expired()) {
            glDeleteTextures(1, &it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine::gl
