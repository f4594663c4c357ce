// The ad director in the game's start-up scene with the stand-in networks: the hand-over to the
// menu, the three gates and both rotations, the interstitial and rewarded pages, the fallbacks,
// first-visit markers and the reward path that pays coins once.
#include "director_world.h"

// Drives the ad director through a launched start-up scene and judges it by what a player or the
// next run would see: the pages open, the ads the networks recorded, the rotation index and the
// stored preferences. A test sets a rotation list, lets SetInitialAdIndex choose the slot, has an
// ad requested by RunActions or a request call, and then shows it. That order matters, because the
// index belongs to the list it was chosen from and a show needs a load that has ended. Waiting is
// done in game time through Frame and Seconds, so the delays can be checked closely on both sides.
TEST_F(Director, TheMenuOpensAtOnceWhenNothingIsAwaitedAfterTheWelcomeOrAtEightSeconds) {
    struct Case {
        const char* what;
        bool returning;
        const char* base;  // server folder; empty: offline
        bool accept;       // the welcome page's Accept is pressed at 2 s
        double opensBy;    // game seconds; < 0 never within 12 s
    };
    const Case cases[] = {
        {"offline, returning player", true, "", false, 0.1},
        {"offline, first start, no answer", false, "", false, -1},
        {"offline, first start, accepted", false, "", true, 2.1},
        {"a stalled server with the house ad on for the menu", true, "stall/", false, 8.1},
    };
    // Each row is a run of its own: its preferences, then the address, then the launch, with the
    // world and the file taken away at the end.
    for (const Case& c : cases) {
        if (c.returning) ReturningPlayer();
        AdSettings::configUrl = *c.base ? server.Url(c.base) : "";
        Launch();
        double opened = -1;
        // 720 frames of 1/60 s make the 12 seconds. The loop ends early once the menu has opened,
        // so opened holds the time of the first frame that showed it.
        for (int frame = 0; frame < 60 * 12 && opened < 0; ++frame) {
            Frame();
            // Frame 120 is the 121st step, about 2.02 s of game time. The menu then has to be open
            // by 2.1 s.
            if (c.accept && frame == 120) {
                ASSERT_TRUE(Click(*world, "AdPopUps/WelcomePage/SafeArea/Panel/Accept")) << c.what;
            }
            if (world->scenes().activeScene() == "GameUI") opened = world->time().time;
        }
        if (c.opensBy < 0) {
            EXPECT_LT(opened, 0) << c.what << ": the first start waits for the player";
            EXPECT_TRUE(WelcomePageHandler::IsShowing()) << c.what;
        } else {
            EXPECT_GE(opened, 0) << c.what;
            EXPECT_LE(opened, c.opensBy) << c.what;
            // The lower bound catches a menu that does not wait: the row with 8.1 fails if it
            // opens before 7.8 s. For the row with 0.1 the bound is negative and asks for nothing.
            EXPECT_GE(opened, c.opensBy - 0.3) << c.what;
        }
        EXPECT_EQ(PrefKeys::IsGotWelcomeGift.Get() == "true", c.returning || c.accept) << c.what;
        world.reset();
        // Otherwise the welcome accepted in one row would still be stored, and the first-start
        // rows would begin as returning players. The world is reset before this, so its services
        // are gone when the file is removed.
        std::filesystem::remove(prefsFile);
    }
}

TEST_F(Director, RotationsSkipEmptySlotsAndStopOnAListOfZeros) {
    LaunchOnlineWithoutFiles();
    struct Case {
        std::vector<int> list;
        std::vector<int> indices;  // first slot, then after each show
    };
    // In {2, 0, 3, 0} the index starts at 0, steps over the empty slot 1 to 2, then over the empty
    // slot 3 and round to 0. In {0, 0, 2} the only filled slot follows itself. With zeros alone
    // the search gives up at the last slot, 2, instead of going round for ever, and an empty list
    // stays at 0.
    const Case cases[] = {
        {{0, 0, 2}, {2, 2, 2}},
        {{1, 2, 3}, {0, 1, 2, 0}},
        {{2, 0, 3, 0}, {0, 2, 0}},
        {{0, 0, 0}, {2, 2}},
        {{}, {0, 0}},
    };
    // With both delays at 0 the time gates let every ShowAd through, so the index can move on each
    // call without waiting.
    ads->AdStartdelay = 0;
    ads->AdDelay = 0;
    for (const Case& c : cases) {
        ads->RotationAdsList = c.list;
        // Has to come after the new list is set, since it looks for the first filled slot in it;
        // the index left by the row before may lie outside a shorter list.
        ads->SetInitialAdIndex(false);
        std::vector<int> seen{ads->AdIndexAtRAdsList};
        // Starts at 1 because the first expected index is the one SetInitialAdIndex chose, before
        // any show.
        for (std::size_t i = 1; i < c.indices.size(); ++i) {
            ads->ShowAd();
            seen.push_back(ads->AdIndexAtRAdsList);
        }
        EXPECT_EQ(seen, c.indices) << "list of " << c.list.size();
    }
}

