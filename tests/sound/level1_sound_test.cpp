// Level 1's sound as the game loads it: the countryside behind the whole level from the start,
// and the train's running loop heard to change each time the speed crosses into another loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "level/autopilot.h"
#include "level/game_play_manager.h"
#include "platform/audio.h"
#include "platform/scene.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "train/train_movement_script.h"

namespace {

// The loop flags are statics of GamePlayManager, so they outlive the world. They are cleared
// before the scene loads and again after the world is gone, so no test starts with the loop state
// of another.
void ResetLoopFlags() {
    GamePlayManager::goingSlow = false;
    GamePlayManager::goingSpeed = false;
    GamePlayManager::crowdSnd = false;
}

class Level1Sound : public ::testing::Test {
  protected:
    // The order counts: start values and flags first, then an active world, its services, and only
    // then the level. One step runs before the controller is looked up, so the scene has had its
    // first frame. A failed load ends the setup here with the loader's message.
    void SetUp() override {
        GlobalVariables::RestoreStartValues();
        ResetLoopFlags();
        world = std::make_unique<engine::World>();
        world->MakeActive();
        InstallGameServices(*world, GameServicesOptions{"", false, ""});
        std::string error;
        ASSERT_TRUE(world->scenes().LoadSceneNow(PrepareCareerLevel(1, 0), &error)) << error;
        world->Step(1.0 / 60);
        sound = SoundController::Instance();
        ASSERT_NE(sound, nullptr);
        audio = world->Get<engine::AudioSystem>();
        ASSERT_NE(audio, nullptr);
    }
    // Both pointers of the fixture lead into the world, so they must not be used after this reset.
    void TearDown() override {
        world.reset();
        ResetLoopFlags();
    }
    // The loops the train source plays: crowd, idle, slow, fast.
    std::vector<std::string> TrainLoops() const {
        return {sound->TrainCrowd, sound->Trainidle, sound->TrainSlow, sound->TrainSpeed};
    }

    std::unique_ptr<engine::World> world;
    SoundController* sound = nullptr;
    engine::AudioSystem* audio = nullptr;
};

TEST_F(Level1Sound, TheCountrysidePlaysBehindTheLevelFromTheStart) {
    engine::AudioSource* bg = sound->_BGSource;
    ASSERT_NE(bg, nullptr);
    ASSERT_FALSE(bg->clip.empty()) << "the level has no background";
    const engine::AudioClip* clip = audio->clips().Get(bg->clip);
    ASSERT_NE(clip, nullptr) << "no clip named " << bg->clip;
    EXPECT_TRUE(clip->loop && bg->loop) << "it lasts the whole level";
    EXPECT_TRUE(bg->isPlaying()) << "it starts with the level";
    for (const std::string& loop : TrainLoops()) EXPECT_NE(bg->clip, loop);

    // 1200 steps of 1/60 s make 20 s of game time, whatever the test takes in real time.
    for (int i = 0; i < 20 * 60; ++i) world->Step(1.0 / 60);
    EXPECT_TRUE(bg->isPlaying()) << "still there 20 s on";
}

TEST_F(Level1Sound, EveryLoopSwitchChangesWhatIsHeard) {
    const std::vector<std::string> loops = TrainLoops();
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const engine::AudioClip* a = audio->clips().Get(loops[i]);
        ASSERT_NE(a, nullptr) << "no clip named " << loops[i];
        EXPECT_TRUE(a->loop) << loops[i];
        // Each pair is compared once, the fourth loop against the first three for example. The
        // samples are compared because two names with the same sound would make a switch
        // inaudible.
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_NE(a->samples, audio->clips().Get(loops[j])->samples)
                << loops[i] << " and " << loops[j] << " are the same sound";
    }
    EXPECT_GT(sound->_TrainSource->crossfade, 0) << "one loop hands over to the next, no cut";

    // A new player's first drive, to the first stop after running fast, noting each loop as
    // it starts. (The tour's brake lesson at the first station already brings the idle loop.)
    auto& pilot = world->CreateGameObject("Autopilot").AddComponent<Autopilot>();
    // The list starts with the clip already set, so back() is valid from the first pass.
    std::vector<std::string> heard = {sound->_TrainSource->clip};
    auto ranFast = [&] {
        return std::find(heard.begin(), heard.end(), sound->TrainSpeed) != heard.end();
    };
    // An idle loop ends the drive only after the fast loop was heard, since the tour brings an
    // earlier one. The 400 s of world time bound a drive that never gets there.
    while (!pilot.finished() && world->time().time < 400 &&
           !(ranFast() && heard.back() == sound->Trainidle)) {
        world->Step(1.0 / 60);
        // Only a change of clip is noted, so a restart of the same loop adds nothing and
        // neighbours in the list always differ.
        if (sound->_TrainSource->clip != heard.back()) heard.push_back(sound->_TrainSource->clip);
    }
    std::string order;
    for (const std::string& h : heard) order += h + " ";
    SCOPED_TRACE(order);
    EXPECT_EQ(heard.front(), sound->TrainCrowd) << "the station crowd at the start";
    ASSERT_TRUE(ranFast());
    const auto fast = std::find(heard.begin(), heard.end(), sound->TrainSpeed);
    EXPECT_EQ(*(fast - 1), sound->TrainSlow) << "it rolls slowly before it runs fast";
    // The shortest good ending is fast, slow, idle, which is three entries counted from the fast
    // one.
    ASSERT_GE(heard.end() - fast, 3);
    EXPECT_EQ(heard[heard.size() - 2], sound->TrainSlow) << "it slows down before it stands";
    EXPECT_EQ(heard.back(), sound->Trainidle);
    EXPECT_TRUE(sound->_TrainSource->isPlaying());
    EXPECT_TRUE(sound->_BGSource->isPlaying());
}

}  // namespace
