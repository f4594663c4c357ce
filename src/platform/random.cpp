#include "platform/random.h"

#include <memory>

#include "platform/world.h"

namespace engine {

Random& Random::Of(World& world) {
    if (Random* r = world.Get<Random>()) return *r;
    return world.Provide(std::make_unique<Random>());
}

int Random::Range(int min, int max) {
    if (max <= min) return min;
    return std::uniform_int_distribution<int>(min, max - 1)(engine_);
}

float Random::Range(float min, float max) {
    if (max <= min) return min;
    return std::uniform_real_distribution<float>(min, max)(engine_);
}

}  // namespace engine
