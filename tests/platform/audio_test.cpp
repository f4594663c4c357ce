// The game's sounds: every synthesized clip is the right length, audible, unclipped and, for
// loops, seamless; devices keep time; sources behave through the frame with or without sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/audio.h"
#include "platform/synth.h"
#include "platform/world.h"

namespace {

using engine::AudioClip;
using engine::AudioClips;
using engine::AudioSource;
using engine::AudioSystem;
using engine::NullDevice;
using engine::VoiceParams;
using engine::VoiceState;
using engine::World;

const AudioClips& GameClips(int sampleRate) {
    static AudioClips at22k, at44k;
    AudioClips& clips = sampleRate == 44100 ? at44k : at22k;
    if (clips.size() == 0) engine::SynthesizeGameClips(clips, sampleRate);
    return clips;
}

double Rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    to = std::min(to, x.size());
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

float Peak(const std::vector<float>& x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::abs(v));
    return p;
}

// The step from the last sample to the first against the steps around the seam.
void ExpectSmallSeamStep(const std::vector<float>& x, int neighbourhood) {
    const std::size_t n = x.size();
    const float seam = std::abs(x[0] - x[n - 1]);
    float largest = 0;
    for (int i = 0; i < neighbourhood; ++i) {
        largest = std::max(largest, std::abs(x[i + 1] - x[i]));
        largest = std::max(largest, std::abs(x[n - 1 - i] - x[n - 2 - i]));
    }
    EXPECT_LE(seam, largest) << "the step across the seam stands out";
}

// How far each sample is from what the 16 before it (round the loop) foretell, by linear
// prediction fitted to the whole loop. A seam that breaks a tone or a sound's decay is far
// less predictable than anywhere else; only white noise is unpredictable everywhere.
std::vector<double> PredictionErrors(const std::vector<float>& x) {
    const int order = 16;
    const std::size_t n = x.size();
    std::vector<double> r(order + 1, 0.0);
    for (int k = 0; k <= order; ++k)
        for (std::size_t i = 0; i < n; ++i) r[k] += static_cast<double>(x[i]) * x[(i + k) % n];
    std::vector<double> a(order + 1, 0.0), next;  // Levinson-Durbin
    double error = r[0];
    for (int i = 1; i <= order; ++i) {
        double acc = r[i];
        for (int j = 1; j < i; ++j) acc -= a[j] * r[i - j];
        const double k = acc / error;
        next = a;
        next[i] = k;
        for (int j = 1; j < i; ++j) next[j] = a[j] - k * a[i - j];
        a = next;
        error *= 1 - k * k;
    }
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        double predicted = 0;
        for (int k = 1; k <= order; ++k) predicted += a[k] * x[(i + n - k) % n];
        out[i] = std::abs(x[i] - predicted);
    }
    return out;
}

// Loudness in 5 ms frames, to see the rhythm.
std::vector<double> Envelope(const AudioClip& clip) {
    const std::size_t frame = static_cast<std::size_t>(clip.sampleRate / 200);
    std::vector<double> env;
    for (std::size_t at = 0; at + frame <= clip.samples.size(); at += frame)
        env.push_back(Rms(clip.samples, at, at + frame));
    return env;
}

// How well the loop's loudness matches itself shifted round by `lag` frames (1 is perfect).
double CircularCorrelation(const std::vector<double>& env, std::size_t lag) {
    double mean = 0;
    for (double v : env) mean += v;
    mean /= static_cast<double>(env.size());
    double num = 0, den = 0;
    for (std::size_t i = 0; i < env.size(); ++i) {
        num += (env[i] - mean) * (env[(i + lag) % env.size()] - mean);
        den += (env[i] - mean) * (env[i] - mean);
    }
    return num / den;
}

// The loudest frequency between 100 Hz and 4 kHz in a stretch of the clip (0.5% steps).
double DominantHz(const AudioClip& clip, double fromSeconds, double toSeconds) {
    const auto& x = clip.samples;
    const std::size_t from = static_cast<std::size_t>(fromSeconds * clip.sampleRate);
    const std::size_t to =
        std::min(x.size(), static_cast<std::size_t>(toSeconds * clip.sampleRate));
    double bestHz = 0, bestPower = -1;
    for (double hz = 100; hz < 4000; hz *= 1.005) {
        // Goertzel: the power of one DFT bin.
        const double k = 2 * std::cos(2 * M_PI * hz / clip.sampleRate);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double s = x[i] + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
        if (power > bestPower) bestPower = power, bestHz = hz;
    }
    return bestHz;
}

