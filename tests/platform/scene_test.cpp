// Scene files: authored fields, references, templates, loading modes and refusals of broken
// files with a message that names the place.
#include <gtest/gtest.h>

#include "platform/scene.h"
#include "platform/world.h"

namespace {

using engine::GameObject;

struct Stop {
    std::string name;
    float seconds = 0;
    static void Describe(engine::Fields<Stop>& f) {
        f("name", &Stop::name);
        f("seconds", &Stop::seconds);
    }
};

struct SceneProbe : engine::Component {
    std::string label;
    int count = 0;
    float scale = 1;
    bool on = false;
    engine::Color tint;
    engine::Vec3 offset{0};
    GameObject* target = nullptr;
    GameObject* self = nullptr;
    engine::PrefabRef lamp;
    std::vector<Stop> stops;
    std::vector<GameObject*> doors;
    int awakeCalls = 0;
    static void Describe(engine::Fields<SceneProbe>& f) {
        f("label", &SceneProbe::label);
        f("count", &SceneProbe::count);
        f("scale", &SceneProbe::scale);
        f("on", &SceneProbe::on);
        f("tint", &SceneProbe::tint);
        f("offset", &SceneProbe::offset);
        f("target", &SceneProbe::target);
        f("self", &SceneProbe::self);
        f("lamp", &SceneProbe::lamp);
        f("stops", &SceneProbe::stops);
        f("doors", &SceneProbe::doors);
    }
    void Awake() override {
        ++awakeCalls;
        // References are already resolved when a scene's objects wake.
        EXPECT_TRUE(label != "station" || target != nullptr);
    }
};
ENGINE_REGISTER_COMPONENT(SceneProbe, "SceneProbe");

class Scenes : public ::testing::Test {
  protected:
    void SetUp() override {
        world.scenes().SetContentDir(PR_TEST_FIXTURES);
        world.scenes().SetBuildList(
            {"Kept", "Good", "BadField", "BadSyntax", "BadReference", "UnknownType", "Missing"});
    }
    std::string Refusal(const std::string& scene) {
        std::string error;
        EXPECT_FALSE(world.scenes().LoadSceneNow(scene, &error));
        return error;
    }
    engine::World world;
};

TEST_F(Scenes, ReadsEveryFieldKind) {
    std::string error;
    ASSERT_TRUE(world.scenes().LoadSceneNow("Good", &error)) << error;
    GameObject* station = world.Find("Station");
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->tag(), "Platform");
    EXPECT_EQ(station->layer(), 3);
    EXPECT_NEAR(station->transform().position().y, 2, 1e-6);
    EXPECT_NEAR(station->transform().eulerAngles().y, 90, 1e-3);
    auto* p = station->GetComponent<SceneProbe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->awakeCalls, 1);
    EXPECT_EQ(p->count, 4);
    EXPECT_FLOAT_EQ(p->scale, 2.5f);
    EXPECT_TRUE(p->on);
    EXPECT_NEAR(p->tint.g, 128 / 255.0, 1e-3);
    EXPECT_NEAR(p->tint.a, 128 / 255.0, 1e-3);
    EXPECT_EQ(p->offset, engine::Vec3(1, 2, 3));
    EXPECT_EQ(p->target, world.FindByPath("Station/Door"));
    EXPECT_EQ(p->self, station);
    ASSERT_TRUE(p->lamp);
    ASSERT_EQ(p->stops.size(), 2u);
    EXPECT_EQ(p->stops[1].name, "B");
    EXPECT_FLOAT_EQ(p->stops[1].seconds, 2);
    ASSERT_EQ(p->doors.size(), 2u);
    EXPECT_EQ(p->doors[1], world.FindIncludingInactive("Hidden"));
    GameObject* lamp = world.Find("Lamp1");
    ASSERT_NE(lamp, nullptr);
    EXPECT_EQ(lamp->GetComponent<SceneProbe>()->label, "lamp");
    // Templates of the scene can be instantiated while it runs.
    GameObject* another = world.Instantiate(*p->lamp.prefab);
    ASSERT_NE(another, nullptr);
    EXPECT_EQ(another->GetComponent<SceneProbe>()->awakeCalls, 1);
}

TEST_F(Scenes, BrokenFilesAreRefusedWithTheirPlace) {
    struct Case {
        const char* scene;
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {"BadField",
         {"BadField.json", "Station/Door", "SceneProbe", "count", "an integer", "\"four\""}},
        {"BadSyntax", {"BadSyntax.json:3:", "not valid JSON"}},
        {"BadReference", {"BadReference.json", "Station", "target", "Nowhere/Door"}},
        {"UnknownType", {"UnknownType.json", "SceneProbee"}},
        {"Missing", {"Missing.json", "cannot be opened"}},
        {"NotInList", {"NotInList", "build list"}},
    };
    ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        const std::string error = Refusal(c.scene);
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << error;
        // Nothing half-built is left and the running scene stays.
        EXPECT_EQ(world.scenes().activeScene(), "Kept");
        EXPECT_NE(world.Find("Menu"), nullptr);
        EXPECT_EQ(world.Find("Station"), nullptr);
        world.Step(0.01);
        EXPECT_EQ(world.objectCount(), 1u);
    }
}

TEST_F(Scenes, AsyncLoadReportsProgressAndSignalsOnce) {
    ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
    GameObject& kept = world.CreateGameObject("Director");
    world.DontDestroyOnLoad(kept);
    int signals = 0;
    std::string loaded;
    world.scenes().AddLoadedListener([&](const std::string& s) {
        ++signals;
        loaded = s;
    });
    auto load = world.scenes().LoadSceneAsync("Good");
    load->allowSceneActivation = false;
    float last = -1;
    for (int i = 0; i < 50; ++i) {
        world.Step(0.01);
        EXPECT_GE(load->progress, last) << "progress never goes back";
        last = load->progress;
    }
    EXPECT_FLOAT_EQ(load->progress, 0.9f) << "waits at 0.9 until activation is allowed";
    EXPECT_FALSE(load->isDone);
    EXPECT_NE(world.Find("Menu"), nullptr) << "the old scene runs while the new one builds";
    EXPECT_EQ(world.Find("Station"), nullptr) << "objects being built are not found";
    EXPECT_EQ(signals, 0);
    load->allowSceneActivation = true;
    for (int i = 0; i < 5; ++i) world.Step(0.01);
    EXPECT_TRUE(load->isDone);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(loaded, "Good");
    EXPECT_EQ(world.Find("Menu"), nullptr);
    EXPECT_NE(world.Find("Station"), nullptr);
    EXPECT_EQ(world.Find("Director"), &kept);
    EXPECT_EQ(world.scenes().activeScene(), "Good");
}

TEST_F(Scenes, LoadByIndexHappensAtEndOfFrame) {
    ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
    ASSERT_TRUE(world.scenes().LoadScene(1));
    EXPECT_NE(world.Find("Menu"), nullptr);
    world.Step(0.01);
    EXPECT_EQ(world.scenes().activeScene(), "Good");
    EXPECT_EQ(world.scenes().activeSceneIndex(), 1);
    EXPECT_FALSE(world.scenes().LoadScene(99));
}

TEST(JsonText, CommentsAreAllowed) {
    const engine::Json j = engine::ParseJsonText("// note\n{\"a\": /* inline */ 1}", "x.json");
    EXPECT_EQ(j["a"], 1);
}

}  // namespace
