// The framework's pop-ups as one list, on the real start-up scene and the menu it hands over
// to: which are open, closing them all (the rate offer through its own close), what the
// loading page leaves behind.
#include "director_world.h"
#include "frontend/menu_pages.h"

namespace {
std::vector<std::string> Names(const std::vector<engine::GameObject*>& objects) {
    std::vector<std::string> names;
    for (const engine::GameObject* o : objects) names.push_back(o ? o->name() : "");
    return names;
}
}  // namespace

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
    ads->CurrentMenuAdIndex = 0;
    MenuAdPageHandler::instance->Open();
    Seconds(1.5);
    ASSERT_TRUE(MenuAdPageHandler::instance->shown());
    EXPECT_FALSE(ads->Checkanyactivepopupmethod());

    ads->RatingPopInLevels = {4};
    int rated = 0;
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
    Frames(2);
    ASSERT_EQ(world->scenes().activeScene(), "LoadingPage");
    EXPECT_FALSE(ads->Checkanyactivepopupmethod());
    EXPECT_EQ(rated, 0) << "its caller went with the menu";
    EXPECT_FALSE(static_cast<bool>(ads->RateSuccessEvent));
}
