// The remote configuration: the files as a server gives them, the reading rules one by one,
// and every network fault leaving the game's own values (or what was read before the fault)
// with the game still reaching its menu.
#include <nlohmann/json.hpp>

#include "ads/house_ads.h"
#include "ads_world.h"
#include "platform/net/xml.h"
#include "platform/render/texture.h"

namespace {

// Follows the remote configuration from XML text to the fields of AdManager and AllAdsHandler.
// Three tests run the whole path: they put the address into AdSettings::configUrl, launch the
// start-up scene, step frames until the downloads are over and then look at the singletons. The
// two tests of the reading rules launch with no address and hand small XML bodies straight to
// ReadCommonFile and ReadCategoryFile; the last one calls ParseIntList alone. Stored preferences
// and the address have to be in place before Launch. The rows of the reading rules share one
// launched world, so each row first puts back the fields it depends on.
std::vector<int> V(std::initializer_list<int> v) {
    return v;
}

}  // namespace

TEST_F(AdsWorld, TheServersFilesFillTheDirectorAndTheFrontPicturesArriveOnce) {
    // Without an accepted welcome the first start waits for the player, and the menu expected at
    // the end would not open.
    ReturningPlayer();
    ServeFixtures();
    AdSettings::configUrl = server.Url("files");  // no trailing '/': the game adds it
    Launch();
    UntilDownloadsEnd();
    AdManager& ads = *AdManager::instance;
    AllAdsHandler& front = *AllAdsHandler::instance;
    EXPECT_TRUE(XMLLoadHandler::Instance_->IsXmlDataLoaded);
    // V keeps the braces inside a call's parentheses. A bare {2, 5, 9} would be split at its
    // commas into extra macro arguments.
    EXPECT_EQ(ads.RatingPopInLevels, V({2, 5, 9}));
    EXPECT_EQ(ads.SharingPopInLevels, V({3, 5}));
    EXPECT_EQ(ads.Watchvideoupgradelevelcomplete, V({1, 4}));
    EXPECT_EQ(ads.RateCoins, 300);
    EXPECT_EQ(ads.ShareCoins, 250);
    // Network 4 off: its ids are not read and no 4 stays in a rotation.
    EXPECT_EQ(front.IsFBAdsOn, 0);
    EXPECT_EQ(front.FBInterstitialID, "stand-in-fb-interstitial");
    EXPECT_EQ(ads.RotationAdsList, V({2, 3}));
    EXPECT_EQ(ads.RotationVideoAdsList, V({0, 2, 3}));
    EXPECT_EQ(ads.AdIndexAtVideoRAdsList, 1) << "the empty first slot is skipped";
    EXPECT_EQ(ads.RateDesc, "Rate the railway!");
    EXPECT_FLOAT_EQ(ads.LcAdDelay, 1.5f);
    EXPECT_FLOAT_EQ(ads.LfAdDelay, 2.5f);
    EXPECT_FLOAT_EQ(ads.PreLfAdDelay, 0.5f);
    EXPECT_FLOAT_EQ(ads.LsAdDelay, 3);
    EXPECT_FLOAT_EQ(ads.UpgradeAdDelay, 3);
    EXPECT_EQ(ads.AdDelay, 45);
    EXPECT_EQ(ads.AdStartdelay, 30);
    // Minus the AdDelay of 45: counted from time 0 the gap between two ads has already passed, so
    // only the start delay of 30 holds back the first one.
    EXPECT_FLOAT_EQ(ads.LastAdShownTime, -45);
    EXPECT_EQ(ads.ShareUrl, "https://share.example.com/passenger-rail");
    EXPECT_EQ((std::vector<int>(ads.AdInPages.begin(), ads.AdInPages.end())), V({1, 2, 0, 4, 0, 6}))
        << "four entries overwrite four slots; the last two keep theirs";
    EXPECT_EQ((std::vector<int>(ads.MenuAdInPages.begin(), ads.MenuAdInPages.end())),
              V({1, 1, 0, 1, 1}));
    EXPECT_EQ(ads.AdsStartFromSession, 2);
    EXPECT_EQ(ads.IsMoreGamesOn, 1);
    EXPECT_EQ(ads.IsMenuAdOnlyOnce, 0);
    EXPECT_EQ(ads.DailyRewardStartFromSessionCount, 3);
    EXPECT_EQ(ads.PlayServicesStartFrom, 4);
    EXPECT_TRUE(front.network3Initialised()) << "the rotation names network 3";

    // House ads: this game's own is left out, a target already listed is not listed twice.
    ASSERT_EQ(ads.MenuAdLinkTo.size(), 2u);
    // The size check before this has to be an ASSERT. It ends the test on a short list, where an
    // EXPECT would go on and index past the end.
    EXPECT_NE(ads.MenuAdLinkTo[0].find("com.other.bus"), std::string::npos);
    EXPECT_NE(ads.MenuAdLinkTo[1].find("com.other.tram"), std::string::npos);
    ASSERT_EQ(ads.MenuAdTextures.size(), 2u);
    for (const std::string& t : ads.MenuAdTextures) {
        // The list holds texture names, which Named turns into the loaded picture. An empty name
        // stands for a slot whose picture did not come in.
        ASSERT_FALSE(t.empty());
        ASSERT_NE(engine::textures::Named(t), nullptr);
        EXPECT_EQ(engine::textures::Named(t)->image().width, 64);
    }
    EXPECT_EQ(ads.CurrentMenuAdIndex, 0);
    EXPECT_EQ(ads.MgLink, "https://games.example.com/more");
    EXPECT_EQ(ads.ExitLink, "https://games.example.com/exit");
    // More games: pictures 1, 3 and 4 (2 is absent), links 1 to 3; the same picture twice is
    // fetched once and shown in both slots.
    ASSERT_EQ(ads.MgImgLinkList.size(), 3u);
    ASSERT_EQ(ads.MgLinkToList.size(), 3u);
    EXPECT_NE(ads.MgLinkToList[1].find("com.other.ship"), std::string::npos);
    ASSERT_EQ(ads.MgImgList.size(), 3u);
    EXPECT_EQ(ads.MgImgList[0], ads.MgImgList[1]);
    EXPECT_FALSE(ads.MgImgList[2].empty());
    EXPECT_EQ(server.Requests("/files/pictures/red.png"), 2) << "one house ad, one more-games tile";
    // This game's own entry is dropped before the pictures are fetched, so its picture is not even
    // asked for.
    EXPECT_EQ(server.Requests("/files/pictures/self.png"), 0);
    EXPECT_EQ(server.Requests("/files/pictures/blue.png"), 2);
    ASSERT_NE(MoreGamesHandler::instance, nullptr);
    EXPECT_TRUE(MoreGamesHandler::instance->IsCreatedMGList);
    EXPECT_EQ(MoreGamesHandler::instance->MgListCount, 3);
    // The menu opened as the first house-ad picture came.
    Frames(2);
    EXPECT_EQ(world->scenes().activeScene(), "GameUI");
}

