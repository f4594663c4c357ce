// Signals: what each event (the train at the alert or exit zone, the computer train at the
// crossing, a track-piece reset, a race alert, time going by) does to the aspect, the lamps,
// the glows, the exit zone and the points.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "traffic/traffic_zone_reactions.h"
#include "traffic_world.h"

namespace {

using engine::GameObject;
using traffic_world::Signal;
using train_world::TrainWorld;

// Runs `call` in its first physics step.
class CallOnce : public engine::Component {
  public:
    // May be empty, in which case a physics step does nothing.
    std::function<void()> call;
    void FixedUpdate() override {
        // The function is taken out before it runs, so it runs once even if several physics steps
        // fall into one frame.
        if (call) std::exchange(call, nullptr)();
    }
};

// Steps a case is made of. Apply carries them out in order, and each starts from the state the one
// before left behind.
enum class Event {
    Alert,      // the train enters the alert zone
    Exit,       // the train drives through where the exit zone is
    BackUp,     // the train backs 15 m
    Clear,      // the computer train enters the zone on the crossing track
    Reset,      // the signal's track piece is used again
    RaceAlert,  // a race train meets the race alert zone
    NextFrame,  //
    Wait3,      // three seconds of play
    Wait6,      //
};

// What must hold after the last event of a case; the states in between are not checked.
struct Expect {
    e_TRAIN_SIGNAL aspect;
    bool redLamp, greenLamp, redGlow, greenGlow;
    bool exitLive;
    int points;  // from 150 at the start
};

struct Case {
    const char* what;
    // The aspect the signal is built with, before the train or anything else acts on it.
    e_TRAIN_SIGNAL authored;
    std::vector<Event> events;
    Expect expect;
    float raceSeconds = 2;
};

class Signals : public ::testing::Test {
  protected:
    // Sets up a fresh world with one signal and runs the events of `c`. It does not look at
    // `c.expect`; that is up to the caller.
    void Play(const Case& c) {
        w.reset();  // the old level's statics go before the new level sets them
        // Assigning alone would not do: the new world would be built while the old one still
        // exists, and the old one destroyed after it.
        w = std::make_unique<TrainWorld>();
        w->Drive();
        s = traffic_world::AddSignal(*w, c.authored, 3, 30, c.raceSeconds);
        // A signal authored green is given its lamps by hand, red off and green on, so the case
        // without events shows that starting up leaves them as they were.
        if (c.authored == e_TRAIN_SIGNAL::Green) s.redLamp->SetActive(false);
        // 150 points cover both outcomes of a 100-point penalty: the first leaves 50, and a second
        // stops at 0 instead of going to -50.
        w->gm->mi_XPPoint = 150;
        w->Frame();  // the signal starts
        for (Event e : c.events) Apply(e);
    }

    void Apply(Event e) {
        switch (e) {
            case Event::Alert:
                // The alert zone has to be met, or the rest of the case would mean nothing. A
                // failure here leaves Apply only; Play goes on with the next event.
                ASSERT_TRUE(w->RollInto(*s.alert));
                Halt();
                break;
            // The result is not checked, because after a clearing the zone is off and the train
            // passes without meeting it.
            case Event::Exit:
                // Into the zone if it is on; far enough to have met it either way.
                w->RollInto(*s.exit, 5, 7);
                Halt();
                break;
            case Event::BackUp:
                for (int i = 0; i < 150; ++i) {
                    // The speed is set again for every frame, so the train keeps backing at the
                    // same pace.
                    w->consist().SetSpeed(-5);
                    w->Frame();
                }
                Halt();
                // Forgets the zone met last, so that driving into the same zone again counts as a
                // new entry and can cost points a second time.
                w->sensor()._TriggerScript = nullptr;
                break;
            case Event::Clear: {
                // A computer train's vehicle runs into the crossing track's zone.
                GameObject& vehicle = w->world.CreateGameObject("Wagon");
                // The tag is what the clearing zone goes by; the untagged car in a later test does
                // not clear the signal.
                vehicle.SetTag("Obstacle");
                vehicle.transform().SetPosition(s.clear->transform().position() +
                                                engine::Vec3(0, 0, -20));
                vehicle.AddComponent<engine::Rigidbody>().SetKinematic(true);
                vehicle.AddComponent<engine::BoxCollider>().SetSize({3, 3, 10});
                // From 20 m before the zone to 20 m beyond it, 1 m a frame. The box is 10 m long,
                // so it overlaps the zone for several frames and is not carried over it in one
                // jump.
                for (int i = 0; i < 40; ++i) {
                    vehicle.transform().Translate({0, 0, 1}, true);
                    w->Frame();
                }
                // The vehicle is removed and a frame played, so it is not in the way of later
                // events.
                w->world.Destroy(vehicle);
                w->Frame();
                break;
            }
            case Event::Reset:
                s.handler->AITrainSignalReset();
                break;
            case Event::RaceAlert: {
                // As the race handler does: during a physics step.
                auto& race = w->world.CreateGameObject("RaceTrain").AddComponent<CallOnce>();
                race.call = [this] {
                    s.handler->OnRaceSignalAlert(s.alert->GetComponent<engine::Collider>());
                };
                // The call waits for this frame's physics step, so the event is over when Apply
                // returns.
                w->Frame();
                break;
            }
            case Event::NextFrame:
                w->Frame();
                break;
            case Event::Wait3:
                w->Run(3);
                break;
            case Event::Wait6:
                w->Run(6);
                break;
        }
    }

