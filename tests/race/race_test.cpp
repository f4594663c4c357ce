// The race against the computer in the race scene as the game loads it: the search and its
// timing, the opponent's speed, and every way the race is won or lost, by the train that
// caused it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "camera/camera_smooth_follow.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "frontend/game_services.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/trigger_zones.h"
#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/physics/rigidbody.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "race/multiplayer_selection_handler.h"
#include "race/train_collision_multiplayer_handler.h"
#include "race/train_multiplayer_manager.h"
#include "traffic/train_signal_handler.h"
#include "train/train_movement_script.h"

namespace {

using engine::GameObject;

class RaceScene {
  public:
    explicit RaceScene(std::uint64_t seed = 1) {
        GlobalVariables::RestoreStartValues();
        GlobalVariables::isSinglePlayerMode = false;
        engine::SetRunSeed(seed);
        world.MakeActive();
        InstallGameServices(world, GameServicesOptions{});
        std::string error;
        loaded = world.scenes().LoadSceneNow("Multiplayer_Scenes", &error);
        EXPECT_TRUE(loaded) << error;
        race = TrainMultiPlayerManager::Instance();
        level = GamePlayManager::Instance();
    }
    void Step() { world.Step(1.0 / 60); }
    void Run(double seconds) {
        const double end = world.time().time + seconds;
        while (world.time().time < end - 1e-9) Step();
    }
    // Steps until the race has started ("Go" gone); the seconds it took from the scene start.
    double UntilGo(double limit = 20) {
        while (!race->raceStarted && world.time().time < limit) Step();
        return world.time().time;
    }
    TrainMovementScript* Player() const { return TrainMovementScript::Instance(); }
    TrainMovementScript* Opponent() const {
        return race->newPlayerObject2
                   ? race->newPlayerObject2->GetComponentInChildren<TrainMovementScript>()
                   : nullptr;
    }
    // A block of `tag` across the line, `ahead` metres in front of the train's engine.
    GameObject& BlockAhead(TrainMovementScript& train, const std::string& tag, float ahead = 12) {
        engine::Transform& body = train._EngineRigidBody->transform();
        GameObject& block = world.CreateGameObject(tag + "Block");
        block.SetTag(tag);
        block.transform().SetPosition(body.position() + body.forward() * ahead +
                                      engine::Vec3(0, 2, 0));
        block.transform().SetRotation(body.rotation());
        block.AddComponent<engine::BoxCollider>().SetSize({3, 3, 1});
        return block;
    }
    // A zone of `kind` across the line, `ahead` metres in front of the train's engine.
    GameObject& ZoneAhead(TrainMovementScript& train, eTRIGGER_STATE kind, float ahead = 12) {
        engine::Transform& body = train._EngineRigidBody->transform();
        GameObject& zone = world.CreateGameObject("Zone");
        zone.transform().SetPosition(body.position() + body.forward() * ahead +
                                     engine::Vec3(0, 2, 0));
        zone.transform().SetRotation(body.rotation());
        auto& box = zone.AddComponent<engine::BoxCollider>();
        box.SetSize({8, 6, 4});
        box.SetTrigger(true);
        zone.AddComponent<TriggerPropertiesForTrain>().mTriggerState = kind;
        return zone;
    }
    // Both trains roll at `speed` m/s for up to `seconds`, or until the race is decided.
    void Roll(double speed, double seconds = 4) {
        const double end = world.time().time + seconds;
        while (world.time().time < end && GlobalVariables::mGameState == eGAME_STATE::GamePlay) {
            for (TrainMovementScript* t : {Player(), Opponent()})
                if (t)
                    if (auto* c = t->GetComponent<engine::RailConsist>())
                        if (c->consist()) c->consist()->SetSpeed(speed);
            Step();
        }
    }

