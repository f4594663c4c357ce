// Tweens and the waypoint mover against easing curves, loops, delays, time scale, owners that
// die mid-tween and callbacks that start or cancel tweens.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/path_mover.h"
#include "platform/registry.h"
#include "platform/tween.h"
#include "platform/world.h"

namespace {

using engine::Color;
using engine::Ease;
using engine::EvaluateEase;
using engine::GameObject;
using engine::LoopType;
using engine::PathMover;
using engine::PathType;
using engine::Tween;
using engine::TweenSpace;
using engine::TweenSystem;
using engine::Vec3;

constexpr float kFrame = 0.25f;  // exact in binary, so elapsed times add up without drift

// Compares axis by axis so that a failure shows which component is off.
void ExpectNear(const Vec3& a, const Vec3& b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class Tweens : public ::testing::Test {
  protected:
    // Advances whole frames; at the default length four of them make one second, the unit in which
    // the tests below count.
    void Frames(int n, float seconds = kFrame) {
        for (int i = 0; i < n; ++i) world.Step(seconds);
    }
    GameObject& Object(const char* name = "Mover") { return world.CreateGameObject(name); }

    engine::World world;
    // Taken from the world above, so it must stay declared after it.
    TweenSystem& tweens = TweenSystem::Of(world);
};

// ---------------------------------------------------------------- easing

TEST(Easing, EveryCurveStartsAndLandsWithoutJumps) {
    // The cast relies on the curves being numbered from 0 to kEaseCount - 1 without gaps.
    for (int i = 0; i < engine::kEaseCount; ++i) {
        const Ease ease = static_cast<Ease>(i);
        SCOPED_TRACE(std::string(engine::EaseName(ease)));
        // Punch swings out and returns to where it began, so it ends at 0 where the other curves
        // end at 1.
        const float end = ease == Ease::Punch ? 0.0f : 1.0f;
        EXPECT_NEAR(EvaluateEase(ease, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(EvaluateEase(ease, 1.0f), end, 1e-6f);
        // Close to the ends the curve is close to its end values: no step at either end
        // (circular curves leave their ends vertically, hence the small step).
        EXPECT_NEAR(EvaluateEase(ease, 1e-4f), 0.0f, 0.02f);
        // A circular curve is still about sqrt(2 * 0.0001) = 0.014 away from its end value here,
        // which the 0.02 tolerance just admits.
        EXPECT_NEAR(EvaluateEase(ease, 1.0f - 1e-4f), end, 0.02f);
        // Outside [0, 1] the curve holds its end values.
        EXPECT_EQ(EvaluateEase(ease, -0.5f), EvaluateEase(ease, 0.0f));
        // Exact equality, because input outside the range must give the very same result as the
        // end itself.
        EXPECT_EQ(EvaluateEase(ease, 1.5f), EvaluateEase(ease, 1.0f));

        // Each name must parse back to its own curve. The last checks after the loop show that a
        // name with an "ease" prefix is accepted too and that an unknown name returns false.
        Ease parsed = Ease::Linear;
        EXPECT_TRUE(engine::ParseEase(engine::EaseName(ease), parsed));
        EXPECT_EQ(parsed, ease);
    }
    Ease parsed = Ease::Linear;
    EXPECT_TRUE(engine::ParseEase("easeOutBack", parsed));
    EXPECT_EQ(parsed, Ease::OutBack);
    EXPECT_FALSE(engine::ParseEase("wobbly", parsed));
}

TEST(Easing, MidpointsMatchTheirCurves) {
    // Expected values come from the usual formulas. OutQuint at 0.5 is 1 - 0.5^5 = 0.96875, InExpo
    // is 2^-5 = 0.03125, and InBack is 2.70158 * 0.125 - 1.70158 * 0.25 = -0.0876975. OutBounce is
    // in its second arc there, at 0.75 + 0.015625.
    const struct {
        Ease ease;
        float t, expected;
    } cases[] = {
        {Ease::Linear, 0.5f, 0.5f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.5f, 0.5f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuint, 0.5f, 0.96875f},
        {Ease::InSine, 0.5f, 1.0f - std::cos(engine::kPi / 4)},
        {Ease::OutSine, 0.5f, std::sin(engine::kPi / 4)},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
        {Ease::InBack, 0.5f, -0.0876975f},  // dips below the start before it goes
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InOutBounce, 0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(engine::EaseName(c.ease)));
        EXPECT_NEAR(EvaluateEase(c.ease, c.t), c.expected, 1e-5f);
    }
    // Overshooting curves do leave [0, 1] on the way.
    float highest = 0;
    // Searches the whole curve for its peak, so the test does not depend on where the overshoot
    // falls.
    for (float t = 0; t <= 1; t += 0.01f)
        highest = std::max(highest, EvaluateEase(Ease::Spring, t));
    EXPECT_GT(highest, 1.05f);
    // Punch ends at 0, so its strength has to show on the way: it is already above 0.8 a twelfth
    // of the way in.
    EXPECT_GT(EvaluateEase(Ease::Punch, 1.0f / 12), 0.8f);
}

// ---------------------------------------------------------------- timing

TEST_F(Tweens, LoopTypesOverTime) {
    struct Sample {
        int frame;  // after this many frames of kFrame (1 s tween = 4 frames)
        float value;
    };
    // A restarting loop reads 0 on a boundary between plays, as at frame 4, but holds 1 after its
    // last play. Ping-pong repeats every 8 frames: frame 14 is 6 into the cycle, halfway back, so
    // 0.5; frame 47 is 7 in, so 0.25. An even ping-pong count ends at the start value and an odd
    // one at the far value.
    const struct {
        const char* name;
        LoopType type;
        int loops;
        std::vector<Sample> samples;
        int completions;
        bool stillRunning;
    } cases[] = {
        {"once ignores the count",
         LoopType::None,
         3,
         {{1, .25f}, {2, .5f}, {4, 1}, {6, 1}},
         1,
         false},
        {"loop restarts",
         LoopType::Loop,
         2,
         {{1, .25f}, {4, 0}, {5, .25f}, {8, 1}, {10, 1}},
         1,
         false},
        {"ping-pong comes back",
         LoopType::PingPong,
         2,
         {{2, .5f}, {4, 1}, {5, .75f}, {8, 0}},
         1,
         false},
        {"odd ping-pong ends away",
         LoopType::PingPong,
         3,
         {{5, .75f}, {9, .25f}, {12, 1}},
         1,
         false},
        {"endless loop", LoopType::Loop, -1, {{3, .75f}, {23, .75f}, {40, 0}}, 0, true},
        {"endless ping-pong", LoopType::PingPong, -1, {{9, .25f}, {14, .5f}, {47, .25f}}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lies outside the tween's range, so a setter that never ran can't pass for a value of 0.
        float value = -1;
        int completions = 0;
        Tween tween = tweens.ValueTo(0, 1, 1.0f, [&](float v) { value = v; })
                          .SetEase(Ease::Linear)
                          .SetLoops(c.loops, c.type)
                          .OnComplete([&] { ++completions; });
        int frame = 0;
        for (const Sample& s : c.samples) {
            // Sample frames count from the start of the tween, so only the difference is stepped.
            // Samples must be listed in ascending order, since a negative count steps nothing.
            Frames(s.frame - frame);
            frame = s.frame;
            EXPECT_NEAR(value, s.value, 1e-5f) << "after frame " << s.frame;
        }
        // Completion belongs to the whole tween and not to each play: two or three loops still
        // report once, and endless ones never do.
        EXPECT_EQ(completions, c.completions);
        EXPECT_EQ(tween.active(), c.stillRunning);
        // The endless tweens would otherwise run on into the next case and write through
        // references to this pass's value and completions.
        tween.Cancel();
    }
}

TEST_F(Tweens, LongFramesCarryOverIntoTheNextPlay) {
    float value = -1;
    tweens.ValueTo(0, 10, 0.1f, [&](float v) { value = v; })
        .SetEase(Ease::Linear)
        .SetLoops(-1, LoopType::PingPong);
    // The remainder of a long frame has to be carried through several plays: 0.25 s over 0.1 s
    // leaves half a play going forward, so 0 to 10 stands at 5. Dropping the remainder would leave
    // the value at an end.
    Frames(1, 0.25f);  // 2.5 plays: forward, back, half forward
    EXPECT_NEAR(value, 5, 1e-3f);
}

TEST_F(Tweens, DelayWaitsAndStartValuesAreReadWhenItEnds) {
    GameObject& g = Object();
    int starts = 0;
    tweens.MoveTo(g.transform(), {10, 0, 0}, 1.0f)
        .SetEase(Ease::Linear)
        .SetDelay(0.5f)
        .OnStart([&] { ++starts; });
    // Only 0.25 s of the 0.5 s delay has gone, so neither the start callback nor a position change
    // may have happened.
    Frames(1);
    EXPECT_EQ(starts, 0);
    ExpectNear(g.transform().position(), {0, 0, 0});
    g.transform().SetPosition({2, 0, 0});  // moved while the tween waits
    // The delay ends exactly here, and the start position is read as (2, 0, 0). Two more frames
    // cover half of the remaining 8 units, so x is 2 + 4 = 6. A start value read at creation would
    // give 5 instead.
    Frames(1);
    EXPECT_EQ(starts, 1);
    Frames(2);
    ExpectNear(g.transform().position(), {6, 0, 0});  // halfway from where it stood at the start
    Frames(2);
    ExpectNear(g.transform().position(), {10, 0, 0});
    EXPECT_EQ(starts, 1);
    EXPECT_FALSE(tweens.IsTweening(g));
}

TEST_F(Tweens, PausedGameStopsGameTimeTweensButNotRealTimeOnes) {
    float game = 0, real = 0;
    tweens.ValueTo(0, 1, 1.0f, [&](float v) { game = v; }).SetEase(Ease::Linear);
    // The handle is kept so that the test can ask later whether this tween has ended.
    Tween menu = tweens.ValueTo(0, 1, 1.0f, [&](float v) { real = v; })
                     .SetEase(Ease::Linear)
                     .SetIgnoreTimeScale();
    world.time().timeScale = 0;
    Frames(2);
    EXPECT_EQ(game, 0);
    EXPECT_NEAR(real, 0.5f, 1e-5f);
    Frames(2);
    EXPECT_EQ(game, 0);
    // Landing is checked exactly, since the last update should give the end value itself and not a
    // rounded neighbour.
    EXPECT_EQ(real, 1);
    EXPECT_FALSE(menu.active());
    world.time().timeScale = 0.5f;
    // Two frames at half scale are 0.25 s of game time. The paused second adds nothing, so the
    // tween goes on from 0 and does not jump.
    Frames(2);
    EXPECT_NEAR(game, 0.25f, 1e-5f);
}

TEST_F(Tweens, SpeedSetsTheDurationFromTheDistance) {
    GameObject& g = Object();
    g.transform().SetPosition({0, 0, 0});
    // The speed replaces the 99 s passed in: 10 units at 5 per second take 2 s, or 8 frames, so
    // the object is halfway after 4.
    tweens.MoveTo(g.transform(), {0, 0, 10}, 99.0f).SetEase(Ease::Linear).SetSpeed(5);
    Frames(4);
    ExpectNear(g.transform().position(), {0, 0, 5});
    Frames(4);
    EXPECT_FALSE(tweens.IsTweening(g));
}

// ---------------------------------------------------------------- targets

TEST_F(Tweens, TransformColourAndValueTargetsLand) {
    GameObject& parent = Object("Parent");
    // The offset separates local from world coordinates. A local move to (1, 2, 3) has to end at
    // (101, 2, 3) in the world.
    parent.transform().SetPosition({100, 0, 0});
    GameObject& g = world.CreateGameObject("Child", &parent);
    auto& t = g.transform();
    Color tint = Color::White();
    // A colour target is a getter and setter pair. Both refer to the local tint, so tint has to
    // outlive the tweens that use the target.
    engine::ColorTarget target{[&] { return tint; }, [&](const Color& c) { tint = c; }};
    Vec3 wind;

    tweens.MoveTo(t, {1, 2, 3}, 1.0f, TweenSpace::Local).SetEase(Ease::Linear);
    tweens.ScaleTo(t, {2, 2, 2}, 1.0f).SetEase(Ease::Linear);
    // A full turn ends in the orientation it began with, so a tween that took the shortest way
    // would not move at all. Facing -Z at half time shows that the whole 360 degrees are
    // travelled.
    tweens.RotateBy(t, {0, 360, 0}, 1.0f).SetEase(Ease::Linear);
    tweens.ColorTo(target, Color(0, 0, 1, 1), 1.0f).SetEase(Ease::Linear);
    tweens.ValueTo(Vec3(0, 0, 0), Vec3(4, 0, 8), 1.0f, [&](const Vec3& v) { wind = v; })
        .SetEase(Ease::Linear);
    Frames(2);
    ExpectNear(t.localPosition(), {0.5f, 1, 1.5f});
    ExpectNear(t.localScale(), {1.5f, 1.5f, 1.5f});
    ExpectNear(t.forward(), {0, 0, -1}, 1e-3f);  // half of a full turn
    EXPECT_NEAR(tint.r, 0.5f, 1e-5f);
    // White and the target both have blue at 1, so this channel must stay still while red falls to
    // 0.5.
    EXPECT_NEAR(tint.b, 1.0f, 1e-5f);
    ExpectNear(wind, {2, 0, 4});
    Frames(2);
    ExpectNear(t.position(), {101, 2, 3});
    ExpectNear(t.forward(), {0, 0, 1}, 1e-3f);
    EXPECT_EQ(tint, Color(0, 0, 1, 1));

    // Relative to the position reached above: y goes from 2 down to 0, while x and z keep their
    // values.
    tweens.MoveBy(t, {0, -2, 0}, 1.0f).SetEase(Ease::Linear);
    tweens.RotateTo(t, {0, 90, 0}, 1.0f, TweenSpace::World).SetEase(Ease::Linear);
    // Fading changes alpha alone, so the blue reached above has to survive it.
    tweens.FadeTo(target, 0, 1.0f).SetEase(Ease::Linear);
    Frames(4);
    ExpectNear(t.position(), {101, 0, 3});
    ExpectNear(t.forward(), {1, 0, 0}, 1e-3f);
    EXPECT_EQ(tint, Color(0, 0, 1, 0));
}

TEST_F(Tweens, PathsPassThroughTheirPointsAndCanFaceAlongThem) {
    GameObject& g = Object();
    auto& t = g.transform();
    // The object's own position is the implied first point, so the path is 20 units long and runs
    // at 10 a second. Two frames reach (5, 0, 0); six cover 15 units, which is 5 past the corner.
    tweens.MovePath(t, {{10, 0, 0}, {10, 0, 10}}, 2.0f).SetEase(Ease::Linear).SetOrientToPath();
    Frames(2);
    ExpectNear(t.position(), {5, 0, 0});
    ExpectNear(t.forward(), {1, 0, 0}, 1e-3f);
    Frames(4);
    ExpectNear(t.position(), {10, 0, 5});
    ExpectNear(t.forward(), {0, 0, 1}, 1e-3f);
    Frames(2);
    ExpectNear(t.position(), {10, 0, 10});

    // A curved path goes through every point, not just near them.
    const std::vector<Vec3> points = {{5, 0, 5}, {10, 0, 0}, {15, 2, 5}, {20, 0, 0}};
    // Puts the object back at the origin, since the second path also begins where the object
    // stands.
    t.SetPosition({0, 0, 0});
    tweens.MovePath(t, points, 4.0f, PathType::CatmullRom).SetEase(Ease::InOutSine);
    // Holds the smallest distance seen for each point, starting far above what this path can
    // produce.
    std::vector<float> closest(points.size(), 1e9f);
    Vec3 previous = t.position();
    // Runs 4.5 s for a 4 s tween, so the final point is reached and the frames after it are
    // covered too.
    for (int frame = 0; frame < 450; ++frame) {
        world.Step(0.01);
        // Distance to the stretch covered this frame, so fast frames cannot skip a point.
        const Vec3 step = t.position() - previous;
        for (std::size_t i = 0; i < points.size(); ++i) {
            // Zero once the tween has ended and the object rests; the check below then avoids
            // dividing by it and measures from the previous position.
            const float len2 = glm::dot(step, step);
            const float f =
                len2 > 0 ? std::clamp(glm::dot(points[i] - previous, step) / len2, 0.f, 1.f) : 0.f;
            // The factor is the point's projection onto this frame's movement, held within it. For
            // a move from 0 to 4 along x and a point at x = 1 it is 4 / 16 = 0.25, so the distance
            // is measured from x = 1 and not from an end of the move.
            closest[i] = std::min(closest[i], glm::length(previous + step * f - points[i]));
        }
        previous = t.position();
    }
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_LT(closest[i], 0.02f) << "point " << i;
    ExpectNear(t.position(), points.back());
}

// ---------------------------------------------------------------- owners and callbacks

TEST_F(Tweens, CancelByOwnerOrId) {
    GameObject& a = Object("A");
    GameObject& b = Object("B");
    float value = 0;
    bool completed = false;
    tweens.MoveTo(a.transform(), {5, 0, 0}, 1.0f).OnComplete([&] { completed = true; });
    // A value tween has no object of its own, so the owner set here is what lets CancelAll(a) find
    // it. The move above is found through the transform it acts on.
    tweens.ValueTo(0, 1, 1.0f, [&](float v) { value = v; }).SetOwner(a);
    Tween other = tweens.MoveTo(b.transform(), {5, 0, 0}, 1.0f);
    Tween spare = tweens.ScaleTo(b.transform(), {3, 3, 3}, 1.0f);
    Frames(1);
    EXPECT_TRUE(tweens.IsTweening(a));
    tweens.CancelAll(a);
    EXPECT_FALSE(tweens.IsTweening(a));
    // Read after the cancel, so a later write by either tween would show as a difference four
    // frames on.
    const Vec3 stoppedAt = a.transform().position();
    const float stoppedValue = value;
    spare.Cancel();
    Frames(4);
    ExpectNear(a.transform().position(), stoppedAt);
    EXPECT_EQ(value, stoppedValue);
    EXPECT_FALSE(completed);
    ExpectNear(b.transform().position(), {5, 0, 0});
    // The scale tween was cancelled by its handle after one frame and stays short of 3, while the
    // move on the same object runs to its end.
    EXPECT_LT(b.transform().localScale().x, 3.0f);
    EXPECT_FALSE(other.active());
    // A handle to a finished tween is still safe to use.
    other.SetEase(Ease::InBack).SetDelay(1).Cancel();
    // The calls above went through the handle of a finished tween, so a count of zero shows that
    // they brought nothing back to life.
    EXPECT_EQ(tweens.activeCount(), 0u);
}

TEST_F(Tweens, OwnerDestroyedMidTweenEndsItsTweens) {
    struct Panel : engine::Component {
        Color colour = Color::White();
    };
    GameObject& root = Object("Root");
    GameObject& child = world.CreateGameObject("Child", &root);
    Panel& panel = child.AddComponent<Panel>();
    GameObject& survivor = Object("Survivor");
    int completions = 0;
    auto done = [&] { ++completions; };
    // The colour setter reaches into the panel: it must never run once the panel is gone.
    tweens
        .ColorTo({[&] { return panel.colour; }, [&](const Color& c) { panel.colour = c; }},
                 Color::Black(), 1.0f)
        .SetOwner(child)
        .OnComplete(done);
    tweens.MoveTo(child.transform(), {0, 5, 0}, 1.0f).OnComplete(done);
    // This tween turns the root but is owned by the survivor. It has to end when the root goes,
    // even though its owner lives on.
    tweens.RotateBy(root.transform(), {0, 90, 0}, 1.0f).SetOwner(survivor).OnComplete(done);
    Tween kept = tweens.MoveTo(survivor.transform(), {1, 1, 1}, 1.0f).OnComplete(done);
    Frames(1);
    // Destroying the root takes the child with it, so the colour tween and the child's move end
    // without being cancelled by name.
    world.Destroy(root);
    Frames(1);                            // the destruction happens at the end of this frame
    EXPECT_EQ(tweens.activeCount(), 1u);  // the child's, and the root's turn, are gone
    EXPECT_TRUE(tweens.IsTweening(survivor));
    // With the two frames before, this makes 8, well past the 4 that the survivor's one-second
    // move needs.
    Frames(6);
    EXPECT_EQ(completions, 1);  // only the survivor's own move
    EXPECT_FALSE(kept.active());

    // Destroyed at once, and a copy that carries the original's guard.
    GameObject& original = Object("Original");
    tweens.ScaleTo(original.transform(), {2, 2, 2}, 1.0f);
    // Copied while a tween on the original is running, so the original and its copy must each end
    // only their own tweens.
    GameObject& copy = world.Instantiate(original);
    tweens.ScaleTo(copy.transform(), {3, 3, 3}, 1.0f);
    Frames(1);
    // One object goes at once and the other at the end of the frame; both ways have to leave no
    // tween behind.
    world.DestroyImmediate(original);
    world.Destroy(copy);
    Frames(1);
    EXPECT_EQ(tweens.activeCount(), 0u);
    // An object already torn down gets no tween.
    GameObject& doomed = Object("Doomed");
    world.DestroyImmediate(doomed);
    EXPECT_FALSE(tweens.MoveTo(doomed.transform(), {1, 0, 0}, 1.0f).active());
    Frames(2);
}

TEST_F(Tweens, CompletionRunsOnceAndCallbacksMayStartOrCancelTweens) {
    GameObject& g = Object();
    std::vector<std::string> calls;
    Tween second;
    // Ends at frame 2 and starts its follow-up while the system is still going through its tweens.
    // The follow-up reads (1, 0, 0) as its start and ends at (1, 1, 0) by frame 4.
    tweens.MoveTo(g.transform(), {1, 0, 0}, 0.5f).OnComplete([&] {
        calls.push_back("first");
        // Chained from inside the pass: it begins next frame.
        second = tweens.MoveTo(g.transform(), {1, 1, 0}, 0.5f).OnComplete([&] {
            calls.push_back("second");
        });
    });
    Tween doomed;
    int updates = 0;
    // The callback reads doomed by reference. It runs only while the world steps, after this
    // assignment is done, so it finds the finished handle.
    doomed = tweens.ValueTo(0, 1, 1.0f, [](float) {})
                 .OnUpdate([&] {
                     // The second update comes at 0.5 s of a 1 s tween. Cancelling from inside the
                     // tween's own callback must stop later updates and also its completion.
                     if (++updates == 2) doomed.Cancel();
                 })
                 .OnComplete([&] { calls.push_back("doomed"); });
    tweens.ValueTo(0, 1, 0.5f, [](float) {}).OnComplete([&] {
        calls.push_back("sweeper");
        doomed.Cancel();  // already cancelled by itself: harmless
    });
    Frames(12);
    // The first move and the sweeper both end at frame 2 and report in the order they were
    // created. The chained move follows later, and "doomed" must not appear.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "sweeper", "second"}));
    EXPECT_EQ(updates, 2);
    ExpectNear(g.transform().position(), {1, 1, 0});

    // Complete jumps to the end and completes once; a cancelled tween never completes.
    int completions = 0;
    Tween jump = tweens.MoveTo(g.transform(), {9, 9, 9}, 5.0f).OnComplete([&] { ++completions; });
    jump.Complete();
    jump.Complete();
    // Two frames are far short of the 5 s duration, so standing at the target can only come from
    // the jump.
    Frames(2);
    ExpectNear(g.transform().position(), {9, 9, 9});
    EXPECT_EQ(completions, 1);
    tweens.ValueTo(0, 1, 0.5f, [](float) {}).OnComplete([&] { ++completions; });
    // Without an argument it ends every tween, whoever owns it, and like other cancels it reports
    // no completion.
    tweens.CancelAll();
    Frames(4);
    EXPECT_EQ(completions, 1);
}

// ---------------------------------------------------------------- path mover

class Movers : public Tweens {
  protected:
    // 1 m per frame at speed 4 and frames of 0.25 s.
    PathMover& Walker(bool loop, float speed = 4) {
        GameObject& g = Object("Walker");
        PathMover& m = g.AddComponent<PathMover>();
        // The route starts at the origin: 2 m along +X, 2 m along +Z, then 2 m along -X, 6 m in
        // all. The tests let the mover start by itself, so points, speed and callbacks are set
        // before the first frame.
        m.SetPoints({{2, 0, 0}, {2, 0, 2}, {0, 0, 2}});
        m.speed = speed;
        m.loop = loop;
        m.onArrive = [this](int i) { arrivals.push_back(i); };
        m.onFinished = [this] { ++finished; };
        return m;
    }
    std::vector<int> arrivals;
    int finished = 0;
};

TEST_F(Movers, WalksThePathFacingTheWayItGoesAndFinishesOnce) {
    PathMover& m = Walker(false);
    auto& t = m.transform();
    Frames(1);
    EXPECT_TRUE(m.IsMoving());
    ExpectNear(t.position(), {1, 0, 0});
    ExpectNear(t.forward(), {1, 0, 0}, 1e-4f);
    // Three metres in total: two to the corner and one up the second leg, so the facing has
    // changed to +Z.
    Frames(2);
    ExpectNear(t.position(), {2, 0, 1});
    ExpectNear(t.forward(), {0, 0, 1}, 1e-4f);
    // Far more than the three metres left, so overrunning the end must neither move the walker on
    // nor report the finish twice.
    Frames(10);
    ExpectNear(t.position(), {0, 0, 2});
    ExpectNear(t.forward(), {-1, 0, 0}, 1e-4f);
    EXPECT_FALSE(m.IsMoving());
    EXPECT_EQ(arrivals, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(finished, 1);
}

TEST_F(Movers, LoopsBackToTheFirstWaypointAndCarriesDistanceOverCorners) {
    PathMover& m = Walker(true, 6);  // 1.5 m per frame
    auto& t = m.transform();
    Frames(2);
    ExpectNear(t.position(), {2, 0, 1});  // 2 m to the corner, then 1 m up the next leg
    // Round trip: 2 + 2 + 2 + back to (2,0,0) along the diagonal.
    Frames(20);
    EXPECT_TRUE(m.IsMoving());
    EXPECT_EQ(finished, 0);
    ASSERT_GE(arrivals.size(), 6u);
    // Only the first six arrivals are compared, since the walker keeps circling and has added more
    // by now.
    EXPECT_EQ(std::vector<int>(arrivals.begin(), arrivals.begin() + 6),
              (std::vector<int>{0, 1, 2, 0, 1, 2}));
}

TEST_F(Movers, StopsResumesAndWaitsWhileTheGameIsPaused) {
    PathMover& m = Walker(false);
    auto& t = m.transform();
    Frames(1);
    // Two frames of standing still follow, then two more after Resume with the time scale at 0.
    // One running frame must then cover exactly one metre, with nothing saved up from the wait.
    m.Stop();
    Frames(2);
    ExpectNear(t.position(), {1, 0, 0});
    m.Resume();
    world.time().timeScale = 0;
    Frames(2);
    ExpectNear(t.position(), {1, 0, 0});
    world.time().timeScale = 1;
    Frames(1);
    ExpectNear(t.position(), {2, 0, 0});
    // Re-routed from an arrival callback: off to waypoints placed as objects.
    GameObject& post = Object("Post");
    post.transform().SetPosition({2, 0, -3});
    m.onArrive = [&](int) { m.SetWaypoints({&post.transform()}); };
    // The walker already stands on waypoint 0, so the arrival is reported and the callback swaps
    // the route while the mover is still handling it.
    m.StartMoving(0);
    // The post is 3 m away at 1 m a frame, so the fourth frame leaves room for the arrival.
    Frames(4);
    ExpectNear(t.position(), {2, 0, -3});
    EXPECT_FALSE(m.IsMoving());
}

TEST_F(Movers, LimitedTurnSpeedTurnsGradually) {
    PathMover& m = Walker(false);
    m.turnSpeed = 90;  // 22.5 degrees a frame
    auto& t = m.transform();
    // Two frames toward +X turn the walker 45 degrees from +Z. The third heads back toward +Z and
    // takes off 22.5, leaving about 22.5, which the next frame removes.
    Frames(3);  // round the first corner
    // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN; the
    // clamp prevents that.
    const float turned = std::acos(std::clamp(glm::dot(t.forward(), Vec3(0, 0, 1)), -1.f, 1.f));
    EXPECT_GT(turned * engine::kRad2Deg, 10.0f);  // still turning toward +Z
    Frames(1);
    ExpectNear(t.forward(), {0, 0, 1}, 1e-3f);
}

TEST_F(Movers, ReadsItsAuthoredFields) {
    const engine::ComponentType* type = engine::ComponentRegistry::Global().Find("PathMover");
    // Stops the test on a missing type, because the lines below go through this pointer.
    ASSERT_NE(type, nullptr);
    auto component = type->create();
    engine::ReadContext ctx("walker.json", world);
    // Goes through the registered reader with JSON text, so the field names and their conversion
    // are tested as well as the values.
    type->read(*component,
               engine::ParseJsonText(R"({"points": [[1, 0, 0], [1, 0, 1]],
        "speed": 3, "loop": true, "faceDirection": false, "turnSpeed": 45,
        "playOnStart": false})",
                                     "walker.json"),
               ctx);
    auto& m = static_cast<PathMover&>(*component);
    EXPECT_EQ(m.points.size(), 2u);
    EXPECT_EQ(m.speed, 3);
    EXPECT_TRUE(m.loop);
    EXPECT_FALSE(m.faceDirection);
    EXPECT_EQ(m.turnSpeed, 45);
    EXPECT_FALSE(m.playOnStart);
    // A copy takes the authored fields but not the callbacks.
    m.onFinished = [] {};
    PathMover copy(m);
    EXPECT_EQ(copy.speed, 3);
    EXPECT_FALSE(copy.onFinished);
}

}  // namespace