// ---------------------------------------------------------------- the clips

struct ClipCase {
    const char* name;
    float minSeconds, maxSeconds;
    bool loop;
};
const ClipCase kClips[] = {
    {"horn", 1.2f, 2.0f, false},
    {"train_loop", 1.0f, 6.0f, true},
    {"brake", 1.0f, 3.5f, false},
    {"wheel_click", 0.1f, 0.6f, false},
    {"button_click", 0.02f, 0.2f, false},
    {"crowd", 2.0f, 8.0f, true},
    {"door_chime", 0.8f, 2.5f, false},
    {"success", 0.5f, 2.0f, false},
    {"failure", 0.8f, 2.5f, false},
    {"crash", 1.0f, 3.0f, false},
    {"countdown_beep", 0.1f, 0.4f, false},
    {"countdown_go", 0.3f, 1.2f, false},
    {"rain", 2.0f, 8.0f, true},
};

class GameClipsAt : public ::testing::TestWithParam<int> {};
INSTANTIATE_TEST_SUITE_P(Rates, GameClipsAt, ::testing::Values(22050, 44100));

TEST_P(GameClipsAt, EveryClipIsTheRightLengthAudibleAndUnclipped) {
    const AudioClips& clips = GameClips(GetParam());
    EXPECT_EQ(clips.size(), std::size(kClips));
    EXPECT_EQ(engine::GameClipNames().size(), std::size(kClips));
    for (const ClipCase& c : kClips) {
        SCOPED_TRACE(c.name);
        const AudioClip* clip = clips.Get(c.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->sampleRate, GetParam());
        EXPECT_EQ(clip->loop, c.loop);
        EXPECT_GE(clip->length(), c.minSeconds);
        EXPECT_LE(clip->length(), c.maxSeconds);
        EXPECT_GT(Rms(clip->samples), 0.03) << "too quiet to hear";
        EXPECT_LE(Peak(clip->samples), 0.95f) << "clips";
        EXPECT_GT(Peak(clip->samples), 0.3f);
        for (float v : clip->samples) ASSERT_TRUE(std::isfinite(v));
        if (!c.loop) {
            // One-shots start and end at rest: no click when they begin or are cut.
            EXPECT_LT(std::abs(clip->samples.front()), 0.01f);
            EXPECT_LT(std::abs(clip->samples.back()), 0.01f);
        }
    }
}

TEST_P(GameClipsAt, LoopsJoinWithoutASeam) {
    for (const ClipCase& c : kClips) {
        if (!c.loop) continue;
        SCOPED_TRACE(c.name);
        const AudioClip& clip = *GameClips(GetParam()).Get(c.name);
        ExpectSmallSeamStep(clip.samples, 20 * clip.sampleRate / 1000);
        // The first samples after the seam are as predictable as the loop at large (a cut a
        // millisecond short puts them far past this line for the tonal loops).
        std::vector<double> errors = PredictionErrors(clip.samples);
        const double seam = std::max(errors[0], errors[1]);
        std::nth_element(errors.begin(), errors.begin() + errors.size() * 99 / 100, errors.end());
        EXPECT_LE(seam, errors[errors.size() * 99 / 100]) << "a click at the seam";
        // Loudness runs on across the seam about as it does anywhere else.
        const std::vector<double> env = Envelope(clip);
        double biggestChange = 0;
        for (std::size_t i = 1; i < env.size(); ++i)
            biggestChange = std::max(biggestChange, std::abs(env[i] - env[i - 1]));
        const std::size_t n = clip.samples.size(), frame = clip.sampleRate / 200;
        EXPECT_LE(std::abs(Rms(clip.samples, n - frame, n) - Rms(clip.samples, 0, frame)),
                  1.25 * biggestChange);
    }
}

