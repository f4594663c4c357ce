// The chain of reusable track pieces: pieces placed in turn or at random on the head of the one
// before, laps counted, a reused piece put back as it was new, and the weather effects.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "level/trigger_zones.h"
#include "platform/physics/collider.h"
#include "platform/random.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "traffic/computer_traffic.h"
#include "traffic/pattern_manager.h"
#include "traffic/train_signal_handler.h"
#include "train/track_change_handler.h"

namespace {

using engine::GameObject;
using engine::Vec3;

// Distance in metres from a piece's origin to its head, which is where the next piece is put.
constexpr float kPieceLength = 300;

// One piece with one of everything a reset puts back.
struct Contents {
    // Its collider, not the object, is what gets switched; NextTriggerOn reads that.
    GameObject* next = nullptr;  // the next-piece trigger
    AIWayPointMovement* train = nullptr;
    TrainSignalHandler* signal = nullptr;
    GameObject* roadHorn = nullptr;
    OnTriggerFunctionalities* barrier = nullptr;
    GameObject* crowdHorn = nullptr;
    GameObject* station = nullptr;
    GameObject* stopPoint = nullptr;
    GameObject* character = nullptr;
    TrackChangeHandler* junction = nullptr;
    GameObject* junctionZone = nullptr;
    engine::Collider* currentGuide = nullptr;
};

// Builds a world with a chain of like pieces and a manager over them. `pieces`, `contents` and the
// manager's `Patterns` and `lights` share one index, so number 2 means the same piece in each.
class Chain {
  public:
    // A seed of 0 makes the chain follow the run's seed; the default of 7 keeps the other tests
    // independent of it.
    Chain(int count, ePATTERN_GENERATION mode, std::uint32_t seed = 7) {
        world.MakeActive();
        // The tree is put together between BeginBuild and EndBuild and activated afterwards, so
        // the manager's lists, mode and seed are filled in before ActivateBuiltTree is called. The
        // single step that follows leaves the first piece chosen and placed for the tests.
        world.BeginBuild(world.currentSceneId());
        GameObject& root = world.CreateGameObject("Chain");
        for (int i = 0; i < count; ++i) pieces.push_back(&BuildPiece(root, i));
        GameObject& m = world.CreateGameObject("PatternManager", &root);
        manager = &m.AddComponent<PatternManager>();
        manager->PatternsGeneration = mode;
        manager->randomSeed = seed;
        for (PatternScript* p : pieces) manager->Patterns.push_back(p);
        for (int i = 0; i < count; ++i)
            manager->lights.push_back(&world.CreateGameObject("Light" + std::to_string(i), &root));
        // The order matters: the weather test reads rain as particle 0 and snow as particle 1.
        for (const char* name : {"Rain", "Snow"})
            manager->particles.push_back(&world.CreateGameObject(name, &root));
        world.EndBuild();
        world.ActivateBuiltTree(root);
        world.Step(1.0 / 60);
    }

    // Uses everything on piece `i` the way a drive does.
    void Dirty(int i) {
        // Each change here has its counterpart in IsAsNew. A new item that a reset must restore
        // needs a line in both, or the test will not notice when it is missed.
        Contents& c = contents[static_cast<std::size_t>(i)];
        c.train->mb_IsStart = true;
        c.train->transform().SetPosition({30, 0, 99});
        c.signal->SetSignalToRed();
        // The signal goes through red to green as it does on a drive, so the reset has a used
        // signal to darken and an exit zone to make live again.
        c.signal->SetSignalToGreen();
        c.roadHorn->SetActive(false);
        c.barrier->OnHornGateClose();
        c.crowdHorn->SetActive(false);
        c.station->GetComponent<engine::Collider>()->SetEnabled(false);
        c.stopPoint->SetActive(false);
        c.character->transform().SetLocalPosition({9, 9, 9});
        c.character->SetActive(false);
        c.junction->OnChangeTrackClick();
        c.junctionZone->SetActive(false);
    }

    // True only if every item is back, so one forgotten item is enough to fail a reused piece. The
    // other way round, false says that at least one item is still used, not that all of them are.
    bool IsAsNew(int i) {
        Contents& c = contents[static_cast<std::size_t>(i)];
        // Read from the waypoint in world space at the time of the call. The waypoint moves with
        // its piece, so the check holds wherever the piece has been placed.
        const Vec3 trainStart = c.train->_WayPoints.front()->position();
        return !c.train->mb_IsStart && c.train->transform().position() == trainStart &&
               c.signal->dark() && c.signal->exitZoneLive() && c.roadHorn->activeSelf() &&
               c.barrier->armed() && c.crowdHorn->activeSelf() &&
               c.station->GetComponent<engine::Collider>()->enabled() &&
               c.stopPoint->activeSelf() && c.character->activeSelf() &&
               c.character->transform().localPosition() == Vec3(2, 1, 50) &&
               c.currentGuide->enabled() && c.junctionZone->activeSelf();
    }