TEST_F(AdsWorld, EveryNetworkFaultLeavesTheGamesOwnValuesAndTheMenuOpens) {
    ReturningPlayer();
    // The values without any server, to compare with.
    Launch();
    Frames(3);
    // Taken as a string, so it outlives this world. Every faulty launch below has to give the same
    // text, which compares all the values ConfigJson writes in one step.
    const std::string offline = AdManager::instance->ConfigJson();
    EXPECT_EQ(world->scenes().activeScene(), "GameUI") << "offline the menu opens at once";
    // Launch assigns a new World to the pointer, which would build the new one while the old one
    // still lives. The reset keeps the two apart.
    world.reset();

    server.Put("garbage/ads2018/allcomman.xml", ReadFixture("broken/garbage.xml"));
    server.Put("garbage/ads2018/Driving.xml", ReadFixture("broken/garbage.xml"));
    server.Put("empty/ads2018/allcomman.xml", "");
    server.Put("empty/ads2018/Driving.xml", "");
    // The roots are swapped: the common file is read from GameData and the category file from
    // games. A reader that ignored the root would take RateInLvls from here and differ from the
    // offline values.
    server.Put("otherroot/ads2018/allcomman.xml", "<games><PopUpLvls RateInLvls=\"1\"/></games>");
    server.Put("otherroot/ads2018/Driving.xml", "<GameData/>");
    const std::string refused = "http://127.0.0.1:" + std::to_string(RefusingPort()) + "/";
    struct Case {
        const char* what;
        std::string base;
    };
    const Case cases[] = {
        {"refused connection", refused},
        {"404", server.Url("files/nothing-here/")},
        {"a stalled server", server.Url("stall/")},
        {"a body cut off", server.Url("cut/")},
        {"garbage", server.Url("files/garbage/")},
        {"empty files", server.Url("files/empty/")},
        {"the wrong root elements", server.Url("files/otherroot/")},
        {"50 MB files", server.Url("big/")},
        {"a redirect loop", server.Url("loop/")},
    };
    for (const Case& c : cases) {
        // Has to be set before Launch. The preferences file stays the same for all rows, so the
        // welcome accepted at the top holds for each of them.
        AdSettings::configUrl = c.base;
        // The callback runs once the scene is loaded, when Instance_ exists, and before the first
        // frame. The short timeout keeps the rows that get no full answer well inside the minute
        // UntilDownloadsEnd allows.
        Launch([] { XMLLoadHandler::Instance_->_TimeoutSeconds = 1; });
        UntilDownloadsEnd();
        // Downloads that are over are not the same as data that is loaded: the wait above ends
        // after a failure too, and this flag tells the two apart.
        EXPECT_FALSE(XMLLoadHandler::Instance_->IsXmlDataLoaded) << c.what;
        EXPECT_EQ(AdManager::instance->ConfigJson(), offline) << c.what;
        Frames(3);
        EXPECT_EQ(world->scenes().activeScene(), "GameUI") << c.what;
        world.reset();
    }
}

