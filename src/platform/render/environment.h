// The lighting of the world outside any one light: the sky gradient, ambient light, fog and
// the motion-blur switch; and the list of everything the renderer draws. Both live in the
// world whether or not a renderer exists, so game code sets them the same way headless.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace engine {

class Camera;
class Light;
class MeshRenderer;
class InstancedMeshRenderer;
class ParticleEmitter;

enum class FogMode : std::uint8_t { Off, Linear, Exponential, ExponentialSquared };
ENGINE_NAMED_ENUM_FIELD(FogMode, "Off", "Linear", "Exponential", "ExponentialSquared");

struct Environment {
    // Sky from the zenith down to the horizon, and below the horizon.
    Color skyTop{0.33f, 0.56f, 0.86f, 1};
    Color skyHorizon{0.78f, 0.87f, 0.94f, 1};
    Color skyBelow{0.62f, 0.70f, 0.66f, 1};
    // A soft glow around the sun's direction in the sky (alpha: strength).
    Color sunGlow{1.0f, 0.93f, 0.75f, 0.6f};
    // Hemisphere ambient: faces looking up get skyAmbient, down groundAmbient.
    Color skyAmbient{0.56f, 0.62f, 0.72f, 1};
    Color groundAmbient{0.36f, 0.34f, 0.30f, 1};
    FogMode fogMode = FogMode::Linear;
    // By default the fog is the horizon colour, so the cull distance never shows.
    bool fogUsesHorizon = true;
    Color fogColor{0.78f, 0.87f, 0.94f, 1};
    float fogStart = 80;
    float fogEnd = 450;
    float fogDensity = 0.006f;  // exponential modes
    bool motionBlur = false;
    float motionBlurAmount = 0.55f;  // share of the previous frame kept, 0..0.95

    Color EffectiveFogColor() const { return fogUsesHorizon ? skyHorizon : fogColor; }
    // 1 for no fog, 0 for full fog at `distance` metres.
    float FogFactor(float distance) const;
    // Beyond this distance the fog leaves less than one step of 8-bit colour of what is behind
    // it: infinite with no fog.
    float FullFogDistance() const;

    static void Describe(Fields<Environment>& f) { DescribeEnvironment(f); }
    template <class T>
    static void DescribeEnvironment(Fields<T>& f) {
        f("skyTop", &Environment::skyTop)("skyHorizon", &Environment::skyHorizon)(
            "skyBelow", &Environment::skyBelow)("sunGlow", &Environment::sunGlow)(
            "skyAmbient", &Environment::skyAmbient)("groundAmbient", &Environment::groundAmbient)(
            "fogMode", &Environment::fogMode)("fogUsesHorizon", &Environment::fogUsesHorizon)(
            "fogColor", &Environment::fogColor)("fogStart", &Environment::fogStart)(
            "fogEnd", &Environment::fogEnd)("fogDensity", &Environment::fogDensity)(
            "motionBlur", &Environment::motionBlur)("motionBlurAmount",
                                                    &Environment::motionBlurAmount);
    }
};

// A scene's lighting, authored: applies itself to the world's environment while enabled
// (each frame, so tweens of its fields show).
class RenderSettings : public Component, public Environment {
  public:
    void OnEnable() override;
    void LateUpdate() override;
    static void Describe(Fields<RenderSettings>& f) { DescribeEnvironment(f); }
};

// What there is to draw: components add themselves while enabled.
class RenderScene {
  public:
    // The world's list, made on first use.
    static RenderScene& Of(World& world);

    Environment environment;

    template <class T>
    void Add(std::vector<T*>& list, T* item) {
        for (T* t : list)
            if (t == item) return;
        list.push_back(item);
    }
    template <class T>
    void Remove(std::vector<T*>& list, T* item) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (*it == item) {
                *it = list.back();
                list.pop_back();
                return;
            }
    }

    std::vector<Camera*> cameras;
    std::vector<Light*> lights;
    std::vector<MeshRenderer*> meshRenderers;
    std::vector<InstancedMeshRenderer*> instancedRenderers;
    std::vector<ParticleEmitter*> particleEmitters;
};

}  // namespace engine
