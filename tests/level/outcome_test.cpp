// How a level ends: completion at the last station, failure by the clock, by a crash without
// the continue, by a second crash, and the continue with its reverse manoeuvre; the result
// pages and what each outcome pays.
#include <gtest/gtest.h>
#include <algorithm>

#include "core/pref_keys.h"
#include "level/level_play.h"

namespace {

class Outcome : public LevelPlay {
  protected:
    void SetUp() override {
        LevelPlay::SetUp();
        PrefKeys::sTotalCoinsAvaliable.Set(1000);
        BoardAndDrive();
        ads.calls.clear();
    }
    // An obstacle hit, as the train's sensor reports it.
    void Crash() {
        GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
        level->OnLevelFailed();
    }
    bool ContinuePanelUp() { return Object("ContinuePanel").activeSelf(); }
    int Wallet() const { return Pref("sTotalCoinsAvaliable"); }
};

TEST_F(Outcome, CompletingTheLastStationShowsTheCompletePage) {
    level->mi_XPPoint = 850;
    level->calculateStarsCountInUpdate();
    StopAtStation();  // the middle station
    Run(4.2);
    ASSERT_EQ(Phase(), eGAME_STATE::GamePlay);
    StopAtStation();
    ASSERT_EQ(Phase(), eGAME_STATE::LastStation);
    Run(3.1);
    EXPECT_EQ(Phase(), eGAME_STATE::LevelComplete);
    EXPECT_TRUE(Shown("LevelComplete"));
    EXPECT_FALSE(Shown("GamePlayUICanvas"));
    EXPECT_FALSE(timer->isTimmerUpdate) << "the clock stays stopped at the end";
    Run(1.0);
    EXPECT_EQ(Wallet(), 1000 + 510);
    EXPECT_EQ(Pref("UnloackedLevelsCount"), 8);
    // The complete page was reported once it opened, with no score of its own (the
    // leaderboard takes the wallet); nothing opens over it by itself.
    EXPECT_TRUE(ads.Saw("page LCPage 7"));
    EXPECT_EQ(std::count(ads.calls.begin(), ads.calls.end(), "page LCPage 7"), 1)
        << "the middle station is no complete page";
    for (int score : ads.pageScores) EXPECT_EQ(score, 0);
    Run(2.1);
    EXPECT_TRUE(ads.Saw("score 1510"));
    EXPECT_FALSE(ads.Saw("level rate"));
    EXPECT_EQ(Phase(), eGAME_STATE::LevelComplete);
    EXPECT_FALSE(Shown("RateCanvas"));
    // The level's own rate page, when asked for, comes over the complete page; "Later" goes
    // back to it.
    level->OnShowRatePopUp();
    EXPECT_EQ(Phase(), eGAME_STATE::Rate);
    EXPECT_TRUE(Shown("RateCanvas"));
    EXPECT_FALSE(Shown("LevelComplete"));
    ASSERT_TRUE(Tap("Later"));
    EXPECT_EQ(Phase(), eGAME_STATE::LevelComplete);
    EXPECT_TRUE(Shown("LevelComplete"));
    EXPECT_FALSE(Shown("RateCanvas"));
}

TEST_F(Outcome, RateAndShareOverTheCompletePage) {
    StopAtStation();
    Run(4.2);
    StopAtStation();
    Run(4.2);
    ASSERT_EQ(Phase(), eGAME_STATE::LevelComplete);
    // Share: the page opens over the result and closes back to it.
    ASSERT_TRUE(Tap("Share"));
    EXPECT_TRUE(ads.Saw("share offer"));
    EXPECT_EQ(Phase(), eGAME_STATE::Share);
    EXPECT_TRUE(Shown("ShareCanvas"));
    ASSERT_TRUE(Tap("Share"));
    EXPECT_TRUE(ads.Saw("share link"));
    EXPECT_EQ(Phase(), eGAME_STATE::LevelComplete);
    EXPECT_FALSE(Shown("ShareCanvas"));
    // Rate: once rated it never opens again.
    Run(2.0);
    level->OnShowRatePopUp();
    ASSERT_EQ(Phase(), eGAME_STATE::Rate);
    ASSERT_TRUE(Tap("Rate"));
    EXPECT_TRUE(ads.Saw("store page"));
    EXPECT_EQ(Pref("DoneWithRating"), 1);
    EXPECT_EQ(Phase(), eGAME_STATE::LevelComplete);
    level->OnShowRatePopUp();
    EXPECT_EQ(Phase(), eGAME_STATE::LevelComplete);
    EXPECT_FALSE(Shown("RateCanvas"));
}

TEST_F(Outcome, TimeUpFailsAndPaysByStars) {
    struct Case {
        int points, coins;
    };
    for (const Case& c : {Case{900, 510}, Case{0, 100}}) {
        SCOPED_TRACE(c.points);
        TearDown();
        SetUp();
        level->mi_XPPoint = c.points;
        level->calculateStarsCountInUpdate();
        timer->UpdateTime(1);
        Run(1.1);
        ASSERT_EQ(Phase(), eGAME_STATE::LevelFailed);
        EXPECT_TRUE(level->mb_isTimeUp);
        EXPECT_FALSE(ContinuePanelUp()) << "no continue for the clock";
        EXPECT_TRUE(Object("TimesUpText").activeSelf());
        EXPECT_EQ(Wallet(), 1000 + c.coins);
        EXPECT_FALSE(ads.Saw("page PreLF 7"));
        EXPECT_FALSE(Shown("LevelFailed")) << "the page follows half a second later";
        Run(0.6);
        EXPECT_TRUE(Shown("LevelFailed"));
        EXPECT_FALSE(Shown("HUD-Display"));
        EXPECT_TRUE(ads.Saw("page LFPage 7"));
        EXPECT_TRUE(level->mb_IsBreak) << "the brake is held";
        Run(1.6);
        EXPECT_EQ(TextOf("LF_Coins"), std::to_string(c.coins));
        EXPECT_EQ(TextOf("LF_Distance"), std::to_string(c.points));
        Run(5);
        EXPECT_EQ(Wallet(), 1000 + c.coins) << "paid once";
    }
}

TEST_F(Outcome, CrashWithoutContinueFailsWhenTheRingRunsOut) {
    level->mi_XPPoint = 520;
    level->calculateStarsCountInUpdate();
    Crash();
    EXPECT_TRUE(ContinuePanelUp());
    EXPECT_TRUE(level->levelCrashed);
    EXPECT_TRUE(ads.Saw("page PreLF 7"));
    EXPECT_FALSE(Shown("LevelFailed"));
    for (int i = 0; i < 499; ++i) Frame();
    EXPECT_TRUE(ContinuePanelUp()) << "500 frames on the ring";
    EXPECT_EQ(Wallet(), 1000) << "nothing paid for a first crash";
    Frame();
    EXPECT_FALSE(ContinuePanelUp());
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::CrashView);
    EXPECT_EQ(Wallet(), 1000 + 300);
    Run(0.6);
    EXPECT_TRUE(Shown("LevelFailed"));
}