TEST_F(Director, InterstitialsWaitForTheStartNumberTheStartDelayAndTheGapBetweenThem) {
    LaunchOnlineWithoutFiles();
    ads->RotationAdsList = {2};
    ads->SetInitialAdIndex(false);
    // The first start has "SessionCount" 1: with ads from the second start on, nothing at all.
    ads->AdsStartFromSession = 2;
    // No start delay here, so it cannot be what holds the ad back, and the start number is tested
    // by itself.
    ads->AdStartdelay = 0;
    ads->RunActions(PageType::InGame, 1, 0);
    Seconds(1);
    EXPECT_EQ(front->AdmobInterstitial, nullptr) << "not even requested";
    ads->ShowAd();
    EXPECT_EQ(Shows("interstitial 2"), 0);

    ads->AdsStartFromSession = 0;
    ads->AdStartdelay = 60;
    ads->AdDelay = 90;
    // Puts the last show one whole gap before time 0. The gap of 90 s is then over from the start,
    // and only the 60 s start delay can refuse the first show.
    ads->LastAdShownTime = -90;
    // The start delay holds back the show but not the load: the ad is requested and ready long
    // before the 60 s are up.
    ads->RunActions(PageType::InGame, 1, 0);
    Seconds(1);
    ASSERT_NE(front->AdmobInterstitial, nullptr);
    EXPECT_TRUE(front->AdmobInterstitial->IsLoaded());
    ads->ShowAd();
    EXPECT_EQ(Shows("interstitial 2"), 0) << "before 60 s of play";
    // Launch and the steps above have used up some time already, so the wait is counted from the
    // world's clock and ends at 60.1 s.
    Seconds(60 - world->time().time + 0.1);
    ads->ShowAd();
    EXPECT_EQ(Shows("interstitial 2"), 1);
    EXPECT_TRUE(Shown(*world, "Interstitial"));
    EXPECT_FALSE(Click(*world, "Interstitial/SafeArea/Close")) << "closable after 3 s only";
    Seconds(3.2);
    EXPECT_TRUE(Click(*world, "Interstitial/SafeArea/Close"));
    Frame();
    EXPECT_FALSE(Shown(*world, "Interstitial"));
    // Later times are counted from the show itself, not from the closing of the page, which came
    // more than 3 s later.
    const double last = ads->LastAdShownTime;
    // A request 30 s after the last show runs at half the remaining 60 s.
    Seconds(last + 30 - world->time().time);
    ads->RequestAd();
    // At 30 s after the show, 60 s of the 90 s gap remain, and half of that puts the request at 60
    // s. This wait ends at 59.8 s, just before it, and the next at 60.2 s, just after.
    Seconds(29.8);
    EXPECT_EQ(front->AdmobInterstitial, nullptr) << "the closed one was dropped, no new one yet";
    Seconds(0.4);
    EXPECT_NE(front->AdmobInterstitial, nullptr) << "requested at 60 s after the last show";
    ads->ShowAd();
    EXPECT_EQ(Shows("interstitial 2"), 1) << "90 s have not passed";
}

