/*
 * Plays the game's sounds through a set of audio sources and applies the stored sound switch.
 * Awake makes sources the scene left unset, and Start then sets the mute and starts the
 * background; the play methods use the source pointers directly, so Awake must have run first. The
 * train's loops share one source, so starting one replaces another. UpdateTrainLoop chooses among
 * them by speed, with static flags that keep a running loop from being restarted each frame and
 * that PlayBreakSound rewrites.
 */
#include "sound/sound_controller.h"

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "platform/audio.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(SoundController, "SoundController");

void SoundController::Describe(engine::Fields<SoundController>& f) {
    f("_ButtonClick", &SoundController::_ButtonClick);
    f("_ButtonClick2", &SoundController::_ButtonClick2);
    f("_LFClip", &SoundController::_LFClip);
    f("_LCClip", &SoundController::_LCClip);
    f("TrainCrowd", &SoundController::TrainCrowd);
    f("TrainSlow", &SoundController::TrainSlow);
    f("TrainSpeed", &SoundController::TrainSpeed);
    f("Trainidle", &SoundController::Trainidle);
    f("_ButtonSource", &SoundController::_ButtonSource);
    f("_ButtonSource2", &SoundController::_ButtonSource2);
    f("_HornSource", &SoundController::_HornSource);
    f("_BreakSource", &SoundController::_BreakSource);
    f("_BGSource", &SoundController::_BGSource);
    f("_TrainSource", &SoundController::_TrainSource);
    f("_LevelFailed", &SoundController::_LevelFailed);
    f("_LevelCompleted", &SoundController::_LevelCompleted);
    f("_TrainCrash", &SoundController::_TrainCrash);
    f("makeCrashSource", &SoundController::makeCrashSource);
}

// The new source sits on a child of the controller's object, which holds the component, and waits
// for an explicit play call.
engine::AudioSource* SoundController::MakeSource(const char* name, const std::string& clip,
                                                 bool loop) {
    engine::GameObject& child = world().CreateGameObject(name, &gameObject());
    auto& source = child.AddComponent<engine::AudioSource>();
    source.clip = clip;
    source.loop = loop;
    source.playOnAwake = false;
    return &source;
}

void SoundController::Awake() {
    // Sources the scene did not author get the game's own clips, so a bare controller sounds.
    if (!_ButtonSource) _ButtonSource = MakeSource("_ButtonSource", _ButtonClick, false);
    if (!_ButtonSource2) _ButtonSource2 = MakeSource("_ButtonSource2", _ButtonClick2, false);
    if (!_HornSource) _HornSource = MakeSource("_HornSource", "horn", true);
    if (!_BreakSource) _BreakSource = MakeSource("_BreakSource", "brake", false);
    if (!_BGSource) _BGSource = MakeSource("_BGSource", "", true);
    if (!_TrainSource) {
        _TrainSource = MakeSource("_TrainSource", TrainCrowd, true);
        // Swapping loops mid-waveform would click.
        _TrainSource->crossfade = 0.3f;
    }
    if (!_LevelFailed) _LevelFailed = MakeSource("_LevelFailed", _LFClip, false);
    if (!_LevelCompleted) _LevelCompleted = MakeSource("_LevelCompleted", _LCClip, false);
    // The one source that may still be null after this method, which is why TrainCrash tests it.
    if (!_TrainCrash && makeCrashSource) _TrainCrash = MakeSource("_TrainCrash", "crash", false);
}

void SoundController::Start() {
    // Every scene has its own controller, so the stored switch is applied at every scene change.
    CheckForSoundEnable();
    PlayBG();
}

bool SoundController::IsSoundOn() {
    // An unset preference reads as 0, so sound starts out on; a stored value other than 1 also
    // counts as on.
    return PlayerPrefs::GetInt(GlobalVariables::sSoundsString, 0) != 1;
}

void SoundController::CheckForSoundEnable() {
    // The listener goes to 0 or back to full; muting keeps any volume setting for later.
    if (auto* audio = world().Get<engine::AudioSystem>()) audio->SetMuted(!IsSoundOn());
}

void SoundController::ChangeSoundState() {
    const int stored = PlayerPrefs::GetInt(GlobalVariables::sSoundsString, 0);
    // Flips 1 to 0 and anything else to 1, matching IsSoundOn: a stray 5 counts as on, so the
    // first press turns sound off.
    PlayerPrefs::SetInt(GlobalVariables::sSoundsString, stored == 1 ? 0 : 1);
    CheckForSoundEnable();
}

void SoundController::OnButtonClick() {
    _ButtonSource->PlayOneShot(_ButtonClick);
}

void SoundController::OnButtonClick2() {
    _ButtonSource2->PlayOneShot(_ButtonClick2);
}

void SoundController::PlayBG() {
    // A scene without music leaves its background source without a clip.
    if (!_BGSource->clip.empty()) _BGSource->Play();
}

void SoundController::StartHorn() {
    _HornSource->Play();
}

void SoundController::StopHorn() {
    _HornSource->Stop();
}

void SoundController::PlayBreakSound() {
    _BreakSource->Play();
    // While braking the slow loop may start again, the fast one not, and the idle loop follows
    // the stop.
    goingSlow = false;
    // Braking from 60 shows the effect: above 49 no loop is restarted, at 49 UpdateTrainLoop
    // starts the slow loop, and at 0 it starts the idle one.
    goingSpeed = true;
    crowdSnd = true;
}

void SoundController::StopBreakSound() {
    _BreakSource->Stop();
}

void SoundController::TrainCrash() {
    if (_TrainCrash) _TrainCrash->Play();
}

void SoundController::playTrainCrowd() {
    _TrainSource->clip = TrainCrowd;
    _TrainSource->pitch = 1;
    _TrainSource->Play();
}

void SoundController::playTrainidle() {
    _TrainSource->clip = Trainidle;
    // The other loops set the pitch back to 1, since they share this source.
    _TrainSource->pitch = 0.2f;
    _TrainSource->Play();
}

void SoundController::TrainSlowSound() {
    _TrainSource->clip = TrainSlow;
    _TrainSource->pitch = 1;
    _TrainSource->Play();
}

void SoundController::TrainFastSound() {
    _TrainSource->pitch = 1;
    _TrainSource->clip = TrainSpeed;
    _TrainSource->Play();
}

void SoundController::PlayLevelFailed() {
    _LevelFailed->PlayOneShot(_LFClip);
}

void SoundController::PlayLevelComplete() {
    _LevelCompleted->PlayOneShot(_LCClip);
}

// Speeds between 49 and 50, and between 0 and 1, match no branch, so the current loop carries on
// there: speeding up through 49.5 keeps the slow loop until 50, and slowing down through it keeps
// the fast one until 49.
void SoundController::UpdateTrainLoop(float m_fTrainSpeed) {
    if (m_fTrainSpeed >= 50 && !goingSpeed) {
        TrainFastSound();
        goingSpeed = true;
        goingSlow = false;
    } else if (m_fTrainSpeed >= 1 && m_fTrainSpeed <= 49 && !goingSlow) {
        TrainSlowSound();
        goingSlow = true;
        goingSpeed = false;
        crowdSnd = true;
    } else if (m_fTrainSpeed <= 0 && crowdSnd) {
        // Cleared so that idle starts once per stop, not on each call while the train stands.
        crowdSnd = false;
        playTrainidle();
        goingSlow = false;
        goingSpeed = false;
    }
}
