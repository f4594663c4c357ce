// Draws the picture of each train of the store for the train page: the train standing on a
// short line in the meadow, seen from beside its nose, written to the `picture` file the
// train names in content/trains.json. The pictures are committed; run this again after a
// train's look changes:
//
//   SDL_VIDEODRIVER=offscreen build/tools/train_pictures [--content-dir content] [--train N]
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "frontend/game_services.h"
#include "level/route_views.h"
#include "platform/log.h"
#include "platform/physics/physics_system.h"
#include "platform/render/camera.h"
#include "platform/render/environment.h"
#include "platform/render/image.h"
#include "platform/render/light.h"
#include "platform/render/renderer.h"
#include "platform/scene.h"
#include "platform/window.h"
#include "platform/world.h"
#include "train/train_template.h"

namespace {

constexpr int kWidth = 480, kHeight = 270;
constexpr float kStandAt = 160;  // m along the line where the engine stands

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Draws the train page's picture of every train."};
    std::string contentDir = PR_CONTENT_DIR;
    int only = -1;
    cli.add_option("--content-dir", contentDir, "the content folder");
    cli.add_option("--train", only, "draw only this train (0 to 24)");
    CLI11_PARSE(cli, argc, argv);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    engine::Log().set_level(spdlog::level::warn);

    engine::World world;
    world.MakeActive();
    InstallGameServices(world, GameServicesOptions{"", false, contentDir});
    engine::WindowOptions windowOptions;
    windowOptions.width = kWidth;
    windowOptions.height = kHeight;
    std::string error;
    std::unique_ptr<engine::Window> window = engine::Window::Create(windowOptions, &error);
    if (!window) {
        std::fprintf(stderr, "no window: %s\n", error.c_str());
        return 2;
    }
    auto renderer = engine::Renderer::Create(*window, {}, &error);
    if (!renderer) {
        std::fprintf(stderr, "no renderer: %s\n", error.c_str());
        return 2;
    }
    engine::Renderer& draw = world.Provide(std::move(renderer));
    draw.drawUI = false;

    // The line and its land, a low sun from the front left, a clear sky.
    engine::TrackPieceDef line;
    line.name = "Line";
    line.length = 400;
    world.Get<engine::PhysicsSystem>()->AddTrack("Track", {line});
    engine::GameObject& land = world.CreateGameObject("Land");
    auto& view = land.AddComponent<route::TrackView>();
    view.seed = 5;
    view.treeDensity = 0.6f;
    view.buildingDensity = 0;
    view.poleSpacing = 0;
    view.hilliness = 0.6f;
    view.terrainWidth = 160;
    engine::GameObject& sun = world.CreateGameObject("Sun");
    sun.transform().SetRotation(engine::EulerDegrees({38, 150, 0}));
    sun.AddComponent<engine::Light>();
    engine::GameObject& eye = world.CreateGameObject("Camera");
    auto& camera = eye.AddComponent<engine::Camera>();
    camera.fieldOfView = 40;
    camera.farClipPlane = 600;

    const std::vector<TrainTemplate> trains =
        LoadTrainTemplates(world.scenes().ContentPath("trains.json"), world);
    int written = 0;
    for (std::size_t i = 0; i < trains.size(); ++i) {
        if (only >= 0 && static_cast<int>(i) != only) continue;
        const TrainTemplate& t = trains[i];
        world.BeginBuild(world.currentSceneId());
        engine::GameObject* train = world.Instantiate(*world.scenes().FindPrefab(t.name));
        train->transform().SetPosition({0, 0, kStandAt});
        world.EndBuild();
        world.ActivateBuiltTree(*train);
        // Three quarters from the front, the engine filling the left of the picture.
        // The nose reaches past the engine's body, far on a high-speed engine.
        const float reach = t.look.locomotive == LocomotiveKind::HighSpeed ? 1.8f : 1.0f;
        const float tip = t.look.locomotive == LocomotiveKind::Steam ? 0.0f
                          : t.look.nose == TrainNose::Pointed        ? 3.0f * reach
                          : t.look.nose == TrainNose::Rounded        ? 1.1f * reach
                                                                     : 0.3f;
        const float nose = kStandAt + t.look.engineLength / 2 + tip * 0.7f;
        eye.transform().SetPosition({-8.0f, 2.9f, nose + 9.5f});
        eye.transform().SetRotation(engine::LookRotation(
            glm::normalize(engine::Vec3(0.8f, 2.1f, nose - 8.0f) - eye.transform().position())));
        for (int frame = 0; frame < 3; ++frame) world.Step(1.0 / 60);
        const std::string path = world.scenes().ContentPath(t.picture);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        draw.RequestScreenshot(path);
        world.Step(1.0 / 60);
        std::printf("%s: %s\n", t.name.c_str(), path.c_str());
        ++written;
        world.DestroyImmediate(*train);
    }
    std::printf("%d pictures\n", written);
    return written ? 0 : 1;
}