TEST_P(GameClipsAt, RunningLoopHoldsWholeRailLengths) {
    // The wheel clicks repeat a whole number of times in the loop: shifted round by one rail
    // length, the loop's loudness lines up with itself.
    const AudioClip& clip = *GameClips(GetParam()).Get("train_loop");
    const std::vector<double> env = Envelope(clip);
    double best = 0;
    for (std::size_t repeats = 2; repeats <= 8; ++repeats)
        if (env.size() % repeats == 0)
            best = std::max(best, CircularCorrelation(env, env.size() / repeats));
    EXPECT_GT(best, 0.3);  // a loop cut a tenth of a second short scores below 0.15
}

TEST_P(GameClipsAt, RunningLoopHumCompletesWholeCycles) {
    // Tones with whole cycles in the loop fall on single bins of the loop's spectrum; a tone
    // cut mid-cycle spreads into its neighbours.
    const AudioClip& clip = *GameClips(GetParam()).Get("train_loop");
    const double binHz = 1.0 / clip.length();
    auto power = [&](double hz) {
        const double k = 2 * std::cos(2 * M_PI * hz / clip.sampleRate);
        double s1 = 0, s2 = 0;
        for (float v : clip.samples) {
            const double s = v + k * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return s1 * s1 + s2 * s2 - k * s1 * s2;
    };
    double strongestHz = 0, strongest = 0;
    for (double hz = 20; hz <= 200; hz += binHz)
        if (const double p = power(hz); p > strongest) strongest = p, strongestHz = hz;
    EXPECT_GT(strongest, 20 * power(strongestHz - binHz)) << strongestHz << " Hz";
    EXPECT_GT(strongest, 20 * power(strongestHz + binHz)) << strongestHz << " Hz";
}

TEST(GameClips, SameClipsOnEveryRun) {
    AudioClips again;
    engine::SynthesizeGameClips(again);
    for (const std::string& name : engine::GameClipNames()) {
        SCOPED_TRACE(name);
        EXPECT_EQ(again.Get(name)->samples, GameClips(22050).Get(name)->samples);
        EXPECT_EQ(engine::SynthesizeGameClip(name).samples, again.Get(name)->samples);
    }
    EXPECT_TRUE(engine::SynthesizeGameClip("no_such_clip").samples.empty());
}

TEST(GameClips, StingsAndBeepsMoveTheRightWay) {
    const AudioClips& clips = GameClips(22050);
    const AudioClip& success = *clips.Get("success");
    const AudioClip& failure = *clips.Get("failure");
    EXPECT_GT(DominantHz(success, 0.30, 0.50), 1.5 * DominantHz(success, 0.0, 0.07)) << "rises";
    EXPECT_LT(DominantHz(failure, 1.0, 1.4), 0.9 * DominantHz(failure, 0.02, 0.25)) << "falls";
    EXPECT_GT(DominantHz(*clips.Get("countdown_go"), 0, 0.3),
              1.5 * DominantHz(*clips.Get("countdown_beep"), 0, 0.15));
}

TEST(GameClips, WavFilesHoldTheSamples) {
    const std::filesystem::path dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "audio_clips";
    std::filesystem::create_directories(dir);
    for (const std::string& name : engine::GameClipNames()) {
        const AudioClip& clip = *GameClips(22050).Get(name);
        const std::string path = (dir / (name + ".wav")).string();
        ASSERT_TRUE(engine::WriteWav(clip, path));
        std::ifstream in(path, std::ios::binary);
        std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_EQ(bytes.size(), 44 + 2 * clip.samples.size());
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
        EXPECT_EQ(bytes[24] | bytes[25] << 8 | bytes[26] << 16, clip.sampleRate);
        const std::size_t mid = clip.samples.size() / 2;
        const auto stored =
            static_cast<std::int16_t>(bytes[44 + 2 * mid] | bytes[45 + 2 * mid] << 8);
        EXPECT_NEAR(stored / 32767.0, clip.samples[mid], 1.0 / 32767);
    }
    EXPECT_FALSE(
        engine::WriteWav(*GameClips(22050).Get("horn"), (dir / "no/such/dir.wav").string()));
    AudioClip extremes;
    extremes.samples = {1.5f, -1.5f, 0.5f};
    EXPECT_EQ(extremes.ToPcm16(), (std::vector<std::int16_t>{32767, -32767, 16384}));
}

// ---------------------------------------------------------------- devices

std::shared_ptr<const AudioClip> Tone(float seconds, int sampleRate = 22050) {
    AudioClip c;
    c.name = "tone";
    c.sampleRate = sampleRate;
    c.samples.resize(static_cast<std::size_t>(seconds * sampleRate));
    for (std::size_t i = 0; i < c.samples.size(); ++i)
        c.samples[i] = 0.5f * std::sin(0.1f * static_cast<float>(i));
    return std::make_shared<const AudioClip>(std::move(c));
}

struct TimingCase {
    float pitch;
    bool loop;
    float advance;  // seconds of frames, in 1/60 s steps
    bool playing;
    float time;
};

TEST(NullDevice, VoicesKeepTimeAndEndByThemselves) {
    const TimingCase cases[] = {
        {1, false, 0.5f, true, 0.5f}, {1, false, 1.05f, false, 0}, {2, false, 0.45f, true, 0.9f},
        {2, false, 0.55f, false, 0},  {1, true, 2.5f, true, 0.5f}, {0.5f, true, 2.5f, true, 0.25f},
    };
    const auto clip = Tone(1.0f);
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " loop " << c.loop);
        NullDevice device;
        const auto voice = device.Play(clip, VoiceParams{1, c.pitch, c.loop});
        ASSERT_NE(voice, 0u);
        const int frames = static_cast<int>(std::lround(c.advance * 60));
        for (int i = 0; i < frames; ++i) device.Update(1.0f / 60);
        EXPECT_EQ(device.State(voice) == VoiceState::Playing, c.playing);
        EXPECT_NEAR(device.Time(voice), c.time, 1e-3);
        EXPECT_EQ(device.voiceCount(), c.playing ? 1 : 0);
    }
}

