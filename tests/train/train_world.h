// A small level for the train tests and the train benchmark: a straight line with the level
// controller, its HUD, the timer and the player's train spawned by the train manager. Frames
// are one fixed step (0.02 s) long, so a frame's torque is one step's impulse.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "level/trigger_zones.h"
#include "platform/physics/physics_system.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_movement_script.h"
#include "train/train_template.h"

namespace train_world {

constexpr float kStep = 0.02f;
constexpr float kSpawnAt = 1000;  // m along the line, room to reverse

struct Options {
    int trainIndex = 0;
    bool withController = true;
    double lineLength = 6000;                   // m
    std::vector<engine::TrackPieceDef> pieces;  // replaces the straight line when given
    // Trains of this template placed on the line before the spawner runs (another train in
    // the scene, as the race opponent is), each 100 m further on.
    std::vector<int> othersBeforeSpawn;
    std::string contentDir;  // where trains.json is; empty: the game's
};

class TrainWorld {
  public:
    explicit TrainWorld(const Options& options = {}) : trainIndex(options.trainIndex) {
        GlobalVariables::RestoreStartValues();
        GlobalVariables::i_CurrentTrainSelected = options.trainIndex;
        LevelEnabler::TrainDirection = 1;
        LevelEnabler::ReverseDone = false;
        TrainBreakScript::waitForbreak = false;
        TrainCollisionHandler::finalStopCol = nullptr;
        TrainCollisionHandler::disabledCollider = nullptr;
        TrainCollisionHandler::AiMovingTrainCollider = nullptr;
        PlayerPrefs::SetInt("Kivra_TutorialDone", 1);
        world.MakeActive();
        world.time().fixedDeltaTime = kStep;
        world.Provide(std::make_unique<engine::UISystem>());
        world.Provide(std::make_unique<engine::TweenSystem>());
        physics = &world.Provide(std::make_unique<engine::PhysicsSystem>(world));
        std::vector<engine::TrackPieceDef> pieces = options.pieces;
        if (pieces.empty()) {
            engine::TrackPieceDef line;
            line.name = "line";
            line.length = options.lineLength;
            pieces.push_back(line);
        }
        physics->AddTrack("main", pieces);
        if (!options.contentDir.empty()) world.scenes().SetContentDir(options.contentDir);
        trains = RegisterTrainTemplates(world);
        if (options.withController) BuildLevel();

        for (std::size_t i = 0; i < options.othersBeforeSpawn.size(); ++i) {
            const TrainTemplate& t =
                trains.at(static_cast<std::size_t>(options.othersBeforeSpawn[i]));
            world.BeginBuild(world.currentSceneId());
            engine::GameObject* other = world.Instantiate(*world.scenes().FindPrefab(t.name));
            other->transform().SetPosition({0, 0, kSpawnAt + 100.0f * static_cast<float>(i + 1)});
            world.EndBuild();
            world.ActivateBuiltTree(*other);
            others.push_back(other);
        }
        engine::GameObject& pos = world.CreateGameObject("TrainPos");
        pos.transform().SetPosition({0, 0, kSpawnAt});
        world.BeginBuild(world.currentSceneId());
        engine::GameObject& spawner = world.CreateGameObject("TrainManager");
        manager = &spawner.AddComponent<TrainManager>();
        for (const TrainTemplate& t : trains)
            manager->_DiffTrains.push_back({t.name, world.scenes().FindPrefab(t.name)});
        manager->_trainPos = &pos.transform();
        world.EndBuild();
        world.ActivateBuiltTree(spawner);  // spawns the train as the level loads
        train = manager->_CurrentTrainObject
                    ? manager->_CurrentTrainObject->GetComponent<TrainMovementScript>()
                    : nullptr;
        Frame();  // starts, couples the train to the rails
    }