TEST_F(Director, AnInterstitialThatFailsFallsBackOnceToTheOtherNetwork) {
    LaunchOnlineWithoutFiles();
    front->IsFBAdsOn = 1;
    // Slot 0 names network 2, which is about to have no ad, and network 4 is left for the
    // fallback.
    ads->RotationAdsList = {2, 4};
    ads->SetInitialAdIndex(true);
    ads->AdStartdelay = 0;
    ads->AdDelay = 0;
    // Has to be set before RunActions starts the load, so that the request itself comes back
    // without an ad.
    nets->network2.fill = false;
    ads->RunActions(PageType::InGame, 1, 0);
    Seconds(2);
    EXPECT_EQ(front->RequestNextAdInFail, 1);
    ASSERT_NE(FacebookAdHandler::instance, nullptr);
    EXPECT_TRUE(FacebookAdHandler::instance->IsInterstitialLoaded);
    // The LC page shows its ad after a short delay, not within the call, hence the wait before
    // counting.
    ads->RunActions(PageType::LC, 1, 0);
    Seconds(1.2);
    EXPECT_EQ(Shows("interstitial 4"), 1) << "network 2 had nothing; network 4's ad shows";
    // One show moves the index by one slot, from 0 to 1, even though the ad came from the other
    // network.
    EXPECT_EQ(ads->AdIndexAtRAdsList, 1) << "the slot is used up";
    // The count goes to the network whose ad was shown, not to the one whose turn it was.
    EXPECT_EQ(PrefKeys::Admob_Normal("Complete").Get(), 0);
    engine::PreferenceStore* prefs = world->Get<engine::PreferenceStore>();
    EXPECT_EQ(prefs->GetInt("FB_Normal_Complete"), 1);
}

TEST_F(Director, ARewardedVideoCallsItsCallerBackOnceAndOnlyAWatchedOneCounts) {
    LaunchOnlineWithoutFiles();
    front->IsFBAdsOn = 1;
    ads->SetInitialAdIndex(true);
    struct Case {
        const char* what;
        std::vector<int> rotation;
        // Whether networks 2, 3 and 4 have a video to give. The rotation says who is asked first;
        // these decide who can answer.
        bool fill2, fill3, fill4;
        bool watch;         // watch to the end, or skip
        const char* shown;  // the page's network; empty: none
        int calls;
        bool result;
    };
    // Two things vary from row to row: where the video comes from and whether it is watched to the
    // end. A skipped video still calls back, once and with false, so a caller can rely on one
    // answer either way.
    const Case cases[] = {
        {"network 2, watched", {2}, true, true, true, true, "rewarded 2", 1, true},
        {"network 2, skipped", {2}, true, true, true, false, "rewarded 2", 1, false},
        {"network 2 empty, network 4 watched",
         {2},
         false,
         false,
         true,
         true,
         "rewarded 4",
         1,
         true},
        {"network 4 skipped pays nothing", {4}, false, false, true, false, "rewarded 4", 1, false},
        {"network 3 watched", {3}, false, true, false, true, "rewarded 3", 1, true},
        {"a slot naming no network still finds one",
         {1},
         true,
         false,
         false,
         true,
         "rewarded 2",
         1,
         true},
    };
    for (const Case& c : cases) {
        nets->network2.fill = c.fill2;
        nets->network3.fill = c.fill3;
        nets->network4.fill = c.fill4;
        ads->RotationVideoAdsList = c.rotation;
        ads->RotationAdsList = {3};
        ads->SetInitialAdIndex(true);
        // The rows share one AllAdsHandler, so the request state left by the row before is put
        // back by hand.
        front->IsRequestedAdmobRewardBasedVideo = false;
        front->RequestCount = 0;
        // Every row requests with the same list {2, 4} and gets its own back before the show. What
        // is loaded then depends on the fill flags and not on the row's list. The index stays
        // valid meanwhile, because each row's list has a single slot and the index is 0.
        ads->RotationVideoAdsList = {2, 4};
        ads->RequestRewardVideo();
        ads->RotationVideoAdsList = c.rotation;
        Seconds(1.5);
        // Drops what earlier rows recorded, so the comparison below sees this row's page alone.
        nets->shown.clear();
        int calls = 0;
        // Starts as the opposite of what is expected, so a callback that never comes cannot pass
        // for the right result.
        bool result = !c.result;
        ads->ShowRewardVideoWithCallback(0, RewardType::Resume, [&](bool watched) {
            ++calls;
            result = watched;
        });
        if (*c.shown) {
            EXPECT_EQ(nets->shown, std::vector<std::string>{c.shown}) << c.what;
            EXPECT_TRUE(Shown(*world, "RewardVideo")) << c.what;
            EXPECT_EQ(calls, 0) << c.what << ": nothing before the video ends";
            if (c.watch) {
                // Long enough for the video to run to its end, which is what makes the result
                // true; CloseVideo ends it early with false.
                Seconds(6);
            } else {
                ASSERT_TRUE(Click(*world, "RewardVideo/SafeArea/Panel/CloseVideo")) << c.what;
            }
            Frames(2);
        } else {
            EXPECT_TRUE(nets->shown.empty()) << c.what;
        }
        EXPECT_EQ(calls, c.calls) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_FALSE(front->IsRewardVideoRequested) << c.what;
        EXPECT_FALSE(ads->RewardSuccessEvent) << c.what << ": nothing stale is kept";
    }
}

