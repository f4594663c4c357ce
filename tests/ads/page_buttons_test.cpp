// The small buttons the menu and the settings page carry, pressed on the real pages over the
// real start-up scene: the social-like pop-up with its like count, rating until the player
// rated, the games service's leaderboard and achievements, sharing, and the maker's pages to
// follow, each worth its coins the first time only.
#include <filesystem>

#include "director_world.h"
#include "frontend/menu_pages.h"
#include "services/platform_services.h"

namespace {
// Path of the like pop-up's panel. It ends in a slash, so a button's name is appended as it is.
const std::string kLike = "AdPopUps/LikePopUp/SafeArea/Panel/";

// Finds the button by its object's name alone, where Click needs the whole path and also checks
// that the object is active. False means no such object, no button on it, or a button that refused
// the click.
bool Press(engine::World& world, const std::string& name) {
    engine::GameObject* o = world.Find(name);
    auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
    return b && b->Click();
}
}  // namespace

// Adds the platform services and a data folder of their own to the start-up scene. The folder is
// emptied only in SetUp and TearDown, so it lasts through a world.reset() within a test and a
// second Menu() finds what the first run stored.
class PageButtonsOnTheMenu : public Director {
  protected:
    void SetUp() override {
        // The base goes first, because the folder's path is made from prefsFile by changing its
        // extension: a file run.prefs would give the folder run.data.
        Director::SetUp();
        dataDir = std::filesystem::path(prefsFile).replace_extension(".data").string();
        std::filesystem::remove_all(dataDir);
        std::filesystem::create_directories(dataDir);
    }
    void TearDown() override {
        // The folder goes last, so nothing that ends in the base's TearDown finds its files
        // already gone.
        Director::TearDown();
        std::filesystem::remove_all(dataDir);
    }
    // The menu of a returning player, online, with the real platform services behind it.
    void Menu() {
        // The services go in through the hook handed on to Launch. The lambda uses *world, so the
        // hook has to run when the world already exists.
        LaunchOnlineWithoutFiles([this] {
            PlatformServicesOptions options;
            options.dataDir = dataDir;
            options.crashHandler = false;
            InstallPlatformServices(*world, options);
        });
        Seconds(1.5);
        // A failed ASSERT returns from Menu() only; the calling test carries on after it.
        ASSERT_EQ(world->scenes().activeScene(), "GameUI");
        if (Dailyrewardscript::Obj) Dailyrewardscript::Obj->Hide();
    }
    std::string dataDir;
};

TEST_F(PageButtonsOnTheMenu, TheLikePopUpKeepsItsCountCountsItsShowingsAndMarksTheFirstLike) {
    Menu();
    ASSERT_TRUE(Press(*world, "BTN_LIKE"));
    Seconds(0.5);
    FBLikeNewHandler* like = FBLikeNewHandler::instance;
    ASSERT_NE(like, nullptr);
    ASSERT_TRUE(like->shown());
    // The count is drawn from a range, so the test checks its bounds and then holds later showings
    // to this very number.
    const int count = PrefKeys::FBLikeCount.Get();
    EXPECT_TRUE(PrefKeys::FBLikeCount.Exists());
    EXPECT_GE(count, 103);
    EXPECT_LE(count, 199);
    EXPECT_EQ(like->FBLikeCount->text, std::to_string(count)) << "the page shows the count";
    EXPECT_EQ(PrefKeys::ThisPageNavCount.Get(), 1);

    ASSERT_TRUE(Click(*world, kLike + "Close"));
    EXPECT_FALSE(like->shown());
    ASSERT_TRUE(Press(*world, "BTN_LIKE"));
    Seconds(0.5);
    EXPECT_EQ(PrefKeys::FBLikeCount.Get(), count) << "drawn once, then kept";
    EXPECT_EQ(PrefKeys::ThisPageNavCount.Get(), 2);

    EXPECT_FALSE(PrefKeys::FBlikeEvent.Exists());
    const std::size_t links = ads->openedLinks().size();
    // The pop-up stays open after a like, as the second press would otherwise find no active
    // button. Both presses share, but the mark stays at 1.
    for (int press = 0; press < 2; ++press) ASSERT_TRUE(Click(*world, kLike + "LikeBtn"));
    EXPECT_EQ(PrefKeys::FBlikeEvent.Get(), 1) << "the first like is marked";
    ASSERT_EQ(ads->openedLinks().size(), links + 2) << "each like shares";
    EXPECT_EQ(ads->openedLinks().back(), ads->ShareUrl);
}

