// A route's level block: Level 1's records as its route makes them, the place of items along
// the line the train drives, the shared objects file with its parameters, and level blocks
// that cannot be played refused with the route file and the item.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/level_data.h"
#include "level/route_builder.h"
#include "platform/audio.h"
#include "platform/physics/physics_system.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vec3;

// A content folder of the test's own: the game's themes and objects files, a route and a scene
// that builds it.
struct Folder {
    fs::path dir;
    explicit Folder(const std::string& name) {
        dir = fs::path(PR_TEST_BINARY_DIR) / "route_level" / name;
        // The folder outlives the process, since nothing deletes it at the end, so it is cleared
        // here first. Without this, files of an earlier run would leak into the test, and the
        // copies below would throw, because copy_file without options refuses a target that
        // already exists.
        fs::remove_all(dir);
        fs::create_directories(dir / "routes");
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "levels");
        fs::copy_file(fs::path(PR_CONTENT_DIR) / "themes.json", dir / "themes.json");
        fs::copy_file(fs::path(PR_CONTENT_DIR) / "levels" / "career.json",
                      dir / "levels" / "career.json");
    }
    void Write(const std::string& file, const std::string& text) const {
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // on disk before a scene is loaded. It creates no folders: `file` must lie in one the
        // constructor made, such as "routes/r.json".
        std::ofstream(dir / file) << text;
    }
};

// Loads one scene of a Folder in a fresh world while it is constructed. A failed load is not a
// test failure here: it leaves `loaded` false and the reason in `error`, so the same helper serves
// tests that expect success and tests that expect a refusal.
struct Built {
    engine::World world;
    bool loaded = false;
    std::string error;
    Built(const Folder& folder, const std::string& scene) {
        world.MakeActive();
        // The tests fetch the route's track from this system after the load, so it has to be in
        // the world before the scene is built.
        world.Provide(std::make_unique<engine::PhysicsSystem>(world));
        auto& scenes = world.scenes();
        scenes.SetContentDir(folder.dir.string());
        scenes.SetBuildList({scene});
        // The scene files name their builder as "route", so it is registered before the scene is
        // loaded.
        route::RegisterRouteBuilder(scenes);
        loaded = scenes.LoadSceneNow(scene, &error);
    }
};

// Two stations a junction apart: the second lies on the branch the junction switches to.
std::string Route(const std::string& level, const std::string& stations = "") {
    // `level` and `stations` are pasted in as raw JSON values, and an empty `stations` means the
    // default three. By distance, Main1 ends at 500 where the junction stands. The branch is 300 *
    // 20 * pi / 180 = 104.7 m long, so Main2 starts at about 604.7, and C at 900 lies some 295.3 m
    // into it.
    return R"({
  "level": )" +
           level +
           R"(,
  "track": {"start": {"position": [0, 0, 0], "heading": 0},
            "pieces": [{"name": "Main1", "kind": "straight", "length": 500},
                       {"name": "Spur", "kind": "straight", "length": 200},
                       {"name": "Branch", "kind": "arc", "radius": 300, "angle": 20,
                        "after": "Main1", "guide": false},
                       {"name": "Main2", "kind": "straight", "length": 600, "after": "Branch"}]},
  "stations": )" +
           (stations.empty() ? R"([{"name": "A", "at": 60, "passengers": 2},
                {"name": "B", "at": 400, "side": "right", "passengers": 3},
                {"name": "C", "at": 900, "passengers": 1}])"
                             : stations) +
           R"(,
  "junctions": [{"name": "J", "at": 500, "current": "Spur", "branch": "Branch"}],
  "zones": [{"kind": "SpeedLimiter", "at": 700, "SpeedLimit": 30}]
})";
}

// Positions are relative to the train's start and a left-out field takes its default. The first
// view is the one measured in full below: 60 m behind the start, 30 m across and 18 m up.
const char* kViews =
    R"([{"along": -60, "across": 30, "up": 18}, {"along": 20}, {"along": 40, "yaw": 170}])";
