// Timed calls and waiting routines against game time, real time and time scale 0.
#include <gtest/gtest.h>

#include "platform/world.h"

namespace {

using engine::Routine;

struct Host : engine::Component {};

class Timed : public ::testing::Test {
  protected:
    engine::World world;  // first: the host lives in it
    // Members are initialised in declaration order, so the world above is complete when this
    // creates the object and its component.
    Host& host = world.CreateGameObject("Host").AddComponent<Host>();
    // Advances the world in equal frames until the given time is used up. The 1e-9 slack absorbs
    // rounding in the running sum: ten additions of 0.1 come out just under 1, which would
    // otherwise add an eleventh frame.
    void Run(double seconds, double frame = 0.01) {
        for (double t = 0; t < seconds - 1e-9; t += frame) world.Step(frame);
    }
};

TEST_F(Timed, InvokeFiresOnceAfterDelay) {
    int calls = 0;
    host.Invoke("Go", 0.5f, [&] { ++calls; });
    Run(0.45);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(host.IsInvoking("Go"));
    // Brings the total to 0.55 s, past the 0.5 s delay; the extra second after it shows that the
    // call does not repeat.
    Run(0.1);
    EXPECT_EQ(calls, 1);
    Run(1);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(host.IsInvoking("Go"));
}

TEST_F(Timed, RepeatingAndCancelByName) {
    int ticks = 0, other = 0;
    host.InvokeRepeating("Tick", 0.1f, 0.2f, [&] { ++ticks; });
    host.Invoke("Other", 0.3f, [&] { ++other; });
    Run(0.55);  // 0.1, 0.3, 0.5
    EXPECT_EQ(ticks, 3);
    host.CancelInvoke("Tick");
    Run(1);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(other, 1) << "cancelling one name leaves the others";
}

TEST_F(Timed, NamedMethodInvoke) {
    int calls = 0;
    host.RegisterInvokable("StartTimer", [&] { ++calls; });
    // No callable is passed here, so the name is looked up among those registered on this
    // component.
    host.Invoke("StartTimer", 0.2f);
    Run(0.25);
    EXPECT_EQ(calls, 1);
}

TEST_F(Timed, TimeScaleZeroHoldsGameTimeNotRealTime) {
    int game = 0, real = 0;
    host.Invoke("Game", 0.2f, [&] { ++game; });
    host.Invoke(
        "Real", 0.2f, [&] { ++real; }, /*realtime=*/true);
    int routineGame = 0, routineReal = 0;
    // The lambda captures nothing and takes the counter as a parameter. The lambda object dies at
    // the end of this statement while the coroutine frame lives on; captures would die with it,
    // but parameters are kept in the frame.
    host.StartCoroutine([](int& n) -> Routine {
        co_await engine::Wait(0.2f);
        ++n;
    }(routineGame));
    host.StartCoroutine([](int& n) -> Routine {
        co_await engine::WaitRealtime(0.2f);
        ++n;
    }(routineReal));
    // From here frames carry real time only. One second covers both 0.2 s real-time waits, while
    // the two game-time waits keep their full 0.2 s until the scale returns to 1.
    world.time().timeScale = 0;
    Run(1);
    EXPECT_EQ(game, 0);
    EXPECT_EQ(routineGame, 0);
    EXPECT_EQ(real, 1);
    EXPECT_EQ(routineReal, 1);
    world.time().timeScale = 1;
    Run(0.25);
    EXPECT_EQ(game, 1);
    EXPECT_EQ(routineGame, 1);
}

TEST_F(Timed, RoutineWaitsOfEveryKind) {
    std::vector<std::string> steps;
    bool gate = false;
    host.StartCoroutine([](std::vector<std::string>& s, bool& g, engine::World& w) -> Routine {
        s.push_back("begin");
        const int frame = w.time().frameCount;
        co_await engine::NextFrame();
        // Records the outcome as a step, so a wait that resumes in the wrong frame fails the list
        // comparison at the end.
        s.push_back(w.time().frameCount == frame + 1 ? "next frame" : "wrong frame");
        co_await engine::WaitUntil([&g] { return g; });
        s.push_back("until");
        // Awaiting a routine holds the parent until it finishes, which is why "child" must come
        // before "end".
        co_await [](std::vector<std::string>& s2) -> Routine {
            co_await engine::Wait(0.1f);
            s2.push_back("child");
        }(s);
        s.push_back("end");
    }(steps, gate, world));
    EXPECT_EQ(steps, (std::vector<std::string>{"begin"})) << "runs at once to its first wait";
    Run(0.05);
    // Five frames have passed with the gate shut, so the routine is held at WaitUntil with two
    // steps recorded.
    EXPECT_EQ(steps.size(), 2u);
    gate = true;
    Run(0.3);
    EXPECT_EQ(steps, (std::vector<std::string>{"begin", "next frame", "until", "child", "end"}));
}

TEST_F(Timed, RoutinesAndInvokesEndWithTheirOwner) {
    int calls = 0;
    host.StartCoroutine([](int& n) -> Routine {
        for (;;) {
            co_await engine::Wait(0.1f);
            ++n;
        }
    }(calls));
    host.InvokeRepeating("Tick", 0.1f, 0.1f, [&] { ++calls; });
    Run(0.25);
    // Taken just before the destruction, so one more tick from either the routine or the repeating
    // call would change the total.
    const int before = calls;
    EXPECT_GT(before, 0);
    world.Destroy(host.gameObject());
    Run(1);
    EXPECT_EQ(calls, before);
    // The endless routine can't return by itself, so a count of zero shows the scheduler dropped
    // it rather than left it suspended.
    EXPECT_EQ(world.scheduler().runningRoutines(), 0u);
}

TEST_F(Timed, DeactivationStopsRoutines) {
    int calls = 0;
    host.StartCoroutine([](int& n) -> Routine {
        for (;;) {
            co_await engine::Wait(0.1f);
            ++n;
        }
    }(calls));
    // No frame has run yet, so the first 0.1 s wait is still pending when the object goes
    // inactive.
    host.gameObject().SetActive(false);
    Run(0.5);
    EXPECT_EQ(calls, 0);
}

TEST_F(Timed, StartingRoutinesFromRoutines) {
    int inner = 0;
    // These routines read their captures through the lambda held in spawn, so spawn must outlive
    // them. They finish within the Run below; depth is a parameter and has its own copy in each
    // frame.
    std::function<Routine(int)> spawn = [&](int depth) -> Routine {
        co_await engine::Wait(0.01f);
        ++inner;
        // Depths 0 to 20 each count once, which gives 21.
        if (depth < 20) host.StartCoroutine(spawn(depth + 1));
    };
    host.StartCoroutine(spawn(0));
    Run(1);
    EXPECT_EQ(inner, 21);
}

TEST(Clock, CatchUpIsCapped) {
    engine::World world;
    int fixed = 0;
    struct Counter : engine::Component {
        int* n;
        void FixedUpdate() override { ++*n; }
    };
    world.CreateGameObject("C").AddComponent<Counter>().n = &fixed;
    world.Step(0.0);   // Start
    world.Step(10.0);  // a long stall counts as maximumDeltaTime and at most 8 steps
    EXPECT_LE(fixed, world.time().maxFixedStepsPerFrame);
    EXPECT_NEAR(world.time().unscaledDeltaTime, world.time().maximumDeltaTime, 1e-6);
    // Drops the steps from the stall so that only the next hundred frames are counted.
    fixed = 0;
    for (int i = 0; i < 100; ++i) world.Step(0.01);
    EXPECT_EQ(fixed, 50) << "1 s of frames gives 50 fixed steps";
    // One zero-length frame, one stalled frame and a hundred regular ones.
    EXPECT_EQ(world.time().frameCount, 102);
}

}  // namespace