TEST_F(PageButtonsOnTheMenu, TheRateButtonOpensTheRateOfferUntilThePlayerRated) {
    Menu();
    // This pointer belongs to the present world and is dead after world.reset(), so the second run
    // looks the button up again.
    engine::Button* rate = world->Find("BTN_RATE")->GetComponent<engine::Button>();
    ASSERT_TRUE(rate->interactable);
    ASSERT_TRUE(Press(*world, "BTN_RATE"));
    Seconds(0.5);
    ASSERT_TRUE(RatePopHandler::instance->shown());
    ASSERT_TRUE(Click(*world, "AdPopUps/RatePopUp/SafeArea/Panel/Star5"));
    ASSERT_TRUE(Click(*world, "AdPopUps/RatePopUp/SafeArea/Panel/Rate"));
    EXPECT_FALSE(RatePopHandler::instance->shown());
    // No frame runs between the rating and this check: the menu button is switched off within the
    // press itself.
    EXPECT_FALSE(rate->interactable) << "it heard the rating";
    EXPECT_FALSE(rate->Click());

    // The next run remembers.
    world.reset();
    Menu();
    EXPECT_FALSE(world->Find("BTN_RATE")->GetComponent<engine::Button>()->interactable);
}

TEST_F(PageButtonsOnTheMenu, TheLeaderboardAndAchievementsButtonsOpenTheGamesServicePages) {
    Menu();
    struct Case {
        const char* button;
        const char* page;
    };
    for (const Case& c : {Case{"BTN_LEADERBOARD", "LeaderboardPage"},
                          Case{"BTN_ACHIEVEMENT", "AchievementsPage"}}) {
        // The page must not exist beforehand, so that finding it afterwards proves the press made
        // it. Inactive objects are searched as well, so a hidden page would not slip through.
        ASSERT_EQ(world->FindIncludingInactive(c.page), nullptr) << c.button;
        ASSERT_TRUE(Press(*world, c.button));
        Seconds(0.5);
        engine::GameObject* page = world->FindIncludingInactive(c.page);
        ASSERT_NE(page, nullptr) << c.button << " opens " << c.page;
        world->Destroy(*page);
        // Gives the world a few frames to carry out the destruction before the next button is
        // tried.
        Seconds(0.1);
    }
}

TEST_F(PageButtonsOnTheMenu, TheFollowButtonsPayTheirCoinsTheFirstTimeOnlyAndShareIsFree) {
    Menu();
    UIHandler::Instance()->RequestToEnableObject(1);
    Seconds(0.5);
    struct Case {
        const char* button;
        const char* address;
        const StringPref* used;
    };
    const Case cases[] = {
        {"BTN_FACEBOOK", "https://www.facebook.com/passengerrail", &PrefKeys::FacebookUsed},
        {"BTN_YOUTUBE", "https://www.youtube.com/@passengerrail", &PrefKeys::YoutubeUsed},
        {"BTN_TWITTER", "https://twitter.com/passengerrail", &PrefKeys::TwitterUsed},
        {"BTN_INSTAGRAM", "https://www.instagram.com/passengerrail", &PrefKeys::InstagramUsed},
    };
    for (const Case& c : cases) {
        for (int press = 0; press < 2; ++press) {
            // Read anew for each press, so the first shows a gain of 100 and the second a gain of
            // 0, although the page opens both times.
            const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
            ASSERT_TRUE(Press(*world, c.button)) << c.button;
            EXPECT_EQ(ads->openedLinks().back(), c.address) << c.button;
            EXPECT_EQ(c.used->Get(), "true") << c.button;
            Seconds(2.2);
            EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), wallet + (press == 0 ? 100 : 0))
                << c.button << " press " << press + 1;
            EXPECT_EQ(CoinsClaimPopHandler::instance->shown(), press == 0) << c.button;
            // The claim has to be closed here: left open from the first press, it would fail the
            // check that the second one shows none.
            CoinsClaimPopHandler::instance->Close();
        }
    }
    const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
    ASSERT_TRUE(Press(*world, "BTN_SHARE"));
    EXPECT_EQ(ads->openedLinks().back(), ads->ShareUrl);
    // The same wait that lets the follow coins arrive, so an unchanged wallet means that no
    // payment was merely late.
    Seconds(2.2);
    EXPECT_EQ(PrefKeys::sTotalCoinsAvaliable.Get(), wallet);
}
