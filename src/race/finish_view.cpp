/*
 * Builds the finish gantry as one mesh out of coloured boxes and hangs it on the object when the
 * component starts. Sizes are in metres around the object's origin, so heights count from 2 m
 * above the rail head.
 */
#include "race/finish_view.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_views.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(FinishView, "FinishView");

namespace {

// A post is 6.8 high around y 1.2, so it runs from -2.2 to 4.6 and its foot ends 0.2 m below the
// rail head.
engine::MeshHandle FinishGantry() {
    engine::MeshBuilder b;
    auto box = [&](const engine::Vec3& size, const engine::Vec3& centre, const engine::Color& c) {
        b.Append(*engine::meshkit::Box(size), glm::translate(engine::Mat4(1.0f), centre), c);
    };
    const engine::Color post{0.85f, 0.86f, 0.88f, 1}, dark{0.08f, 0.08f, 0.09f, 1},
        light{0.97f, 0.97f, 0.95f, 1};
    // The object sits 2 m above the rail head; posts stand 3 m either side of the line.
    for (float x : {-3.0f, 3.0f}) box({0.3f, 6.8f, 0.3f}, {x, 1.2f, 0}, post);
    box({6.6f, 0.25f, 0.3f}, {0, 4.6f, 0}, post);
    // The banner: two rows of eight squares, alternating.
    const float cell = 0.7f;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 8; ++col)
            box({cell, cell, 0.08f},
                {(static_cast<float>(col) - 3.5f) * cell, 3.9f - static_cast<float>(row) * cell, 0},
                (row + col) % 2 ? dark : light);
    return b.Build("finish_gantry");
}

}  // namespace

void FinishView::Start() {
    if (!engine::ViewsBuildMeshes(world())) return;
    // Built by the first start that needs it, then shared by later ones.
    static engine::MeshHandle gantry = FinishGantry();
    gameObject().AddComponent<engine::MeshRenderer>().SetMesh(gantry);
}
