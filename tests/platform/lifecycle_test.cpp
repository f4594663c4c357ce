// Lifecycle order of components under the moments a game creates, enables, disables and
// destroys them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/registry.h"
#include "platform/world.h"

namespace {

using engine::GameObject;
using engine::World;

std::vector<std::string>* gLog = nullptr;

struct Probe : engine::Component {
    explicit Probe(std::string name = "p") : id(std::move(name)) {}
    std::string id;
    std::function<void(Probe&)> onUpdate;
    void Record(const char* what) {
        if (gLog) gLog->push_back(id + "." + what);
    }
    void Awake() override { Record("Awake"); }
    void OnEnable() override { Record("OnEnable"); }
    void Start() override { Record("Start"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void Update() override {
        Record("Update");
        if (onUpdate) onUpdate(*this);
    }
    void LateUpdate() override { Record("LateUpdate"); }
    void OnDisable() override { Record("OnDisable"); }
    void OnDestroy() override { Record("OnDestroy"); }
};

class Lifecycle : public ::testing::Test {
  protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }
    // One frame with exactly one fixed step.
    void Frame() { world.Step(world.time().fixedDeltaTime); }
    std::vector<std::string> Take() { return std::exchange(log, {}); }

    std::vector<std::string> log;
    World world;
};

using Calls = std::vector<std::string>;

TEST_F(Lifecycle, CreatedOutsideFrameRunsInOrder) {
    GameObject& g = world.CreateGameObject("A");
    g.AddComponent<Probe>();
    EXPECT_EQ(Take(), (Calls{"p.Awake", "p.OnEnable"}));
    Frame();
    EXPECT_EQ(Take(), (Calls{"p.Start", "p.FixedUpdate", "p.Update", "p.LateUpdate"}));
    world.Destroy(g);
    EXPECT_TRUE(Take().empty()) << "destruction waits for the end of the frame";
    Frame();
    EXPECT_EQ(Take(),
              (Calls{"p.FixedUpdate", "p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"}));
    EXPECT_EQ(world.Find("A"), nullptr);
}

TEST_F(Lifecycle, TableOfMoments) {
    struct Case {
        const char* name;
        std::function<void(World&, GameObject&, Probe&)> act;  // during the probe's Update
        Calls nextFrame;
    };
    const std::vector<Case> cases = {
        {"disable self", [](World&, GameObject&, Probe& p) { p.SetEnabled(false); }, {}},
        {"deactivate object", [](World&, GameObject& g, Probe&) { g.SetActive(false); }, {}},
        {"destroy self", [](World& w, GameObject&, Probe& p) { w.Destroy(p); }, {}},
        {"create sibling",
         [](World& w, GameObject&, Probe&) {
             auto& other = w.CreateGameObject("B");
             other.AddComponent<Probe>("q");
         },
         {"p.FixedUpdate", "q.FixedUpdate", "p.Update", "q.Update", "p.LateUpdate",
          "q.LateUpdate"}},
    };
    const std::vector<Calls> sameFrame = {
        {"p.Update", "p.OnDisable", "p.LateUpdate"},
        {"p.Update", "p.OnDisable"},
        {"p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"},
        // A component made during Update starts before any update of its own.
        {"p.Update", "q.Awake", "q.OnEnable", "q.Start", "p.LateUpdate", "q.LateUpdate"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        World w;
        std::vector<std::string> local;
        gLog = &local;
        GameObject& g = w.CreateGameObject("A");
        Probe& p = g.AddComponent<Probe>();
        w.Step(0.001);  // Start, no fixed step
        local.clear();
        bool once = true;
        p.onUpdate = [&](Probe& self) {
            if (std::exchange(once, false)) cases[i].act(w, g, self);
        };
        w.Step(0.001);
        // "p.LateUpdate" for a disabled component would be a fault: check exact lists.
        if (i == 0) {
            EXPECT_EQ(local, (Calls{"p.Update", "p.OnDisable"}));
        } else {
            EXPECT_EQ(local, sameFrame[i]);
        }
        local.clear();
        w.Step(w.time().fixedDeltaTime);
        EXPECT_EQ(local, cases[i].nextFrame);
        gLog = &log;
    }
}

TEST_F(Lifecycle, ReenableDoesNotStartTwice) {
    GameObject& g = world.CreateGameObject("A");
    Probe& p = g.AddComponent<Probe>();
    Frame();
    p.SetEnabled(false);
    p.SetEnabled(true);
    g.SetActive(false);
    g.SetActive(true);
    Take();
    Frame();
    const Calls calls = Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "p.Start"), 0);
}

TEST_F(Lifecycle, DisabledBeforeFirstFrameStartsWhenEnabled) {
    GameObject& g = world.CreateGameObject("A");
    Probe& p = g.AddComponent<Probe>();
    p.SetEnabled(false);
    Frame();
    EXPECT_EQ(Take(), (Calls{"p.Awake", "p.OnEnable", "p.OnDisable"}));
    p.SetEnabled(true);
    p.SetEnabled(false);
    p.SetEnabled(true);
    Frame();
    const Calls calls = Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "p.Start"), 1);
    EXPECT_EQ(calls[calls.size() - 4], "p.Start");
}

