// The game's start-up scene with the ad framework, its preferences in a file of the test's own,
// and the remote configuration served by a real local server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "ads/ad_manager.h"
#include "ads/ad_settings.h"
#include "ads/all_ads_handler.h"
#include "ads/xml_load_handler.h"
#include "core/ad_director_hooks.h"
#include "core/game_states.h"
#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "support/local_server.h"

inline std::string ReadFixture(const std::string& path) {
    std::ifstream in(std::string(PR_TEST_FIXTURES) + "/ads/" + path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class AdsWorld : public ::testing::Test {
  protected:
    void SetUp() override {
        GlobalVariables::RestoreStartValues();
        GameStates::Clear();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const auto dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "ads";
        std::filesystem::create_directories(dir);
        prefsFile =
            (dir / (std::string(info->test_suite_name()) + "." + info->name() + ".db")).string();
        RemovePreferences();
        AdSettings::configUrl.clear();
        AdSettings::packageId = "com.passengerrail.game";
    }
    void TearDown() override {
        world.reset();
        AdDirectorHooks::Install(nullptr);
        AdSettings::configUrl.clear();
        RemovePreferences();
    }
    // The file and its log: a log left by a run that crashed would greet the next as damage.
    void RemovePreferences() const {
        for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(prefsFile + suffix);
    }
    // A returning player: the first-start welcome was accepted.
    void ReturningPlayer() { StoreString("IsGotWelcomeGift", "true"); }
    void StoreString(const std::string& key, const std::string& value) {
        engine::PreferenceStore store;
        ASSERT_TRUE(store.Open(prefsFile));
        store.SetString(key, value);
    }
    void StoreInt(const std::string& key, int value) {
        engine::PreferenceStore store;
        ASSERT_TRUE(store.Open(prefsFile));
        store.SetInt(key, value);
    }
    // The start-up scene; `tune` runs before its first frame.
    void Launch(const std::function<void()>& tune = {}) {
        world = std::make_unique<engine::World>();
        world->MakeActive();
        GameServicesOptions options{prefsFile, false, ""};
        options.seed = 3;
        InstallGameServices(*world, options);
        std::string error;
        ASSERT_TRUE(world->scenes().LoadSceneNow("Startup", &error)) << error;
        if (tune) tune();
    }
    void Frame() { world->Step(1.0 / 60); }
    // Frames until the start-up downloads are over (at most a minute of wall time).
    void UntilDownloadsEnd() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (int frame = 0; std::chrono::steady_clock::now() < until; ++frame) {
            Frame();
            XMLLoadHandler* xml = XMLLoadHandler::Instance_;
            ASSERT_NE(xml, nullptr);
            if (frame > 0 && xml->downloadsOver()) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        FAIL() << "the downloads never ended";
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The server with the fixture files under "files/".
    void ServeFixtures() {
        std::string driving = ReadFixture("ads2018/Driving.xml");
        const std::string port = server.Url().substr(std::string("http://127.0.0.1:").size());
        for (std::size_t at; (at = driving.find("PORT")) != std::string::npos;)
            driving.replace(at, 4, port.substr(0, port.size() - 1));
        server.Put("ads2018/allcomman.xml", ReadFixture("ads2018/allcomman.xml"));
        server.Put("ads2018/Driving.xml", driving);
        for (const char* p : {"red.png", "blue.png", "self.png"})
            server.Put(std::string("pictures/") + p, ReadFixture(std::string("pictures/") + p));
    }

    LocalServer server;
    std::unique_ptr<engine::World> world;
    std::string prefsFile;
};
