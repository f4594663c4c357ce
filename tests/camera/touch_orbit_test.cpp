// The stand-alone touch orbit camera: one finger orbits, two pinch the field of view.
#include <gtest/gtest.h>

#include <memory>

#include "camera/camera_touch_movement_control.h"
#include "platform/input.h"
#include "platform/render/camera.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace {

using engine::Vec2;
using engine::Vec3;

// A small scene holding everything the orbit camera reads: a screen size, an input system, three
// anchors and a lens. The world owns the objects, so the raw pointers below are plain views into
// it and must not be used after the world is gone.
class OrbitWorld {
  public:
    // The anchors and the mode are assigned before the first Step, so the first frame already runs
    // with them. Tests therefore begin with a camera that has been through one frame. The 1280
    // pixel width is what gives the quarter limits of 320 and 960 that the touch tests rely on.
    explicit OrbitWorld(CAMERA_MODE mode = CAMERA_MODE::FreeHand) {
        world.MakeActive();
        world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({1280, 720});
        input = &world.Provide(std::make_unique<engine::InputSystem>());
        engine::GameObject& pivot = world.CreateGameObject("FreeHandPos");
        pivot.transform().SetPosition({0, 2, 0});
        engine::GameObject& cab = world.CreateGameObject("DriverSeat");
        cab.transform().SetPosition({0, 3, 4});
        engine::GameObject& platform = world.CreateGameObject("Platform");
        platform.transform().SetPosition({-8, 2, 10});
        engine::GameObject& cameraObject = world.CreateGameObject("OrbitCamera");
        cameraObject.transform().SetEulerAngles({30, 0, 0});
        lens = &cameraObject.AddComponent<engine::Camera>();
        orbit = &cameraObject.AddComponent<CameraTouchMovementControl>();
        orbit->_tFreeHandPos = &pivot.transform();
        orbit->_tDriverView = &cab.transform();
        orbit->_tStationView = &platform.transform();
        orbit->eCAMERAMODE = mode;
        Step();
    }
    // One frame at 60 per second; the key and flick tests depend on this fixed length for their
    // exact numbers.
    void Step() { world.Step(1.0 / 60); }

    engine::World world;
    engine::InputSystem* input = nullptr;
    engine::Camera* lens = nullptr;
    CameraTouchMovementControl* orbit = nullptr;
};

// An angle beyond a full turn is first brought back by 360 and then clamped. So 400 becomes 40,
// -370 becomes -10 and fits between -20 and 20, while 95 needs no folding and is cut to 80. The
// row with 725 shows that a single turn is removed: the result is 365, not 5.
TEST(TouchOrbit, ClampAngleFoldsOneTurnThenClamps) {
    struct Row {
        float angle, min, max, expected;
    };
    const Row rows[] = {{45, 10, 80, 45},   {5, 10, 80, 10},      {95, 10, 80, 80},
                        {400, 0, 360, 40},  {-400, -360, 0, -40}, {-370, -20, 20, -10},
                        {725, 0, 720, 365}, {20, 10, 80, 20}};
    for (const Row& r : rows)
        EXPECT_FLOAT_EQ(CameraTouchMovementControl::ClampAngle(r.angle, r.min, r.max), r.expected)
            << r.angle;
}

// A quarter of the 1280 pixel width is 320 and three quarters is 960. The camera position is
// checked by its distance to the anchor, which leaves the side it starts on open.
TEST(TouchOrbit, StartsOnTheFreeHandAnchorWithQuarterLimits) {
    OrbitWorld w;
    EXPECT_EQ(CameraTouchMovementControl::Instance, w.orbit);
    EXPECT_EQ(w.orbit->target, w.orbit->_tFreeHandPos);
    EXPECT_FLOAT_EQ(w.orbit->touchLeftLimit, 320);
    EXPECT_FLOAT_EQ(w.orbit->touchRightLimit, 960);
    // On the orbit: 10 m from the anchor, looking at the driver's seat.
    EXPECT_NEAR(glm::distance(w.orbit->transform().position(), Vec3(0, 2, 0)), 10, 1e-3f);
    // A dot product of unit vectors above 0.9999 means the view direction misses the seat by less
    // than about 0.8 degrees.
    const Vec3 toSeat = glm::normalize(Vec3(0, 3, 4) - w.orbit->transform().position());
    EXPECT_GT(glm::dot(w.orbit->transform().forward(), toSeat), 0.9999f);
}

