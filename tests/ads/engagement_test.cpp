// The engagement pop-ups on their real pages, pressed as a player would: the rate and share
// offers after chosen levels, the follow panel's order, the daily reward's looks, the
// watch-a-video train offer, the house ad and the more-games panel, and which links may open.
#include "core/global_variables.h"
#include "core/train_list.h"
#include "director_world.h"
#include "platform/render/image.h"
#include "platform/render/texture.h"

namespace {
// Joins a pop-up's root to one of its buttons: "AdPopUps/RatePopUp" + kPanel + "Close" gives
// AdPopUps/RatePopUp/SafeArea/Panel/Close. Both slashes belong to it, so callers add none. The
// house ad's buttons sit under SafeArea/Frame and need their paths written out.
const std::string kPanel = "/SafeArea/Panel/";
}

// The cases share one launch and one stored rating, so their order matters: the last expects no
// offer because the five-star case before it left IsRated at "true".
TEST_F(Director, TheRateOfferRunsItsCallbackOnceAndOnlyAFiveStarRatingGoesToTheStore) {
    LaunchOnlineWithoutFiles();
    Seconds(2);
    // The daily reward comes up by itself within the two seconds just waited. Put away here, it is
    // not open in front of the offers under test.
    if (Dailyrewardscript::Obj) Dailyrewardscript::Obj->Hide();
    ads->RatingPopInLevels = {7};
    ads->RateCoins = 300;
    struct Case {
        const char* what;
        int level;
        int stars;          // 0: the offer is not due
        const char* press;  // the button that shows after the stars
        bool store;
    };
    const Case cases[] = {
        {"a level without the offer", 6, 0, "", false},
        {"three stars thank", 7, 3, "ThankYou", false},
        {"five stars rate", 7, 5, "Rate", true},
        {"rated once, never again", 7, 0, "", false},
    };
    for (const Case& c : cases) {
        // The three-star case has already set IsRated to "true", which would keep the offer from
        // coming, so it is set back before the five-star case.
        if (c.stars == 5) PrefKeys::IsRated.Set("false");
        const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
        // openedLinks grows over the whole launch, so a case compares against the size it started
        // from.
        const std::size_t links = ads->openedLinks().size();
        int done = 0;
        ads->ShowRatePopWithCallback(c.level, [&] { ++done; });
        if (c.stars == 0) {
            // When no offer is due the callback runs inside the call, before a frame has passed.
            // The wait then proves that no pop-up follows late, since a due one is up after 1.2 s.
            EXPECT_EQ(done, 1) << c.what << ": at once";
            Seconds(1.5);
            EXPECT_FALSE(RatePopHandler::instance->shown()) << c.what;
            continue;
        }
        // With an offer due the callback is held back until the player answers, so the count must
        // still be 0 here.
        EXPECT_EQ(done, 0) << c.what;
        Seconds(1.2);
        ASSERT_TRUE(RatePopHandler::instance->shown()) << c.what;
        const std::string star = "AdPopUps/RatePopUp" + kPanel + "Star" + std::to_string(c.stars);
        ASSERT_TRUE(Click(*world, star)) << c.what;
        // More than three stars brings up the Rate button: 5 > 3 shows it, while 3 > 3 is false
        // and the case presses ThankYou instead.
        EXPECT_EQ(RatePopHandler::instance->RateBtn->activeSelf(), c.stars > 3) << c.what;
        // Choosing stars stores nothing; the rating is kept only once the second button is
        // pressed.
        EXPECT_EQ(PrefKeys::IsRated.Get() == "true", false) << c.what << ": not before a press";
        ASSERT_TRUE(Click(*world, "AdPopUps/RatePopUp" + kPanel + c.press)) << c.what;
        EXPECT_EQ(done, 1) << c.what;
        EXPECT_EQ(PrefKeys::IsRated.Get(), "true") << c.what;
        EXPECT_EQ(ads->openedLinks().size(), links + (c.store ? 1 : 0)) << c.what;
        if (c.store) {
            EXPECT_EQ(ads->openedLinks().back(), "market://details?id=com.passengerrail.game");
        }
        // The coins are paid with a delay, so the wallet is read after 2.2 s. Five stars add the
        // 300 of RateCoins and open the coin claim; three stars add nothing and leave it shut.
        Seconds(2.2);
        EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), wallet + (c.store ? 300 : 0)) << c.what;
        EXPECT_EQ(CoinsClaimPopHandler::instance->shown(), c.store) << c.what;
        CoinsClaimPopHandler::instance->Close();
    }
}

