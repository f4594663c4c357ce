/*
 * Plays named clips for game objects through an exchangeable output device. An AudioSource gets
 * its clip from the AudioSystem and hands it to the device, which returns a voice id; the id is
 * the source's only hold on the sound, and 0 means none. Each frame BeginFrame lets the device
 * move on, then AfterLateUpdate advances crossfades, forgets ended voices and sends changed
 * settings. NullDevice keeps time by arithmetic and OpenAlDevice drives OpenAL, both behind the
 * same calls. Source and system point at each other, and whichever goes first clears the link.
 */
#include "platform/audio.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "platform/log.h"
#include "platform/synth.h"

namespace engine {

namespace {

// The floor keeps pitch positive, as OpenAL requires, and keeps time moving in NullDevice. A pitch
// of 0 becomes 0.01, so a one-second clip lasts 100 seconds instead of forever.
float ClampPitch(float pitch) {
    return std::clamp(pitch, 0.01f, 8.0f);
}
// Negative gains become silence. There is no upper limit, so 1.5 passes unchanged.
float ClampGain(float gain) {
    return std::max(0.0f, gain);
}

// An equal-power crossfade: two unrelated loops keep the loudness steady as one hands over.
constexpr float kQuarterTurn = 1.5707964f;
// Halfway through, this and FadeOutGain both give about 0.707, whose squares add up to 1. From a
// share of 1 on the result is exactly 1, so a finished fade leaves the gain untouched.
float FadeInGain(float share) {
    return share >= 1 ? 1.0f : std::sin(kQuarterTurn * share);
}
// The share is capped at 1 because the cosine turns negative past a quarter turn.
float FadeOutGain(float share) {
    return std::cos(kQuarterTurn * std::min(share, 1.0f));
}

// Writes the lowest byte first whatever the host's byte order: 44100 (0xAC44) in four bytes
// becomes 44 AC 00 00.
void PutLe(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

}  // namespace

// ---------------------------------------------------------------- clips

std::vector<std::int16_t> AudioClip::ToPcm16() const {
    std::vector<std::int16_t> out(samples.size());
    // Clamping comes before scaling, so an overshoot cannot wrap around in 16 bits: 2.0 is cut to
    // 1.0 and gives 32767. The lowest value produced is -32767.
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i] = static_cast<std::int16_t>(std::lrint(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
    return out;
}

// Builds the whole file in memory, a 44-byte header followed by the samples, and writes it in one
// go. One second at 22050 Hz makes 44100 data bytes and a RIFF size of 44136. Returns false if
// opening, writing or closing fails.
bool WriteWav(const AudioClip& clip, const std::string& path) {
    const std::vector<std::int16_t> pcm = clip.ToPcm16();
    const auto dataBytes = static_cast<std::uint32_t>(pcm.size() * 2);
    const auto rate = static_cast<std::uint32_t>(clip.sampleRate);
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + dataBytes);
    auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
    tag("RIFF");
    // The RIFF size leaves out its own tag and size field, hence 36 and not 44 on top of the data.
    PutLe(bytes, 36 + dataBytes, 4);
    tag("WAVE");
    tag("fmt ");
    PutLe(bytes, 16, 4);
    PutLe(bytes, 1, 2);  // PCM
    PutLe(bytes, 1, 2);  // mono
    PutLe(bytes, rate, 4);
    // Bytes per second, then bytes per frame, then bits per sample. All three follow from one
    // channel of 16-bit samples and must change together with the format.
    PutLe(bytes, rate * 2, 4);
    PutLe(bytes, 2, 2);
    PutLe(bytes, 16, 2);
    tag("data");
    PutLe(bytes, dataBytes, 4);
    for (std::int16_t s : pcm) PutLe(bytes, static_cast<std::uint16_t>(s), 2);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts because buffered data may fail to reach the disk only at this point.
    return std::fclose(f) == 0 && ok;
}

// The key is copied before the clip is moved from, and the reference is taken before the pointer
// is moved; the clip itself stays where it is on the heap. Adding a name again replaces the entry,
// and the returned reference to the earlier clip then lasts only while someone else still shares
// it.
const AudioClip& AudioClips::Add(AudioClip clip) {
    std::string key = clip.name;
    auto shared = std::make_shared<const AudioClip>(std::move(clip));
    const AudioClip& ref = *shared;
    clips_[std::move(key)] = std::move(shared);
    return ref;
}

std::shared_ptr<const AudioClip> AudioClips::Find(std::string_view name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second;
}

std::vector<std::string> AudioClips::names() const {
    std::vector<std::string> out;
    out.reserve(clips_.size());
    for (const auto& [name, clip] : clips_) out.push_back(name);
    return out;
}

// ---------------------------------------------------------------- null device

VoiceId NullDevice::Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) {
    // An empty clip gets no voice. Its length of zero would otherwise become the divisor when
    // Update wraps a loop.
    if (!clip || clip->frames() == 0) return 0;
    const VoiceId id = nextId_++;
    voices_[id] = Voice{std::move(clip), params, 0.0, false};
    return id;
}

void NullDevice::Stop(VoiceId voice) {
    voices_.erase(voice);
}

// An unknown id is ignored here and in the other calls, since Update may already have removed a
// voice that the caller still remembers.
void NullDevice::SetPaused(VoiceId voice, bool paused) {
    auto it = voices_.find(voice);
    if (it != voices_.end()) it->second.paused = paused;
}

void NullDevice::SetParams(VoiceId voice, const VoiceParams& params) {
    auto it = voices_.find(voice);
    if (it != voices_.end()) it->second.params = params;
}

// Finished voices are erased, so a missing id means Stopped. A device-wide pause is not reflected:
// a voice held only by that still reads Playing, as it does on the OpenAL device.
VoiceState NullDevice::State(VoiceId voice) const {
    auto it = voices_.find(voice);
    if (it == voices_.end()) return VoiceState::Stopped;
    return it->second.paused ? VoiceState::Paused : VoiceState::Playing;
}

VoiceParams NullDevice::params(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? VoiceParams{} : it->second.params;
}

std::vector<VoiceId> NullDevice::voices() const {
    std::vector<VoiceId> out;
    for (const auto& [id, v] : voices_) out.push_back(id);
    return out;
}

float NullDevice::Time(VoiceId voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0.0f : static_cast<float>(it->second.time);
}

// Moves each voice that is not paused by the frame time multiplied by its pitch. A looping
// two-second clip at 1.9 that advances 0.2 wraps to 0.1, while one that does not loop is erased.
// Nothing moves during a device-wide pause.
void NullDevice::Update(float seconds) {
    if (allPaused_ || seconds <= 0) return;
    for (auto it = voices_.begin(); it != voices_.end();) {
        Voice& v = it->second;
        if (!v.paused) {
            v.time += static_cast<double>(seconds) * ClampPitch(v.params.pitch);
            const double length = v.clip->length();
            if (v.time >= length) {
                if (!v.params.loop) {
                    it = voices_.erase(it);
                    // erase has already returned the next voice, so the increment at the bottom
                    // must be skipped.
                    continue;
                }
                v.time = std::fmod(v.time, length);
            }
        }
        ++it;
    }
}

// ---------------------------------------------------------------- OpenAL device

struct OpenAlDevice::Impl {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::string deviceName;
    struct Buffer {
        ALuint id = 0;
        std::shared_ptr<const AudioClip> clip;  // keeps the cache key alive
    };
    // Keyed by the clip's address, so each clip is converted and uploaded once. Entries stay until
    // the device closes, even if the clip library has replaced the clip in the meantime.
    std::unordered_map<const AudioClip*, Buffer> buffers;
    struct Voice {
        ALuint source = 0;
        // The voice's own pause, kept apart from allPaused so that a device-wide resume can leave
        // it held.
        bool paused = false;
    };
    std::map<VoiceId, Voice> voices;
    VoiceId nextId = 1;
    bool allPaused = false;
    // Set on the first failure and not reset, so running out of sources is logged once per device.
    bool warnedOutOfVoices = false;

