// The in-level camera rig in a small level: a level controller, a train carrying the view
// anchors, three opening viewpoints and the rig with its camera.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "camera/camera_smooth_follow.h"
#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "platform/input.h"
#include "platform/render/camera.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// Drives the camera rig frame by frame and checks which anchor it targets, where the camera ends
// up and how touches turn it. RigWorld builds the level; a test usually calls Drive to skip the
// opening flight, then acts through the level controller or feeds touches, steps the world and
// reads the rig's fields. The view and game state live in GlobalVariables, shared by the whole
// process, so a new RigWorld resets them first. Choosing a view takes two steps in order: set
// mCameraMode, then call SetTargetForCameraToFollow, which reads it.
constexpr float kFrame = 0.125f;  // exact in binary, so 8 frames are exactly a second

// Owns the world and keeps plain pointers to the objects in it, which stay usable as long as the
// RigWorld does. Tests that need a fresh camera for each row build a new one inside their loop.
class RigWorld {
  public:
    RigWorld() {
        // The statics still hold the view and state of the previous RigWorld, and the opening
        // flight test relies on starting in InitialDelay.
        GlobalVariables::RestoreStartValues();
        world.MakeActive();
        // The touch tests give their positions in pixels of this size, so their rows have to
        // change along with it.
        world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({1280, 720});
        input = &world.Provide(std::make_unique<engine::InputSystem>());
        level = &world.CreateGameObject("GameController").AddComponent<GamePlayManager>();

        engine::GameObject& trainObject = world.CreateGameObject("Train");
        // The anchors are children of the train, so their world positions are their offsets plus
        // 100 along Z: TrainFrontView at (4, 3, 20) stands at (4, 3, 120).
        trainObject.transform().SetPosition({0, 0, 100});
        train = &trainObject.AddComponent<TrainMovementScript>();
        for (const char* name : {"DriverView", "FreeHandDriverView", "FreeDoorView",
                                 "TrainFullView", "TrainFrontView"}) {
            engine::GameObject& a = world.CreateGameObject(name, &trainObject);
            a.transform().SetLocalPosition(AnchorOffset(name));
            train->cameraPositions.push_back(&a.transform());
        }
        // Pos1, Pos2 and Pos3 stand at x = 100, 200 and 300, so the flight test can tell from x
        // alone which viewpoint the camera is at.
        for (int i = 1; i <= 3; ++i)
            world.CreateGameObject("Pos" + std::to_string(i))
                .transform()
                .SetPosition({100.0f * i, 20, 0});

        engine::GameObject& rigObject = world.CreateGameObject("CameraRig");
        rig = &rigObject.AddComponent<CameraSmoothFollowWithRotation>();
        lens = &world.CreateGameObject("Main Camera", &rigObject).AddComponent<engine::Camera>();
    }

    // Static, so that tests can compute expected heights from the same numbers. A name not listed
    // falls through to the TrainFrontView offset.
    static Vec3 AnchorOffset(const std::string& name) {
        if (name == "DriverView") return {0, 3, 8};
        if (name == "FreeHandDriverView") return {0, 2.5f, 0};
        if (name == "FreeDoorView") return {0, 2.5f, -20};
        if (name == "TrainFullView") return {-28, 12, -30};
        return {4, 3, 20};  // TrainFrontView
    }

    void Step(float dt = 1.0f / 60) { world.Step(dt); }

    // Past the opening flight, in the view `mode`, as play would be.
    void Drive(e_CAMERA_MODE mode) {
        for (int i = 0; i < 10; ++i) Step();  // past the start's delayed anchor look-up
        // The ten steps cover about 0.17 s of a flight that lasts 3.5 s, so the state is set by
        // hand to end it.
        GlobalVariables::mGameState = eGAME_STATE::GamePlay;
        GlobalVariables::mCameraMode = mode;
        // Has to follow the assignment of the mode, since the target and the follow parameters are
        // chosen from mCameraMode.
        rig->SetTargetForCameraToFollow();
    }