// The two offers start from different calls, the rate offer from ShowRatePopWithCallback and the
// share offer from RunActions, so neither call may hold the other back when level 5 stands in both
// lists.
TEST_F(Director, ALevelInBothListsSchedulesBothOffersAndSharingPaysOnce) {
    LaunchOnlineWithoutFiles();
    Seconds(2);
    if (Dailyrewardscript::Obj) Dailyrewardscript::Obj->Hide();
    ads->RatingPopInLevels = {5};
    ads->SharingPopInLevels = {5};
    ads->ShareCoins = 250;
    int rated = 0;
    ads->ShowRatePopWithCallback(5, [&] { ++rated; });
    ads->RunActions(PageType::LC, 5, 0);
    Seconds(1.2);
    EXPECT_TRUE(RatePopHandler::instance->shown());
    EXPECT_TRUE(SharePopHandler::instance->shown()) << "the share offer does not wait";
    // Read before the press, so that the difference after the delay is the 250 coins of ShareCoins
    // alone.
    const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
    ASSERT_TRUE(Click(*world, "AdPopUps/SharePopUp" + kPanel + "ShareBtn"));
    EXPECT_EQ(PrefKeys::IsFBShared.Get(), "true");
    EXPECT_EQ(ads->openedLinks().back(), ads->ShareUrl);
    Seconds(2.2);
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), wallet + 250);
    // The same level is reported again with IsFBShared now "true"; that stored mark, not the level
    // list, keeps the share offer away.
    ads->RunActions(PageType::LC, 5, 0);
    Seconds(1.2);
    EXPECT_FALSE(SharePopHandler::instance->shown()) << "shared once, not offered again";
    // The rate offer has stayed open since the first wait. Closing it without a rating also lets
    // its caller go on, and the count shows that this happened once in all.
    ASSERT_TRUE(Click(*world, "AdPopUps/RatePopUp" + kPanel + "Close"));
    EXPECT_EQ(rated, 1);
}

