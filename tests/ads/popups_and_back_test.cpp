// The framework's pop-ups as one list, on the real start-up scene and the menu it hands over
// to: which are open, closing them all (the rate offer through its own close), what the
// loading page leaves behind.
#include "director_world.h"
#include "frontend/menu_pages.h"
#include "platform/input.h"

namespace {
// Keeps the order of the list, so comparing the names also checks the order in which the pop-ups
// were collected. A null entry becomes an empty name and fails the comparison instead of crashing
// the test.
std::vector<std::string> Names(const std::vector<engine::GameObject*>& objects) {
    std::vector<std::string> names;
    for (const engine::GameObject* o : objects) names.push_back(o ? o->name() : "");
    return names;
}
}  // namespace

// Opens several pop-ups at once beside the house ad, then closes them in one call. The house ad
// has to stay out of both the check for open pop-ups and the closing.
TEST_F(Director, ThePopUpsAreCollectedAtStartAndClosedTogetherTheRateOfferThroughItsOwnClose) {
    LaunchOnlineWithoutFiles();
    Seconds(1.5);
    const std::vector<std::string> expected = {"WelcomePage", "RatePopUp", "SharePopUp",
                                               "SocialPanel", "LikePopUp", "DailyReward",
                                               "TrainOffer",  "CoinsClaim"};
    EXPECT_EQ(Names(ads->Allpopups), expected) << "every page but the last three";
    ASSERT_TRUE(Dailyrewardscript::Obj->shown());
    EXPECT_TRUE(ads->Checkanyactivepopupmethod());
    Dailyrewardscript::Obj->Hide();
    EXPECT_FALSE(ads->Checkanyactivepopupmethod());
    // The house ad is not one of them.
    ads->MenuAdTextures = {"fa-star"};
    // The list holds a single picture, so the index is put on 0 to stay inside it.
    ads->CurrentMenuAdIndex = 0;
    MenuAdPageHandler::instance->Open();
    Seconds(1.5);
    ASSERT_TRUE(MenuAdPageHandler::instance->shown());
    EXPECT_FALSE(ads->Checkanyactivepopupmethod());

    ads->RatingPopInLevels = {4};
    int rated = 0;
    // Opened through its callback and not with Open() like the others, so that a caller is
    // waiting. Merely hiding the page would leave that caller waiting for good; the rate offer's
    // own close lets it go on.
    ads->ShowRatePopWithCallback(4, [&] { ++rated; });
    Seconds(1.2);
    SharePopHandler::instance->Open();
    CoinsClaimPopHandler::instance->Open(100, RewardDescType::Sharing);
    FBLikeNewHandler::instance->Open();
    ASSERT_TRUE(RatePopHandler::instance->shown());
    ads->CloseAllactivepopups();
    EXPECT_FALSE(ads->Checkanyactivepopupmethod());
    for (engine::GameObject* p : ads->Allpopups) EXPECT_FALSE(p->activeSelf()) << p->name();
    EXPECT_EQ(rated, 1) << "the rate offer's caller goes on, once";
    EXPECT_TRUE(MenuAdPageHandler::instance->shown()) << "only the pop-ups close";
}

// The counterpart to closing the pop-ups together: here the scene that asked is being left, so the
// waiting callback must be dropped and not run.
TEST_F(Director, TheLoadingPageClosesWhatWasOpenAndForgetsTheCallersOfTheSceneLeft) {
    LaunchOnlineWithoutFiles();
    Seconds(1.5);
    Dailyrewardscript::Obj->Hide();
    ads->RatingPopInLevels = {4};
    int rated = 0;
    ads->ShowRatePopWithCallback(4, [&] { ++rated; });
    Seconds(1.2);
    ASSERT_TRUE(RatePopHandler::instance->shown());
    CoinsClaimPopHandler::instance->Open(100, RewardDescType::Sharing);
    GlobalVariables::sSceneToBeLoaded.clear();
    world->scenes().LoadScene("LoadingPage");
    // Two frames let the requested scene change take place before the active scene is read.
    Frames(2);
    ASSERT_EQ(world->scenes().activeScene(), "LoadingPage");
    EXPECT_FALSE(ads->Checkanyactivepopupmethod());
    EXPECT_EQ(rated, 0) << "its caller went with the menu";
    // An empty std::function converts to false, so this shows that the callback itself is gone and
    // cannot run later, not merely that it has not run yet.
    EXPECT_FALSE(static_cast<bool>(ads->RateSuccessEvent));
}

