// The game's random numbers. The run's seed is set once from the command line, so a run repeats
// exactly with the same --seed; each user draws its own seed from it in a fixed order. A world
// also keeps one seeded generator for the choices its pages make (the gift, the reward train).
// Scenery and figures that vary by their own authored seeds draw from neither.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class World;

// Sets the run's seed and restarts the sequence of drawn seeds.
void SetRunSeed(std::uint64_t seed);
// The seed set last; until one is set, one taken from the machine's entropy at first use.
std::uint64_t RunSeed();
// The next seed of the run's sequence (splitmix64), for one random generator.
std::uint32_t DrawSeed();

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
