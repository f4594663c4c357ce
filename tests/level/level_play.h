// A running career level for the station, scoring, outcome and button tests: the fixture scene
// "StationsLevel" (the real in-level pages, a train's door points, passengers) in a world with
// the UI, tweens, input and a real preference file; the ad director is a recorder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "level/catch_train_handler.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "level/level_hud.h"
#include "platform/input.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

// What the level asked of the ad director, in order, as short lines ("page LCPage", "rate 7").
// Offers and videos can be held open to see what waits for them.
class AdRecorder : public AdDirectorHooks {
  public:
    std::vector<std::string> calls;
    bool holdRate = false;  // keep the station's rate offer open
    std::function<void()> rateDone;
    bool videoWatched = false;  // a rewarded video reports this at once
    bool holdVideo = false;     // or keeps its answer until the test gives it
    std::function<void(bool)> videoDone;

    static const char* PageName(PageType p) {
        switch (p) {
            case PageType::InGame:
                return "InGame";
            case PageType::LC:
                return "LC";
            case PageType::LF:
                return "LF";
            case PageType::PreLF:
                return "PreLF";
            case PageType::LCPage:
                return "LCPage";
            case PageType::LFPage:
                return "LFPage";
            default:
                return "other";
        }
    }
    std::vector<int> pageScores;  // the score of each page report
    void RunActions(PageType page, int level, int score) override {
        calls.push_back(std::string("page ") + PageName(page) + " " + std::to_string(level));
        pageScores.push_back(score);
    }
    void ShowRatePopWithCallback(int level, std::function<void()> done) override {
        calls.push_back("rate offer " + std::to_string(level));
        if (holdRate)
            rateDone = std::move(done);
        else
            done();
    }
    void CheckLevelCompleteOffers(int level, std::function<void()> done) override {
        calls.push_back("complete offers " + std::to_string(level));
        done();
    }
    void ShowRewardVideoWithCallback(int reward, RewardType,
                                     std::function<void(bool)> done) override {
        calls.push_back("video " + std::to_string(reward));
        if (holdVideo)
            videoDone = std::move(done);
        else
            done(videoWatched);
    }
    bool ShowSharePopUp() override {
        calls.push_back("share offer");
        return AdDirectorHooks::ShowSharePopUp();
    }
    bool ShowLevelRatePopUp() override {
        calls.push_back("level rate");
        return AdDirectorHooks::ShowLevelRatePopUp();
    }
    void ShareLink() override { calls.push_back("share link"); }
    void OpenStorePage(const std::string&) override { calls.push_back("store page"); }
    void OpenMoreGames() override { calls.push_back("more games"); }
    void SubmitScore(int score) override { calls.push_back("score " + std::to_string(score)); }

    bool Saw(const std::string& call) const {
        for (const std::string& c : calls)
            if (c == call) return true;
        return false;
    }
};

class LevelPlay : public ::testing::Test {
  public:
    void SetUp() override {
        GlobalVariables::RestoreStartValues();
        GlobalVariables::isSinglePlayerMode = true;
        AdDirectorHooks::Install(&ads);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        prefsFile = (std::filesystem::path(PR_TEST_BINARY_DIR) / "level_play" /
                     (std::string(info->test_suite_name()) + "." + info->name() + ".db"))
                        .string();
        std::filesystem::create_directories(std::filesystem::path(prefsFile).parent_path());
        std::filesystem::remove(prefsFile);
        world = std::make_unique<engine::World>();
        world->MakeActive();
        prefs = &world->Provide(std::make_unique<engine::PreferenceStore>());
        ASSERT_TRUE(prefs->Open(prefsFile));
        prefs->SetInt("Kivra_TutorialDone", 1);  // the tour has its own tests
        world->Provide(std::make_unique<engine::InputSystem>());
        ui = &world->Provide(std::make_unique<engine::UISystem>());
        world->Provide(std::make_unique<engine::TweenSystem>());
        RegisterLevelBuilders(world->scenes());
        world->scenes().SetContentDir(PR_TEST_FIXTURES);
        world->scenes().SetBuildList({"StationsLevel"});
        std::string error;
        ASSERT_TRUE(world->scenes().LoadSceneNow("StationsLevel", &error)) << error;
        level = GamePlayManager::Instance();
        ASSERT_NE(level, nullptr);
        train = TrainMovementScript::Instance();
        timer = GameTimerHandler::Instance();
        Frame();
    }
    void TearDown() override {
        world.reset();
        AdDirectorHooks::Install(nullptr);
        std::filesystem::remove(prefsFile);
    }

    void Frame() { world->Step(1.0 / 60.0); }
    void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60.0) Frame();
    }
    eGAME_STATE Phase() const { return GlobalVariables::mGameState; }
    engine::GameObject& Object(const std::string& path) {
        engine::GameObject* g = world->FindByPath(path);
        if (!g) g = world->FindIncludingInactive(path);
        EXPECT_NE(g, nullptr) << path;
        return *g;
    }
    // Drawn: active and every canvas above it enabled.
    bool Shown(const std::string& path) {
        engine::GameObject& g = Object(path);
        if (!g.activeInHierarchy()) return false;
        for (engine::Transform* t = &g.transform(); t; t = t->parent())
            if (auto* c = t->gameObject().GetComponent<engine::Canvas>())
                if (!c->enabled()) return false;
        return true;
    }
    // A click on the first button of that name that a player could press now; false if none.
    bool Tap(const std::string& name) {
        for (engine::Button* b : world->FindObjectsOfType<engine::Button>()) {
            if (b->gameObject().name() != name) continue;
            bool shown = true;
            for (engine::Transform* t = &b->transform(); t && shown; t = t->parent())
                if (auto* c = t->gameObject().GetComponent<engine::Canvas>()) shown = c->enabled();
            if (shown && b->Click()) return true;
        }
        return false;
    }
    std::string TextOf(const std::string& name) {
        auto* t = Object(name).GetComponent<engine::Text>();
        return t ? t->text : "<no text>";
    }
    int Pref(const std::string& key) const { return prefs->GetInt(key); }

    // From the opening to driving: the doors at the first station, as a player does.
    void BoardAndDrive() {
        level->DoorAfterInitialCameraPos();
        ASSERT_TRUE(Tap("DoorOpen"));
        Run(3.1);
        ASSERT_TRUE(Tap("DoorClose"));
        Run(1.1);
        ASSERT_EQ(Phase(), eGAME_STATE::GamePlay);
    }
    // Stands the train in a station zone, as the train model reports it.
    void StopAtStation() {
        train->m_fTrainSpeed = 0;
        level->OnStationStopLevelBase();
    }

    AdRecorder ads;
    std::string prefsFile;
    std::unique_ptr<engine::World> world;
    engine::PreferenceStore* prefs = nullptr;
    engine::UISystem* ui = nullptr;
    GamePlayManager* level = nullptr;
    TrainMovementScript* train = nullptr;
    GameTimerHandler* timer = nullptr;
};
