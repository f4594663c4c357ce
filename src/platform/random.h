// The game's random numbers: one seeded generator for the run, so a run repeats exactly with
// the same seed (--seed). Scenery and figures that vary by their own authored seeds do not
// draw from it.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class World;

class Random {
  public:
    explicit Random(std::uint64_t seed = 1) : engine_(seed) {}

    // The world's generator, provided on first use (seed 1).
    static Random& Of(World& world);

    void Seed(std::uint64_t seed) { engine_.seed(seed); }
    // A whole number from `min` to `max - 1`, each as likely.
    int Range(int min, int max);
    // From `min` to `max`.
    float Range(float min, float max);

  private:
    std::mt19937_64 engine_;
};

}  // namespace engine