TEST_F(Outcome, GivingUpAfterACrashFailsAtOnce) {
    Crash();
    Run(1);
    ASSERT_TRUE(Tap("CloseCrash"));
    EXPECT_FALSE(ContinuePanelUp());
    EXPECT_EQ(Wallet(), 1000 + 100);
    Run(0.6);
    EXPECT_TRUE(Shown("LevelFailed"));
}

TEST_F(Outcome, ContinueBacksUpForTwelveSecondsThenDrivesOn) {
    Crash();
    Run(1);
    ASSERT_TRUE(Tap("watchncontinue"));
    EXPECT_TRUE(ads.Saw("video 0"));
    Run(1.9);
    EXPECT_EQ(Phase(), eGAME_STATE::LevelFailed) << "the continue comes 2 s after the press";
    Run(0.2);
    EXPECT_EQ(Phase(), eGAME_STATE::GamePlay);
    EXPECT_FALSE(ContinuePanelUp());
    EXPECT_TRUE(level->isReverse);
    EXPECT_EQ(LevelEnabler::TrainDirection, -1);
    EXPECT_FLOAT_EQ(level->f_DiffInSpeed, 1);
    EXPECT_TRUE(level->levelCrashed);
    Run(11.7);
    EXPECT_TRUE(level->isReverse);
    Run(0.5);
    EXPECT_FALSE(level->isReverse);
    EXPECT_EQ(LevelEnabler::TrainDirection, 1);
    EXPECT_FALSE(level->levelCrashed);
    EXPECT_EQ(Wallet(), 1000);
    EXPECT_FALSE(Shown("LevelFailed"));
}

TEST_F(Outcome, WatchedVideoContinuesOnceOnly) {
    ads.videoWatched = true;
    Crash();
    Run(1);
    ASSERT_TRUE(Tap("watchncontinue"));
    EXPECT_EQ(Phase(), eGAME_STATE::GamePlay) << "a watched video continues at once";
    EXPECT_TRUE(level->isReverse);
    // A crash effect made after backing up began is not swept away by a second start.
    Run(1);
    engine::GameObject& smoke = world->CreateGameObject("Smoke");
    smoke.SetTag("Explosions");
    Run(1.5);
    EXPECT_FALSE(smoke.destroyed() || smoke.pendingDestroy())
        << "the timed continue did nothing after the video";
    Run(9.4);
    EXPECT_TRUE(level->isReverse) << "the timed continue did not start the manoeuvre again";
    Run(0.2);
    EXPECT_FALSE(level->isReverse);
    Run(3);
    EXPECT_FALSE(level->isReverse);
}