// The finger travels 20 pixels in total, so each row stays on the side of the limits where it
// started: 330 ends at 350, 100 ends at 120. A new world per row keeps leftover motion from one
// drag out of the next.
TEST(TouchOrbit, DragsOrbitOnlyBetweenTheQuarterLimits) {
    struct Row {
        float x;
        bool turns;
    };
    const Row rows[] = {{100, false}, {330, true}, {640, true}, {1000, false}};
    for (const Row& row : rows) {
        OrbitWorld w;
        // Read after the constructor's frame, so the turn that places the camera at the start is
        // not mistaken for a drag.
        const float yaw = w.orbit->eulerAngle.y;
        w.input->FeedTouchDown(1, {row.x, 360});
        w.Step();
        for (int i = 1; i <= 5; ++i) {
            w.input->FeedTouchMove(1, {row.x + 4.0f * i, 360});
            w.Step();
        }
        EXPECT_EQ(w.orbit->eulerAngle.y != yaw, row.turns) << row.x;
    }
}

// The finger moves 40 pixels right and 20 up before lifting; screen y shrinks upwards, and that
// gives a positive yOffset.
TEST(TouchOrbit, FlickDecaysFivePercentAcrossAndTenPercentUp) {
    OrbitWorld w;
    w.input->FeedTouchDown(1, {600, 400});
    w.Step();
    w.input->FeedTouchMove(1, {640, 380});
    w.Step();
    w.input->FeedTouchUp(1, {640, 380});
    w.Step();
    // Sampled after the frame that handles the release. The next Step then has no touch input, and
    // the change it makes is the decay alone: a factor of 0.95 on x and 0.9 on y.
    const float x = w.orbit->xOffset, y = w.orbit->yOffset;
    ASSERT_GT(x, 0);
    ASSERT_GT(y, 0);
    w.Step();
    EXPECT_FLOAT_EQ(w.orbit->xOffset, x * 0.95f);
    EXPECT_FLOAT_EQ(w.orbit->yOffset, y * 0.9f);
}

// Each drag makes 18 moves of 30 pixels, 540 in all, from 650 to 110 or from 70 to 610, so the
// finger stays on the 720 pixel high screen. Four drags push well past what is needed to reach a
// limit.
TEST(TouchOrbit, PitchStaysBetweenTenAndEighty) {
    for (const float dy : {-30.0f, 30.0f}) {
        OrbitWorld w;
        // The extremes start outside any valid pitch and are updated after each move, so an
        // overshoot that is corrected a frame later still fails the test.
        float lowest = 1000, highest = -1000;
        for (int drag = 0; drag < 4; ++drag) {
            Vec2 at{640, dy < 0 ? 650.0f : 70.0f};
            w.input->FeedTouchDown(1, at);
            w.Step();
            for (int i = 0; i < 18; ++i) {
                at.y += dy;
                w.input->FeedTouchMove(1, at);
                w.Step();
                lowest = std::min(lowest, w.orbit->eulerAngle.x);
                highest = std::max(highest, w.orbit->eulerAngle.x);
            }
            w.input->FeedTouchUp(1, at);
            w.Step();
        }
        EXPECT_GE(lowest, 10);
        EXPECT_LE(highest, 80);
        // Up drags lower the camera to the bottom limit, down drags lift it to the top one.
        EXPECT_FLOAT_EQ(w.orbit->eulerAngle.x, dy < 0 ? 10.0f : 80.0f) << dy;
    }
}

// Two fingers start `gap` apart around the middle and end `gap + change` apart.
float FieldOfViewAfterPinch(OrbitWorld& w, float gap, float change, int frames = 10) {
    const Vec2 mid{640, 360};
    w.input->FeedTouchDown(1, mid - Vec2(gap / 2, 0));
    w.input->FeedTouchDown(2, mid + Vec2(gap / 2, 0));
    w.Step();
    for (int i = 1; i <= frames; ++i) {
        // The gap grows or shrinks linearly with the frame number. From 400 with a change of -60
        // over 10 frames, the first gap is 394 and each finger sits 197 pixels from the middle.
        const float half = (gap + change * i / frames) / 2;
        w.input->FeedTouchMove(1, mid - Vec2(half, 0));
        w.input->FeedTouchMove(2, mid + Vec2(half, 0));
        w.Step();
    }
    const float half = (gap + change) / 2;
    w.input->FeedTouchUp(1, mid - Vec2(half, 0));
    w.input->FeedTouchUp(2, mid + Vec2(half, 0));
    // The view is read one simulated second after the fingers lift, which gives a value still in
    // motion time to settle.
    for (int i = 0; i < 60; ++i) w.Step();
    return w.lens->fieldOfView;
}

