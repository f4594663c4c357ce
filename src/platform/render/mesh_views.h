// Whether components that dress objects with generated meshes (track, scenery, traffic,
// figures) build them in a world: always where something draws, and headless only when the
// world asks for it (tests and tools that measure the meshes).
#pragma once

namespace engine {

class World;

// Provided to a world without a renderer that still wants the meshes.
struct MeshViewSettings {
    bool buildWithoutRenderer = false;
};

bool ViewsBuildMeshes(World& world);

}  // namespace engine
