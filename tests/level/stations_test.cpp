// The first station's doors and boarding, and the stop at every later station: the order of
// what happens, the timer held through it, passengers walking to and from the doors.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "level/level_play.h"
#include "platform/path_mover.h"
#include "platform/physics/collider.h"
#include "presentation/character_anim_selector.h"

namespace {

// Helpers look scene objects up by path at the moment of the call, so a position taken before a
// frame has to be kept in a local if a later check compares against it.
class Stations : public LevelPlay {
  protected:
    CharacterAnimSelector& Pose(const std::string& path) {
        return *Object(path).GetComponent<CharacterAnimSelector>();
    }
    engine::Vec3 Where(const std::string& path) { return Object(path).transform().position(); }
    // The path is built from coach and side, so ("Coach1", true) reads "Train/Coach1/LeftDoor".
    // The point belongs to the train and is read where the train stands now.
    engine::Vec3 DoorPoint(const char* coach, bool left) {
        return Where(std::string("Train/") + coach + (left ? "/LeftDoor" : "/RightDoor"));
    }
    // The leavers copied so far, by where they stand now.
    std::vector<engine::GameObject*> Leavers() {
        std::vector<engine::GameObject*> out;
        // The name alone is not enough: an object called "Leaver" that still hangs under a parent
        // is skipped, and just those at the scene root count. Callers tell the results apart by
        // position, not by their order in the list.
        for (auto* pose : world->FindObjectsOfType<CharacterAnimSelector>())
            if (pose->gameObject().name() == "Leaver" && !pose->gameObject().transform().parent())
                out.push_back(&pose->gameObject());
        return out;
    }

    // Watches the level frame by frame and notes each change with its time in tenths of a
    // second since the watch began ("3.0 phase 4"); changes of one frame in a fixed order.
    class Watch {
      public:
        explicit Watch(Stations& t) : t_(t) {}
        // Steps the level first and samples afterwards, so an entry carries the frame in which its
        // change became visible. The order of the calls below is the order of entries within one
        // frame, and the expected logs in the tests depend on it: moving a line here reorders
        // them.
        void Frame() {
            t_.Frame();
            ++frames_;
            Note("phase", static_cast<int>(GlobalVariables::mGameState));
            Note("timer", t_.timer->isTimmerUpdate ? 1 : 0);
            Note("doors layer", t_.Shown("Catch-LeaveTrain") ? 1 : 0);
            Note("controls", t_.Shown("GamePlayUICanvas") ? 1 : 0);
            Note("leavers", static_cast<int>(t_.Leavers().size()));
            Note("waiting shown", t_.Object("SecondPlatform/Waiting").activeSelf() ? 1 : 0);
            Note("station", t_.level->_iCurrentStationIndex);
            const std::string message = t_.TextOf("WarningText");
            // An empty text is not logged but is still remembered, so the same message shown again
            // after being cleared counts as a new one.
            if (message != message_ && !message.empty()) Add("message " + message);
            message_ = message;
            // Picks up where the previous frame stopped reading, so a call is logged once, after
            // the state changes of its frame.
            for (std::size_t i = calls_; i < t_.ads.calls.size(); ++i) Add(t_.ads.calls[i]);
            calls_ = t_.ads.calls.size();
        }
        void Run(double seconds) {
            // The small slack absorbs rounding in the summed sixtieths; without it a sum just
            // short of the target could add an extra frame.
            for (double s = 0; s < seconds - 1e-9; s += 1.0 / 60) Frame();
        }
        std::vector<std::string> log;

        // Clears the log and the clock but keeps the last seen values, message and call position,
        // so the next stretch reports changes against the state reached before it.
        void Restart() {
            log.clear();
            frames_ = 0;
        }

