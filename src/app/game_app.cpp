#include "app/game_app.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "ads/ad_manager.h"
#include "ads/ad_settings.h"
#include "ads/engagement_popups.h"
#include "ads/xml_load_handler.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "frontend/front_end_pilot.h"
#include "frontend/game_services.h"
#include "frontend/menu_pages.h"
#include "level/autopilot.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "platform/frame_stats.h"
#include "platform/log.h"
#include "platform/net/browser.h"
#include "platform/net/http.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/render/renderer.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"
#include "race/train_multiplayer_manager.h"
#include "services/platform_services.h"
#include "train/train_movement_script.h"

namespace app {

namespace {

bool IsLevelScene(const std::string& scene) {
    return scene.size() > 5 && scene.rfind("Level", 0) == 0 &&
           std::isdigit(static_cast<unsigned char>(scene[5]));
}

std::string FirstScene(const Options& options) {
    if (!options.scene.empty()) return options.scene;
    if (options.race) return "Multiplayer_Scenes";
    if (options.level > 0) return "Level" + std::to_string(options.level);
    return GameBuildList().front();  // the start-up scene
}

// "scenes": [...] added to the outcome's line of JSON.
std::string WithScenes(const std::string& json, const std::vector<std::string>& scenes) {
    std::string list;
    for (const std::string& s : scenes) list += (list.empty() ? "\"" : ", \"") + s + "\"";
    const std::size_t end = json.rfind('}');
    if (end == std::string::npos) return json;
    return json.substr(0, end) + ", \"scenes\": [" + list + "]}";
}

// One line of what is happening, for headless runs.
void PrintProgress(engine::World& world, int frames) {
    std::string line = fmt::format("frame {:6d} {:6.1f} s  {}", frames, world.time().time,
                                   world.scenes().activeScene());
    if (TrainMovementScript* train = TrainMovementScript::Instance())
        line += fmt::format("  speed {:3.0f}/{:<3d}", train->m_fTrainSpeed,
                            train->m_iSpeedLimiterValue);
    if (GamePlayManager* level = GamePlayManager::Instance())
        line += fmt::format("  phase {:2d} points {:4d} station {}",
                            static_cast<int>(GlobalVariables::mGameState), level->mi_XPPoint,
                            level->_iCurrentStationIndex);
    if (GameTimerHandler* timer = GameTimerHandler::Instance())
        line += fmt::format("  time left {:5.1f}", timer->mf_LevelCompleteTimer);
    if (Autopilot* pilot = world.FindObjectOfType<Autopilot>())
        line += "  " + pilot->intent();
    else if (FrontEndPilot* walker = world.FindObjectOfType<FrontEndPilot>())
        line += "  " + walker->intent();
    std::printf("%s\n", line.c_str());
}

// The frame cap, vsync and frame-later of the command line are kept for later starts.
engine::WindowOptions StoredDisplaySettings(const Options& options) {
    if (options.maxFps >= 0) PrefKeys::MaxFps.Set(options.maxFps);
    if (!options.vsync.empty()) PrefKeys::VSync.Set(options.vsync == "on" ? 1 : 0);
    if (!options.frameLater.empty()) PrefKeys::FrameLater.Set(options.frameLater == "on" ? 1 : 0);
    engine::WindowOptions window;
    window.vsync = PrefKeys::VSync.Get() != 0;
    window.maxFps = std::max(engine::WindowOptions::kMaxFpsAuto, PrefKeys::MaxFps.Get());
    return window;
}

// Shows a root canvas as the level would: active, drawn, at the front.
bool ShowPage(engine::World& world, const std::string& name) {
    engine::GameObject* page = world.FindIncludingInactive(name);
    auto* canvas = page ? page->GetComponent<engine::Canvas>() : nullptr;
    if (!canvas || page->transform().parent()) return false;
    page->SetActive(true);
    canvas->SetEnabled(true);
    return true;
}

// Runs the start-up scene until its downloads have ended (well or not), then prints the values
// in force. The frame never waits for the network, so this steps frames until then.
int PrintConfig(engine::World& world) {
    std::string error;
    if (!world.scenes().LoadSceneNow(GameBuildList().front(), &error)) {
        std::fprintf(stderr, "cannot start: %s\n", error.c_str());
        return 2;
    }
    engine::FixedClock clock(1.0 / 60);
    const auto started = std::chrono::steady_clock::now();
    for (int frame = 0;; ++frame) {
        world.Step(clock.Tick());
        XMLLoadHandler* xml = XMLLoadHandler::Instance_;
        if (!xml || (frame > 0 && xml->downloadsOver())) break;
        if (std::chrono::steady_clock::now() - started > std::chrono::seconds(120)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    AdManager* ads = AdManager::instance;
    if (!ads) {
        std::fprintf(stderr,
                     "cannot print the configuration: the start-up scene has no AdManager\n");
        return 2;
    }
    std::printf("%s\n", ads->ConfigJson().c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

int RunGame(const Options& options) {
    const std::string dataDir =
        options.dataDir.empty() ? engine::DefaultDataDir() : options.dataDir;
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    engine::InitLogging(options.logLevel, ec ? "" : dataDir + "/game.log");
    if (ec && options.dataDirGiven) {
        std::fprintf(stderr, "cannot start: the data folder %s cannot be made (%s)\n",
                     dataDir.c_str(), ec.message().c_str());
        return 2;
    }
    // Every random choice of the run follows from this one number.
    engine::SetRunSeed(options.seed.value_or(engine::RunSeed()));
    engine::Log().info("seed {} (pass --seed {} to repeat this run)", engine::RunSeed(),
                       engine::RunSeed());

    // The configuration server and the package identifier: the command line, else the data
    // folder's settings file.
    if (!options.configUrl.empty()) AdSettings::configUrl = options.configUrl;
    if (!options.packageId.empty()) AdSettings::packageId = options.packageId;
    std::string settingsError;
    if (!AdSettings::ReadFile(dataDir + "/settings.json", !options.configUrl.empty(),
                              !options.packageId.empty(), &settingsError)) {
        std::fprintf(stderr, "cannot start: %s\n", settingsError.c_str());
        return 2;
    }
    if (AdSettings::Online())
        engine::Log().info("configuration server {}",
                           engine::RedactedAddress(AdSettings::configUrl));

    engine::World world;
    world.MakeActive();
    try {
        GameServicesOptions game{engine::PrefsPath(dataDir), !options.headless, options.contentDir};
        game.seed = engine::RunSeed();
        game.presenting = !options.headless;
        InstallGameServices(world, game);
        PlatformServicesOptions services;
        services.dataDir = dataDir;
        InstallPlatformServices(world, services);
    } catch (const engine::ContentError& e) {  // the trains and services, read at start
        std::fprintf(stderr, "cannot start: %s\n", e.what());
        return 2;
    }
    // A folder asked for by name must hold the progress; the default one may fail (the game
    // then runs without saving, as it says in the log). A newer game's file is left alone
    // either way.
    const auto* prefs = world.Get<engine::PreferenceStore>();
    if (options.dataDirGiven && !prefs->persistent() && !prefs->newerFormat()) {
        std::fprintf(stderr, "cannot start: progress cannot be saved in %s\n",
                     engine::PrefsPath(dataDir).c_str());
        return 2;
    }
    auto& ui = *world.Get<engine::UISystem>();
    if (options.printConfig) return PrintConfig(world);

    std::unique_ptr<engine::Window> window;
    engine::Renderer* renderer = nullptr;
    if (!options.headless) {
        std::string error;
        engine::WindowOptions windowOptions = StoredDisplaySettings(options);
        windowOptions.width = options.width;
        windowOptions.height = options.height;
        window = engine::Window::Create(windowOptions, &error);
        if (window) {
            // Off by default: it holds some 20 MB more than the memory budget has room for.
            engine::RendererOptions rendererOptions;
            rendererOptions.presentation = PrefKeys::FrameLater.Get() != 0
                                               ? engine::Presentation::Auto
                                               : engine::Presentation::Direct;
            if (auto r = engine::Renderer::Create(*window, rendererOptions, &error)) {
                renderer = &world.Provide(std::move(r));
                renderer->drawUI = !options.hideUI;
            } else {
                engine::Log().warn("no renderer ({}); running without pictures", error);
            }
            ui.SetScreenSize(window->size());
            // Links open in the browser only for a player at a screen.
            engine::EnableBrowser(!window->offscreen());
        } else {
            engine::Log().warn("no window ({}); running headless", error);
        }
    }
    if (!options.screenshot.empty() && !renderer) {
        std::fprintf(stderr, "cannot write the screenshot %s: there is no window to draw in\n",
                     options.screenshot.c_str());
        return 2;
    }
    // Nothing is drawn headless: the pages are laid out only when a pointer needs them, and
    // what only moves pictures stands still.
    if (!renderer) {
        ui.layoutAfterUpdate = false;
        world.SetPresenting(false);
    }
    engine::SceneManager& scenes = world.scenes();

    // Only a train the player owns may be driven.
    if (options.train >= 0 && !TrainIsOwned(options.train)) {
        std::fprintf(stderr,
                     "cannot start: train %d is not one of the player's trains (owned: %s); "
                     "buy or unlock it on the train page first\n",
                     options.train, OwnedTrainsText().c_str());
        return 2;
    }
    // A level started from the command line is a single-player career drive; a race is the
    // race mode's.
    const std::string first = FirstScene(options);
    if (options.race) {
        GlobalVariables::isSinglePlayerMode = false;
        GlobalVariables::isMultiPlayerMode = false;
        GlobalVariables::isEndlessMode = false;
        if (options.train >= 0) GlobalVariables::i_CurrentTrainSelected = options.train;
    }
    // Straight into a drive, the front end skipped.
    const bool straightIntoLevel = IsLevelScene(first) || first == "Multiplayer_Scenes";
    if (IsLevelScene(first)) {
        std::string why;
        if (PrepareCareerLevel(std::atoi(first.c_str() + 5), std::max(0, options.train), &why)
                .empty()) {
            std::fprintf(stderr, "cannot start: %s\n", why.c_str());
            return 2;
        }
    } else if (options.train >= 0) {
        GlobalVariables::i_CurrentTrainSelected = options.train;
    }

    bool finished = false;
    AutopilotResult result;
    std::vector<std::string> scenesEntered;
    // Every scene change, as it happens: a headless run shows the way it went.
    scenes.AddLoadedListener([&](const std::string& scene) {
        scenesEntered.push_back(scene);
        std::printf("scene %s: %zu objects\n", scene.c_str(), world.objectCount());
        std::fflush(stdout);
    });
    std::string error;
    if (!scenes.LoadSceneNow(first, &error)) {
        std::fprintf(stderr, "cannot start: %s\n", error.c_str());
        return 2;
    }
    // A race's draws and who decided it, for the outcome's line.
    auto raceFacts = [] {
        const TrainMultiPlayerManager* race = TrainMultiPlayerManager::Instance();
        if (!race) return std::string();
        return fmt::format(
            ", \"race\": true, \"track\": {}, \"opponent_train\": {}, \"intelligence\": {}, "
            "\"search_seconds\": {}, \"decided_by\": \"{}\"",
            race->variant + 1, race->randomTrain, race->inteligenceLevel, race->searchSeconds,
            race->decidedBy);
    };
    FrontEndPilot* walker = nullptr;
    if (options.autopilot && straightIntoLevel) {
        auto& pilot = world.CreateGameObject("Autopilot").AddComponent<Autopilot>();
        pilot.onFinished = [&](const AutopilotResult& r) {
            finished = true;
            result = r;
            result.extra = raceFacts();
        };
    } else if (options.autopilot) {
        // Through the front end as a new player would, to a level (or the race, with --race)
        // and back.
        walker = &world.CreateGameObject("FrontEndPilot").AddComponent<FrontEndPilot>();
        walker->race = options.race;
        walker->onRaceFinished = [&] { return raceFacts(); };
        walker->onDone = [&] {
            finished = true;
            result = walker->result();
        };
    }

    engine::FixedClock headlessClock(1.0 / options.fps);
    engine::RealClock realClock;
    // Offscreen frames are not shown to anyone: step them like headless ones, so frame N of a
    // screenshot is the same moment on every machine.
    const bool wallClock = window && !window->offscreen();
    engine::Clock& clock = wallClock ? static_cast<engine::Clock&>(realClock)
                                     : static_cast<engine::Clock&>(headlessClock);
    const auto started = std::chrono::steady_clock::now();
    int frames = 0;
    // Headless without a frame limit: an autopilot drive ends with its level (or after half an
    // hour of game time); anything else stops after ten game seconds.
    const int headlessCap = options.fps * (options.autopilot ? 30 * 60 : 10);
    const int progressEvery = options.fps * 10;  // a line every ten game seconds
    engine::FrameStats frameStats;
    using Ms = std::chrono::duration<double, std::milli>;
    std::string screenshotError = "frame " + std::to_string(options.frames) + " was never drawn";
    bool screenshotWritten = false;
    while (!world.quitRequested()) {
        if (options.frames > 0 && frames >= options.frames) break;
        if (!window && options.frames == 0 && frames >= headlessCap) break;
        if (finished && (!window || options.frames == 0)) {
            if (!window) break;
        }
        const bool last = options.frames > 0 && frames + 1 == options.frames;
        const auto frameStart = std::chrono::steady_clock::now();
        if (window && window->PollEvents(world).quit) break;
        world.Step(clock.Tick());
        // The frame as drawn, also where the window shows it a frame later.
        if (renderer && last && !options.screenshot.empty()) {
            screenshotError.clear();
            screenshotWritten = renderer->SaveScreenshot(options.screenshot, &screenshotError);
            if (screenshotWritten)
                engine::Log().info("screenshot written to {}", options.screenshot);
        }
        const auto stepped = std::chrono::steady_clock::now();
        if (window) window->Swap();
        ++frames;
        if (options.frameStats) {
            const auto shown = std::chrono::steady_clock::now();
            const double drawn = renderer ? renderer->stats().cpuMilliseconds : 0;
            frameStats.AddFrame(std::chrono::duration<double>(shown - started).count(),
                                Ms(stepped - frameStart).count() - drawn,
                                drawn + Ms(shown - stepped).count(),
                                renderer ? renderer->stats().drawCalls : 0,
                                renderer ? renderer->stats().triangles : 0);
        }
        // After the first frame, when the level has hidden its pages at start.
        if (frames == 1 && !options.showPage.empty() && !ShowPage(world, options.showPage)) {
            std::fprintf(stderr, "cannot show page: there is no root canvas '%s'\n",
                         options.showPage.c_str());
            return 2;
        }
        if (!window && frames % progressEvery == 0) PrintProgress(world, frames);
        // A first start asks the player to accept the terms before the menu: that page is
        // what takes input first.
        if (options.exitWhenReady && frames > 1 && WelcomePageHandler::IsShowing()) {
            std::printf("ready: the first-start welcome page takes input at frame %d\n", frames);
            std::fflush(stdout);
            break;
        }
        if (options.exitWhenReady && MainMenuTakesInput(world)) {
            std::printf("ready: the main menu takes input at frame %d\n", frames);
            std::fflush(stdout);
            break;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("stepped %d frames (%.2f game s) in %.3f s; scene %s\n", frames, world.time().time,
                wall, scenes.activeScene().c_str());
    if (options.autopilot) {
        if (!finished) {
            result.level = GlobalVariables::iCurrentLevel;
            result.outcome =
                walker && walker->levelFinished() ? walker->result().outcome : "unfinished";
            result.gameSeconds = world.time().time;
        } else if (walker) {
            result.gameSeconds = world.time().time;  // the whole walk, not just the level
        }
        result.wallSeconds = wall;
        const std::string json = result.ToJson();
        std::printf("%s\n", walker ? WithScenes(json, scenesEntered).c_str() : json.c_str());
    }
    if (options.frameStats) std::printf("%s\n", frameStats.ToJson().c_str());
    std::fflush(stdout);
    if (!options.screenshot.empty() && !screenshotWritten) {
        std::fprintf(stderr, "cannot write the screenshot %s: %s\n", options.screenshot.c_str(),
                     screenshotError.c_str());
        return 2;
    }
    return 0;
}

}  // namespace app
