// The engine's test scene, built in code: a meadow station with track, trees, houses, people,
// cars, far hills, smoke, fog and a sky, and a UI canvas with a title, a slider and a button.
// The same scene is drawn by the renderer test, the benchmark and `--scene EngineTest`.
#pragma once

#include <string>

#include "platform/math.h"

namespace engine {

class World;
class SceneManager;

struct EngineTestSceneOptions {
    int trees = 220;
    // Extra props along the line (boxes and cylinders), for the benchmark's object count.
    int extraProps = 0;
    bool ui = true;
    bool smoke = true;
};

void BuildEngineTestScene(World& world, const EngineTestSceneOptions& options = {});

// Lets a scene file ask for it: {"builder": "EngineTestScene"} (optional "trees", "extraProps").
void RegisterEngineTestSceneBuilder(SceneManager& scenes);

// Where the test scene puts things on the screen, for picture checks (window pixels at
// 1280 x 720): the title panel and the button.
struct EngineTestSceneLayout {
    static constexpr float kTitleX = 640, kTitleY = 52;     // centre of the title panel
    static constexpr float kButtonX = 130, kButtonY = 650;  // centre of the button
};

}  // namespace engine