TEST_F(AdsWorld, WhatWasReadBeforeAFaultStaysAndAPictureThatIsNoImageLeavesItsSlotEmpty) {
    ReturningPlayer();
    server.Put("part/ads2018/allcomman.xml", ReadFixture("broken/missing_desc.xml"));
    // Built at run time because the picture addresses have to name the local server. The first
    // picture is served but is no image; the second is not served at all.
    server.Put("part/ads2018/Driving.xml",
               "<games><LandScape mimg1=\"" + server.Url("files/part/not_a_picture.png") +
                   "\" linkto1=\"https://play.example.com/x\" mimg2=\"" +
                   server.Url("files/part/none.png") +
                   "\" linkto2=\"https://play.example.com/y\"/></games>");
    server.Put("part/not_a_picture.png", ReadFixture("broken/not_a_picture.png"));
    AdSettings::configUrl = server.Url("files/part/");
    Launch();
    UntilDownloadsEnd();
    AdManager& ads = *AdManager::instance;
    EXPECT_FALSE(XMLLoadHandler::Instance_->IsXmlDataLoaded);
    EXPECT_EQ(ads.RatingPopInLevels, V({4}));
    EXPECT_EQ(ads.RateCoins, 111);
    EXPECT_EQ(ads.RotationAdsList, V({3, 4})) << "no FBAds element: network 4 stays on";
    EXPECT_EQ(AllAdsHandler::instance->IsFBAdsOn, 1);
    EXPECT_EQ(ads.RateDesc, "") << "the reading stopped at Desc";
    EXPECT_EQ(ads.AdDelay, 90);
    // The category file is still read after the common one stopped, so both targets are listed
    // although neither has a picture.
    EXPECT_EQ(ads.MenuAdLinkTo.size(), 2u);
    // The slots stay, with empty names, so that index i still means the same ad in MenuAdLinkTo
    // and MenuAdTextures. The outer parentheses keep the comma from splitting the macro's
    // arguments.
    EXPECT_EQ(ads.MenuAdTextures, (std::vector<std::string>{"", ""}));
    // With no picture in, there is no current ad, which is -1; the first test has 0 once its
    // pictures have arrived.
    EXPECT_EQ(ads.CurrentMenuAdIndex, -1);
    EXPECT_EQ(server.Requests("/files/part/none.png"), 0)
        << "the others are fetched only once the first picture is in";
}