    // Several devices may live in one process (tests); calls go to this one's context.
    void Bind() const {
        // OpenAL calls act on whichever context is current, so each method here that reaches
        // OpenAL binds first.
        if (alcGetCurrentContext() != context) alcMakeContextCurrent(context);
    }

    // Returns the clip's cached buffer or uploads one. The caller must have bound the context. On
    // failure it returns 0 and caches nothing, so the next Play of the clip tries again.
    ALuint BufferFor(const std::shared_ptr<const AudioClip>& clip) {
        auto it = buffers.find(clip.get());
        if (it != buffers.end()) return it->second.id;
        const std::vector<std::int16_t> pcm = clip->ToPcm16();
        ALuint id = 0;
        // Clears any older error, so the check below speaks only for the calls made here.
        alGetError();
        alGenBuffers(1, &id);
        alBufferData(id, AL_FORMAT_MONO16, pcm.data(), static_cast<ALsizei>(pcm.size() * 2),
                     clip->sampleRate);
        if (alGetError() != AL_NO_ERROR) {
            Log().warn("audio: could not load clip '{}' into OpenAL", clip->name);
            if (alIsBuffer(id)) alDeleteBuffers(1, &id);
            return 0;
        }
        buffers[clip.get()] = Buffer{id, clip};
        return id;
    }

