// The level map with the real scene: first visit, locks, stars and gates by the stored
// progress, choosing a level by touch and by keys, the gate pop-up, and the map's drag with its
// glide.
#include "front_end.h"

#include "camera/menu_cameras.h"
#include "frontend/level_selection.h"

namespace {

// Runs the level selection scene in a headless world and checks it through stored preferences,
// object state and fed input. A test first writes its progress with StoreInt, then calls Open,
// which starts a world on that file and looks up the page handler and the map camera. Tests that
// touch the map wait for the Levels state before feeding input. Both pointers belong to the
// current world, so after world.reset() they must not be used until Open has run again.
class LevelMap : public FrontEnd {
  protected:
    void Open() {
        Launch("LevelSelectionPage");
        page = LevelSelectionHandler::Instance();
        ASSERT_NE(page, nullptr);
        camera = world->FindObjectOfType<LevelSelectionCamera>();
        ASSERT_NE(camera, nullptr);
    }
    void WaitForLevels() {
        ASSERT_TRUE(RunUntil([&] { return page->mPopUpState == e_POPUP_STATE::Levels; }, 2));
    }
    LevelButtonLook* Look(int level) {
        return world->Find("Level" + std::to_string(level))->GetComponent<LevelButtonLook>();
    }
    // The point is projected through the main camera as it stands now, so it goes stale when the
    // map scrolls. Take it again before each click.
    engine::Vec2 LevelOnScreen(int level) {
        return OnScreen(world->Find("Level" + std::to_string(level))->transform().position());
    }

    LevelSelectionHandler* page = nullptr;
    LevelSelectionCamera* camera = nullptr;
};

TEST_F(LevelMap, FirstVisitOpensLevelOne) {
    Open();
    Frame();
    EXPECT_EQ(Int("UnloackedLevelsCount"), 1);
    EXPECT_FALSE(Look(1)->locked());
    for (int level = 2; level <= 30; ++level) EXPECT_TRUE(Look(level)->locked()) << level;
    // Gates stand at the first level of each block of five after the first.
    for (int gate : {6, 11, 16, 21, 26})
        EXPECT_TRUE(Shown("Gate" + std::to_string(gate))) << "as the layout has it";
}

TEST_F(LevelMap, StoredProgressDecidesLocksStarsAndGates) {
    struct Case {
        int count;
        std::vector<int> hiddenGates;
    };
    // A gate is gone once the open count reaches its number: 5 hides none, 6 hides gate 6, and 12
    // hides 6 and 11 but not 16.
    const Case cases[] = {{5, {}}, {6, {6}}, {12, {6, 11}}, {30, {6, 11, 16, 21, 26}}};
    for (const Case& c : cases) {
        StoreInt("UnloackedLevelsCount", c.count);
        StoreInt("Kivra_StarLevel1", 3);
        StoreInt("Kivra_StarLevel2", 1);
        StoreInt("StarsGainedInEachLevel1", 3);
        StoreInt("StarsGainedInEachLevel2", 1);
        Open();
        Frame();
        for (int gate : {6, 11, 16, 21, 26}) {
            const bool hidden = std::count(c.hiddenGates.begin(), c.hiddenGates.end(), gate) > 0;
            EXPECT_EQ(Shown("Gate" + std::to_string(gate)), !hidden)
                << "count " << c.count << ", gate " << gate;
        }
        EXPECT_FALSE(Look(c.count)->locked()) << c.count;
        // With all 30 open there is no next level to check, and Look dereferences what it finds
        // without a null test.
        if (c.count < 30) {
            EXPECT_TRUE(Look(c.count + 1)->locked()) << c.count;
        }
        EXPECT_EQ(Look(1)->starsShown(), 3) << "three stars show child 2";
        EXPECT_FALSE(world->FindByPath("Level1/Stars1")->activeSelf()) << "and only it";
        EXPECT_EQ(Look(2)->starsShown(), 1);
        EXPECT_EQ(Int("TotalStarsGainedInAllLevels"), 4) << "the total is worked out again";
        // The world goes before the next case writes to the same file, so its own store is no
        // longer open on it.
        world.reset();
    }
}

TEST_F(LevelMap, TouchingALevelOpensItOnlyWhenItIsOpen) {
    StoreInt("UnloackedLevelsCount", 3);
    Open();
    WaitForLevels();
    Click(LevelOnScreen(4));
    Run(0.2);
    EXPECT_EQ(Scene(), "LevelSelectionPage") << "level 4 is locked with three open";
    EXPECT_EQ(page->mPopUpState, e_POPUP_STATE::Levels);
    // A press that turns into a drag scrolls, it does not open.
    const engine::Vec2 at = LevelOnScreen(3);
    input->FeedMouseButton(engine::MouseButton::Left, true, at);
    Frame();
    // Eight steps of 10 pixels, a frame each, so the page sees the pointer move while held. The
    // release comes at the same -80 where the last step ended.
    for (int i = 1; i <= 8; ++i) {
        input->FeedMouseMove(at + engine::Vec2(-10.0f * i, 0));
        Frame();
    }
    input->FeedMouseButton(engine::MouseButton::Left, false, at + engine::Vec2(-80, 0));
    Run(0.2);
    EXPECT_EQ(Scene(), "LevelSelectionPage");
    // Lets the glide after the drag die out, so the position taken for the next click still holds
    // when the click arrives.
    Run(1);
    Click(LevelOnScreen(3));
    ASSERT_TRUE(ReachScene("LoadingPage", 0.2));
    EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "Level3");
    EXPECT_EQ(GlobalVariables::iCurrentLevel, 3);
    EXPECT_EQ(Int("CurrentLevel_Playerpref"), 3);
}

