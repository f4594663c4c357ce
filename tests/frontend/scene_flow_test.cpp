// The scene chain: the start-up hand-over, the loading page's bar and its failures, the menu's
// page switcher, sky and back key, and the exit pop-up that asks before the game quits.
#include "front_end.h"

#include "camera/menu_cameras.h"
#include "frontend/menu_pages.h"
#include "frontend/scene_flow.h"
#include "platform/render/environment.h"

namespace {

// The ad director's start-up wait as a test sets it.
class Awaiting : public AdDirectorHooks {
  public:
    double until = 0;  // game seconds; < 0 for ever
    engine::World* world = nullptr;
    bool AwaitingBeforeMenu() const override {
        return until < 0 || (world && world->time().time < until);
    }
};

TEST_F(FrontEnd, StartUpOpensTheMenuWhenNothingIsAwaitedAtTheLatestAfterEightSeconds) {
    struct Case {
        const char* what;
        double awaitedUntil;  // 0: nothing awaited
        double opensBy;
    };
    const Case cases[] = {
        {"nothing awaited", 0, 0.05}, {"awaited for 3 s", 3, 3.1}, {"awaited for ever", -1, 8.1}};
    // A returning player: the first start's welcome page is behind them.
    StoreString("IsGotWelcomeGift", "true");
    for (const Case& c : cases) {
        Launch("");
        Awaiting hooks;
        hooks.world = world.get();
        hooks.until = c.awaitedUntil;
        world->scenes().LoadSceneNow("Startup");
        // Over the ad director the scene made, before its first frame.
        AdDirectorHooks::Install(&hooks);
        const double start = world->time().time;
        ASSERT_TRUE(ReachScene("GameUI", 10)) << c.what;
        const double opened = world->time().time - start;
        EXPECT_LE(opened, c.opensBy) << c.what;
        EXPECT_GE(opened, c.opensBy - 0.2) << c.what;
        AdDirectorHooks::Install(nullptr);
        world.reset();
    }
    engine::PreferenceStore store;
    ASSERT_TRUE(store.Open(prefsFile));
    EXPECT_EQ(store.GetInt("SessionCount"), 3) << "every start is counted";
}

// Reads the bar after each frame's updates, as it is drawn; kept across the scene change.
struct BarProbe : engine::Component {
    std::vector<std::pair<double, float>>* seen = nullptr;
    double start = 0;
    void LateUpdate() override {
        if (LoadingPage* page = LoadingPage::Instance(); page && seen)
            seen->emplace_back(world().time().time - start, page->progressShown());
    }
};

TEST_F(FrontEnd, LoadingBarStaysEmptyForTwoSecondsThenFollowsTheLoad) {
    Launch("GameUI");
    GlobalVariables::sSceneToBeLoaded = "LevelSelectionPage";
    world->scenes().LoadScene("LoadingPage");
    ASSERT_TRUE(ReachScene("LoadingPage", 0.1));
    std::vector<std::pair<double, float>> bar;
    engine::GameObject& probeObject = world->CreateGameObject("BarProbe");
    world->DontDestroyOnLoad(probeObject);
    auto& probe = probeObject.AddComponent<BarProbe>();
    probe.seen = &bar;
    probe.start = world->time().time;
    ASSERT_TRUE(ReachScene("LevelSelectionPage", 10));
    ASSERT_FALSE(bar.empty());
    bool loadingSeen = false;
    for (auto [t, fill] : bar) {
        if (t < 1.99) {
            EXPECT_EQ(fill, 0) << "at " << t << " s";
        }
        if (t > 2.01) {
            EXPECT_GE(fill, 0.1f) << "at " << t << " s";
            loadingSeen = true;
        }
        EXPECT_LE(fill, 1.0f);
    }
    EXPECT_TRUE(loadingSeen) << "the bar showed the load before the scene took over";
    EXPECT_GE(bar.back().first, 2.0);
}

TEST_F(FrontEnd, LoadingPageSaysWhatCouldNotBeOpenedAndCarriesOn) {
    // The game's content with one level's file missing: in the build list, but not there.
    namespace fs = std::filesystem;
    const fs::path content = fs::path(PR_TEST_BINARY_DIR) / "front_end" / "content_without_level29";
    fs::remove_all(content);
    fs::create_directories(content / "scenes");
    for (const auto& entry : fs::directory_iterator(PR_CONTENT_DIR))
        if (entry.is_directory() && entry.path().filename() != "scenes")
            fs::create_directory_symlink(entry.path(), content / entry.path().filename());
        else if (!entry.is_directory())
            fs::create_symlink(entry.path(), content / entry.path().filename());
    for (const auto& entry : fs::directory_iterator(fs::path(PR_CONTENT_DIR) / "scenes"))
        if (entry.path().filename() != "Level29.json")
            fs::create_symlink(entry.path(), content / "scenes" / entry.path().filename());
    contentDir = content.string();
    Launch("GameUI");
    GlobalVariables::sSceneToBeLoaded = "Level29";
    world->scenes().LoadScene("LoadingPage");
    ASSERT_TRUE(ReachScene("LoadingPage", 0.1));
    Run(2.5);
    const std::string said = world->Find("Message")->GetComponent<engine::Text>()->text;
    EXPECT_NE(said.find("Level29"), std::string::npos) << said;
    EXPECT_NE(said.find("Level29.json"), std::string::npos) << "the file is named: " << said;
    ASSERT_TRUE(ReachScene("TrainSelectionPage", 5)) << "on to where the player can go on";

    // Nothing to load: the page waits with an empty bar.
    GlobalVariables::sSceneToBeLoaded = "";
    world->scenes().LoadScene("LoadingPage");
    Run(4);
    EXPECT_EQ(Scene(), "LoadingPage");
    EXPECT_EQ(LoadingPage::Instance()->progressShown(), 0);
}

TEST_F(FrontEnd, PageSwitcherShowsOnePageAndRemembersThePreviousOne) {
    GlobalVariables::iMenuEnableIndex = 3;  // as the race leaves the menu
    Launch("GameUI");
    Frame();
    UIHandler* pages = UIHandler::Instance();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentPage, 3);
    EXPECT_TRUE(Shown("ModePage"));
    EXPECT_FALSE(Shown("MainMenuPage"));
    struct Step {
        int show;
        int current, previous;
        bool menu, settings, mode;
    };
    const Step steps[] = {{1, 1, 3, false, true, false},
                          {1, 1, 1, false, true, false},   // the same page again
                          {7, 7, 1, false, false, false},  // no such page: all hidden
                          {0, 0, 7, true, false, false}};
    for (const Step& s : steps) {
        pages->RequestToEnableObject(s.show);
        EXPECT_EQ(pages->currentPage, s.current);
        EXPECT_EQ(pages->previousPage, s.previous);
        EXPECT_EQ(Shown("MainMenuPage"), s.menu) << s.show;
        EXPECT_EQ(Shown("SettingsPage"), s.settings) << s.show;
        EXPECT_EQ(Shown("ModePage"), s.mode) << s.show;
    }
}