// ---------------------------------------------------------------- reading rules

namespace {

// What comes before the network elements. Most rows put their own FBAds or AdType between this and
// the tail, then AdIn, so that the reading can be stopped at a chosen element and the fields of
// later elements show whether it really stopped there.
const char* kCommonHead = R"(<PopUpLvls RateInLvls="1" ShareInLvls="2" Unlockupgradevideo="3"/>
<Coins RateCoins="10" ShareCoins="20"/>)";
// All the values in the tail parse, so a row that uses it and still stops does so because of
// another element.
const char* kCommonTail = R"(<Desc RateDesc="r" ShareDesc="s"/>
<Addelay lcaddelay="1" lfaddelay="2" prelfdelay="3" upldelay="4" Addelay="50" AdStartdelay="5"/>
<shareLink urlFB="https://s.example.com"/>)";

}  // namespace

TEST_F(AdsWorld, CommonFileReadingRules) {
    ReturningPlayer();
    // No address is set, so the XML of the rows is the only configuration this world gets.
    Launch();
    struct Case {
        const char* what;
        std::string body;  // children of GameData
        // What ReadCommonFile returns: true when it got through the whole file, false when it
        // stopped on the way.
        bool whole;
        std::vector<int> rotation;
        std::vector<int> pages;
        int fbOn;
        int startFrom;
    };
    // Two entries for six slots: "1_2" over {1, 0, 0, 4, 0, 6} gives {1, 2, 0, 4, 0, 6}. The row
    // with seven entries has one more than there are slots, and then none is written, not even the
    // first six.
    const std::string adIn = R"(<AdIn pages="1_2" startFrom="7"/><Dialyreward startFrom="1"/>)";
    // With network 4 off, "2_4_3" becomes {2, 3}; with it on, the order stays {2, 4, 3}. The row
    // with "2_x" keeps the starting {1, 2, 3}, so the valid 2 before the bad part is not taken
    // over either.
    const std::string ad = R"(<AdType RotationType="2_4_3" RotationRewardType="4"/>)";
    const Case cases[] = {
        {"network 4 off drops its code",
         std::string(kCommonHead) + R"(<FBAds On="0"/>)" + ad + kCommonTail + adIn,
         true,
         {2, 3},
         {1, 2, 0, 4, 0, 6},
         0,
         7},
        {"no FBAds element: network 4 on",
         std::string(kCommonHead) + ad + kCommonTail + adIn,
         true,
         {2, 4, 3},
         {1, 2, 0, 4, 0, 6},
         1,
         7},
        {"seven page entries stop the reading at pages",
         std::string(kCommonHead) + ad + kCommonTail +
             R"(<AdIn pages="1_2_3_4_5_6_7" startFrom="7"/><Dialyreward startFrom="1"/>)",
         false,
         {2, 4, 3},
         {1, 0, 0, 4, 0, 6},
         1,
         0},
        {"a list that does not parse stops the reading",
         std::string(kCommonHead) + R"(<AdType RotationType="2_x" RotationRewardType="4"/>)" +
             kCommonTail + adIn,
         false,
         {1, 2, 3},
         {1, 0, 0, 4, 0, 6},
         1,
         0},
        {"a missing mandatory element stops the reading",
         std::string(kCommonHead) + ad + kCommonTail,
         false,
         {2, 4, 3},
         {1, 0, 0, 4, 0, 6},
         1,
         0},
        {"a number with trailing text stops the reading",
         std::string(kCommonHead) + ad +
             R"(<Desc RateDesc="r" ShareDesc="s"/><Addelay lcaddelay="1s" lfaddelay="2" prelfdelay="3" upldelay="4" Addelay="5" AdStartdelay="5"/>)" +
             adIn,
         false,
         {2, 4, 3},
         {1, 0, 0, 4, 0, 6},
         1,
         0},
    };
    for (const Case& c : cases) {
        // Each case on the game's own values.
        AdManager& ads = *AdManager::instance;
        ads.RotationAdsList = {1, 2, 3};
        ads.AdInPages = {1, 0, 0, 4, 0, 6};
        ads.AdsStartFromSession = 0;
        AllAdsHandler& front = *AllAdsHandler::instance;
        // Starts at 0, so the 1 expected in rows without an FBAds element must have been written
        // by the reader.
        front.IsFBAdsOn = 0;
        engine::XmlDocument doc;
        ASSERT_TRUE(doc.Parse("<GameData>" + c.body + "</GameData>")) << c.what;
        // New for each row, so the text of an earlier stop cannot pass for this row's.
        std::string why;
        const bool whole = ReadCommonFile(doc.Root("GameData"), ads, front,
                                          {false, "com.passengerrail.game"}, &why);
        EXPECT_EQ(whole, c.whole) << c.what << ": " << why;
        EXPECT_EQ(whole, why.empty()) << c.what << ": a stop says where";
        EXPECT_EQ(ads.RotationAdsList, c.rotation) << c.what;
        EXPECT_EQ((std::vector<int>(ads.AdInPages.begin(), ads.AdInPages.end())), c.pages)
            << c.what;
        EXPECT_EQ(front.IsFBAdsOn, c.fbOn) << c.what;
        // Still 0 in the row with seven page entries, although its startFrom="7" would parse:
        // pages is read first and ends the reading.
        EXPECT_EQ(ads.AdsStartFromSession, c.startFrom) << c.what;
    }
}