    // Gives an empty name when there is no target, so a comparison fails with a readable message
    // instead of reading through null.
    std::string TargetName() const { return rig->target ? rig->target->gameObject().name() : ""; }
    Vec3 CameraPosition() const { return rig->transform().position(); }

    engine::World world;
    engine::InputSystem* input = nullptr;
    GamePlayManager* level = nullptr;
    TrainMovementScript* train = nullptr;
    CameraSmoothFollowWithRotation* rig = nullptr;
    engine::Camera* lens = nullptr;
};

TEST(CameraRig, OpeningFlightHoldsEachViewpointThenHandsOverToTheDoors) {
    RigWorld w;
    std::vector<int> framesAt(3, 0);
    int frames = 0;
    // The limit of 100 frames, 12.5 s, ends the test with a failure if the flight does not hand
    // over.
    while (GlobalVariables::mGameState == eGAME_STATE::InitialDelay && frames < 100) {
        w.Step(kFrame);
        ++frames;
        // The frame that hands over already belongs to the doors, so it is counted in frames but
        // not for a viewpoint.
        if (GlobalVariables::mGameState != eGAME_STATE::InitialDelay) break;
        const float x = w.CameraPosition().x;
        for (int i = 0; i < 3; ++i)
            if (std::abs(x - 100.0f * (i + 1)) < 1e-3f) ++framesAt[static_cast<std::size_t>(i)];
    }
    // 1 s, 1 s and the last one 1.5 s; on the last frame of the third the doors take over.
    EXPECT_EQ(framesAt[0], 8);
    EXPECT_EQ(framesAt[1], 8);
    // 1.5 s are 12 frames, but the twelfth is the one that hands over, which leaves 11. The total
    // is 8 + 8 + 12 = 28 frames, or 3.5 s.
    EXPECT_EQ(framesAt[2], 11);
    EXPECT_EQ(frames, 28);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::StartStation);
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeDoorView);
    EXPECT_EQ(w.TargetName(), "FreeDoorView");
}

TEST(CameraRig, NearLayersAreCulledAt200) {
    RigWorld w;
    w.Step();
    for (int layer = 0; layer < 32; ++layer) {
        // Layers 8 to 11 get the short distance; the other 28 keep 0, which means no distance of
        // their own.
        const float expected = layer >= 8 && layer <= 11 ? 200.0f : 0.0f;
        EXPECT_EQ(w.lens->layerCullDistances[static_cast<std::size_t>(layer)], expected)
            << "layer " << layer;
    }
}

TEST(CameraRig, EachViewHasItsTargetAndFollowParameters) {
    // No row expects -7 as a real setting, so a field that still holds it after the call was not
    // written by that view.
    constexpr float kSame = -7;  // a value a view that keeps the parameter leaves alone
    struct Row {
        e_CAMERA_MODE mode;
        const char* target;
        float distance, height, yawOffset, rotationDamping, heightDamping;
    };
    const Row rows[] = {
        {e_CAMERA_MODE::FreeDoorView, "FreeDoorView", 10, 3.5f, -310, 3, 2},
        {e_CAMERA_MODE::FreeHandView, "FreeHandDriverView", 10, 3.5f, 10, 3, 2},
        {e_CAMERA_MODE::DriverView, "DriverView", 1, 0, 0, 100, 100},
        {e_CAMERA_MODE::StationView, "Station", 10, 5, kSame, kSame, kSame},
        {e_CAMERA_MODE::CrashView, "FreeHandDriverView", 15, 15, 0, 1, 2},
        {e_CAMERA_MODE::TrainFullView, "TrainFullView", kSame, kSame, 0, kSame, kSame},
        {e_CAMERA_MODE::FrontView, "TrainFrontView", 10, 5, kSame, kSame, kSame},
        {e_CAMERA_MODE::LevelCompleteView, "Untouched", kSame, kSame, kSame, kSame, kSame},
    };
    RigWorld w;
    w.Step();
    engine::GameObject& station = w.world.CreateGameObject("Station");
    engine::GameObject& untouched = w.world.CreateGameObject("Untouched");
    // The station view takes its target from the level controller and not from the train's
    // anchors.
    w.level->_currentTraget = &station.transform();
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.mode));
        // Target and parameters are overwritten before each row, otherwise a value left by the
        // previous view could pass for one set by this view.
        w.rig->target = &untouched.transform();
        w.rig->distance = w.rig->height = w.rig->rotationDamping = w.rig->heightDamping = kSame;
        w.rig->rotationOffSet = {0, kSame, 0};
        GlobalVariables::mCameraMode = row.mode;
        // No frame is stepped between this call and the checks, so they see the values as chosen,
        // before following or the crash view's circling can change them.
        w.rig->SetTargetForCameraToFollow();
        EXPECT_EQ(w.TargetName(), row.target);
        EXPECT_FLOAT_EQ(w.rig->distance, row.distance);
        EXPECT_FLOAT_EQ(w.rig->height, row.height);
        EXPECT_FLOAT_EQ(w.rig->rotationOffSet.y, row.yawOffset);
        EXPECT_FLOAT_EQ(w.rig->rotationDamping, row.rotationDamping);
        EXPECT_FLOAT_EQ(w.rig->heightDamping, row.heightDamping);
    }
    // A race crash leaves a camera point of its own, which the crash view prefers.
    w.world.CreateGameObject("LevelFailedCameraView");
    GlobalVariables::mCameraMode = e_CAMERA_MODE::CrashView;
    w.rig->SetTargetForCameraToFollow();
    EXPECT_EQ(w.TargetName(), "LevelFailedCameraView");
}

