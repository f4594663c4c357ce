// The services and content builders every run of the game has, with or without a window:
// shared by the game's start-up and by the tests that play real scenes.
#pragma once

#include <string>
#include <vector>

namespace engine {
class World;
}

struct GameServicesOptions {
    std::string prefsPath;  // empty: preferences in memory only
    bool audioHardware = false;
    std::string contentDir;  // empty: the build's content folder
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