      private:
        void Add(const std::string& what) {
            char when[16];
            // The frame count has already been raised for the current frame, hence the minus one:
            // the first frame after a restart is 0.0, and the 181st gives 180 / 60 = 3.0.
            std::snprintf(when, sizeof when, "%.1f ", (frames_ - 1) / 60.0);
            log.push_back(when + what);
        }
        void Note(const std::string& what, int value) {
            auto it = last_.find(what);
            // The first value seen for a name is stored silently as the baseline; an entry appears
            // once a later value differs from it.
            if (it != last_.end() && it->second == value) return;
            if (it != last_.end()) Add(what + " " + std::to_string(value));
            last_[what] = value;
        }
        Stations& t_;
        std::map<std::string, int> last_;
        std::string message_;
        std::size_t calls_ = 0;
        int frames_ = 0;
    };
};

TEST_F(Stations, FirstStationDoorsBoardThenDrive) {
    EXPECT_FALSE(Shown("GamePlayUICanvas")) << "no driving controls before the drive";
    level->DoorAfterInitialCameraPos();
    EXPECT_EQ(Phase(), eGAME_STATE::StartStation);
    EXPECT_TRUE(Shown("Catch-LeaveTrain/SafeArea/DoorOpen"));
    EXPECT_FALSE(Shown("Catch-LeaveTrain/SafeArea/DoorClose")) << "closing comes later";
    EXPECT_FALSE(timer->isTimmerUpdate);

    // Kept as a copy from before the doors open, so the exact comparison further down shows that
    // this passenger did not move at all.
    const engine::Vec3 farAway = Where("FirstPlatform/FarAway");
    ASSERT_TRUE(Tap("DoorOpen"));
    EXPECT_FALSE(Shown("Catch-LeaveTrain/SafeArea/DoorOpen"));
    EXPECT_TRUE(Shown("HUD-Display"));
    EXPECT_FALSE(Object("FirstPlatform/NearLeft").GetComponent<engine::PathMover>()->IsMoving())
        << "a pacing passenger stops to board";
    Frame();
    // Walking pose for the walkers: flags cleared first, then walk and normal walk.
    for (const char* p : {"FirstPlatform/NearLeft", "FirstPlatform/NearRight"}) {
        FigureAnimator* anim = Object(p).GetComponent<FigureAnimator>();
        EXPECT_TRUE(anim->GetBool("Walk") && anim->GetBool("NormalWalk")) << p;
        EXPECT_FALSE(anim->GetBool("Idle") || anim->GetBool("Sitting")) << p;
    }
    // With the frame above, about 1.42 s have passed since the tap. Less the 0.1 s delay, the
    // walker on the right has covered roughly 2.6 of its 3 m, while the one on the left has
    // arrived.
    Run(1.4);
    // Each to the nearest door point of its own side, at 2 m/s after 0.1 s.
    EXPECT_LT(glm::length(Where("FirstPlatform/NearLeft") - DoorPoint("Coach1", true)), 0.01f);
    EXPECT_GT(glm::length(Where("FirstPlatform/NearRight") - DoorPoint("Coach2", false)), 0.1f)
        << "3 m take 1.5 s";
    Run(0.3);
    EXPECT_LT(glm::length(Where("FirstPlatform/NearRight") - DoorPoint("Coach2", false)), 0.01f);
    EXPECT_EQ(Where("FirstPlatform/FarAway"), farAway) << "no door within reach";
    EXPECT_TRUE(Object("FirstPlatform/NearLeft").GetComponent<FigureAnimator>()->GetBool("Idle"))
        << "standing once there";
    // Brings the time since the tap to about 3.07 s, just past the 3 s at which the passengers
    // vanish and the closing button appears.
    Run(1.35);
    for (const char* p :
         {"FirstPlatform/NearLeft", "FirstPlatform/NearRight", "FirstPlatform/FarAway"})
        EXPECT_FALSE(Object(p).activeSelf()) << p << ": aboard 3 s after the doors opened";
    EXPECT_TRUE(Shown("Catch-LeaveTrain/SafeArea/DoorClose")) << "3 s after opening";

    ASSERT_TRUE(Tap("DoorClose"));
    // The two runs bracket the one second between the tap and the drive: still at the station
    // after 0.9 s, driving after 1.1 s.
    Run(0.9);
    EXPECT_EQ(Phase(), eGAME_STATE::StartStation);
    Run(0.2);
    EXPECT_EQ(Phase(), eGAME_STATE::GamePlay);
    EXPECT_FALSE(Shown("Catch-LeaveTrain"));
    EXPECT_TRUE(Shown("GamePlayUICanvas"));
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeHandView);
    EXPECT_TRUE(timer->isTimmerUpdate);
}

TEST_F(Stations, BoardingByItselfWhenTheHandlerStartsWithTheLevel) {
    level->DoorAfterInitialCameraPos();
    CatchTrainHandler* doors = CatchTrainHandler::Instance();
    // The flag has to be set before Start is called by hand; neither door button is tapped in this
    // test.
    doors->boardOnStart = true;
    doors->Start();
    Run(1.1);
    EXPECT_EQ(Phase(), eGAME_STATE::GamePlay) << "driving 1 s after the level starts";
}