// The cycle has three views, so the fourth press has to give the same view as the first.
TEST(CameraRig, CameraButtonCyclesFrontFullFreeHand) {
    RigWorld w;
    w.Drive(e_CAMERA_MODE::FreeHandView);
    const std::vector<std::pair<e_CAMERA_MODE, std::string>> expected = {
        {e_CAMERA_MODE::FrontView, "TrainFrontView"},
        {e_CAMERA_MODE::TrainFullView, "TrainFullView"},
        {e_CAMERA_MODE::FreeHandView, "FreeHandDriverView"},
        {e_CAMERA_MODE::FrontView, "TrainFrontView"},
    };
    for (const auto& [mode, anchor] : expected) {
        w.level->OnChangeCameraButtonClick();
        EXPECT_EQ(GlobalVariables::mCameraMode, mode);
        EXPECT_EQ(w.TargetName(), anchor);
    }
    // The fixed views sit on their anchor.
    w.Step();
    // One step is enough because a fixed view does not ease towards its place. The expected point
    // is the anchor's offset (4, 3, 20) added to the train at (0, 0, 100).
    EXPECT_NEAR(glm::distance(w.CameraPosition(), Vec3(4, 3, 120)), 0, 1e-4f);

    // A static camera holds the view against the button.
    w.level->OnStaticCameraEntry(e_CAMERA_MODE::DriverView, nullptr);
    w.level->OnChangeCameraButtonClick();
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::DriverView);
    EXPECT_EQ(w.TargetName(), "DriverView");
    w.level->OnStaticCameraExit();
    // Leaving gives the free-hand view, not the front view that was in force before the static
    // camera.
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeHandView);
    EXPECT_EQ(w.TargetName(), "FreeHandDriverView");
}

TEST(CameraRig, CameraButtonFromTheTutorialsIndexGivesTheFreeHandView) {
    RigWorld w;
    w.Drive(e_CAMERA_MODE::FrontView);
    // The button goes by this index and not by the current mode: from the front view a press would
    // normally give TrainFullView, but index 3 wraps to 0, the free-hand view.
    w.level->iCameraCurrentView = 3;  // where the tour's camera lesson leaves it
    w.level->OnChangeCameraButtonClick();
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeHandView);
    EXPECT_EQ(w.level->iCameraCurrentView, 0);
    EXPECT_EQ(w.TargetName(), "FreeHandDriverView");
}

