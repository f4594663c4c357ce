// Start of the game: command line, services, the first scene and the frame loop.
#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>

#include "ads/ad_settings.h"
#include "app/game_app.h"
#include "platform/net/http.h"

namespace {

// A seed is a whole number from 0 to 2^64 - 1, written in decimal; anything else (a sign, a
// fraction, a larger number) is refused rather than wrapped.
std::string CheckSeed(const std::string& text) {
    // The number parsed here is thrown away: the check only accepts or refuses the text, and main
    // converts it again once parsing is over.
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars reads digits until the first character that does not fit and reports a value
    // above 64 bits through ec. For "1.5" it stops at the dot, so ptr is not end and the text is
    // refused; 18446744073709551616 is refused through ec.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || text[0] == '+' || text[0] == '-')
        return "the seed must be a whole number from 0 to 18446744073709551615, got '" + text + "'";
    // To CLI11 an empty string from a check means the value is accepted; other text is the error
    // shown to the user.
    return {};
}

}  // namespace

// Works in three stages: the options are bound to variables with checks on single values, the
// parse fills them, then rules that span several options are tested. Only when all of that passes
// are the remaining texts converted and RunGame started, so a refused command line touches no data
// folder.
int main(int argc, char** argv) {
    // CLI11 keeps references to these fields and writes them during parse; an option that is not
    // given leaves its default from Options.
    app::Options options;
    // Held as text so that "not given" stays distinct from seed 0.
    std::string seed;
    CLI::App cli{"Passenger Rail: drive a passenger train through 30 routes."};
    cli.add_flag("--headless", options.headless,
                 "run without window and sound, as fast as the CPU allows");
    cli.add_option("--data-dir", options.dataDir, "folder of the saved progress and the log");
    cli.add_option("--content-dir", options.contentDir, "folder of the scenes and routes");
    cli.add_option("--scene", options.scene, "scene to start with (a name of the build list)");
    cli.add_option("--frames", options.frames, "stop after this many frames (0: run until quit)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--seed", seed,
                   "seed of every random choice, so a run repeats (default: a new one each run, "
                   "printed at the start)")
        ->check(CheckSeed);
    cli.add_option("--log-level", options.logLevel, "trace, debug, info, warn, error or off")
        ->check(CLI::IsMember({"trace", "debug", "info", "warn", "error", "critical", "off"}));
    // The range starts at 1 because 0 is the default that RunGame reads as no level chosen.
    cli.add_option("--level", options.level,
                   "start in this career level (1 to 30), skipping the front end")
        ->check(CLI::Range(1, 30));
    cli.add_flag("--autopilot", options.autopilot,
                 "the computer plays: through the front end to level 1 and back, the --level "
                 "or the --race; headless it prints the outcome as one line of JSON");
    cli.add_flag("--race", options.race,
                 "race against the computer (with --autopilot the computer drives for you)");
    cli.add_option("--train", options.train,
                   "train of the store to drive (0 to 24); only a train the player owns")
        ->check(CLI::Range(0, 24));
    cli.add_flag("--hide-ui", options.hideUI, "draw the 3D view without the HUD");
    // RunGame divides by this rate and takes a remainder by ten times it, so 0 must not get
    // through.
    cli.add_option("--fps", options.fps,
                   "frames per game second when not shown on a real screen (headless, offscreen)")
        ->check(CLI::Range(1, 1000));
    cli.add_flag("--frame-stats", options.frameStats,
                 "on exit print frame times, draw calls and CPU per frame as one line of JSON");
    // The default of -1 lies outside the range and means not given; RunGame stores the cap only
    // when it is 0 or more.
    cli.add_option("--max-fps", options.maxFps,
                   "most frames a second in a window (0: no cap); kept")
        ->check(CLI::Range(0, 1000));
    // RunGame compares with "on" and takes other non-empty text as off, so the check has to refuse
    // spellings such as "yes".
    cli.add_option("--vsync", options.vsync, "wait for the display's refresh: on or off; kept")
        ->check(CLI::IsMember({"on", "off"}));
    cli.add_option("--frame-later", options.frameLater,
                   "on software GL in a window, show each frame a frame later so the driver "
                   "draws it while the next is made (more frames, one frame more of delay, "
                   "some 20 MB more): on or off; kept")
        ->check(CLI::IsMember({"on", "off"}));
    cli.add_option("--screenshot", options.screenshot,
                   "with --frames N: write a PNG of frame N to this file (needs a window; "
                   "SDL_VIDEODRIVER=offscreen makes one without a display)");
    std::string windowSize;
    cli.add_option("--window-size", windowSize, "window size in pixels, WIDTHxHEIGHT (1280x720)")
        ->check([](const std::string& v) {
            int w = 0, h = 0;
            char x = 0;
            // All three parts must be read: "2400x1080" gives 2400, 'x' and 1080, while "2400"
            // alone yields one part and is refused.
            return std::sscanf(v.c_str(), "%d%c%d", &w, &x, &h) == 3 && x == 'x' && w > 0 && h > 0
                       ? std::string()
                       : std::string("expected WIDTHxHEIGHT, for example 2400x1080");
        });
    cli.add_option("--show-page", options.showPage,
                   "show this page (a root canvas such as PausePopUp) over the level, for "
                   "screenshots");
    cli.add_flag("--exit-when-ready", options.exitWhenReady,
                 "quit at the first frame the main menu takes input, saying which (for the "
                 "cold start benchmark)");
    cli.add_option("--config-url", options.configUrl,
                   "address of the remote configuration server (http or https); without one "
                   "no request is made")
        ->check([](const std::string& v) {
            return engine::IsWebAddress(v) ? std::string()
                                           : std::string("expected an http:// or https:// address");
        });
    cli.add_option("--package-id", options.packageId,
                   "the game's package identifier toward the configuration, e.g. com.maker.game")
        ->check([](const std::string& v) {
            return AdSettings::IsPackageId(v) ? std::string()
                                              : std::string("expected a package identifier");
        });
    cli.add_flag("--print-config", options.printConfig,
                 "after the start-up downloads end or fail, print the configuration in force as "
                 "JSON and exit");
    try {
        cli.parse(argc, argv);
        // Without the option the 1280 by 720 of Options stands.
        if (!windowSize.empty()) {
            char x = 0;
            std::sscanf(windowSize.c_str(), "%d%c%d", &options.width, &x, &options.height);
        }
        // Asked for by name but empty: falling back to the real profile would surprise.
        if (cli.count("--data-dir") > 0 && options.dataDir.empty())
            throw CLI::ValidationError("--data-dir", "the data folder must not be empty");
        // An empty name would otherwise look to RunGame as if no screenshot had been asked for.
        if (cli.count("--screenshot") > 0 && options.screenshot.empty())
            throw CLI::ValidationError("--screenshot", "the screenshot file must not be empty");
        if (!options.screenshot.empty() && options.headless)
            throw CLI::ValidationError("--screenshot",
                                       "a headless run draws nothing; drop --headless (with "
                                       "SDL_VIDEODRIVER=offscreen when there is no display)");
        // With 0 frames no frame counts as the last one, and the picture is taken only on the
        // last.
        if (!options.screenshot.empty() && options.frames == 0)
            throw CLI::ValidationError("--screenshot", "needs --frames N: the frame to write");
    } catch (const CLI::ParseError& e) {
        // The ValidationErrors thrown above are ParseErrors too, so they end here like CLI11's
        // own. A request for help also arrives this way; exit prints the text and gives the
        // matching exit code.
        return cli.exit(e);
    }
    // With this set, RunGame refuses to start when the folder cannot be made, where the default
    // folder would let it go on.
    options.dataDirGiven = cli.count("--data-dir") > 0;
    // CheckSeed has already limited the text to digits within 64 bits, so stoull does not throw
    // here, outside the try.
    if (!seed.empty()) options.seed = std::stoull(seed);
    // Must come before RunGame, which passes the flag to the game services before it prints the
    // configuration.
    if (options.printConfig) options.headless = true;  // nothing to show, nothing to hear
    return app::RunGame(options);
}