TEST_F(Director, WithNoVideoAnywhereTheCallerHearsNoAtOnceAndNothingStaleIsKept) {
    // Switched off as part of the launch, because a video requested during start-up could
    // otherwise be loaded already.
    LaunchOnlineWithoutFiles([] {
        StandInNetworks* n = AllAdsHandler::instance->standIns();
        n->network2.fill = n->network3.fill = n->network4.fill = false;
    });
    Seconds(2);
    std::vector<bool> told;
    ads->ShowRewardVideoWithCallback(0, RewardType::Resume, [&](bool w) { told.push_back(w); });
    // No frame is stepped between the call and this check, so the answer has to come from within
    // the call itself.
    EXPECT_EQ(told, std::vector<bool>{false});
    EXPECT_FALSE(ads->RewardSuccessEvent);
    EXPECT_FALSE(front->IsRewardVideoRequested);
    EXPECT_TRUE(nets->shown.empty());
    ASSERT_NE(WebViewController::instance, nullptr);
    EXPECT_NE(WebViewController::instance->lastToast().find("Video not ready"), std::string::npos);
    // The next video, when one is there, reports to its own caller only.
    nets->network2.fill = true;
    ads->RequestRewardVideo();
    Seconds(1);
    // This caller stores the opposite of what it hears. A watched video adds false here, while the
    // first caller, had it been kept, would add true; {false, false} therefore means that only the
    // second one was told.
    ads->ShowRewardVideoWithCallback(0, RewardType::Resume, [&](bool w) { told.push_back(!w); });
    Seconds(6);
    EXPECT_EQ(told, (std::vector<bool>{false, false}));
}

TEST_F(Director, AVideoWorthCoinsPaysOnceThroughTheClaimPopUpAndALaterRequestReplacesAPendingOne) {
    LaunchOnlineWithoutFiles();
    ads->RotationVideoAdsList = {2};
    ads->SetInitialAdIndex(false);
    ads->RequestRewardVideo();
    Seconds(1);
    // The payment is checked as a difference, so the test does not depend on the coins a new
    // player starts with.
    const int before = PrefKeys::sTotalCoinsAvaliable.Get();
    int heard = 0;
    // The sum tells the cases apart: 1 is a single yes, 2 would be two of them, and any no adds
    // 100.
    ads->ShowRewardVideoWithCallback(500, RewardType::Coins,
                                     [&](bool watched) { heard += watched ? 1 : 100; });
    Seconds(6);
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), before + 500);
    ASSERT_TRUE(CoinsClaimPopHandler::instance->shown());
    EXPECT_EQ(CoinsClaimPopHandler::instance->Desc->text, "Thank you for Watching!");
    EXPECT_EQ(CoinsClaimPopHandler::instance->RewardDesc->text, "Your reward 500 Coins");
    Seconds(3.2);
    EXPECT_TRUE(Click(*world, "AdPopUps/CoinsClaim/SafeArea/Panel/Close"));
    EXPECT_FALSE(CoinsClaimPopHandler::instance->shown());
    Seconds(2);
    // Checked again after the pop-up is closed, since closing it must not pay the 500 a second
    // time.
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), before + 500) << "paid once";

    // Two requests before the first ends: the first caller hears "no" at once, the later one
    // has the video's result.
    std::vector<std::string> told;
    ads->ShowRewardVideoWithCallback(0, RewardType::Resume,
                                     [&](bool w) { told.push_back(w ? "first yes" : "first no"); });
    // Called with no frame in between, while the first request is still pending. The order in told
    // matters: the first caller's no has to be there before the second caller's result.
    ads->ShowRewardVideoWithCallback(
        0, RewardType::Resume, [&](bool w) { told.push_back(w ? "second yes" : "second no"); });
    Seconds(6);
    EXPECT_EQ(told, (std::vector<std::string>{"first no", "second yes"}));
}

