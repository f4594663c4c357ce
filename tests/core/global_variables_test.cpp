// Process-wide state: where a new process starts, the level-unlock prices, and the numbers
// that enumerations are stored as.
#include "core/global_variables.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/world.h"

namespace {

// Three values are first moved away from their start values, so their checks show that
// RestoreStartValues really resets them. The others are compared with the documented start.
TEST(GlobalState, NewProcessStartsInTheLevelOpening) {
    GlobalVariables::iCurrentLevel = 17;
    GlobalVariables::sSceneToBeLoaded = "Level17";
    GlobalVariables::isSinglePlayerMode = true;
    GlobalVariables::RestoreStartValues();
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::InitialDelay);
    EXPECT_EQ(GlobalVariables::mCurrentScene, eCURRENT_SCENE::GamePlay);
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeHandView);
    EXPECT_EQ(GlobalVariables::mInsTrigger, e_INSTRUCTION_TRIGGER::NoTrigger);
    EXPECT_EQ(GlobalVariables::mInsState, e_INSTRUCTION_STATE::NoInstruction);
    // The sub-state shares its enumeration with the state above but starts at a different member,
    // so the two cannot be reset to one common value.
    EXPECT_EQ(GlobalVariables::mInsSubState, e_INSTRUCTION_STATE::CameraFreeHandMode);
    EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "GameUI");
    EXPECT_EQ(GlobalVariables::iCurrentLevel, 1);
    EXPECT_EQ(GlobalVariables::i_CurrentTrainSelected, 0);
    EXPECT_FALSE(GlobalVariables::isSinglePlayerMode);
    EXPECT_FALSE(GlobalVariables::isMultiPlayerMode);
    EXPECT_FALSE(GlobalVariables::isEndlessMode);
}

TEST(GlobalState, SurvivesWorldsComingAndGoing) {
    // Any number other than the start value of 0 would do; with 0 a reset between the worlds would
    // go unnoticed.
    GlobalVariables::i_CurrentTrainSelected = 6;
    {
        engine::World level;
        level.Step(0.02);
    }
    engine::World next;
    EXPECT_EQ(GlobalVariables::i_CurrentTrainSelected, 6);
    // The variables are static, so without this the 6 would carry over into later tests of the
    // same process.
    GlobalVariables::RestoreStartValues();
}

// A block is for sale when the unlocked count is a multiple of 5 from 5 to 45, and it begins at
// the next level: a count of 5 gives level 6 for 10000 coins or 12 stars. Counts in between, and
// 0, 50 and negative ones, return a block of zeros whose exists() is false.
TEST(LevelUnlockTable, PricesByUnlockedCount) {
    struct Case {
        int count;
        int firstLevel;
        int coins;
        int stars;
    };
    const std::vector<Case> cases = {
        {5, 6, 10000, 12},    {10, 11, 25000, 23},  {15, 16, 50000, 33},  {20, 21, 100000, 42},
        {25, 26, 150000, 52}, {30, 31, 200000, 65}, {35, 36, 250000, 73}, {40, 41, 300000, 82},
        {45, 46, 350000, 92}, {0, 0, 0, 0},         {1, 0, 0, 0},         {6, 0, 0, 0},
        {7, 0, 0, 0},         {29, 0, 0, 0},        {50, 0, 0, 0},        {-5, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const LevelUnlockBlock b = GlobalVariables::UnlockBlockFor(c.count);
        EXPECT_EQ(b.firstLevel, c.firstLevel);
        EXPECT_EQ(b.coins, c.coins);
        EXPECT_EQ(b.stars, c.stars);
        EXPECT_EQ(b.exists(), c.firstLevel != 0);
    }
    // The separate constants must agree with the table: level 31 belongs to a count of 30, level
    // 46 to a count of 45.
    EXPECT_EQ(GlobalVariables::iRequiredCoinsForLevel31, 200000);
    EXPECT_EQ(GlobalVariables::iRequiredStarsForLevel46, 92);
}

// Values are stored and authored as these numbers; the gaps are deliberate.
TEST(SharedEnumerations, KeepTheirStoredNumbers) {
    // Checking late members is enough to notice an insertion or removal before them, since that
    // shifts their numbers. Stored values would then be read as a different member.
    EXPECT_EQ(EnumValue(GAME_STATE::LOADING_PAGE), 1);
    EXPECT_EQ(EnumValue(GAME_STATE::SETTINGS_PAGE), 3);
    EXPECT_EQ(EnumValue(GAME_STATE::LEVEL_COMPLETE), 9);
    EXPECT_EQ(EnumValue(e_POPUP_STATE::UnlockUsingStarsPopUp), 2);
    EXPECT_EQ(EnumValue(e_POPUP_STATE::ratepop), 5);
    EXPECT_EQ(EnumValue(e_POPUP_STATE::None), 6);
    EXPECT_EQ(EnumValue(eGAME_STATE::None), 15);
    EXPECT_EQ(EnumValue(eTRIGGER_STATE::TrainSignalAlertExitMP), 24);
    EXPECT_EQ(EnumValue(e_INSTRUCTION_STATE::Reverse), 15);
    EXPECT_EQ(EnumValue(e_INSTRUCTION_TRIGGER::NoTrigger), 6);
    EXPECT_EQ(EnumValue(e_CAMERA_MODE::OnPlaceView), 10);
    EXPECT_EQ(EnumValue(eACHIEVEMENTSTAG::Collect_100_Stars), 9);
    EXPECT_EQ(EnumValue(ITWEEN_EVENT::REMOVE), 3);
}

}  // namespace
