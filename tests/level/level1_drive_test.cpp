// Level 1 as the game loads it, played by the autopilot through the player's controls, with
// progress kept in a real preference file.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "frontend/game_services.h"
#include "level/autopilot.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "platform/prefs.h"
#include "platform/render/particles.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

// Returns the path of a database that does not exist yet, creating its folder on the way. A file
// left by an earlier run is deleted, as its coins and stars would otherwise be counted into the
// totals the test compares.
std::string PrefsFile(const char* name) {
    const auto dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "level1_prefs";
    std::filesystem::create_directories(dir);
    const auto file = dir / (std::string(name) + ".db");
    std::filesystem::remove(file);
    return file.string();
}

// Headless, as the game runs with --headless unless `presenting`.
struct Drive {
    explicit Drive(const std::string& prefs = "", bool presenting = false) {
        // The globals are static and keep what an earlier test in the same process left, so they
        // are reset before the world is built.
        GlobalVariables::RestoreStartValues();
        world = std::make_unique<engine::World>();
        world->MakeActive();
        GameServicesOptions options{prefs, false, ""};
        options.presenting = presenting;
        InstallGameServices(*world, options);
        const std::string scene = PrepareCareerLevel(1, 0);
        std::string error;
        // The result is kept in a member because a constructor can't use the ASSERT macros to end
        // the test. Each test asserts it before it plays.
        loaded = world->scenes().LoadSceneNow(scene, &error);
        EXPECT_TRUE(loaded) << error;
        pilot = &world->CreateGameObject("Autopilot").AddComponent<Autopilot>();
    }
    // Plays until the autopilot is done or `limit` game seconds pass; calls `each` per frame.
    void Play(double limit, const std::function<void()>& each = {}) {
        // The limit is measured on the world's own clock, not in real time. With the clock at full
        // speed, 600 seconds is about 36,000 steps, run as fast as the machine can.
        while (!pilot->finished() && world->time().time < limit) {
            world->Step(1.0 / 60);
            // Runs after the step, so the callback sees the state the frame ended in and can still
            // change it before the next one. The test for an empty function is needed because
            // calling one throws.
            if (each) each();
        }
    }
    // The world owns the autopilot object, so pilot dangles once this is reset.
    std::unique_ptr<engine::World> world;
    Autopilot* pilot = nullptr;
    bool loaded = false;
};

TEST(Level1, AutopilotPlaysToTheEndAndThePlayersProgressIsKept) {
    const std::string file = PrefsFile("complete");
    int walletBefore = 0;
    {
        // The store lives in its own scope so that it is closed before the game opens the same
        // file.
        engine::PreferenceStore store;
        ASSERT_TRUE(store.Open(file));
        // The keys are spelled exactly as they are read back at the end. A tidier spelling would
        // name a different entry.
        store.SetInt("sTotalCoinsAvaliable", 1200);
        store.SetInt("UnloackedLevelsCount", 1);
        walletBefore = 1200;
    }

    Drive drive(file);
    ASSERT_TRUE(drive.loaded);
    // The last of these starts at -1, a value that stands out from a real score if no platform is
    // ever reached.
    int maxSpeed = 0, overLimitFrames = 0, stationsSeen = 0, pointsAtLastStop = -1;
    bool timerRanAtAStop = false;
    eGAME_STATE last = GlobalVariables::mGameState;
    drive.Play(600, [&] {
        TrainMovementScript* train = TrainMovementScript::Instance();
        // A failed ASSERT inside the lambda leaves only the lambda, so the drive itself goes on to
        // the next frame.
        ASSERT_NE(train, nullptr);
        maxSpeed = std::max(maxSpeed, static_cast<int>(train->m_fTrainSpeed));
        // Five units over the limit are forgiven. Beyond that each frame counts, and the bound of
        // 120 below allows two seconds in total.
        if (train->m_fTrainSpeed > train->m_iSpeedLimiterValue + 5) ++overLimitFrames;
        const eGAME_STATE now = GlobalVariables::mGameState;
        // Counts arrivals, not frames: the state must have changed since the last frame, so a stop
        // that lasts 300 frames still adds one.
        if (now != last && (now == eGAME_STATE::MiddleStation || now == eGAME_STATE::LastStation))
            ++stationsSeen;
        if (now == eGAME_STATE::MiddleStation || now == eGAME_STATE::LastStation) {
            if (GameTimerHandler* timer = GameTimerHandler::Instance())
                timerRanAtAStop |= timer->isTimmerUpdate;
            // Overwritten on every frame at a platform, so it ends with the score of the last
            // stop. Comparing it with the result shows that no points were added after that.
            pointsAtLastStop = GamePlayManager::Instance()->mi_XPPoint;
        }
        last = now;
    });
    ASSERT_TRUE(drive.pilot->finished()) << "still " << drive.pilot->intent();
    // Copied by value, because the world is destroyed before the stored progress is compared with
    // it.
    const AutopilotResult result = drive.pilot->result();
    EXPECT_EQ(result.outcome, "complete");
    EXPECT_EQ(stationsSeen, 2) << "a stop at the middle station and one at the last";
    EXPECT_FALSE(timerRanAtAStop) << "the clock waits while the train stands at a platform";
    EXPECT_GT(maxSpeed, 30);
    EXPECT_LT(overLimitFrames, 120) << "the driver keeps to the limits";
    EXPECT_EQ(result.points, pointsAtLastStop);
    const LevelData* data = LevelData::Instance();
    ASSERT_NE(data, nullptr);
    // Thresholds are tried from the highest down. If two stars need 850 and three need 1000, then
    // 900 points give two, and any completed run below 850 gives one.
    EXPECT_EQ(result.stars, result.points >= data->mi_XPRequired3   ? 3
                            : result.points >= data->mi_XPRequired2 ? 2
                                                                    : 1)
        << result.points << " points";
    EXPECT_EQ(result.coins, data->CoinRewardFor(result.stars));

    // What the player keeps, read back from the file after the game is gone.
    drive.world.reset();
    // The data and pilot pointers dangle from here on, as the world owned both. Only the copied
    // result and the wallet figure may be used.
    engine::PreferenceStore store;
    ASSERT_TRUE(store.Open(file));
    // The reward is added to the 1200 coins already saved and does not replace them.
    EXPECT_EQ(store.GetInt("sTotalCoinsAvaliable"), walletBefore + result.coins);
    // Only one level has been played, so its own star entries and the total over all levels must
    // hold the same number.
    EXPECT_EQ(store.GetInt("StarsGainedInEachLevel1"), result.stars);
    EXPECT_EQ(store.GetInt("Kivra_StarLevel1"), result.stars);
    EXPECT_EQ(store.GetInt("TotalStarsGainedInAllLevels"), result.stars);
    EXPECT_EQ(store.GetInt("UnloackedLevelsCount"), 2) << "the next level is open";
    EXPECT_EQ(store.GetInt("Kivra_TutorialDone"), 1) << "the first drive's tour was taken";
}