TEST_F(AdsWorld, CategoryFileReadingRules) {
    ReturningPlayer();
    Launch();
    struct Case {
        const char* what;
        GameResolution resolution;
        const char* body;
        std::vector<std::string> targets;
        const char* mgLink;
        // Links are taken by the number of pictures, not by the pictures' own numbers. Pictures 1
        // and 3 make two, so links 1 and 2 are read and link 3 is not. When a tile is this game's
        // own, its picture and its link go together, which takes both lists from 2 to 1.
        std::size_t mgPictures, mgLinks;
    };
    // A missing number does not end the house ads: with no mimg4, mimg5 is still read, and the
    // second row keeps t/1 and t/5. In the portrait row nothing after the missing pictures is
    // read, so MgLink and the more-games lists stay empty although the file has values for them.
    const Case cases[] = {
        {"this game's element comes first and gives the addresses",
         GameResolution::LandScape,
         R"(<com.passengerrail.game mimg="https://i/own.png" linkto="https://t/own" MgLink="https://mg/own" exitLink="https://x/own"/>
            <common MgLink="https://mg/common" exitLink="https://x/common"/>
            <LandScape mimg1="https://i/1.png" linkto1="https://t/1"/>)",
         {"https://t/own", "https://t/1"},
         "https://mg/own",
         0,
         0},
        {"targets naming this game or listed already are left out",
         GameResolution::LandScape,
         R"(<common MgLink="https://mg/common"/>
            <LandScape mimg1="https://i/1.png" linkto1="https://t/1" mimg2="https://i/2.png" linkto2="https://t/?id=com.passengerrail.game"
                       mimg3="https://i/3.png" linkto3="https://t/1" mimg5="https://i/5.png" linkto5="https://t/5"/>)",
         {"https://t/1", "https://t/5"},
         "https://mg/common",
         0,
         0},
        {"a portrait game with only landscape pictures has none",
         GameResolution::Portrait,
         R"(<common MgLink="https://mg/common"/><LandScape mimg1="https://i/1.png" linkto1="https://t/1"/>
            <moregames mgImgLink1="https://i/m1.png" mgLinkto1="https://t/m1"/>)",
         {},
         "",
         0,
         0},
        {"more games: a gap in the pictures, links by their count",
         GameResolution::LandScape,
         R"(<common/><LandScape/>
            <moregames mgImgLink1="https://i/m1.png" mgImgLink3="https://i/m3.png" mgLinkto1="https://t/m1" mgLinkto2="https://t/m2" mgLinkto3="https://t/m3"/>)",
         {},
         "",
         2,
         2},
        {"more games: this game's own tile is removed",
         GameResolution::LandScape,
         R"(<common/><LandScape/>
            <moregames mgImgLink1="https://i/m1.png" mgImgLink2="https://i/m2.png" mgLinkto1="https://t/?id=com.passengerrail.game" mgLinkto2="https://t/m2"/>)",
         {},
         "",
         1,
         1},
    };
    for (const Case& c : cases) {
        AdManager& ads = *AdManager::instance;
        ads.Game_Resolution = c.resolution;
        // Cleared by hand because a row may leave them untouched, and the values of the row before
        // would then show through. MenuAdLinkTo is not cleared here: the portrait row expects none
        // right after a row that left two, so it relies on the reader to start that list afresh.
        ads.MgLink.clear();
        ads.MgImgLinkList.clear();
        ads.MgLinkToList.clear();
        engine::XmlDocument doc;
        ASSERT_TRUE(doc.Parse(std::string("<games>") + c.body + "</games>")) << c.what;
        std::string why;
        // The return value is not compared; the rows are judged by the fields alone, and the
        // reason for a stop appears only in the failure text.
        ReadCategoryFile(doc.Root("games"), ads, {false, "com.passengerrail.game"}, &why);
        EXPECT_EQ(ads.MenuAdLinkTo, c.targets) << c.what << " " << why;
        // Each target has its texture slot as soon as the file is read, before any picture is
        // fetched.
        EXPECT_EQ(ads.MenuAdTextures.size(), c.targets.size()) << c.what;
        EXPECT_EQ(ads.MgLink, c.mgLink) << c.what;
        EXPECT_EQ(ads.MgImgLinkList.size(), c.mgPictures) << c.what;
        EXPECT_EQ(ads.MgLinkToList.size(), c.mgLinks) << c.what;
    }
}

