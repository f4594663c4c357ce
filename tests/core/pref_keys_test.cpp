// Every preference key with its exact name, type and the value a fresh install reads.
#include "core/pref_keys.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "prefs_world.h"

namespace {

// One integer key with the exact name it is stored under and the value read while it is absent.
// The name is repeated here as a literal, so a renamed key fails the test instead of silently
// losing stored values.
struct IntRow {
    const IntPref* key;
    const char* name;
    int absent;
};
struct StringRow {
    const StringPref* key;
    const char* name;
    const char* absent;
};

// The table is built on the first call, so it does not depend on the order in which static objects
// are initialised. Its order matters: the restart check in WritesLandUnderTheKeyWithTheirType
// expects Stopnotification to be the last row.
const std::vector<IntRow>& IntKeys() {
    using namespace PrefKeys;
    static const std::vector<IntRow> rows = {
        {&sTotalCoinsAvaliable, "sTotalCoinsAvaliable", 0},
        {&UnloackedLevelsCount, "UnloackedLevelsCount", 0},
        {&CurrentLevel_Playerpref, "CurrentLevel_Playerpref", 0},
        {&TotalStarsGainedInAllLevels, "TotalStarsGainedInAllLevels", 0},
        {&videosWatched, "videosWatched", 5},
        {&videosWatched2, "videosWatched2", 7},
        {&videosWatched3, "videosWatched3", 10},
        {&bestDistance, "bestDistance", 0},
        {&PlayerPref, "PlayerPref", 0},
        {&TutorialComplete, "TutorialComplete", 0},
        {&Kivra_TutorialDone, "Kivra_TutorialDone", 0},
        {&CheckForSounds, "CheckForSounds", 0},
        {&DoneWithRating, "DoneWithRating", 0},
        {&CanclRatingForCurrentGame, "CanclRatingForCurrentGame", 0},
        {&Watchvideoupgradepopup, "Watchvideoupgradepopup", 0},
        {&FBLikeCount, "FBLikeCount", 103},
        {&FBlikeEvent, "FBlikeEvent", 0},
        {&ThisPageNavCount, "ThisPageNavCount", 0},
        {&SessionCount, "SessionCount", 0},
        {&MenuEvent, "MenuEvent", 0},
        {&LevelSelectionEvent, "LevelSelectionEvent", 0},
        {&UpgradeEvent, "UpgradeEvent", 0},
        {&StartEvent, "StartEvent", 0},
        {&CompleteEvent, "CompleteEvent", 0},
        {&FailEvent, "FailEvent", 0},
        {&Admob_Reward, "Admob_Reward", 0},
        {&Notificationtimerindex, "Notificationtimerindex", 0},
        {&Stopnotification, "Stopnotification", 0},
    };
    return rows;
}

// The text keys, again in a fixed order, with IsGoogleAuthenticate checked after a restart. Flags
// are kept as the words true and false, not as numbers.
const std::vector<StringRow>& StringKeys() {
    using namespace PrefKeys;
    static const std::vector<StringRow> rows = {
        {&TRAINS, "TRAINS", ""},
        {&UnlockTrain3, "UnlockTrain3", "false"},
        {&IsRated, "IsRated", "false"},
        {&IsFBShared, "IsFBShared", "false"},
        {&IsGotWelcomeGift, "IsGotWelcomeGift", "false"},
        {&FacebookUsed, "FacebookUsed", ""},
        {&TwitterUsed, "TwitterUsed", ""},
        {&YoutubeUsed, "YoutubeUsed", ""},
        {&InstagramUsed, "InstagramUsed", ""},
        {&IsGoogleAuthenticate, "IsGoogleAuthenticate", "false"},
    };
    return rows;
}

// The keys are never handed a store; Get and Set go to the one that PrefsWorld has made active,
// and the tests look into that same store to check them.
class PrefKeysTest : public ::testing::Test {
  protected:
    PrefsWorld prefs;
};

TEST_F(PrefKeysTest, FreshStoreReadsEveryDocumentedDefault) {
    for (const IntRow& r : IntKeys()) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.key->key, r.name);
        EXPECT_EQ(r.key->Get(), r.absent);
        // Asked after Get on purpose: reading an absent key returns the default without storing
        // it.
        EXPECT_FALSE(r.key->Exists());
    }
    for (const StringRow& r : StringKeys()) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.key->key, r.name);
        EXPECT_EQ(r.key->Get(), r.absent);
        EXPECT_FALSE(r.key->Exists());
    }
    EXPECT_FALSE(PrefKeys::IsRated.IsTrue());
}

