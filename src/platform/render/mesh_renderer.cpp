/*
 * Finds the mesh a component draws, works out its bounds, and lists the component in its world's
 * RenderScene while it is enabled. A mesh set in code wins over a named one, and the name's lookup
 * is cached, so resolving is cheap to repeat. The instanced kind also caches one box around its
 * placements, keyed by version counters.
 */
#include "platform/render/mesh_renderer.h"

#include "platform/render/environment.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_views.h"
#include "platform/render/renderer.h"
#include "platform/world.h"

namespace engine {

namespace {

const MeshHandle& Resolve(const MeshHandle& set, const std::string& name, MeshHandle& named,
                          std::string& namedFor) {
    if (set) return set;
    // Looked up again when the name changes; an unknown name is remembered as null, so it costs
    // one lookup and not one a call.
    if (namedFor != name) {
        named = name.empty() ? nullptr : meshkit::Named(name);
        namedFor = name;
    }
    return named;
}

}  // namespace

void MeshRenderer::OnEnable() {
    RenderScene::Of(world()).Add(RenderScene::Of(world()).meshRenderers, this);
}
void MeshRenderer::OnDisable() {
    RenderScene::Of(world()).Remove(RenderScene::Of(world()).meshRenderers, this);
}

const MeshHandle& MeshRenderer::resolvedMesh() const {
    return Resolve(mesh_, mesh, named_, namedFor_);
}

Bounds MeshRenderer::worldBounds() const {
    const MeshHandle& m = resolvedMesh();
    // Without a mesh the box shrinks to the object's position.
    if (!m) return Bounds{transform().position(), transform().position()};
    return m->bounds().Transformed(transform().localToWorld());
}

void InstancedMeshRenderer::OnEnable() {
    RenderScene::Of(world()).Add(RenderScene::Of(world()).instancedRenderers, this);
}
void InstancedMeshRenderer::OnDisable() {
    RenderScene::Of(world()).Remove(RenderScene::Of(world()).instancedRenderers, this);
}

const MeshHandle& InstancedMeshRenderer::resolvedMesh() const {
    return Resolve(mesh_, mesh, named_, namedFor_);
}

void InstancedMeshRenderer::SetInstances(std::vector<Mat4> placements, std::vector<Color> colors) {
    instances_ = std::move(placements);
    colors_ = std::move(colors);
    // A short colour list is padded with white and a long one cut; an empty one stays empty, which
    // the renderer draws as white.
    if (!colors_.empty()) colors_.resize(instances_.size(), Color::White());
    ++version_;
}

const Bounds& InstancedMeshRenderer::localBounds() const {
    const MeshHandle& m = resolvedMesh();
    const std::uint64_t meshVersion = m ? m->version() : 0;
    // boundsVersion_ starts at ~0 and version_ at 0, so the first call computes.
    if (boundsVersion_ == version_ && boundsMeshVersion_ == meshVersion) return bounds_;
    boundsVersion_ = version_;
    boundsMeshVersion_ = meshVersion;
    bounds_ = Bounds{};
    if (!m || instances_.empty()) return bounds_;
    // Seeding with the first placement keeps whatever Bounds{} holds out of the result.
    bounds_ = m->bounds().Transformed(instances_[0]);
    for (const Mat4& p : instances_) {
        const Bounds b = m->bounds().Transformed(p);
        bounds_.Encapsulate(b.min);
        bounds_.Encapsulate(b.max);
    }
    return bounds_;
}

ENGINE_REGISTER_COMPONENT(MeshRenderer, "MeshRenderer");
ENGINE_REGISTER_COMPONENT(InstancedMeshRenderer, "InstancedMeshRenderer");

}  // namespace engine

namespace engine {

bool ViewsBuildMeshes(World& world) {
    if (world.Get<Renderer>()) return true;
    const auto* settings = world.Get<MeshViewSettings>();
    return settings && settings->buildWithoutRenderer;
}

}  // namespace engine
