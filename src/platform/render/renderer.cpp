#include "platform/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unordered_map>
#include <vector>

#include "platform/log.h"
#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/gl.h"
#include "platform/render/gpu_cache.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particles.h"
#include "platform/render/shaders.h"
#include "platform/render/ui_draw.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace engine {

namespace {

struct MeshProgram {
    GLuint id = 0;
    GLint viewProjection, cameraPosition, toLight, lightColor, skyAmbient, groundAmbient, unlit,
        doubleSided, useTexture, fog, fogColor, texture, tint, uvTransform;
};

struct SkyProgram {
    GLuint id = 0;
    GLint inverseViewProjection, top, horizon, below, toSun, glow;
};

struct ParticleProgram {
    GLuint id = 0;
    GLint viewProjection, cameraPosition, fog, fogColor, additive;
};

struct BlitProgram {
    GLuint id = 0;
    GLint texture, alpha;
};

struct ParticleVertex {
    Vec3 position;
    Vec4 color;
    Vec2 corner;
};

// What may share one instanced draw.
struct BatchKey {
    std::uint64_t mesh = 0;
    std::uint64_t texture = 0;
    std::uint8_t flags = 0;
    bool operator==(const BatchKey&) const = default;
};
struct BatchKeyHash {
    std::size_t operator()(const BatchKey& k) const {
        return std::hash<std::uint64_t>()(k.mesh * 0x9E3779B97F4A7C15ull ^ k.texture * 31 ^
                                          k.flags);
    }
};
enum BatchFlags : std::uint8_t { kUnlit = 1, kDoubleSided = 2, kNoFog = 4 };

struct Batch {
    const gl::MeshCache::Entry* mesh = nullptr;
    long triangles = 0;
    long vertices = 0;
    TextureHandle texture;
    std::uint8_t flags = 0;
    float nearest = 0;
    struct Item {
        float depth;
        gl::InstanceData data;
    };
    std::vector<Item> items;
};

struct TransparentItem {
    float depth;
    const gl::MeshCache::Entry* mesh;
    long triangles;
    long vertices;
    TextureHandle texture;
    std::uint8_t flags;
    gl::InstanceData data;
};

struct Plane {
    Vec3 n;
    float d;
};

struct Frustum {
    Plane planes[6];
    bool Sees(const Vec3& c, float r) const {
        for (const Plane& p : planes)
            if (glm::dot(p.n, c) + p.d < -r) return false;
        return true;
    }
};

Frustum FrustumOf(const Mat4& m) {
    Frustum f;
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vec4 p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        const float len = glm::length(Vec3(p[i]));
        f.planes[i] = {Vec3(p[i]) / len, p[i].w / len};
    }
    return f;
}

float MaxScale(const Mat4& m) {
    return std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])),
                               glm::dot(Vec3(m[2]), Vec3(m[2]))}));
}

std::uint8_t FlagsOf(const Material& m) {
    return static_cast<std::uint8_t>((m.unlit ? kUnlit : 0) | (m.doubleSided ? kDoubleSided : 0) |
                                     (m.fog ? 0 : kNoFog));
}

gl::InstanceData InstanceOf(const Mat4& model, const Material& m) {
    gl::InstanceData d;
    d.model = model;
    d.color = m.color.ToVec4();
    d.uv = Vec4(m.textureOffset, m.textureScale);
    return d;
}

Vec3 Rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

}  // namespace

