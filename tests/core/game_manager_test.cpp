// The train store on a real preference file: first and later starts, damaged lists, buying
// and unlocking trains, and the single long-lived store.
#include "core/game_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/game_states.h"
#include "core/pref_keys.h"
#include "core/train_list.h"
#include "prefs_world.h"

namespace {

// Builds the stored form of a list of 25 trains, with 1 for an owned train and 0 for the others.
// ListOf({0, 2}) begins with 1#0#1#0. Indices must lie between 0 and 24, because the vector access
// is unchecked.
std::string ListOf(std::set<int> owned) {
    std::vector<std::string> entries(25, "0");
    for (int i : owned) entries[static_cast<std::size_t>(i)] = "1";
    return JoinTrainList(entries);
}

// Stands in for the train page and records what the store tells it, so that both the number and
// the order of the calls can be checked.
struct PageProbe : TrainStoreView {
    int resets = 0;
    std::vector<bool> warnings;
    void ResetData() override { ++resets; }
    void ShowNotEnoughMoney(bool show) override { warnings.push_back(show); }
};

// Starts the store on a preference file and compares what it holds in memory with what it has
// written. The state registry and the menu page reporter are static and outlive a test, which is
// why they are reset around each one.
class TrainStore : public ::testing::Test {
  protected:
    // A state keeps the first callback registered for it, so entries left by an earlier test would
    // block the ones made here.
    void SetUp() override { GameStates::Clear(); }
    // A reporter may capture locals of the test by reference, so it must be gone before another
    // test starts a store.
    void TearDown() override { GameManager::SetMenuPageReporter({}); }

    // The object belongs to the world in prefs. The tests take a new reference after each Restart
    // instead of keeping the old one.
    GameManager& StartGame() {
        return prefs.world().CreateGameObject("GameManager").AddComponent<GameManager>();
    }
    // The fallback is no valid list, so a missing key cannot be confused with one that was stored.
    std::string StoredTrains() { return prefs.store().GetString("TRAINS", "<absent>"); }
    int Wallet() { return prefs.store().GetInt("sTotalCoinsAvaliable", -999); }

