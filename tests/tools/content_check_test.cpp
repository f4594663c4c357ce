// The content checker on the game's own content, and on small levels each broken in one way:
// the problem is found and named with its file and item.
#include "content_checker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/log.h"

namespace {

namespace fs = std::filesystem;

// A copy of the game's content with scenes and routes of the test's own.
struct Content {
    // Root of the copy, one folder per `name` below the test build folder. Nothing removes it when
    // the test ends; it is replaced when the same name is built again, so two contents in use
    // together need different names.
    fs::path dir;
    explicit Content(const std::string& name) {
        dir = fs::path(PR_TEST_BINARY_DIR) / "content_check" / name;
        // The old folder has to go first, because a recursive copy without an overwrite option
        // fails on files that already exist. The parent folder is made separately, as the copy
        // creates just the last folder of its target.
        fs::remove_all(dir);
        fs::create_directories(dir.parent_path());
        fs::copy(PR_CONTENT_DIR, dir, fs::copy_options::recursive);
        engine::Log().set_level(spdlog::level::err);
    }
    // `file` is relative to the copy's root. An existing file is emptied and rewritten, so a test
    // can replace what the copy brought along. The stream is a temporary that closes at the end of
    // its statement, which puts the text on disk before the checker reads it.
    void Write(const std::string& file, const std::string& text) const {
        fs::create_directories((dir / file).parent_path());
        std::ofstream(dir / file) << text;
    }
};

// A level of two stations, a speed limit, a crossing and a junction; `extra` goes into the
// route and `replace` swaps one piece of text for another.
std::string Route(const std::string& extra = "", const std::string& from = "",
                  const std::string& to = "") {
    // The top-level object is left open after the scenery block, so `extra` must begin with a
    // comma and add whole members, such as a `weather` list; the closing brace follows it. The
    // junction stands at 900 m, the end of Main1, and the driven line goes on over Branch to
    // Main2, with Spur as the way not taken.
    std::string route = R"({
  "level": {"_LevelNo": 5, "_LevelSec": 300, "_LevelMinRewards": 300, "_LevelMaxRewards": 400,
            "views": [{"along": -60, "across": 30, "up": 18, "yaw": 30, "pitch": 15},
                      {"along": 20, "across": 5, "up": 6, "yaw": 2, "pitch": 3},
                      {"along": 40, "across": 8, "up": 3, "yaw": 170, "pitch": 1}]},
  "track": {"start": {"position": [0, 0, 0], "heading": 0},
            "pieces": [{"name": "Main1", "kind": "straight", "length": 900},
                       {"name": "Spur", "kind": "straight", "length": 100},
                       {"name": "Branch", "kind": "arc", "radius": 400, "angle": 12,
                        "after": "Main1", "guide": false},
                       {"name": "Main2", "kind": "straight", "length": 500, "after": "Branch"}]},
  "stations": [{"name": "StationA", "at": 60, "side": "left", "passengers": 3},
               {"name": "StationB", "piece": "Main2", "at": 300, "side": "right", "stop": 40}],
  "zones": [{"kind": "SpeedLimiter", "at": 400, "SpeedLimit": 40}],
  "crossings": [{"name": "Crossing1", "at": 600}],
  "junctions": [{"name": "Junction1", "at": 900, "current": "Spur", "branch": "Branch"}],
  "obstacles": [{"piece": "Spur", "at": 80}],
  "scenery": {"seed": 3, "theme": "meadow", "atmosphere": "clear"})" +
                        extra + "\n}";
    // Swaps the first match only, and after `extra` has been joined on. `from` must match the text
    // above to the letter: if it is not found, replace throws std::out_of_range, so a swap that no
    // longer fits stops the test instead of checking an unbroken level.
    if (!from.empty()) route.replace(route.find(from), from.size(), to);
    return route;
}

// Only routes/test.json is written by the tests. The other three files come with the copied
// content, so a change to them in the game reaches these levels too.
const char* kScene = R"({"builders": [{"builder": "route", "file": "routes/test.json"},
    {"builder": "ui_pages", "file": "ui/level.json"},
    {"builder": "economy", "file": "economy.json"},
    {"builder": "objects", "file": "levels/career.json"}]})";

TEST(ContentCheck, TheGamesContentPasses) {
    const std::string dir = PR_CONTENT_DIR;
    EXPECT_TRUE(content_check::CheckTrains(dir).empty());
    const std::vector<std::string> scenes = content_check::ScenesWithFiles(dir);
    // An empty list would let the loop below pass without checking a single scene.
    ASSERT_FALSE(scenes.empty());
    for (const std::string& scene : scenes) {
        if (scene == "EngineTest") continue;
        const content_check::SceneReport r = content_check::CheckScene(dir, scene);
        // A failed load does not end the loop: its problems are still printed by the next line and
        // the remaining scenes are still checked.
        EXPECT_TRUE(r.loaded) << scene;
        for (const std::string& p : r.problems) ADD_FAILURE() << p;
    }
}

