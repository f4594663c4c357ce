// The sound controller: the stored sound switch and the listener volume it sets, what each
// operation plays on which source, and the train's running loop as the speed changes.
#include "sound/sound_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "level/game_play_manager.h"
#include "platform/audio.h"
#include "platform/prefs.h"
#include "platform/synth.h"
#include "platform/world.h"

namespace {

using engine::AudioSource;

// The clips are synthesized on the first call and kept for the whole program, so later tests reuse
// them. An empty set is what triggers the work.
const engine::AudioClips& GameClips() {
    static engine::AudioClips clips;
    if (clips.size() == 0) engine::SynthesizeGameClips(clips);
    return clips;
}

// The flags are static and would otherwise carry the loop state of one test into the next. The
// loop rule depends on them, so a stale flag could hide a restart that a test expects.
void ResetLoopFlags() {
    GamePlayManager::goingSlow = false;
    GamePlayManager::goingSpeed = false;
    GamePlayManager::crowdSnd = false;
}

// A scene with sound, a real preference file and one controller.
class Sound : public ::testing::Test {
  protected:
    // Each test has its own folder, named after suite and test, and it is emptied first so that no
    // sound switch stored by an earlier run is read. The world is made active before the store and
    // the audio system are provided, and the clips are in place before a controller can ask for
    // them by name.
    Sound() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "sound_prefs" /
              (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(dir);
        GlobalVariables::RestoreStartValues();
        ResetLoopFlags();
        world.MakeActive();
        EXPECT_TRUE(world.Provide(std::make_unique<engine::PreferenceStore>())
                        .Open((dir / "prefs.db").string()));
        audio = &world.Provide(std::make_unique<engine::AudioSystem>());
        for (const std::string& name : GameClips().names())
            audio->clips().Add(*GameClips().Get(name));
    }
    ~Sound() override {
        ResetLoopFlags();
        std::filesystem::remove_all(dir);
    }

    // The controller as a scene makes it; `author` may set fields before it wakes.
    SoundController& MakeController() {
        engine::GameObject& g = world.CreateGameObject("SoundController");
        // The object is inactive while the component is added, so the controller wakes only at
        // SetActive(true). The frame after that runs its start, which applies the stored switch to
        // the listener.
        g.SetActive(false);
        sound = &g.AddComponent<SoundController>();
        g.SetActive(true);
        Frame();
        return *sound;
    }
    void Frame() { world.Step(0.1); }
    // What the listener hears at, as the device was told.
    float ListenerGain() const {
        // Only the null device can be asked for its gain. With another device the check fails and
        // -1 is returned, which no expected volume equals.
        auto* device = dynamic_cast<engine::NullDevice*>(&audio->device());
        EXPECT_NE(device, nullptr);
        return device ? device->masterGain() : -1;
    }

