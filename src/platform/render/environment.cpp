/*
 * Turns the fog settings into a visibility factor and a cut-off distance, and keeps the lighting
 * in the world's RenderScene current. An enabled RenderSettings copies its fields there on enable
 * and again in each LateUpdate, so values written straight into the scene last only until then.
 */
#include "platform/render/environment.h"

#include <cmath>
#include <limits>

namespace engine {

float Environment::FogFactor(float d) const {
    switch (fogMode) {
        case FogMode::Off:
            return 1;
        case FogMode::Linear:
            // An empty or reversed range means no fog and avoids dividing by zero. With 80 to 450,
            // a distance of 265 gives 0.5.
            return fogEnd > fogStart ? Clamp01((fogEnd - d) / (fogEnd - fogStart)) : 1.0f;
        case FogMode::Exponential:
            return std::exp(-fogDensity * d);
        case FogMode::ExponentialSquared: {
            const float k = fogDensity * d;
            return std::exp(-k * k);
        }
    }
    return 1;
}

// Solves FogFactor for 1/512: at density 0.006, ln 512 (about 6.24) gives about 1040 m, or 416 m
// in the squared mode.
float Environment::FullFogDistance() const {
    constexpr float kInvisible = 1.0f / 512;  // under half a step of 8-bit colour
    const float logInvisible = -std::log(kInvisible);
    switch (fogMode) {
        case FogMode::Off:
            break;
        case FogMode::Linear:
            if (fogEnd > fogStart) return fogEnd - (fogEnd - fogStart) * kInvisible;
            break;
        case FogMode::Exponential:
            if (fogDensity > 0) return logInvisible / fogDensity;
            break;
        case FogMode::ExponentialSquared:
            if (fogDensity > 0) return std::sqrt(logInvisible) / fogDensity;
            break;
    }
    return std::numeric_limits<float>::infinity();
}

void RenderSettings::OnEnable() {
    RenderScene::Of(world()).environment = *this;
}
void RenderSettings::LateUpdate() {
    RenderScene::Of(world()).environment = *this;
}

ENGINE_REGISTER_COMPONENT(RenderSettings, "RenderSettings");

RenderScene& RenderScene::Of(World& world) {
    if (RenderScene* scene = world.Get<RenderScene>()) return *scene;
    return world.Provide(std::make_unique<RenderScene>());
}

}  // namespace engine