TEST_F(LevelMap, KeysStepAlongTheOpenLevelsAndEnterOpensOne) {
    StoreInt("UnloackedLevelsCount", 4);
    Open();
    WaitForLevels();
    EXPECT_EQ(page->keyboardLevel, 1);
    // Six steps from level 1 would reach 7; with four open the choice has to stop at 4.
    for (int i = 0; i < 6; ++i) Key(engine::Key::Right);
    EXPECT_EQ(page->keyboardLevel, 4) << "the keys stop at the newest open level";
    Key(engine::Key::Left);
    EXPECT_EQ(page->keyboardLevel, 3);
    EXPECT_TRUE(Look(3)->focused);
    Run(1.5);
    EXPECT_NEAR(world->Find("DragHandle")->transform().position().x,
                world->Find("Level3")->transform().position().x, 2)
        << "the map brings the chosen level into the middle";
    Key(engine::Key::Enter);
    ASSERT_TRUE(ReachScene("LoadingPage", 0.2));
    EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "Level3");
}

TEST_F(LevelMap, BackGoesThroughTheLoadingPageToTheTrainPage) {
    Open();
    WaitForLevels();
    Key(engine::Key::Escape);
    EXPECT_EQ(page->mPopUpState, e_POPUP_STATE::None) << "no more input on the way out";
    // Key has already run two frames, so the page must still be there about 0.48 s after the press
    // and gone by about 0.7 s. A change to the page's exit delay has to stay in that window.
    Run(0.45);
    EXPECT_EQ(Scene(), "LevelSelectionPage");
    ASSERT_TRUE(ReachScene("LoadingPage", 0.2));
    EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "TrainSelectionPage");
}

