// The train page on a real store: what a fresh player sees, the arrows at the ends of the list,
// the camera's touch pause and drag bounds, the gift, the keys, and the reward-train picker.
#include "front_end.h"

#include "camera/menu_cameras.h"
#include "core/game_manager.h"
#include "frontend/reward_video.h"
#include "frontend/train_selection.h"

namespace {

// Fixture for the train page. The two pointers are null until Open has run, and they belong to the
// scene that Open loaded, so a test that loads the scene again must fetch them anew before using
// them.
class TrainPage : public FrontEnd {
  protected:
    // Goes through the menu first, then swaps in the train scene and runs a frame before looking
    // up the page. Stored values and globals that the page depends on are set before this call. It
    // returns void because ASSERT_NE needs that.
    void Open() {
        Launch("GameUI");
        Frame();
        world->scenes().LoadSceneNow("TrainSelectionPage");
        Frame();
        page = TrainSelectionHandler::Instance();
        ASSERT_NE(page, nullptr);
        camera = world->FindObjectOfType<TrainSelectionCamera>();
        ASSERT_NE(camera, nullptr);
    }
    // Longer than the one second for which a train change holds the camera touch, so the touch is
    // on again afterwards.
    void Settle() { Run(1.2); }
    int Train() const { return GlobalVariables::i_CurrentTrainSelected; }