TEST_F(Director, FirstVisitMarkersAreWrittenOnceAndTheDailyRewardOpensOncePerRun) {
    LaunchOnlineWithoutFiles();
    Seconds(2);  // the menu's once-per-run pop-up comes a second after the menu
    engine::PreferenceStore* prefs = world->Get<engine::PreferenceStore>();
    ads->RunActions(PageType::LCPage, 3, 0);
    // The same level a second time: the markers have to stay at 1 and not count up.
    ads->RunActions(PageType::LCPage, 3, 0);
    ads->RunActions(PageType::LCPage, 12, 0);
    ads->RunActions(PageType::LFPage, 2, 0);
    ads->RunActions(PageType::InGame, 10, 0);
    for (const char* key : {"3_Complete", "CompleteEvent", "2_Fail", "StartEvent", "MenuEvent"})
        EXPECT_EQ(prefs->GetInt(key), 1) << key;
    // Level 12 gets no marker of its own, although level 3 did; it counts only towards the shared
    // "CompleteEvent".
    EXPECT_FALSE(prefs->HasKey("12_Complete"));
    // The menu came with the start: the daily reward opened once; another menu visit does not
    // open it again.
    ASSERT_NE(Dailyrewardscript::Obj, nullptr);
    EXPECT_TRUE(ads->Sessionpopupopened);
    EXPECT_EQ(prefs->GetInt("Dailyrewardpopup"), 1) << "the next run shows the next look";
    // Hidden first, so that if the pop-up is seen after the next menu visit, that visit must have
    // opened it. The two seconds there outlast its delay of one second.
    Dailyrewardscript::Obj->Hide();
    ads->RunActions(PageType::Menu, 1, 0);
    Seconds(2);
    EXPECT_FALSE(Dailyrewardscript::Obj->shown());
}

TEST_F(Director, AnAdGoneBeforeItsLoadOrItsPageEndsIsNotCalledBack) {
    LaunchOnlineWithoutFiles();
    // The first pass destroys the ads while their loads are still pending, the second after the
    // loads have ended and with a rewarded page open.
    for (const bool closeThePage : {false, true}) {
        // Declared outside the inner block because the callbacks hold it by reference: a late call
        // is then counted instead of writing to a variable that is gone.
        int calls = 0;
        {
            std::unique_ptr<Network2Sdk> net2 = nets->MakeNetwork2();
            std::unique_ptr<Network4Sdk> net4 = nets->MakeNetwork4();
            std::unique_ptr<Network2Interstitial> interstitial2 = net2->NewInterstitial("i");
            std::unique_ptr<Network4Ad> rewarded4 = net4->NewRewarded("r", "", "");
            // A reference to an ad that belongs to net2, unlike the other two, which the test
            // owns. It goes when net2 does, at the end of the block, after the ads declared below
            // the networks.
            Network2Rewarded& rewarded2 = net2->RewardBasedVideo();
            interstitial2->OnAdLoaded = interstitial2->OnAdClosed = [&] { ++calls; };
            rewarded2.OnAdLoaded = rewarded2.OnAdClosed = [&] { ++calls; };
            rewarded4->AdDidLoad = rewarded4->AdDidClose = [&] { ++calls; };
            interstitial2->LoadAd();
            rewarded2.LoadAd("r");
            rewarded4->LoadAd();
            if (closeThePage) {
                Seconds(1);
                ASSERT_EQ(calls, 3) << "each load ended";
                rewarded2.Show();
                // Forgets the three loads, so what is counted from here on can only come from the
                // page that outlives its ad.
                calls = 0;
            }
        }
        // The ads are gone; their loads come due, their page is skipped.
        Seconds(1);
        if (closeThePage) {
            ASSERT_TRUE(Click(*world, "RewardVideo/SafeArea/Panel/CloseVideo"));
            // Gives a callback that is put off to a later frame the chance to arrive before the
            // count is checked.
            Frames(2);
        }
        EXPECT_EQ(calls, 0) << (closeThePage ? "page closed" : "loads due");
    }
}
