// Scene files: authored fields, references, templates, loading modes and refusals of broken
// files with a message that names the place.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/scene.h"
#include "platform/world.h"

namespace {

using engine::GameObject;

// Loads scene files into a world and checks either the objects they build or the message that
// refuses them. The probe components describe their fields by name, the loader fills those fields
// from the JSON, and the tests read them back. The content folder and the build list have to be
// set before a load, since scenes are looked up by their name or index in that list. The Scenes
// tests use fixture files, HostileScenes writes its own to disk, and the JsonText tests go
// straight to the parser.
struct Stop {
    std::string name;
    float seconds = 0;
    static void Describe(engine::Fields<Stop>& f) {
        f("name", &Stop::name);
        f("seconds", &Stop::seconds);
    }
};

// Has one field for each kind the loader must handle: plain values, a colour, a vector, object
// references, a template, and lists of structs and of references.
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
    // Left out of Describe, so a scene file cannot set it and it counts real Awake calls only.
    int awakeCalls = 0;
    // The strings are the keys used in scene files and in error messages; renaming one breaks the
    // files that use it.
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
    // A probe labelled "station" must already have its target here; other labels pass, as the lamp
    // template has no need of one.
    void Awake() override {
        ++awakeCalls;
        // References are already resolved when a scene's objects wake.
        EXPECT_TRUE(label != "station" || target != nullptr);
    }
};
// The name given here is what a scene file writes as a component's "type".
ENGINE_REGISTER_COMPONENT(SceneProbe, "SceneProbe");

// Each one takes a few milliseconds of the clock to make, as a big scene's objects do.
struct SlowToBuild : engine::Component {
    // The wait is in the constructor, so it is paid while the scene is being built and not when it
    // wakes.
    SlowToBuild() { std::this_thread::sleep_for(std::chrono::milliseconds(3)); }
    static void Describe(engine::Fields<SlowToBuild>&) {}
};
ENGINE_REGISTER_COMPONENT(SlowToBuild, "SlowToBuild");

class Scenes : public ::testing::Test {
  protected:
    void SetUp() override {
        world.scenes().SetContentDir(PR_TEST_FIXTURES);
        // Order matters: index 0 is Kept and index 1 is Good. The broken scenes are listed so that
        // their refusal comes from the file itself and not from the list.
        world.scenes().SetBuildList({"Kept", "Good", "BadField", "BadSyntax", "BadReference",
                                     "UnknownType", "Missing", "Slow"});
    }
    // Expects the load to fail and returns the message. It uses EXPECT because a fatal assertion
    // cannot be used in a function that returns a value.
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
    // Awake runs once for a loaded object, after its fields are filled.
    EXPECT_EQ(p->awakeCalls, 1);
    EXPECT_EQ(p->count, 4);
    EXPECT_FLOAT_EQ(p->scale, 2.5f);
    EXPECT_TRUE(p->on);
    // Colours are authored in steps of eight bits: 128 / 255 is about 0.502.
    EXPECT_NEAR(p->tint.g, 128 / 255.0, 1e-3);
    EXPECT_NEAR(p->tint.a, 128 / 255.0, 1e-3);
    EXPECT_EQ(p->offset, engine::Vec3(1, 2, 3));
    EXPECT_EQ(p->target, world.FindByPath("Station/Door"));
    EXPECT_EQ(p->self, station);
    // Fatal, because the template is dereferenced further down.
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
    // The copy wakes on its own, once; it does not take over a count from the template.
    EXPECT_EQ(another->GetComponent<SceneProbe>()->awakeCalls, 1);
}

TEST_F(Scenes, BrokenFilesAreRefusedWithTheirPlace) {
    struct Case {
        const char* scene;
        // Each of these must appear somewhere in the message, in any order; together they say
        // which file, object and field is wrong.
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
    // Gives each refusal a running scene that it must leave alone.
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
        // A frame is run before counting, so anything the failed load left for later would show.
        // The one object is Kept's Menu.
        world.Step(0.01);
        EXPECT_EQ(world.objectCount(), 1u);
    }
}