    PrefsWorld prefs;
};

TEST_F(TrainStore, FirstStartStoresTheDefaults) {
    GameManager& gm = StartGame();
    EXPECT_EQ(StoredTrains(), ListOf({0}));
    EXPECT_EQ(gm.allTrainIDs, ListOf({0}));
    EXPECT_EQ(gm.TRAINS.size(), 25u);
    // The fallback of 99 differs from the expected values, so these checks pass only if the start
    // has really written them. Reading 0 with a default of 0 would prove nothing.
    EXPECT_EQ(prefs.store().GetInt("PlayerPref", 99), -1);
    EXPECT_EQ(prefs.store().GetInt("bestDistance", 99), 0);
    EXPECT_EQ(prefs.store().GetInt("TutorialComplete", 99), 0);
    EXPECT_TRUE(prefs.store().HasKey("TutorialComplete"));
    EXPECT_EQ(gm.totalCoins, 0);
    EXPECT_EQ(GameManager::Instance(), &gm);
    EXPECT_EQ(gm.myTransform, &gm.transform());
    EXPECT_EQ(gm.gameObject().sceneId(), 0) << "kept across scene loads";
    // The registry was cleared in SetUp, so this entry comes from the start above.
    EXPECT_EQ(GameStates::States.count(GAME_STATE::MAIN_MENU), 1u);
}

TEST_F(TrainStore, LaterStartLoadsTheStoredValuesAndRewritesNothing) {
    // The first start writes the defaults and leaves PlayerPref at -1. The values set below then
    // replace some of them, and the second start must take those over unchanged.
    StartGame();
    const std::string owned = ListOf({0, 2, 24});
    prefs.store().SetString("TRAINS", owned);
    prefs.store().SetInt("TutorialComplete", 1);
    prefs.store().SetInt("bestDistance", 4200);
    prefs.store().SetInt("sTotalCoinsAvaliable", 777);

    prefs.Restart();
    GameManager& gm = StartGame();
    EXPECT_EQ(StoredTrains(), owned);
    EXPECT_EQ(gm.allTrainIDs, owned);
    EXPECT_TRUE(gm.IsTrainOwned(2));
    EXPECT_TRUE(gm.IsTrainOwned(24));
    EXPECT_FALSE(gm.IsTrainOwned(1));
    EXPECT_EQ(prefs.store().GetInt("TutorialComplete"), 1);
    EXPECT_EQ(gm.bestDistance, 4200);
    EXPECT_EQ(gm.totalCoins, 777);
}

TEST_F(TrainStore, DamagedStoredListIsRepairedOnStartAndKeepsTheTrains) {
    struct Case {
        std::string stored;
        std::set<int> owned;
    };
    // Empty entries between separators are dropped, so later ones move down, while an unreadable
    // entry keeps its place as not owned. In 1#0##1#zz#1 the remaining entries are 1, 0, 1, zz, 1,
    // which gives trains 0, 2 and 4. Entries beyond the 25th are cut off, and missing ones are
    // filled up as not owned.
    const std::vector<Case> cases = {
        {"1#0#1", {0, 2}},                            // short
        {ListOf({0, 5, 24}) + "#0#0#0", {0, 5, 24}},  // long
        {ListOf({0, 5}) + "#", {0, 5}},               // trailing separator
        {"1#0#1\r\n", {0, 2}},
        {"1#0##1#zz#1", {0, 2, 4}},
        {"", {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prefs.store().SetString("TRAINS", c.stored);
        // This is the value a first start leaves behind, so each damaged list is met by a game
        // that has run before.
        prefs.store().SetInt("PlayerPref", -1);
        prefs.Restart();
        GameManager& gm = StartGame();
        ASSERT_EQ(gm.TRAINS.size(), 25u);
        // All 25 entries are compared, so a train wrongly gained in the repair fails as surely as
        // one lost.
        for (int i = 0; i < 25; ++i) EXPECT_EQ(gm.IsTrainOwned(i), c.owned.count(i) == 1) << i;
        // The repair is stored, and a purchase on the repaired list keeps the older trains.
        EXPECT_EQ(StoredTrains(), ListOf(c.owned));
        // The wallet matches the price exactly, and train 23 is in none of the lists above, so the
        // purchase has no other reason to fail.
        prefs.store().SetInt("sTotalCoinsAvaliable", 100);
        ASSERT_TRUE(gm.RequestToBuyTrain(100, 23, GAME_STATE::TRAIN_SELECTION));
        std::set<int> after = c.owned;
        after.insert(23);
        EXPECT_EQ(StoredTrains(), ListOf(after));
        prefs.Restart();
    }
}

// The key holds the integer 5, which is not a list. The start replaces it with one in which train
// 0 is owned, as on a first start.
TEST_F(TrainStore, StoredValueOfAnotherTypeBecomesAFreshList) {
    prefs.store().SetInt("TRAINS", 5);
    GameManager& gm = StartGame();
    EXPECT_EQ(StoredTrains(), ListOf({0}));
    EXPECT_TRUE(gm.IsTrainOwned(0));
}

// The price is covered when the wallet is at least equal to it: 1200 buys at 1200 and leaves 0,
// while 1199 is refused. Train 0 is owned from the start, so it serves as the owned case. Valid
// indices run from 0 to 24, and a negative cost is refused, since subtracting it would add coins.
TEST_F(TrainStore, BuyingTakesCoinsOnlyWhenTheWalletCovers) {
    struct Case {
        const char* what;
        int wallet;
        int cost;
        int train;
        GAME_STATE state;
        bool bought;
        int walletAfter;
    };
    const std::vector<Case> cases = {
        {"plenty", 5000, 1200, 3, GAME_STATE::TRAIN_SELECTION, true, 3800},
        {"exactly enough", 1200, 1200, 3, GAME_STATE::TRAIN_SELECTION, true, 0},
        {"one coin short", 1199, 1200, 3, GAME_STATE::TRAIN_SELECTION, false, 1199},
        {"empty wallet", 0, 1, 3, GAME_STATE::TRAIN_SELECTION, false, 0},
        {"free train", 0, 0, 3, GAME_STATE::TRAIN_SELECTION, true, 0},
        {"last train", 9000, 9000, 24, GAME_STATE::TRAIN_SELECTION, true, 0},
        {"other state charges nothing", 5000, 1200, 3, GAME_STATE::MAIN_MENU, false, 5000},
        {"already owned", 5000, 1200, 0, GAME_STATE::TRAIN_SELECTION, false, 5000},
        {"index past the list", 5000, 1200, 25, GAME_STATE::TRAIN_SELECTION, false, 5000},
        {"negative index", 5000, 1200, -1, GAME_STATE::TRAIN_SELECTION, false, 5000},
        {"negative cost", 5000, -10, 3, GAME_STATE::TRAIN_SELECTION, false, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prefs.Restart();
        // Clears the trains bought in the previous case. The wallet is set before StartGame,
        // because the store reads its coins as it starts.
        prefs.store().DeleteAll();
        prefs.store().SetInt("sTotalCoinsAvaliable", c.wallet);
        GameManager& gm = StartGame();
        // Taken after the start, so it holds the default list that a refused purchase must leave
        // as it was.
        const std::string before = StoredTrains();
        EXPECT_EQ(gm.RequestToBuyTrain(c.cost, c.train, c.state), c.bought);
        EXPECT_EQ(Wallet(), c.walletAfter);
        if (c.bought) {
            EXPECT_EQ(gm.totalCoins, c.walletAfter);
            EXPECT_TRUE(gm.IsTrainOwned(c.train));
            EXPECT_EQ(StoredTrains(), ListOf({0, c.train}));
        } else {
            EXPECT_EQ(StoredTrains(), before);
        }
    }
}

// Both ways of marking a train, RequestToUnlockTrain and SetCurrentValueToDB, depend on the state
// passed in. In each of the other states listed here they return false and leave the stored list
// alone.
TEST_F(TrainStore, UnlockMarksOwnedOnlyOnTheTrainPage) {
    GameManager& gm = StartGame();
    for (GAME_STATE other :
         {GAME_STATE::MAIN_MENU, GAME_STATE::LOADING_PAGE, GAME_STATE::SETTINGS_PAGE,
          GAME_STATE::MODE_SELECTION, GAME_STATE::INGAME, GAME_STATE::PAUSE_PAGE,
          GAME_STATE::LEVEL_FAIL, GAME_STATE::LEVEL_COMPLETE}) {
        EXPECT_FALSE(gm.RequestToUnlockTrain(4, other));
        EXPECT_FALSE(gm.SetCurrentValueToDB(4, other));
    }
    EXPECT_EQ(StoredTrains(), ListOf({0}));
    EXPECT_FALSE(gm.IsTrainOwned(4));

    EXPECT_TRUE(gm.RequestToUnlockTrain(4, GAME_STATE::TRAIN_SELECTION));
    EXPECT_EQ(StoredTrains(), ListOf({0, 4}));
    EXPECT_EQ(gm.allTrainIDs, ListOf({0, 4}));
    // The right page does not excuse a wrong index: 25 is one past the last train.
    EXPECT_FALSE(gm.SetCurrentValueToDB(25, GAME_STATE::TRAIN_SELECTION));
}

// The watch-video unlock writes "TRAINS" itself; the store's next change must not undo it.
TEST_F(TrainStore, TrainsStoredByOthersSurviveTheNextChange) {
    GameManager& gm = StartGame();
    // Written after the start, so the store's own copy still lists train 0 alone. If the purchase
    // built the new list from that copy, train 6 would be lost.
    prefs.store().SetString("TRAINS", ListOf({0, 6}));
    prefs.store().SetInt("sTotalCoinsAvaliable", 500);
    EXPECT_TRUE(gm.RequestToBuyTrain(500, 7, GAME_STATE::TRAIN_SELECTION));
    EXPECT_EQ(StoredTrains(), ListOf({0, 6, 7}));
    // The price is 0, so the wallet cannot be the reason for the refusal; what stops it is that
    // train 6 is owned.
    EXPECT_FALSE(gm.RequestToBuyTrain(0, 6, GAME_STATE::TRAIN_SELECTION)) << "already owned";
    // Reads the stored list back into memory, after which IsTrainOwned answers from the current
    // entries.
    gm.GetCurrentValueFromDB();
    EXPECT_TRUE(gm.IsTrainOwned(6));
}

// Another copy of the game on the same folder paid and bought since this one started: the
// purchase is judged on the stored wallet and list as they are now, and keeps both.
TEST_F(TrainStore, PurchaseSeesWhatAnotherCopyStored) {
    GameManager& gm = StartGame();
    ASSERT_EQ(gm.totalCoins, 0);
    // A second store opened on the same file plays the other copy. The running game still has 0
    // coins in memory, so the purchase can succeed only by reading the file again: 800 less 300
    // leaves 500.
    engine::PreferenceStore other;
    ASSERT_TRUE(other.Open(prefs.store().path()));
    ASSERT_TRUE(other.SetInt("sTotalCoinsAvaliable", 800));
    ASSERT_TRUE(other.SetString("TRAINS", ListOf({0, 4})));
    EXPECT_TRUE(gm.RequestToBuyTrain(300, 9, GAME_STATE::TRAIN_SELECTION));
    EXPECT_EQ(gm.totalCoins, 500);
    // The restart shows that the merged wallet and list reached the file and were not just held in
    // memory.
    prefs.Restart();
    EXPECT_EQ(Wallet(), 500);
    EXPECT_EQ(StoredTrains(), ListOf({0, 4, 9}));
    // Too few coins as stored now: nothing changes.
    ASSERT_TRUE(other.AddInt("sTotalCoinsAvaliable", -450, 0, 1 << 30));
    // The other copy has taken 450 of the 500 coins, so 50 are left and a price of 100 is refused.
    GameManager& again = StartGame();
    EXPECT_FALSE(again.RequestToBuyTrain(100, 10, GAME_STATE::TRAIN_SELECTION));
    EXPECT_EQ(Wallet(), 50);
    EXPECT_EQ(StoredTrains(), ListOf({0, 4, 9}));
}

// The page is refreshed by an unlock that succeeds, so the refused one in INGAME adds nothing and
// the count stays at 1. After DetachView the unlock of train 3 no longer reaches the page.
// Detaching also matters because the page is a local that ends before the store does.
TEST_F(TrainStore, TrainPageIsRefreshedAndWarned) {
    GameManager& gm = StartGame();
    PageProbe page;
    gm.AttachView(&page);
    gm.RequestToUnlockTrain(2, GAME_STATE::TRAIN_SELECTION);
    gm.RequestToUnlockTrain(2, GAME_STATE::INGAME);
    EXPECT_EQ(page.resets, 1);
    gm.enableEnoughMoney();
    gm.disableEnoughMoney();
    EXPECT_EQ(page.warnings, (std::vector<bool>{true, false}));
    gm.DetachView(&page);
    gm.RequestToUnlockTrain(3, GAME_STATE::TRAIN_SELECTION);
    gm.enableEnoughMoney();
    EXPECT_EQ(page.resets, 1);
}

TEST_F(TrainStore, OnlyTheFirstStoreLives) {
    std::vector<std::pair<int, int>> reports;
    // Set before the first start so that its report is caught as well. The lambda writes to a
    // local vector, and TearDown removes it.
    GameManager::SetMenuPageReporter([&](int level, int score) {
        reports.push_back({level, score});
    });
    GameManager& first = StartGame();
    first.RequestToUnlockTrain(9, GAME_STATE::TRAIN_SELECTION);

    // Reloading the first menu scene makes another; it removes itself at the end of the frame.
    engine::GameObject& again = prefs.world().CreateGameObject("GameManager");
    again.AddComponent<GameManager>();
    // The second store is still present until a frame has ended, so the count below needs this
    // Step.
    prefs.world().Step(0.02);
    EXPECT_TRUE(prefs.world().FindObjectsOfType<GameManager>().size() == 1);
    EXPECT_EQ(GameManager::Instance(), &first);
    EXPECT_TRUE(first.IsTrainOwned(9));
    EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{1, 0}, {1, 0}}));

    // Once the store is gone, Instance finds nothing rather than a dangling one.
    prefs.world().Destroy(first.gameObject());
    // Destruction also takes effect with a Step; Instance is checked after it.
    prefs.world().Step(0.02);
    EXPECT_EQ(GameManager::Instance(), nullptr);
}

// Switching the state selects a callback but does not run it: each counter reaches 1 only through
// the explicit call of _currentState. A second registration for the same state is ignored, so
// secondCalls stays at 0.
TEST(GameStatesRegistry, FirstRegistrationStaysAndSwitchingFollowsIt) {
    GameStates::Clear();
    int menuCalls = 0, secondCalls = 0, trainCalls = 0;
    GameStates::RegisterStates(GAME_STATE::MAIN_MENU, [&] { ++menuCalls; });
    GameStates::RegisterStates(GAME_STATE::MAIN_MENU, [&] { ++secondCalls; });
    GameStates::RegisterStates(GAME_STATE::TRAIN_SELECTION, [&] { ++trainCalls; });

    GameStates::SetCurrentStateTO(GAME_STATE::MAIN_MENU);
    ASSERT_TRUE(GameStates::_currentState);
    GameStates::_currentState();
    EXPECT_EQ(menuCalls, 1);
    EXPECT_EQ(secondCalls, 0);

    GameStates::SetCurrentStateTO(GAME_STATE::TRAIN_SELECTION);
    EXPECT_EQ(GameStates::previousState, GAME_STATE::MAIN_MENU);
    EXPECT_EQ(GameStates::currentState, GAME_STATE::TRAIN_SELECTION);
    GameStates::_currentState();
    EXPECT_EQ(trainCalls, 1);

    // Switching to a state without a callback must empty _currentState. If the old one stayed, the
    // train page callback would run in the wrong state.
    GameStates::SetCurrentStateTO(GAME_STATE::LEVEL_FAIL);
    EXPECT_EQ(GameStates::previousState, GAME_STATE::TRAIN_SELECTION);
    EXPECT_FALSE(GameStates::_currentState) << "no callback for an unregistered state";
    // The callbacks refer to counters on this stack frame and must not remain in the static
    // registry.
    GameStates::Clear();
}

}  // namespace
