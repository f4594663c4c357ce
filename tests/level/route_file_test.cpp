// Route files: what a good one builds, and bad ones refused with their place while the running
// scene goes on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/route_builder.h"
#include "level/trigger_zones.h"
#include "platform/physics/physics_system.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

// Feeds route files to the loader and checks either the objects they build or the text of the
// refusal. The scene tests load fixtures by name through the world's scene system, while the
// hostile test writes its own files and calls the route reader and expander directly. A refusal
// must name the place of the fault, and a refused scene must leave the loaded one running. The
// last test checks the same kind of refusal for career levels, without loading a scene.
class Routes : public ::testing::Test {
  protected:
    void SetUp() override {
        world.MakeActive();
        // The game's own trains, the fixtures' scenes and routes.
        InstallGameServices(world, GameServicesOptions{});
        // Set after the services are installed, so that scene names lead to the fixtures and not
        // to the game's content.
        world.scenes().SetContentDir(PR_TEST_FIXTURES);
        world.scenes().SetBuildList({"Kept", "Route_good", "Route_missing_field",
                                     "Route_unknown_zone", "Route_not_joined", "Route_outside",
                                     "Route_bad_prompt"});
    }
    engine::World world;
};

TEST_F(Routes, GoodRouteBuildsItsItems) {
    std::string error;
    ASSERT_TRUE(world.scenes().LoadSceneNow("Route_good", &error)) << error;
    world.Step(0.02);
    const engine::Track* track = world.Get<engine::PhysicsSystem>()->FindTrack("Track");
    ASSERT_NE(track, nullptr);
    // A straight of 800 plus an arc of radius 300 through 30 degrees: 300 * 30 * pi / 180 is about
    // 157.1, so about 957.1 in all.
    EXPECT_NEAR(track->totalLength(), 800 + 300 * 30 * 3.14159265 / 180, 0.5);
    int stops = 0, limits = 0, horns = 0, gates = 0;
    for (auto* zone : world.FindObjectsOfType<TriggerPropertiesForTrain>()) {
        switch (zone->mTriggerState) {
            case eTRIGGER_STATE::StationStop:
                ++stops;
                break;
            case eTRIGGER_STATE::SpeedLimiter:
                ++limits;
                EXPECT_EQ(zone->SpeedLimit, 40);
                break;
            case eTRIGGER_STATE::Horn:
                ++horns;
                break;
            case eTRIGGER_STATE::HornGateClose:
                ++gates;
                break;
            default:
                break;
        }
    }
    EXPECT_EQ(stops, 1) << "the first station is where the train starts";
    EXPECT_EQ(limits, 1);
    EXPECT_EQ(horns, 1);
    EXPECT_EQ(gates, 1);
    // Items on a named piece sit on that piece: the second station is on the curve.
    const engine::GameObject* s2 = world.Find("S2");
    ASSERT_NE(s2, nullptr);
    // 100 along piece B is well inside the arc's 157, so a station placed by distance from the
    // start of the whole line would miss this point.
    const engine::TrackPose pose = track->PoseAt({track->Find("B"), 100});
    EXPECT_NEAR(glm::length(s2->transform().position() - pose.position), 0, 0.01);
    EXPECT_NE(world.Find("TrainPos"), nullptr);
    // A prompt zone: the tutorial panel's hint for the trigger it names.
    const auto prompts = world.FindObjectsOfType<InstructionTriggerScript>();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0]->mTriggerState, e_INSTRUCTION_TRIGGER::StationStopTrigger);
    EXPECT_NE(prompts[0]->GetComponent<engine::Collider>(), nullptr);
}

TEST_F(Routes, BadRoutesAreRefusedWithTheirPlace) {
    struct Case {
        const char* scene;
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"Route_missing_field", {"missing_field.json", "'A'"}},
        {"Route_unknown_zone", {"unknown_zone.json", "zones[0]", "SpeedLimitter"}},
        {"Route_not_joined", {"not_joined.json", "'C'"}},
        {"Route_outside", {"outside.json", "900", "outside the line"}},
        {"Route_bad_prompt", {"bad_prompt.json", "prompts[0]", "StationTrigger"}},
    };
    // Loaded once for all the cases, so damage done by one refused load would also show in the
    // later ones.
    ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        std::string error;
        EXPECT_FALSE(world.scenes().LoadSceneNow(c.scene, &error));
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << error;
        // A step after the refusal lets work put off to the next frame happen before the scene is
        // checked.
        world.Step(0.02);
        EXPECT_EQ(world.scenes().activeScene(), "Kept") << "the game stays on its scene";
        EXPECT_NE(world.Find("Menu"), nullptr);
        EXPECT_EQ(world.Find("TrainPos"), nullptr) << "nothing of the broken level is left";
    }
}