TEST(ContentCheck, AGoodLevelPassesAndSaysWhatItHolds) {
    Content content("good");
    content.Write("routes/test.json", Route());
    content.Write("scenes/Level5.json", kScene);
    const content_check::SceneReport r = content_check::CheckScene(content.dir.string(), "Level5");
    // The facts below are compared only for a level that loaded. The message takes the first
    // problem, with a guard because the list may be empty.
    ASSERT_TRUE(r.loaded) << (r.problems.empty() ? "" : r.problems[0]);
    for (const std::string& p : r.problems) ADD_FAILURE() << p;
    EXPECT_EQ(r.facts.number, 5);
    // The route has two stations, but StationA has no `stop`, so just StationB counts.
    EXPECT_EQ(r.facts.stops, 1);
    EXPECT_EQ(r.facts.junctions, 1);
    EXPECT_EQ(r.facts.crossings, 1);
    EXPECT_EQ(r.facts.limits, 1);
    EXPECT_EQ(r.facts.passengers, 3);
    // Measured from the first station to the last: 900 - 60 = 840 m left of Main1, an arc of 400 *
    // 12 * pi / 180 = 83.8 m, then 300 m of Main2, about 1223.8 m in all. Spur adds nothing.
    EXPECT_NEAR(r.facts.length, 900 - 60 + 400 * 12 * 3.14159265 / 180 + 300, 1.0);
}