TEST_F(Lifecycle, InactiveParentHoldsBackChildren) {
    GameObject& parent = world.CreateGameObject("Parent");
    parent.SetActive(false);
    GameObject& child = world.CreateGameObject("Child", &parent);
    child.AddComponent<Probe>();
    Frame();
    EXPECT_TRUE(Take().empty()) << "nothing runs under an inactive parent, not even Awake";
    parent.SetActive(true);
    EXPECT_EQ(Take(), (Calls{"p.Awake", "p.OnEnable"}));
    EXPECT_EQ(world.Find("Child"), &child);
    EXPECT_EQ(world.FindByPath("Parent/Child"), &child);
}

TEST_F(Lifecycle, DestroyParentDestroysChildrenOnce) {
    GameObject& parent = world.CreateGameObject("Parent");
    parent.AddComponent<Probe>("a");
    world.CreateGameObject("Child", &parent).AddComponent<Probe>("b");
    Frame();
    Take();
    world.Destroy(parent);
    world.Destroy(parent);
    world.Step(0.001);
    const Calls calls = Take();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "a.OnDestroy"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "b.OnDestroy"), 1);
    EXPECT_EQ(world.objectCount(), 0u);
}

TEST_F(Lifecycle, FindByNameTagAndType) {
    GameObject& a = world.CreateGameObject("Train");
    a.SetTag("TrainDriver");
    a.AddComponent<Probe>();
    GameObject& hidden = world.CreateGameObject("Hidden");
    hidden.SetActive(false);
    EXPECT_EQ(world.Find("Train"), &a);
    EXPECT_EQ(world.Find("Trai"), nullptr) << "names match exactly";
    EXPECT_EQ(world.FindWithTag("TrainDriver"), &a);
    EXPECT_EQ(world.Find("Hidden"), nullptr);
    EXPECT_EQ(world.FindIncludingInactive("Hidden"), &hidden);
    EXPECT_EQ(world.FindObjectOfType<Probe>(), a.GetComponent<Probe>());
    // Answers are remembered between changes; every kind of change is seen.
    a.SetActive(false);
    EXPECT_EQ(world.FindObjectOfType<Probe>(), nullptr);
    EXPECT_EQ(world.FindObjectOfType<Probe>(true), a.GetComponent<Probe>());
    a.SetActive(true);
    EXPECT_EQ(world.FindObjectOfType<Probe>(), a.GetComponent<Probe>());
    world.Destroy(*a.GetComponent<Probe>());
    Frame();
    EXPECT_EQ(world.FindObjectOfType<Probe>(true), nullptr);
    Probe& later = hidden.AddComponent<Probe>("later");
    EXPECT_EQ(world.FindObjectOfType<Probe>(), nullptr) << "its object is inactive";
    EXPECT_EQ(world.FindObjectOfType<Probe>(true), &later);
    EXPECT_EQ(world.FindObjectsOfType<Probe>(true).size(), 1u);
    hidden.AddComponent<Probe>("second");
    EXPECT_EQ(world.FindObjectsOfType<Probe>(true).size(), 2u);
    EXPECT_TRUE(world.FindObjectsOfType<Probe>().empty());
    engine::World other;
    EXPECT_EQ(other.FindObjectOfType<Probe>(true), nullptr) << "another world has its own answer";
    EXPECT_TRUE(other.FindObjectsOfType<Probe>(true).empty());
}

TEST_F(Lifecycle, TransformsFollowParent) {
    GameObject& parent = world.CreateGameObject("Parent");
    GameObject& child = world.CreateGameObject("Child", &parent);
    parent.transform().SetPosition({10, 0, 0});
    parent.transform().SetEulerAngles({0, 90, 0});
    child.transform().SetLocalPosition({0, 0, 1});
    const engine::Vec3 p = child.transform().position();
    EXPECT_NEAR(p.x, 11, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    // Re-parenting keeps the world pose.
    child.transform().SetParent(nullptr);
    EXPECT_NEAR(child.transform().position().x, 11, 1e-4);
    EXPECT_NEAR(child.transform().eulerAngles().y, 90, 1e-3);
    parent.transform().SetLocalScale({2, 2, 2});
    child.transform().SetParent(&parent.transform());
    EXPECT_NEAR(child.transform().localPosition().x, 0, 1e-4);
    EXPECT_NEAR(child.transform().position().x, 11, 1e-4);
}

TEST_F(Lifecycle, KeptObjectsSurviveSceneDestruction) {
    GameObject& kept = world.CreateGameObject("AdManager");
    world.DontDestroyOnLoad(kept);
    world.CreateGameObject("Level");
    world.DestroySceneObjects();
    EXPECT_EQ(world.Find("AdManager"), &kept);
    EXPECT_EQ(world.Find("Level"), nullptr);
}

// A template copy is a new tree whose internal references point into the copy.
struct Linked : engine::Component {
    engine::GameObject* target = nullptr;
    float speed = 1;
    static void Describe(engine::Fields<Linked>& f) {
        f("target", &Linked::target);
        f("speed", &Linked::speed);
    }
};
ENGINE_REGISTER_COMPONENT(Linked, "LifecycleLinked");

TEST_F(Lifecycle, InstantiateCopiesTreeAndRemapsReferences) {
    GameObject& root = world.CreateGameObject("Coach");
    GameObject& door = world.CreateGameObject("Door", &root);
    Linked& link = root.AddComponent<Linked>();
    link.target = &door;
    link.speed = 7;
    GameObject& copy = world.Instantiate(root, engine::Vec3(5, 0, 0), engine::Quat(1, 0, 0, 0));
    Linked* copied = copy.GetComponent<Linked>();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->speed, 7);
    ASSERT_NE(copied->target, nullptr);
    EXPECT_NE(copied->target, &door);
    EXPECT_EQ(copied->target->transform().parent(), &copy.transform());
    EXPECT_NEAR(copy.transform().position().x, 5, 1e-5);
}