namespace {
// Escape as the keyboard gives it (a phone's back key and gamepad B are the same action).
void Back(engine::World& world) {
    // Press and release are fed in separate steps, so the game sees one whole key press. Were the
    // key left down, a second Back would not be a new press.
    engine::InputSystem* input = world.Get<engine::InputSystem>();
    input->FeedKey(engine::Key::Escape, true);
    world.Step(1.0 / 60);
    input->FeedKey(engine::Key::Escape, false);
    world.Step(1.0 / 60);
}
}  // namespace

TEST_F(Director, BackClosesThePopUpInFrontAndNothingBehindIt) {
    LaunchOnlineWithoutFiles();
    Seconds(1.5);
    ExitPopHandler* exit = ExitPopHandler::Instance();
    ASSERT_NE(exit, nullptr);
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<bool()> shown;
    };
    // The lambdas read the instance pointers when they are called, not when the table is built,
    // and they let one loop drive pages whose opening calls differ.
    const Case cases[] = {
        {"the daily reward", [] { Dailyrewardscript::Obj->EnableDailyrewardpopup(); },
         [] { return Dailyrewardscript::Obj->shown(); }},
        {"the rate offer", [] { RatePopHandler::instance->Open(); },
         [] { return RatePopHandler::instance->shown(); }},
        {"the share offer", [] { SharePopHandler::instance->Open(); },
         [] { return SharePopHandler::instance->shown(); }},
        {"the follow panel", [] { SocialBtnsController::instance->Open(); },
         [] { return SocialBtnsController::instance->shown(); }},
        {"the like pop-up", [] { FBLikeNewHandler::instance->Open(); },
         [] { return FBLikeNewHandler::instance->shown(); }},
        {"the coin claim", [] { CoinsClaimPopHandler::instance->Open(100, RewardDescType::Other); },
         [] { return CoinsClaimPopHandler::instance->shown(); }},
    };
    // The daily reward opened by itself after the start. It is closed first so that every case,
    // its own included, begins with nothing in front.
    if (Dailyrewardscript::Obj->shown()) Dailyrewardscript::Obj->Hide();
    for (const Case& c : cases) {
        c.open();
        Seconds(3.5);  // every close button has grown in
        ASSERT_TRUE(c.shown()) << c.what;
        Back(*world);
        Seconds(0.5);
        EXPECT_FALSE(c.shown()) << c.what << " closes";
        // One press may do one thing only: if it also reached the menu behind, the exit pop-up
        // would open as the pop-up closes.
        EXPECT_FALSE(exit->isNativeExtiOpened) << c.what << ": the exit pop-up stays shut";
        EXPECT_EQ(world->scenes().activeScene(), "GameUI") << c.what;
        EXPECT_FALSE(ads->Checkanyactivepopupmethod()) << c.what;
    }
}

// Offline and online have the same exit address set, so only the network decides whether the exit
// web page opens. The game's own pop-up opens in both.
TEST_F(Director, BackOpensTheExitPopUpClosesItAndClosesTheExitPageWithIt) {
    struct Case {
        const char* what;
        bool online;
    };
    for (const Case& c : {Case{"offline", false}, Case{"online with an exit page", true}}) {
        AtTheMenu(c.online);
        ads->ExitLink = "https://games.example.com/exit";
        // Fetched inside the loop because world.reset() at its end destroys the objects that the
        // last pass pointed to.
        ExitPopHandler* exit = ExitPopHandler::Instance();
        WebViewController* web = WebViewController::instance;
        // The second round shows that closing leaves nothing behind: the next press opens the
        // pop-up again, and online it opens the exit page once more.
        for (int round = 0; round < 2; ++round) {
            const std::size_t links = ads->openedLinks().size();
            Back(*world);
            Seconds(1);
            EXPECT_TRUE(exit->isNativeExtiOpened) << c.what << " round " << round;
            EXPECT_EQ(web->showExitView, c.online) << c.what;
            // The count was taken before the first press, so online it rises by one in each round,
            // and offline not at all.
            EXPECT_EQ(ads->openedLinks().size(), links + (c.online ? 1 : 0)) << c.what;
            Back(*world);
            Seconds(1);
            EXPECT_FALSE(exit->isNativeExtiOpened) << c.what << ": a second press closes it";
            EXPECT_FALSE(web->showExitView) << c.what << ": the exit page closes with it";
        }
        world.reset();
        // The preferences are deleted along with the world, so the second case does not inherit
        // what the first one stored.
        std::filesystem::remove(prefsFile);
    }
}

