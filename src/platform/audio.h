// Sound: clips, the device that plays them (OpenAL, or a silent stand-in that keeps time), the
// AudioSource component and the AudioSystem service that ties them to the frame.
//
//   auto& audio = engine::AudioSystem::Install(world, /*useHardware=*/true);
//   auto& horn = train.AddComponent<engine::AudioSource>();
//   horn.clip = "horn"; horn.playOnAwake = false;
//   horn.Play();
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace engine {

// Mono samples in [-1, 1].
struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    std::vector<float> samples;
    bool loop = false;  // made to repeat without a seam
    // A clip nobody hears (a headless run) lasts this many samples without holding them.
    std::size_t silentFrames = 0;

    std::size_t frames() const { return samples.empty() ? silentFrames : samples.size(); }
    float length() const {
        return sampleRate > 0 ? static_cast<float>(frames()) / static_cast<float>(sampleRate)
                              : 0.0f;
    }
    // 16-bit copy for devices and files.
    std::vector<std::int16_t> ToPcm16() const;
};

// 16-bit mono PCM WAV; false when the file cannot be written.
bool WriteWav(const AudioClip& clip, const std::string& path);

// Every clip the game can play, by name. Clips are shared with the voices that play them, so
// replacing one never cuts a sound short.
class AudioClips {
  public:
    // Replaces a clip of the same name.
    const AudioClip& Add(AudioClip clip);
    std::shared_ptr<const AudioClip> Find(std::string_view name) const;
    const AudioClip* Get(std::string_view name) const { return Find(name).get(); }
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    std::vector<std::string> names() const;  // sorted
    std::size_t size() const { return clips_.size(); }

  private:
    std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
};

// ----- devices

using VoiceId = std::uint32_t;  // 0 is no voice; ids are never reused

struct VoiceParams {
    float gain = 1;
    float pitch = 1;  // playback rate: 2 plays an octave up in half the time
    bool loop = false;
    bool operator==(const VoiceParams&) const = default;
};

enum class VoiceState { Stopped, Playing, Paused };

// Plays clips on voices. A voice ends by itself when a non-looping clip runs out; after that
// its id reads as Stopped.
class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    virtual std::string name() const = 0;

    // 0 when the clip is missing or the device has no voice left.
    virtual VoiceId Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual void SetPaused(VoiceId voice, bool paused) = 0;
    virtual void SetParams(VoiceId voice, const VoiceParams& params) = 0;
    // The voice's own state; pausing the whole device does not change it.
    virtual VoiceState State(VoiceId voice) const = 0;
    // Seconds into the clip.
    virtual float Time(VoiceId voice) const = 0;
    virtual int voiceCount() const = 0;

    virtual void SetMasterGain(float gain) = 0;
    // Holds every voice where it is (the app lost focus); voices started meanwhile wait too.
    virtual void SetAllPaused(bool paused) = 0;
    // Once a frame with the frame's unscaled seconds: frees voices that have ended.
    virtual void Update(float seconds) = 0;
};

// No sound, but voices keep time: a clip plays for its length (divided by pitch) in frame
// time, so game logic that waits for a sound behaves as it does with speakers.
class NullDevice : public AudioDevice {
  public:
    std::string name() const override { return "null"; }
    VoiceId Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) override;
    void Stop(VoiceId voice) override;
    void SetPaused(VoiceId voice, bool paused) override;
    void SetParams(VoiceId voice, const VoiceParams& params) override;
    VoiceState State(VoiceId voice) const override;
    float Time(VoiceId voice) const override;
    int voiceCount() const override { return static_cast<int>(voices_.size()); }
    void SetMasterGain(float gain) override { masterGain_ = gain; }
    float masterGain() const { return masterGain_; }
    // What the voice was last told; default values for a voice that is gone.
    VoiceParams params(VoiceId voice) const;
    // The voices still sounding, oldest first.
    std::vector<VoiceId> voices() const;
    void SetAllPaused(bool paused) override { allPaused_ = paused; }
    void Update(float seconds) override;

  private:
    struct Voice {
        std::shared_ptr<const AudioClip> clip;
        VoiceParams params;
        double time = 0;
        bool paused = false;
    };
    std::map<VoiceId, Voice> voices_;
    VoiceId nextId_ = 1;
    float masterGain_ = 1;
    bool allPaused_ = false;
};

// The sound hardware through OpenAL Soft.
class OpenAlDevice : public AudioDevice {
  public:
    // The default output; nullptr (and the reason in `error`) when there is none.
    static std::unique_ptr<OpenAlDevice> Open(std::string* error = nullptr);
    ~OpenAlDevice() override;
    OpenAlDevice(const OpenAlDevice&) = delete;
    OpenAlDevice& operator=(const OpenAlDevice&) = delete;