TEST_F(Stations, StopsInOrderWithTheTimerHeld) {
    BoardAndDrive();
    Watch watch(*this);
    // One frame records the baselines, and the restart then sets the clock so that the stop begins
    // at 0.0.
    watch.Frame();
    watch.Restart();
    StopAtStation();
    watch.Run(4.5);
    const std::vector<std::string> middle = {
        "0.0 phase 2",  // MiddleStation
        "0.0 timer 0",
        "0.0 doors layer 1",
        "0.0 controls 0",
        "0.0 leavers 2",
        "0.0 message Station Reached",
        "3.0 phase 4",  // GamePlay
        "3.0 timer 1",
        "3.0 doors layer 0",
        "3.0 controls 1",
        "3.0 waiting shown 0",  // boarded while the others got off
        "3.0 rate offer 7",     // no complete page at a middle station
        "4.0 station 1",
        "4.0 message Go Ahead for Next Station",
    };
    // The logs are compared whole, so an extra, missing or reordered change fails as well as a
    // wrong time.
    EXPECT_EQ(watch.log, middle);
    EXPECT_FALSE(Object("SecondStop").GetComponent<engine::Collider>()->enabled())
        << "the served station is retired";
    EXPECT_FALSE(Object("SecondStopBoard").activeSelf());
    EXPECT_FALSE(Object("SecondBlocker").activeSelf());

    watch.Restart();
    StopAtStation();
    watch.Run(3.5);
    // Shorter than the first list because unchanged values leave no entry: the waiting group is
    // already hidden, and the timer and controls do not come back. The leavers reach 4 because the
    // two from the first stop are still in the scene.
    const std::vector<std::string> last = {
        "0.0 phase 3",  // LastStation
        "0.0 timer 0",      "0.0 doors layer 1",           "0.0 controls 0",
        "0.0 leavers 4",    "0.0 message Station Reached",
        "3.0 phase 5",       // LevelComplete
        "3.0 rate offer 7",  // the complete page reports itself once it opens
    };
    EXPECT_EQ(watch.log, last) << "the timer stays stopped at the last station";
}

TEST_F(Stations, RateOfferAtAStopHoldsTheDeparture) {
    BoardAndDrive();
    // The offer's completion is kept back instead of being run, so the stop, normally over after 3
    // s, is still waiting after 10.
    ads.holdRate = true;
    StopAtStation();
    Run(10);
    EXPECT_EQ(Phase(), eGAME_STATE::MiddleStation);
    EXPECT_FALSE(timer->isTimmerUpdate);
    ASSERT_TRUE(ads.rateDone);
    // The phase and timer are checked with no frame in between: the departure happens inside this
    // call.
    ads.rateDone();
    EXPECT_EQ(Phase(), eGAME_STATE::GamePlay);
    EXPECT_TRUE(timer->isTimmerUpdate);
}

TEST_F(Stations, LeaversStepOffOnThePlatformSide) {
    BoardAndDrive();
    // Set after the drive has begun and before the stop, because the side decides which leavers
    // are copied when the train halts.
    level->mb_IsStationLeftSide = false;  // as the station-side zone set it
    StopAtStation();
    Frame();
    std::vector<engine::GameObject*> right = Leavers();
    ASSERT_EQ(right.size(), 1u) << "only the entry on the right";
    // The tolerance leaves room for a first step: at 2 m/s one frame covers about 0.03 m.
    EXPECT_LT(glm::length(right[0]->transform().position() - DoorPoint("Coach2", false)), 0.2f);
    // Long enough to pass the departure at 3 s and the change to the next station at 4 s, so the
    // second stop is served as a new one.
    Run(4.2);

    level->mb_IsStationLeftSide = true;
    StopAtStation();
    Frame();
    std::vector<engine::GameObject*> all = Leavers();
    ASSERT_EQ(all.size(), 3u) << "the earlier ones stay in the scene";
    engine::GameObject* near = nullptr;
    engine::GameObject* stays = nullptr;
    for (engine::GameObject* g : all) {
        // The earlier leaver from the right side is in the list too, so the two new ones are found
        // by the door they stand at.
        if (glm::length(g->transform().position() - DoorPoint("Coach1", true)) < 0.2f) near = g;
        if (glm::length(g->transform().position() - DoorPoint("Coach3", true)) < 0.2f) stays = g;
    }
    ASSERT_NE(near, nullptr);
    ASSERT_NE(stays, nullptr);
    FigureAnimator* anim = near->GetComponent<FigureAnimator>();
    EXPECT_TRUE(anim->GetBool("Walk") && anim->GetBool("NormalWalk"));
    EXPECT_TRUE(anim->GetBool("Idle")) << "a leaver's other flags are left as they were";
    // Including the frame above this is about 2.42 s, at most some 4.83 of the 5 m, so a gap must
    // remain; the further 0.2 s closes it.
    Run(2.4);
    EXPECT_GT(glm::length(near->transform().position() - Where("Ends/Near")), 0.05f)
        << "5 m take 2.5 s";
    Run(0.2);
    EXPECT_LT(glm::length(near->transform().position() - Where("Ends/Near")), 0.01f);
    EXPECT_LT(glm::length(stays->transform().position() - DoorPoint("Coach3", true)), 0.01f)
        << "an end point 1000 or more away is not walked to";
    EXPECT_FALSE(stays->GetComponent<FigureAnimator>()->GetBool("Walk"));
}

TEST_F(Stations, OneStopLevelEndsAtItsFirstStop) {
    // Set before boarding. With one stop, the station that is a middle one in the tests above is
    // now the last, and the level completes after the same 3 s.
    LevelData::Instance()->_levelInfo[0]._LevelStop = 1;
    BoardAndDrive();
    StopAtStation();
    EXPECT_EQ(Phase(), eGAME_STATE::LastStation);
    Run(3.1);
    EXPECT_EQ(Phase(), eGAME_STATE::LevelComplete);
}

}  // namespace