TEST(CameraRig, TagsSelectViews) {
    struct Row {
        int tag;
        e_CAMERA_MODE mode;
    };
    // A station sends the train off with the remembered index: 2 means the front view.
    const Row rows[] = {{0, e_CAMERA_MODE::FreeHandView}, {1, e_CAMERA_MODE::FrontView},
                        {2, e_CAMERA_MODE::FrontView},    {3, e_CAMERA_MODE::TrainFullView},
                        {4, e_CAMERA_MODE::StationView},  {10, e_CAMERA_MODE::CrashView},
                        {7, e_CAMERA_MODE::CrashView}};
    RigWorld w;
    w.Drive(e_CAMERA_MODE::FreeHandView);
    for (const Row& row : rows) {
        w.level->SetCameraBasedOnTag(row.tag);
        EXPECT_EQ(GlobalVariables::mCameraMode, row.mode) << "tag " << row.tag;
        // The tag is stored as given even where two tags share a view, so 1 and 2 both show the
        // front view but leave different indices.
        EXPECT_EQ(w.level->iCameraCurrentView, row.tag);
    }
}

TEST(CameraRig, FollowSettlesBehindAndAboveTheTarget) {
    RigWorld w;
    w.Drive(e_CAMERA_MODE::FreeHandView);
    // The free-hand view starts with a yaw offset of 10 degrees, which at 10 m would put the
    // camera about 1.7 m to the side of the expected point.
    w.rig->rotationOffSet = {0, 0, 0};
    // Ten seconds, long enough for the damped height and yaw to come within the tolerance of their
    // goals.
    for (int i = 0; i < 600; ++i) w.Step();
    // The anchor stands at (0, 2.5, 100) facing +Z: 10 m behind it, 3.5 m above it.
    EXPECT_NEAR(glm::distance(w.CameraPosition(), Vec3(0, 6, 90)), 0, 0.05f);
    const Vec3 look = w.rig->transform().forward();
    // From 10 m behind and 3.5 m above, a unit vector to the anchor has z = 10 / 10.6, about 0.94,
    // and a negative y.
    EXPECT_GT(look.z, 0.9f);
    EXPECT_LT(look.y, 0) << "looking down at the anchor";
}

TEST(CameraRig, FollowTakesTheShortWayRound) {
    // -170 is the same heading as 190, which is 20 degrees from 170. Damping 1 over 0.5 s covers
    // half of that, so the yaw becomes 180.
    const auto step = camera_rig::Follow({0, 0, -10}, 170, {0, 0, 0}, -170, 10, 0, 0, 1, 1, 0.5f);
    EXPECT_NEAR(step.yaw, 180, 1e-3f);  // halfway from 170 to 190, not back through 0
    // 10 is taken as 370, the nearer way from 350. Without the clamp t = 2 would overshoot to 390;
    // the result is not wrapped back below 360.
    EXPECT_NEAR(camera_rig::LerpAngle(350, 10, 2), 370, 1e-3f) << "t is clamped to 1";
}

TEST(CameraRig, CrashViewCirclesSlowlyAtAnyFrameRate) {
    for (float fps : {60.0f, 30.0f, 144.0f}) {
        RigWorld w;
        w.Drive(e_CAMERA_MODE::CrashView);
        // Two seconds of play at each rate. The view turns 15 degrees a second from an offset of
        // 0, so the result is 30 whether that takes 60, 120 or 288 frames.
        const int frames = static_cast<int>(fps * 2);
        for (int i = 0; i < frames; ++i) w.Step(1.0f / fps);
        EXPECT_NEAR(w.rig->rotationOffSet.y, 2 * 15.0f, 0.01f) << fps << " frames a second";
    }
}

TEST(CameraRig, InATunnelTheFollowViewKeepsUnderTheRoof) {
    RigWorld w;
    w.Drive(e_CAMERA_MODE::FreeHandView);
    w.rig->rotationOffSet = {0, 0, 0};
    // Only the flag is set, so the view and its parameters stay as Drive left them and the limit
    // on height is tested alone.
    w.level->isTrainOnTunnel = true;
    for (int i = 0; i < 120; ++i) w.Step();
    const float anchorY = RigWorld::AnchorOffset("FreeHandDriverView").y;
    // The limit is measured from the anchor and not from the ground, with 0.05 m allowed for
    // easing that has not quite finished.
    EXPECT_LE(w.CameraPosition().y,
              anchorY + CameraSmoothFollowWithRotation::kTunnelHeadroom + 0.05f);
    // The limit acts on the camera's position and leaves the height field alone; this is why the
    // camera can return to 3.5 m above the anchor afterwards.
    EXPECT_NEAR(w.rig->height, 3.5f, 1e-4f) << "the player's own height comes back outside";
    w.level->isTrainOnTunnel = false;
    for (int i = 0; i < 600; ++i) w.Step();
    EXPECT_NEAR(w.CameraPosition().y, anchorY + 3.5f, 0.05f);
}