TEST(NullDevice, PauseStopAndDeviceWidePause) {
    NullDevice device;
    const auto clip = Tone(1.0f);
    const auto a = device.Play(clip, {});
    const auto b = device.Play(clip, {});
    EXPECT_NE(a, b);
    device.Update(0.25f);
    device.SetPaused(a, true);
    device.Update(0.25f);
    EXPECT_EQ(device.State(a), VoiceState::Paused);
    EXPECT_FLOAT_EQ(device.Time(a), 0.25f);
    EXPECT_FLOAT_EQ(device.Time(b), 0.5f);

    device.SetAllPaused(true);
    device.Update(0.25f);
    EXPECT_EQ(device.State(b), VoiceState::Playing) << "its own state is untouched";
    EXPECT_FLOAT_EQ(device.Time(b), 0.5f);
    device.SetAllPaused(false);
    device.SetPaused(a, false);
    device.Update(0.25f);
    EXPECT_FLOAT_EQ(device.Time(a), 0.5f);
    EXPECT_FLOAT_EQ(device.Time(b), 0.75f);

    device.Stop(a);
    EXPECT_EQ(device.State(a), VoiceState::Stopped);
    EXPECT_EQ(device.Time(a), 0);
    EXPECT_EQ(device.Play(nullptr, {}), 0u);
    EXPECT_EQ(device.Play(std::make_shared<const AudioClip>(), {}), 0u);
    EXPECT_EQ(engine::OpenAudioDevice(false)->name(), "null");
}