// Values that once crashed loading or stalled it for seconds: each is refused with its place.
TEST_F(Routes, HostileRoutesAreRefusedWithTheirPlace) {
    // A valid track and station shared by many cases, so that only the appended items can be at
    // fault. The closing brace is left to route(), and the items must bring their own leading
    // comma.
    const std::string line =
        R"("track": {"pieces": [{"name": "A", "length": 800}]}, "stations": [{"at": 30}])";
    auto route = [&](const std::string& items) { return "{" + line + items + "}"; };
    auto repeat = [](const std::string& item, int n) {
        std::string list;
        for (int i = 0; i < n; ++i) list += (i ? ", " : "") + item;
        return list;
    };
    // The brackets balance, so the depth is what has to be refused, not a syntax error.
    const std::string deep = std::string(300000, '[') + std::string(300000, ']');
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> mentions;
    };
    // Some cases pass one limit to reach another. In long_line five pieces of 19000 make 95000,
    // still under 100000; the sixth makes 114000, and counting from zero it is named piece5. In
    // huge_angle a radius of 1 through 1e6 degrees is only about 17450 long, less than one of
    // those pieces, so the angle itself must be refused. In wide_arc both numbers look moderate,
    // but a quarter circle of radius 900000 is about 1.4 million long.
    const std::vector<Case> cases = {
        {"deep_body",
         route(R"(, "traffic": {"trains": [{"piece": "A", "start": {"at": 10}, "body": )" + deep +
               "}]}"),
         {"deep_body.json:1:", "nested deeper"}},
        {"deep_objects", route(R"(, "objects": [)" + deep + "]"), {"nested deeper"}},
        {"long_piece",
         R"({"track": {"pieces": [{"name": "A", "length": 1e9}]}, "spawn": {"at": 1}})",
         {"long_piece.json", "track piece 'A'", "1000000000", "limit"}},
        {"longer_piece",
         R"({"track": {"pieces": [{"name": "A", "length": 5e9}]}, "spawn": {"at": 1}})",
         {"track piece 'A'", "limit"}},
        {"wide_arc",
         R"({"track": {"pieces": [{"name": "A", "kind": "arc", "radius": 900000, "angle": 90}]},
             "spawn": {"at": 1}})",
         {"track piece 'A'", "limit"}},
        {"long_line",
         "{\"track\": {\"pieces\": [" + repeat(R"({"length": 19000})", 6) +
             "]}, \"spawn\": {\"at\": 1}}",
         {"track piece 'piece5'", "100000 m"}},
        {"many_trains",
         route(R"(, "traffic": {"trains": [)" +
               repeat(R"({"piece": "A", "start": {"at": 10}})", 1001) + "]}"),
         {"\"trains\" has 1001 items", "16"}},
        {"many_zones",
         route(R"(, "zones": [)" + repeat(R"({"kind": "SpeedLimiter", "at": 100})", 501) + "]"),
         {"\"zones\" has 501 items"}},
        {"huge_wagons",
         route(
             R"(, "traffic": {"trains": [{"piece": "A", "start": {"at": 10}, "wagons": 1e300}]})"),
         {"wagons", "limit"}},
        {"negative_seed",
         route(
             R"(, "traffic": {"crowds": [{"station": "Station1", "start": {"at": 10}, "seed": -1}]})"),
         {"seed", "negative"}},
        {"sharp_transition",
         R"({"track": {"pieces": [{"name": "A", "length": 100}, {"kind": "transition", "length": 100,
             "curvature": 0, "endCurvature": 1e5}]}, "spawn": {"at": 1}})",
         {"curvature"}},
        {"far_start",
         R"({"track": {"start": {"position": [1e30, 0, 0]}, "pieces": [{"length": 100}]},
             "spawn": {"at": 1}})",
         {"position"}},
        {"huge_angle",
         R"({"track": {"pieces": [{"kind": "arc", "radius": 1, "angle": 1e6}]}, "spawn": {"at": 1}})",
         {"angle"}},
    };
    const std::filesystem::path dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "hostile_routes";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (dir / (std::string(c.name) + ".json")).string();
        // The unnamed stream closes at the end of this statement, so the whole text is on disk
        // before LoadRoute opens it. A file left by an earlier run is overwritten.
        std::ofstream(file) << c.text;
        std::string error;
        // Reading and expanding share the try, since a fault may come up in either. Only a
        // ContentError counts as a refusal; another exception fails the test.
        try {
            const route::Route r = route::LoadRoute(file, world);
            engine::ReadContext ctx(file, world);
            route::ExpandRoute(r, ctx);
        } catch (const engine::ContentError& e) {
            error = e.what();
        }
        // An accepted route ends the whole test here, and the cases after it do not run.
        ASSERT_FALSE(error.empty()) << "the route was accepted";
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << error.substr(0, 300);
    }
}

// An empty scene name is the refusal, and the error must hold the bad number. Train 0 on level 1
// goes first to show that the level itself is good, so 25 is refused for the train and 31 for the
// level. The error string is reused, so finding 31 shows that the second refusal wrote its own
// message.
TEST(CareerLevel, UnknownTrainIsRefused) {
    engine::World world;
    world.MakeActive();
    InstallGameServices(world, GameServicesOptions{});
    std::string error;
    EXPECT_TRUE(PrepareCareerLevel(1, 0, &error).size() > 0) << error;
    EXPECT_TRUE(PrepareCareerLevel(1, 25, &error).empty());
    EXPECT_NE(error.find("25"), std::string::npos) << error;
    EXPECT_TRUE(PrepareCareerLevel(31, 0, &error).empty());
    EXPECT_NE(error.find("31"), std::string::npos) << error;
}

}  // namespace