// `extra` is placed straight after the views array, so it has to begin with a comma, as in `,
// "leaving": 7`. The block leaves out _LevelStop on purpose of the tests that read the count
// derived from the stations.
std::string Level(const std::string& extra = "") {
    return R"({"_LevelNo": 4, "_LevelSec": 300, "_LevelMinRewards": 500, "_LevelMaxRewards": 600,
               "views": )" +
           std::string(kViews) + extra + "}";
}

TEST(LevelBlock, Level1sRecordsComeFromItsRoute) {
    // The game's variables are global and outlive a test, so they are put back before the level is
    // prepared. Unlike the other tests here, this one loads the game's own content through its own
    // services.
    GlobalVariables::RestoreStartValues();
    engine::World world;
    world.MakeActive();
    InstallGameServices(world, GameServicesOptions{});
    std::string error;
    ASSERT_TRUE(world.scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error)) << error;
    world.Step(1.0 / 60);
    LevelData* data = world.Find("LevelData")->GetComponent<LevelData>();
    ASSERT_NE(data->levelInfo(), nullptr);
    const LevelInfo& info = *data->levelInfo();
    EXPECT_EQ(info._LevelNo, 1);
    EXPECT_EQ(info._LevelSec, 360);
    EXPECT_EQ(info._LevelStop, 2);
    EXPECT_EQ(info._LevelMinRewards, 400);
    EXPECT_EQ(info._LevelMaxRewards, 500);
    LevelManager* m = world.Find("LevelData")->GetComponent<LevelManager>();
    ASSERT_EQ(m->_characterInStation.size(), 6u);
    for (const StationCharacter& c : m->_characterInStation) {
        ASSERT_NE(c._Character, nullptr);
        EXPECT_TRUE(c.isStationObjectOnLeftSide) << "Station1's platform is on the left";
        EXPECT_LT(c._Character->transform().position().x, -3) << "on the platform";
    }
    // Level 1 has two stops but a single entry here: the last station gets none, because nobody
    // boards where the run ends. The passengers of the first station are in the manager's own
    // list, checked above.
    ASSERT_EQ(m->_stationCharacterInfo.size(), 1u);
    EXPECT_EQ(m->_stationCharacterInfo[0]._StationTrigger->name(), "Station2_Stop");
    EXPECT_EQ(m->_stationCharacterInfo[0]._characterInStation.size(), 5u);
    ASSERT_EQ(m->_scrTrackChange.size(), 1u);
    EXPECT_EQ(m->_scrTrackChange[0].trackChanger->name(), "Junction1");
    EXPECT_EQ(m->_scrTrackChange[0].startCollider->name(), "Junction1_Approach");
    ASSERT_EQ(m->_Characters.size(), 4u);
    // Sides alternate from the left: entries 0 and 2 are on the left, 1 and 3 on the right.
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(m->_Characters[i].isLeftSide, i % 2 == 0);
        ASSERT_NE(m->_Characters[i]._EndPoint, nullptr);
    }
    // The opening flight as Level 1 always had it.
    const struct {
        const char* name;
        Vec3 position;
        Vec3 rotation;
    } views[] = {{"Pos1", {34, 20, -22}, {17.4f, -32.2f, 0}},
                 {"Pos2", {5, 7, 82}, {2.7f, -1.9f, 0}},
                 {"Pos3", {8, 3, 102}, {1.2f, -168.1f, 0}}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        GameObject* g = world.Find(v.name);
        ASSERT_NE(g, nullptr);
        EXPECT_NEAR(glm::length(g->transform().position() - v.position), 0, 1e-3);
        const engine::Quat want = engine::EulerDegrees(v.rotation);
        // A quaternion and its negative describe the same rotation, so the dot product may come
        // out as 1 or -1 for equal rotations. Taking its absolute value accepts both.
        EXPECT_NEAR(std::abs(glm::dot(g->transform().rotation(), want)), 1, 1e-5);
    }
}