TEST(CameraRig, StaticViewsPlaceTheCamera) {
    RigWorld w;
    w.Drive(e_CAMERA_MODE::FreeHandView);
    engine::GameObject& spot = w.world.CreateGameObject("Trackside");
    spot.transform().SetPosition({30, 5, 60});
    w.level->OnStaticCameraEntry(e_CAMERA_MODE::OnPlaceView, &spot.transform());
    EXPECT_EQ(w.TargetName(), "Trackside");
    EXPECT_FLOAT_EQ(w.rig->rotationDamping, 5);
    EXPECT_FLOAT_EQ(w.rig->heightDamping, 3);
    w.Step();
    EXPECT_NEAR(glm::distance(w.CameraPosition(), Vec3(30, 5, 60)), 0, 1e-4f);
    // It turns to the train where it stands.
    const Vec3 toTrain = glm::normalize(Vec3(0, 0, 100) - Vec3(30, 5, 60));
    // A dot product of 0.999 allows about 2.6 degrees between the camera's direction and the line
    // to the train.
    EXPECT_GT(glm::dot(w.rig->transform().forward(), toTrain), 0.999f);

    // The tunnel forces the free-hand view.
    w.level->OnStaticCameraExit();
    // Leaving the static camera gives the free-hand view, so the button moves on from it first;
    // otherwise the tunnel's change of view would not show.
    w.level->OnChangeCameraButtonClick();
    w.level->OnTunnelEnterTrain(true);
    EXPECT_EQ(GlobalVariables::mCameraMode, e_CAMERA_MODE::FreeHandView);
    EXPECT_EQ(w.TargetName(), "FreeHandDriverView");
}

// ----- touch

struct Drag {
    // Positions are in screen pixels with y growing downwards, so a smaller y in `to` is a drag
    // upwards.
    Vec2 from;
    Vec2 to;
};

// Presses at `from`, moves to `to` in `steps` frames, lifts.
void DragOn(RigWorld& w, const Drag& drag, int steps = 10) {
    // The same finger number goes through press, moves and lift. A frame is stepped after each
    // event, so the rig sees them one at a time and not merged into one frame.
    w.input->FeedTouchDown(1, drag.from);
    w.Step();
    for (int i = 1; i <= steps; ++i) {
        // Evenly spaced points, the last exactly at `to`: 200 pixels in 10 steps move 20 a frame.
        // Fewer steps make a faster drag.
        w.input->FeedTouchMove(1, drag.from + (drag.to - drag.from) * (float(i) / steps));
        w.Step();
    }
    // Lifts where the last move ended, so the release adds no movement.
    w.input->FeedTouchUp(1, drag.to);
    w.Step();
}

TEST(CameraRig, FreeHandDragsOrbitOnlyWhenTheyBeginInTheTouchArea) {
    struct Row {
        const char* what;
        Drag drag;
        bool turns;
    };
    // On 1280 by 720 the touch area runs from x = 160 to about 853 and from y = 120 to 576. The
    // second row ends at y = 700, outside it, and still turns, since only the start of a drag
    // counts.
    const Row rows[] = {
        {"in the middle", {{500, 360}, {700, 360}}, true},
        {"ending in the bottom fifth", {{500, 400}, {700, 700}}, true},
        {"beginning in the bottom fifth", {{500, 650}, {700, 650}}, false},
        {"beginning in the top sixth", {{500, 60}, {700, 60}}, false},
        {"beginning in the left eighth", {{100, 360}, {300, 360}}, false},
        {"beginning on the right third", {{1000, 360}, {1200, 360}}, false},
    };
    for (const Row& row : rows) {
        RigWorld w;
        w.Drive(e_CAMERA_MODE::FreeHandView);
        const float before = w.rig->rotationOffSet.y;
        DragOn(w, row.drag);
        // An exact comparison works here because an ignored drag leaves the offset untouched.
        EXPECT_EQ(w.rig->rotationOffSet.y != before, row.turns) << row.what;
    }
}