    // Stops the train and lets a frame pass with it standing, so later events and waits start from
    // a train at rest.
    void Halt() {
        w->consist().SetSpeed(0);
        w->Frame();
    }

    std::unique_ptr<TrainWorld> w;
    // Points into the world held by `w`, so it is good only until the next Play.
    Signal s;
};

TEST_F(Signals, EventsChangeTheAspectLampsZonesAndPoints) {
    using E = Event;
    // Columns after the events: aspect, red lamp, green lamp, red glow, green glow, exit zone
    // live, points. The aspect alone does not tell the state: after a reset it reads red with both
    // lamps dark, and a signal cleared before the approach shows red while its exit zone is off,
    // so passing costs nothing.
    constexpr auto R = e_TRAIN_SIGNAL::Red;
    constexpr auto G = e_TRAIN_SIGNAL::Green;
    // clang-format off
    const Case cases[] = {
        {"authored red shows the red lamp", R, {}, {R, true, false, false, false, true, 150}},
        {"authored green keeps its lamps", G, {}, {G, false, true, false, false, true, 150}},
        {"the approach turns it red", G, {E::Alert}, {R, true, false, true, false, true, 150}},
        {"the computer train clears it", G, {E::Alert, E::Clear},
         {G, false, true, false, true, false, 150}},
        {"the green glow fades, the lamp stays", G, {E::Alert, E::Clear, E::Wait6},
         {G, false, true, false, false, false, 150}},
        {"running the red costs 100 points", G, {E::Alert, E::Exit},
         {R, true, false, true, false, true, 50}},
        {"each run costs again, never below 0", G, {E::Alert, E::Exit, E::BackUp, E::Exit},
         {R, true, false, true, false, true, 0}},
        {"passing after the green is free", G, {E::Alert, E::Clear, E::Exit},
         {G, false, true, false, false, false, 150}},
        {"cleared before the approach: red, yet free to pass", G,
         {E::Clear, E::Alert, E::Exit}, {R, true, false, true, false, false, 150}},
        {"a reset darkens it and re-arms every zone", G, {E::Alert, E::Clear, E::Reset},
         {R, false, false, false, false, true, 150}},
        {"the reset signal is red again at the approach", G,
         {E::Alert, E::Clear, E::Reset, E::BackUp, E::Alert}, {R, true, false, true, false, true, 150}},
        {"a race signal holds red for its time", G, {E::RaceAlert, E::NextFrame},
         {R, true, false, true, false, true, 150}},
        {"then turns green", G, {E::RaceAlert, E::Wait3},
         {G, false, true, false, true, false, 150}},
        {"a race signal of 0 s turns green on the next frame", G, {E::RaceAlert, E::NextFrame},
         {G, false, true, false, true, false, 150}, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Builds a new world for each case, so points and used zones do not carry over.
        Play(c);
        const Expect& e = c.expect;
        EXPECT_EQ(s.handler->mCurrentSignal, e.aspect);
        EXPECT_EQ(s.redLamp->activeSelf(), e.redLamp);
        EXPECT_EQ(s.greenLamp->activeSelf(), e.greenLamp);
        EXPECT_EQ(s.redGlow->activeSelf(), e.redGlow);
        EXPECT_EQ(s.greenGlow->activeSelf(), e.greenGlow);
        EXPECT_EQ(s.handler->exitZoneLive(), e.exitLive);
        EXPECT_EQ(w->gm->mi_XPPoint, e.points);
        EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay) << "the level goes on";
    }
}

TEST_F(Signals, AlertAndClearingZonesWorkOnceUntilReset) {
    // The empty expectation is not used; Play is called just for its events.
    Play({"", e_TRAIN_SIGNAL::Green, {Event::Alert, Event::Clear}, {}});
    auto on = [](GameObject* g) { return g->GetComponent<engine::Collider>()->enabled(); };
    EXPECT_FALSE(on(s.alert));
    EXPECT_FALSE(on(s.clear));
    // The same reset a reused track piece gets. Both used zones come back on, and the exit zone
    // that the clearing had switched off.
    s.handler->AITrainSignalReset();
    EXPECT_TRUE(on(s.alert));
    EXPECT_TRUE(on(s.clear));
    EXPECT_TRUE(on(s.exit));
    EXPECT_TRUE(s.handler->dark());
}

TEST_F(Signals, OnlyAnObstacleClearsTheSignal) {
    Play({"", e_TRAIN_SIGNAL::Green, {Event::Alert}, {}});
    GameObject& car = w->world.CreateGameObject("Car");
    // Put straight into the clearing zone, where a tagged vehicle would turn the signal green.
    // Three frames give the contact time to be reported.
    car.transform().SetPosition(s.clear->transform().position());
    car.AddComponent<engine::Rigidbody>().SetKinematic(true);
    car.AddComponent<engine::BoxCollider>().SetSize({2, 2, 4});
    w->Frame(3);
    EXPECT_EQ(s.handler->mCurrentSignal, e_TRAIN_SIGNAL::Red);
    EXPECT_TRUE(s.handler->exitZoneLive());
}

TEST_F(Signals, SemaphoreTurnsItsArmAndReturnsToGreenOnItsOwn) {
    w = std::make_unique<TrainWorld>();
    w->Drive();
    GameObject& post = w->world.CreateGameObject("Semaphore");
    GameObject& arm = w->world.CreateGameObject("Arm", &post);
    GameObject& red = w->world.CreateGameObject("RedGlow", &post);
    GameObject& green = w->world.CreateGameObject("GreenGlow", &post);
    GameObject& exit = w->AddZone("Exit", eTRIGGER_STATE::TrainSignalAlertExit, 50);
    auto& semaphore = post.AddComponent<TrainSignalController>();
    semaphore.mg_signalIndicator = &arm;
    semaphore.SignalEffect = {&red, &green};
    // Yellow is the middle position of the arm, 45 degrees; red is 0 and green 90.
    semaphore.mCurrentSignal = e_TRAIN_SIGNAL::Yellow;
    // Seconds the signal holds red before it turns green without any train clearing it.
    semaphore.mf_TargetTime = 2;
    semaphore._trainAlertExitCollider = exit.GetComponent<engine::Collider>();
    w->Frame();
    EXPECT_NEAR(arm.transform().localEulerAngles().x, 45, 0.01);
    EXPECT_FALSE(red.activeSelf());

    semaphore.SetSignaltoRed();
    // One second is half the time at red: long enough for the arm to arrive, too short for the
    // change to green.
    w->Run(1);
    EXPECT_NEAR(arm.transform().localEulerAngles().x, 0, 0.01);
    EXPECT_TRUE(red.activeSelf());
    EXPECT_TRUE(exit.GetComponent<engine::Collider>()->enabled());

    // 1 + 1.5 = 2.5 s since the red, half a second past the change. The arm is not checked until a
    // second later, as it needs time to turn.
    w->Run(1.5f);  // past its two seconds of red
    EXPECT_EQ(semaphore.mCurrentSignal, e_TRAIN_SIGNAL::Green);
    EXPECT_FALSE(semaphore.mb_IsEnableUpdate);
    EXPECT_FALSE(exit.GetComponent<engine::Collider>()->enabled());
    w->Run(1);
    EXPECT_NEAR(arm.transform().localEulerAngles().x, 90, 0.01);
    EXPECT_TRUE(green.activeSelf());
    // The green came about 2 s after the red. The glow was still on at 3.5 s, 1.5 s into the
    // green, and by 8.5 s its 5 s are over.
    w->Run(5);
    EXPECT_FALSE(green.activeSelf()) << "the green glow goes out after 5 s";
}

}  // namespace
