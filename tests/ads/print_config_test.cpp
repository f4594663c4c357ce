// --print-config on the game's own binary: after the start-up downloads it prints the values in
// force as one JSON object keyed by field names and exits 0; a bad server address is refused.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "ads_world.h"

namespace {

// Runs the game binary through the shell and checks what --print-config prints and how it exits. A
// test writes settings.json into a data folder, Game starts the binary on that folder and captures
// its exit code and output, and LastLineJson takes the JSON from the end of that output. One test
// compares the values in force with and without a server address, the other expects a failing exit
// and a message that says what is wrong. The cases of a test share one folder, so settings.json is
// reset before each run.
struct GameRun {
    int code = -1;
    std::string out;
};

// The shell splits args into words, while the binary and folder paths are single-quoted and may
// contain spaces. Both output streams go to out.txt, which the redirect empties at each run.
GameRun Game(const std::string& args, const std::string& dir) {
    const std::string outFile = dir + "/out.txt";
    const std::string command = std::string("'") + PR_GAME_BINARY + "' " + args + " --data-dir '" +
                                dir + "' --log-level off > '" + outFile + "' 2>&1";
    GameRun r;
    const int status = std::system(command.c_str());
    // WEXITSTATUS has a meaning only after a normal exit. A process cannot exit with -1, so that
    // value is not mistaken for a real status.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(outFile);
    r.out.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

nlohmann::json LastLineJson(const std::string& out) {
    std::string text = out;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    // For a single line rfind gives npos, and npos + 1 wraps to 0, so the whole text is parsed.
    // With false as the last argument a parse error gives a discarded value instead of throwing.
    return nlohmann::json::parse(text.substr(text.rfind('\n') + 1), nullptr, false);
}

}  // namespace

TEST_F(AdsWorld, PrintConfigShowsTheValuesInForceOfflineOnlineAndFromTheSettingsFile) {
    ServeFixtures();
    const std::string dir = std::string(PR_TEST_BINARY_DIR) + "/ads/print_config";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    struct Case {
        const char* what;
        std::string args;
        std::string settings;  // settings.json of the data folder; empty for none
        int rateCoins;
        bool loaded;
    };
    // In the last case the file's address alone would give 300, as the case before it shows, so 0
    // and false prove that the command line's address was used.
    const Case cases[] = {
        {"offline", "--print-config", "", 0, false},
        {"from the command line", "--print-config --config-url " + server.Url("files/"), "", 300,
         true},
        {"from the settings file", "--print-config",
         R"({"config_url": ")" + server.Url("files/") + R"("})", 300, true},
        {"the command line wins over the file",
         "--print-config --config-url " + server.Url("files/none/"),
         R"({"config_url": ")" + server.Url("files/") + R"("})", 0, false},
    };
    for (const Case& c : cases) {
        // Without this, a case that wants no settings would read those of the case before it.
        std::filesystem::remove(dir + "/settings.json");
        if (!c.settings.empty()) std::ofstream(dir + "/settings.json") << c.settings;
        const GameRun r = Game(c.args, dir);
        ASSERT_EQ(r.code, 0) << c.what << ": " << r.out;
        const nlohmann::json j = LastLineJson(r.out);
        // A discarded parse is not an object, so the case stops here with the output shown, before
        // the lookups by key.
        ASSERT_TRUE(j.is_object()) << c.what << ": " << r.out;
        EXPECT_EQ(j["AdManager"]["RateCoins"], c.rateCoins) << c.what;
        EXPECT_EQ(j["AdManager"]["IsXmlDataLoaded"], c.loaded) << c.what;
        EXPECT_TRUE(j["AllAdsHandler"].contains("IsFBAdsOn")) << c.what;
        EXPECT_TRUE(j["AdManager"].contains("RotationAdsList")) << c.what;
    }
}

TEST_F(AdsWorld, ABadServerSettingIsRefusedWithItsSourceNamed) {
    const std::string dir = std::string(PR_TEST_BINARY_DIR) + "/ads/bad_setting";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    struct Case {
        const char* what;
        std::string args;
        std::string settings;
        const char* says;
    };
    const Case cases[] = {
        {"a file address on the command line", "--print-config --config-url file:///etc/passwd", "",
         "--config-url"},
        {"another scheme in the file", "--print-config", R"({"config_url": "ftp://x/"})",
         "settings.json: field config_url"},
        {"a package identifier that is not one", "--print-config", R"({"package_id": "../../etc"})",
         "settings.json: field package_id"},
        {"a field the file does not have", "--print-config", R"({"configurl": "https://x/"})",
         "unknown field 'configurl'"},
        {"not JSON", "--print-config", "config_url = https://x/", "expected a JSON object"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(dir + "/settings.json");
        if (!c.settings.empty()) std::ofstream(dir + "/settings.json") << c.settings;
        const GameRun r = Game(c.args, dir);
        EXPECT_NE(r.code, 0) << c.what;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << c.what << ": " << r.out;
    }
}