    std::string name() const override;
    VoiceId Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) override;
    void Stop(VoiceId voice) override;
    void SetPaused(VoiceId voice, bool paused) override;
    void SetParams(VoiceId voice, const VoiceParams& params) override;
    VoiceState State(VoiceId voice) const override;
    float Time(VoiceId voice) const override;
    int voiceCount() const override;
    void SetMasterGain(float gain) override;
    void SetAllPaused(bool paused) override;
    void Update(float seconds) override;
    // True when the last calls raised no OpenAL error (and clears it).
    bool CheckNoError(const char* what) const;

  private:
    struct Impl;
    explicit OpenAlDevice(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// OpenAL when asked for and available; otherwise the null device, with a log line saying why.
std::unique_ptr<AudioDevice> OpenAudioDevice(bool useHardware = true);

// ----- the component and the service

class AudioSystem;

// Plays one clip (and any number of one-shots) from its object. Volume, pitch, loop and mute
// may change at any time; they reach the device at the end of the frame. Without an
// AudioSystem in the world every call does nothing and isPlaying() is false.
class AudioSource : public Component {
  public:
    AudioSource() = default;
    // Authored fields only; what is playing stays with the original.
    AudioSource(const AudioSource& other);
    AudioSource& operator=(const AudioSource&) = delete;
    ~AudioSource() override;

    // Authored.
    std::string clip;
    float volume = 1;
    float pitch = 1;
    bool loop = false;
    bool playOnAwake = true;  // plays whenever the source becomes enabled
    bool mute = false;
    // Seconds over which a new Play() takes over from the sound still playing (equal-power
    // fade); 0 cuts it off at once.
    float crossfade = 0;

    // From the start of `clip`, restarting it if it plays already.
    void Play();
    // The clip and every one-shot.
    void Stop();
    void Pause();
    void UnPause();
    // Plays `clipName` once over whatever plays, at volume * volumeScale.
    void PlayOneShot(std::string_view clipName, float volumeScale = 1);
    // The clip or a one-shot is sounding (a game-wide pause does not count as stopping).
    bool isPlaying() const;
    bool isPaused() const { return paused_; }
    // Seconds into the clip; 0 when it is not playing.
    float time() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    static void Describe(Fields<AudioSource>& f);

  private:
    friend class AudioSystem;
    AudioSystem* Attach();
    VoiceParams ParamsFor(float volumeScale) const;
    void Release();

    void AdvanceFades(AudioDevice& device, float seconds);

    struct OneShot {
        VoiceId voice;
        float volumeScale;
        VoiceParams sent;
    };
    // A clip handing over to the next one.
    struct Fading {
        VoiceId voice;
        VoiceParams from;
        float elapsed;
        float seconds;
    };
    AudioSystem* system_ = nullptr;  // set while the system tracks this source
    VoiceId voice_ = 0;
    VoiceParams sent_;
    float fadeIn_ = 1;  // share of the crossfade the current voice has come in
    std::vector<OneShot> oneShots_;
    std::vector<Fading> fading_;
    bool paused_ = false;
};

class AudioSystem : public System {
  public:
    // A null device is used when `device` is empty. The clip library starts empty.
    explicit AudioSystem(std::unique_ptr<AudioDevice> device = nullptr);
    ~AudioSystem() override;
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Opens the device (see OpenAudioDevice), synthesizes the game's clips and provides the
    // system to the world; an existing system is returned as it is. Unheard (a headless run),
    // the clips are silent ones of the same lengths: voices keep time, nothing is synthesized.
    static AudioSystem& Install(World& world, bool useHardware, bool heard = true);

    AudioDevice& device() { return *device_; }
    AudioClips& clips() { return clips_; }
    const AudioClips& clips() const { return clips_; }

    // Listener gain in [0, 1], for the volume setting.
    void SetMasterVolume(float volume);
    float masterVolume() const { return masterVolume_; }
    // The sound switch: silence without forgetting the volume.
    void SetMuted(bool muted);
    bool muted() const { return muted_; }
    // Holds every sound, for the app losing focus.
    void PauseAll(bool paused);
    bool allPaused() const { return allPaused_; }

    // A sound that belongs to no object (a button click); 0 when the clip is unknown.
    VoiceId PlayClip(std::string_view clipName, float volume = 1, float pitch = 1);

    int order() const override { return 1000; }  // after everything that sets volume or pitch
    void BeginFrame(World& world) override;
    void AfterLateUpdate(World& world) override;

  private:
    friend class AudioSource;
    std::shared_ptr<const AudioClip> ClipOrWarn(std::string_view name);
    void Track(AudioSource& source);
    void Untrack(AudioSource& source);
    void ApplyMasterGain();

    std::unique_ptr<AudioDevice> device_;
    AudioClips clips_;
    std::vector<AudioSource*> sources_;
    std::vector<std::string> warnedClips_;
    float masterVolume_ = 1;
    bool muted_ = false;
    bool allPaused_ = false;
};

}  // namespace engine