TEST_F(PrefKeysTest, WritesLandUnderTheKeyWithTheirType) {
    // Each key gets its own number, so two keys sharing one name would be noticed. The first row
    // gets 2 and the last of the 28 rows gets 29. These stay within the narrow ranges too, such as
    // 3 for the level count, whose limit is 30.
    int value = 1;
    for (const IntRow& r : IntKeys()) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.key->Set(++value));
        EXPECT_EQ(prefs.store().GetInt(r.name, -1), value);
        // Reading with the wrong type gives the fallback, which proves that the number was stored
        // as an integer and not as text.
        EXPECT_EQ(prefs.store().GetString(r.name, "not a string"), "not a string");
    }
    for (const StringRow& r : StringKeys()) {
        SCOPED_TRACE(r.name);
        EXPECT_TRUE(r.key->SetFlag(true));
        EXPECT_EQ(prefs.store().GetString(r.name), "true");
        EXPECT_TRUE(r.key->IsTrue());
        EXPECT_EQ(prefs.store().GetInt(r.name, -1), -1);
    }
    // Nothing written above is lost when the game starts again.
    prefs.Restart();
    // The counter still holds the number given to the last integer row, so it is what this key
    // must return.
    EXPECT_EQ(PrefKeys::Stopnotification.Get(), value);
    EXPECT_EQ(PrefKeys::IsGoogleAuthenticate.Get(), "true");
}