    void BuildLevel() {
        for (const char* name :
             {"GamePlayUICanvas", "Catch-LeaveTrain", "HUD-Display", "LevelComplete", "LevelFailed",
              "PausePopUp", "ExitCanvas", "RateCanvas", "ShareCanvas"})
            world.CreateGameObject(name).AddComponent<engine::Canvas>();
        for (const char* name : {"SpeedText", "WarningText", "MaxSpeedText", "XPGained"})
            world.CreateGameObject(name).AddComponent<engine::Text>();
        engine::GameObject& timerText = world.CreateGameObject("TimerText");
        timerText.AddComponent<engine::Text>();
        timer = &timerText.AddComponent<GameTimerHandler>();
        world.CreateGameObject("Sound").AddComponent<engine::Image>();
        world.CreateGameObject("Snow").SetActive(true);
        world.CreateGameObject("Rain_Drop").SetActive(true);
        accel = &world.CreateGameObject("Accelerometer").AddComponent<engine::Slider>();
        direction = &world.CreateGameObject("DirectionChangeSlider").AddComponent<engine::Slider>();
        direction->minValue = -1;
        // Built, then woken, so the records are there when the level data wakes.
        world.BeginBuild(world.currentSceneId());
        engine::GameObject& data = world.CreateGameObject("LevelData");
        LevelData& records = data.AddComponent<LevelData>();
        records._levelInfo.push_back(LevelInfo{});
        records._levelInfo[0]._LevelNo = 1;
        records._levelInfo[0]._LevelSec = 600;
        records._levelInfo[0]._LevelStop = 2;  // a middle station, then the last
        records._levelInfo[0]._LevelMinRewards = 300;
        records._levelInfo[0]._LevelMaxRewards = 600;
        levelManager = &data.AddComponent<LevelManager>();
        world.EndBuild();
        world.ActivateBuiltTree(data);
        gm = &world.CreateGameObject("GameController").AddComponent<GamePlayManager>();
        world.CreateGameObject("GameController2").AddComponent<LevelEnabler>();
    }

    void Frame(int frames = 1) {
        for (int i = 0; i < frames; ++i) world.Step(kStep);
    }
    void Run(float seconds) { Frame(static_cast<int>(seconds / kStep + 0.5f)); }

    // Driving, as the level is once the doors have closed; one frame sets the wheels' drag.
    void Drive(float throttle = 0) {
        GlobalVariables::mGameState = eGAME_STATE::GamePlay;
        if (timer) timer->isTimmerUpdate = true;
        if (accel) accel->SetValue(throttle);
        Frame();
    }

    engine::Consist& consist() const {
        return *manager->_CurrentTrainObject->GetComponent<engine::RailConsist>()->consist();
    }
    engine::Rigidbody& probe() const { return *train->_WheelRigidBodys.front(); }
    TrainCollisionHandler& sensor() const { return *train->_scrEngineColliderScript; }
    engine::GameObject& engineObject() const { return train->_EngineRigidBody->gameObject(); }
    // Where the front of the engine is along the line, m.
    double EngineDistance() const {
        const engine::TrackLocation at = consist().LocationOf(train->_EngineRigidBody);
        return consist().track().piece(at.piece).routeStart + at.offset;
    }

    // A zone volume standing over the line, its near end `ahead` metres in front of the engine's
    // nose. Volumes only meet while the train moves: run it in with RollInto.
    engine::GameObject& AddZone(const std::string& name, eTRIGGER_STATE kind, float ahead,
                                float length = 4) {
        engine::GameObject& zone = world.CreateGameObject(name);
        const float nose = static_cast<float>(EngineDistance()) + spawned().look.engineLength / 2;
        const float z = nose + ahead + length / 2;
        zone.transform().SetPosition({0, 2, z});
        auto& box = zone.AddComponent<engine::BoxCollider>();
        box.SetSize({6, 6, length});
        box.SetTrigger(true);
        zone.AddComponent<TriggerPropertiesForTrain>().mTriggerState = kind;
        return zone;
    }

    // Rolls the train at `speed` m/s until its sensor has met `zone` (at most `seconds`).
    bool RollInto(engine::GameObject& zone, double speed = 5, float seconds = 5) {
        engine::Collider* volume = zone.GetComponent<engine::Collider>();
        for (int i = 0; i < static_cast<int>(seconds / kStep); ++i) {
            consist().SetSpeed(speed);
            Frame();
            if (volume && sensor()._TriggerScript &&
                &sensor()._TriggerScript->gameObject() == &zone)
                return true;
        }
        return false;
    }

    engine::World world;
    engine::PhysicsSystem* physics = nullptr;
    GamePlayManager* gm = nullptr;
    LevelManager* levelManager = nullptr;
    GameTimerHandler* timer = nullptr;
    engine::Slider* accel = nullptr;
    engine::Slider* direction = nullptr;
    TrainManager* manager = nullptr;
    TrainMovementScript* train = nullptr;
    std::vector<engine::GameObject*> others;
    std::vector<TrainTemplate> trains;  // of the content folder, in store order
    int trainIndex = 0;

    // What the spawned train was built from.
    const TrainTemplate& spawned() const { return trains.at(static_cast<std::size_t>(trainIndex)); }
};

}  // namespace train_world