    std::filesystem::path dir;
    engine::World world;
    // The world owns the audio system. The controller pointer below stays null in tests that build
    // their own controller instead of calling MakeController().
    engine::AudioSystem* audio = nullptr;
    SoundController* sound = nullptr;
};

// The stored value is inverted: 1 means off, while a missing key or another number counts as on.
// With 2 stored, the volume starts at 1, and the toggle stores 1 and brings the volume to 0. With
// 1 stored, it starts at 0, and the toggle stores 0 and brings it back to 1.
TEST_F(Sound, SwitchIsStoredAndSetsTheListenerVolume) {
    struct Case {
        const char* what;
        bool stored;
        int value;
        float volumeAtStart;
        int afterToggle;
        float volumeAfterToggle;
    };
    const std::vector<Case> cases = {
        {"no key", false, 0, 1, 1, 0},
        {"stored on", true, 0, 1, 1, 0},
        {"stored off", true, 1, 0, 0, 1},
        {"another value counts as on", true, 2, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerPrefs::DeleteKey("CheckForSounds");
        if (c.stored) PlayerPrefs::SetInt("CheckForSounds", c.value);
        // Without this the expected volume could simply be the one already set, and a controller
        // that applied nothing would pass.
        audio->SetMuted(c.volumeAtStart == 1);  // the opposite, left by another scene
        SoundController& s = MakeController();
        EXPECT_FLOAT_EQ(ListenerGain(), c.volumeAtStart) << "applied when the scene starts";
        EXPECT_EQ(SoundController::IsSoundOn(), c.volumeAtStart == 1);

        s.ChangeSoundState();
        // The default of -1 tells a key that was never written from a stored 0.
        EXPECT_EQ(PlayerPrefs::GetInt("CheckForSounds", -1), c.afterToggle);
        EXPECT_FLOAT_EQ(ListenerGain(), c.volumeAfterToggle);
        // The controller is destroyed and a frame run before the next case, so each case has its
        // own scene start with no earlier controller around.
        world.Destroy(s.gameObject());
        Frame();
    }
}

// Muting and the master volume are separate settings. The listener gain is 0 while the switch is
// off, yet 0.6 is kept and returns with the toggle. The horn's source counts as playing all along,
// so the switch silences the listener and does not stop sources.
TEST_F(Sound, SwitchedOffSoundsGoOnUnheardAndTheVolumeSettingSurvives) {
    PlayerPrefs::SetInt("CheckForSounds", 1);
    audio->SetMasterVolume(0.6f);
    SoundController& s = MakeController();
    s.StartHorn();
    Frame();
    EXPECT_FLOAT_EQ(ListenerGain(), 0);
    EXPECT_TRUE(s._HornSource->isPlaying());
    s.ChangeSoundState();
    EXPECT_FLOAT_EQ(ListenerGain(), 0.6f);
}

// The table pairs each operation with the source it must start. A source has to be silent before
// its operation and is stopped after it, so sound left from one row cannot pass for the result of
// another.
TEST_F(Sound, EachOperationPlaysItsSource) {
    SoundController& s = MakeController();
    struct Case {
        const char* what;
        void (SoundController::*op)();
        AudioSource* SoundController::*source;
    };
    const std::vector<Case> cases = {
        {"click", &SoundController::OnButtonClick, &SoundController::_ButtonSource},
        {"second click", &SoundController::OnButtonClick2, &SoundController::_ButtonSource2},
        {"horn", &SoundController::StartHorn, &SoundController::_HornSource},
        {"brake", &SoundController::PlayBreakSound, &SoundController::_BreakSource},
        {"crash", &SoundController::TrainCrash, &SoundController::_TrainCrash},
        {"failed", &SoundController::PlayLevelFailed, &SoundController::_LevelFailed},
        {"complete", &SoundController::PlayLevelComplete, &SoundController::_LevelCompleted},
        {"crowd", &SoundController::playTrainCrowd, &SoundController::_TrainSource},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AudioSource* source = s.*c.source;
        ASSERT_NE(source, nullptr);
        EXPECT_FALSE(source->isPlaying());
        (s.*c.op)();
        EXPECT_TRUE(source->isPlaying());
        source->Stop();
    }

    s.StartHorn();
    s.StopHorn();
    EXPECT_FALSE(s._HornSource->isPlaying());
    s.PlayBreakSound();
    s.StopBreakSound();
    EXPECT_FALSE(s._BreakSource->isPlaying());

    // One-shots overlap: two clicks are two voices.
    const int before = audio->device().voiceCount();
    s.OnButtonClick();
    s.OnButtonClick();
    EXPECT_EQ(audio->device().voiceCount(), before + 2);
}

TEST_F(Sound, SceneStartPlaysTheBackground) {
    engine::GameObject& bg = world.CreateGameObject("Music");
    auto& music = bg.AddComponent<AudioSource>();
    music.clip = "rain";
    music.loop = true;
    // With playOnAwake off, only the controller can start the music. It is still silent after the
    // activation and plays after the first frame, so the controller starts it at its start and not
    // when it wakes.
    music.playOnAwake = false;
    engine::GameObject& g = world.CreateGameObject("SoundController");
    g.SetActive(false);
    auto& s = g.AddComponent<SoundController>();
    s._BGSource = &music;
    g.SetActive(true);
    EXPECT_FALSE(music.isPlaying());
    Frame();
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(SoundController::Instance(), &s);
}

// The order of the rows matters for the pitch. Idle lowers it to 0.2 on the source that all the
// loops share, so the slow loop after it must set it back to 1 or it would play far too low.
TEST_F(Sound, TrainLoopsAreSwappedOnTheTrainSource) {
    SoundController& s = MakeController();
    struct Case {
        void (SoundController::*op)();
        const char* clip;
        float pitch;
    };
    const std::vector<Case> cases = {
        {&SoundController::playTrainCrowd, "crowd", 1},
        {&SoundController::playTrainidle, "train_idle", 0.2f},
        {&SoundController::TrainSlowSound, "train_slow", 1},
        {&SoundController::TrainFastSound, "train_fast", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        (s.*c.op)();
        EXPECT_EQ(s._TrainSource->clip, c.clip);
        EXPECT_FLOAT_EQ(s._TrainSource->pitch, c.pitch);
        EXPECT_TRUE(s._TrainSource->isPlaying());
        Frame();
    }
}

// One speed fed to the loop rule, and the loop playing afterwards. `restarts` says whether
// that speed (re)started the loop rather than leaving it running.
struct LoopStep {
    float speed;
    const char* clip;
    bool restarts;
};

// The checks come before the step because time() is 0 only for a loop that has just started. The
// step then moves it on by 0.1 s, so a loop left running shows a later time in the next row. For
// the same reason a caller runs a frame between starting a loop and calling this.
void Drive(SoundController& s, engine::World& world, const std::vector<LoopStep>& steps) {
    for (const LoopStep& step : steps) {
        SCOPED_TRACE(testing::Message() << "speed " << step.speed);
        s.UpdateTrainLoop(step.speed);
        EXPECT_EQ(s._TrainSource->clip, step.clip);
        EXPECT_EQ(s._TrainSource->time() == 0, step.restarts);
        EXPECT_TRUE(s._TrainSource->isPlaying());
        world.Step(0.1);
    }
}

// The rows go through the limits in both directions. From 49 down the slow loop is chosen and from
// 50 up the fast one, while 49.5 keeps whatever plays, be it slow or idle. Speed 0 brings idle
// only after the train has moved, so the crowd plays on at the first stop. Repeating a speed must
// not restart its loop.
TEST_F(Sound, LoopRuleFollowsTheSpeed) {
    SoundController& s = MakeController();
    s.playTrainCrowd();
    Frame();
    Drive(s, world,
          {
              {0, "crowd", false},  // standing at the first station: the crowd plays on
              {0.5f, "crowd", false},
              {1, "train_slow", true},
              {30, "train_slow", false},
              {49, "train_slow", false},
              {49.5f, "train_slow", false},  // between 49 and 50 nothing changes
              {50, "train_fast", true},
              {90, "train_fast", false},
              {49, "train_slow", true},
              {0.5f, "train_slow", false},
              {0, "train_idle", true},
              {0, "train_idle", false},
              {49.5f, "train_idle", false},  // after a stop, 49.5 still changes nothing
              {50, "train_fast", true},
          });
    // The last row went from idle straight to 50, so the fast flag alone is set of the two, and
    // the pitch is back from idle's 0.2 to 1.
    EXPECT_TRUE(GamePlayManager::goingSpeed);
    EXPECT_FALSE(GamePlayManager::goingSlow);
    EXPECT_FLOAT_EQ(s._TrainSource->pitch, 1);
}

TEST_F(Sound, BrakingFromSpeedToAStop) {
    SoundController& s = MakeController();
    s.playTrainCrowd();
    Frame();
    Drive(s, world, {{80, "train_fast", true}});
    s.PlayBreakSound();
    EXPECT_TRUE(s._BreakSource->isPlaying());
    // The brake keeps the fast flag, which is why 70 in the next rows leaves the fast loop
    // running. The slow flag is clear, so 40 can start the slow loop.
    EXPECT_TRUE(GamePlayManager::goingSpeed);
    EXPECT_FALSE(GamePlayManager::goingSlow);
    EXPECT_TRUE(GamePlayManager::crowdSnd);
    Drive(s, world,
          {
              {70, "train_fast", false},  // the fast loop is not restarted
              {40, "train_slow", true},
              {10, "train_slow", false},
              {0, "train_idle", true},
          });
    EXPECT_FLOAT_EQ(s._TrainSource->pitch, 0.2f);
    // Standing still clears all three flags, so the next speed that calls for a loop starts it
    // afresh.
    EXPECT_FALSE(GamePlayManager::goingSpeed || GamePlayManager::goingSlow ||
                 GamePlayManager::crowdSnd);

    // Braking again while slow restarts the slow loop as soon as the train rolls.
    Drive(s, world, {{20, "train_slow", true}});
    // The clip is train_slow before and after this, so only the time going back to 0 at speed 15
    // shows the restart.
    s.PlayBreakSound();
    Drive(s, world, {{15, "train_slow", true}, {0, "train_idle", true}});
}

TEST_F(Sound, MissingCrashSourceIsSilent) {
    engine::GameObject& g = world.CreateGameObject("SoundController");
    g.SetActive(false);
    auto& s = g.AddComponent<SoundController>();
    // This must be set before the object is activated, because the controller decides on its crash
    // source when it wakes. The pointer then stays null, and TrainCrash() has to cope with that
    // and add no voice.
    s.makeCrashSource = false;
    g.SetActive(true);
    Frame();
    EXPECT_EQ(s._TrainCrash, nullptr);
    const int before = audio->device().voiceCount();
    s.TrainCrash();
    EXPECT_EQ(audio->device().voiceCount(), before);
}

// This world has neither an audio system nor a preference store, so every operation, including the
// ones that read or write the switch, has to run without them. Instance() is null until a
// controller exists.
TEST(SoundHeadless, EveryOperationIsHarmlessWithoutAudio) {
    engine::World world;
    world.MakeActive();
    ResetLoopFlags();
    EXPECT_EQ(SoundController::Instance(), nullptr);
    auto& s = world.CreateGameObject("SoundController").AddComponent<SoundController>();
    world.Step(0.1);
    EXPECT_EQ(SoundController::Instance(), &s);
    // The list works because all these methods share one signature; one that takes an argument,
    // such as UpdateTrainLoop(), must be called apart.
    for (auto op : {&SoundController::OnButtonClick, &SoundController::OnButtonClick2,
                    &SoundController::PlayBG, &SoundController::StartHorn,
                    &SoundController::StopHorn, &SoundController::PlayBreakSound,
                    &SoundController::StopBreakSound, &SoundController::TrainCrash,
                    &SoundController::playTrainCrowd, &SoundController::playTrainidle,
                    &SoundController::TrainSlowSound, &SoundController::TrainFastSound,
                    &SoundController::PlayLevelFailed, &SoundController::PlayLevelComplete,
                    &SoundController::ChangeSoundState, &SoundController::CheckForSoundEnable})
        (s.*op)();
    s.UpdateTrainLoop(60);
    EXPECT_TRUE(GamePlayManager::goingSpeed) << "the loop rule keeps its flags without sound";
    EXPECT_FALSE(s._TrainSource->isPlaying());
    // This test has no fixture to clear the flags, so it does so itself at both ends.
    ResetLoopFlags();

    // The instance is given up once the destroyed object is gone after the next step, so no later
    // scene is handed a dead controller.
    world.Destroy(s.gameObject());
    world.Step(0.1);
    EXPECT_EQ(SoundController::Instance(), nullptr);
}

}  // namespace
