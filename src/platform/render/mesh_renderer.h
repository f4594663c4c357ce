// Components that draw meshes. Renderers sharing a mesh and a texture are drawn together in
// one instanced call, whatever their colours; an InstancedMeshRenderer draws a whole list of
// placements (sleepers, poles, a row of trees) kept on the GPU as one batch.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"

namespace engine {

class MeshRenderer : public Component {
  public:
    // A mesh kit name (meshkit::Named: "box", "tree", ...), used when no mesh is set in code.
    std::string mesh;
    Material material;

    void OnEnable() override;
    void OnDisable() override;

    void SetMesh(MeshHandle m) { mesh_ = std::move(m); }
    // The mesh set in code, else the named one (null when the name is unknown).
    const MeshHandle& resolvedMesh() const;
    // The mesh's box in the world, at the object's current pose.
    Bounds worldBounds() const;

    static void Describe(Fields<MeshRenderer>& f) {
        f("mesh", &MeshRenderer::mesh)("material", &MeshRenderer::material);
    }

  private:
    MeshHandle mesh_;
    mutable MeshHandle named_;
    mutable std::string namedFor_;
};

class InstancedMeshRenderer : public Component {
  public:
    std::string mesh;
    Material material;

    void OnEnable() override;
    void OnDisable() override;

    void SetMesh(MeshHandle m) { mesh_ = std::move(m); }
    const MeshHandle& resolvedMesh() const;

    // Placements in this object's space; `colors` (optional, one per placement) multiply the
    // material colour.
    void SetInstances(std::vector<Mat4> placements, std::vector<Color> colors = {});
    const std::vector<Mat4>& instances() const { return instances_; }
    const std::vector<Color>& instanceColors() const { return colors_; }
    std::size_t instanceCount() const { return instances_.size(); }
    // Changes whenever the placements do, so the GPU copy is refreshed only then.
    std::uint64_t version() const { return version_; }
    // Box of every placed mesh, in this object's space.
    const Bounds& localBounds() const;

    static void Describe(Fields<InstancedMeshRenderer>& f) {
        f("mesh", &InstancedMeshRenderer::mesh)("material", &InstancedMeshRenderer::material);
    }

  private:
    MeshHandle mesh_;
    mutable MeshHandle named_;
    mutable std::string namedFor_;
    std::vector<Mat4> instances_;
    std::vector<Color> colors_;
    std::uint64_t version_ = 0;
    mutable Bounds bounds_;
    mutable std::uint64_t boundsVersion_ = ~0ull;
    mutable std::uint64_t boundsMeshVersion_ = 0;
};

}  // namespace engine