    TrainSelectionHandler* page = nullptr;
    TrainSelectionCamera* camera = nullptr;
};

TEST_F(TrainPage, FreshPlayerSeesTheFirstTrainReadyToDrive) {
    Open();
    Settle();
    EXPECT_EQ(Train(), 0);
    EXPECT_TRUE(Shown("BTN_PLAY"));
    EXPECT_FALSE(Shown("BTN_BUY"));
    EXPECT_FALSE(Shown("TEX_LOCK"));
    EXPECT_FALSE(Shown("BTN_LEFT_ARROW"));
    EXPECT_TRUE(Shown("BTN_RIGHT_ARROW"));
    EXPECT_TRUE(Shown("GiftBox")) << "the gift is offered until it is claimed";
    EXPECT_EQ(world->Find("Name")->GetComponent<engine::Text>()->text, "Scarlet Runner");
}

TEST_F(TrainPage, ArrowsStopAtTheEndsAndEveryChangeHoldsTheCameraTouchForASecond) {
    StoreInt("sTotalCoinsAvaliable", 0);
    Open();
    ASSERT_TRUE(PressWhenShown("Closeclaim"));
    Settle();
    ASSERT_TRUE(page->mb_IsCameraRotationEnable);
    // Called directly, since the left arrow is hidden on the first train and could not be pressed.
    page->OnClickComplete("BTN_LEFT_ARROW");  // on the first train: stays, still refreshes
    EXPECT_EQ(Train(), 0);
    EXPECT_FALSE(page->mb_IsCameraRotationEnable);
    // The two waits bracket the second: still held at 0.9 s, free again at 1.1 s.
    Run(0.9);
    EXPECT_FALSE(page->mb_IsCameraRotationEnable);
    Run(0.2);
    EXPECT_TRUE(page->mb_IsCameraRotationEnable);

    // From train 0 it takes 24 steps to reach the last one; the six calls left over must change
    // nothing.
    for (int i = 0; i < 30; ++i) page->OnClickComplete("BTN_RIGHT_ARROW");
    EXPECT_EQ(Train(), 24) << "the last train keeps the right arrow from going further";
    Settle();
    EXPECT_FALSE(Shown("BTN_RIGHT_ARROW"));
    EXPECT_TRUE(Shown("BTN_LEFT_ARROW"));
    EXPECT_TRUE(Shown("BTN_BUY"));
    EXPECT_TRUE(Shown("TEX_LOCK"));
    // The camera glided to the last train's anchor.
    Run(2);
    const SelectionTrainScript* last = page->_selectionTrainScrs.back();
    EXPECT_LT(
        glm::length(camera->transform().position() - last->TrainFrontViewCameraPos->position()),
        1.0f);
}

TEST_F(TrainPage, KeysAndGamepadChooseATrainAndDriveIt) {
    // With this false, Play would open the race page inside the same scene, and LoadingPage would
    // not be reached.
    GlobalVariables::isSinglePlayerMode = true;  // the career, from the mode page
    Open();
    ASSERT_TRUE(PressWhenShown("Closeclaim"));
    Settle();
    Key(engine::Key::Right);  // the page's arrow key, not a focus move
    Run(0.4);
    EXPECT_EQ(Train(), 1);
    input->FeedGamepadConnected(0);
    // Press and release each need their own frame, or the button would be up again before a frame
    // saw it down.
    input->FeedGamepadButton(0, engine::GamepadButton::LeftShoulder, true);
    Frame();
    input->FeedGamepadButton(0, engine::GamepadButton::LeftShoulder, false);
    Run(0.4);
    EXPECT_EQ(Train(), 0);
    Settle();
    Key(engine::Key::Down);  // shows the focus, on Drive
    ASSERT_NE(ui->focused(), nullptr);
    EXPECT_EQ(ui->focused()->name(), "BTN_PLAY");
    Key(engine::Key::Enter);
    ASSERT_TRUE(ReachScene("LoadingPage", 1)) << "Enter drove the shown train";
    EXPECT_EQ(GlobalVariables::sSceneToBeLoaded, "LevelSelectionPage");
}

TEST_F(TrainPage, GiftTrainIsOpenedWhetherOrNotTheVideoIsWatched) {
    Open();
    Settle();
    ASSERT_TRUE(PressWhenShown("Claimtrain"));
    Run(0.4);
    // The first five characters hold the flags of the first three trains: 0 open, 1 closed, 2 just
    // opened by the gift. Checked while the video is still up, so the opening cannot depend on how
    // the video ends.
    EXPECT_EQ(String("TRAINS").substr(0, 5), "1#0#1");
    EXPECT_EQ(String("UnlockTrain3"), "true");
    EXPECT_FALSE(Shown("GiftBox"));
    ASSERT_NE(RewardVideoStandIn::Instance(), nullptr) << "the video plays over the page";
    ASSERT_TRUE(PressWhenShown("CloseVideo"));  // skipped: the train stays opened
    EXPECT_EQ(String("TRAINS").substr(0, 5), "1#0#1");
    // Claimed once: the next visit does not offer it again.
    world->scenes().LoadSceneNow("TrainSelectionPage");
    Settle();
    EXPECT_FALSE(Shown("GiftBox"));
}

TEST_F(TrainPage, BackLeadsToTheMainMenu) {
    // Starts at the mode page's index, so the 0 checked below must have been written by the way
    // back.
    GlobalVariables::iMenuEnableIndex = 3;
    Open();
    ASSERT_TRUE(PressWhenShown("Closeclaim"));
    Settle();
    Key(engine::Key::Escape);
    ASSERT_TRUE(ReachScene("GameUI", 1));
    EXPECT_EQ(GlobalVariables::iMenuEnableIndex, 0);
    Frame();
    EXPECT_TRUE(Shown("MainMenuPage"));
}

TEST_F(TrainPage, CameraDragStaysInsideItsBoundsAndStartsOnlyInTheMiddle) {
    Open();
    ASSERT_TRUE(PressWhenShown("Closeclaim"));
    Settle();
    engine::Transform* anchor = page->_selectionTrainScrs[0]->TrainFrontViewCameraPos;
    const engine::Vec3 start = anchor->localPosition();
    // Moves in ten equal steps with a frame after each, so the page follows a path instead of one
    // jump: 500 to 550 goes 5 pixels a frame. The frame after the press lets the page judge the
    // starting point before anything moves.
    auto drag = [&](engine::Vec2 from, engine::Vec2 to) {
        input->FeedMouseButton(engine::MouseButton::Left, true, from);
        Frame();
        for (int i = 1; i <= 10; ++i) {
            input->FeedMouseMove(from + (to - from) * (i / 10.0f));
            Frame();
        }
        input->FeedMouseButton(engine::MouseButton::Left, false, to);
        Frame();
    };
    struct Case {
        const char* what;
        engine::Vec2 from, to;
        engine::Vec3 expected;
    };
    // The cases share one anchor and build on each other, so their order matters. 50 pixels give x
    // + 1; the next 800 would add 16 but stop at start + 2, counted from the start and not from
    // the last drag. The two vertical drags keep that x. Upwards the limit is 0 itself, not an
    // offset from the start height.
    const Case cases[] = {
        {"in the outer eighth: nothing", {60, 360}, {600, 360}, start},
        {"in the top tenth: nothing", {640, 30}, {640, 400}, start},
        {"right: x grows by a fiftieth of the pixels",
         {500, 400},
         {550, 400},
         start + engine::Vec3(1, 0, 0)},
        {"far right: 2 m at most", {300, 400}, {1100, 400}, start + engine::Vec3(2, 0, 0)},
        {"far down: the start height + 3 at most",
         {640, 100},
         {640, 640},
         {start.x + 2, start.y + 3, start.z}},
        {"far up: not below 0", {640, 640}, {640, 100}, {start.x + 2, 0, start.z}},
    };
    for (const Case& c : cases) {
        drag(c.from, c.to);
        EXPECT_NEAR(anchor->localPosition().x, c.expected.x, 1e-3f) << c.what;
        EXPECT_NEAR(anchor->localPosition().y, c.expected.y, 1e-3f) << c.what;
        EXPECT_NEAR(anchor->localPosition().z, c.expected.z, 1e-3f) << c.what;
    }
    // A neighbour shown puts the dragged anchor back.
    page->OnClickComplete("BTN_RIGHT_ARROW");
    // The anchor is still train 0's, left at x + 2 and height 0 by the last drag, though train 1
    // is now shown.
    Run(0.1);
    EXPECT_NEAR(glm::length(anchor->localPosition() - start), 0, 1e-4f);
}

TEST_F(TrainPage, RewardTrainPickerStopsAtTheLastTrain) {
    Open();
    auto& picker = world->CreateGameObject("Offer").AddComponent<VideoRewardCars>();
    // One flag per train in the list, 1 for owned; from and shows are the picker's index, counted
    // from 0, before and after the call.
    struct Case {
        const char* trains;
        int from;
        bool offer;
        int shows;
    };
    // Kept in a named string because the case stores only the pointer from c_str, which must stay
    // valid through the loop.
    const std::string all = "1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1";
    // The search starts at the given index itself and goes forward to the first 0. In the first
    // case train 1 is owned, so it moves to 2; in the second train 1 is free to offer and it
    // stays. The last case has train 1 unowned but starts at 2, and the search does not turn back,
    // so it ends at 24 without an offer.
    const Case cases[] = {
        {"1#1#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0", 1, true, 2},
        {"1#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0#0", 1, true, 1},
        {"1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#0", 3, true, 24},
        // Every later train owned: the picker used to run past the list; now there is no offer.
        {all.c_str(), 1, false, 24},
        {"1#0#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1#1", 2, false, 24},
    };
    for (const Case& c : cases) {
        prefs().SetString("TRAINS", c.trains);
        // Set anew for each case, because ShowRewardCar moves the index.
        picker.carToShow = c.from;
        EXPECT_EQ(picker.ShowRewardCar(), c.offer) << c.trains << " from " << c.from;
        EXPECT_EQ(picker.carToShow, c.shows) << c.trains << " from " << c.from;
    }
}

}  // namespace