TEST_F(LevelMap, DragScrollsTheMapAndASwipeGlidesOut) {
    Open();
    WaitForLevels();
    engine::Transform& handle = world->Find("DragHandle")->transform();
    const float x0 = handle.position().x;
    // A press in the top tenth starts no drag.
    input->FeedMouseButton(engine::MouseButton::Left, true, {900, 40});
    Frame();
    input->FeedMouseMove({300, 40});
    Frame();
    input->FeedMouseButton(engine::MouseButton::Left, false, {300, 40});
    Run(0.3);
    EXPECT_NEAR(handle.position().x, x0, 1e-3f);

    // A swipe to the left moves the map's camera to the right, and on after the release.
    input->FeedMouseButton(engine::MouseButton::Left, true, {1000, 500});
    Frame();
    // Six steps of 60 pixels end at x = 640, where the button is released, so the release itself
    // adds no movement.
    for (int i = 1; i <= 6; ++i) {
        input->FeedMouseMove({1000.0f - 60 * i, 500});
        Frame();
    }
    const float atRelease = handle.position().x;
    EXPECT_GT(atRelease, x0 + 10);
    input->FeedMouseButton(engine::MouseButton::Left, false, {640, 500});
    // The frame that handles the release is left out of the samples; halving is checked from the
    // frames after it.
    Frame();
    std::vector<float> glide;
    for (int i = 0; i < 8; ++i) {
        Frame();
        glide.push_back(camera->offset);
    }
    EXPECT_GT(handle.position().x, atRelease) << "it glides on";
    for (std::size_t i = 1; i < glide.size(); ++i)
        EXPECT_NEAR(glide[i], glide[i - 1] / 2, 1e-6f) << "halving each frame";
    Run(2);
    EXPECT_LT(std::fabs(camera->offset), 1e-4f);

    // Far past the end, the handle is pulled back inside.
    for (int swipe = 0; swipe < 12; ++swipe) {
        input->FeedMouseButton(engine::MouseButton::Left, true, {1200, 500});
        Frame();
        input->FeedMouseMove({100, 500});
        Frame();
        input->FeedMouseButton(engine::MouseButton::Left, false, {100, 500});
        Run(0.3);
    }
    Run(3);
    EXPECT_NEAR(handle.position().x, camera->RightLimit, 1.0f);
}

TEST_F(LevelMap, GatePopUpOpensTheNextBlockWithStarsOrCoins) {
    struct Case {
        const char* what;
        int stars, coins;
        const char* button;
        int countAfter, coinsAfter;
        bool stillOpen;
    };
    // Read from the game's own values, so the cases follow when a price changes: one below the
    // need, exactly the need, or 5 coins above it, which must leave 5.
    const int needStars = GlobalVariables::iRequiredStarsForLevel6;
    const int needCoins = GlobalVariables::iRequiredCoinsForLevel6;
    const Case cases[] = {
        {"too few stars: stays", needStars - 1, 0, "UnlockUsingStars", 5, 0, true},
        {"enough stars: opens, none spent", needStars, 0, "UnlockUsingStars", 6, 0, false},
        {"too few coins: closes, nothing taken", 0, needCoins - 1, "UnlockUsingCoins", 5,
         needCoins - 1, false},
        {"enough coins: opens and pays", 0, needCoins + 5, "UnlockUsingCoins", 6, 5, false},
    };
    for (const Case& c : cases) {
        StoreInt("UnloackedLevelsCount", 5);
        StoreInt("NextLevelToUnlock", 6);  // a pending block
        StoreInt("sTotalCoinsAvaliable", c.coins);
        // The whole star balance sits on level 1's key, and the pop-up must show it as "Ava". The
        // same pop-up state is awaited for the coin cases, as both buttons are on it.
        StoreInt("StarsGainedInEachLevel1", c.stars);
        Open();
        ASSERT_TRUE(
            RunUntil([&] { return page->mPopUpState == e_POPUP_STATE::UnlockUsingStarsPopUp; }, 2))
            << c.what;
        EXPECT_TRUE(Shown("UnlockPopUp"));
        const std::string reqStars = world->FindByPath("UnlockPopUp/SafeArea/Panel/StarsWell/Text")
                                         ->GetComponent<engine::Text>()
                                         ->text;
        EXPECT_EQ(reqStars,
                  "Req : " + std::to_string(needStars) + "\nAva : " + std::to_string(c.stars));
        ASSERT_TRUE(PressWhenShown(c.button)) << c.what;
        Run(0.1);
        EXPECT_EQ(Int("UnloackedLevelsCount"), c.countAfter) << c.what;
        EXPECT_EQ(Int("sTotalCoinsAvaliable"), c.coinsAfter) << c.what;
        EXPECT_EQ(Shown("UnlockPopUp"), c.stillOpen) << c.what;
        world.reset();
        // Removed only after the world and its store are gone. The next case then starts without
        // the count, coins or other values this one left behind.
        std::filesystem::remove(prefsFile);
    }
}

}  // namespace