// A plain TEST, since ParseIntList works on its arguments alone and needs no launched scene.
TEST(ConfigValues, ListsAreWholeNumbersJoinedByUnderscores) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> values;
    };
    // An empty text is a valid empty list, but an empty part is not: "3__7" and "3_" are refused.
    // So are blanks, commas, hex and a number too large for a 32-bit int, which is refused rather
    // than wrapped.
    const Case cases[] = {
        {"3_7_12", true, {3, 7, 12}}, {"", true, {}},      {"5", true, {5}},
        {"-1_2", true, {-1, 2}},      {"3__7", false, {}}, {"3_", false, {}},
        {"3,7", false, {}},           {" 3", false, {}},   {"99999999999", false, {}},
        {"0x10", false, {}}};
    for (const Case& c : cases) {
        // The 42 tells the outcomes apart: a good text replaces it, a refused one leaves it alone.
        // For "3_" the list has to stay {42} although the 3 by itself would parse, so no half-read
        // list gets out.
        std::vector<int> out{42};
        EXPECT_EQ(ParseIntList(c.text, out), c.ok) << c.text;
        const std::vector<int> expected = c.ok ? c.values : std::vector<int>{42};
        EXPECT_EQ(out, expected) << c.text << (c.ok ? "" : ": left as it was");
    }
}