TEST(LevelBlock, RecordsFollowTheLineTheTrainDrives) {
    Folder f("records");
    f.Write("routes/r.json", Route(Level()));
    f.Write("scenes/S.json", R"({"builders": [{"builder": "route", "file": "routes/r.json"}]})");
    Built b(f, "S");
    ASSERT_TRUE(b.loaded) << b.error;
    b.world.Step(1.0 / 60);
    const engine::Track* track = b.world.Get<engine::PhysicsSystem>()->FindTrack("Track");
    // Past the junction "at" counts along the branch the train is switched onto, not the spur.
    const GameObject* c = b.world.Find("C");
    ASSERT_NE(c, nullptr);
    // Nearest turns the station's world position back into a piece and an offset along it, so the
    // check does not depend on how the builder itself worked out the place.
    const engine::TrackLocation at = track->Nearest(c->transform().position());
    EXPECT_EQ(track->piece(at.piece).name, "Main2");
    // 500 m of Main1 and 104.7 m of branch are taken from 900, which leaves about 295.3 m along
    // Main2. Had the distance been counted along the 200 m spur, the station could not be on Main2
    // at all.
    EXPECT_NEAR(at.offset, 900 - 500 - 300 * 20 * 3.14159265 / 180, 0.1);
    EXPECT_EQ(
        track
            ->piece(
                track->Nearest(b.world.Find("Zone0_SpeedLimiter")->transform().position()).piece)
            .name,
        "Main2")
        << "200 m past the junction: beyond the branch, where the spur would still run";

    LevelManager* m = b.world.Find("LevelData")->GetComponent<LevelManager>();
    const LevelInfo& info = *b.world.Find("LevelData")->GetComponent<LevelData>()->levelInfo();
    // The level block gives no _LevelStop, so the count comes from the stations: three, less A
    // where the train starts. A's two passengers are the manager's own list, B's three are in the
    // single station entry.
    EXPECT_EQ(info._LevelStop, 2) << "B and C";
    ASSERT_EQ(m->_characterInStation.size(), 2u);
    ASSERT_EQ(m->_stationCharacterInfo.size(), 1u) << "B; C is the last";
    EXPECT_EQ(m->_stationCharacterInfo[0]._StationTrigger->name(), "B_Stop");
    EXPECT_EQ(m->_stationCharacterInfo[0]._characterInStation.size(), 3u);
    // Projecting the offset from the station on its right vector gives the distance sideways from
    // the line, whichever way the line is heading there. A positive value above 3 means the
    // right-hand side, clear of the track.
    for (const CharacterInfo& p : m->_stationCharacterInfo[0]._characterInStation)
        EXPECT_GT(glm::dot(p._Character->transform().position() -
                               b.world.Find("B")->transform().position(),
                           b.world.Find("B")->transform().right()),
                  3)
            << "B's passengers wait on its right-hand platform";
    ASSERT_EQ(m->_scrTrackChange.size(), 1u);
    EXPECT_EQ(m->_scrTrackChange[0].startCollider->name(), "J_Approach");
    // The views stand about the train's start: the first across the line from the platform.
    const GameObject* spawn = b.world.Find("TrainPos");
    // The track starts with heading 0, so world axes can be compared directly: x runs across the
    // line, y up and z along it. The view's across 30, up 18 and along -60 become (30, 18, -60).
    const Vec3 fromStart =
        b.world.Find("Pos1")->transform().position() - spawn->transform().position();
    EXPECT_NEAR(fromStart.x, 30, 1e-3) << "away from A's platform on the left";
    EXPECT_NEAR(fromStart.y, 18, 1e-3);
    EXPECT_NEAR(fromStart.z, -60, 1e-3);
}