TEST(CameraRig, FreeHandHeightStaysBetweenItsLimits) {
    for (const float dy : {-600.0f, 600.0f}) {
        RigWorld w;
        w.Drive(e_CAMERA_MODE::FreeHandView);
        // 600 * 0.3 = 180, so a drag runs between y = 180 and y = 540, both inside the touch area.
        // Five of them push far enough to reach the limit.
        for (int i = 0; i < 5; ++i) DragOn(w, {{600, 360 - dy * 0.3f}, {600, 360 + dy * 0.3f}});
        // Lets the movement left over from the last release run out before the height is read.
        for (int i = 0; i < 60; ++i) w.Step();
        // Dragging up lowers the camera, dragging down raises it.
        EXPECT_FLOAT_EQ(w.rig->height, dy < 0 ? 3.5f : 10.0f) << dy;
    }
}

TEST(CameraRig, FlickKeepsTurningThenDiesOut) {
    RigWorld w;
    w.Drive(e_CAMERA_MODE::FreeHandView);
    // 400 pixels in 4 frames, so the finger is still moving at 100 pixels a frame when it lifts.
    DragOn(w, {{400, 360}, {800, 360}}, 4);
    const float atRelease = w.rig->rotationOffSet.y;
    w.Step();
    const float next = w.rig->rotationOffSet.y;
    EXPECT_LT(next, atRelease) << "dragging right turns the offset down";
    // After five seconds the glide has to be over, so one more frame may change the offset by no
    // more than rounding.
    for (int i = 0; i < 300; ++i) w.Step();
    const float settled = w.rig->rotationOffSet.y;
    w.Step();
    EXPECT_NEAR(w.rig->rotationOffSet.y, settled, 1e-4f);
}

TEST(CameraRig, NoOrbitInsideATunnel) {
    RigWorld w;
    w.Drive(e_CAMERA_MODE::FreeHandView);
    w.level->isTrainOnTunnel = true;
    DragOn(w, {{500, 360}, {700, 360}});
    // 10 is the free-hand view's starting offset; the same drag turns the camera when the train is
    // not in a tunnel.
    EXPECT_FLOAT_EQ(w.rig->rotationOffSet.y, 10);
}

TEST(CameraRig, DriverLookTurnsUpToTheLimitAndSpringsBack) {
    struct Row {
        float dx;
        float yaw;
    };
    // The look turns 0.1 degree per pixel and stops at 20 either way: 100 gives 10 and -60 gives
    // -6, while 400 would give 40 and -500 would give -50, so both are held at the limit. Here a
    // drag to the right raises the yaw, the reverse of the free-hand view.
    const Row rows[] = {{400, 20}, {100, 10}, {-60, -6}, {-500, -20}};
    for (const Row& row : rows) {
        RigWorld w;
        w.Drive(e_CAMERA_MODE::DriverView);
        // Start left of the middle so that the whole drag stays in the touch area.
        const Vec2 from{row.dx > 0 ? 200.0f : 850.0f, 360};
        w.input->FeedTouchDown(1, from);
        w.Step();
        for (int i = 1; i <= 8; ++i) {
            w.input->FeedTouchMove(1, from + Vec2(row.dx * i / 8, 0));
            w.Step();
        }
        // Read while the finger is still down, because the look springs back once it lifts.
        EXPECT_FLOAT_EQ(w.rig->rotationOffSet.y, row.yaw) << row.dx;
        w.input->FeedTouchUp(1, from + Vec2(row.dx, 0));
        w.Step();
        w.Step();
        EXPECT_FLOAT_EQ(w.rig->rotationOffSet.y, 0) << row.dx;
    }
}

}  // namespace