struct Renderer::Impl {
    Window* window = nullptr;
    MeshProgram mesh;
    SkyProgram sky;
    ParticleProgram particle;
    BlitProgram blit;
    gl::MeshCache meshes;
    gl::TextureCache textures;
    UiPainter ui;
    GLuint emptyVao = 0;
    GLuint instanceBuffer = 0;
    GLuint transparentBuffer = 0;
    GLuint particleVao = 0, particleVbo = 0, particleIbo = 0;
    std::size_t particleQuadCapacity = 0;
    GLuint blurTexture = 0;
    Vec2 blurSize{0, 0};
    bool blurValid = false;
    struct InstancedEntry {
        GLuint buffer = 0;
        std::uint64_t version = ~0ull;
        std::size_t count = 0;
        Mat4 world{1.0f};  // the object's pose the placements were baked with
    };
    std::unordered_map<const InstancedMeshRenderer*, InstancedEntry> instanced;

    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> batchIndex;
    std::vector<Batch> batches;
    std::vector<TransparentItem> transparent;
    std::vector<gl::InstanceData> upload;
    std::vector<ParticleVertex> particleVertices[2];  // blended, additive
    RenderStats stats;
    std::string pendingScreenshot;
    int frame = 0;

    ~Impl() {
        if (mesh.id) glDeleteProgram(mesh.id);
        if (sky.id) glDeleteProgram(sky.id);
        if (particle.id) glDeleteProgram(particle.id);
        if (blit.id) glDeleteProgram(blit.id);
        if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
        if (instanceBuffer) glDeleteBuffers(1, &instanceBuffer);
        if (transparentBuffer) glDeleteBuffers(1, &transparentBuffer);
        if (particleVao) glDeleteVertexArrays(1, &particleVao);
        if (particleVbo) glDeleteBuffers(1, &particleVbo);
        if (particleIbo) glDeleteBuffers(1, &particleIbo);
        if (blurTexture) glDeleteTextures(1, &blurTexture);
        for (auto& [r, e] : instanced) glDeleteBuffers(1, &e.buffer);
    }

    bool Init(const RendererOptions& options, std::string* error);
    void DrawCamera(World& world, Camera& camera, const Environment& env, const Light* sun);
    void DrawBatches(const Environment& env);
    void DrawInstanced(RenderScene& scene, Camera& camera, const Frustum& frustum,
                       const Environment& env, bool transparentPass);
    void DrawSky(const Camera& camera, const Environment& env, const Light* sun);
    void DrawParticles(RenderScene& scene, const Camera& camera, const Environment& env);
    void MotionBlur(const Environment& env, Vec2 drawable);
    void SetBatchState(std::uint8_t flags, const TextureHandle& texture, const Environment& env);
};

bool Renderer::Impl::Init(const RendererOptions& options, std::string* error) {
    mesh.id = gl::BuildProgram("mesh", shaders::kMeshVertex, shaders::kMeshFragment, error);
    if (!mesh.id) return false;
    auto u = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
    mesh.viewProjection = u(mesh.id, "uViewProjection");
    mesh.cameraPosition = u(mesh.id, "uCameraPosition");
    mesh.toLight = u(mesh.id, "uToLight");
    mesh.lightColor = u(mesh.id, "uLightColor");
    mesh.skyAmbient = u(mesh.id, "uSkyAmbient");
    mesh.groundAmbient = u(mesh.id, "uGroundAmbient");
    mesh.unlit = u(mesh.id, "uUnlit");
    mesh.doubleSided = u(mesh.id, "uDoubleSided");
    mesh.useTexture = u(mesh.id, "uUseTexture");
    mesh.fog = u(mesh.id, "uFog");
    mesh.fogColor = u(mesh.id, "uFogColor");
    mesh.texture = u(mesh.id, "uTexture");
    mesh.tint = u(mesh.id, "uTint");
    mesh.uvTransform = u(mesh.id, "uUvTransform");
    glUseProgram(mesh.id);
    glUniform4f(mesh.tint, 1, 1, 1, 1);
    glUniform4f(mesh.uvTransform, 0, 0, 1, 1);

    sky.id = gl::BuildProgram("sky", shaders::kSkyVertex, shaders::kSkyFragment, error);
    if (!sky.id) return false;
    sky.inverseViewProjection = u(sky.id, "uInverseViewProjection");
    sky.top = u(sky.id, "uTop");
    sky.horizon = u(sky.id, "uHorizon");
    sky.below = u(sky.id, "uBelow");
    sky.toSun = u(sky.id, "uToSun");
    sky.glow = u(sky.id, "uGlow");

    particle.id =
        gl::BuildProgram("particle", shaders::kParticleVertex, shaders::kParticleFragment, error);
    if (!particle.id) return false;
    particle.viewProjection = u(particle.id, "uViewProjection");
    particle.cameraPosition = u(particle.id, "uCameraPosition");
    particle.fog = u(particle.id, "uFog");
    particle.fogColor = u(particle.id, "uFogColor");
    particle.additive = u(particle.id, "uAdditive");

    blit.id = gl::BuildProgram("blit", shaders::kBlitVertex, shaders::kBlitFragment, error);
    if (!blit.id) return false;
    blit.texture = u(blit.id, "uTexture");
    blit.alpha = u(blit.id, "uAlpha");

    if (!ui.Init(options.regularFont, options.boldFont, options.iconFont, error)) return false;

    glGenVertexArrays(1, &emptyVao);
    glGenBuffers(1, &instanceBuffer);
    glGenBuffers(1, &transparentBuffer);
    glGenVertexArrays(1, &particleVao);
    glGenBuffers(1, &particleVbo);
    glGenBuffers(1, &particleIbo);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    const GLsizei stride = sizeof(ParticleVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ParticleVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(ParticleVertex, corner)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, particleIbo);
    glBindVertexArray(0);
    const std::string errors = gl::DrainErrors();
    if (!errors.empty()) {
        if (error) *error = "GL errors while setting up the renderer: " + errors;
        return false;
    }
    return true;
}