TEST(LevelBlock, SharedObjectsTakeTheirParameters) {
    Folder f("objects");
    // The "params" block declares each parameter with its default. A value such as "$clip" stands
    // for the parameter whole, so "$loop" yields a boolean and not the text "true".
    f.Write("levels/shared.json", R"({"params": {"clip": "countryside", "loop": true},
        "objects": [{"name": "Background", "components": [
            {"type": "AudioSource", "clip": "$clip", "loop": "$loop", "playOnAwake": false}]}]})");
    f.Write("scenes/Default.json",
            R"({"builders": [{"builder": "objects", "file": "levels/shared.json"}]})");
    f.Write("scenes/Rain.json",
            R"({"builders": [{"builder": "objects", "file": "levels/shared.json",
                                                  "params": {"clip": "rain"}}]})");
    f.Write("scenes/Typo.json",
            R"({"builders": [{"builder": "objects", "file": "levels/shared.json",
                                                  "params": {"clips": "rain"}}]})");
    // Default passes no parameters and keeps both defaults. Rain overrides the clip alone, so its
    // loop still has to come from the shared file.
    for (const auto& [scene, clip] :
         {std::pair{"Default", "countryside"}, std::pair{"Rain", "rain"}}) {
        Built b(f, scene);
        ASSERT_TRUE(b.loaded) << b.error;
        auto* source = b.world.Find("Background")->GetComponent<engine::AudioSource>();
        EXPECT_EQ(source->clip, clip);
        EXPECT_TRUE(source->loop) << "a parameter of any kind";
    }
    // A scene may set just the parameters the shared file declares. "clips" is refused at load
    // instead of quietly leaving the clip at its default, and the message names both the key and
    // the shared file.
    Built typo(f, "Typo");
    EXPECT_FALSE(typo.loaded);
    EXPECT_NE(typo.error.find("no parameter 'clips'"), std::string::npos) << typo.error;
    EXPECT_NE(typo.error.find("shared.json"), std::string::npos) << typo.error;
}

TEST(LevelBlock, ALevelThatCannotBePlayedIsRefusedWithItsItem) {
    // `mentions` lists pieces of text that must each occur somewhere in the load error, in any
    // order, so the full wording can change without breaking the test.
    struct Case {
        const char* what;
        std::string route;
        std::vector<std::string> mentions;
    };
    // Each route is broken in one respect and otherwise playable, so the error can be traced to
    // that item. For example, the wrong count asks for 3 stops while the default A, B and C give
    // 2, and level 31 has all its other fields and three views.
    const Case cases[] = {
        {"stations out of order",
         Route(Level(), R"([{"name": "A", "at": 60}, {"name": "C", "at": 900},
                            {"name": "B", "at": 400}])"),
         {"r.json", "station 'B'", "comes before station 'C'"}},
        {"a station on the spur",
         Route(Level(), R"([{"name": "A", "at": 60}, {"name": "S", "piece": "Spur", "at": 100}])"),
         {"station 'S'", "not on the line the train drives"}},
        {"a wrong count of stops",
         Route(Level(R"(, "_LevelStop": 3)")),
         {"level", "_LevelStop", "stops at 2 stations"}},
        {"two views",
         Route(R"({"_LevelNo": 4, "_LevelSec": 300, "_LevelMinRewards": 500,
                               "_LevelMaxRewards": 600, "views": [{}, {}]})"),
         {"level", "three viewpoints"}},
        {"level 31",
         Route(R"({"_LevelNo": 31, "_LevelSec": 300, "_LevelMinRewards": 500,
                              "_LevelMaxRewards": 600, "views": [{}, {}, {}]})"),
         {"level", "_LevelNo", "1 to 30"}},
        {"too many leaving", Route(Level(R"(, "leaving": 7)")), {"level", "leaving", "0 to 6"}},
        {"unknown field",
         Route(Level(R"(, "_LevelSecs": 300)")),
         {"level", "unknown key '_LevelSecs'"}},
        {"no station to stop at",
         Route(Level(), R"([{"name": "A", "at": 60}])"),
         {"level", "a station to stop at"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same folder name is used for all the cases. The constructor empties it each time, so
        // no case sees the route of the one before.
        Folder f("broken");
        f.Write("routes/r.json", c.route);
        f.Write("scenes/S.json",
                R"({"builders": [{"builder": "route", "file": "routes/r.json"}]})");
        Built b(f, "S");
        EXPECT_FALSE(b.loaded);
        for (const std::string& m : c.mentions)
            EXPECT_NE(b.error.find(m), std::string::npos) << "'" << m << "' not in: " << b.error;
        // A refusal must not leave a half-built level: even the cases whose track is in order may
        // not leave the level's object behind.
        EXPECT_EQ(b.world.Find("LevelData"), nullptr) << "nothing of it is left";
    }
}

}  // namespace