TEST_F(Director, TheFollowPanelOffersTheNextNetworkNotYetUsed) {
    LaunchOnlineWithoutFiles();
    struct Case {
        const char* what;
        int stored;
        std::vector<const char*> used;
        const char* shown;  // empty: none
        int next;
    };
    // The stored number is where the search starts: 0 Facebook, 1 Youtube, 2 Twitter, 3 Instagram.
    // Used networks are passed over and the place after the one shown is stored. From 3 with
    // Instagram and Facebook used, the search goes 3, 0, 1, shows Youtube and stores 2. With
    // everything used the stored number stays as it was.
    const Case cases[] = {
        {"from the start", 0, {}, "FacebookBtn", 1},
        {"Twitter used, Instagram next", 2, {"TwitterUsed"}, "InstagramBtn", 4},
        {"a stored 4 counts as 0", 4, {}, "FacebookBtn", 1},
        {"skips used ones round the end", 3, {"InstagramUsed", "FacebookUsed"}, "YoutubeBtn", 2},
        {"everything used",
         1,
         {"FacebookUsed", "YoutubeUsed", "TwitterUsed", "InstagramUsed"},
         "",
         1},
    };
    engine::PreferenceStore* prefs = world->Get<engine::PreferenceStore>();
    SocialBtnsController& panel = *SocialBtnsController::instance;
    for (const Case& c : cases) {
        // The marks live in the preference store and outlast a case, so they are cleared before
        // this case's own are set.
        for (const char* k : {"FacebookUsed", "YoutubeUsed", "TwitterUsed", "InstagramUsed"})
            prefs->DeleteKey(k);
        for (const char* k : c.used) prefs->SetString(k, "true");
        prefs->SetInt("ScocialBtnType", c.stored);
        panel.Open();
        // Joins the names of the active buttons, so two buttons showing at once would give a
        // longer text than any expected one and fail, and none gives an empty text.
        std::string shown;
        for (auto* b : {panel.FacebookBtn, panel.YoutubeBtn, panel.TwitterBtn, panel.InstagramBtn})
            if (b->activeSelf()) shown += b->name();
        EXPECT_EQ(shown, c.shown) << c.what;
        EXPECT_EQ(panel.IsFoundPossibility, *c.shown != '\0') << c.what;
        EXPECT_EQ(prefs->GetInt("ScocialBtnType"), c.next) << c.what;
    }
    // A press opens the page, marks it used, pays after 2 s and offers the next one.
    for (const char* k : {"FacebookUsed", "YoutubeUsed", "TwitterUsed", "InstagramUsed"})
        prefs->DeleteKey(k);
    // The last case left 1 stored and its marks were just deleted, so from 0 the panel offers
    // Facebook again.
    prefs->SetInt("ScocialBtnType", 0);
    panel.Open();
    const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
    ASSERT_TRUE(Click(*world, "AdPopUps/SocialPanel" + kPanel + "FacebookBtn"));
    EXPECT_EQ(prefs->GetString("FacebookUsed"), "true");
    // The next network is offered by the press itself, before the coins for this one have arrived.
    EXPECT_TRUE(panel.YoutubeBtn->activeSelf());
    Seconds(2.2);
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), wallet + panel.FBRewardCoins);
}

// Four launches against three looks, so the fourth has to come round to the first. Only the first
// run claims the reward, which shows that the look moves on without a claim too.
TEST_F(Director, EachRunShowsTheDailyRewardsNextLookAndItsButtonsComeAfterThreeSeconds) {
    std::vector<int> looks;
    for (int run = 0; run < 4; ++run) {
        LaunchOnlineWithoutFiles();
        Seconds(1.5);
        Dailyrewardscript& daily = *Dailyrewardscript::Obj;
        ASSERT_TRUE(daily.shown()) << "run " << run;
        // Notes down every active look, not just the first found. Two looks showing in one run
        // would make the list longer than four and fail the comparison at the end.
        for (int i = 0; i < static_cast<int>(daily.Rewardpopuptypes.size()); ++i)
            if (daily.Rewardpopuptypes[static_cast<std::size_t>(i)]->activeSelf())
                looks.push_back(i);
        // Checked about 1.5 s after the launch, when the pop-up is up but its claim buttons are
        // still held back; another 3.2 s takes it past their delay.
        EXPECT_FALSE(daily.Allclaimsbuttons[0]->activeSelf()) << "run " << run;
        Seconds(3.2);
        EXPECT_TRUE(daily.Allclaimsbuttons[0]->activeSelf()) << "run " << run;
        if (run == 0) {
            const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
            ASSERT_TRUE(Click(*world, "AdPopUps/DailyReward" + kPanel + "Claim"));
            // Unlike the offers that pay after a delay, the claim pays and closes the pop-up
            // within the press, so no wait stands between.
            EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), wallet + 1000);
            EXPECT_FALSE(daily.shown());
        }
        // Ends the run so that the next pass launches anew. The preference file is left in place,
        // unlike in tests that want a fresh player for each case.
        world.reset();
    }
    EXPECT_EQ(looks, (std::vector<int>{0, 1, 2, 0}));
}