TEST_F(Scenes, AsyncLoadReportsProgressAndSignalsOnce) {
    ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
    GameObject& kept = world.CreateGameObject("Director");
    // Keeps the object through the change of scene; Menu, which is not marked, goes.
    world.DontDestroyOnLoad(kept);
    int signals = 0;
    std::string loaded;
    world.scenes().AddLoadedListener([&](const std::string& s) {
        ++signals;
        loaded = s;
    });
    auto load = world.scenes().LoadSceneAsync("Good");
    // Set before the first Step, so the load cannot activate before the test has seen it wait.
    load->allowSceneActivation = false;
    // Below any real progress, so the first comparison passes.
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
    // The listener is for a finished load, so it stays silent while the built scene waits.
    EXPECT_EQ(signals, 0);
    // Activation takes place in a later Step, not in this assignment.
    load->allowSceneActivation = true;
    for (int i = 0; i < 5; ++i) world.Step(0.01);
    EXPECT_TRUE(load->isDone);
    EXPECT_FLOAT_EQ(load->progress, 1.0f);
    // Five frames were run, so a signal repeated on each frame would be caught here.
    EXPECT_EQ(signals, 1);
    EXPECT_EQ(loaded, "Good");
    EXPECT_EQ(world.Find("Menu"), nullptr);
    EXPECT_NE(world.Find("Station"), nullptr);
    EXPECT_EQ(world.Find("Director"), &kept);
    EXPECT_EQ(world.scenes().activeScene(), "Good");
}

// A seen load is built in slices of the clock so the loading page keeps moving; a world nobody
// sees builds it in the frame it was asked for, so a headless run repeats frame for frame on a
// slow or busy machine.
TEST_F(Scenes, AWorldNobodySeesBuildsAnAsyncLoadInOneFrame) {
    for (const bool presenting : {true, false}) {
        SCOPED_TRACE(presenting ? "presenting" : "nothing presented");
        world.SetPresenting(presenting);
        // Each round starts again from Kept, which also clears the Slow scene of the round before.
        ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
        auto load = world.scenes().LoadSceneAsync("Slow");
        int frames = 0;
        // The cap turns a load that never finishes into a failed assertion instead of a hung test.
        while (!load->isDone && frames < 200) {
            world.Step(0.01);
            ++frames;
        }
        ASSERT_TRUE(load->isDone);
        // Twelve objects at 3 ms each give the 36 ms below, so the last one being there shows the
        // build was completed.
        ASSERT_NE(world.Find("Slow11"), nullptr);
        if (presenting) {
            EXPECT_GT(frames, 1) << "36 ms of building is spread over frames";
        } else {
            EXPECT_EQ(frames, 1);
        }
    }
}

TEST_F(Scenes, LoadByIndexHappensAtEndOfFrame) {
    ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
    // True means only that the request was accepted; Menu is still found until the frame has been
    // stepped.
    ASSERT_TRUE(world.scenes().LoadScene(1));
    EXPECT_NE(world.Find("Menu"), nullptr);
    world.Step(0.01);
    EXPECT_EQ(world.scenes().activeScene(), "Good");
    EXPECT_EQ(world.scenes().activeSceneIndex(), 1);
    // Eight scenes are listed, so 99 is past the end and is refused by the return value.
    EXPECT_FALSE(world.scenes().LoadScene(99));
}

