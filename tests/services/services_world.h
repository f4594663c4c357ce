// A run of the game's services on a real data folder: the preference file, the analytics
// files and the crash folder, with the services file of the fixtures (or one a test writes)
// and a wall clock the test moves. Restart() is the next start on the same folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "frontend/game_services.h"
#include "platform/registry.h"
#include "platform/web_page.h"
#include "platform/world.h"
#include "services/platform_services.h"

class ServicesWorld : public ::testing::Test {
  public:
    void SetUp() override {
        GlobalVariables::RestoreStartValues();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        data = (std::filesystem::path(PR_TEST_BINARY_DIR) / "services" /
                (std::string(info->test_suite_name()) + "." + info->name()))
                   .string();
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        configPath = std::string(PR_TEST_FIXTURES) + "/services/services.json";
        engine::SetWebPageLauncher([this](const std::string& address, std::string*) {
            opened.push_back(address);
            return true;
        });
    }
    void TearDown() override {
        services = nullptr;
        world.reset();
        engine::SetWebPageLauncher(nullptr);
    }

    // The fixture's services file changed by `change`, as this test's own file.
    void WriteConfig(const std::function<void(nlohmann::json&)>& change) {
        nlohmann::json config = engine::LoadJsonFile(configPath);
        change(config);
        configPath = data + "/services.json";
        std::ofstream(configPath) << config.dump(2);
    }

    void Start() {
        world = std::make_unique<engine::World>();
        world->MakeActive();
        InstallGameServices(*world, GameServicesOptions{data + "/prefs.db", false, ""});
        PlatformServicesOptions options;
        options.dataDir = data;
        options.configPath = configPath;
        options.build = "test build";
        options.clock = [this] { return now; };
        options.crashHandler = crashHandler;
        services = &InstallPlatformServices(*world, options);
    }
    void Restart() {
        services = nullptr;
        world.reset();
        Start();
    }

    // The objects of one analytics file, in order; every line must be one JSON object.
    std::vector<nlohmann::ordered_json> Events(const std::string& sink) const {
        std::vector<nlohmann::ordered_json> out;
        std::ifstream in(data + "/analytics-" + sink + ".jsonl");
        for (std::string line; std::getline(in, line);) {
            out.push_back(nlohmann::ordered_json::parse(line));
            EXPECT_TRUE(out.back().is_object()) << line;
        }
        return out;
    }
    // "event" or "event level_name content_type" for the level events, in order.
    std::vector<std::string> EventNames(const std::string& sink) const {
        std::vector<std::string> out;
        for (const auto& e : Events(sink)) {
            std::string name = e["event"].get<std::string>();
            for (const char* key : {"level_name", "content_type"})
                if (e["parameters"].contains(key))
                    name += " " + e["parameters"][key].get<std::string>();
            out.push_back(name);
        }
        return out;
    }

    std::string data;
    std::string configPath;
    std::int64_t now = 1'800'000'000;
    bool crashHandler = false;
    std::vector<std::string> opened;
    std::unique_ptr<engine::World> world;
    PlatformServices* services = nullptr;
};
