// Points while driving, horns, missed horns and signals; stars from points and the coins a
// completed level pays, stored in the real preference file.
#include <gtest/gtest.h>

#include "core/pref_keys.h"
#include "level/level_play.h"

namespace {

class Scoring : public LevelPlay {
  protected:
    // The level's thresholds are 500, 850 and 1000 points.
    void StartWith(int points) {
        level->mi_XPPoint = points;
        level->calculateStarsCountInUpdate();
    }
    const engine::Text& Message() { return *Object("WarningText").GetComponent<engine::Text>(); }
};

enum class Event { Drive1s, HornZoneIn, HornTap, HornZoneOut, Signal, RaceSignal };

TEST_F(Scoring, PointEventsAndTheirEffect) {
    struct Case {
        const char* what;
        int start;
        float speed;  // speed units, against a limit of 60
        std::vector<Event> events;
        int points;
        int stars;
        const char* message;  // "" for none
        bool red;
    };
    using E = Event;
    const engine::Color red{1, 0, 0, 1};
    // clang-format off
    const Case cases[] = {
        {"a second within the limit pays 5", 0, 40, {E::Drive1s}, 5, 0, "", false},
        {"at the limit still pays", 0, 60, {E::Drive1s}, 5, 0, "", false},
        {"10 or slower pays nothing", 0, 10, {E::Drive1s}, 0, 0, "", false},
        {"over the limit pays nothing", 0, 61, {E::Drive1s, E::Drive1s}, 0, 0, "", false},
        {"the horn in its window pays 250", 0, 0, {E::HornZoneIn, E::HornTap}, 250, 0, "250XP", false},
        {"once per window", 0, 0, {E::HornZoneIn, E::HornTap, E::HornTap}, 250, 0, "250XP", false},
        {"no window, no points", 0, 0, {E::HornTap}, 0, 0, "", false},
        {"a used window costs nothing when left", 0, 0, {E::HornZoneIn, E::HornTap, E::HornZoneOut},
         250, 0, "250XP", false},
        {"a window left unused costs 100", 600, 0, {E::HornZoneIn, E::HornZoneOut}, 500, 1,
         "- 100XP", true},
        {"never below 0", 60, 0, {E::HornZoneIn, E::HornZoneOut}, 0, 0, "- 100XP", true},
        {"two stars, then a passed signal: one star", 900, 0, {E::Signal}, 800, 1,
         "Signal broke -100xp", true},
        {"three stars stay after a miss", 1000, 0, {E::HornZoneIn, E::HornZoneOut}, 900, 3,
         "- 100XP", true},
        {"a race signal is only a message", 900, 0, {E::RaceSignal}, 900, 2, "Signal broke.", true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        BoardAndDrive();
        level->mf_TimerToCalculateXP = 0;
        StartWith(c.start);
        train->m_fTrainSpeed = c.speed;
        for (Event e : c.events) {
            switch (e) {
                case E::Drive1s:
                    Run(1.05);
                    break;
                case E::HornZoneIn:
                    level->OnResetHornBool(true);
                    break;
                case E::HornTap:
                    ASSERT_TRUE(Tap("Horn"));
                    break;
                case E::HornZoneOut:
                    level->OnResetHornBool(false);
                    break;
                case E::Signal:
                    level->OnSignalBroke();
                    break;
                case E::RaceSignal:
                    level->OnSignalBrokeMP();
                    break;
            }
        }
        EXPECT_EQ(level->mi_XPPoint, c.points);
        EXPECT_EQ(level->unlockedStars, c.stars);
        EXPECT_EQ(TextOf("XPGained"), std::to_string(c.points)) << "the HUD shows the points";
        EXPECT_EQ(Message().text, c.message);
        if (*c.message) {
            EXPECT_EQ(Message().color == red, c.red);
        }
        EXPECT_FALSE(level->mb_HornEnabled);
    }
}

TEST_F(Scoring, AwardWaitsForTheSpeedToComeBackIntoTheBand) {
    BoardAndDrive();
    level->mf_TimerToCalculateXP = 0;
    train->m_fTrainSpeed = 75;  // over the limit of 60
    Run(2.5);
    EXPECT_EQ(level->mi_XPPoint, 0);
    train->m_fTrainSpeed = 45;
    Frame();
    EXPECT_EQ(level->mi_XPPoint, 5) << "at once, the clock kept running";
    Run(0.9);
    EXPECT_EQ(level->mi_XPPoint, 5);
    Run(0.2);
    EXPECT_EQ(level->mi_XPPoint, 10);
}

// Completing the level with a score: the stars, the coins paid into the wallet, what is stored.
TEST_F(Scoring, StarsAndCoinsOfACompletedLevel) {
    struct Case {
        int levelNo, minRewards, maxRewards, points;
        int bestBefore, unlockedBefore;
        int stars;      // shown and stored in "Kivra_StarLevel" n
        int bestAfter;  // "StarsGainedInEachLevel" n
        int coins, unlockedAfter;
    };
    // clang-format off
    const Case cases[] = {
        // Thresholds half, 85 % and all of the minimum rewards; coins likewise of the maximum.
        {7, 1000, 600, 1000, 0, 7, 3, 3, 600, 8},
        {7, 1000, 600, 999, 0, 7, 2, 2, 510, 8},
        {7, 1000, 600, 850, 0, 7, 2, 2, 510, 8},
        {7, 1000, 600, 500, 0, 7, 1, 1, 300, 8},
        // No star: the level number times 500, shown as two stars, the best left alone.
        {7, 1000, 600, 0, 0, 7, 2, 0, 3500, 8},
        {3, 1000, 600, 499, 1, 3, 2, 1, 1500, 4},
        // Level 1's own numbers.
        {1, 400, 500, 340, 0, 1, 2, 2, 425, 2},
        {1, 400, 500, 200, 0, 1, 1, 1, 250, 2},
        // A better result before: the best stays; a level below the open count leaves it.
        {5, 1000, 600, 600, 3, 12, 1, 3, 300, 12},
        // The last level opens nothing beyond 30.
        {30, 1000, 600, 1000, 0, 30, 3, 3, 600, 30},
        {29, 1000, 600, 1000, 0, 29, 3, 3, 600, 30},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.levelNo) + ", " + std::to_string(c.points) +
                     " points");
        TearDown();
        SetUp();
        LevelData* data = LevelData::Instance();
        data->_levelInfo[0]._LevelMinRewards = c.minRewards;
        data->_levelInfo[0]._LevelMaxRewards = c.maxRewards;
        data->_levelInfo[0]._LevelStop = 1;
        data->CalculateRewardsForLevel();
        level->requiredXP1 = data->mi_XPRequired1;
        level->requiredXP2 = data->mi_XPRequired2;
        level->requiredXP3 = data->mi_XPRequired3;
        GlobalVariables::iCurrentLevel = c.levelNo;
        PrefKeys::CurrentLevel_Playerpref.Set(c.levelNo);
        PrefKeys::StarsGainedInEachLevel(c.levelNo).Set(c.bestBefore);
        PrefKeys::UnloackedLevelsCount.Set(c.unlockedBefore);
        PrefKeys::sTotalCoinsAvaliable.Set(1000);
        BoardAndDrive();
        level->mi_XPPoint = c.points;
        level->calculateStarsCountInUpdate();

        StopAtStation();
        ASSERT_EQ(Phase(), eGAME_STATE::LastStation);
        Run(3.1);
        ASSERT_EQ(Phase(), eGAME_STATE::LevelComplete);
        EXPECT_TRUE(Shown("LevelComplete"));
        // The whole outcome is stored the moment the level ends, before the page counts up:
        // a game closed in between has been paid.
        auto storedOutcome = [&] {
            EXPECT_EQ(Pref("sTotalCoinsAvaliable"), 1000 + c.coins);
            EXPECT_EQ(Pref("Kivra_StarLevel" + std::to_string(c.levelNo)), c.stars);
            EXPECT_EQ(Pref("StarsGainedInEachLevel" + std::to_string(c.levelNo)), c.bestAfter);
            EXPECT_EQ(Pref("TotalStarsGainedInAllLevels"), c.bestAfter);
            EXPECT_EQ(Pref("UnloackedLevelsCount"), c.unlockedAfter);
        };
        storedOutcome();
        Run(1.5);
        EXPECT_EQ(TextOf("LC_RewardEarned"), std::to_string(c.coins));
        EXPECT_EQ(TextOf("LC_XPEarned"), std::to_string(c.points));
        storedOutcome();
        int lit = 0;
        for (const char* star : {"LC_Star1", "LC_Star2", "LC_Star3"}) {
            lit += Object(star).activeSelf() ? 1 : 0;
            EXPECT_NEAR(Object(star).transform().localScale().x, 1, 1e-4f) << "grown in";
        }
        EXPECT_EQ(lit, c.stars);
        EXPECT_TRUE(LevelSelectionReturn::FromComplete);
        EXPECT_TRUE(ads.Saw("score " + std::to_string(1000 + c.coins)))
            << "the wallet goes to the leaderboard";
    }
}

// A stored wallet that was damaged still takes the level's coins sensibly.
TEST_F(Scoring, DamagedWalletIsTreatedAsEmpty) {
    for (int stored : {-5000, 2147483500}) {
        SCOPED_TRACE(stored);
        TearDown();
        SetUp();
        LevelData::Instance()->_levelInfo[0]._LevelStop = 1;
        PrefKeys::sTotalCoinsAvaliable.Set(stored);
        BoardAndDrive();
        level->mi_XPPoint = 1000;
        level->calculateStarsCountInUpdate();
        StopAtStation();
        Run(4.5);
        EXPECT_EQ(Pref("sTotalCoinsAvaliable"), stored < 0 ? 600 : 2147483647);
    }
}

}  // namespace