TEST(TouchOrbit, PinchInWidensPinchOutNarrowsWithinLimits) {
    {
        OrbitWorld w;
        EXPECT_GT(FieldOfViewAfterPinch(w, 400, -60), 60) << "pinching inward widens the view";
    }
    {
        OrbitWorld w;
        EXPECT_LT(FieldOfViewAfterPinch(w, 200, 60), 60);
    }
    {
        // The gap shrinks from 600 to 20, far more than the widest view needs, so the result rests
        // on the upper limit of 75. The fingers begin at 340 and 940, just inside the touch
        // limits.
        OrbitWorld w;
        EXPECT_FLOAT_EQ(FieldOfViewAfterPinch(w, 600, -580), 75);
    }
    {
        // The opposite extreme: the gap grows from 20 to 620 and the view stops at 25. The fingers
        // end at 330 and 950, still within 320 and 960, so the pinch counts to the end.
        OrbitWorld w;
        EXPECT_FLOAT_EQ(FieldOfViewAfterPinch(w, 20, 600), 25);
    }
    {
        OrbitWorld w;  // a finger outside the limits is no pinch
        const Vec2 mid{640, 360};
        w.input->FeedTouchDown(1, {100, 360});
        w.input->FeedTouchDown(2, mid);
        w.Step();
        w.input->FeedTouchMove(2, mid + Vec2(200, 0));
        w.Step();
        EXPECT_FALSE(w.orbit->isMultiTouchEnabled);
        EXPECT_FLOAT_EQ(w.lens->fieldOfView, 60);
    }
}

// Ten frames of W move the anchor 1 unit along z, which is 0.1 per frame at this step length; five
// frames of S take back 0.5. W is released before S goes down, so the two keys do not overlap.
TEST(TouchOrbit, KeysMoveTheAnchorAlongTheWorld) {
    OrbitWorld w;
    w.input->FeedKey(engine::Key::W, true);
    for (int i = 0; i < 10; ++i) w.Step();
    w.input->FeedKey(engine::Key::W, false);
    EXPECT_NEAR(w.orbit->_tFreeHandPos->position().z, 1.0f, 1e-4f);
    w.input->FeedKey(engine::Key::S, true);
    for (int i = 0; i < 5; ++i) w.Step();
    EXPECT_NEAR(w.orbit->_tFreeHandPos->position().z, 0.5f, 1e-4f);
}

TEST(TouchOrbit, FixedModesSitOnTheirAnchor) {
    struct Row {
        CAMERA_MODE mode;
        Vec3 at;
    };
    const Row rows[] = {{CAMERA_MODE::DriverView, {0, 3, 4}},
                        {CAMERA_MODE::StationView, {-8, 2, 10}}};
    for (const Row& row : rows) {
        OrbitWorld w(row.mode);
        // Moved off 60 on purpose; otherwise the check below would pass even if the button left
        // the lens alone.
        w.lens->fieldOfView = 40;
        w.orbit->OnChangeCameraButtonClick();
        w.Step();
        EXPECT_NEAR(glm::distance(w.orbit->transform().position(), row.at), 0, 1e-4f);
        EXPECT_FLOAT_EQ(w.lens->fieldOfView, 60);
    }
    // The button in the free mode puts the camera back on the free-hand anchor at 60 degrees.
    OrbitWorld w;
    w.lens->fieldOfView = 30;
    w.orbit->fieldOfView = 30;
    // No Step runs between the clicks and the checks from here on, so what they see is the effect
    // of the button itself and not of a frame update.
    w.orbit->eCAMERAMODE = CAMERA_MODE::InitialView;
    w.orbit->OnChangeCameraButtonClick();
    EXPECT_FLOAT_EQ(w.lens->fieldOfView, 30) << "other modes change nothing";
    w.orbit->eCAMERAMODE = CAMERA_MODE::FreeHand;
    w.orbit->OnChangeCameraButtonClick();
    EXPECT_FLOAT_EQ(w.lens->fieldOfView, 60);
    EXPECT_EQ(w.orbit->eCAMERAMODE, CAMERA_MODE::FreeHand);
}

}  // namespace
