// Without a configuration server every page, offer and reward still works on the game's own
// values; the exit button goes to the exit web page only with a network and a page to show,
// and the game's own exit pop-up always remains the way out.
#include "director_world.h"
#include "frontend/menu_pages.h"

namespace {
bool Press(engine::World& world, const std::string& name) {
    engine::GameObject* o = world.Find(name);
    auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
    return b && b->Click();
}
}  // namespace

TEST_F(Director, OfflineTheRewardsPayAndTheOffersThatNeedNoNetworkRun) {
    ReturningPlayer();
    Launch();
    Seconds(1.5);
    ads = AdManager::instance;
    front = AllAdsHandler::instance;
    nets = front->standIns();
    EXPECT_EQ(world->scenes().activeScene(), "GameUI");
    ASSERT_TRUE(Dailyrewardscript::Obj->shown()) << "the once-per-run pop-up needs no network";
    Dailyrewardscript::Obj->Hide();
    // A video worth coins plays on the stand-in network and pays once.
    const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
    bool watched = false;
    ads->ShowRewardVideoWithCallback(1000, RewardType::Coins, [&](bool w) { watched = w; });
    Seconds(6);
    EXPECT_TRUE(watched);
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), wallet + 1000);
    EXPECT_TRUE(CoinsClaimPopHandler::instance->shown());
    // Offers that need a network are not made; their callers go on at once.
    ads->RatingPopInLevels = {1};
    int rated = 0;
    ads->ShowRatePopWithCallback(1, [&] { ++rated; });
    EXPECT_EQ(rated, 1);
    // No interstitial is asked for without a network.
    ads->RotationAdsList = {2};
    ads->SetInitialAdIndex(false);
    ads->RunActions(PageType::InGame, 1, 0);
    Seconds(1);
    EXPECT_EQ(front->AdmobInterstitial, nullptr);
    ads->AdStartdelay = 0;
    ads->RunActions(PageType::LC, 1, 0);
    Seconds(1.5);
    EXPECT_EQ(std::count(nets->shown.begin(), nets->shown.end(), "interstitial 2"), 0);
    EXPECT_TRUE(ads->openedLinks().empty());
}

TEST_F(Director, TheExitButtonOpensTheExitPageOnlineAndTheGamesOwnPopUpAlways) {
    struct Case {
        const char* what;
        bool online;
        bool link;  // the exit page's address came with the configuration
        bool pageOpened;
    };
    const Case cases[] = {
        {"offline", false, true, false},
        {"online without an exit page", true, false, false},
        {"online with an exit page", true, true, true},
    };
    for (const Case& c : cases) {
        AtTheMenu(c.online);
        ads->ExitLink = c.link ? "https://games.example.com/exit" : "";
        ASSERT_TRUE(Press(*world, "BTN_EXIT")) << c.what;
        Seconds(1);
        ExitPopHandler* exit = ExitPopHandler::Instance();
        ASSERT_NE(exit, nullptr);
        EXPECT_TRUE(exit->isNativeExtiOpened) << c.what;
        EXPECT_EQ(!ads->openedLinks().empty(), c.pageOpened) << c.what;
        if (c.pageOpened) {
            EXPECT_EQ(ads->openedLinks().back(), "https://games.example.com/exit");
            EXPECT_TRUE(WebViewController::instance->showExitView);
        }
        // "Stay" closes it; the game goes on.
        exit->NoClick();
        EXPECT_FALSE(exit->isNativeExtiOpened) << c.what;
        world.reset();
        std::filesystem::remove(prefsFile);
    }
}
