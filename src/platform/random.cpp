/*
 * Keeps one process-wide run seed and derives further seeds from it by a stepped counter, so an
 * equal run seed and equal order of draws repeat the same values.
 */
#include "platform/random.h"

#include <memory>

#include "platform/world.h"

namespace engine {

namespace {

struct SeedState {
    bool set = false;
    std::uint64_t seed = 0;
    std::uint64_t next = 0;
};

SeedState& State() {
    static SeedState state;
    if (!state.set) {
        std::random_device entropy;
        state.seed = (static_cast<std::uint64_t>(entropy()) << 32) | entropy();
        state.next = state.seed;
        state.set = true;
    }
    return state;
}

}  // namespace

void SetRunSeed(std::uint64_t seed) {
    SeedState& state = State();
    state.seed = seed;
    // Rewinds the sequence too, so earlier draws don't affect later ones.
    state.next = seed;
}

std::uint64_t RunSeed() {
    return State().seed;
}

std::uint32_t DrawSeed() {
    // SplitMix64: the counter moves by a fixed step and the mixing below scatters its bits.
    std::uint64_t z = (State().next += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::uint32_t>((z ^ (z >> 31)) >> 32);
}

Random& Random::Of(World& world) {
    if (Random* r = world.Get<Random>()) return *r;
    return world.Provide(std::make_unique<Random>());
}

int Random::Range(int min, int max) {
    // Range(0, 3) gives 0, 1 or 2; an empty or reversed range returns min without advancing the
    // engine.
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(engine_);
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(engine_);
}

}  // namespace engine