std::unique_ptr<Renderer> Renderer::Create(Window& window, const RendererOptions& options,
                                           std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->window = &window;
#if defined(__GLIBC__)
    // Software GL bins every frame into large blocks it frees again; keeping that memory
    // (instead of handing it back and faulting it in anew) saves a millisecond or two a frame.
    const std::string& gpu = window.glRenderer();
    if (gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos) {
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    }
#endif
    if (!impl->Init(options, error)) return nullptr;
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Renderer::~Renderer() = default;

void Renderer::Finish() const {
    glFinish();
}

const RenderStats& Renderer::stats() const {
    return impl_->stats;
}
Window& Renderer::window() const {
    return *impl_->window;
}

void Renderer::BeginFrame(World& world) {
    const Vec2 size = impl_->window->size();
    for (Camera* c : RenderScene::Of(world).cameras) c->SetScreenSize(size);
}

void Renderer::OnComponentDestroyed(Component* c) {
    // Keys are compared by address only: a destroyed instanced renderer's buffer is freed.
    for (auto it = impl_->instanced.begin(); it != impl_->instanced.end(); ++it)
        if (static_cast<const Component*>(it->first) == c) {
            glDeleteBuffers(1, &it->second.buffer);
            impl_->instanced.erase(it);
            return;
        }
}

void Renderer::Impl::SetBatchState(std::uint8_t flags, const TextureHandle& texture,
                                   const Environment& env) {
    glUniform1f(mesh.unlit, (flags & kUnlit) ? 1.0f : 0.0f);
    glUniform1f(mesh.doubleSided, (flags & kDoubleSided) ? 1.0f : 0.0f);
    if (flags & kDoubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    const float fogMode = (flags & kNoFog) ? 0.0f : static_cast<float>(env.fogMode);
    glUniform4f(mesh.fog, env.fogStart, env.fogEnd, env.fogDensity, fogMode);
    glUniform1f(mesh.useTexture, texture ? 1.0f : 0.0f);
    glBindTexture(GL_TEXTURE_2D, texture ? textures.Get(texture) : textures.white());
}

void Renderer::Render(World& world) {
    Impl& m = *impl_;
    const auto started = std::chrono::steady_clock::now();
    m.stats = RenderStats{};
    RenderScene& scene = RenderScene::Of(world);
    const Environment& env = scene.environment;
    const Vec2 drawable = m.window->drawableSize();
    const Vec2 windowSize = m.window->size();
    const float pixelScale = m.window->pixelScale();

    glViewport(0, 0, static_cast<GLsizei>(drawable.x), static_cast<GLsizei>(drawable.y));
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const Color horizon = env.skyHorizon;
    glClearColor(horizon.r, horizon.g, horizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // The brightest enabled light is the sun.
    const Light* sun = nullptr;
    for (const Light* l : scene.lights)
        if (l->isActiveAndEnabled() && (!sun || l->intensity > sun->intensity)) sun = l;

    std::vector<Camera*> cameras;
    for (Camera* c : scene.cameras)
        if (c->isActiveAndEnabled()) cameras.push_back(c);
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    for (Camera* c : cameras) {
        c->SetScreenSize(windowSize);
        const Rect r = c->pixelRect();
        const GLint x = static_cast<GLint>(std::lround(r.x * pixelScale));
        const GLint y = static_cast<GLint>(std::lround(drawable.y - (r.y + r.height) * pixelScale));
        const GLsizei w = static_cast<GLsizei>(std::lround(r.width * pixelScale));
        const GLsizei h = static_cast<GLsizei>(std::lround(r.height * pixelScale));
        if (w <= 0 || h <= 0) continue;
        glViewport(x, y, w, h);
        glEnable(GL_SCISSOR_TEST);
        glScissor(x, y, w, h);
        m.DrawCamera(world, *c, env, sun);
        glDisable(GL_SCISSOR_TEST);
        ++m.stats.cameras;
    }
    glViewport(0, 0, static_cast<GLsizei>(drawable.x), static_cast<GLsizei>(drawable.y));
    m.MotionBlur(env, drawable);

    if (drawUI)
        if (UISystem* ui = world.Get<UISystem>())
            m.ui.Draw(ui->drawList(), drawable, pixelScale, m.textures, m.stats);

    if (++m.frame % 120 == 0) {
        m.meshes.Sweep();
        m.textures.Sweep();
    }
    if (!m.pendingScreenshot.empty()) {
        std::string error;
        if (SaveScreenshot(m.pendingScreenshot, &error))
            Log().info("screenshot written to {}", m.pendingScreenshot);
        else
            Log().error("{}", error);
        m.pendingScreenshot.clear();
    }
    m.stats.cpuMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
}

void Renderer::Impl::DrawCamera(World&, Camera& camera, const Environment& env, const Light* sun) {
    switch (camera.clearFlags) {
        case CameraClear::Sky:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClear::SolidColor:
            glClearColor(camera.backgroundColor.r, camera.backgroundColor.g,
                         camera.backgroundColor.b, 1);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClear::DepthOnly:
            glClear(GL_DEPTH_BUFFER_BIT);
            break;
        case CameraClear::Nothing:
            break;
    }
    RenderScene& scene = RenderScene::Of(camera.world());
    const Mat4 viewProjection = camera.viewProjectionMatrix();
    const Frustum frustum = FrustumOf(viewProjection);
    const Vec3 eye = camera.transform().position();
    const Vec3 forward = camera.transform().forward();

    // Collect: opaque renderers into batches by mesh, texture and state; the rest sorted.
    // Batches of meshes long gone pile up over many scene loads; start the list afresh then.
    if (batches.size() > 4096) {
        batches.clear();
        batchIndex.clear();
    }
    for (Batch& b : batches) b.items.clear();
    transparent.clear();
    for (MeshRenderer* r : scene.meshRenderers) {
        if (!r->isActiveAndEnabled()) continue;
        const int layer = r->gameObject().layer();
        if (!(camera.cullingMask & (1u << (layer & 31)))) continue;
        const MeshHandle& meshHandle = r->resolvedMesh();
        if (!meshHandle) continue;
        const Mat4& model = r->transform().localToWorld();
        const Bounds& lb = meshHandle->bounds();
        const Vec3 centre = Vec3(model * Vec4(lb.center(), 1));
        const float radius = lb.radius() * MaxScale(model);
        const float distance = glm::length(centre - eye);
        if (distance - radius > camera.CullDistance(layer) || !frustum.Sees(centre, radius)) {
            ++stats.objectsCulled;
            continue;
        }
        // The cheaper stand-in far away, scaled with the object.
        const Mesh* drawn = meshHandle.get();
        const MeshHandle* drawnHandle = &meshHandle;
        const float scale = MaxScale(model);
        while (drawn->lowDetail && distance > drawn->lowDetailDistance * scale) {
            drawnHandle = &drawn->lowDetail;
            drawn = drawn->lowDetail.get();
        }
        const gl::MeshCache::Entry* gpu = meshes.Get(*drawnHandle);
        if (!gpu) continue;
        const Material& mat = r->material;
        TextureHandle texture = mat.ResolveTexture();
        const float depth = glm::dot(centre - eye, forward);
        if (mat.transparent) {
            transparent.push_back({depth, gpu, static_cast<long>(drawn->triangleCount()),
                                   static_cast<long>(drawn->vertices.size()), texture, FlagsOf(mat),
                                   InstanceOf(model, mat)});
            continue;
        }
        const BatchKey key{drawn->id(), texture ? texture->id() : 0, FlagsOf(mat)};
        auto [it, added] = batchIndex.try_emplace(key, batches.size());
        if (added) batches.emplace_back();
        Batch& b = batches[it->second];
        b.mesh = gpu;
        b.triangles = static_cast<long>(drawn->triangleCount());
        b.vertices = static_cast<long>(drawn->vertices.size());
        b.texture = std::move(texture);
        b.flags = key.flags;
        b.items.push_back({depth, InstanceOf(model, mat)});
    }

    glUseProgram(mesh.id);
    glUniformMatrix4fv(mesh.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
    glUniform3fv(mesh.cameraPosition, 1, &eye.x);
    const Vec3 toLight = sun ? -glm::normalize(sun->direction()) : Vec3(0, 1, 0);
    const Vec3 lightColor = sun ? Rgb(sun->color) * sun->intensity : Vec3(0);
    glUniform3fv(mesh.toLight, 1, &toLight.x);
    glUniform3fv(mesh.lightColor, 1, &lightColor.x);
    const Vec3 skyAmbient = Rgb(env.skyAmbient), groundAmbient = Rgb(env.groundAmbient);
    glUniform3fv(mesh.skyAmbient, 1, &skyAmbient.x);
    glUniform3fv(mesh.groundAmbient, 1, &groundAmbient.x);
    const Vec3 fogColor = Rgb(env.EffectiveFogColor());
    glUniform3fv(mesh.fogColor, 1, &fogColor.x);
    glUniform1i(mesh.texture, 0);
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);  // the engine's axes are left-handed; see Camera::viewMatrix
    glCullFace(GL_BACK);

    // Batches nearest first, and near to far inside each, so the depth test rejects early.
    for (Batch& b : batches) {
        if (b.items.empty()) continue;
        std::sort(b.items.begin(), b.items.end(),
                  [](const Batch::Item& a, const Batch::Item& c) { return a.depth < c.depth; });
        b.nearest = b.items.front().depth;
    }
    DrawBatches(env);
    DrawInstanced(scene, camera, frustum, env, false);

    // The sky only where nothing solid was drawn.
    if (camera.clearFlags == CameraClear::Sky) DrawSky(camera, env, sun);

    // Transparent meshes back to front, without writing depth.
    if (!transparent.empty()) {
        std::sort(
            transparent.begin(), transparent.end(),
            [](const TransparentItem& a, const TransparentItem& b) { return a.depth > b.depth; });
        glUseProgram(mesh.id);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        upload.clear();
        for (const TransparentItem& t : transparent) upload.push_back(t.data);
        glBindBuffer(GL_ARRAY_BUFFER, transparentBuffer);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(upload.size() * sizeof(gl::InstanceData)),
                     upload.data(), GL_STREAM_DRAW);
        // Neighbours in the sorted order that share mesh, texture and state go in one draw
        // (a field of blob shadows, a row of windows).
        for (std::size_t i = 0; i < transparent.size();) {
            const TransparentItem& t = transparent[i];
            std::size_t end = i + 1;
            while (end < transparent.size() && transparent[end].mesh == t.mesh &&
                   transparent[end].texture == t.texture && transparent[end].flags == t.flags)
                ++end;
            const auto count = static_cast<GLsizei>(end - i);
            SetBatchState(t.flags, t.texture, env);
            glBindVertexArray(t.mesh->vao);
            gl::BindInstances(transparentBuffer, i);
            glDrawElementsInstanced(GL_TRIANGLES, t.mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                    count);
            ++stats.drawCalls;
            stats.objectsDrawn += count;
            stats.triangles += t.triangles * count;
            stats.vertices += t.vertices * count;
            i = end;
        }
        DrawInstanced(scene, camera, frustum, env, true);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    } else {
        DrawInstanced(scene, camera, frustum, env, true);
    }
    glBindVertexArray(0);
    DrawParticles(scene, camera, env);
}

void Renderer::Impl::DrawBatches(const Environment& env) {
    // One upload for every batch, then one instanced draw each.
    std::vector<Batch*> order;
    for (Batch& b : batches)
        if (!b.items.empty()) order.push_back(&b);
    std::sort(order.begin(), order.end(),
              [](const Batch* a, const Batch* b) { return a->nearest < b->nearest; });
    upload.clear();
    for (Batch* b : order)
        for (const Batch::Item& item : b->items) upload.push_back(item.data);
    if (upload.empty()) return;
    // Fresh storage each time: the GL may still be drawing from the last frame's.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload.size() * sizeof(gl::InstanceData)),
                 upload.data(), GL_STREAM_DRAW);
    std::size_t first = 0;
    for (Batch* b : order) {
        SetBatchState(b->flags, b->texture, env);
        glBindVertexArray(b->mesh->vao);
        gl::BindInstances(instanceBuffer, first);
        glDrawElementsInstanced(GL_TRIANGLES, b->mesh->indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(b->items.size()));
        first += b->items.size();
        ++stats.drawCalls;
        stats.objectsDrawn += static_cast<int>(b->items.size());
        stats.triangles += b->triangles * static_cast<long>(b->items.size());
        stats.vertices += b->vertices * static_cast<long>(b->items.size());
    }
}

void Renderer::Impl::DrawInstanced(RenderScene& scene, Camera& camera, const Frustum& frustum,
                                   const Environment& env, bool transparentPass) {
    const Vec3 eye = camera.transform().position();
    bool begun = false;
    for (InstancedMeshRenderer* r : scene.instancedRenderers) {
        if (!r->isActiveAndEnabled() || r->material.transparent != transparentPass) continue;
        if (r->instanceCount() == 0) continue;
        const int layer = r->gameObject().layer();
        if (!(camera.cullingMask & (1u << (layer & 31)))) continue;
        const MeshHandle& meshHandle = r->resolvedMesh();
        const gl::MeshCache::Entry* gpu = meshes.Get(meshHandle);
        if (!gpu) continue;
        const Mat4& model = r->transform().localToWorld();
        const Bounds world = r->localBounds().Transformed(model);
        const Vec3 centre = world.center();
        const float radius = world.radius();
        if (glm::length(centre - eye) - radius > camera.CullDistance(layer) ||
            !frustum.Sees(centre, radius)) {
            stats.objectsCulled += static_cast<int>(r->instanceCount());
            continue;
        }
        InstancedEntry& entry = instanced[r];
        // Placements are baked into world space, so a moved list is uploaded again.
        if (entry.version != r->version() || entry.world != model) {
            if (!entry.buffer) glGenBuffers(1, &entry.buffer);
            std::vector<gl::InstanceData> data(r->instanceCount());
            const auto& colors = r->instanceColors();
            for (std::size_t i = 0; i < data.size(); ++i) {
                data[i].model = model * r->instances()[i];
                if (i < colors.size()) data[i].color = colors[i].ToVec4();
            }
            glBindBuffer(GL_ARRAY_BUFFER, entry.buffer);
            glBufferData(GL_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(data.size() * sizeof(gl::InstanceData)),
                         data.data(), GL_STATIC_DRAW);
            entry.version = r->version();
            entry.count = data.size();
            entry.world = model;
        }
        if (!begun) {
            glUseProgram(mesh.id);
            begun = true;
        }
        const Material& mat = r->material;
        SetBatchState(FlagsOf(mat), mat.ResolveTexture(), env);
        glUniform4f(mesh.tint, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
        glUniform4f(mesh.uvTransform, mat.textureOffset.x, mat.textureOffset.y, mat.textureScale.x,
                    mat.textureScale.y);
        glBindVertexArray(gpu->vao);
        gl::BindInstances(entry.buffer, 0);
        glDrawElementsInstanced(GL_TRIANGLES, gpu->indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(entry.count));
        ++stats.drawCalls;
        stats.objectsDrawn += static_cast<int>(entry.count);
        stats.triangles += static_cast<long>(meshHandle->triangleCount() * entry.count);
        stats.vertices += static_cast<long>(meshHandle->vertices.size() * entry.count);
    }
    if (begun) {
        glUniform4f(mesh.tint, 1, 1, 1, 1);
        glUniform4f(mesh.uvTransform, 0, 0, 1, 1);
    }
}

void Renderer::Impl::DrawSky(const Camera& camera, const Environment& env, const Light* sun) {
    glUseProgram(sky.id);
    const Mat4 rotationOnly = glm::inverse(glm::mat4_cast(camera.transform().rotation()));
    const Mat4 inverse = glm::inverse(camera.projectionMatrix() * rotationOnly);
    glUniformMatrix4fv(sky.inverseViewProjection, 1, GL_FALSE, &inverse[0][0]);
    const Vec3 top = Rgb(env.skyTop), horizon = Rgb(env.skyHorizon), below = Rgb(env.skyBelow);
    glUniform3fv(sky.top, 1, &top.x);
    glUniform3fv(sky.horizon, 1, &horizon.x);
    glUniform3fv(sky.below, 1, &below.x);
    const Vec3 toSun = sun ? -glm::normalize(sun->direction()) : Vec3(0, 1, 0);
    glUniform3fv(sky.toSun, 1, &toSun.x);
    glUniform4f(sky.glow, env.sunGlow.r, env.sunGlow.g, env.sunGlow.b, sun ? env.sunGlow.a : 0.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++stats.drawCalls;
}

void Renderer::Impl::DrawParticles(RenderScene& scene, const Camera& camera,
                                   const Environment& env) {
    particleVertices[0].clear();
    particleVertices[1].clear();
    const Vec3 eye = camera.transform().position();
    const Vec3 right = camera.transform().right(), up = camera.transform().up();
    for (const ParticleEmitter* e : scene.particleEmitters) {
        if (!e->isActiveAndEnabled() || e->particles().empty()) continue;
        const int layer = e->gameObject().layer();
        if (!(camera.cullingMask & (1u << (layer & 31)))) continue;
        std::vector<ParticleVertex>& out = particleVertices[e->additive ? 1 : 0];
        for (const Particle& p : e->particles()) {
            const Vec3 pos = e->WorldPosition(p);
            const Color c = e->ColorOf(p);
            if (c.a <= 0.002f) continue;
            const Vec4 color = c.ToVec4();
            const float half = e->SizeOf(p) * 0.5f;
            if (e->stretch > 0) {
                const Vec3 tail = pos - e->WorldVelocity(p) * e->stretch;
                Vec3 side = glm::cross(tail - pos, pos - eye);
                const float len = glm::length(side);
                side = len > 1e-6f ? side / len * half : right * half;
                out.push_back({pos + side, color, {1, 0}});
                out.push_back({pos - side, color, {-1, 0}});
                out.push_back({tail - side, color, {-1, 0}});
                out.push_back({tail + side, color, {1, 0}});
            } else {
                const Vec3 r = right * half, u = up * half;
                out.push_back({pos - r - u, color, {-1, -1}});
                out.push_back({pos + r - u, color, {1, -1}});
                out.push_back({pos + r + u, color, {1, 1}});
                out.push_back({pos - r + u, color, {-1, 1}});
            }
        }
    }
    const std::size_t blendedQuads = particleVertices[0].size() / 4;
    const std::size_t quads = blendedQuads + particleVertices[1].size() / 4;
    stats.particles += static_cast<int>(quads);
    if (quads == 0) return;
    glUseProgram(particle.id);
    const Mat4 viewProjection = camera.viewProjectionMatrix();
    glUniformMatrix4fv(particle.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
    glUniform3fv(particle.cameraPosition, 1, &eye.x);
    glUniform4f(particle.fog, env.fogStart, env.fogEnd, env.fogDensity,
                static_cast<float>(env.fogMode));
    const Vec3 fogColor = Rgb(env.EffectiveFogColor());
    glUniform3fv(particle.fogColor, 1, &fogColor.x);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    std::vector<ParticleVertex>& all = particleVertices[0];
    all.insert(all.end(), particleVertices[1].begin(), particleVertices[1].end());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(all.size() * sizeof(ParticleVertex)),
                 all.data(), GL_STREAM_DRAW);
    if (quads > particleQuadCapacity) {
        particleQuadCapacity = std::max<std::size_t>(quads * 2, 4096);
        gl::UploadQuadIndices(particleQuadCapacity);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    if (blendedQuads > 0) {
        glUniform1f(particle.additive, 0);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(blendedQuads * 6), GL_UNSIGNED_INT,
                       nullptr);
        ++stats.drawCalls;
    }
    if (quads > blendedQuads) {
        glUniform1f(particle.additive, 1);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((quads - blendedQuads) * 6),
                       GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(blendedQuads * 6 * sizeof(std::uint32_t)));
        ++stats.drawCalls;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

void Renderer::Impl::MotionBlur(const Environment& env, Vec2 drawable) {
    if (!env.motionBlur || env.motionBlurAmount <= 0) {
        blurValid = false;
        return;
    }
    const GLsizei w = static_cast<GLsizei>(drawable.x), h = static_cast<GLsizei>(drawable.y);
    glActiveTexture(GL_TEXTURE0);
    if (!blurTexture || blurSize != drawable) {
        if (!blurTexture) glGenTextures(1, &blurTexture);
        glBindTexture(GL_TEXTURE_2D, blurTexture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, w, h, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        blurSize = drawable;
        blurValid = false;
    }
    glBindTexture(GL_TEXTURE_2D, blurTexture);
    if (blurValid) {
        // The trail: the previous frame laid over this one.
        glUseProgram(blit.id);
        glUniform1i(blit.texture, 0);
        glUniform1f(blit.alpha, std::clamp(env.motionBlurAmount, 0.0f, 0.95f));
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisable(GL_BLEND);
        ++stats.drawCalls;
    }
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    blurValid = true;
}

Bitmap Renderer::ReadPixels() const {
    const Vec2 size = impl_->window->drawableSize();
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    Bitmap out(w, h);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL rows run bottom up; pictures top down. The frame is opaque whatever the buffer holds.
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = &rows[static_cast<std::size_t>(h - 1 - y) * w * 4];
        std::uint8_t* dst = &out.rgba[static_cast<std::size_t>(y) * w * 4];
        std::copy(src, src + static_cast<std::size_t>(w) * 4, dst);
        for (int x = 0; x < w; ++x) dst[x * 4 + 3] = 255;
    }
    return out;
}

bool Renderer::SaveScreenshot(const std::string& path, std::string* error) const {
    return SavePng(ReadPixels(), path, error);
}

void Renderer::RequestScreenshot(const std::string& path) {
    impl_->pendingScreenshot = path;
}
bool Renderer::screenshotPending() const {
    return !impl_->pendingScreenshot.empty();
}

}  // namespace engine
