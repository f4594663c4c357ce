// The store's trains come from content/trains.json: what the file says reaches the spawned
// train, every locomotive kind has its own shell, and a file that cannot be used is refused
// with the file, the train and the field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/render/mesh_renderer.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "train/train_template.h"
#include "train/train_world.h"

namespace {

namespace fs = std::filesystem;
using train_world::TrainWorld;

// Nothing checks the stream, so a file that cannot be opened comes back as an empty string; the
// searches made on the text then fail and report it.
std::string RealTrains() {
    std::ifstream in(fs::path(PR_CONTENT_DIR) / "trains.json");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The real file with one piece of text replaced, in a folder of its own.
std::string ContentWith(const std::string& name, const std::string& from, const std::string& to) {
    // The changed copy lies under the test binary folder, so the real content is only ever read.
    // Runs that share a name share a folder, and opening the output stream cuts the former file to
    // nothing.
    const fs::path dir = fs::path(PR_TEST_BINARY_DIR) / "train_files" / name;
    fs::create_directories(dir);
    std::string text = RealTrains();
    // Only the first match is replaced, so `from` has to hold enough neighbouring text to pick out
    // one train or the defaults.
    const std::size_t at = text.find(from);
    // The function returns a value, which rules out the ASSERT macros; the check on the next line
    // keeps replace from throwing on a position of npos.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // caller can open the file.
    std::ofstream(dir / "trains.json") << text;
    return dir.string();
}

// Must match trains.json character for character, line breaks and indentation included, or
// ContentWith reports the text as not found.
const char* kFirstTrain =
    R"("_fMaxSpeedOfTrain": 100, "_iConstantForMoveVelocity": 16750, "maxAngularVelocity": 55.9017,
     "engineMass": 36000,
     "look": {"locomotive": "Diesel", "nose": "Flat", "coaches": 3,)";

TEST(TrainFile, WhatTheFileSaysReachesTheSpawnedTrain) {
    train_world::Options options;
    options.contentDir = ContentWith(
        "faster", kFirstTrain,
        R"("_fMaxSpeedOfTrain": 140, "_iConstantForMoveVelocity": 9000, "maxAngularVelocity": 70,
     "engineMass": 36000,
     "look": {"locomotive": "Diesel", "nose": "Flat", "coaches": 6,)");
    TrainWorld w(options);
    ASSERT_NE(w.train, nullptr);
    EXPECT_EQ(w.train->_fMaxSpeedOfTrain, 140);
    EXPECT_EQ(w.train->_iConstantForMoveVelocity, 9000);
    for (engine::Rigidbody* wheel : w.train->_WheelRigidBodys)
        EXPECT_EQ(wheel->maxAngularVelocity(), 70);
    // Full throttle may now take the train to the new top speed.
    w.Drive(1);
    // Drive's own frame ends with the level reading the slider; this second frame is the first
    // whose step works out the ceiling, 140 x 1.
    w.Frame();
    EXPECT_EQ(w.train->currentMaxSpeed, 140);
    // Six coaches, each with its doors and walk points, all on the consist.
    EXPECT_NE(w.manager->_CurrentTrainObject->transform().Find("Compartment6"), nullptr);
    EXPECT_EQ(w.train->_CompartmentDoors.size(), 6u);
    EXPECT_EQ(w.train->_LeftSideDoorPoints.size(), 6u);
    // Two bogies of two axles under each of the seven vehicles, each axle a wheel body.
    EXPECT_EQ(w.consist().bodies().size(), 1 + 6 + 2 * 2 * 7u);
}

TEST(TrainFile, EveryLocomotiveKindHasItsOwnShell) {
    engine::World world;
    world.MakeActive();
    const std::vector<TrainTemplate> trains = RegisterTrainTemplates(world);
    ASSERT_FALSE(trains.empty());
    // Two kinds drawn alike give the very same sum and collapse into one entry, so the exact
    // comparison of doubles is intended and fewer than 4 entries means a shared shell.
    std::set<double> shells;  // a sum over the shell's vertices
    for (LocomotiveKind kind : {LocomotiveKind::Steam, LocomotiveKind::Diesel,
                                LocomotiveKind::Electric, LocomotiveKind::HighSpeed}) {
        // Each round copies the same template and changes only the name and the kind, so a
        // difference in the mesh can come from the kind alone.
        TrainTemplate t = trains[0];
        t.name = "Kind" + std::to_string(static_cast<int>(kind));
        t.look.locomotive = kind;
        world.BeginBuild(world.currentSceneId());
        engine::GameObject* train = BuildTrain(world, t);
        world.EndBuild();
        ASSERT_NE(train, nullptr);
        engine::Transform* body = train->transform().Find("Engine/Body");
        ASSERT_NE(body, nullptr);
        const engine::MeshHandle& mesh =
            body->gameObject().GetComponent<engine::MeshRenderer>()->resolvedMesh();
        ASSERT_NE(mesh, nullptr);
        // The unequal weights tell the axes apart: (1, 2, 0) adds 13 while (2, 1, 0) adds 11. The
        // vertex count is added later because a vertex at the origin adds 0.
        double sum = 0;
        for (const engine::Vertex& v : mesh->vertices)
            sum += v.position.x * 3 + v.position.y * 5 + v.position.z * 7;
        shells.insert(sum + static_cast<double>(mesh->vertices.size()));
        world.DestroyImmediate(*train);
    }
    EXPECT_EQ(shells.size(), 4u) << "each kind of engine is drawn its own way";
}

TEST(TrainFile, AFileThatCannotBeUsedIsRefusedWithTrainAndField) {
    struct Case {
        const char* what;
        std::string from, to;
        // Each of these must occur somewhere in the one error text; the wording around them is
        // free.
        std::vector<std::string> mentions;
    };
    // Each case breaks one thing. The unknown kind sits in a look without coaches, which is the
    // defaults block, so the error names that instead of a train. Seven coaches is one past the
    // limit. A first train at 3000 costs more than Train_2 at 2500, and the error names Train_2.
    const Case cases[] = {
        {"unknown field",
         R"("displayName": "Green Valley", "TrainCost")",
         R"("displayName": "Green Valley", "TrainCosts")",
         {"trains.json", "train 'Train_3'", "unknown field 'TrainCosts'"}},
        {"unknown nose",
         R"("look": {"locomotive": "Electric", "nose": "Flat", "coaches": 4, "pattern": "Band")",
         R"("look": {"locomotive": "Electric", "nose": "Flatt", "coaches": 4, "pattern": "Band")",
         {"train 'Train_2'", "field look.nose", "Flat, Rounded, Pointed", "Flatt"}},
        {"unknown kind",
         R"("look": {"locomotive": "Electric", "nose": "Flat", "pattern")",
         R"("look": {"locomotive": "Electrick", "nose": "Flat", "pattern")",
         {"defaults", "field look.locomotive", "Steam, Diesel, Electric, HighSpeed"}},
        {"too many coaches",
         kFirstTrain,
         R"("_fMaxSpeedOfTrain": 100, "_iConstantForMoveVelocity": 16750, "maxAngularVelocity": 55.9017,
     "engineMass": 36000,
     "look": {"locomotive": "Diesel", "nose": "Flat", "coaches": 7,)",
         {"train 'Train_1'", "look.coaches", "from 1 to 6"}},
        {"a value nobody gives",
         R"("wheelMass": 750, )",
         "",
         {"train 'Train_1'", "needs \"wheelMass\""}},
        {"a second train of a name",
         R"("name": "Train_4")",
         R"("name": "Train_3")",
         {"train 'Train_3'", "a second train of this name"}},
        {"a price below 0",
         R"("TrainCost": 2500)",
         R"("TrainCost": -5)",
         {"train 'Train_2'", "TrainCost", "0 or more"}},
        {"unknown pattern",
         R"("coaches": 4, "pattern": "Band")",
         R"("coaches": 4, "pattern": "Bands")",
         {"train 'Train_2'", "field look.pattern", "Stripe, Band, Skirt"}},
        {"no picture",
         R"("TrainCost": 2500, "picture": "trains/Train_2.png",)",
         R"("TrainCost": 2500,)",
         {"train 'Train_2'", "picture"}},
        {"first not the cheapest",
         R"("displayName": "Scarlet Runner", "TrainCost": 0)",
         R"("displayName": "Scarlet Runner", "TrainCost": 3000)",
         {"train 'Train_2'", "TrainCost", "the cheapest"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::World world;
        const std::string dir = ContentWith("broken", c.from, c.to);
        try {
            LoadTrainTemplates((fs::path(dir) / "trains.json").string(), world);
            // Reached only when the load returns normally. An exception of another type is not
            // caught below and fails the test too.
            ADD_FAILURE() << "accepted";
        } catch (const engine::ContentError& e) {
            const std::string error = e.what();
            for (const std::string& m : c.mentions)
                EXPECT_NE(error.find(m), std::string::npos) << "'" << m << "' not in: " << error;
        }
    }
}

TEST(TrainFile, TheFileListsEveryTrainOfTheStore) {
    std::string text = RealTrains();
    // The cut starts at the comma before Train_25 and stops before the line that closes the list,
    // so the text stays valid JSON and only the count, 24 for 25, is wrong.
    const std::size_t last = text.find(",\n    {\"name\": \"Train_25\"");
    const std::size_t end = text.find("\n  ]", last);
    ASSERT_NE(last, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    text.erase(last, end - last);
    const fs::path dir = fs::path(PR_TEST_BINARY_DIR) / "train_files" / "short";
    fs::create_directories(dir);
    std::ofstream(dir / "trains.json") << text;
    engine::World world;
    try {
        LoadTrainTemplates((dir / "trains.json").string(), world);
        ADD_FAILURE() << "accepted";
    } catch (const engine::ContentError& e) {
        EXPECT_NE(std::string(e.what()).find("lists 24 trains; the store has 25"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
