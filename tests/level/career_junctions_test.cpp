// Every junction of every career level must be taken: a driver who leaves one on its straight
// road runs into what blocks it (a buffer stop, rocks, a truck) and the level fails by the
// crash, not by the clock. The levels are played as the game loads them, one case a level.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/autopilot.h"
#include "level/game_play_manager.h"
#include "level/level_data.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

struct Drive {
    explicit Drive(int level) {
        GlobalVariables::RestoreStartValues();
        world = std::make_unique<engine::World>();
        world->MakeActive();
        InstallGameServices(*world, GameServicesOptions{"", false, ""});
        present = std::filesystem::exists(
            world->scenes().ContentPath("scenes/Level" + std::to_string(level) + ".json"));
        if (!present) return;
        std::string error;
        loaded = world->scenes().LoadSceneNow(PrepareCareerLevel(level, 0), &error);
        EXPECT_TRUE(loaded) << error;
        pilot = &world->CreateGameObject("Autopilot").AddComponent<Autopilot>();
        pilot->takeContinueOffer = false;
    }
    std::unique_ptr<engine::World> world;
    Autopilot* pilot = nullptr;
    bool present = false, loaded = false;
};

class CareerJunctions : public testing::TestWithParam<int> {};

TEST_P(CareerJunctions, EachOneLeftUnswitchedEndsInACrash) {
    int junctions = 0;
    {
        Drive probe(GetParam());
        if (!probe.present) GTEST_SKIP() << "Level" << GetParam() << " has no scene file yet";
        ASSERT_TRUE(probe.loaded);
        ASSERT_NE(LevelManager::Instance(), nullptr);
        junctions = static_cast<int>(LevelManager::Instance()->_scrTrackChange.size());
    }
    ASSERT_GT(junctions, 0) << "a career level has a junction to take";
    for (int k = 0; k < junctions; ++k) {
        SCOPED_TRACE("junction " + std::to_string(k + 1));
        Drive drive(GetParam());
        ASSERT_TRUE(drive.loaded);
        bool offered = false;
        // The driver takes the junctions before this one and never this one.
        while (!drive.pilot->finished() && drive.world->time().time < 1800) {
            drive.world->Step(1.0 / 60);
            if (GamePlayManager* level = GamePlayManager::Instance()) {
                if (level->mi_DirectionChangeArrayVal == k)
                    level->mDirectionToChange = eDIRECTION_TO_CHANGE::None;
                offered |= level->continueOffered();
            }
        }
        ASSERT_TRUE(drive.pilot->finished());
        EXPECT_EQ(drive.pilot->result().outcome, "failed");
        EXPECT_TRUE(offered) << "the train crashed on the straight road";
        EXPECT_FALSE(GamePlayManager::Instance()->mb_isTimeUp) << "it failed by the crash";
        EXPECT_EQ(GamePlayManager::Instance()->mi_DirectionChangeArrayVal, k)
            << "the crash came at this junction, not a later one";
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, CareerJunctions, testing::Range(1, 31),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Level" + std::to_string(info.param);
                         });

}  // namespace
