// The game's command line, on the game's own binary: a request that cannot be met is an error
// that says why, never a silent success.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int code = -1;
    std::string output;  // stdout and stderr
};

std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

class CommandLine : public ::testing::Test {
  protected:
    void SetUp() override {
        // Under the sanitizers the game unloads the GL driver, whose leaks then have no names
        // to suppress (the test programs keep it loaded); the game's own leaks are checked by
        // the other tests.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::path(PR_TEST_BINARY_DIR) / "command_line" / info->name();
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "a-file") << "not a folder";
    }
    Result Run(const std::vector<std::string>& args) {
        std::string command = Quote(PR_GAME_BINARY);
        for (const std::string& a : args) command += " " + Quote(a);
        const fs::path out = dir / "output.txt";
        command += " > " + Quote(out.string()) + " 2>&1";
        Result r;
        const int status = std::system(command.c_str());
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(out);
        r.output.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }
    std::string Data() const { return (dir / "data").string(); }
    fs::path dir;
};

TEST_F(CommandLine, RequestsThatCannotBeMetAreErrors) {
    const std::string notAFolder = (dir / "a-file" / "data").string();
    struct Case {
        std::vector<std::string> args;
        std::string mention;
    };
    const std::vector<Case> cases = {
        {{"--seed", "-1"}, "seed"},
        {{"--seed", "18446744073709551616"}, "seed"},
        {{"--seed", "7x"}, "seed"},
        {{"--data-dir", ""}, "data folder"},
        {{"--headless", "--frames", "2", "--screenshot", (dir / "s.png").string()}, "headless"},
        {{"--screenshot", (dir / "s.png").string()}, "--frames"},
        {{"--headless", "--frames", "1", "--data-dir", notAFolder}, notAFolder},
        {{"--frames", "2", "--data-dir", Data(), "--screenshot",
          (dir / "a-file" / "s.png").string()},
         "cannot write the screenshot"},
        // A new player owns the first train only.
        {{"--headless", "--frames", "1", "--data-dir", Data(), "--train", "3"},
         "train 3 is not one of the player's trains"},
        {{"--headless", "--frames", "1", "--data-dir", Data(), "--level", "1", "--train", "24"},
         "train 24 is not one of the player's trains"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const Result r = Run(c.args);
        EXPECT_NE(r.code, 0);
        EXPECT_NE(r.output.find(c.mention), std::string::npos) << r.output;
    }
}

TEST_F(CommandLine, ScreenshotIsWrittenOffscreen) {
    const fs::path shot = dir / "frame.png";
    const Result r = Run({"--frames", "3", "--data-dir", Data(), "--screenshot", shot.string()});
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream in(shot, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head.substr(1, 3), "PNG");
}

TEST_F(CommandLine, SeedIsTakenWholeAndReported) {
    const Result r = Run(
        {"--headless", "--frames", "1", "--data-dir", Data(), "--seed", "18446744073709551615"});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("seed 18446744073709551615"), std::string::npos) << r.output;
}

// With no level asked for the game starts at the start-up scene: the autopilot walks the front
// end as a new player would, and the cold start stops where the menu first takes input.
TEST_F(CommandLine, RunsStartAtTheStartUpScene) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> mentions;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--autopilot", "--seed", "5"},
         {"scene Startup", "\"outcome\": \"complete\"",
          "\"scenes\": [\"Startup\", \"GameUI\", \"TrainSelectionPage\", \"LoadingPage\", "
          "\"LevelSelectionPage\", \"LoadingPage\", \"Level1\", \"LoadingPage\", "
          "\"TrainSelectionPage\"]"}},
        // A first start stops at the welcome page, which takes input before the menu.
        {{"--exit-when-ready"}, {"scene Startup", "ready: the first-start welcome page"}},
        {{"--headless", "--exit-when-ready"}, {"ready: the first-start welcome page"}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        fs::remove_all(Data());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--data-dir", Data()});
        const Result r = Run(args);
        EXPECT_EQ(r.code, 0) << r.output;
        for (const std::string& m : c.mentions)
            EXPECT_NE(r.output.find(m), std::string::npos) << m << " not in:\n" << r.output;
    }
}

// A newer game's progress is left as it is; the run goes on without saving and says so.
TEST_F(CommandLine, NewerGamesFolderRunsWithoutSaving) {
    {
        engine::PreferenceStore store;
        ASSERT_TRUE(store.Open(engine::PrefsPath(Data())));
        ASSERT_TRUE(store.SetInt("sTotalCoinsAvaliable", 900));
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(engine::PrefsPath(Data()).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA user_version = 2", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const Result r = Run({"--headless", "--frames", "1", "--data-dir", Data()});
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("newer version"), std::string::npos) << r.output;
}

}  // namespace

// The headless race prints its draws and outcome, and the same seed races the same race.
TEST_F(CommandLine, HeadlessRaceReportsItsDrawsAndRepeatsWithItsSeed) {
    auto lastLine = [](const std::string& out) {
        const std::size_t start = out.rfind("{\"level\"");
        return start == std::string::npos ? std::string() : out.substr(start);
    };
    auto withoutWallClock = [](std::string line) {
        const std::size_t at = line.find("\"wall_seconds\"");
        if (at != std::string::npos) line.erase(at, line.find(',', at) - at);
        return line;
    };
    const Result first = Run({"--headless", "--autopilot", "--race", "--seed", "5", "--data-dir",
                              Data(), "--log-level", "off"});
    ASSERT_EQ(first.code, 0) << first.output;
    const std::string line = lastLine(first.output);
    for (const char* field :
         {"\"race\": true", "\"track\": ", "\"intelligence\": ", "\"opponent_train\": ",
          "\"game_seconds\": ", "\"decided_by\": \"the "})
        EXPECT_NE(line.find(field), std::string::npos) << field << " in " << line;
    EXPECT_TRUE(line.find("\"outcome\": \"complete\"") != std::string::npos ||
                line.find("\"outcome\": \"failed\"") != std::string::npos)
        << line;
    const Result again = Run({"--headless", "--autopilot", "--race", "--seed", "5", "--data-dir",
                              (dir / "again").string(), "--log-level", "off"});
    ASSERT_EQ(again.code, 0) << again.output;
    EXPECT_EQ(withoutWallClock(lastLine(again.output)), withoutWallClock(line));
}

// The race through the menus: the mode page's race, the train page, the race page, the race,
// and back to the mode page.
TEST_F(CommandLine, RaceThroughTheMenusGoesFromTheStartToTheRaceAndBack) {
    const Result r = Run({"--headless", "--autopilot", "--race", "--scene", "Startup", "--seed",
                          "5", "--data-dir", Data(), "--log-level", "off"});
    ASSERT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("\"race\": true"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"decided_by\": \"the "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"scenes\": [\"Startup\", \"GameUI\", \"TrainSelectionPage\", "
                            "\"Multiplayer_Scenes\", \"GameUI\"]"),
              std::string::npos)
        << r.output;
}
