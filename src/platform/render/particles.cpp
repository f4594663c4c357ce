/*
 * Simulates a pool of particles on the CPU and answers how one looks and where it is at its age.
 * Awake applies the preset and seeds the random state; Update then calls Simulate, which moves and
 * ages the living, drops the expired and emits new ones by the rate. Positions and velocities are
 * kept in world space or the emitter's own, and WorldPosition and WorldVelocity hide that choice
 * from the drawing code.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

#include "platform/render/environment.h"
#include "platform/world.h"

namespace engine {

// To vary one field of a preset from code, set it after this call, which overwrites them; Custom
// changes nothing but the preset itself.
void ParticleEmitter::ApplyPreset(ParticlePreset p) {
    preset = p;
    switch (p) {
        case ParticlePreset::Custom:
            return;
        case ParticlePreset::Smoke:
            lifetime = 4;
            lifetimeJitter = 0.3f;
            startSize = 0.5f;
            endSize = 2.6f;
            speed = 1.4f;
            direction = {0, 1, 0};
            spread = 0.25f;
            gravity = {0.3f, 0.25f, 0};
            drag = 0.4f;
            drift = 0.2f;
            stretch = 0;
            startColor = {0.52f, 0.52f, 0.54f, 0.55f};
            endColor = {0.75f, 0.75f, 0.77f, 0};
            additive = false;
            break;
        case ParticlePreset::Sparks:
            lifetime = 0.6f;
            lifetimeJitter = 0.5f;
            startSize = 0.05f;
            endSize = 0.02f;
            speed = 5;
            direction = {0, 1, 0};
            spread = 0.8f;
            gravity = {0, -9.8f, 0};
            drag = 0.2f;
            drift = 0;
            stretch = 0.03f;
            startColor = {1.0f, 0.85f, 0.4f, 1};
            endColor = {1.0f, 0.3f, 0.05f, 0};
            additive = true;
            break;
        case ParticlePreset::Rain:
            lifetime = 1.4f;
            lifetimeJitter = 0.1f;
            startSize = 0.02f;
            endSize = 0.02f;
            speed = 14;
            direction = {0.05f, -1, 0};
            spread = 0.01f;
            gravity = {0, 0, 0};
            drag = 0;
            drift = 0;
            stretch = 0.05f;
            startColor = {0.75f, 0.80f, 0.90f, 0.45f};
            endColor = {0.75f, 0.80f, 0.90f, 0.45f};
            additive = false;
            break;
        case ParticlePreset::Snow:
            lifetime = 7;
            lifetimeJitter = 0.2f;
            startSize = 0.07f;
            endSize = 0.07f;
            speed = 1.1f;
            direction = {0, -1, 0};
            spread = 0.1f;
            gravity = {0, 0, 0};
            drag = 0;
            drift = 0.5f;
            stretch = 0;
            startColor = {1, 1, 1, 0.9f};
            endColor = {1, 1, 1, 0.9f};
            additive = false;
            break;
    }
}

void ParticleEmitter::Awake() {
    if (preset != ParticlePreset::Custom) ApplyPreset(preset);
    // The added constant keeps seed 0 from giving a zero state, which the xorshift in Random01
    // could never leave.
    rng_ = seed * 2654435761u + 12345u;
    playing_ = playOnAwake;
}

void ParticleEmitter::OnEnable() {
    RenderScene::Of(world()).Add(RenderScene::Of(world()).particleEmitters, this);
}
void ParticleEmitter::OnDisable() {
    RenderScene::Of(world()).Remove(RenderScene::Of(world()).particleEmitters, this);
}

void ParticleEmitter::Update() {
    Simulate(world().time().deltaTime);
}

float ParticleEmitter::Random01() {
    // A 32-bit xorshift step. The low 24 bits over 2^24 fit a float exactly, so the result runs
    // from 0 up to but not including 1.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xFFFFFF) / static_cast<float>(0x1000000);
}

void ParticleEmitter::Emit(int count) {
    const Transform& t = transform();
    Vec3 dir = glm::length(direction) > 1e-6f ? glm::normalize(direction) : Vec3(0, 1, 0);
    // Two axes across the direction, to spread the cone.
    const Vec3 helper = std::abs(dir.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const Vec3 a = glm::normalize(glm::cross(dir, helper));
    const Vec3 b = glm::cross(dir, a);
    // At the cap the rest of the count is dropped, not owed: Simulate has already taken it off
    // emitDebt_.
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        Particle p;
        const Vec3 local = Vec3((Random01() - 0.5f) * boxSize.x, (Random01() - 0.5f) * boxSize.y,
                                (Random01() - 0.5f) * boxSize.z);
        const float angle = Random01() * 2 * kPi;
        // The square root spreads points evenly over the cone's disc instead of crowding its
        // middle. A spread of 0.25 gives an offset of at most 0.375 against a unit direction,
        // about 21 degrees.
        const float off = spread * std::sqrt(Random01());
        Vec3 v = glm::normalize(dir + (a * std::cos(angle) + b * std::sin(angle)) * off * 1.5f);
        v *= speed * (0.8f + 0.4f * Random01());
        if (worldSpace) {
            p.position = t.TransformPoint(local);
            p.velocity = t.TransformDirection(v);
        } else {
            p.position = local;
            p.velocity = v;
        }
        // A lifetime of 4 with jitter 0.3 gives 2.8 to 5.2 seconds; the floor of 0.05 keeps the
        // divisions by lifetime in ColorOf and SizeOf away from zero.
        p.lifetime = std::max(0.05f, lifetime * (1.0f + lifetimeJitter * (Random01() * 2 - 1)));
        p.phase = Random01();
        particles_.push_back(p);
    }
}

void ParticleEmitter::Simulate(float dt) {
    if (dt <= 0) return;
    // Held at zero so that a long step stops a particle rather than reversing it: drag 0.4 over 3
    // seconds would give -0.2.
    const float damping = std::max(0.0f, 1.0f - drag * dt);
    for (Particle& p : particles_) {
        p.age += dt;
        // Gravity acts in the space the velocity is kept in, so with worldSpace off it turns with
        // the emitter.
        p.velocity = p.velocity * damping + gravity * dt;
        p.position += p.velocity * dt;
        if (drift > 0) {
            // The phase shifts the sway by up to 10 seconds, so particles born together do not
            // move in step.
            const float w = (p.age + p.phase * 10.0f) * 1.3f;
            p.position += Vec3(std::sin(w), 0, std::cos(w * 0.7f)) * (drift * dt);
        }
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [](const Particle& p) { return p.age >= p.lifetime; }),
                     particles_.end());
    if (playing_ && rate > 0) {
        // Fractions carry over between steps: a rate of 20 at 60 frames a second owes a third of a
        // particle a frame, so about one is born every third frame.
        emitDebt_ += rate * dt;
        const int n = static_cast<int>(emitDebt_);
        emitDebt_ -= static_cast<float>(n);
        Emit(n);
    }
}

// The colour runs from start to end over the life. The fade in takes 0.15 seconds or a fifth of
// the life, whichever is shorter: 0.12 seconds for a life of 0.6.
Color ParticleEmitter::ColorOf(const Particle& p) const {
    const float t = Clamp01(p.age / p.lifetime);
    Color c = LerpColor(startColor, endColor, t);
    // A short fade in, so particles never pop into view.
    c.a *= Clamp01(p.age / std::min(0.15f, p.lifetime * 0.2f));
    return c;
}

float ParticleEmitter::SizeOf(const Particle& p) const {
    const float t = Clamp01(p.age / p.lifetime);
    // The phase is fixed at birth, so a particle keeps its own factor between 0.85 and 1.15 for
    // life.
    return Lerp(startSize, endSize, t) * (0.85f + 0.3f * p.phase);
}

Vec3 ParticleEmitter::WorldPosition(const Particle& p) const {
    return worldSpace ? p.position : transform().TransformPoint(p.position);
}

Vec3 ParticleEmitter::WorldVelocity(const Particle& p) const {
    return worldSpace ? p.velocity : transform().TransformDirection(p.velocity);
}

void ParticleEmitter::Describe(Fields<ParticleEmitter>& f) {
    f("preset", &ParticleEmitter::preset)("playOnAwake", &ParticleEmitter::playOnAwake)(
        "rate", &ParticleEmitter::rate)("maxParticles", &ParticleEmitter::maxParticles)(
        "boxSize", &ParticleEmitter::boxSize)("worldSpace", &ParticleEmitter::worldSpace)(
        "seed", &ParticleEmitter::seed)("lifetime", &ParticleEmitter::lifetime)(
        "lifetimeJitter", &ParticleEmitter::lifetimeJitter)(
        "startSize", &ParticleEmitter::startSize)("endSize", &ParticleEmitter::endSize)(
        "speed", &ParticleEmitter::speed)("direction", &ParticleEmitter::direction)(
        "spread", &ParticleEmitter::spread)("gravity", &ParticleEmitter::gravity)(
        "drag", &ParticleEmitter::drag)("drift", &ParticleEmitter::drift)(
        "stretch", &ParticleEmitter::stretch)("startColor", &ParticleEmitter::startColor)(
        "endColor", &ParticleEmitter::endColor)("additive", &ParticleEmitter::additive);
}

ENGINE_REGISTER_COMPONENT(ParticleEmitter, "ParticleEmitter");

}  // namespace engine
