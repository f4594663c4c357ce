// The running game: which services exist, which scene starts, how frames are stepped.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace app {

struct Options {
    bool headless = false;
    std::string dataDir;                // empty: the user's data directory
    bool dataDirGiven = false;          // asked for on the command line: it must hold the progress
    std::string contentDir;             // empty: the content folder of the build
    std::string scene;                  // empty: the start-up scene
    int frames = 0;                     // 0: until the player quits
    std::optional<std::uint64_t> seed;  // none: a new seed each run
    std::string logLevel = "info";
    std::string screenshot;  // PNG of the last frame
    int level = 0;           // start in this career level (0: the start-up scene)
    bool autopilot = false;  // the computer drives through the player's controls
    int train = -1;          // train of the store to drive (0-based; -1: not chosen)
    bool hideUI = false;     // draw the 3D view only (screenshots of the scenery)
    bool race = false;       // a race against the computer instead of a career level
    int fps = 60;            // frame rate of a run not shown on a screen (headless, offscreen)
    int width = 1280;        // window size in pixels
    int height = 720;
    std::string showPage;        // a root canvas shown over the level from the second frame
    bool exitWhenReady = false;  // quit at the first frame the main menu takes input

    // Frame pacing and measurement. The cap and vsync given here are kept as the settings.
    bool frameStats = false;   // print frame times, draw calls and CPU per frame at the end
    int maxFps = -1;           // frames a second at most in a window, 0 uncapped; -1: as kept
    std::string vsync;         // "on" or "off"; empty: as kept
    std::string frameLater;    // "on" or "off"; empty: as kept
    std::string configUrl;     // remote configuration server; empty: the settings file's, if any
    std::string packageId;     // empty: the settings file's or the game's own
    bool printConfig = false;  // print the configuration in force after the start-up downloads
};

// The exit code: 0 when the run did what was asked, 2 when a request could not be met (no
// such scene, a data folder that cannot hold the progress, a screenshot not written).
int RunGame(const Options& options);

}  // namespace app
