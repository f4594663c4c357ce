// The running game: which services exist, which scene starts, how frames are stepped.
#pragma once

#include <cstdint>
#include <string>

namespace app {

struct Options {
    bool headless = false;
    std::string dataDir;     // empty: the user's data directory
    std::string contentDir;  // empty: the content folder of the build
    std::string scene;       // empty: the start-up scene
    int frames = 0;          // 0: until the player quits
    std::uint64_t seed = 0;
    std::string logLevel = "info";
    std::string screenshot;  // PNG of the last frame
    int level = 0;           // start in this career level (0: the start-up scene)
    bool autopilot = false;  // the computer drives through the player's controls
    int train = 0;           // train of the store to drive (0-based)
    bool hideUI = false;     // draw the 3D view only (screenshots of the scenery)
    int fps = 60;            // frame rate of a run not shown on a screen (headless, offscreen)

    // Frame pacing and measurement. The cap and vsync given here are kept as the settings.
    bool frameStats = false;  // print frame times, draw calls and CPU per frame at the end
    int maxFps = -1;          // frames a second at most in a window, 0 uncapped; -1: as kept
    std::string vsync;        // "on" or "off"; empty: as kept
};

int RunGame(const Options& options);

}  // namespace app
