/*
 * Lists a light in its world's RenderScene while it is enabled, and registers the component under
 * "Light".
 */
#include "platform/render/light.h"

#include "platform/render/environment.h"

namespace engine {

void Light::OnEnable() {
    RenderScene::Of(world()).Add(RenderScene::Of(world()).lights, this);
}
void Light::OnDisable() {
    RenderScene::Of(world()).Remove(RenderScene::Of(world()).lights, this);
}

ENGINE_REGISTER_COMPONENT(Light, "Light");

}  // namespace engine