    const Voice* Find(VoiceId id) const {
        auto it = voices.find(id);
        return it == voices.end() ? nullptr : &it->second;
    }

    // Clamping happens here, on the way into OpenAL, so callers may pass their settings unchecked.
    static void Apply(ALuint source, const VoiceParams& p) {
        alSourcef(source, AL_GAIN, ClampGain(p.gain));
        alSourcef(source, AL_PITCH, ClampPitch(p.pitch));
        alSourcei(source, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
    }

    // Starts from AL_STOPPED, so a failed query counts as ended. Paused sources and sources not
    // yet started do not count, which keeps Update from collecting sounds that are only being
    // held.
    static bool Ended(ALuint source) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        return state == AL_STOPPED;
    }
};

OpenAlDevice::OpenAlDevice(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Each failure releases what was acquired up to then, context before device, stores the reason if
// the caller wants it and returns null.
std::unique_ptr<OpenAlDevice> OpenAlDevice::Open(std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return nullptr;
    };
    ALCdevice* device = alcOpenDevice(nullptr);
    if (!device) return fail("no audio output device");
    ALCcontext* context = alcCreateContext(device, nullptr);
    if (!context) {
        alcCloseDevice(device);
        return fail("the audio device refused a context");
    }
    // Read before the switch so that it can be put back at the end. Opening a second device then
    // leaves the first one's context current.
    ALCcontext* previous = alcGetCurrentContext();
    if (!alcMakeContextCurrent(context)) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return fail("the audio context could not be made current");
    }
    auto impl = std::make_unique<Impl>();
    impl->device = device;
    impl->context = context;
    const ALCchar* name = alcGetString(device, ALC_DEVICE_SPECIFIER);
    impl->deviceName = name ? name : "default";
    // Every source is heard as it is: the game's sounds are not placed in space.
    alDistanceModel(AL_NONE);
    alListenerf(AL_GAIN, 1.0f);
    if (previous) alcMakeContextCurrent(previous);
    return std::unique_ptr<OpenAlDevice>(new OpenAlDevice(std::move(impl)));
}

// Sources go before buffers, because OpenAL refuses to delete a buffer that a source still uses.
// The context is released before it is destroyed, and the device is closed last. Afterwards no
// context is current; another device makes its own current again in Bind.
OpenAlDevice::~OpenAlDevice() {
    impl_->Bind();
    for (auto& [id, v] : impl_->voices) {
        alSourceStop(v.source);
        alDeleteSources(1, &v.source);
    }
    for (auto& [clip, b] : impl_->buffers) alDeleteBuffers(1, &b.id);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(impl_->context);
    alcCloseDevice(impl_->device);
}

std::string OpenAlDevice::name() const {
    return "OpenAL: " + impl_->deviceName;
}

bool OpenAlDevice::CheckNoError(const char* what) const {
    impl_->Bind();
    // Reading the error also clears it, so a problem is reported by one check only.
    const ALenum e = alGetError();
    if (e == AL_NO_ERROR) return true;
    Log().warn("audio: OpenAL error {:#x} after {}", e, what);
    return false;
}

