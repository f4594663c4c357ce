// Simple CPU particles: smoke, sparks, rain and snow. The emitter simulates in its own Update
// (so it runs headless too); the renderer draws the live particles as camera-facing quads,
// stretched along their motion for rain and sparks.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/ui.h"

namespace engine {

enum class ParticlePreset : std::uint8_t { Custom, Smoke, Sparks, Rain, Snow };
ENGINE_NAMED_ENUM_FIELD(ParticlePreset, "Custom", "Smoke", "Sparks", "Rain", "Snow");

struct Particle {
    Vec3 position{0, 0, 0};  // world space (or the emitter's space when not worldSpace)
    Vec3 velocity{0, 0, 0};
    float age = 0;
    float lifetime = 1;
    float phase = 0;  // per-particle randomness for drift and size
};

class ParticleEmitter : public Component {
  public:
    // The preset sets the look and motion below when the emitter wakes (not for Custom);
    // rate, maxParticles, boxSize and playOnAwake stay as authored.
    ParticlePreset preset = ParticlePreset::Smoke;
    bool playOnAwake = true;
    float rate = 20;  // particles a second
    int maxParticles = 400;
    Vec3 boxSize{0, 0, 0};   // spawn volume in the object's space (a rain cloud's area)
    bool worldSpace = true;  // particles stay where they were born when the emitter moves
    std::uint32_t seed = 1;

    float lifetime = 3;
    float lifetimeJitter = 0.3f;  // share of lifetime
    float startSize = 0.4f;
    float endSize = 1.6f;
    float speed = 1;
    Vec3 direction{0, 1, 0};  // object space
    float spread = 0.3f;      // 0: straight along direction, 1: any way in the hemisphere
    Vec3 gravity{0, 0.3f, 0};
    float drag = 0.5f;  // per second
    float drift = 0;    // sideways sway, metres a second (snow)
    float stretch = 0;  // seconds of motion drawn as a streak (rain, sparks)
    Color startColor{0.55f, 0.55f, 0.55f, 0.5f};
    Color endColor{0.7f, 0.7f, 0.7f, 0};
    bool additive = false;  // glows (sparks) rather than covers

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void ApplyPreset(ParticlePreset p);
    void Play() { playing_ = true; }
    void Stop() { playing_ = false; }  // live particles finish their lives
    bool playing() const { return playing_; }
    void Emit(int count);
    void Clear() { particles_.clear(); }
    // Advances every particle and emits by the rate; Update calls it with the frame time.
    void Simulate(float dt);

    const std::vector<Particle>& particles() const { return particles_; }
    Color ColorOf(const Particle& p) const;
    float SizeOf(const Particle& p) const;
    // Where the particle is in the world (applies the emitter's pose when not worldSpace).
    Vec3 WorldPosition(const Particle& p) const;
    Vec3 WorldVelocity(const Particle& p) const;

    static void Describe(Fields<ParticleEmitter>& f);

  private:
    float Random01();
    std::vector<Particle> particles_;
    bool playing_ = false;
    float emitDebt_ = 0;
    std::uint32_t rng_ = 0;
};

}  // namespace engine