// Each page is tried before, during and after its close button grows in, by the back key and by a
// press. Both ways must obey the same wait, and a new opening must start that wait afresh.
TEST_F(Director, TheShareCoinClaimAndHouseAdCloseOnlyOnceTheirCloseButtonHasGrownIn) {
    LaunchOnlineWithoutFiles();
    Seconds(1.5);
    Dailyrewardscript::Obj->Hide();
    struct Case {
        const char* what;
        std::function<void()> open;
        std::function<bool()> shown;
        std::string close;
        double grows;  // seconds after opening: the close button grows in until then
    };
    const Case cases[] = {
        {"the share offer", [] { SharePopHandler::instance->Open(); },
         [] { return SharePopHandler::instance->shown(); },
         "AdPopUps/SharePopUp/SafeArea/Panel/Close", 3.0},
        {"the coin claim",
         [] { CoinsClaimPopHandler::instance->Open(300, RewardDescType::Rating); },
         [] { return CoinsClaimPopHandler::instance->shown(); },
         "AdPopUps/CoinsClaim/SafeArea/Panel/Close", 3.0},
        {"the house ad", [] { MenuAdPageHandler::instance->showMenuAd(); },
         [] { return MenuAdPageHandler::instance->shown(); },
         "AdPopUps/HouseAd/SafeArea/Frame/Close", 2.9},
    };
    for (const Case& c : cases) {
        c.open();
        Seconds(1);
        Back(*world);
        EXPECT_TRUE(c.shown()) << c.what << ": back before the close button shows";
        // For the share offer 3.0 - 1.3 is 1.7 s, which with the second already gone makes about
        // 2.7 s, just short of the 3.0. The half second after the press takes it to about 3.2 s,
        // past the end. The house ad's 2.9 gives about 2.6 and 3.1 s.
        Seconds(c.grows - 1.3);  // while it grows
        // The press may fail or be ignored, so its result is not checked; the page still being
        // open is what matters.
        Click(*world, c.close);
        EXPECT_TRUE(c.shown()) << c.what << ": a press while it grows";
        Seconds(0.5);
        Back(*world);
        EXPECT_FALSE(c.shown()) << c.what << ": back once it is in";
        // A second opening waits again.
        c.open();
        Seconds(0.5);
        Back(*world);
        EXPECT_TRUE(c.shown()) << c.what << " opened again";
        // Together with the half second before it this makes about 3.5 s since the second opening,
        // enough for each of the three waits.
        Seconds(3);
        ASSERT_TRUE(Click(*world, c.close)) << c.what;
        EXPECT_FALSE(c.shown()) << c.what;
    }
}

TEST_F(Director, BackWithTheMoreGamesWebPageOpenClosesItAndOpensNothingElse) {
    LaunchOnlineWithoutFiles();
    Seconds(1.5);
    Dailyrewardscript::Obj->Hide();
    ads->ExitLink = "https://games.example.com/exit";
    ads->MgLink = "https://games.example.com/more";
    WebViewController* web = WebViewController::instance;
    web->ShowMoreGames();
    ASSERT_TRUE(web->showWebView);
    // Counted after the web page was opened, so the comparison below covers the back press alone.
    const std::size_t links = ads->openedLinks().size();
    Back(*world);
    Seconds(1);
    EXPECT_FALSE(web->showWebView);
    EXPECT_FALSE(web->showExitView) << "not on the same press";
    // Both addresses are set, so the exit page could have opened; it stays shut because this press
    // was used up by the web page.
    EXPECT_FALSE(ExitPopHandler::Instance()->isNativeExtiOpened);
    EXPECT_EQ(ads->openedLinks().size(), links);
    // The next press is the way out again.
    Back(*world);
    Seconds(1);
    EXPECT_TRUE(web->showExitView);
    EXPECT_TRUE(ExitPopHandler::Instance()->isNativeExtiOpened);
}

// Launches by hand because the like pop-up has to be open before the daily reward falls due.
// AtTheMenu would wait past that moment and hide the reward.
TEST_F(Director, TheOncePerRunPopUpWaitsUntilThePopUpInFrontIsClosed) {
    ReturningPlayer();
    Launch();  // offline: the menu at once
    ads = AdManager::instance;
    Frames(3);
    ASSERT_EQ(world->scenes().activeScene(), "GameUI");
    FBLikeNewHandler::instance->Open();  // before the daily reward is due, 1 s after the menu
    Seconds(3);
    EXPECT_FALSE(Dailyrewardscript::Obj->shown()) << "not over the like pop-up";
    // Waiting does not use up the run's one showing: the flag stays false until the pop-up has
    // really opened.
    EXPECT_FALSE(ads->Sessionpopupopened);
    FBLikeNewHandler::instance->Close();
    // The reward was due long ago, so it needs no new event, only the front to be free; it must be
    // up within 1.1 s of the closing.
    Seconds(1.1);
    EXPECT_TRUE(Dailyrewardscript::Obj->shown()) << "once the player closed it";
    EXPECT_TRUE(ads->Sessionpopupopened);
}