    engine::World world;
    bool loaded = false;
    TrainMultiPlayerManager* race = nullptr;
    GamePlayManager* level = nullptr;
};

TEST(Race, SearchThenRevealThenCountdownThenGo) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        RaceScene r(seed);
        ASSERT_TRUE(r.loaded);
        ASSERT_NE(r.race, nullptr);
        r.Step();
        EXPECT_GE(r.race->searchSeconds, 5);
        EXPECT_LE(r.race->searchSeconds, 9);
        EXPECT_EQ(r.race->newPlayerObject2, nullptr) << "no opponent while searching";
        EXPECT_FALSE(GlobalVariables::isMultiPlayerMode);
        const double go = r.UntilGo();
        // Scene start to "Go" gone: the search, one second of reveal, four of countdown.
        EXPECT_NEAR(go, r.race->searchSeconds + 1 + 4, 0.05);
        EXPECT_TRUE(GlobalVariables::isMultiPlayerMode);
        EXPECT_TRUE(r.race->isAIEnabled);
        ASSERT_NE(r.Opponent(), nullptr);
        EXPECT_EQ(r.race->newPlayerObject2->name(), "AIPlayer");
        EXPECT_EQ(r.race->newPlayerObject2->tag(), "TrainDriver");
        EXPECT_FALSE(r.race->multiplayerUICanvas->activeSelf());
        EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay) << "Go starts the drive";
        EXPECT_FLOAT_EQ(r.level->f_DiffInSpeed_AI, r.race->IntelligenceSpeed());
        EXPECT_NE(r.Player(), r.Opponent()) << "the player's train is the one the spawner made";
        // Level at the start, whatever the length of either train, and seen from behind the
        // player's own.
        const engine::Vec3 mine = r.Player()->_EngineRigidBody->transform().position();
        const engine::Vec3 theirs = r.Opponent()->_EngineRigidBody->transform().position();
        EXPECT_NEAR(glm::dot(theirs - mine, r.race->Player->forward()), 0, 0.5);
        EXPECT_NEAR(glm::length(mine - r.race->Player->position()), 0, 0.5);
        EXPECT_EQ(r.level->iCameraCurrentView, 0);
        auto* follow = r.world.Find("CameraRig")->GetComponent<CameraSmoothFollowWithRotation>();
        ASSERT_TRUE(follow && follow->target);
        EXPECT_EQ(&follow->target->root(), &r.Player()->transform().root());
    }
}

TEST(Race, TheSameSeedDrawsTheSameRace) {
    auto draw = [](std::uint64_t seed) {
        RaceScene r(seed);
        r.UntilGo();
        return std::tuple{r.race->variant, r.race->searchSeconds, r.race->randomTrain,
                          r.race->inteligenceLevel};
    };
    EXPECT_EQ(draw(7), draw(7));
    bool differs = false;
    for (std::uint64_t seed = 8; seed < 14 && !differs; ++seed) differs = draw(seed) != draw(7);
    EXPECT_TRUE(differs) << "another seed, another race";
}

TEST(Race, SearchTextGrowsAndStartsAgain) {
    std::string text = "Searching";
    const char* expected[] = {"Searching .", "Searching . .", "Searching . . .", "Searching",
                              "Searching ."};
    for (const char* e : expected) {
        text = TrainMultiPlayerManager::GrowSearchText(text, 16);
        EXPECT_EQ(text, e);
    }
    // In the race, the text on the page after each second of the search.
    RaceScene r;
    r.Run(2.01);
    EXPECT_EQ(r.race->searchingTxt->text, "Searching . .");
}

TEST(Race, OpponentDrivesAtItsIntelligenceLevel) {
    const float table[] = {0.5f, 0.6f, 0.8f, 1, 1};
    RaceScene r;
    r.UntilGo();
    for (int level = 0; level < 5; ++level) {
        r.race->inteligenceLevel = level;
        r.race->ApplySpeedToAI();
        EXPECT_FLOAT_EQ(r.level->f_DiffInSpeed_AI, table[level]) << "level " << level;
    }
    EXPECT_GE(r.race->inteligenceLevel, 0);
}

