/*
 * Draws a world's cameras and then its UI through OpenGL, gathering placements so that few draw
 * calls are needed. For each enabled camera, Collect culls objects and hands the survivors to
 * Place, which picks a level of detail and files them in a batch or the transparent list.
 * DrawBatches, the sky, the transparent meshes and the particles follow in that order, and the
 * transparent pass relies on uniforms DrawBatches has set. Impostor pictures are requested while
 * one frame is collected and captured before the next is drawn. Impl's methods need the renderer's
 * context current, except Present, which runs in the window's second one.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unordered_map>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/log.h"
#include "platform/render/camera.h"
#include "platform/render/driver_pages.h"
#include "platform/render/environment.h"
#include "platform/render/gl.h"
#include "platform/render/gpu_cache.h"
#include "platform/render/light.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particles.h"
#include "platform/render/shaders.h"
#include "platform/render/ui_draw.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/window.h"

namespace engine {

namespace {

// The locations hold nothing useful until Init has filled them. A uniform the linked program lacks
// gets -1, which glUniform calls ignore, so the plain and the textured program can share this
// struct.
struct MeshProgram {
    GLuint id = 0;
    GLint viewProjection, cameraPosition, toLight, lightColor, skyAmbient, groundAmbient, unlit,
        doubleSided, fog, fogColor, texture, tint, uvTransform;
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

struct ImpostorProgram {
    GLuint id = 0;
    GLint viewProjection, cameraPosition, rect, albedo, normals, toLight, lightColor, skyAmbient,
        groundAmbient, unlit, fog, fogColor;
};

struct CaptureProgram {
    GLuint id = 0;
    GLint projection;
};

// A mesh's far stand-in: its picture from the -z side in colour and in facet normals.
struct Impostor {
    // A zero albedo means there is no picture: ImpostorOf tests it, and DeleteImpostor sets it.
    GLuint albedo = 0, normals = 0;
    Vec3 rect{0, 0, 0};  // half width, bottom and top in the mesh's space
    // The mesh version the picture was taken of; when the mesh has moved on, ImpostorOf asks for a
    // new one.
    std::uint64_t version = 0;
    // Weak, so that a picture does not keep its mesh alive; Render's sweep frees the picture once
    // the mesh is gone.
    std::weak_ptr<Mesh> mesh;
};
constexpr int kImpostorHeight = 128;  // pixels of the picture, tall enough for 200 m and beyond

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
    // The multiplier spreads small consecutive ids over the 64 bits. A collision costs time but
    // not correctness, since the map still compares the whole key.
    std::size_t operator()(const BatchKey& k) const {
        return std::hash<std::uint64_t>()(k.mesh * 0x9E3779B97F4A7C15ull ^ k.texture * 31 ^
                                          k.flags);
    }
};
// The bits are part of the batch key, so placements that differ in one of them are drawn apart.
// kImpostor separates the far pictures of a mesh from its near geometry, which has the same mesh
// id.
enum BatchFlags : std::uint8_t { kUnlit = 1, kDoubleSided = 2, kNoFog = 4, kImpostor = 8 };

// Placements drawn in one instanced call: of one mesh (or one mesh's impostor), texture and
// state. Sorted near to far by keys, so the placements themselves are not moved about.
struct Batch {
    // Place sets one of mesh and impostor and nulls the other. Both point into caches and are set
    // anew when a frame's first placement arrives, so they must not be read while data is empty.
    const gl::MeshCache::Entry* mesh = nullptr;
    const Impostor* impostor = nullptr;
    long triangles = 0;
    long vertices = 0;
    TextureHandle texture;
    std::uint8_t flags = 0;
    float nearest = 0;
    std::vector<gl::InstanceData> data;
    std::vector<std::pair<float, std::uint32_t>> order;  // depth, index into data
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

// Objects this small that lie wholly beyond the full fog show only fog colour, which the sky
// behind them has too (the fog takes the horizon's colour); the ground is left, as below the
// horizon the sky is another colour.
constexpr float kFogCullRadius = 50;

// A point p is on the inner side when dot(n, p) + d is not negative. With n of unit length the sum
// is the distance to the plane, which is what lets spheres be compared by radius.
struct Plane {
    Vec3 n;
    float d;
};

struct Frustum {
    Plane planes[6];
    // False when the sphere lies wholly behind one of the planes. A sphere near a corner can pass
    // although it is outside; that costs a draw, whereas the opposite mistake would make things
    // vanish.
    bool Sees(const Vec3& c, float r) const {
        for (const Plane& p : planes)
            if (glm::dot(p.n, c) + p.d < -r) return false;
        return true;
    }
    // True when the sphere is inside all six planes by its full radius. Collect uses it to skip
    // the test of single placements in a list that is wholly in view.
    bool Contains(const Vec3& c, float r) const {
        for (const Plane& p : planes)
            if (glm::dot(p.n, c) + p.d < r) return false;
        return true;
    }
};

// Reads the clip planes off a view-projection matrix. A point is in view when -w <= x <= w, and
// likewise for y and z, so the row sums and differences are the planes, already in world space.
// The depth pair assumes clip z from -w to w.
Frustum FrustumOf(const Mat4& m) {
    Frustum f;
    // GLM stores columns, so row i is picked out of the four columns one by one.
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    const Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    const Vec4 p[6] = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    for (int i = 0; i < 6; ++i) {
        const float len = glm::length(Vec3(p[i]));
        // Dividing all four numbers by the normal's length turns d into a true distance; without
        // it the radius tests would be off by that factor.
        f.planes[i] = {Vec3(p[i]) / len, p[i].w / len};
    }
    return f;
}

// The longest of the three axes, for growing a bounding sphere: scales of 1, 3 and 2 give 3. For
// rotation with scaling the grown sphere is sure to cover the object, if loosely.
float MaxScale(const Mat4& m) {
    return std::sqrt(std::max({glm::dot(Vec3(m[0]), Vec3(m[0])), glm::dot(Vec3(m[1]), Vec3(m[1])),
                               glm::dot(Vec3(m[2]), Vec3(m[2]))}));
}

// Fog is stored inverted, so a lit, single-sided, fogged material has flags of 0.
std::uint8_t FlagsOf(const Material& m) {
    return static_cast<std::uint8_t>((m.unlit ? kUnlit : 0) | (m.doubleSided ? kDoubleSided : 0) |
                                     (m.fog ? 0 : kNoFog));
}

gl::InstanceData InstanceOf(const Mat4& model, const Material& m) {
    gl::InstanceData d;
    d.model = model;
    d.color = m.color.ToVec4();
    // The offset goes in x and y and the scale in z and w, the same layout as the neutral 0, 0, 1,
    // 1 that Init gives uUvTransform.
    d.uv = Vec4(m.textureOffset, m.textureScale);
    return d;
}

// What one camera sees, for the placements it is asked about.
struct View {
    Vec3 eye{0, 0, 0};
    Vec3 forward{0, 0, 1};
    Frustum frustum;
    float fullFog = 0;  // small fogged objects beyond this are not drawn
    // Everything at full detail, seen or not: the first frame of a scene, so that the GL
    // prepares every program state while the scene is still loading.
    bool everything = false;
};

Vec3 Rgb(const Color& c) {
    return {c.r, c.g, c.b};
}

}  // namespace

// Holds the GL objects and the lists reused from frame to frame. It stays at one address for its
// whole life, which the presenter callback depends on, as it captures this.
struct Renderer::Impl {
    Window* window = nullptr;
    MeshProgram meshPlain, meshTextured;  // without and with a texture
    SkyProgram sky;
    ParticleProgram particle;
    BlitProgram blit;
    ImpostorProgram impostor;
    CaptureProgram capture;
    gl::MeshCache meshes;
    gl::TextureCache textures;
    UiPainter ui;
    // A vertex array without attributes, bound for the sky and the motion-blur trail, which draw
    // three vertices from no buffer.
    GLuint emptyVao = 0;
    GLuint instanceBuffer = 0;
    GLuint transparentBuffer = 0;
    GLuint particleVao = 0, particleVbo = 0, particleIbo = 0;
    // Quads the index buffer has room for; DrawParticles grows it and does not shrink it.
    std::size_t particleQuadCapacity = 0;
    GLuint blurTexture = 0;
    Vec2 blurSize{0, 0};
    bool blurValid = false;
    GLuint impostorVao = 0, impostorVbo = 0, impostorIbo = 0;
    GLuint captureInstance = 0;
    // The spheres that cull an instanced list's placements one by one (the placements' own
    // matrices and colours stay in the list: a forest's worth of copies would cost megabytes).
    struct Placed {
        Vec3 centre;
        float radius;
        float scale;
    };
    struct InstancedEntry {
        // Starts at ~0, which differs from the 0 a new InstancedMeshRenderer begins with, so a
        // fresh entry is filled on first use.
        std::uint64_t version = ~0ull;
        std::uint64_t meshId = 0, meshVersion = 0;
        Mat4 world{1.0f};  // the object's pose the placements were baked with
        std::vector<Placed> placed;
    };
    // Keyed by address, so an entry must go when its component does (OnComponentDestroyed): a
    // later component at the same address could otherwise match the old placements.
    std::unordered_map<const InstancedMeshRenderer*, InstancedEntry> instanced;
    // By mesh id. An unordered_map does not move its elements when it grows, so the pointers
    // ImpostorOf hands to batches survive later additions.
    std::unordered_map<std::uint64_t, Impostor> impostors;
    std::vector<MeshHandle> impostorsToCapture;

    // Batches are kept between frames with their vectors emptied, which saves allocating them
    // again. The map holds positions and not pointers, since the vector moves its elements when it
    // grows.
    std::unordered_map<BatchKey, std::size_t, BatchKeyHash> batchIndex;
    std::vector<Batch> batches;
    std::vector<TransparentItem> transparent;
    // Scratch for both instance uploads of a camera, the solid batches and then the transparent
    // meshes; glBufferData copies it, so it can be refilled straight after.
    std::vector<gl::InstanceData> upload;
    std::vector<ParticleVertex> particleVertices[2];  // blended, additive
    RenderStats stats;
    std::string pendingScreenshot;
    int frame = 0;
    int scenesWarmed = -1;  // the scene loads whose first frame drew everything
    bool warming = false;   // drawing everything: one placement of each batch is enough
    bool softwareGl = false;
    // The end of the last frame: the next waits for it, so frames in flight stay few.
    GLsync lastFrame = nullptr;
    bool programsWarmed = false;
    // Presenting a frame later: each frame is drawn into one of two pictures of the renderer's
    // own (colour, and one depth buffer for both); the window's swap shows the one drawn the frame
    // before, copied from the window's second context (Window::SetPresenter), and only then hands
    // the frame just binned to the driver's raster threads. So the swap waits for the earlier
    // frame, which the raster threads finished while this one was worked out and binned.
    bool frameLater = false;
    struct FrameTarget {
        GLuint fbo = 0, color = 0;
        Vec2 size{0, 0};
    };
    FrameTarget targets[2];
    // One depth buffer for both: a frame's depth is done with once it is drawn.
    GLuint targetDepth = 0;
    Vec2 targetDepthSize{0, 0};
    int drawing = 0;      // the target of the frame being drawn (or last drawn)
    int framesDrawn = 0;  // into the targets
    BlitProgram present;
    // Framebuffer 0 is the window's own. Code that binds another framebuffer comes back through
    // this, so it need not know how frames are presented.
    GLuint drawFramebuffer() const { return frameLater ? targets[drawing].fbo : 0; }
    bool StartPresentingFrameLater(std::string* error);
    void BeginFrameTarget(Vec2 drawable);
    void Present();  // with the window's second context current

    // Needs the GL context current. The checks against 0 matter because Init can fail halfway, and
    // Create then destroys an Impl that is only partly filled.
    ~Impl() {
        for (const MeshProgram* p : {&meshPlain, &meshTextured})
            if (p->id) glDeleteProgram(p->id);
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
        if (lastFrame) glDeleteSync(lastFrame);
        if (impostor.id) glDeleteProgram(impostor.id);
        if (capture.id) glDeleteProgram(capture.id);
        if (impostorVao) glDeleteVertexArrays(1, &impostorVao);
        if (impostorVbo) glDeleteBuffers(1, &impostorVbo);
        if (impostorIbo) glDeleteBuffers(1, &impostorIbo);
        if (captureInstance) glDeleteBuffers(1, &captureInstance);
        for (auto& [id, i] : impostors) DeleteImpostor(i);
        // The callback reads targets and present through this Impl, so it is withdrawn before they
        // are deleted.
        if (frameLater) window->ClearPresenter();
        for (FrameTarget& t : targets) DeleteFrameTarget(t);
        if (targetDepth) glDeleteRenderbuffers(1, &targetDepth);
        if (present.id) glDeleteProgram(present.id);
    }

    static void DeleteFrameTarget(FrameTarget& t) {
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.color) glDeleteTextures(1, &t.color);
        // Back to the empty state, so a second call does nothing and BeginFrameTarget sees that
        // the target has to be made again.
        t = FrameTarget{};
    }

    static void DeleteImpostor(Impostor& i) {
        if (i.albedo) glDeleteTextures(1, &i.albedo);
        if (i.normals) glDeleteTextures(1, &i.normals);
        i.albedo = i.normals = 0;
    }

    bool Init(const RendererOptions& options, std::string* error);
    void DrawCamera(Camera& camera, const Environment& env, const Light* sun, bool everything);
    void Collect(RenderScene& scene, const Camera& camera, const View& view);
    // One placement, at the level of detail for its distance; false when it is not drawn.
    bool Place(const MeshHandle& handle, float distance, float scale, float depth,
               const Material& mat, const TextureHandle& texture, const gl::InstanceData& data);
    Batch& BatchFor(const BatchKey& key);
    const InstancedEntry& Placements(const InstancedMeshRenderer& r, const Mesh& mesh,
                                     const Mat4& model);
    const Impostor* ImpostorOf(const MeshHandle& mesh);
    void CaptureImpostors();
    bool BuildImpostorPrograms(std::string* error);
    bool impostorsBroken = false;  // their programs would not build: meshes stand in
    bool Capture(Impostor& out, const MeshHandle& mesh);
    void DrawBatches(const Camera& camera, const Environment& env, const Light* sun);
    void DrawSky(const Camera& camera, const Environment& env, const Light* sun);
    void DrawParticles(RenderScene& scene, const Camera& camera, const Environment& env);
    void MotionBlur(const Environment& env, Vec2 drawable);
    // The previous frame laid over this one at `amount`, then this one kept for the next.
    void Trail(float amount, Vec2 drawable);
    void WarmUpPrograms(Vec2 drawable);
    // Software GL: hands back the compiler's code pages its last program builds touched.
    void ReleaseCompilerPages(const char* after);
    void SetBatchState(std::uint8_t flags, const TextureHandle& texture, const Environment& env);
};

// Made on the first impostor: a level without any keeps the memory a program costs.
bool Renderer::Impl::BuildImpostorPrograms(std::string* error) {
    auto u = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
    impostor.id =
        gl::BuildProgram("impostor", shaders::kImpostorVertex, shaders::kImpostorFragment, error);
    if (!impostor.id) return false;
    impostor.viewProjection = u(impostor.id, "uViewProjection");
    impostor.cameraPosition = u(impostor.id, "uCameraPosition");
    impostor.rect = u(impostor.id, "uRect");
    impostor.albedo = u(impostor.id, "uAlbedo");
    impostor.normals = u(impostor.id, "uNormals");
    impostor.toLight = u(impostor.id, "uToLight");
    impostor.lightColor = u(impostor.id, "uLightColor");
    impostor.skyAmbient = u(impostor.id, "uSkyAmbient");
    impostor.groundAmbient = u(impostor.id, "uGroundAmbient");
    impostor.unlit = u(impostor.id, "uUnlit");
    impostor.fog = u(impostor.id, "uFog");
    impostor.fogColor = u(impostor.id, "uFogColor");
    glUseProgram(impostor.id);
    // Colour is sampled from unit 0 and normals from unit 1; DrawBatches binds the textures to
    // match. glUniform writes to the program in use, hence the glUseProgram before.
    glUniform1i(impostor.albedo, 0);
    glUniform1i(impostor.normals, 1);
    capture.id = gl::BuildProgram("impostor capture", shaders::kImpostorCaptureVertex,
                                  shaders::kImpostorCaptureFragment, error);
    // The first program then stays in impostor.id, and the destructor deletes it. CaptureImpostors
    // marks impostors as broken, so neither is built again.
    if (!capture.id) return false;
    capture.projection = u(capture.id, "uProjection");
    return true;
}

// Builds the programs, the UI painter and the fixed buffers. It returns at the first failure and
// leaves the clean-up to Impl's destructor.
bool Renderer::Impl::Init(const RendererOptions& options, std::string* error) {
    auto u = [](GLuint p, const char* name) { return glGetUniformLocation(p, name); };
    const std::string texturedFragment = shaders::WithDefine(shaders::kMeshFragment, "TEXTURED");
    // Two programs from one source: TEXTURED is defined for the second, and SetBatchState chooses
    // by whether a batch has a texture.
    for (bool textured : {false, true}) {
        MeshProgram& p = textured ? meshTextured : meshPlain;
        p.id =
            gl::BuildProgram(textured ? "mesh (textured)" : "mesh", shaders::kMeshVertex,
                             textured ? texturedFragment.c_str() : shaders::kMeshFragment, error);
        if (!p.id) return false;
        p.viewProjection = u(p.id, "uViewProjection");
        p.cameraPosition = u(p.id, "uCameraPosition");
        p.toLight = u(p.id, "uToLight");
        p.lightColor = u(p.id, "uLightColor");
        p.skyAmbient = u(p.id, "uSkyAmbient");
        p.groundAmbient = u(p.id, "uGroundAmbient");
        p.unlit = u(p.id, "uUnlit");
        p.doubleSided = u(p.id, "uDoubleSided");
        p.fog = u(p.id, "uFog");
        p.fogColor = u(p.id, "uFogColor");
        p.texture = u(p.id, "uTexture");
        p.tint = u(p.id, "uTint");
        p.uvTransform = u(p.id, "uUvTransform");
        glUseProgram(p.id);
        // Neutral values, set once: the tint and the texture transform of a placement travel in
        // its InstanceData instead.
        glUniform4f(p.tint, 1, 1, 1, 1);
        glUniform4f(p.uvTransform, 0, 0, 1, 1);
        if (p.texture >= 0) glUniform1i(p.texture, 0);
    }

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
    // A vertex array records the buffer bound at each glVertexAttribPointer call, and the element
    // buffer bound while it is current. Binding particleVao later therefore brings back this
    // layout and particleIbo together.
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

    // The impostor quad: corners across (-1..1) and up (0..1), placed by each instance.
    glGenVertexArrays(1, &impostorVao);
    glGenBuffers(1, &impostorVbo);
    glGenBuffers(1, &impostorIbo);
    glBindVertexArray(impostorVao);
    const float corners[] = {-1, 0, 1, 0, 1, 1, -1, 1};
    glBindBuffer(GL_ARRAY_BUFFER, impostorVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof(corners), corners, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    // Six attributes, which matches four matrix columns, the colour and the uv vector of
    // InstanceData. A divisor of 1 moves them on once per instance and not per vertex.
    // BindInstances is called before the draws to say where in the buffer they start.
    for (GLuint i = 0; i < 6; ++i) {
        glEnableVertexAttribArray(gl::kFirstInstanceAttribute + i);
        glVertexAttribDivisor(gl::kFirstInstanceAttribute + i, 1);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impostorIbo);
    const std::uint32_t quad[] = {0, 1, 2, 0, 2, 3};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    // Unbound here so that a later element buffer binding is not recorded in the impostor's vertex
    // array.
    glBindVertexArray(0);
    // One plain placement for meshes drawn outside a batch (impostor captures).
    glGenBuffers(1, &captureInstance);
    glBindBuffer(GL_ARRAY_BUFFER, captureInstance);
    const gl::InstanceData one;
    glBufferData(GL_ARRAY_BUFFER, sizeof(one), &one, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // GL reports errors through a queue and not through return values, so one check at the end
    // covers the calls above.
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
    const std::string& gpu = window.glRenderer();
    // The names of Mesa's two software rasterisers, looked for in the renderer string the window
    // reports.
    impl->softwareGl =
        gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos;
#if defined(__GLIBC__)
    // Software GL bins every frame into large blocks it frees again; keeping that memory
    // (instead of handing it back and faulting it in anew) saves a millisecond or two a frame.
    if (impl->softwareGl) {
        // Blocks under 32 MB now come from the heap instead of mappings of their own, and up to
        // 512 MB free at its top stays with the process. Both settings hold for the whole process
        // and not just for the GL.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 512 * 1024 * 1024);
    }
#endif
    if (!impl->Init(options, error)) return nullptr;
    // FrameLater asks for it outright. Auto takes it when a software GL draws to a window that is
    // not offscreen and whose switchFlushes() is false. A start that fails is logged and the
    // renderer goes on, drawing straight to the window.
    const bool frameLater = options.presentation == Presentation::FrameLater ||
                            (options.presentation == Presentation::Auto && impl->softwareGl &&
                             !window.offscreen() && !window.switchFlushes());
    if (frameLater) {
        std::string why;
        if (impl->StartPresentingFrameLater(&why))
            Log().info("frames are shown a frame after they are drawn");
        else
            Log().info("frames are shown as they are drawn: {}", why);
    }
    impl->ReleaseCompilerPages("set up");
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here and not in the header, as the unique_ptr needs the complete Impl to delete it.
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

// Gives the cameras the window's size before the frame's own code may ask them for rays or
// rectangles. It is in window units; Render turns rectangles into pixels with pixelScale.
void Renderer::BeginFrame(World& world) {
    const Vec2 size = impl_->window->size();
    for (Camera* c : RenderScene::Of(world).cameras) c->SetScreenSize(size);
}

void Renderer::OnComponentDestroyed(Component* c) {
    // Keys are compared by address only: a destroyed instanced renderer's placements go.
    for (auto it = impl_->instanced.begin(); it != impl_->instanced.end(); ++it)
        if (static_cast<const Component*>(it->first) == c) {
            // The erase invalidates the iterator, so the loop has to end here. For a component
            // that is not in the map the loop runs out and changes nothing.
            impl_->instanced.erase(it);
            return;
        }
}

// Sets what may differ from one batch to the next: program, lighting flags, culling, fog and
// texture. Camera and light uniforms must be in place already, and unit 0 must be the active
// texture unit. Depth and blending are left to the caller.
void Renderer::Impl::SetBatchState(std::uint8_t flags, const TextureHandle& texture,
                                   const Environment& env) {
    const MeshProgram& mesh = texture ? meshTextured : meshPlain;
    glUseProgram(mesh.id);
    glUniform1f(mesh.unlit, (flags & kUnlit) ? 1.0f : 0.0f);
    glUniform1f(mesh.doubleSided, (flags & kDoubleSided) ? 1.0f : 0.0f);
    if (flags & kDoubleSided)
        glDisable(GL_CULL_FACE);
    else
        glEnable(GL_CULL_FACE);
    // kNoFog is sent as fog mode 0, whatever mode the environment has.
    const float fogMode = (flags & kNoFog) ? 0.0f : static_cast<float>(env.fogMode);
    glUniform4f(mesh.fog, env.fogStart, env.fogEnd, env.fogDensity, fogMode);
    if (texture) glBindTexture(GL_TEXTURE_2D, textures.Get(texture));
}

// Draws one frame and leaves it for the window's swap. The statistics start afresh here and
// describe this frame once it returns.
void Renderer::Render(World& world) {
    Impl& m = *impl_;
    const auto started = std::chrono::steady_clock::now();
    m.stats = RenderStats{};
    RenderScene& scene = RenderScene::Of(world);
    const Environment& env = scene.environment;
    const Vec2 drawable = m.window->drawableSize();
    const Vec2 windowSize = m.window->size();
    const float pixelScale = m.window->pixelScale();

    // The brightest enabled light is the sun.
    const Light* sun = nullptr;
    // The comparison is strict, so of two equally bright lights the one listed first stays the
    // sun.
    for (const Light* l : scene.lights)
        if (l->isActiveAndEnabled() && (!sun || l->intensity > sun->intensity)) sun = l;

    std::vector<Camera*> cameras;
    for (Camera* c : scene.cameras)
        if (c->isActiveAndEnabled()) cameras.push_back(c);
    // Lower depth is drawn first, so higher ones end up on top. The sort is stable, so cameras of
    // equal depth keep the scene's order and do not swap from frame to frame.
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    auto drawCameras = [&](bool everything) {
        // glClear obeys the scissor and the write masks, so both are opened first; a depth mask
        // left off by an earlier pass would leave old depth behind.
        glViewport(0, 0, static_cast<GLsizei>(drawable.x), static_cast<GLsizei>(drawable.y));
        glDisable(GL_SCISSOR_TEST);
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        const Color horizon = env.skyHorizon;
        glClearColor(horizon.r, horizon.g, horizon.b, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (Camera* c : cameras) {
            c->SetScreenSize(windowSize);
            const Rect r = c->pixelRect();
            const GLint x = static_cast<GLint>(std::lround(r.x * pixelScale));
            // Camera rectangles count from the top and GL from the bottom. In a window 400 high at
            // pixel scale 2 (800 pixels), a rectangle at y 0 with height 200 gives 800 - 200 * 2 =
            // 400, the upper half.
            const GLint y =
                static_cast<GLint>(std::lround(drawable.y - (r.y + r.height) * pixelScale));
            const GLsizei w = static_cast<GLsizei>(std::lround(r.width * pixelScale));
            const GLsizei h = static_cast<GLsizei>(std::lround(r.height * pixelScale));
            if (w <= 0 || h <= 0) continue;
            glViewport(x, y, w, h);
            // The viewport does not limit glClear, but the scissor does: without it a camera's
            // clear would wipe what other cameras have drawn.
            glEnable(GL_SCISSOR_TEST);
            glScissor(x, y, w, h);
            m.DrawCamera(*c, env, sun, everything);
            glDisable(GL_SCISSOR_TEST);
            ++m.stats.cameras;
        }
    };

    // Binds the framebuffer the rest of the frame draws into. It comes before the captures, which
    // end by binding that same one again.
    if (m.frameLater) m.BeginFrameTarget(drawable);
    // Impostors the last frame asked for, before anything of this frame is drawn.
    m.CaptureImpostors();
    if (!m.programsWarmed) m.WarmUpPrograms(drawable);
    // The first frame of a scene first draws all of it, unseen (the frame is cleared again):
    // software GL prepares its programs for each new state and uploads each mesh then, not
    // when the thing first comes into view.
    if (world.scenes().loadsCompleted() != m.scenesWarmed) {
        m.scenesWarmed = world.scenes().loadsCompleted();
        drawCameras(true);
        // The unseen pass must not count, so its statistics are thrown away.
        m.stats = RenderStats{};
        m.ReleaseCompilerPages("a scene's first frame");
    }
    drawCameras(false);
    // Cameras may have left a smaller viewport, and the blur and the UI cover the whole picture.
    glViewport(0, 0, static_cast<GLsizei>(drawable.x), static_cast<GLsizei>(drawable.y));
    // Before the UI, so pages and text are neither blurred nor kept in the picture that forms the
    // next frame's trail.
    m.MotionBlur(env, drawable);

    if (drawUI)
        if (UISystem* ui = world.Get<UISystem>())
            m.ui.Draw(ui->drawList(), drawable, pixelScale, m.textures, m.stats);

    // Programs for new states (a station, the weather) are built as they come into view.
    if (m.frame % 600 == 599) m.ReleaseCompilerPages("");
    if (++m.frame % 120 == 0) {
        // Run every 120 frames, after drawing. Batches still hold pointers into these caches, but
        // the next Collect empties them and Place sets the pointers again before they are read.
        m.meshes.Sweep();
        m.textures.Sweep();
        for (auto it = m.impostors.begin(); it != m.impostors.end();) {
            if (it->second.mesh.expired()) {
                Impl::DeleteImpostor(it->second);
                it = m.impostors.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Taken after the UI, so it is in the picture. The request is cleared whether or not the file
    // could be written, so a bad path is tried once.
    if (!m.pendingScreenshot.empty()) {
        std::string error;
        if (SaveScreenshot(m.pendingScreenshot, &error))
            Log().info("screenshot written to {}", m.pendingScreenshot);
        else
            Log().error("{}", error);
        m.pendingScreenshot.clear();
    }
    // Software GL queues whole frames of binned triangles behind the caller's back, tens of
    // megabytes each: no more than this frame and the last are kept in flight. Presenting a
    // frame later, the swap waits for the last, and a fence here would hand this one over
    // before the swap (which would then wait for it too).
    if (!m.frameLater) {
        if (m.lastFrame) {
            // Waits for the frame before this one, for at most a second (a billion nanoseconds).
            // The flag flushes pending commands, without which the wait might run its full length.
            glClientWaitSync(m.lastFrame, GL_SYNC_FLUSH_COMMANDS_BIT, 1'000'000'000);
            glDeleteSync(m.lastFrame);
        }
        m.lastFrame = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
    // Time spent in this function, including any wait on the fence above; it is not the time the
    // GL takes to draw.
    m.stats.cpuMilliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started)
            .count();
}

// Draws one camera into the viewport and scissor Render has set. Solids come first, so their depth
// can hide parts of the passes that follow.
void Renderer::Impl::DrawCamera(Camera& camera, const Environment& env, const Light* sun,
                                bool everything) {
    switch (camera.clearFlags) {
        case CameraClear::Sky:
            // Colour is left alone, as DrawSky later fills what the solids leave open.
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
    View view;
    view.frustum = FrustumOf(camera.viewProjectionMatrix());
    view.eye = camera.transform().position();
    view.forward = camera.transform().forward();
    // Fully fogged things vanish into the sky only where the sky is behind them.
    view.fullFog = camera.clearFlags == CameraClear::Sky && env.fogUsesHorizon
                       ? env.FullFogDistance()
                       : std::numeric_limits<float>::infinity();
    view.everything = everything;
    Collect(scene, camera, view);
    DrawBatches(camera, env, sun);

    // The sky only where nothing solid was drawn.
    if (camera.clearFlags == CameraClear::Sky) DrawSky(camera, env, sun);

    // Transparent meshes back to front, without writing depth.
    if (!transparent.empty()) {
        std::sort(
            transparent.begin(), transparent.end(),
            [](const TransparentItem& a, const TransparentItem& b) { return a.depth > b.depth; });
        glEnable(GL_BLEND);
        // The alpha channel has factors of its own: half-transparent over opaque gives 0.5 + 1 *
        // 0.5 = 1, where the colour's factors would give 0.75 and leave the picture itself
        // see-through.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        // Filled in sorted order, so an item's index is also its place in the buffer, which
        // BindInstances uses below.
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
            // Just neighbours are joined: pulling in a matching item from further on would draw it
            // before things that lie behind it.
            std::size_t end = i + 1;
            while (end < transparent.size() && transparent[end].mesh == t.mesh &&
                   transparent[end].texture == t.texture && transparent[end].flags == t.flags)
                ++end;
            const auto count = static_cast<GLsizei>(end - i);
            SetBatchState(t.flags, t.texture, env);
            glBindVertexArray(t.mesh->vao);
            gl::BindInstances(transparentBuffer, i);
            glDrawElementsInstanced(GL_TRIANGLES, t.mesh->indexCount, t.mesh->indexType, nullptr,
                                    count);
            ++stats.drawCalls;
            stats.objectsDrawn += count;
            stats.triangles += t.triangles * count;
            stats.vertices += t.vertices * count;
            i = end;
        }
        // Writing depth is switched on again because the next camera's depth clear has no effect
        // without it.
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
    }
    glBindVertexArray(0);
    DrawParticles(scene, camera, env);
}

// Finds the key's batch or adds an empty one. The reference holds until another key is added,
// which may move the batches, so it is not to be stored.
Batch& Renderer::Impl::BatchFor(const BatchKey& key) {
    auto [it, added] = batchIndex.try_emplace(key, batches.size());
    if (added) batches.emplace_back();
    return batches[it->second];
}

// The distance decides, in this order: not drawn, an impostor, a cheaper mesh, or full detail. The
// depth is kept just for sorting. Collect passes a negative distance while warming, which gets the
// impostor requested and the mesh drawn in full.
bool Renderer::Impl::Place(const MeshHandle& handle, float distance, float scale, float depth,
                           const Material& mat, const TextureHandle& texture,
                           const gl::InstanceData& data) {
    const Mesh* base = handle.get();
    // A drawDistance of 0 means no limit. A mesh's distances are meant for scale 1 and grow with
    // the object: 300 on an object of scale 2 reaches 600.
    if (base->drawDistance > 0 && distance > base->drawDistance * scale) return false;
    if (distance < 0) ImpostorOf(handle);  // drawn near now, but ready for when it is far
    // Far away a picture on a quad; textured and see-through meshes keep their shapes.
    if (base->impostorDistance > 0 && distance > base->impostorDistance * scale && !texture &&
        !mat.transparent)
        if (const Impostor* imp = ImpostorOf(handle)) {
            const BatchKey key{base->id(), 0, static_cast<std::uint8_t>(FlagsOf(mat) | kImpostor)};
            Batch& b = BatchFor(key);
            b.mesh = nullptr;
            b.impostor = imp;
            b.triangles = 2;
            b.vertices = 4;
            b.texture = nullptr;
            b.flags = key.flags;
            // The index is the size before the push, so this line has to come before the next one.
            b.order.emplace_back(depth, static_cast<std::uint32_t>(b.data.size()));
            b.data.push_back(data);
            return true;
        }
    // The cheaper stand-in far away, scaled with the object.
    const Mesh* drawn = base;
    const MeshHandle* drawnHandle = &handle;
    while (drawn->lowDetail && distance > drawn->lowDetailDistance * scale) {
        drawnHandle = &drawn->lowDetail;
        drawn = drawn->lowDetail.get();
    }
    const gl::MeshCache::Entry* gpu = meshes.Get(*drawnHandle);
    // Nothing to draw on the GPU side; the caller counts the object as culled.
    if (!gpu) return false;
    if (mat.transparent) {
        // Kept out of the batches, since transparent items must be sorted among each other across
        // meshes and textures.
        transparent.push_back({depth, gpu, static_cast<long>(drawn->triangleCount()),
                               static_cast<long>(drawn->vertexCount()), texture, FlagsOf(mat),
                               data});
        return true;
    }
    // The id of the mesh that will be drawn, so placements at different levels of detail fall into
    // different batches.
    const BatchKey key{drawn->id(), texture ? texture->id() : 0, FlagsOf(mat)};
    Batch& b = BatchFor(key);
    // One placement is enough to upload the mesh and have its program state prepared, which is the
    // point of warming.
    if (warming && !b.data.empty()) return true;
    b.mesh = gpu;
    b.impostor = nullptr;
    b.triangles = static_cast<long>(drawn->triangleCount());
    b.vertices = static_cast<long>(drawn->vertexCount());
    b.texture = texture;
    b.flags = key.flags;
    b.order.emplace_back(depth, static_cast<std::uint32_t>(b.data.size()));
    b.data.push_back(data);
    return true;
}

// Returns the list's culling spheres in world space and rebuilds them when the placements, the
// object's pose or the mesh has changed. A forest that stands still costs one comparison a camera.
const Renderer::Impl::InstancedEntry& Renderer::Impl::Placements(const InstancedMeshRenderer& r,
                                                                 const Mesh& m, const Mat4& model) {
    InstancedEntry& e = instanced[&r];
    if (e.version == r.version() && e.world == model && e.meshId == m.id() &&
        e.meshVersion == m.version())
        return e;
    e.version = r.version();
    e.world = model;
    e.meshId = m.id();
    e.meshVersion = m.version();
    e.placed.clear();
    e.placed.reserve(r.instanceCount());
    const Vec3 centre = m.bounds().center();
    const float radius = m.bounds().radius();
    for (std::size_t i = 0; i < r.instanceCount(); ++i) {
        // Entry i must go with instances()[i]: Collect pairs them by index when it builds the
        // matrix and colour of a placement that passes. Skipping an entry here would shift the
        // rest.
        const Mat4 placement = model * r.instances()[i];
        Placed p;
        p.centre = Vec3(placement * Vec4(centre, 1));
        p.scale = MaxScale(placement);
        p.radius = radius * p.scale;
        e.placed.push_back(p);
    }
    return e;
}

// Fills the batches and the transparent list for one camera. The lists are emptied first, so
// DrawBatches and the transparent pass have to run before the next camera is collected.
void Renderer::Impl::Collect(RenderScene& scene, const Camera& camera, const View& view) {
    // Batches of meshes long gone pile up over many scene loads; start the list afresh then.
    if (batches.size() > 4096) {
        // The map holds positions in the vector, so both are cleared together.
        batches.clear();
        batchIndex.clear();
    }
    for (Batch& b : batches) {
        b.data.clear();
        b.order.clear();
    }
    transparent.clear();
    warming = view.everything;
    // Measured to the nearest point of the sphere, so that nothing goes while part of it is in
    // range. With full fog at 280, an object of radius 10 at 300 has its nearest point at 290 and
    // is dropped; at 285 it is drawn.
    auto beyond = [&](float distance, float radius, float cull, bool fog) {
        if (view.everything) return false;
        const float nearest = distance - radius;
        return nearest > cull || (fog && radius < kFogCullRadius && nearest > view.fullFog);
    };
    auto sees = [&](const Vec3& centre, float radius) {
        return view.everything || view.frustum.Sees(centre, radius);
    };
    // Close up when everything is drawn: each mesh at full detail, its impostor made ready.
    auto distanceOf = [&](const Mesh& mesh, const Vec3& centre) {
        if (!view.everything) return glm::length(centre - view.eye);
        return mesh.impostorDistance > 0 ? -1.0f : 0.0f;
    };

    for (MeshRenderer* r : scene.meshRenderers) {
        if (!r->isActiveAndEnabled()) continue;
        const int layer = r->gameObject().layer();
        // A shift by 32 or more is undefined, so the layer is wrapped: layer 33 tests bit 1.
        if (!(camera.cullingMask & (1u << (layer & 31)))) continue;
        const MeshHandle& meshHandle = r->resolvedMesh();
        if (!meshHandle) continue;
        const Mat4& model = r->transform().localToWorld();
        const Bounds& lb = meshHandle->bounds();
        // The centre is transformed but the radius only scaled, which is enough for a sphere,
        // however the object is turned.
        const Vec3 centre = Vec3(model * Vec4(lb.center(), 1));
        const float scale = MaxScale(model);
        const float radius = lb.radius() * scale;
        const float distance = distanceOf(*meshHandle, centre);
        const Material& mat = r->material;
        if (beyond(distance, radius, camera.CullDistance(layer), mat.fog) ||
            !sees(centre, radius)) {
            ++stats.objectsCulled;
            continue;
        }
        // Distance along the view direction, for sorting. The level of detail goes by the straight
        // distance instead, which does not change when the camera merely turns.
        const float depth = glm::dot(centre - view.eye, view.forward);
        if (Place(meshHandle, distance, scale, depth, mat, mat.ResolveTexture(),
                  InstanceOf(model, mat)))
            ++stats.objectsDrawn;
        else
            ++stats.objectsCulled;
    }

    // Instanced lists: culled as a whole first, then placement by placement, each at the
    // level of detail for its own distance.
    for (InstancedMeshRenderer* r : scene.instancedRenderers) {
        if (!r->isActiveAndEnabled() || r->instanceCount() == 0) continue;
        const int layer = r->gameObject().layer();
        if (!(camera.cullingMask & (1u << (layer & 31)))) continue;
        const MeshHandle& meshHandle = r->resolvedMesh();
        if (!meshHandle || meshHandle->triangleCount() == 0) continue;
        const Mat4& model = r->transform().localToWorld();
        const Bounds world = r->localBounds().Transformed(model);
        const Vec3 centre = world.center();
        const float radius = world.radius();
        const float cull = camera.CullDistance(layer);
        const Material& mat = r->material;
        const int count = static_cast<int>(r->instanceCount());
        // The fog test is left out for the list as a whole: its radius spans the placements and
        // says nothing of their size. The loop below applies it to each placement's own sphere.
        if (beyond(glm::length(centre - view.eye), radius, cull, false) || !sees(centre, radius)) {
            stats.objectsCulled += count;
            continue;
        }
        // With the whole list in view the frustum test can be skipped for its placements; the
        // distance tests still run.
        const bool inside = view.everything || view.frustum.Contains(centre, radius);
        const TextureHandle texture = mat.ResolveTexture();
        const Vec4 tint = mat.color.ToVec4();
        gl::InstanceData data;
        // The texture transform is the same for the whole list, so it is set once and the loop
        // fills in just matrix and colour.
        data.uv = Vec4(mat.textureOffset, mat.textureScale);
        const auto& placed = Placements(*r, *meshHandle, model).placed;
        const auto& colors = r->instanceColors();
        for (std::size_t i = 0; i < placed.size(); ++i) {
            const Placed& p = placed[i];
            const float distance = distanceOf(*meshHandle, p.centre);
            if (beyond(distance, p.radius, cull, mat.fog) ||
                (!inside && !view.frustum.Sees(p.centre, p.radius))) {
                ++stats.objectsCulled;
                continue;
            }
            // Worked out just for placements that pass, since the cached spheres hold no matrices.
            data.model = model * r->instances()[i];
            // A list without colours, or a placement past their end, counts as white and so shows
            // the material's colour.
            data.color = (i < colors.size() ? colors[i].ToVec4() : Vec4(1)) * tint;
            const float depth = glm::dot(p.centre - view.eye, view.forward);
            if (Place(meshHandle, distance, p.scale, depth, mat, texture, data))
                ++stats.objectsDrawn;
            else
                ++stats.objectsCulled;
        }
    }
}

// Sorts, uploads and draws the solid batches Collect has filled. It also sets the camera, light
// and fog colour on both mesh programs, which the transparent pass then relies on.
void Renderer::Impl::DrawBatches(const Camera& camera, const Environment& env, const Light* sun) {
    // Nearest batches first, and near to far inside each, so the depth test rejects early.
    std::vector<Batch*> order;
    for (Batch& b : batches) {
        if (b.data.empty()) continue;
        // Sorts pairs of depth and index, which are much smaller to move than the instance data
        // they refer to.
        std::sort(b.order.begin(), b.order.end(),
                  [](const auto& a, const auto& c) { return a.first < c.first; });
        b.nearest = b.order.front().first;
        order.push_back(&b);
    }
    // Meshes before impostors: a picture's cut-out edge costs more where it is drawn over.
    std::sort(order.begin(), order.end(), [](const Batch* a, const Batch* b) {
        if ((a->impostor != nullptr) != (b->impostor != nullptr)) return b->impostor != nullptr;
        return a->nearest < b->nearest;
    });

    const Mat4 viewProjection = camera.viewProjectionMatrix();
    const Vec3 eye = camera.transform().position();
    // Lights point away from their source, so the direction is turned round. Without a sun the
    // vector points up and the light is black, which leaves the ambient colours.
    const Vec3 toLight = sun ? -glm::normalize(sun->direction()) : Vec3(0, 1, 0);
    const Vec3 lightColor = sun ? Rgb(sun->color) * sun->intensity : Vec3(0);
    const Vec3 skyAmbient = Rgb(env.skyAmbient), groundAmbient = Rgb(env.groundAmbient);
    const Vec3 fogColor = Rgb(env.EffectiveFogColor());
    // Uniforms belong to a program and not to the context, so both need them; which of the two a
    // batch will use is decided later.
    for (const MeshProgram* mesh : {&meshPlain, &meshTextured}) {
        glUseProgram(mesh->id);
        glUniformMatrix4fv(mesh->viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
        glUniform3fv(mesh->cameraPosition, 1, &eye.x);
        glUniform3fv(mesh->toLight, 1, &toLight.x);
        glUniform3fv(mesh->lightColor, 1, &lightColor.x);
        glUniform3fv(mesh->skyAmbient, 1, &skyAmbient.x);
        glUniform3fv(mesh->groundAmbient, 1, &groundAmbient.x);
        glUniform3fv(mesh->fogColor, 1, &fogColor.x);
    }
    glActiveTexture(GL_TEXTURE0);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);  // the engine's axes are left-handed; see Camera::viewMatrix
    glCullFace(GL_BACK);
    // Uniforms and state are set even with nothing solid in view, as the transparent meshes that
    // follow use them.
    if (order.empty()) return;

    // One upload for every batch, then one instanced draw each.
    upload.clear();
    // Written in drawing order, batch after batch, so that each batch is one unbroken run in the
    // buffer.
    for (Batch* b : order)
        for (const auto& [depth, i] : b->order) upload.push_back(b->data[i]);
    // Fresh storage each time: the GL may still be drawing from the last frame's.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(upload.size() * sizeof(gl::InstanceData)),
                 upload.data(), GL_STREAM_DRAW);
    // Where the current batch's run starts: batches of 3, 5 and 2 placements start at 0, 3 and 8.
    std::size_t first = 0;
    bool impostorsBegun = false;
    for (Batch* b : order) {
        const auto count = static_cast<GLsizei>(b->data.size());
        if (b->impostor) {
            // Set up once, at the first impostor. This holds because the sort puts impostors last:
            // a mesh batch in between would change the program and the vertex array under them.
            if (!impostorsBegun) {
                impostorsBegun = true;
                glUseProgram(impostor.id);
                glUniformMatrix4fv(impostor.viewProjection, 1, GL_FALSE, &viewProjection[0][0]);
                glUniform3fv(impostor.cameraPosition, 1, &eye.x);
                glUniform3fv(impostor.toLight, 1, &toLight.x);
                glUniform3fv(impostor.lightColor, 1, &lightColor.x);
                glUniform3fv(impostor.skyAmbient, 1, &skyAmbient.x);
                glUniform3fv(impostor.groundAmbient, 1, &groundAmbient.x);
                glUniform3fv(impostor.fogColor, 1, &fogColor.x);
                glDisable(GL_CULL_FACE);
                glBindVertexArray(impostorVao);
            }
            const Impostor& imp = *b->impostor;
            // The half width, bottom and top belong to the mesh, so they are sent for each batch,
            // unlike the uniforms above.
            glUniform3fv(impostor.rect, 1, &imp.rect.x);
            glUniform1f(impostor.unlit, (b->flags & kUnlit) ? 1.0f : 0.0f);
            const float fogMode = (b->flags & kNoFog) ? 0.0f : static_cast<float>(env.fogMode);
            glUniform4f(impostor.fog, env.fogStart, env.fogEnd, env.fogDensity, fogMode);
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, imp.normals);
            // Unit 0 is made active last, because SetBatchState binds its texture to whichever
            // unit is active.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, imp.albedo);
            gl::BindInstances(instanceBuffer, first);
            glDrawElementsInstanced(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr, count);
        } else {
            SetBatchState(b->flags, b->texture, env);
            glBindVertexArray(b->mesh->vao);
            gl::BindInstances(instanceBuffer, first);
            glDrawElementsInstanced(GL_TRIANGLES, b->mesh->indexCount, b->mesh->indexType, nullptr,
                                    count);
        }
        // Must grow by the number of placements uploaded, or the batches after this one would read
        // the wrong placements.
        first += b->data.size();
        ++stats.drawCalls;
        stats.triangles += b->triangles * count;
        stats.vertices += b->vertices * count;
    }
}

// Returns the picture if it matches the mesh's current version. Otherwise the mesh is queued and
// null returned, and Place draws geometry this frame. The search keeps a mesh that is seen many
// times in a frame from being queued more than once.
const Impostor* Renderer::Impl::ImpostorOf(const MeshHandle& handle) {
    if (impostorsBroken) return nullptr;
    auto it = impostors.find(handle->id());
    if (it != impostors.end() && it->second.albedo && it->second.version == handle->version())
        return &it->second;
    // Made before the next frame is drawn; until then the mesh itself stands there.
    if (std::find(impostorsToCapture.begin(), impostorsToCapture.end(), handle) ==
        impostorsToCapture.end())
        impostorsToCapture.push_back(handle);
    return nullptr;
}

// Has to run before the cameras are drawn: capturing changes the framebuffer, viewport and clear
// colour, which drawCameras then sets afresh. The programs are built at the first request.
void Renderer::Impl::CaptureImpostors() {
    if (impostorsToCapture.empty()) return;
    if (!capture.id && !impostorsBroken) {
        std::string error;
        if (!BuildImpostorPrograms(&error)) {
            Log().warn("no impostors: {}", error);
            impostorsBroken = true;
        }
    }
    if (impostorsBroken) {
        // The handles in the list keep their meshes alive, so it is emptied even when nothing can
        // be captured.
        impostorsToCapture.clear();
        return;
    }
    for (const MeshHandle& m : impostorsToCapture) {
        Impostor& imp = impostors[m->id()];
        // The old picture is freed first, since Capture writes new texture names over the old
        // ones.
        DeleteImpostor(imp);
        if (!Capture(imp, m)) Log().warn("no impostor for mesh '{}'", m->name);
        imp.version = m->version();
        imp.mesh = m;
    }
    impostorsToCapture.clear();
    // Capture may have left another framebuffer in place, so the frame's own target is bound once
    // more.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer());
}

// Draws the mesh once, flat on, into two textures at the same time: colour and normals. It returns
// false, without a picture, when the mesh has no GPU copy or no extent, or when the framebuffer
// cannot be used.
bool Renderer::Impl::Capture(Impostor& imp, const MeshHandle& handle) {
    const gl::MeshCache::Entry* gpu = meshes.Get(handle);
    if (!gpu) return false;
    const Mesh& m = *handle;
    const Bounds& b = m.bounds();
    float halfWidth = 0;
    // The widest reach to either side of x = 0, and not half the box's width: the quad is
    // symmetrical about that axis, so an off-centre mesh gets an empty margin and is not shifted.
    for (const Vertex& v : m.vertices) halfWidth = std::max(halfWidth, std::abs(v.position.x));
    const float height = b.max.y - b.min.y;
    // A flat extent would divide by zero in the width below and in the projection.
    if (halfWidth <= 0 || height <= 0) return false;
    const int h = kImpostorHeight;
    // Keeps the mesh's proportions at 128 pixels high: a half width of 1.5 and a height of 6 give
    // 128 * 3 / 6 = 64 pixels. The clamp covers needles and very wide meshes.
    const int w = std::clamp(static_cast<int>(std::lround(h * 2 * halfWidth / height)), 8, 256);
    auto picture = [&]() {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // The texture has a single level, so the filter must not ask for smaller ones; GL's
        // default for shrinking does, and the texture would count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return t;
    };
    imp.albedo = picture();
    imp.normals = picture();
    // Kept in the mesh's own space, so that a placement's matrix puts the quad where the mesh
    // would stand.
    imp.rect = Vec3(halfWidth, b.min.y, b.max.y);
    GLuint fbo = 0, depth = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, imp.albedo, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, imp.normals, 0);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    const GLenum targets[] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    // A new framebuffer writes to its first attachment alone; this turns on the second for the
    // normals.
    glDrawBuffers(2, targets);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthMask(GL_TRUE);
        // Texels the mesh does not cover keep an alpha of 0.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        // Seen from its -z side, looking along +z, as the engine's cameras look.
        const float near = b.min.z - 1, far = b.max.z + 1;
        // The translation brings the near side to 0, so depth runs from 0 to far - near: a mesh
        // from z -2 to 2 lies between 1 and 5 of 6, with a metre to spare at both ends.
        const Mat4 projection =
            glm::orthoLH_NO(-halfWidth, halfWidth, b.min.y, b.max.y, 0.0f, far - near) *
            glm::translate(Mat4(1.0f), Vec3(0, 0, -near));
        glUseProgram(capture.id);
        glUniformMatrix4fv(capture.projection, 1, GL_FALSE, &projection[0][0]);
        glBindVertexArray(gpu->vao);
        gl::BindInstances(captureInstance, 0);
        glDrawElements(GL_TRIANGLES, gpu->indexCount, gpu->indexType, nullptr);
        glBindVertexArray(0);
    }
    const GLenum back[] = {GL_COLOR_ATTACHMENT0};
    glDrawBuffers(1, back);
    // The frame's own target is bound again before the temporary one goes. The two textures live
    // on, as they belong to the impostor.
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer());
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &fbo);
    if (!complete) DeleteImpostor(imp);
    return complete;
}

void Renderer::Impl::DrawSky(const Camera& camera, const Environment& env, const Light* sun) {
    glUseProgram(sky.id);
    // The view's rotation without its translation, so the sky depends on where the camera looks
    // and not on where it stands.
    const Mat4 rotationOnly = glm::inverse(glm::mat4_cast(camera.transform().rotation()));
    const Mat4 inverse = glm::inverse(camera.projectionMatrix() * rotationOnly);
    glUniformMatrix4fv(sky.inverseViewProjection, 1, GL_FALSE, &inverse[0][0]);
    const Vec3 top = Rgb(env.skyTop), horizon = Rgb(env.skyHorizon), below = Rgb(env.skyBelow);
    glUniform3fv(sky.top, 1, &top.x);
    glUniform3fv(sky.horizon, 1, &horizon.x);
    glUniform3fv(sky.below, 1, &below.x);
    const Vec3 toSun = sun ? -glm::normalize(sun->direction()) : Vec3(0, 1, 0);
    glUniform3fv(sky.toSun, 1, &toSun.x);
    // Without a sun the glow is sent with alpha 0, as the direction above then points at nothing.
    glUniform4f(sky.glow, env.sunGlow.r, env.sunGlow.g, env.sunGlow.b, sun ? env.sunGlow.a : 0.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Depth is tested but not written, so the transparent meshes and particles that follow are
    // still compared with the solid scene alone.
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glBindVertexArray(emptyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    ++stats.drawCalls;
}

// Builds four vertices for each visible particle on the CPU, then uploads them together and draws
// at most twice: blended first, then additive.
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
            // Too faint to see, so the particle is not worth four vertices. This also drops the
            // newborn, whose fade in starts at 0.
            if (c.a <= 0.002f) continue;
            const Vec4 color = c.ToVec4();
            const float half = e->SizeOf(p) * 0.5f;
            if (e->stretch > 0) {
                // The streak reaches back along the motion: at 14 metres a second and a stretch of
                // 0.05 it is 0.7 metres long.
                const Vec3 tail = pos - e->WorldVelocity(p) * e->stretch;
                Vec3 side = glm::cross(tail - pos, pos - eye);
                const float len = glm::length(side);
                // When the motion points along the line of sight the cross product is almost zero
                // and cannot be normalised; the camera's right stands in for it.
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
    // Counted before the additive vertices are appended to the same vector; afterwards its size
    // would no longer tell the two kinds apart.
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
    // The indices follow one pattern and depend on the number of quads alone, so they are uploaded
    // again just when more are needed. Doubling makes that rare: 3000 quads make room for 6000,
    // and 1000 for 4096. particleVao has to be bound, as it holds the index buffer.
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
        // Colour is laid over by the particle's alpha, while GL_ZERO and GL_ONE keep the alpha
        // already in the target.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(blendedQuads * 6), GL_UNSIGNED_INT,
                       nullptr);
        ++stats.drawCalls;
    }
    if (quads > blendedQuads) {
        glUniform1f(particle.additive, 1);
        // The colour is added to what is there and takes nothing away, so overlapping particles
        // grow brighter.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        // Starts behind the blended quads: 10 of those take 60 indices of 4 bytes, so the additive
        // ones begin at byte 240.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>((quads - blendedQuads) * 6),
                       GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(blendedQuads * 6 * sizeof(std::uint32_t)));
        ++stats.drawCalls;
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
}

// Does nothing on a hardware GL. The label names the moment for the debug log, and an empty one
// leaves the log line out.
void Renderer::Impl::ReleaseCompilerPages(const char* after) {
    if (!softwareGl) return;
    const std::size_t bytes = gl::ReleaseLibraryCode({"libLLVM"});
    if (*after)
        Log().debug("after {}: {} KB of the GL's compiler code unmapped", after, bytes / 1024);
}

// Software GL compiles a program anew for each combination of state it first meets, which
// takes tens of milliseconds: the particle and motion-blur states meet it here, unseen, rather
// than in the middle of a drive.
void Renderer::Impl::WarmUpPrograms(Vec2 drawable) {
    programsWarmed = true;
    glViewport(0, 0, static_cast<GLsizei>(drawable.x), static_cast<GLsizei>(drawable.y));
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Particles: every vertex at the one default attribute, so nothing is covered.
    glUseProgram(particle.id);
    glBindVertexArray(emptyVao);
    // The same two blend settings DrawParticles uses; if they change there, they have to change
    // here too, or the warm-up prepares states that are not drawn.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // The motion-blur trail at no strength, from a picture too small to cost memory (the real
    // one, the size of the screen, is made when the trail is first wanted).
    blurValid = true;
    Trail(0, Vec2(3, 3));
    blurValid = false;
    glBindVertexArray(0);
    // The pages' program: a drive may open on a view without any page for seconds.
    ui.WarmUp(drawable, textures);
}

void Renderer::Impl::MotionBlur(const Environment& env, Vec2 drawable) {
    if (!env.motionBlur || env.motionBlurAmount <= 0) {
        // Forgets the kept frame, so that switching the blur on again does not show a picture from
        // long before.
        blurValid = false;
        return;
    }
    Trail(env.motionBlurAmount, drawable);
}

// Needs the whole picture as the viewport, which Render sets before. The first call after a change
// of size draws no trail and just keeps the frame.
void Renderer::Impl::Trail(float amount, Vec2 drawable) {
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
        // New storage has no defined content, so it must not be drawn until a frame has been
        // copied into it.
        blurValid = false;
    }
    glBindTexture(GL_TEXTURE_2D, blurTexture);
    if (blurValid) {
        // The trail: the previous frame laid over this one.
        glUseProgram(blit.id);
        glUniform1i(blit.texture, 0);
        // An amount of 1 would cover the new frame and freeze the picture, hence the limit. The
        // kept frame contains the earlier trail, so at 0.5 the new frame counts for a half, the
        // one before for a quarter, and so on.
        glUniform1f(blit.alpha, std::clamp(amount, 0.0f, 0.95f));
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glEnable(GL_BLEND);
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
        glBindVertexArray(emptyVao);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        glDisable(GL_BLEND);
        ++stats.drawCalls;
    }
    // Copied after the trail has been blended in, from the framebuffer bound for reading, which is
    // the frame's own target.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
    blurValid = true;
}

// Sets up the delayed presentation and returns whether it is in force. On failure the program is
// deleted again and frameLater stays false, so the rest of the renderer draws straight to the
// window.
bool Renderer::Impl::StartPresentingFrameLater(std::string* error) {
    present.id = gl::BuildProgram("present", shaders::kBlitVertex, shaders::kBlitFragment, error);
    if (!present.id) return false;
    present.texture = glGetUniformLocation(present.id, "uTexture");
    present.alpha = glGetUniformLocation(present.id, "uAlpha");
    glUseProgram(present.id);
    glUniform1i(present.texture, 0);
    // Uniform values are stored in the program object, so setting them once here serves Present in
    // the other context too.
    glUniform1f(present.alpha, 1);
    glUseProgram(0);
    frameLater = window->SetPresenter([this] { Present(); }, error);
    if (!frameLater) {
        glDeleteProgram(present.id);
        present.id = 0;
    }
    return frameLater;
}

// Turns to the target not drawn last, makes it anew if the window's size has changed, and binds
// it. The very first frame keeps target 0.
void Renderer::Impl::BeginFrameTarget(Vec2 drawable) {
    // The other picture was shown by the last swap, which waited for it: it is free to draw.
    if (framesDrawn > 0) drawing = 1 - drawing;
    FrameTarget& t = targets[drawing];
    // The other target keeps its old size until its own turn comes, so a resize replaces one
    // picture a frame and the last one drawn can still be shown.
    if (t.size != drawable || !t.fbo) {
        DeleteFrameTarget(t);
        const GLsizei w = static_cast<GLsizei>(drawable.x), h = static_cast<GLsizei>(drawable.y);
        glGenTextures(1, &t.color);
        glBindTexture(GL_TEXTURE_2D, t.color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // After a resize the first target to be remade sizes the shared depth buffer and the
        // second finds it done. In between, the other target is read for its colour alone, so the
        // mismatch does no harm.
        if (targetDepthSize != drawable) {
            if (!targetDepth) glGenRenderbuffers(1, &targetDepth);
            glBindRenderbuffer(GL_RENDERBUFFER, targetDepth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            targetDepthSize = drawable;
        }
        glGenFramebuffers(1, &t.fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  targetDepth);
        t.size = drawable;
        // Falls back for good: both targets go, the window gets no presenter any more, and with
        // frameLater false drawFramebuffer() below yields the window's own framebuffer.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            Log().warn("no {}x{} picture to draw frames into: they are drawn into the window", w,
                       h);
            for (FrameTarget& each : targets) DeleteFrameTarget(each);
            window->ClearPresenter();
            frameLater = false;
        }
    }
    glBindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer());
    // Counted just while frames go into the targets; Present waits for two before it shows one.
    if (frameLater) ++framesDrawn;
}

// Called by the window at its swap. It copies the earlier of the two pictures to the window, so
// what is seen lags one frame behind what Render has drawn.
void Renderer::Impl::Present() {
    const Vec2 drawable = window->drawableSize();
    glViewport(0, 0, static_cast<GLsizei>(drawable.x), static_cast<GLsizei>(drawable.y));
    // The frame before the one just drawn: the raster threads finished it meanwhile.
    const FrameTarget& shown = targets[1 - drawing];
    // After the first frame drawing is 0 and target 1 is still empty, so the window is cleared to
    // black. After the second drawing is 1 and target 0 is shown.
    if (framesDrawn >= 2 && shown.color) {
        // Stretched when the window has changed size since it was drawn.
        glUseProgram(present.id);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, shown.color);
        glDrawArrays(GL_TRIANGLES, 0, 3);
        // This context holds nothing of the renderer's between swaps, which may delete it.
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
    } else {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

namespace {

// Rows from the top of a framebuffer's colour; the frame is opaque whatever the buffer holds.
Bitmap ReadFramebuffer(GLuint fbo, Vec2 size, GLuint drawing) {
    const int w = static_cast<int>(size.x), h = static_cast<int>(size.y);
    Bitmap out(w, h);
    // Four bytes a pixel; the cast comes first so that the product is worked out as std::size_t
    // and cannot overflow an int.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * h * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // Rows are packed without padding, to match the stride of w * 4 used below.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // The read binding goes back to the frame's own target, because Trail copies from whatever is
    // bound there.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, drawing);
    // GL rows run bottom up; pictures top down.
    for (int y = 0; y < h; ++y) {
        // In a picture 4 rows high, row 0 is taken from GL row 3 and row 3 from GL row 0.
        const std::uint8_t* src = &rows[static_cast<std::size_t>(h - 1 - y) * w * 4];
        std::uint8_t* dst = &out.rgba[static_cast<std::size_t>(y) * w * 4];
        std::copy(src, src + static_cast<std::size_t>(w) * 4, dst);
        for (int x = 0; x < w; ++x) dst[x * 4 + 3] = 255;
    }
    return out;
}

}  // namespace

// Reads the frame just drawn. When frames are shown later that is the current target, since the
// window still holds an earlier one; ReadWindowPixels gives what the window has.
Bitmap Renderer::ReadPixels() const {
    const Impl& m = *impl_;
    if (m.frameLater && m.targets[m.drawing].fbo)
        return ReadFramebuffer(m.targets[m.drawing].fbo, m.targets[m.drawing].size,
                               m.drawFramebuffer());
    return ReadWindowPixels();
}

Bitmap Renderer::ReadWindowPixels() const {
    return ReadFramebuffer(0, impl_->window->drawableSize(), impl_->drawFramebuffer());
}

bool Renderer::presentsFrameLater() const {
    return impl_->frameLater;
}

bool Renderer::SaveScreenshot(const std::string& path, std::string* error) const {
    return SavePng(ReadPixels(), path, error);
}

// Just notes the path; the next Render writes the file once its frame is complete. A second
// request before then replaces the first.
void Renderer::RequestScreenshot(const std::string& path) {
    impl_->pendingScreenshot = path;
}
bool Renderer::screenshotPending() const {
    return !impl_->pendingScreenshot.empty();
}

}  // namespace engine