TEST_F(FrontEnd, MenuSkyIsOneOfTheFirstTwoAsLikelyAndRepeatsWithTheSeed) {
    Launch("GameUI");
    std::vector<int> skies;
    for (int start = 0; start < 40; ++start) {
        world->scenes().LoadSceneNow("GameUI");
        Frame();
        skies.push_back(UIHandler::Instance()->skyShown);
    }
    const int evenings = static_cast<int>(std::count(skies.begin(), skies.end(), 1));
    const int mornings = static_cast<int>(std::count(skies.begin(), skies.end(), 0));
    EXPECT_EQ(mornings + evenings, 40) << "no entry beyond the second";
    EXPECT_GT(evenings, 8);
    EXPECT_GT(mornings, 8);
    // The sky's colours reach the scene's lighting.
    const auto* lighting = world->Find("Lighting")->GetComponent<engine::RenderSettings>();
    const auto* chosen = world->FindIncludingInactive(skies.back() ? "SkyEvening" : "SkyMorning")
                             ->GetComponent<engine::RenderSettings>();
    EXPECT_EQ(lighting->skyHorizon.r, chosen->skyHorizon.r);

    // The same seed, the same skies.
    const std::vector<int> first = skies;
    world.reset();
    Launch("GameUI");
    skies.clear();
    for (int start = 0; start < 40; ++start) {
        world->scenes().LoadSceneNow("GameUI");
        Frame();
        skies.push_back(UIHandler::Instance()->skyShown);
    }
    EXPECT_EQ(skies, first);
}