TEST_F(Director, TheTrainOfferHoldsTheNextLevelAndAWatchedVideoUnlocksTheTrain) {
    LaunchOnlineWithoutFiles();
    Seconds(2);
    if (Dailyrewardscript::Obj) Dailyrewardscript::Obj->Hide();
    ads->Watchvideoupgradelevelcomplete = {4};
    int next = 0;
    ads->CheckLevelCompleteOffers(3, [&] { ++next; });
    EXPECT_EQ(next, 1) << "no offer after level 3: on at once";
    // Level 4 is in the list, so the callback is kept back while the offer is open, and the count
    // stays at the 1 from level 3.
    ads->CheckLevelCompleteOffers(4, [&] { ++next; });
    Watchvideoupgradescript& offer = *Watchvideoupgradescript::Obj;
    ASSERT_TRUE(offer.shown());
    EXPECT_EQ(next, 1) << "the offer holds the way on";
    const int train = offer.carToShow;
    // Stops the test before the number is used as an index: a negative one, cast to size_t, would
    // reach far past the end of the train list.
    ASSERT_GE(train, 1);
    Seconds(3.2);
    ASSERT_TRUE(Click(*world, "AdPopUps/TrainOffer" + kPanel + "WatchVideo"));
    Seconds(6);
    const auto trains =
        ParseTrainList(PrefKeys::TRAINS.Get(), GlobalVariables::iTotalTrainsAvalaiable).entries;
    EXPECT_EQ(trains[static_cast<std::size_t>(train)], "1");
    EXPECT_EQ(GlobalVariables::i_CurrentTrainSelected, train);
    Seconds(2.5);
    // The destination is only named here; the scene on screen at this moment is the loading page
    // that leads there.
    EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "TrainSelectionPage");
    EXPECT_EQ(world->scenes().activeScene(), "LoadingPage");
}

TEST_F(Director, TheHouseAdShowsOnceOnTheResultPagesAndEachShowingPresentsTheNextPicture) {
    ReturningPlayer();
    ServeFixtures();
    AdSettings::configUrl = server.Url("files/");
    Launch();
    UntilDownloadsEnd();
    ads = AdManager::instance;
    Seconds(1.5);
    if (Dailyrewardscript::Obj) Dailyrewardscript::Obj->Hide();
    MenuAdPageHandler& page = *MenuAdPageHandler::instance;
    // The menu's slot is on: the house ad came with the menu, a second after it.
    ASSERT_TRUE(page.shown());
    EXPECT_EQ(page.OpenedMenuAdIndex, 0);
    // The result of the press is left unchecked on purpose: what counts is that the page stays
    // open.
    Click(*world, "AdPopUps/HouseAd/SafeArea/Frame/Close");
    EXPECT_TRUE(page.shown()) << "the close button grows in after 2.5 s, its key waits too";
    Seconds(3);
    ASSERT_TRUE(Click(*world, "AdPopUps/HouseAd/SafeArea/Frame/Close"));
    EXPECT_FALSE(page.shown());
    // OpenedMenuAdIndex is the picture on screen and CurrentMenuAdIndex the one for the next
    // showing, so after picture 0 they stand at 0 and 1. With two pictures the step after 1 leads
    // back to 0.
    EXPECT_EQ(ads->CurrentMenuAdIndex, 1) << "the next showing has the next picture";
    ads->RunActions(PageType::LCPage, 2, 0);
    Seconds(1.2);
    ASSERT_TRUE(page.shown());
    EXPECT_EQ(page.OpenedMenuAdIndex, 1);
    Seconds(3);
    ASSERT_TRUE(Click(*world, "AdPopUps/HouseAd/SafeArea/Frame/Install"));
    EXPECT_NE(ads->openedLinks().back().find("com.other.tram"), std::string::npos);
    EXPECT_EQ(ads->CurrentMenuAdIndex, 0) << "wraps round";
    // A different level from the first showing, so it is the run and not the level that uses up
    // the page's house ad.
    ads->RunActions(PageType::LCPage, 3, 0);
    Seconds(1.2);
    EXPECT_FALSE(page.shown()) << "the complete page shows its house ad once per run";
}