VoiceId OpenAlDevice::Play(std::shared_ptr<const AudioClip> clip, const VoiceParams& params) {
    if (!clip || clip->samples.empty()) return 0;
    impl_->Bind();
    // The buffer is shared by all voices of this clip, while each voice gets a source of its own
    // below.
    const ALuint buffer = impl_->BufferFor(clip);
    if (!buffer) return 0;
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    // OpenAL limits how many sources exist at once. Failing here drops just this sound, and later
    // calls succeed again once Stop or Update has freed a source.
    if (alGetError() != AL_NO_ERROR) {
        if (!impl_->warnedOutOfVoices)
            Log().warn("audio: out of OpenAL sources; '{}' and later sounds are dropped",
                       clip->name);
        impl_->warnedOutOfVoices = true;
        return 0;
    }
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    // A position of zero relative to the listener puts the sound at the listener itself.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    Impl::Apply(source, params);
    // During a device-wide pause the source is created but not started; SetAllPaused(false) plays
    // it from the beginning.
    if (!impl_->allPaused) alSourcePlay(source);
    const VoiceId id = impl_->nextId++;
    impl_->voices[id] = Impl::Voice{source, false};
    return id;
}

void OpenAlDevice::Stop(VoiceId voice) {
    auto it = impl_->voices.find(voice);
    if (it == impl_->voices.end()) return;
    impl_->Bind();
    alSourceStop(it->second.source);
    alDeleteSources(1, &it->second.source);
    impl_->voices.erase(it);
}

void OpenAlDevice::SetPaused(VoiceId voice, bool paused) {
    auto it = impl_->voices.find(voice);
    // The equality test matters: alSourcePlay on a source that is already playing would restart it
    // from the beginning.
    if (it == impl_->voices.end() || it->second.paused == paused) return;
    impl_->Bind();
    it->second.paused = paused;
    if (impl_->allPaused) return;  // the device-wide resume starts it
    if (paused)
        alSourcePause(it->second.source);
    else
        alSourcePlay(it->second.source);
}

void OpenAlDevice::SetParams(VoiceId voice, const VoiceParams& params) {
    const Impl::Voice* v = impl_->Find(voice);
    if (!v) return;
    impl_->Bind();
    Impl::Apply(v->source, params);
}

VoiceState OpenAlDevice::State(VoiceId voice) const {
    const Impl::Voice* v = impl_->Find(voice);
    if (!v) return VoiceState::Stopped;
    impl_->Bind();
    // OpenAL is asked before the pause flag, because the sound may have run out since the last
    // Update.
    if (Impl::Ended(v->source)) return VoiceState::Stopped;
    return v->paused ? VoiceState::Paused : VoiceState::Playing;
}