// Waits in real time for the OpenAL mixer.
template <class Done>
bool WaitFor(Done done, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

TEST(OpenAlDevice, PlaysPausesAndEndsClips) {
    setenv("ALSOFT_DRIVERS", "null", 0);  // the test runner sets it; a bare run needs it too
    std::string why;
    auto device = engine::OpenAlDevice::Open(&why);
    ASSERT_NE(device, nullptr) << why;
    EXPECT_NE(device->name().find("OpenAL"), std::string::npos);

    const auto beep = GameClips(22050).Find("countdown_beep");
    const auto voice = device->Play(beep, VoiceParams{0.8f, 1.5f, false});
    ASSERT_NE(voice, 0u);
    EXPECT_TRUE(device->CheckNoError("play"));
    EXPECT_EQ(device->State(voice), VoiceState::Playing);
    device->SetParams(voice, VoiceParams{0.5f, 1.0f, false});
    device->SetMasterGain(0.7f);
    EXPECT_TRUE(device->CheckNoError("set gain and pitch"));
    EXPECT_TRUE(WaitFor([&] { return device->State(voice) == VoiceState::Stopped; }, 2.0))
        << "a clip ends by itself";
    device->Update(0);
    EXPECT_EQ(device->voiceCount(), 0);

    const auto loop = device->Play(GameClips(22050).Find("train_loop"), VoiceParams{1, 1, true});
    ASSERT_NE(loop, 0u);
    EXPECT_TRUE(WaitFor([&] { return device->Time(loop) > 0.02f; }, 2.0)) << "it plays";
    device->SetAllPaused(true);
    const float heldAt = device->Time(loop);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_FLOAT_EQ(device->Time(loop), heldAt);
    EXPECT_EQ(device->State(loop), VoiceState::Playing);
    device->SetAllPaused(false);
    device->SetPaused(loop, true);
    EXPECT_EQ(device->State(loop), VoiceState::Paused);
    device->Stop(loop);
    EXPECT_EQ(device->State(loop), VoiceState::Stopped);
    EXPECT_TRUE(device->CheckNoError("pause and stop"));
}

// ---------------------------------------------------------------- sources in a world

class Sources : public ::testing::Test {
  protected:
    void Provide() {
        audio = &world.Provide(std::make_unique<AudioSystem>());
        audio->clips() = GameClips(22050);
    }
    // Fields are set before the source wakes, as a scene file would.
    AudioSource& MakeSource(const std::string& clip, bool playOnAwake = true, bool loop = false) {
        engine::GameObject& g = world.CreateGameObject("Speaker");
        g.SetActive(false);
        AudioSource& s = g.AddComponent<AudioSource>();
        s.clip = clip;
        s.playOnAwake = playOnAwake;
        s.loop = loop;
        g.SetActive(true);
        return s;
    }
    void Run(double seconds) {
        for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i)
            world.Step(1.0 / 60);
    }
    NullDevice& device() { return static_cast<NullDevice&>(audio->device()); }

    World world;
    AudioSystem* audio = nullptr;
};

TEST_F(Sources, WithoutASystemEverythingIsHarmless) {
    AudioSource& s = MakeSource("horn");
    Run(0.1);
    s.Play();
    s.PlayOneShot("crash", 0.5f);
    s.Pause();
    s.UnPause();
    s.pitch = 2;
    Run(0.1);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(s.time(), 0);
    s.Stop();
    world.Destroy(s.gameObject());
    Run(0.05);
}

TEST_F(Sources, PlayOnAwakeClipEndsAfterItsLength) {
    Provide();
    AudioSource& beep = MakeSource("countdown_beep");  // 0.2 s
    EXPECT_TRUE(beep.isPlaying());
    Run(0.1);
    EXPECT_TRUE(beep.isPlaying());
    EXPECT_NEAR(beep.time(), 0.1f, 1e-3);
    Run(0.15);
    EXPECT_FALSE(beep.isPlaying());
    EXPECT_EQ(beep.time(), 0);
    EXPECT_EQ(device().voiceCount(), 0);

    AudioSource& quiet = MakeSource("horn", false);
    Run(0.05);
    EXPECT_FALSE(quiet.isPlaying()) << "waits to be played";
    quiet.Play();
    EXPECT_TRUE(quiet.isPlaying());
}

TEST_F(Sources, PitchAndVolumeReachTheDeviceEachFrame) {
    Provide();
    AudioSource& motor = MakeSource("train_loop", true, true);  // 2 s loop
    motor.pitch = 2;
    Run(0.5);
    EXPECT_NEAR(motor.time(), 1.0f, 0.04f) << "twice as fast";
    Run(1.0);
    EXPECT_TRUE(motor.isPlaying());
    EXPECT_NEAR(motor.time(), 1.0f, 0.04f) << "round the loop";

    motor.loop = false;  // the current pass is the last
    Run(0.6);
    EXPECT_FALSE(motor.isPlaying());
}

TEST_F(Sources, OneShotsPlayOverTheClipAndStopWithIt) {
    Provide();
    AudioSource& s = MakeSource("horn", false);
    s.PlayOneShot("button_click");  // 0.06 s
    EXPECT_TRUE(s.isPlaying());
    Run(0.1);
    EXPECT_FALSE(s.isPlaying()) << "the one-shot has ended";
    s.Play();
    s.PlayOneShot("crash", 0.5f);
    s.PlayOneShot("brake");
    EXPECT_EQ(device().voiceCount(), 3);
    Run(0.05);
    s.Stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(device().voiceCount(), 0);
    s.PlayOneShot("no_such_clip");
    s.clip = "no_such_clip";
    s.Play();
    EXPECT_FALSE(s.isPlaying());
}