    // Tells whether driving through the end of piece `i` can ask for another piece.
    bool NextTriggerOn(int i) {
        return contents[static_cast<std::size_t>(i)]
            .next->GetComponent<engine::Collider>()
            ->enabled();
    }

    engine::World world;
    PatternManager* manager = nullptr;
    std::vector<PatternScript*> pieces;
    std::vector<Contents> contents;

  private:
    // `at` is relative to the parent, so the positions in BuildPiece are distances along the piece
    // and stay right when it is moved.
    GameObject& Make(const std::string& name, GameObject& parent, const Vec3& at = {0, 0, 0}) {
        GameObject& g = world.CreateGameObject(name, &parent);
        g.transform().SetLocalPosition(at);
        return g;
    }
    // Adds a trigger box of default size; `on` false leaves the box in place but not answering.
    engine::BoxCollider& Trigger(GameObject& g, bool on = true) {
        auto& box = g.AddComponent<engine::BoxCollider>();
        box.SetTrigger(true);
        box.SetEnabled(on);
        return box;
    }

    PatternScript& BuildPiece(GameObject& root, int i) {
        // Pieces start 1000 m apart and are 300 m long, so before the manager places them there is
        // a gap of 700 m between one piece's head and the next.
        GameObject& piece = Make("Piece" + std::to_string(i), root, {0, 0, 1000.0f * i});
        auto& script = piece.AddComponent<PatternScript>();
        Contents c;
        // The tail is at the piece's origin, so putting the origin on another piece's head joins
        // the two without a gap.
        script.head = &Make("Head", piece, {0, 0, kPieceLength}).transform();
        script.tail = &Make("Tail", piece).transform();
        // Stands 20 m before the head, at 280 m. It starts switched off, so a test that finds it
        // on knows that the manager did it.
        c.next = &Make("Next", piece, {0, 2, kPieceLength - 20});
        Trigger(*c.next, false);
        c.next->AddComponent<PatternController>();
        script.nextPatternGenerate = c.next;

        GameObject& a = Make("A", piece, {30, 0, 100});
        GameObject& b = Make("B", piece, {30, 0, 200});
        // Starts at the same place as waypoint A, the position a reset must bring it back to.
        auto& train = Make("ComputerTrain", piece, {30, 0, 100}).AddComponent<AIWayPointMovement>();
        train._WayPoints = {&a.transform(), &b.transform()};
        c.train = &train;
        script._AIWayPointMovement.push_back(&train);

        GameObject& signal = Make("Signal", piece, {4, 0, 150});
        auto& h = signal.AddComponent<TrainSignalHandler>();
        h.mg_signalRed = &Make("RedLamp", signal);
        h.mg_signalGreen = &Make("GreenLamp", signal);
        // Red first, then green, as in the signal tests.
        h.SignalEffect = {&Make("RedGlow", signal), &Make("GreenGlow", signal)};
        h._trainAlertEntryCollider = &Trigger(Make("Alert", piece, {0, 2, 60}));
        h._trainAlertExitCollider = &Trigger(Make("Exit", piece, {0, 2, 150}));
        c.signal = &h;
        script._AISignalHandler.push_back(&h);

        c.roadHorn = &Make("RoadHorn", piece, {0, 2, 200});
        GameObject& gate = Make("Gate", piece, {0, 2, 240});
        c.barrier = &gate.AddComponent<OnTriggerFunctionalities>();
        c.barrier->_Barriers = {&Make("ArmL", gate), &Make("ArmR", gate)};
        script._RoadCrossingInfo.push_back({c.roadHorn, &gate});
        c.crowdHorn = &Make("CrowdHorn", piece, {0, 2, 120});
        script._CrowdCrossingInfo.push_back({c.crowdHorn});

        c.station = &Make("StationStop", piece, {0, 2, 50});
        Trigger(*c.station);
        c.stopPoint = &Make("StopPoint", piece, {0, 0, 50});
        script._stationInfo = {c.station, c.stopPoint, nullptr};
        // IsAsNew compares with this same local position, (2, 1, 50); change the two together.
        c.character = &Make("Passenger", piece, {2, 1, 50});
        script._characterInfo.push_back({c.character, {}});

        GameObject& sw = Make("Junction", piece, {0, 0, 260});
        GameObject& current = Make("CurrentTrack", sw);
        GameObject& branch = Make("NewTrack", sw);
        // Only the guide of the current track is kept for checking. Throwing the junction in Dirty
        // is meant to show up there, and a reset must leave it enabled.
        c.currentGuide = &Trigger(Make("Guide", current));
        Trigger(Make("Guide", branch));
        c.junction = &sw.AddComponent<TrackChangeHandler>();
        c.junction->_CurrentTrack = &current.transform();
        c.junction->_NewTrack = &branch.transform();
        c.junctionZone = &Make("JunctionZone", piece, {0, 2, 230});
        script._scrTrackChange.push_back({&sw, c.junctionZone});
        // Copied last, when the pointers are filled in. They refer to objects in the world, so
        // they stay good when the vector grows.
        contents.push_back(c);
        return script;
    }
};

TEST(Patterns, QueueTakesThePiecesInTurnAndCountsTheLaps) {
    Chain chain(4, ePATTERN_GENERATION::Queue);
    PatternManager& m = *chain.manager;
    // Four pieces start at number 2, and the chain of two in the last test starts at number 1.
    EXPECT_EQ(m.startPatternID, 2);
    EXPECT_EQ(m.nextPatternId, 2);
    for (int i : {0, 1, 3})
        EXPECT_EQ(chain.pieces[static_cast<std::size_t>(i)]->transform().position(),
                  Vec3(PatternManager::kParkedX, 0, 0));
    EXPECT_TRUE(chain.NextTriggerOn(2)) << "the first piece asks for the next";
    EXPECT_TRUE(m.lights[2]->activeSelf());
    EXPECT_FALSE(m.lights[0]->activeSelf());

    struct Step {
        int next, previous, laps;
    };
    // A lap is counted when the queue wraps from the last piece to number 0, not on coming back to
    // the starting piece. The chain starts at 2, so the first lap is counted on the second call, 3
    // to 0, and the next one four calls later.
    const Step steps[] = {{3, 2, 0}, {0, 3, 1}, {1, 0, 1}, {2, 1, 1}, {3, 2, 1}, {0, 3, 2}};
    for (const Step& s : steps) {
        m.SetToNextPattern();
        EXPECT_EQ(m.nextPatternId, s.next);
        EXPECT_EQ(m.previousPatternId, s.previous);
        EXPECT_EQ(m.LapCount, s.laps);
        PatternScript& placed = *chain.pieces[static_cast<std::size_t>(s.next)];
        // In a queue the previous piece is the one placed just before, so its head is where the
        // new one has to be.
        EXPECT_EQ(placed.transform().position(),
                  chain.pieces[static_cast<std::size_t>(s.previous)]->head->position())
            << "on the head of the piece before";
        EXPECT_TRUE(chain.NextTriggerOn(s.next));
    }
}

TEST(Patterns, RandomNeverTakesThePieceDrivenOnOrTheOneJustPlaced) {
    Chain chain(5, ePATTERN_GENERATION::Random);
    PatternManager& m = *chain.manager;
    std::set<int> seen;
    for (int i = 0; i < 300; ++i) {
        // Both are read before the call, because SetToNextPattern moves them on: the old next
        // becomes the current piece.
        const int current = m.currentPatternId, next = m.nextPatternId;
        m.SetToNextPattern();
        EXPECT_NE(m.nextPatternId, current);
        EXPECT_NE(m.nextPatternId, next);
        EXPECT_EQ(m.currentPatternId, next);
        // Unlike in the queue test, the previous piece is here two places behind the new one. The
        // new piece joins the head of the current one, as the next check shows.
        EXPECT_EQ(m.previousPatternId, current);
        EXPECT_EQ(chain.pieces[static_cast<std::size_t>(m.nextPatternId)]->transform().position(),
                  chain.pieces[static_cast<std::size_t>(m.currentPatternId)]->head->position());
        seen.insert(m.nextPatternId);
    }
    // With two of the five ruled out, each call has three pieces to choose from, so 300 calls
    // leave ample room for every number to appear.
    EXPECT_EQ(seen.size(), 5u) << "every piece comes round";
    EXPECT_EQ(m.LapCount, 0) << "laps are a queue's";
}

// Unseeded chains follow the run's seed (--seed): the same seed gives the same pieces.
TEST(Patterns, AnUnseededChainFollowsTheRunSeed) {
    auto draws = [](std::uint64_t runSeed) {
        // The run seed has to be set before the chain is built. Each call makes a chain of its
        // own, so nothing carries over from the draws before.
        engine::SetRunSeed(runSeed);
        Chain chain(6, ePATTERN_GENERATION::Random, 0);
        std::vector<int> ids;
        for (int i = 0; i < 40; ++i) {
            chain.manager->SetToNextPattern();
            ids.push_back(chain.manager->nextPatternId);
        }
        return ids;
    };
    const std::vector<int> first = draws(42);
    // Six pieces with two ruled out leave four choices a call, so two different seeds giving the
    // same 40 numbers by chance is out of the question in practice.
    EXPECT_EQ(draws(42), first);
    EXPECT_NE(draws(43), first);
    // The largest value 64 bits can hold is a valid run seed too.
    EXPECT_NE(draws(18446744073709551615ull), first);
}

TEST(Patterns, APieceIsAsNewEachTimeItIsUsedAgainInBothModes) {
    for (ePATTERN_GENERATION mode : {ePATTERN_GENERATION::Queue, ePATTERN_GENERATION::Random}) {
        SCOPED_TRACE(static_cast<int>(mode));
        Chain chain(4, mode);
        // Six rounds take a queue of four past its end: from 2 it goes 3, 0, 1, 2, 3, 0, so pieces
        // 3 and 0 are put back twice.
        for (int round = 0; round < 6; ++round) {
            // All the pieces are used again each round, so whatever is as new afterwards was put
            // back by this one call.
            for (int i = 0; i < 4; ++i) chain.Dirty(i);
            chain.manager->SetToNextPattern();
            const int next = chain.manager->nextPatternId;
            EXPECT_TRUE(chain.IsAsNew(next)) << "piece " << next;
            for (int i = 0; i < 4; ++i)
                if (i != next) {
                    // Pieces other than the coming one must be left alone: the train may still be
                    // on one of them, and a reset there would show.
                    EXPECT_FALSE(chain.IsAsNew(i)) << "only the coming piece, " << i;
                }
        }
    }
}

TEST(Patterns, TheNextPieceTriggerAsksOnceAndOnlyForTheDriver) {
    Chain chain(4, ePATTERN_GENERATION::Queue);
    GameObject& coach = chain.world.CreateGameObject("Compartment1");
    auto& coachBox = coach.AddComponent<engine::BoxCollider>();
    GameObject& driver = chain.world.CreateGameObject("Engine");
    driver.SetTag("TrainDriver");
    auto& driverBox = driver.AddComponent<engine::BoxCollider>();
    // The chain starts on piece 2, so this is the trigger that is on.
    auto* trigger = chain.contents[2].next->GetComponent<PatternController>();
    // The handler is called directly, without a physics step. The coach has no TrainDriver tag, so
    // the chain must stay where it is.
    trigger->OnTriggerEnter(coachBox);
    EXPECT_EQ(chain.manager->nextPatternId, 2);
    trigger->OnTriggerEnter(driverBox);
    EXPECT_EQ(chain.manager->nextPatternId, 3);
    // The used trigger switches itself off, so the coaches and later contacts cannot ask again;
    // the piece just placed takes over.
    EXPECT_FALSE(chain.NextTriggerOn(2));
    EXPECT_TRUE(chain.NextTriggerOn(3));
}

TEST(Patterns, WeatherEffectsFollowThePieceAndNeverComeOnInATunnel) {
    Chain chain(4, ePATTERN_GENERATION::Queue);
    PatternManager& m = *chain.manager;
    GameObject& rain = *m.particles[0];
    GameObject& snow = *m.particles[1];
    struct Case {
        int piece;
        bool tunnel;
        int rainMin, rainMax, snowMin, snowMax;  // of 400 draws
    };
    // Piece 2 may have rain, pieces 0 and 3 snow, and number 5 neither. An effect comes on about
    // half the time: 200 of 400 draws with a spread of about 10, so 150 to 250 leaves five times
    // that spread on either side. In a tunnel even piece 2 stays dry.
    const Case cases[] = {
        {2, false, 150, 250, 0, 0}, {0, false, 0, 0, 150, 250}, {3, false, 0, 0, 150, 250},
        {5, false, 0, 0, 0, 0},     {2, true, 0, 0, 0, 0},      {1, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        int rainOn = 0, snowOn = 0;
        for (int i = 0; i < 400; ++i) {
            // Both are switched on before each draw, so a count of 0 shows that the call turns the
            // effect off and does not merely leave it alone.
            rain.SetActive(true);
            snow.SetActive(true);
            m.RequestToEnableEffect(c.piece, c.tunnel);
            rainOn += rain.activeSelf();
            snowOn += snow.activeSelf();
        }
        EXPECT_GE(rainOn, c.rainMin);
        EXPECT_LE(rainOn, c.rainMax);
        EXPECT_GE(snowOn, c.snowMin);
        EXPECT_LE(snowOn, c.snowMax);
    }
}

TEST(Patterns, TooShortARandomChainStillAnswers) {
    Chain chain(2, ePATTERN_GENERATION::Random);
    EXPECT_EQ(chain.manager->startPatternID, 1);
    // With two pieces, avoiding both the current and the next one leaves nothing to choose. The
    // call must still return a valid number instead of drawing for ever.
    const int n = chain.manager->RequestToGenerateRandomNumber(0, 1, 2);
    EXPECT_TRUE(n == 0 || n == 1);
}

}  // namespace