// Only Update of its own: the frame's other calls are the base ones.
struct UpdateOnly : engine::Component {
    explicit UpdateOnly(std::string name) : id(std::move(name)) {}
    std::string id;
    void Update() override {
        if (gLog) gLog->push_back(id + ".Update");
    }
};
// No per-frame work at all.
struct Quiet : engine::Component {};

// The frame calls each phase on the components that override it, in creation order, whatever
// was dropped before them. What a type leaves as the base call is known from the type; a
// component added as a plain Component pointer shows it at its first base call.
TEST_F(Lifecycle, PerFrameCallsReachOnlyWhatOverridesThem) {
    GameObject& g = world.CreateGameObject("A");
    g.AddComponent<Probe>("a");
    g.AddComponent<Quiet>();
    g.AddComponent<UpdateOnly>("b");
    g.AddComponent(std::unique_ptr<engine::Component>(std::make_unique<Quiet>()));
    g.AddComponent<Probe>("c");
    EXPECT_EQ(world.perFrameCount(), 10u) << "7 known from the types, 3 of the plain pointer";
    Take();
    for (int frame = 0; frame < 3; ++frame) {
        Frame();
        const Calls expected =
            frame == 0 ? Calls{"a.Start",  "c.Start",  "a.FixedUpdate", "c.FixedUpdate", "a.Update",
                               "b.Update", "c.Update", "a.LateUpdate",  "c.LateUpdate"}
                       : Calls{"a.FixedUpdate", "c.FixedUpdate", "a.Update",    "b.Update",
                               "c.Update",      "a.LateUpdate",  "c.LateUpdate"};
        EXPECT_EQ(Take(), expected) << "frame " << frame;
        EXPECT_EQ(world.perFrameCount(), 7u) << "three phases of a and c, Update of b";
    }
    // One added later comes after them, and disabled ones wait without leaving.
    g.AddComponent<UpdateOnly>("d");
    g.GetComponents<Probe>()[0]->SetEnabled(false);
    Take();
    Frame();
    EXPECT_EQ(Take(), (Calls{"c.FixedUpdate", "b.Update", "c.Update", "d.Update", "c.LateUpdate"}));
    g.GetComponents<Probe>()[0]->SetEnabled(true);
    Take();
    Frame();
    EXPECT_EQ(Take(), (Calls{"a.FixedUpdate", "c.FixedUpdate", "a.Update", "b.Update", "c.Update",
                             "d.Update", "a.LateUpdate", "c.LateUpdate"}));
}

// A component destroyed while the frame runs gets the rest of that frame, as before, and
// nothing after its memory is gone (ASan checks the second).
TEST_F(Lifecycle, DestroyedComponentsLeaveThePerFrameCalls) {
    GameObject& g = world.CreateGameObject("A");
    Probe& a = g.AddComponent<Probe>("a");
    GameObject& other = world.CreateGameObject("B");
    other.AddComponent<Probe>("b");
    Frame();
    a.onUpdate = [&](Probe&) { world.Destroy(other); };
    Take();
    Frame();
    EXPECT_EQ(Take(), (Calls{"a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update",
                             "a.LateUpdate", "b.LateUpdate", "b.OnDisable", "b.OnDestroy"}));
    a.onUpdate = nullptr;
    Frame();
    EXPECT_EQ(Take(), (Calls{"a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    EXPECT_EQ(world.perFrameCount(), 3u);
}

// While the world presents nothing, the types marked presentation-only get no per-frame call
// (their other lifecycle calls still come); presenting again brings them back in their place.
TEST_F(Lifecycle, PresentationOnlyTypesRestWhileNothingIsPresented) {
    world.MarkPresentationOnly<UpdateOnly>();
    GameObject& g = world.CreateGameObject("A");
    g.AddComponent<UpdateOnly>("shown");
    g.AddComponent<Probe>("a");
    world.SetPresenting(false);
    g.AddComponent<UpdateOnly>("later");
    Take();
    Frame();
    Frame();
    EXPECT_EQ(Take(), (Calls{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate",
                             "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    world.SetPresenting(true);
    Frame();
    EXPECT_EQ(Take(),
              (Calls{"a.FixedUpdate", "shown.Update", "a.Update", "later.Update", "a.LateUpdate"}));
}

}  // namespace