TEST_F(Outcome, SecondCrashDuringTheReverseFailsAtOnce) {
    level->mi_XPPoint = 1000;
    level->calculateStarsCountInUpdate();
    Crash();
    ASSERT_TRUE(Tap("watchncontinue"));
    Run(2.1);
    ASSERT_TRUE(level->isReverse);
    ads.calls.clear();
    Crash();
    EXPECT_FALSE(ContinuePanelUp());
    EXPECT_FALSE(ads.Saw("page PreLF 7"));
    EXPECT_EQ(Wallet(), 1000 + 600);
    Run(0.6);
    EXPECT_TRUE(Shown("LevelFailed"));
    EXPECT_EQ(Phase(), eGAME_STATE::LevelFailed);
}

TEST_F(Outcome, LeavingThroughTheExitPageIsAFailureWithoutContinue) {
    level->ShowFailRef();
    EXPECT_FALSE(ContinuePanelUp());
    EXPECT_EQ(Wallet(), 1000 + 100);
    Run(0.6);
    EXPECT_TRUE(Shown("LevelFailed"));
}

// One final outcome per level, whichever way it is reached: leaving from the pause page is the
// failure, paid once, the clock stopped; the time running out later changes nothing.
TEST_F(Outcome, RetryFromThePausePageIsTheLevelsOneFailure) {
    level->mi_XPPoint = 900;  // 2 stars
    level->calculateStarsCountInUpdate();
    timer->UpdateTime(5);
    level->EnablePausePopUp();
    Run(1);
    ASSERT_EQ(Phase(), eGAME_STATE::Pause);
    ASSERT_TRUE(Tap("Retry"));
    Run(0.6);
    EXPECT_TRUE(Shown("LevelFailed"));
    EXPECT_EQ(Wallet(), 1000 + 510) << "paid once, by its stars";
    EXPECT_FALSE(ads.Saw("page PreLF 7")) << "no second chance is offered";
    EXPECT_FALSE(timer->isTimmerUpdate);
    Run(10);
    EXPECT_EQ(Wallet(), 1000 + 510);
    int failedPages = 0;
    for (const std::string& c : ads.calls) failedPages += c == "page LFPage 7";
    EXPECT_EQ(failedPages, 1);
    EXPECT_FALSE(level->mb_isTimeUp) << "the clock never ran out";
    // A crash or a completion reported afterwards leaves the outcome alone.
    GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
    level->OnLevelFailed();
    level->OnLevelCompleted();
    Run(1);
    EXPECT_EQ(Wallet(), 1000 + 510);
    EXPECT_EQ(Phase(), eGAME_STATE::LevelFailed);
}

// A continue is tied to the offer it was taken for: a video answer that arrives after the
// reverse manoeuvre, when a later crash has made a new offer, does not take the new one.
TEST_F(Outcome, ALateVideoAnswerNeverContinuesALaterOffer) {
    ads.holdVideo = true;
    Crash();
    const int first = level->continueOffer();
    ASSERT_NE(first, 0);
    ASSERT_TRUE(Tap("watchncontinue"));
    Run(2.1);  // the timed continue backs up; the video has not answered
    ASSERT_TRUE(level->isReverse);
    Run(12);  // the manoeuvre ends
    ASSERT_FALSE(level->isReverse);
    ASSERT_FALSE(level->levelCrashed);
    Crash();  // a new first crash: a new offer
    ASSERT_TRUE(level->continueOffered());
    EXPECT_NE(level->continueOffer(), first);
    ASSERT_TRUE(ads.videoDone);
    ads.videoDone(true);  // the first video answers at last
    EXPECT_EQ(Phase(), eGAME_STATE::LevelFailed) << "the new offer is still the player's to take";
    EXPECT_TRUE(ContinuePanelUp());
    EXPECT_FALSE(level->isReverse);
}

// Leaving through the exit page reports the failed page and not the second-chance page.
TEST_F(Outcome, ExitPageReportsNoSecondChance) {
    level->ShowFailRef();
    Run(0.6);
    EXPECT_FALSE(ads.Saw("page PreLF 7"));
    EXPECT_TRUE(ads.Saw("page LFPage 7"));
}

// The level played is the level scored: a stale stored choice of another level (or a value
// past the last level) moves neither the stars nor the unlock.
TEST_F(Outcome, CompletionScoresThePlayedLevelWhateverWasStoredBefore) {
    for (int stale : {5, 9999}) {
        SCOPED_TRACE(stale);
        TearDown();
        SetUp();
        prefs->SetInt("CurrentLevel_Playerpref", stale);
        prefs->SetInt("UnloackedLevelsCount", 7);
        level->mi_XPPoint = 1000;  // 3 stars
        level->calculateStarsCountInUpdate();
        level->OnLevelCompleted();
        Run(1);
        EXPECT_EQ(Pref("Kivra_StarLevel7"), 3);
        EXPECT_EQ(Pref("StarsGainedInEachLevel7"), 3);
        EXPECT_EQ(Pref("Kivra_StarLevel5"), 0);
        EXPECT_EQ(Pref("UnloackedLevelsCount"), 8) << "the next level, not all of them";
        EXPECT_EQ(Pref("CurrentLevel_Playerpref"), 7);
    }
}

}  // namespace
