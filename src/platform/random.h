// The seed of every random choice of a run: set once from the command line, so a run repeats
// exactly with the same --seed. Each user draws its own seed from it in a fixed order.
#pragma once

#include <cstdint>

namespace engine {

// Sets the run's seed and restarts the sequence of drawn seeds.
void SetRunSeed(std::uint64_t seed);
// The seed set last; until one is set, one taken from the machine's entropy at first use.
std::uint64_t RunSeed();
// The next seed of the run's sequence (splitmix64), for one random generator.
std::uint32_t DrawSeed();

}  // namespace engine
