// Level 1 as the game loads it, driven by the autopilot through the player's controls.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/autopilot.h"
#include "level/game_play_manager.h"
#include "level/trigger_zones.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

struct Drive {
    explicit Drive(const std::string& prefs = "") {
        world.MakeActive();
        InstallGameServices(world, GameServicesOptions{prefs, false, ""});
        const std::string scene = PrepareCareerLevel(1, 0);
        std::string error;
        loaded = world.scenes().LoadSceneNow(scene, &error);
        EXPECT_TRUE(loaded) << error;
        pilot = &world.CreateGameObject("Autopilot").AddComponent<Autopilot>();
    }
    // Plays until the autopilot is done or `limit` game seconds pass; calls `each` per frame.
    void Play(double limit, const std::function<void()>& each = {}) {
        while (!pilot->finished() && world.time().time < limit) {
            world.Step(1.0 / 60);
            if (each) each();
        }
    }
    engine::World world;
    Autopilot* pilot = nullptr;
    bool loaded = false;
};

TEST(Level1, AutopilotDrivesToTheLastStation) {
    Drive drive;
    ASSERT_TRUE(drive.loaded);
    int maxSpeed = 0, overLimitFrames = 0, stationsSeen = 0;
    eGAME_STATE last = GlobalVariables::mGameState;
    drive.Play(600, [&] {
        TrainMovementScript* train = TrainMovementScript::Instance();
        ASSERT_NE(train, nullptr);
        maxSpeed = std::max(maxSpeed, static_cast<int>(train->m_fTrainSpeed));
        if (train->m_fTrainSpeed > train->m_iSpeedLimiterValue + 5) ++overLimitFrames;
        const eGAME_STATE now = GlobalVariables::mGameState;
        if (now != last && (now == eGAME_STATE::MiddleStation || now == eGAME_STATE::LastStation))
            ++stationsSeen;
        last = now;
    });
    ASSERT_TRUE(drive.pilot->finished()) << "still " << drive.pilot->intent();
    EXPECT_EQ(drive.pilot->result().outcome, "complete");
    EXPECT_EQ(stationsSeen, 2) << "a stop at the middle station and one at the last";
    EXPECT_GT(maxSpeed, 30);
    EXPECT_LT(overLimitFrames, 120) << "the driver keeps to the limits";
    EXPECT_GT(drive.pilot->result().points, 0);
}

TEST(Level1, ObstacleOnTheStraightRoadEndsTheDrive) {
    Drive drive;
    ASSERT_TRUE(drive.loaded);
    // A driver who never switches the junction runs into the buffer stop.
    drive.Play(600, [&] {
        if (GamePlayManager* level = GamePlayManager::Instance())
            level->mDirectionToChange = eDIRECTION_TO_CHANGE::None;
    });
    ASSERT_TRUE(drive.pilot->finished());
    EXPECT_EQ(drive.pilot->result().outcome, "failed");
    EXPECT_FALSE(GamePlayManager::Instance()->mb_isTimeUp)
        << "it failed by the crash, not the clock";
}

}  // namespace