TEST_F(Sources, PausesHoldTheirPlace) {
    Provide();
    AudioSource& s = MakeSource("horn");
    Run(0.2);
    s.Pause();
    Run(0.5);
    EXPECT_TRUE(s.isPaused());
    EXPECT_FALSE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.2f, 1e-3);
    s.UnPause();
    Run(0.2);
    EXPECT_NEAR(s.time(), 0.4f, 1e-3);

    audio->PauseAll(true);  // the window lost focus
    Run(0.5);
    EXPECT_TRUE(s.isPlaying()) << "held, not ended";
    EXPECT_NEAR(s.time(), 0.4f, 1e-3);
    audio->PauseAll(false);
    Run(0.2);
    EXPECT_NEAR(s.time(), 0.6f, 1e-3);
}

TEST_F(Sources, DisablingOrDestroyingSilencesTheSource) {
    Provide();
    AudioSource& s = MakeSource("crowd", true, true);
    Run(0.1);
    s.gameObject().SetActive(false);
    EXPECT_FALSE(s.isPlaying());
    EXPECT_EQ(device().voiceCount(), 0);
    s.gameObject().SetActive(true);
    EXPECT_TRUE(s.isPlaying()) << "plays again when enabled";
    s.PlayOneShot("horn");
    world.Destroy(s.gameObject());
    Run(0.05);
    EXPECT_EQ(device().voiceCount(), 0);
}

TEST_F(Sources, MasterVolumeAndSoundSwitch) {
    Provide();
    audio->SetMasterVolume(0.5f);
    EXPECT_FLOAT_EQ(device().masterGain(), 0.5f);
    audio->SetMuted(true);
    EXPECT_FLOAT_EQ(device().masterGain(), 0.0f);
    audio->SetMasterVolume(1.5f);
    EXPECT_FLOAT_EQ(audio->masterVolume(), 1.0f);
    EXPECT_FLOAT_EQ(device().masterGain(), 0.0f) << "still switched off";
    audio->SetMuted(false);
    EXPECT_FLOAT_EQ(device().masterGain(), 1.0f);
    EXPECT_NE(audio->PlayClip("button_click", 0.5f), 0u);
    EXPECT_EQ(audio->PlayClip("no_such_clip"), 0u);
}

TEST_F(Sources, InstallOpensTheNullDeviceWithEveryClip) {
    AudioSystem& installed = AudioSystem::Install(world, false);
    EXPECT_EQ(installed.device().name(), "null");
    EXPECT_EQ(installed.clips().size(), engine::GameClipNames().size());
    EXPECT_EQ(&AudioSystem::Install(world, false), &installed);
    EXPECT_EQ(world.Get<AudioSystem>(), &installed);
}

TEST_F(Sources, ReadsItsAuthoredFields) {
    const engine::ComponentType* type = engine::ComponentRegistry::Global().Find("AudioSource");
    ASSERT_NE(type, nullptr);
    auto component = type->create();
    engine::ReadContext ctx("station.json", world);
    type->read(*component,
               engine::ParseJsonText(R"({"clip": "crowd", "volume": 0.4, "pitch": 1.2,
        "loop": true, "playOnAwake": false, "mute": true})",
                                     "station.json"),
               ctx);
    const auto& s = static_cast<const AudioSource&>(*component);
    EXPECT_EQ(s.clip, "crowd");
    EXPECT_FLOAT_EQ(s.volume, 0.4f);
    EXPECT_FLOAT_EQ(s.pitch, 1.2f);
    EXPECT_TRUE(s.loop);
    EXPECT_FALSE(s.playOnAwake);
    EXPECT_TRUE(s.mute);

    // A copy of a playing source takes the settings, not the sound.
    Provide();
    AudioSource& playing = MakeSource("crowd", true, true);
    playing.volume = 0.3f;
    AudioSource copy(playing);
    EXPECT_EQ(copy.clip, "crowd");
    EXPECT_FLOAT_EQ(copy.volume, 0.3f);
    EXPECT_FALSE(copy.isPlaying());
}

}  // namespace
