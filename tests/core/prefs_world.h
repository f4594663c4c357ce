// A running world with a real preference file, restartable like the game is: the file stays,
// the world and everything in it go.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/prefs.h"
#include "platform/world.h"

class PrefsWorld {
  public:
    PrefsWorld() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(PR_TEST_BINARY_DIR) / "core_prefs" /
               (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(dir_);
        Start();
    }
    ~PrefsWorld() {
        world_.reset();
        std::filesystem::remove_all(dir_);
    }

    // A new world on the same file, as after quitting and starting the game again.
    void Restart() {
        world_.reset();
        Start();
    }

    engine::World& world() { return *world_; }
    engine::PreferenceStore& store() { return *store_; }

  private:
    void Start() {
        world_ = std::make_unique<engine::World>();
        world_->MakeActive();
        store_ = &world_->Provide(std::make_unique<engine::PreferenceStore>());
        EXPECT_TRUE(store_->Open((dir_ / "prefs.db").string())) << "a real file is expected";
    }

    std::filesystem::path dir_;
    std::unique_ptr<engine::World> world_;
    engine::PreferenceStore* store_ = nullptr;
};