// Files a person or a fuzzer might hand the game: each is refused with its place, and loading
// never recurses or converts out of range on the way.
TEST(HostileScenes, AreRefusedWithTheirPlace) {
    // Far deeper than the limit of 64; a parser that called itself once per bracket could run out
    // of stack here.
    const std::string deep = std::string(300000, '[') + std::string(300000, ']');
    // The same attempt with well-formed objects: each child adds an object and an array, so 20000
    // of them nest 40000 levels.
    std::string deepChildren;
    for (int i = 0; i < 20000; ++i) deepChildren += "{\"name\": \"A\", \"children\": [";
    deepChildren += "{\"name\": \"B\"}";
    for (int i = 0; i < 20000; ++i) deepChildren += "]}";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> mentions;
    };
    // The numbers are valid JSON but do not fit their fields: 99999999999 is beyond an int's
    // 2147483647, and 1e39 and 1e300 are beyond a float's limit of about 3.4e38. Converting them
    // unchecked would be undefined or give infinity.
    const std::vector<Case> cases = {
        {"Deep", "{\"objects\": " + deep + "}", {"Deep.json:1:", "nested deeper than 64"}},
        {"DeepChildren", "{\"objects\": [" + deepChildren + "]}", {"DeepChildren.json:1:"}},
        {"HugeInt",
         R"({"objects": [{"name": "P", "components": [{"type": "SceneProbe", "count": 1e20}]}]})",
         {"HugeInt.json", "count", "an integer"}},
        {"LongInt",
         R"({"objects": [{"name": "P", "components": [{"type": "SceneProbe", "count": 99999999999}]}]})",
         {"LongInt.json", "count", "out of range"}},
        {"NegativeLayer",
         R"({"objects": [{"name": "P", "layer": -18446744073709551615}]})",
         {"NegativeLayer.json"}},
        {"HugeFloat",
         R"({"objects": [{"name": "P", "components": [{"type": "SceneProbe", "scale": 1e300}]}]})",
         {"HugeFloat.json", "scale", "out of range"}},
        {"HugeVector",
         R"({"objects": [{"name": "P", "components": [{"type": "SceneProbe", "offset": [0, 1e39, 0]}]}]})",
         {"HugeVector.json", "offset", "item 1", "out of range"}},
    };
    const std::filesystem::path dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "hostile_scenes";
    // Scene files are looked for in a "scenes" folder inside the content folder.
    std::filesystem::create_directories(dir / "scenes");
    std::vector<std::string> names;
    for (const Case& c : cases) {
        // The stream is a temporary, so the file is closed and complete by the end of this
        // statement, before any load reads it.
        std::ofstream(dir / "scenes" / (std::string(c.name) + ".json")) << c.text;
        names.push_back(c.name);
    }
    engine::World world;
    world.scenes().SetContentDir(dir.string());
    world.scenes().SetBuildList(names);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(world.scenes().LoadSceneNow(c.name, &error));
        // The printed message is cut to 300 characters, as these inputs run to hundreds of
        // thousands.
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << error.substr(0, 300);
        world.Step(0.01);
        // The world began empty, so any object here would be left over from a refused scene.
        EXPECT_EQ(world.objectCount(), 0u);
    }
}

TEST(JsonText, NestingIsCountedOutsideStringsAndComments) {
    // More than the limit of 64, so counting even one of these runs as nesting would refuse the
    // text.
    const std::string brackets(100, '[');
    // Brackets in strings and comments are text, not nesting.
    const engine::Json j = engine::ParseJsonText(
        "// " + brackets + "\n/* " + brackets + " */ {\"a\": \"" + brackets + "\\\"\"}", "x.json");
    // The escaped quote after the brackets must not end the string early, or what follows would be
    // read as structure.
    EXPECT_EQ(j["a"], brackets + "\"");
    // The limit is inclusive: 64 levels parse and 65 throw.
    EXPECT_NO_THROW(engine::ParseJsonText(std::string(64, '[') + std::string(64, ']'), "x.json"));
    EXPECT_THROW(engine::ParseJsonText(std::string(65, '[') + std::string(65, ']'), "x.json"),
                 engine::ContentError);
}

TEST(JsonText, CommentsAreAllowed) {
    const engine::Json j = engine::ParseJsonText("// note\n{\"a\": /* inline */ 1}", "x.json");
    EXPECT_EQ(j["a"], 1);
}

}  // namespace
