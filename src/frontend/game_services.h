// The services and content builders every run of the game has, with or without a window:
// shared by the game's start-up and by the tests that play real scenes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {
class World;
}

struct GameServicesOptions {
    std::string prefsPath;  // empty: preferences in memory only
    bool audioHardware = false;
    std::string contentDir;  // empty: the build's content folder
    std::uint64_t seed = 1;  // of the game's random numbers
    // Rewarded videos through the stand-in page (the game); off for tools that want the
    // offline answer at once.
    bool standInVideos = true;
    // False for a run nobody sees or hears (headless): the world does not present (particles
    // and figures' limbs stand still, see World::SetPresenting) and the clips are silent.
    bool presenting = true;
};

// The game's scenes in build order.
std::vector<std::string> GameBuildList();

// Preferences, input, UI, tweens, physics, audio, the build list and every scene builder and
// template; the renderer and window are the caller's.
void InstallGameServices(engine::World& world, const GameServicesOptions& options);

// Prepares the process-wide state for driving career level `level` (1-based) with train `train`
// (0-based), as the level selection page does, and returns the level's scene name; an empty
// name and the reason in `error` when there is no such level or train.
std::string PrepareCareerLevel(int level, int train, std::string* error = nullptr);

// Whether the player owns train `train` (0-based) by the stored "TRAINS" (a player with no
// stored list owns the first train only), and the owned trains as "0, 3, 7".
bool TrainIsOwned(int train);
std::string OwnedTrainsText();
