// The content checker: loads a scene of the build list as the game does and checks what a
// level needs to be playable, with a message naming the file and the item for each problem.
// Used by tools/content_check (run it on one level while authoring) and by ctest.
#pragma once

#include <string>
#include <vector>

namespace content_check {

// What a level holds, for the table of levels in docs/content-format.md.
struct LevelFacts {
    int number = 0;
    double length = 0;  // metres the train drives from its start to the last stop
    int seconds = 0;    // _LevelSec
    int stops = 0;      // _LevelStop
    int junctions = 0;
    int signals = 0;
    int crossings = 0;
    int tunnels = 0;
    int bridges = 0;
    int limits = 0;   // speed-limit changes
    int traffic = 0;  // computer trains and cars
    int passengers = 0;
    std::string theme, atmosphere, weather;  // weather: "rain", "snow", "rain, snow" or "-"
    int minRewards = 0, maxRewards = 0;
};

struct SceneReport {
    std::string scene;
    std::string file;  // the scene file
    bool loaded = false;
    bool isLevel = false;
    std::vector<std::string> problems;  // each names the file and the item
    LevelFacts facts;
};

// The scenes of the build list that have a file in `contentDir`/scenes, in build order.
std::vector<std::string> ScenesWithFiles(const std::string& contentDir);

// Loads `scene` from `contentDir` in a world of its own and checks it.
SceneReport CheckScene(const std::string& contentDir, const std::string& scene);

// The trains file and what the train page shows of each train: names and pictures.
std::vector<std::string> CheckTrains(const std::string& contentDir);

}  // namespace content_check