TEST_F(FrontEnd, BackKeyStepsBackAndTheGameQuitsOnlyWhenAsked) {
    Launch("GameUI");
    Run(0.5);
    UIHandler* pages = UIHandler::Instance();
    // Settings, then the back key to the main menu.
    ASSERT_TRUE(PressWhenShown("BTN_SETTING"));
    ASSERT_TRUE(RunUntil([&] { return pages->currentPage == 1; }, 1));
    Run(0.5);
    Key(engine::Key::Escape);
    ASSERT_TRUE(RunUntil([&] { return pages->currentPage == 0; }, 1)) << "Escape steps back";
    // The mode page, and gamepad B back.
    ASSERT_TRUE(PressWhenShown("BTN_PLAY"));
    ASSERT_TRUE(RunUntil([&] { return pages->currentPage == 3; }, 1));
    Run(0.5);
    input->FeedGamepadConnected(0);
    input->FeedGamepadButton(0, engine::GamepadButton::B, true);
    Frame();
    input->FeedGamepadButton(0, engine::GamepadButton::B, false);
    ASSERT_TRUE(RunUntil([&] { return pages->currentPage == 0; }, 1)) << "B steps back";

    // On the main menu the back key asks; again, and the player stays.
    Run(0.5);
    Key(engine::Key::AndroidBack);
    ASSERT_TRUE(RunUntil([&] { return Shown("ExitPopUp"); }, 1));
    EXPECT_FALSE(world->quitRequested()) << "one press never quits";
    Run(1);
    Key(engine::Key::Escape);
    EXPECT_FALSE(Shown("ExitPopUp"));
    EXPECT_FALSE(world->quitRequested());
    // Enter on the pop-up presses the focused "Stay"; only Yes quits.
    Key(engine::Key::Escape);
    ASSERT_TRUE(RunUntil([&] { return Shown("ExitPopUp"); }, 1));
    Run(1);
    Key(engine::Key::Enter);
    EXPECT_FALSE(world->quitRequested()) << "Enter alone keeps playing";
    Key(engine::Key::Escape);
    ASSERT_TRUE(RunUntil([&] { return Shown("ExitPopUp"); }, 1));
    Run(1);
    Key(engine::Key::Left);  // shows the focus on Stay
    Key(engine::Key::Left);  // to Quit
    EXPECT_EQ(ui->focused()->name(), "YesBtn");
    Key(engine::Key::Enter);
    EXPECT_TRUE(world->quitRequested());
}

TEST_F(FrontEnd, SoundSwitchFollowsTheStoredSetting) {
    StoreInt("CheckForSounds", 1);
    Launch("GameUI");
    Run(0.5);
    ASSERT_TRUE(PressWhenShown("BTN_SETTING"));
    Run(0.5);
    auto* picture = world->Find("BTN_SOUND")->GetComponent<engine::Image>();
    EXPECT_EQ(picture->sprite, "fa-volume-off") << "sound stored off shows the off picture";
    ASSERT_TRUE(PressWhenShown("BTN_SOUND"));
    Run(0.3);
    EXPECT_EQ(Int("CheckForSounds"), 0);
    EXPECT_EQ(picture->sprite, "fa-volume-up");
    Key(engine::Key::M);  // the switch's own key
    Run(0.3);
    EXPECT_EQ(Int("CheckForSounds"), 1);
    EXPECT_EQ(picture->sprite, "fa-volume-off");
}