TEST_F(PrefKeysTest, PerLevelKeysAppendTheLevelNumberInDecimal) {
    struct Case {
        // The name is copied, because the key objects in the table below are temporaries that end
        // with the initialisation.
        std::string built;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {PrefKeys::StarsGainedInEachLevel(12).key, "StarsGainedInEachLevel12"},
        {PrefKeys::StarsGainedInEachLevel(1).key, "StarsGainedInEachLevel1"},
        {PrefKeys::Kivra_StarLevel(30).key, "Kivra_StarLevel30"},
        {PrefKeys::LevelStartEvent(7).key, "7_Start"},
        {PrefKeys::LevelCompleteEvent(9).key, "9_Complete"},
        {PrefKeys::LevelFailEvent(1).key, "1_Fail"},
        {PrefKeys::Admob_Normal("LFPage").key, "Admob_Normal_LFPage"},
        {PrefKeys::LevelStarted(5).key, "Level5"},
        {PrefKeys::LC(10).key, "LC10"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.expected);
    // Keys built for a level follow the same rule as the fixed ones: an absent record reads as 0
    // stars.
    EXPECT_EQ(PrefKeys::StarsGainedInEachLevel(3).Get(), 0);
    EXPECT_EQ(PrefKeys::Kivra_StarLevel(3).Get(), 0);
}

TEST_F(PrefKeysTest, StarTotalIsTheSumOfTheThirtyLevels) {
    EXPECT_EQ(SumOfBestStars(), 0);
    // The remainder keeps each record between 0 and 3, the range a level can hold. Levels 1 to 28
    // give seven rounds of 0 to 3, which is 42, and levels 29 and 30 add 1 and 2, for a total of
    // 45.
    for (int n = 1; n <= 30; ++n) PrefKeys::StarsGainedInEachLevel(n).Set(n % 4);
    // Records outside the career levels, and the button copies, are not counted.
    PrefKeys::StarsGainedInEachLevel(0).Set(3);
    // Levels 0 and 31 lie just outside the range on either side, so a loop that runs one step too
    // far would add 3 to the sum.
    PrefKeys::StarsGainedInEachLevel(31).Set(3);
    PrefKeys::Kivra_StarLevel(1).Set(3);
    int expected = 0;
    for (int n = 1; n <= 30; ++n) expected += n % 4;
    EXPECT_EQ(SumOfBestStars(), expected);
}

// A damaged or hand-edited file: each value reads as the nearest value it may hold, the
// repair is stored, and the star total cannot overflow.
TEST_F(PrefKeysTest, StoredValuesOutsideTheirRangeAreRepaired) {
    constexpr int kMax = std::numeric_limits<int>::max();
    for (int n = 1; n <= 30; ++n)
        prefs.store().SetInt(PrefKeys::StarsGainedInEachLevel(n).key, kMax);
    // Each record is brought down to 3 before it is added, so the sum is 30 times 3. Adding the
    // raw values would overflow an int at the second level.
    EXPECT_EQ(SumOfBestStars(), 90);
    EXPECT_EQ(prefs.store().GetInt("StarsGainedInEachLevel7"), 3) << "the repair is stored";
    struct Case {
        const IntPref& key;
        int stored;
        int read;
    };
    // Case holds a reference, so this key needs a named object that lives as long as the table.
    // The others are objects of PrefKeys and outlive it anyway.
    const IntPref kivra = PrefKeys::Kivra_StarLevel(2);
    // The ranges at work are 0 to the largest int for the wallet, 0 to 30 for the level count and
    // 0 to 90 for the star total. A value outside goes to the nearer end: 31 becomes 30, -5000
    // becomes 0. Values inside are returned as they are.
    const std::vector<Case> cases = {
        {PrefKeys::sTotalCoinsAvaliable, -5000, 0},
        {PrefKeys::sTotalCoinsAvaliable, kMax, kMax},
        {PrefKeys::UnloackedLevelsCount, 31, 30},
        {PrefKeys::UnloackedLevelsCount, std::numeric_limits<int>::min(), 0},
        {PrefKeys::TotalStarsGainedInAllLevels, 1000, 90},
        {kivra, -1, 0},
        {kivra, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.key + " = " + std::to_string(c.stored));
        prefs.store().SetInt(c.key.key, c.stored);
        // Get is called before the store is inspected, because the read is what writes the
        // repaired value back.
        EXPECT_EQ(c.key.Get(), c.read);
        EXPECT_EQ(prefs.store().GetInt(c.key.key), c.read);
    }
}

// A wallet kept as text or as a real (another program, an older game) is paid onto, not
// replaced by the reward.
TEST_F(PrefKeysTest, WalletInAnotherFormKeepsItsCoins) {
    // The text 500 is read as a number, and Add stores the sum of 750 as an integer. Treating the
    // text as absent would leave the player with 250.
    prefs.store().SetString("sTotalCoinsAvaliable", "500");
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), 500);
    EXPECT_TRUE(PrefKeys::sTotalCoinsAvaliable.Add(250));
    EXPECT_EQ(prefs.store().GetInt("sTotalCoinsAvaliable"), 750);
    // Replaces the 750 from above with a real number, so the second payment again starts from 500.
    prefs.store().SetFloat("sTotalCoinsAvaliable", 500.0f);
    EXPECT_TRUE(PrefKeys::sTotalCoinsAvaliable.Add(250));
    prefs.Restart();
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), 750);
}

// The same key names exist as strings in GlobalVariables and inside PrefKeys. If a pair drifted
// apart, code using one would no longer find what code using the other has stored.
TEST(GlobalKeyNames, MatchTheStoredKeys) {
    EXPECT_EQ(GlobalVariables::sSoundsString, PrefKeys::CheckForSounds.key);
    EXPECT_EQ(GlobalVariables::unlocktrain3, PrefKeys::UnlockTrain3.key);
    EXPECT_EQ(GlobalVariables::sTotalUnlockedLevels, PrefKeys::UnloackedLevelsCount.key);
    EXPECT_EQ(GlobalVariables::sTotalCoinsAvaliable, PrefKeys::sTotalCoinsAvaliable.key);
    EXPECT_EQ(GlobalVariables::sTotalStarsGained, PrefKeys::TotalStarsGainedInAllLevels.key);
    // This one is a prefix, so a level number is appended before comparing: with 4 both sides give
    // StarsGainedInEachLevel4.
    EXPECT_EQ(GlobalVariables::sStarsGainedInEachLevel + "4",
              PrefKeys::StarsGainedInEachLevel(4).key);
    EXPECT_EQ(GlobalVariables::_sRatingString, PrefKeys::DoneWithRating.key);
    EXPECT_EQ(GlobalVariables::_sRatingCancel, PrefKeys::CanclRatingForCurrentGame.key);
}

}  // namespace