TEST(Race, EachRuleDecidesForOrAgainstThePlayerByTheTrainThatCausedIt) {
    struct Case {
        const char* what;
        bool byOpponent;
        std::function<void(RaceScene&, TrainMovementScript&)> cause;
        bool playerWins;
    };
    auto block = [](const char* tag) {
        return [tag](RaceScene& r, TrainMovementScript& t) {
            r.BlockAhead(t, tag);
            r.Roll(6);
        };
    };
    // A race signal still red when the train reaches it.
    auto runSignal = [](RaceScene& r, TrainMovementScript& t) {
        GameObject& alert = r.ZoneAhead(t, eTRIGGER_STATE::TrainSignalAlertMP, 8);
        GameObject& signal = r.world.CreateGameObject("TestSignal");
        auto& handler = signal.AddComponent<TrainSignalHandler>();
        handler.multiplayerSignalTime = 30;
        alert.GetComponent<TriggerPropertiesForTrain>()->_Signal = &signal;
        GameObject& exit = r.ZoneAhead(t, eTRIGGER_STATE::TrainSignalAlertExitMP, 30);
        handler._trainAlertExitCollider = exit.GetComponent<engine::Collider>();
        r.Roll(6);
    };
    auto station = [](RaceScene& r, TrainMovementScript& t) {
        r.ZoneAhead(t, eTRIGGER_STATE::StationStop, 8);
        r.Roll(6);
    };
    const Case cases[] = {
        {"player reaches the finish", false, block("RaceWin"), true},
        {"opponent reaches the finish", true, block("RaceWin"), false},
        {"player hits an obstacle", false, block("Obstacle"), false},
        {"opponent hits an obstacle", true, block("Obstacle"), true},
        {"player runs a race signal", false, runSignal, false},
        {"opponent runs a race signal", true, runSignal, true},
        {"player reaches the station", false, station, true},
        {"opponent reaches the station", true, station, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaceScene r;
        r.UntilGo();
        TrainMovementScript* train = c.byOpponent ? r.Opponent() : r.Player();
        ASSERT_NE(train, nullptr);
        const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
        c.cause(r, *train);
        EXPECT_EQ(GlobalVariables::mGameState,
                  c.playerWins ? eGAME_STATE::LevelComplete : eGAME_STATE::LevelFailed);
        EXPECT_TRUE(r.level->outcomeFinal());
        // The race ends once: a second cause by the other train changes nothing, and one
        // result is paid.
        r.Run(1);
        const int paid = PrefKeys::sTotalCoinsAvaliable.Get();
        EXPECT_GT(paid, wallet);
        if (std::string(c.what).find("station") == std::string::npos) {
            EXPECT_EQ(r.race->decidedBy.rfind(c.byOpponent ? "the opponent " : "the player ", 0),
                      0u)
                << r.race->decidedBy;
        }
        // The result page says who won.
        const GameObject* title =
            r.world.FindByPath(std::string(c.playerWins ? "LevelComplete" : "LevelFailed") +
                               "/SafeArea/Panel/Header/Title");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetComponent<engine::Text>()->text,
                  c.playerWins ? "You won the race!" : "Race lost");
        const eGAME_STATE phase = GlobalVariables::mGameState;
        GlobalVariables::mGameState = eGAME_STATE::GamePlay;  // as if still driving
        TrainMovementScript* other = c.byOpponent ? r.Player() : r.Opponent();
        r.BlockAhead(*other, c.playerWins ? "Obstacle" : "RaceWin", 3);
        r.Roll(6, 1);
        GlobalVariables::mGameState = phase;
        r.Run(1);
        EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), paid);
        EXPECT_FALSE(r.level->TimerRunning()) << "the clock stops with the race";
    }
}

TEST(Race, NothingDecidesBeforeTheOpponentExists) {
    RaceScene r;
    r.Run(1);
    ASSERT_FALSE(r.race->isAIEnabled);
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    r.BlockAhead(*r.Player(), "RaceWin");
    r.Roll(6, 3);
    EXPECT_FALSE(r.level->outcomeFinal());
}

TEST(Race, OpponentSensorsTakeThePlayersPlacesAsFarAsBothHaveThem) {
    RaceScene r;
    r.UntilGo();
    const auto mine = r.race->newPlayerObject->GetComponentsInChildren<TrainCollisionHandler>(true);
    const auto theirs =
        r.race->newPlayerObject2->GetComponentsInChildren<TrainCollisionHandler>(true);
    ASSERT_FALSE(mine.empty());
    ASSERT_FALSE(theirs.empty());
    for (std::size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i)
        EXPECT_EQ(theirs[i]->transform().localPosition(), mine[i]->transform().localPosition());
}

TEST(RacePage, ShowsTheWalletWithoutWritingItAndLoadsTheRaceScene) {
    RaceScene r;
    PrefKeys::sTotalCoinsAvaliable.Set(1234);
    GameObject& page = r.world.CreateGameObject("RacePage");
    page.SetActive(false);
    auto& coins = r.world.CreateGameObject("Coins", &page).AddComponent<engine::Text>();
    auto& handler = page.AddComponent<MultiplayerSelectionHandler>();
    handler._totalCoins = &coins;
    page.SetActive(true);  // the page is shown
    r.Step();
    EXPECT_EQ(coins.text, "1234");
    PrefKeys::sTotalCoinsAvaliable.Set(50);
    r.Step();
    EXPECT_EQ(coins.text, "50");
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), 50) << "a display never writes the wallet";
    handler.OnClick("BTN_2");
    r.Run(0.5);
    EXPECT_EQ(r.world.scenes().activeScene(), "Multiplayer_Scenes");
}

}  // namespace