TEST(ContentCheck, EachBrokenLevelIsNamedWithItsFileAndItem) {
    // One broken level: the two files written into its copy and the pieces of text that show the
    // mistake was found.
    struct Case {
        const char* name;
        std::string route;
        std::string scene;
        std::vector<std::string> mentions;  // all in one problem
    };
    // Holds two mistakes at once. The first station record names StationB_Stop although
    // StationC_Stop is met earlier, at 500 m on Main1, and Junction2 is listed ahead of Junction1.
    // Two cases below share this scene and each looks for one of the mistakes.
    const std::string hand = R"({"builders": [{"builder": "route", "file": "routes/test.json"},
        {"builder": "ui_pages", "file": "ui/level.json"},
        {"builder": "economy", "file": "economy.json"},
        {"builder": "objects", "file": "levels/career.json"}],
      "objects": [{"name": "LevelData", "components": [
        {"type": "LevelData", "_levelInfo": [{"_LevelNo": 5, "_LevelSec": 300, "_LevelStop": 2,
          "_LevelMinRewards": 300, "_LevelMaxRewards": 400}]},
        {"type": "LevelManager", "_stationCharacterInfo": [{"_StationTrigger": "StationB_Stop"}],
         "_scrTrackChange": [{"trackChanger": "Junction2", "startCollider": "Junction2_Approach"},
                             {"trackChanger": "Junction1", "startCollider": "Junction1_Approach"}]}]}]})";
    // A route without a level block, for the scene that authors its records by hand: three
    // stations and two junctions, the second on the line beyond the first.
    const std::string byHandRoute = R"({
  "track": {"start": {"position": [0, 0, 0], "heading": 0},
            "pieces": [{"name": "Main1", "kind": "straight", "length": 900},
                       {"name": "Spur", "kind": "straight", "length": 100},
                       {"name": "Branch", "kind": "arc", "radius": 400, "angle": 12,
                        "after": "Main1", "guide": false},
                       {"name": "Main2", "kind": "straight", "length": 500, "after": "Branch"},
                       {"name": "Spur2", "kind": "straight", "length": 80},
                       {"name": "Branch2", "kind": "arc", "radius": 300, "angle": -10,
                        "after": "Main2", "guide": false},
                       {"name": "Main3", "kind": "straight", "length": 300, "after": "Branch2"}]},
  "stations": [{"name": "StationA", "at": 60, "side": "left"},
               {"name": "StationC", "at": 500, "side": "left", "stop": 30},
               {"name": "StationB", "piece": "Main3", "at": 200, "side": "right", "stop": 40}],
  "junctions": [{"name": "Junction1", "at": 900, "current": "Spur", "branch": "Branch"},
                {"name": "Junction2", "piece": "Main2", "at": 500, "current": "Spur2",
                 "branch": "Branch2", "direction": "Left"}],
  "scenery": {"seed": 3, "theme": "meadow"}
})";
    // Each case breaks one thing or picks one mistake out of the hand-made scene. Stray is 40 m to
    // the side of a line running along z, and its box is 8 m wide, so its nearest edge is 36 m
    // away. The zone moved from 400 to 20 lies behind StationA at 60, where the drive begins.
    // Signal1 has a crossing track, Cross, but no computer train on it to clear the signal. The
    // rain case also leaves levels/career.json out of its scene, and the missing Rain_Drop is
    // reported.
    const Case cases[] = {
        {"zone off the line",
         Route(R"(, "objects": [{"name": "Stray", "position": [40, 2.5, 300],
             "components": [{"type": "BoxCollider", "isTrigger": true, "size": [8, 6, 4]},
                            {"type": "TriggerPropertiesForTrain", "mTriggerState": 2}]}])"),
         kScene,
         {"routes/test.json", "zone 'Stray'", "off the line"}},
        {"zone behind the start",
         Route("", R"("zones": [{"kind": "SpeedLimiter", "at": 400, "SpeedLimit": 40}])",
               R"("zones": [{"kind": "SpeedLimiter", "at": 20, "SpeedLimit": 40}])"),
         kScene,
         {"routes/test.json", "Zone0_SpeedLimiter", "cannot be reached"}},
        {"stop zone too short",
         Route("", R"("stop": 40)", R"("stop": 8)"),
         kScene,
         {"routes/test.json", "station stop 'StationB_Stop'", "8 m long"}},
        {"station on a line the train does not drive",
         Route("", R"({"name": "StationB", "piece": "Main2", "at": 300)",
               R"({"name": "StationB", "piece": "Spur", "at": 50)"),
         kScene,
         {"routes/test.json", "'StationB'", "not on the line the train drives"}},
        {"signal nobody clears",
         Route(
             R"(, "signals": [{"name": "Signal1", "at": 500, "crossing": {"piece": "Cross", "at": 150}}])",
             R"({"name": "Main2", "kind": "straight", "length": 500, "after": "Branch"})",
             R"({"name": "Main2", "kind": "straight", "length": 500, "after": "Branch"},
                  {"name": "Cross", "kind": "straight", "length": 300,
                   "start": {"position": [-150, 0, 540], "heading": 90}})"),
         kScene,
         {"routes/test.json", "signal 'Signal1'", "no computer train"}},
        {"records out of order",
         byHandRoute,
         hand,
         {"Level5.json", "_stationCharacterInfo[0]", "StationB_Stop", "StationC_Stop"}},
        {"junctions out of order",
         byHandRoute,
         hand,
         {"Level5.json", "_scrTrackChange[0]", "Junction2_Approach", "Junction1_Approach"}},
        {"unknown picture",
         Route(R"(, "objects": [{"name": "Sign", "components": [{"type": "RectTransform"},
               {"type": "Image", "sprite": "no_such_picture"}]}])"),
         kScene,
         {"Level5.json", "'Sign'", "no_such_picture"}},
        {"rain without its effect",
         Route(R"(, "weather": [{"kind": "rain", "at": 300, "length": 200}])"),
         R"({"builders": [{"builder": "route", "file": "routes/test.json"},
             {"builder": "ui_pages", "file": "ui/level.json"},
             {"builder": "economy", "file": "economy.json"}]})",
         {"Level5.json", "Rain_Drop"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index of the case names its folder, broken_0, broken_1 and so on. The subtraction
        // works because `c` refers to the array element itself; a copy in the loop would make it
        // meaningless.
        Content content(std::string("broken_") + std::to_string(&c - cases));
        content.Write("routes/test.json", c.route);
        content.Write("scenes/Level5.json", c.scene);
        // A mistake the loader already refuses is reported as the load's error.
        const content_check::SceneReport r =
            content_check::CheckScene(content.dir.string(), "Level5");
        // One matching problem is enough. Others may be reported beside it, and `loaded` is not
        // looked at, since a level the loader refuses counts as found too.
        bool found = false;
        for (const std::string& p : r.problems) {
            bool all = true;
            // The texts must stand together in one message. A file name in one problem and the
            // item in another do not add up to a match.
            for (const std::string& m : c.mentions) all = all && p.find(m) != std::string::npos;
            found = found || all;
        }
        // Collected so that a failed case shows what was reported instead; nothing after
        // "problems:" means the checker found nothing.
        std::string all;
        for (const std::string& p : r.problems) all += "\n  " + p;
        EXPECT_TRUE(found) << "problems:" << all;
    }
}

}  // namespace