float OpenAlDevice::Time(VoiceId voice) const {
    const Impl::Voice* v = impl_->Find(voice);
    if (!v) return 0;
    impl_->Bind();
    ALfloat seconds = 0;
    alGetSourcef(v->source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

int OpenAlDevice::voiceCount() const {
    return static_cast<int>(impl_->voices.size());
}

void OpenAlDevice::SetMasterGain(float gain) {
    impl_->Bind();
    // The listener's gain scales every source in this context, so the voices' own settings need
    // not be touched.
    alListenerf(AL_GAIN, ClampGain(gain));
}

// Holds or resumes voices without touching their own pause flags. With A playing and B paused by
// its source, a pause and resume stops and restarts A and leaves B held. Ended voices are skipped
// because playing them again would start them from the beginning, and a repeated call returns
// early for the same reason.
void OpenAlDevice::SetAllPaused(bool paused) {
    if (impl_->allPaused == paused) return;
    impl_->Bind();
    impl_->allPaused = paused;
    for (auto& [id, v] : impl_->voices) {
        if (v.paused || Impl::Ended(v.source)) continue;
        if (paused)
            alSourcePause(v.source);
        else
            alSourcePlay(v.source);
    }
}

// OpenAL keeps its own time, so only ended sources are collected here. That returns them to the
// limited supply, and their ids then read as Stopped.
void OpenAlDevice::Update(float /*seconds*/) {
    impl_->Bind();
    for (auto it = impl_->voices.begin(); it != impl_->voices.end();) {
        if (Impl::Ended(it->second.source)) {
            alDeleteSources(1, &it->second.source);
            it = impl_->voices.erase(it);
        } else {
            ++it;
        }
    }
}

// Never returns null: without hardware, or when opening it fails, the caller gets a NullDevice and
// need not care.
std::unique_ptr<AudioDevice> OpenAudioDevice(bool useHardware) {
    if (!useHardware) return std::make_unique<NullDevice>();
    std::string why;
    if (auto device = OpenAlDevice::Open(&why)) {
        Log().info("audio: {}", device->name());
        return device;
    }
    Log().warn("audio: {}; the game plays silently", why);
    return std::make_unique<NullDevice>();
}

// ---------------------------------------------------------------- source

ENGINE_REGISTER_COMPONENT(AudioSource, "AudioSource");

// Copies the settings but neither voices, fades nor the link to the system. Sharing a voice id
// would let one source stop the other's sound. A new setting has to be added here as well as in
// Describe.
AudioSource::AudioSource(const AudioSource& other)
    : Component(other),
      clip(other.clip),
      volume(other.volume),
      pitch(other.pitch),
      loop(other.loop),
      playOnAwake(other.playOnAwake),
      mute(other.mute),
      crossfade(other.crossfade) {}

AudioSource::~AudioSource() {
    // OnDestroy may have released already. The second pass finds no system and does nothing.
    Release();
}

void AudioSource::Describe(Fields<AudioSource>& f) {
    f("clip", &AudioSource::clip);
    f("volume", &AudioSource::volume);
    f("pitch", &AudioSource::pitch);
    f("loop", &AudioSource::loop);
    f("playOnAwake", &AudioSource::playOnAwake);
    f("mute", &AudioSource::mute);
    f("crossfade", &AudioSource::crossfade);
}

// Joins the world's audio system on first use; Track fills in system_. In a world without one this
// returns null, and the next call looks again.
AudioSystem* AudioSource::Attach() {
    if (system_) return system_;
    if (AudioSystem* s = world().Get<AudioSystem>()) s->Track(*this);
    return system_;
}

// Muting sends a gain of zero and lets the voice run on, so unmuting finds it further along.
// Volume 0.5 with a scale of 0.5 gives 0.25. Looping is off here; the main voice sets it
// afterwards.
VoiceParams AudioSource::ParamsFor(float volumeScale) const {
    return VoiceParams{mute ? 0.0f : ClampGain(volume * volumeScale), pitch, false};
}

// Restarts the main voice. If the old one is sounding and a crossfade is set, it moves to fading_
// and the new one starts silent; otherwise the old one is cut. One-shots are left alone.
void AudioSource::Play() {
    if (!isActiveAndEnabled()) return;
    AudioSystem* s = Attach();
    if (!s) return;
    AudioDevice& d = s->device();
    const bool handOver =
        voice_ && crossfade > 0 && !paused_ && d.State(voice_) == VoiceState::Playing;
    if (handOver) {
        // The oldest hand-overs are nearly silent by now; a burst of restarts must not pile up.
        constexpr std::size_t kMostFading = 3;
        if (fading_.size() == kMostFading) {
            d.Stop(fading_.front().voice);
            fading_.erase(fading_.begin());
        }
        // The fade starts from the parameters last sent, including any unfinished fade-in, so a
        // restart in the middle of a hand-over does not jump in loudness. The duration is fixed
        // now, whatever crossfade becomes later.
        fading_.push_back(Fading{voice_, sent_, 0, crossfade});
    } else if (voice_) {
        d.Stop(voice_);
    }
    // Cleared before the clip lookup, so an unknown name leaves no stale id behind. The old sound
    // has been cut or is fading by then.
    voice_ = 0;
    paused_ = false;
    auto c = s->ClipOrWarn(clip);
    if (!c) return;
    fadeIn_ = handOver ? 0.0f : 1.0f;
    sent_ = ParamsFor(1);
    sent_.gain *= FadeInGain(fadeIn_);
    sent_.loop = loop;
    voice_ = d.Play(std::move(c), sent_);
}

// Lowers the outgoing voices and advances fadeIn_; AfterLateUpdate applies the latter to the new
// voice. With a two-second crossfade, half a second gives a share of 0.25: the old voice is at
// about 0.92 of its gain and the new one at about 0.38.
void AudioSource::AdvanceFades(AudioDevice& d, float seconds) {
    for (auto it = fading_.begin(); it != fading_.end();) {
        it->elapsed += seconds;
        const float u = it->elapsed / it->seconds;
        // Also drops a voice that ran out during its fade. Stopping an id the device no longer
        // knows does nothing.
        if (u >= 1 || d.State(it->voice) == VoiceState::Stopped) {
            d.Stop(it->voice);
            it = fading_.erase(it);
            continue;
        }
        VoiceParams p = it->from;
        p.gain *= FadeOutGain(u);
        d.SetParams(it->voice, p);
        ++it;
    }
    // A crossfade set to zero during the fade completes it at once and avoids dividing by zero.
    if (fadeIn_ < 1) fadeIn_ = crossfade > 0 ? std::min(1.0f, fadeIn_ + seconds / crossfade) : 1;
}

// Ends everything this source started: main voice, one-shots and fading voices. The pause flag is
// cleared even without a system.
void AudioSource::Stop() {
    paused_ = false;
    if (!system_) return;
    AudioDevice& d = system_->device();
    if (voice_) d.Stop(voice_);
    voice_ = 0;
    for (const OneShot& o : oneShots_) d.Stop(o.voice);
    oneShots_.clear();
    for (const Fading& f : fading_) d.Stop(f.voice);
    fading_.clear();
}

// Holds all three groups of voices, and paused_ makes AfterLateUpdate hold the fades as well. A
// source not linked to a system has nothing to hold.
void AudioSource::Pause() {
    if (!system_) return;
    paused_ = true;
    AudioDevice& d = system_->device();
    if (voice_) d.SetPaused(voice_, true);
    for (const OneShot& o : oneShots_) d.SetPaused(o.voice, true);
    for (const Fading& f : fading_) d.SetPaused(f.voice, true);
}

void AudioSource::UnPause() {
    if (!system_ || !paused_) return;
    paused_ = false;
    AudioDevice& d = system_->device();
    if (voice_) d.SetPaused(voice_, false);
    for (const OneShot& o : oneShots_) d.SetPaused(o.voice, false);
    for (const Fading& f : fading_) d.SetPaused(f.voice, false);
}

// One-shots overlap each other and the main voice. The scale is stored with each, so later changes
// to the source's volume or mute still reach it.
void AudioSource::PlayOneShot(std::string_view clipName, float volumeScale) {
    if (!isActiveAndEnabled()) return;
    AudioSystem* s = Attach();
    if (!s) return;
    auto c = s->ClipOrWarn(clipName);
    if (!c) return;
    const VoiceParams params = ParamsFor(volumeScale);
    // A device that cannot play returns 0, and then nothing is recorded.
    if (VoiceId v = s->device().Play(std::move(c), params))
        oneShots_.push_back(OneShot{v, volumeScale, params});
}

// Counts the main voice and one-shots but not voices fading out. It stays true during a
// device-wide pause, because the device still reports those voices as Playing.
bool AudioSource::isPlaying() const {
    if (!system_) return false;
    AudioDevice& d = system_->device();
    if (voice_ && d.State(voice_) == VoiceState::Playing) return true;
    return std::any_of(oneShots_.begin(), oneShots_.end(),
                       [&](const OneShot& o) { return d.State(o.voice) == VoiceState::Playing; });
}

float AudioSource::time() const {
    return system_ && voice_ ? system_->device().Time(voice_) : 0.0f;
}

// Runs on every enabling, not just the first. The sound starts from the beginning, since OnDisable
// stops it instead of pausing it.
void AudioSource::OnEnable() {
    if (playOnAwake && !clip.empty()) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Release();
}

void AudioSource::Release() {
    // Stop needs the link to the device, so it must come before Untrack clears it.
    Stop();
    if (system_) system_->Untrack(*this);
}

// ---------------------------------------------------------------- system

AudioSystem::AudioSystem(std::unique_ptr<AudioDevice> device)
    : device_(device ? std::move(device) : std::make_unique<NullDevice>()) {}

// Sources may outlive the system. They lose the link and the ids, which mean nothing without this
// device, and may attach to another system later. The voices end with the device itself.
AudioSystem::~AudioSystem() {
    for (AudioSource* s : sources_) {
        s->system_ = nullptr;
        s->voice_ = 0;
        s->oneShots_.clear();
        s->fading_.clear();
    }
}

// Calling this again returns the system already in place and ignores the flags. When `heard` is
// false, useHardware has no effect: the null device is used with silent clips.
AudioSystem& AudioSystem::Install(World& world, bool useHardware, bool heard) {
    if (auto* existing = world.Get<AudioSystem>()) return *existing;
    auto system = std::make_unique<AudioSystem>(heard ? OpenAudioDevice(useHardware)
                                                      : std::make_unique<NullDevice>());
    if (heard)
        SynthesizeGameClips(system->clips());
    else
        AddSilentGameClips(system->clips());
    return world.Provide(std::move(system));
}

void AudioSystem::SetMasterVolume(float volume) {
    // Kept even while muted, so unmuting returns to this volume. A request for 1.5 is stored as 1.
    masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
    ApplyMasterGain();
}

void AudioSystem::SetMuted(bool muted) {
    muted_ = muted;
    ApplyMasterGain();
}

void AudioSystem::ApplyMasterGain() {
    device_->SetMasterGain(muted_ ? 0.0f : masterVolume_);
}

void AudioSystem::PauseAll(bool paused) {
    // Remembered here too, because AfterLateUpdate must hold the crossfades while the device is
    // paused.
    allPaused_ = paused;
    device_->SetAllPaused(paused);
}

// Plays without a source, so nothing updates the voice afterwards. The returned id is the caller's
// only way to change or stop it, and 0 means it did not start.
VoiceId AudioSystem::PlayClip(std::string_view clipName, float volume, float pitch) {
    auto c = ClipOrWarn(clipName);
    return c ? device_->Play(std::move(c), VoiceParams{ClampGain(volume), pitch, false}) : 0;
}

// Each missing name is logged once, so a sound requested every frame does not flood the log. The
// caller still gets null each time.
std::shared_ptr<const AudioClip> AudioSystem::ClipOrWarn(std::string_view name) {
    auto c = clips_.Find(name);
    if (!c && std::find(warnedClips_.begin(), warnedClips_.end(), name) == warnedClips_.end()) {
        Log().warn("audio: no sound clip named '{}'", name);
        warnedClips_.emplace_back(name);
    }
    return c;
}

// Sets both sides of the link. Attach calls this only while system_ is null, which keeps a source
// from being listed twice.
void AudioSystem::Track(AudioSource& source) {
    sources_.push_back(&source);
    source.system_ = this;
}

void AudioSystem::Untrack(AudioSource& source) {
    sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
    source.system_ = nullptr;
}

void AudioSystem::BeginFrame(World& world) {
    // The time since the previous frame: a sound started then has played this long.
    device_->Update(world.time().unscaledDeltaTime);
}

// Compares what each source's fields ask for now with what was last sent, and calls the device
// only on a difference. Scripts can therefore change volume, pitch, loop or mute directly, without
// telling the system.
void AudioSystem::AfterLateUpdate(World& world) {
    // Hand-overs run in real time and hold while the sound is held.
    const float seconds = allPaused_ ? 0.0f : world.time().unscaledDeltaTime;
    for (AudioSource* s : sources_) {
        s->AdvanceFades(*device_, s->paused_ ? 0.0f : seconds);
        if (s->voice_) {
            if (device_->State(s->voice_) == VoiceState::Stopped) {
                // Forgetting the ended voice makes the next Play start at full gain instead of
                // handing over.
                s->voice_ = 0;
            } else {
                VoiceParams p = s->ParamsFor(1);
                p.gain *= FadeInGain(s->fadeIn_);
                p.loop = s->loop;
                if (!(p == s->sent_)) device_->SetParams(s->voice_, p);
                s->sent_ = p;
            }
        }
        auto& shots = s->oneShots_;
        // Ended one-shots are removed first, so the loop below updates only live voices.
        shots.erase(std::remove_if(shots.begin(), shots.end(),
                                   [&](const AudioSource::OneShot& o) {
                                       return device_->State(o.voice) == VoiceState::Stopped;
                                   }),
                    shots.end());
        for (auto& o : shots) {
            // Recomputed from the stored scale: a one-shot at 0.5 on a source raised from 0.5 to 1
            // goes from 0.25 to 0.5.
            const VoiceParams p = s->ParamsFor(o.volumeScale);
            if (!(p == o.sent)) device_->SetParams(o.voice, p);
            o.sent = p;
        }
    }
}

}  // namespace engine