TEST(Level1, CrashWithoutTakingTheContinueFailsWhenTheRingRunsOut) {
    Drive drive;
    ASSERT_TRUE(drive.loaded);
    drive.pilot->takeContinueOffer = false;
    bool offered = false;
    // A driver who never switches the junction runs into the buffer stop.
    drive.Play(600, [&] {
        if (GamePlayManager* level = GamePlayManager::Instance()) {
            // Cleared after every step, which wipes out a switch the autopilot asked for during
            // that step before the next one begins.
            level->mDirectionToChange = eDIRECTION_TO_CHANGE::None;
            // Collected over the whole drive, since an offer that has run out can no longer be
            // seen at the end.
            offered |= level->continueOffered();
        }
    });
    ASSERT_TRUE(drive.pilot->finished());
    EXPECT_TRUE(offered) << "the first crash offers to back up";
    EXPECT_EQ(drive.pilot->result().outcome, "failed");
    EXPECT_FALSE(GamePlayManager::Instance()->mb_isTimeUp)
        << "it failed by the crash, not the clock";
}

// Level 1's shower is far down the line: the weather must fall where the camera is, not where
// the scene's origin is. Snow is switched on beside it, as a snow zone would. The weather is
// simulated only where it is presented: a headless drive's shower holds no drops.
TEST(Level1, WeatherFallsAroundTheCameraWhereverTheShowerIs) {
    for (const bool presenting : {true, false}) {
        SCOPED_TRACE(presenting ? "presented" : "headless");
        Drive drive("", presenting);
        ASSERT_TRUE(drive.loaded);
        engine::GameObject* rain = drive.world->FindIncludingInactive("Rain_Drop");
        engine::GameObject* snow = drive.world->FindIncludingInactive("Snow");
        engine::GameObject* camera = drive.world->FindIncludingInactive("Main Camera");
        ASSERT_TRUE(rain && snow && camera);
        // A negative time means no shower yet. It also makes sure that the snow is switched on
        // once, in the frame the rain appears.
        double showerAt = -1;
        // Steps the world itself instead of calling Play, because it has to stop 1.5 seconds into
        // the shower, while the camera is still in it.
        while (!drive.pilot->finished() && drive.world->time().time < 600) {
            drive.world->Step(1.0 / 60);
            if (showerAt < 0 && rain->activeInHierarchy()) {
                showerAt = drive.world->time().time;
                snow->SetActive(true);
            }
            if (showerAt >= 0 && drive.world->time().time > showerAt + 1.5) break;
        }
        ASSERT_GE(showerAt, 0) << "the rain zone switched the shower on";
        const engine::Vec3 eye = camera->transform().position();
        if (presenting) {
            // Guards the test itself: near the origin, weather falling in the wrong place would
            // still land close to the camera.
            ASSERT_GT(glm::length(eye), 1000.0f) << "the shower is far from the origin";
        }
        for (engine::GameObject* effect : {rain, snow}) {
            SCOPED_TRACE(effect->name());
            const auto* emitter = effect->GetComponent<engine::ParticleEmitter>();
            ASSERT_NE(emitter, nullptr);
            if (!presenting) {
                EXPECT_TRUE(emitter->particles().empty()) << "nobody sees it";
                continue;
            }
            ASSERT_GT(emitter->particles().size(), 500u) << "enough to be seen";
            int near = 0;
            for (const engine::Particle& p : emitter->particles())
                if (glm::length(emitter->WorldPosition(p) - eye) < 60) ++near;
            // More than nine tenths must lie within 60 units of the camera. Multiplying before
            // dividing keeps the whole-number sum exact enough: 505 particles give 454, not 450.
            EXPECT_GT(near, static_cast<int>(emitter->particles().size()) * 9 / 10)
                << "the drops and flakes fall around the camera";
        }
    }
}

}  // namespace