// Both modes go through the train page; its Play leads the career to the level map (through
// the loading page) and the race to the race page, which leads into the race or back.
TEST_F(FrontEnd, ModePageLeadsThroughTheTrainPageToTheMapOrTheRace) {
    struct Case {
        const char* press;
        const char* raceScene;  // the scene the race button and the train page open
        const char* reached;    // from the mode page
        bool notice;
        bool singlePlayer;
        const char* afterPlay;   // from the train page's Play
        const char* onRacePage;  // the race page's button pressed, in the race
    };
    const Case cases[] = {
        {"BTN_ENDLESS", "Multiplayer_Scenes", "TrainSelectionPage", false, true, "LoadingPage",
         nullptr},
        {"BTN_MULTIPLAYER", "Multiplayer_Scenes", "TrainSelectionPage", false, false,
         "Multiplayer_Scenes", "BTN_1"},
        {"BTN_MULTIPLAYER", "Multiplayer_Scenes", "TrainSelectionPage", false, false, "GameUI",
         "BTN_BACK"},
        // A game without the race's scene says so on the page and stays.
        {"BTN_MULTIPLAYER", "Multiplayer_Missing", "GameUI", true, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.press) + " with " + c.raceScene);
        world.reset();
        GlobalVariables::RestoreStartValues();
        StoreInt("sTotalCoinsAvaliable", 320);
        Launch("GameUI");
        Run(0.5);
        ASSERT_TRUE(PressWhenShown("BTN_PLAY"));
        Run(0.5);
        EXPECT_EQ(world->Find("ModePage")
                      ->transform()
                      .Find("SafeArea/CoinPill/Coins")
                      ->gameObject()
                      .GetComponent<engine::Text>()
                      ->text,
                  "320");
        ModeSelectionHandler::Instance()->raceScene = c.raceScene;
        ASSERT_TRUE(PressWhenShown(c.press));
        Run(0.15 + 0.2);
        EXPECT_EQ(Scene(), "GameUI") << "the click wait and 0.3 s first";
        if (std::string(c.reached) != "GameUI") {
            ASSERT_TRUE(ReachScene(c.reached, 0.3));
        }
        Run(0.6);
        EXPECT_EQ(Scene(), c.reached);
        EXPECT_EQ(Shown("RaceNotice"), c.notice);
        EXPECT_EQ(GlobalVariables::isSinglePlayerMode, c.singlePlayer);
        if (!c.afterPlay) continue;
        // A new player's gift may come first (the train page's own tests hold it).
        if (PressWhenShown("Claimtrain", 3)) {
            ASSERT_TRUE(RunUntil([&] { return !Shown("Claimtrain"); }, 30));
        }
        ASSERT_TRUE(PressWhenShown("BTN_PLAY", 5));
        if (c.onRacePage) {
            ASSERT_TRUE(RunUntil([&] { return Shown("RaceSelectPage"); }, 1));
            EXPECT_EQ(Scene(), "TrainSelectionPage");
            EXPECT_EQ(world->FindByPath("RaceSelectPage/SafeArea/Panel/Wallet/Coins")
                          ->GetComponent<engine::Text>()
                          ->text,
                      "320");
            Run(0.8);  // the page comes in
            // Its back button shares the train page's name: the back key presses the one in
            // front.
            if (std::string(c.onRacePage) == "BTN_BACK")
                Key(engine::Key::Escape);
            else
                ASSERT_TRUE(PressWhenShown(c.onRacePage, 2));
        }
        ASSERT_TRUE(ReachScene(c.afterPlay, 2));
        // Back from the race page is the play page of the menu.
        if (std::string(c.afterPlay) == "GameUI") {
            Run(0.6);
            EXPECT_TRUE(Shown("ModePage"));
        }
    }
}

TEST_F(FrontEnd, MenuTrainSetsOffWhenTheCameraHasArrived) {
    Launch("GameUI");
    auto* driver = world->Find("MenuTrainDriver")->GetComponent<MenuTrainMovement>();
    auto* camera = world->Find("Main Camera")->GetComponent<MenuPageCamera>();
    engine::Transform& train = world->FindByPath("MenuTrain/Engine")->transform();
    const engine::Vec3 at = train.position();
    Run(3.3);
    EXPECT_FALSE(driver->enabled()) << "the train waits for the camera's opening move";
    EXPECT_FALSE(camera->isStartMovement);
    EXPECT_LT(glm::length(train.position() - at), 0.5f);
    Run(0.4);
    EXPECT_TRUE(camera->isStartMovement);
    EXPECT_TRUE(driver->enabled());
    Run(15);
    EXPECT_GT(driver->m_fTrainSpeed, 5);
    EXPECT_GT(glm::length(train.position() - at), 20);
    // The camera rides with it.
    const engine::Transform& view = world->FindIncludingInactive("MenuView")->transform();
    EXPECT_LT(glm::length(world->Find("Main Camera")->transform().position() - view.position()),
              1e-3f);
}

}  // namespace
