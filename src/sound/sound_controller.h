// The one place gameplay and pages make sounds: clicks, the scene's background, the train's
// running loop, horn, brake, crash and the level stings; and the game-wide sound switch.
// Every scene that makes sounds holds one controller; callers reach it through Instance().
#pragma once

#include <string>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class AudioSource;
}

class SoundController : public engine::Component, public engine::SceneInstance<SoundController> {
  public:
    // ----- authored in the scene: clip names, then the sources that play them. A source left
    // unset is made on a child object of the same name, with the matching game clip.
    std::string _ButtonClick = "button_click";
    std::string _ButtonClick2 = "button_click";
    std::string _LFClip = "failure";
    std::string _LCClip = "success";
    std::string TrainCrowd = "crowd";
    std::string TrainSlow = "train_slow";
    std::string TrainSpeed = "train_fast";
    std::string Trainidle = "train_idle";
    engine::AudioSource* _ButtonSource = nullptr;
    engine::AudioSource* _ButtonSource2 = nullptr;
    engine::AudioSource* _HornSource = nullptr;
    engine::AudioSource* _BreakSource = nullptr;
    engine::AudioSource* _BGSource = nullptr;
    engine::AudioSource* _TrainSource = nullptr;
    engine::AudioSource* _LevelFailed = nullptr;
    engine::AudioSource* _LevelCompleted = nullptr;
    engine::AudioSource* _TrainCrash = nullptr;  // optional: without it a crash is silent
    // Whether a missing crash source is made like the others; off leaves crashes silent.
    bool makeCrashSource = true;

    // The scene's controller, or null when the scene has none.

    // The sound switch: preference "CheckForSounds", 1 means off.
    void CheckForSoundEnable();
    void ChangeSoundState();
    static bool IsSoundOn();

    void OnButtonClick();
    void OnButtonClick2();
    void PlayBG();
    void StartHorn();
    void StopHorn();
    void PlayBreakSound();
    void StopBreakSound();
    void TrainCrash();
    void playTrainCrowd();
    void playTrainidle();
    void TrainSlowSound();
    void TrainFastSound();
    void PlayLevelFailed();
    void PlayLevelComplete();

    // The running loop for the player train's speed; the level controller calls it every frame.
    // Takes the first branch that holds: fast from 50, slow from 1 to 49, idle at 0 or below
    // after running. The loop flags are kept across levels; the level controller shows them
    // as its own (GamePlayManager::goingSlow, ...).
    void UpdateTrainLoop(float m_fTrainSpeed);

    // The running-loop flags: fast loop playing, slow loop playing, idle due at the next stop.
    static inline bool goingSlow = false;
    static inline bool goingSpeed = false;
    static inline bool crowdSnd = false;

    void Awake() override;
    void Start() override;

    static void Describe(engine::Fields<SoundController>& f);

  private:
    engine::AudioSource* MakeSource(const char* name, const std::string& clip, bool loop);
};
