// Level 1's signal, as the game loads it: the autopilot waits at red while the goods train
// crosses and goes on once it has gone; a driver who runs the red pays for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/autopilot.h"
#include "level/game_play_manager.h"
#include "platform/physics/collider.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "traffic/computer_traffic.h"
#include "traffic/train_signal_handler.h"
#include "train/train_break_script.h"
#include "train/train_movement_script.h"

namespace {

constexpr float kNose = 7;  // m from the train's origin to the engine's nose

// Loads level 1 with an autopilot at the controls and keeps pointers to the objects the tests
// watch. They point into `world` and are good as long as this object lives.
struct Level1 {
    Level1() {
        world.MakeActive();
        InstallGameServices(world, GameServicesOptions{"", false, ""});
        std::string error;
        loaded = world.scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error);
        // A constructor cannot use the ASSERT macros, as they return from the function. The tests
        // therefore assert `loaded` themselves before they go on.
        EXPECT_TRUE(loaded) << error;
        pilot = &world.CreateGameObject("Autopilot").AddComponent<Autopilot>();
        // An object that is not found leaves its pointer null, which the first test checks before
        // it uses the signal and the goods train.
        if (engine::GameObject* s = world.Find("Signal1"))
            signal = s->GetComponent<TrainSignalHandler>();
        if (engine::GameObject* g = world.Find("GoodsTrain1"))
            goods = g->GetComponent<AIWayPointMovement>();
        // The near edge of the exit zone: its centre less half its depth along z. nose() is a z
        // value too, so the two can be compared directly.
        if (engine::GameObject* e = world.Find("Signal1_Exit"))
            exitStart =
                e->transform().position().z - e->GetComponent<engine::BoxCollider>()->size().z / 2;
    }
    // Frames until `done` or `limit` game seconds.
    void Play(double limit, const std::function<bool()>& done) {
        while (world.time().time < limit && !done()) world.Step(1.0 / 60);
    }
    float nose() const { return TrainMovementScript::Instance()->transform().position().z + kNose; }
    float speed() const { return TrainMovementScript::Instance()->m_fTrainSpeed; }

    engine::World world;
    Autopilot* pilot = nullptr;
    TrainSignalHandler* signal = nullptr;
    AIWayPointMovement* goods = nullptr;
    float exitStart = 0;
    bool loaded = false;
};

constexpr float kCrossing = 480;    // m along the line where the goods line crosses it
constexpr float kGoodsLength = 67;  // m, locomotive and four wagons

TEST(Level1Signal, AutopilotWaitsAtRedUntilTheGoodsTrainHasGoneBy) {
    Level1 level;
    ASSERT_TRUE(level.loaded);
    ASSERT_NE(level.signal, nullptr);
    ASSERT_NE(level.goods, nullptr);
    EXPECT_EQ(level.signal->mCurrentSignal, e_TRAIN_SIGNAL::Green) << "green before the approach";

    // -1 stands for "not seen yet" in both times, so each is recorded once, at the first frame
    // that shows the change.
    double redAt = -1, greenAt = -1, stood = 0;
    float furthestWhileClosed = 0, goodsTailAtGreen = 0, trainAtGreen = 0;
    // Starts far above any real score, so the first sample after the red replaces it.
    int lowestPoints = 1 << 30, pointsAtRed = 0;
    // The condition doubles as the probe: Play calls it before every step, so the values are
    // sampled once a frame.
    level.Play(240, [&] {
        const double now = level.world.time().time;
        GamePlayManager* gm = GamePlayManager::Instance();
        if (redAt < 0 && level.signal->mCurrentSignal == e_TRAIN_SIGNAL::Red) {
            redAt = now;
            pointsAtRed = gm->mi_XPPoint;
        }
        // The exit zone is live from the start, before the signal turns red, so the furthest point
        // covers the whole approach.
        if (level.signal->exitZoneLive()) {
            furthestWhileClosed = std::max(furthestWhileClosed, level.nose());
            // Adds one frame of Play's step, so more than 3 s means over 180 frames at a
            // standstill.
            if (redAt >= 0 && level.speed() == 0) stood += 1.0 / 60;
        } else if (greenAt < 0) {
            greenAt = now;
            // The goods train crosses towards +x, so its tail is its position less its length. The
            // check for more than 5 m below needs the position to be past x = 72 at this moment.
            goodsTailAtGreen = level.goods->transform().position().x - kGoodsLength;
            trainAtGreen = level.nose();
        }
        if (redAt >= 0) lowestPoints = std::min(lowestPoints, gm->mi_XPPoint);
        // Ends 40 m beyond the crossing, at 520 m, or when the autopilot is finished.
        return level.nose() > kCrossing + 40 || level.pilot->finished();
    });
    ASSERT_GT(redAt, 0) << "the approach turned the signal red";
    EXPECT_GT(stood, 3) << "the train stood at the signal";
    EXPECT_LT(furthestWhileClosed, level.exitStart) << "and stopped short of it";
    ASSERT_GT(greenAt, redAt) << "the goods train cleared it";
    EXPECT_GT(goodsTailAtGreen, 5) << "only once it was off the line";
    EXPECT_LT(trainAtGreen, level.exitStart);
    EXPECT_GT(level.nose(), kCrossing + 40) << "then the train went on over the crossing";
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay) << "without touching it";
    // Points may rise while the train waits; a drop below the score at red would be a penalty.
    EXPECT_GE(lowestPoints, pointsAtRed) << "and without a penalty";
}

TEST(Level1Signal, RunningTheRedSignalCostsAHundredPoints) {
    Level1 level;
    ASSERT_TRUE(level.loaded);
    level.Play(240, [&] { return level.signal->mCurrentSignal == e_TRAIN_SIGNAL::Red; });
    ASSERT_EQ(level.signal->mCurrentSignal, e_TRAIN_SIGNAL::Red);
    ASSERT_TRUE(level.signal->exitZoneLive());

    // A driver who ignores it: full throttle, no brake, from the red on.
    level.pilot->SetEnabled(false);
    TrainBreakScript::Instance()->PostBreak();
    GamePlayManager* gm = GamePlayManager::Instance();
    // Puts the next award of driving points out of reach, so the score can change only through the
    // signal in this run.
    gm->mf_TimerTargetToCalculateXP = 1e9f;  // no driving points in between
    gm->mi_XPPoint = 300;
    engine::Slider& accel = *gm->_gAccelSlider;
    // The limit is a point in game time, not a duration, hence the current time plus 60 s.
    level.Play(level.world.time().time + 60, [&] {
        // Set again before every frame, so the throttle stays fully open until the nose is 8 m
        // into the zone.
        accel.SetValue(accel.maxValue);
        return level.nose() > level.exitStart + 8;
    });
    EXPECT_GT(level.nose(), level.exitStart + 8);
    // 300 - 100 = 200 exactly: the train spends several frames in the zone but pays once.
    EXPECT_EQ(gm->mi_XPPoint, 200);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay) << "the level goes on";
}

}  // namespace
