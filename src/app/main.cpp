// Start of the game: command line, services, the first scene and the frame loop.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "app/game_app.h"

int main(int argc, char** argv) {
    app::Options options;
    CLI::App cli{"Passenger Rail: drive a passenger train through 30 routes."};
    cli.add_flag("--headless", options.headless,
                 "run without window and sound, as fast as the CPU allows");
    cli.add_option("--data-dir", options.dataDir, "folder of the saved progress and the log");
    cli.add_option("--content-dir", options.contentDir, "folder of the scenes and routes");
    cli.add_option("--scene", options.scene, "scene to start with (a name of the build list)");
    cli.add_option("--frames", options.frames, "stop after this many frames (0: run until quit)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--seed", options.seed, "seed of the random numbers (0: from the clock)");
    cli.add_option("--log-level", options.logLevel, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}));
    cli.add_option("--level", options.level, "start in this career level (1 to 30)")
        ->check(CLI::Range(1, 30));
    cli.add_flag("--autopilot", options.autopilot,
                 "the computer drives; headless it prints the outcome as one line of JSON");
    cli.add_option("--train", options.train, "train of the store to drive (0 to 24)")
        ->check(CLI::Range(0, 24));
    cli.add_flag("--hide-ui", options.hideUI, "draw the 3D view without the HUD");
    cli.add_option("--fps", options.fps,
                   "frames per game second when not shown on a real screen (headless, offscreen)")
        ->check(CLI::Range(1, 1000));
    cli.add_flag("--frame-stats", options.frameStats,
                 "on exit print frame times, draw calls and CPU per frame as one line of JSON");
    cli.add_option("--max-fps", options.maxFps,
                   "most frames a second in a window (0: no cap); kept")
        ->check(CLI::Range(0, 1000));
    cli.add_option("--vsync", options.vsync, "wait for the display's refresh: on or off; kept")
        ->check(CLI::IsMember({"on", "off"}));
    cli.add_option("--screenshot", options.screenshot,
                   "write a PNG of the last frame to this file");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    return app::RunGame(options);
}