TEST_F(Director, TheMoreGamesPanelShowsTheNextTileEachTimeAndTilesHideWithoutPictures) {
    LaunchOnlineWithoutFiles();
    // Registers a small red picture under the name and hands the name back, so the list can be
    // filled in one expression and nothing has to be downloaded.
    auto picture = [](const std::string& name) {
        auto t = std::make_shared<engine::Texture>(engine::Bitmap(8, 8, engine::Color(1, 0, 0, 1)),
                                                   name);
        engine::textures::RegisterNamed(name, t);
        return name;
    };
    ads->MgImgList = {picture("t/a"), picture("t/b"), picture("t/c")};
    ads->MgLinkToList = {"https://play.example.com/a", "https://play.example.com/b",
                         "https://play.example.com/c"};
    MoreGamesHandler& panel = *MoreGamesHandler::instance;
    // More pictures than tile slots or the other way round: the smaller decides.
    panel.CreateMGList(5);
    EXPECT_EQ(panel.MgListCount, 3);
    // Index 2 is the last of three, so the first opening wraps to 0 and four openings give 0, 1,
    // 2, 0. The opening after them shows tile 1, whose link is the second.
    PrefKeys::LastShownMGIndex.Set(2);
    std::vector<int> tiles;
    for (int i = 0; i < 4; ++i) {
        panel.Open();
        tiles.push_back(panel.shownTile());
        panel.Close();
    }
    EXPECT_EQ(tiles, (std::vector<int>{0, 1, 2, 0}));
    panel.Open();
    ASSERT_TRUE(Click(*world, "AdPopUps/MoreGames" + kPanel + "Install"));
    EXPECT_EQ(ads->openedLinks().back(), "https://play.example.com/b");

    // A tile on a page: hidden while more games are off, one click action however often shown.
    engine::GameObject& tileObject = world->CreateGameObject("Tile");
    // Kept inactive while its parts are put together, so that the tile first acts on being enabled
    // when its image, game number and the more-games switch are set.
    tileObject.SetActive(false);
    auto& image = tileObject.AddComponent<engine::Image>();
    tileObject.AddComponent<engine::Button>();
    auto& tile = tileObject.AddComponent<Internaladvertisement>();
    tile.Gameimage = &image;
    tile.Advertisementgames = 7;  // past the links: the first game
    ads->IsMoreGamesOn = 0;
    tileObject.SetActive(true);
    EXPECT_FALSE(tileObject.activeSelf());
    ads->IsMoreGamesOn = 1;
    // The tile had switched its own object off, so it has to be enabled again. Doing so twice
    // would leave two click actions if each enabling added one, and the single press below would
    // then open two links.
    tileObject.SetActive(true);
    tileObject.SetActive(false);
    tileObject.SetActive(true);
    ASSERT_TRUE(tileObject.activeSelf());
    EXPECT_EQ(image.sprite, "t/a");
    const std::size_t before = ads->openedLinks().size();
    tileObject.GetComponent<engine::Button>()->Click();
    EXPECT_EQ(ads->openedLinks().size(), before + 1);
}

TEST_F(Director, OnlyHttpsPagesAndStorePagesOfAPackageOpen) {
    LaunchOnlineWithoutFiles();
    struct Case {
        std::string link;
        bool opens;
    };
    const Case cases[] = {
        {"https://play.example.com/store/apps/details?id=com.a.b", true},
        {"market://details?id=com.other.bus", true},
        {"http://play.example.com/x", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"market://details?id=com.a.b&referrer=x", false},
        {"market://details?id=../../x", false},
        {"", false},
        {"https://example.com/a b", false},
    };
    // OpenLink reports whether it took the link. A store link may carry a package name and nothing
    // after it, and a web link must be https and free of spaces.
    for (const Case& c : cases) EXPECT_EQ(ads->OpenLink(c.link), c.opens) << c.link;
    // The web page's answer names a game by its package, and only a package becomes a store
    // address.
    WebViewController& web = *WebViewController::instance;
    // Three answers go in and the count may rise by one only: the plain package name is turned
    // into a store address, the other two are dropped.
    const std::size_t before = ads->openedLinks().size();
    web.OpenLink("com.other.ship");
    web.OpenLink("com.other.ship&x=1");
    web.OpenLink("https://evil.example.com");
    ASSERT_EQ(ads->openedLinks().size(), before + 1);
    EXPECT_EQ(ads->openedLinks().back(), "market://details?id=com.other.ship");
}
