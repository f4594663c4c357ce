// The game's real front end in a headless world: the content folder's scenes and pages, a real
// preference file, and a player who presses controls with the mouse and the keyboard, fed to
// the input as the window would feed them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "core/ad_director_hooks.h"
#include "core/game_states.h"
#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/render/camera.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

class FrontEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        GlobalVariables::RestoreStartValues();
        GameStates::Clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "front_end";
        std::filesystem::create_directories(dir);
        prefsFile =
            (dir / (std::string(info->test_suite_name()) + "." + info->name() + ".db")).string();
        std::filesystem::remove(prefsFile);
    }
    // The world, once the test has put what it needs into the preference file; with an empty
    // name no scene is loaded yet.
    void Launch(const std::string& scene = "Startup") {
        world = std::make_unique<engine::World>();
        world->MakeActive();
        GameServicesOptions options{prefsFile, false, contentDir};
        options.seed = 7;
        InstallGameServices(*world, options);
        input = world->Get<engine::InputSystem>();
        ui = world->Get<engine::UISystem>();
        if (scene.empty()) return;
        std::string error;
        ASSERT_TRUE(world->scenes().LoadSceneNow(scene, &error)) << error;
    }
    void TearDown() override {
        world.reset();
        AdDirectorHooks::Install(nullptr);
        std::filesystem::remove(prefsFile);
    }
    // Values in the preference file before the game runs.
    void StoreInt(const std::string& key, int value) {
        engine::PreferenceStore store;
        ASSERT_TRUE(store.Open(prefsFile));
        store.SetInt(key, value);
    }
    void StoreString(const std::string& key, const std::string& value) {
        engine::PreferenceStore store;
        ASSERT_TRUE(store.Open(prefsFile));
        store.SetString(key, value);
    }

    engine::PreferenceStore& prefs() { return *world->Get<engine::PreferenceStore>(); }
    int Int(const std::string& key, int absent = 0) { return prefs().GetInt(key, absent); }
    std::string String(const std::string& key) { return prefs().GetString(key, ""); }

    void Frame() { world->Step(1.0 / 60.0); }
    void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60.0) Frame();
    }
    bool RunUntil(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t < seconds; t += 1.0 / 60.0) {
            if (done()) return true;
            Frame();
        }
        return done();
    }
    const std::string& Scene() const { return world->scenes().activeScene(); }
    bool ReachScene(const std::string& scene, double seconds = 20) {
        return RunUntil([&] { return Scene() == scene; }, seconds);
    }
    bool Shown(const std::string& name) {
        engine::GameObject* g = world->Find(name);
        return g && g->activeInHierarchy();
    }

    // Where a control sits on screen, from a fresh layout; (-1, -1) when it is not shown.
    engine::Vec2 CentreOf(const std::string& name) {
        ui->Layout();
        engine::GameObject* g = world->Find(name);
        auto* rect = g ? g->GetComponent<engine::RectTransform>() : nullptr;
        return rect ? rect->screenRect().center() : engine::Vec2(-1, -1);
    }
    // A mouse click on the control, only when a pointer could reach it there and it stands
    // still (a player waits for a page to finish coming in).
    bool Press(const std::string& name) {
        const engine::Vec2 at = CentreOf(name);
        Frame();
        if (glm::length(CentreOf(name) - at) > 0.5f) return false;
        engine::GameObject* g = world->Find(name);
        auto* button = g ? g->GetComponent<engine::Button>() : nullptr;
        if (!button || ui->SelectableAt(at) != button) return false;
        Click(at);
        return true;
    }
    void Click(engine::Vec2 at) {
        input->FeedMouseMove(at);
        input->FeedMouseButton(engine::MouseButton::Left, true, at);
        Frame();
        input->FeedMouseButton(engine::MouseButton::Left, false, at);
        Frame();
    }
    // Presses as soon as the control can be reached, within `seconds`.
    bool PressWhenShown(const std::string& name, double seconds = 5) {
        return RunUntil([&] { return Press(name); }, seconds);
    }
    void Key(engine::Key key) {
        input->FeedKey(key, true);
        Frame();
        input->FeedKey(key, false);
        Frame();
    }
    // A world point of the main camera's view, in window pixels.
    engine::Vec2 OnScreen(const engine::Vec3& world_point) {
        engine::Camera* camera = engine::Camera::main(*world);
        if (!camera) return {-1, -1};
        const engine::Vec3 p = camera->WorldToScreenPoint(world_point);
        return {p.x, p.y};
    }

    std::string prefsFile;
    std::string contentDir;  // empty: the game's own content
    std::unique_ptr<engine::World> world;
    engine::InputSystem* input = nullptr;
    engine::UISystem* ui = nullptr;
};
