// The game's sounds: every synthesized clip is the right length, audible, unclipped and, for
// loops, seamless; the train's loops sound apart and the mix is balanced; devices keep time;
// sources behave through the frame with or without sound and hand one clip over to the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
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
std::vector<double> Envelope(const std::vector<float>& x, int sampleRate) {
    const std::size_t frame = static_cast<std::size_t>(sampleRate / 200);
    std::vector<double> env;
    for (std::size_t at = 0; at + frame <= x.size(); at += frame)
        env.push_back(Rms(x, at, at + frame));
    return env;
}
std::vector<double> Envelope(const AudioClip& clip) {
    return Envelope(clip.samples, clip.sampleRate);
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

// The clip as it sounds played at `pitch` (linear interpolation, round the loop for loops).
std::vector<float> AsHeard(const AudioClip& clip, double pitch) {
    const auto& x = clip.samples;
    if (pitch == 1) return x;
    const std::size_t n = x.size();
    std::vector<float> out(static_cast<std::size_t>(static_cast<double>(n) / pitch));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double at = static_cast<double>(i) * pitch;
        const std::size_t k = static_cast<std::size_t>(at);
        const float f = static_cast<float>(at - static_cast<double>(k));
        const float next = k + 1 < n ? x[k + 1] : (clip.loop ? x[0] : 0.0f);
        out[i] = x[k] + (next - x[k]) * f;
    }
    return out;
}

// Butterworth high-pass (RBJ, Q 0.707); a loop is filtered as if it had been playing already.
std::vector<float> HighPassed(const std::vector<float>& x, double hz, int sampleRate, bool loop) {
    const double w = 2 * M_PI * hz / sampleRate, c = std::cos(w), alpha = std::sin(w) / M_SQRT2;
    const double a0 = 1 + alpha;
    const double b0 = (1 + c) / 2 / a0, b1 = -(1 + c) / a0, a1 = -2 * c / a0, a2 = (1 - alpha) / a0;
    std::vector<float> y(x.size());
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    const std::size_t warm = loop ? x.size() : 0;
    for (std::size_t i = 0; i < warm + x.size(); ++i) {
        const double x0 = x[i % x.size()];
        const double y0 = b0 * x0 + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x0, y2 = y1, y1 = y0;
        if (i >= warm) y[i - warm] = static_cast<float>(y0);
    }
    return y;
}

// How loud the ear finds a clip, in dBFS: the loudest 0.4 s (round the loop for loops) after
// a 100 Hz high-pass, since deep rumble sounds far quieter than its power says.
double Loudness(const std::vector<float>& heard, int sampleRate, bool loop) {
    const std::vector<float> y = HighPassed(heard, 100, sampleRate, loop);
    const std::size_t n = y.size();
    const std::size_t window = std::min(n, static_cast<std::size_t>(0.4 * sampleRate));
    const std::size_t hop = static_cast<std::size_t>(0.05 * sampleRate);
    double loudest = 0;
    for (std::size_t from = 0; from < n && (loop || from + window <= n); from += hop) {
        double sum = 0;
        for (std::size_t i = 0; i < window; ++i) {
            const double v = y[(from + i) % n];
            sum += v * v;
        }
        loudest = std::max(loudest, sum / static_cast<double>(window));
    }
    return 10 * std::log10(std::max(loudest, 1e-12));
}

void Fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> turn = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> w = 1;
            for (std::size_t j = 0; j < len / 2; ++j, w *= turn) {
                const auto u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
        }
    }
}

// Level in dB of each octave band heard (centres 31 Hz to 8 kHz), averaged over the clip.
std::vector<double> OctaveLevels(const std::vector<float>& heard, int sampleRate) {
    const std::size_t size = 4096;
    std::vector<double> power(size / 2, 0.0);
    std::vector<std::complex<double>> frame(size);
    int frames = 0;
    for (std::size_t from = 0; from + size <= heard.size(); from += size / 2, ++frames) {
        for (std::size_t i = 0; i < size; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / size);
            frame[i] = heard[from + i] * hann;
        }
        Fft(frame);
        for (std::size_t k = 0; k < size / 2; ++k) power[k] += std::norm(frame[k]);
    }
    std::vector<double> bands;
    for (double centre = 31.25; centre <= 8000; centre *= 2) {
        double sum = 1e-12;
        for (std::size_t k = 1; k < size / 2; ++k) {
            const double hz = static_cast<double>(k) * sampleRate / size;
            if (hz >= centre / M_SQRT2 && hz < centre * M_SQRT2) sum += power[k];
        }
        bands.push_back(10 * std::log10(sum / std::max(frames, 1)));
    }
    return bands;
}

// How far apart two sounds' colours are: the root-mean-square difference of their octave
// levels, each band counted no lower than 50 dB under the loudest (what cannot be heard
// cannot tell them apart).
double ColourDistance(std::vector<double> a, std::vector<double> b) {
    const double top =
        std::max(*std::max_element(a.begin(), a.end()), *std::max_element(b.begin(), b.end()));
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double d = std::max(a[i], top - 50) - std::max(b[i], top - 50);
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// The ring of the wheels on the joints, above the rumble.
std::vector<float> ClickBand(const std::vector<float>& heard, int sampleRate) {
    return HighPassed(heard, 900, sampleRate, true);
}

// Wheel clicks per second: sharp rises of the loudness above 900 Hz in 5 ms steps.
double ClicksPerSecond(const std::vector<float>& heard, int sampleRate) {
    const std::vector<float> y = ClickBand(heard, sampleRate);
    const std::size_t frame = static_cast<std::size_t>(sampleRate / 200);
    std::vector<double> env;
    for (std::size_t at = 0; at + frame <= y.size(); at += frame)
        env.push_back(Rms(y, at, at + frame));
    // A click stands well above the quietest of the 60 ms before it, and they are 40 ms apart
    // at least (a bogie's two axles are further apart than that at any speed).
    const std::size_t back = 12, apart = 8;
    int clicks = 0;
    std::size_t last = 0;
    for (std::size_t i = back; i < env.size(); ++i) {
        const double floor = *std::min_element(env.begin() + (i - back), env.begin() + i);
        if (env[i] > 4 * floor && (clicks == 0 || i - last >= apart)) ++clicks, last = i;
    }
    return clicks * static_cast<double>(sampleRate) / static_cast<double>(heard.size());
}

// ---------------------------------------------------------------- the clips

struct ClipCase {
    const char* name;
    float minSeconds, maxSeconds;
    bool loop;
    // Below these it cannot be heard over the game.
    double quietestRms = 0.03;
    float quietestPeak = 0.3f;
};
const ClipCase kClips[] = {
    {"horn", 1.2f, 2.0f, false},
    {"train_idle", 1.0f, 2.0f, true},
    {"train_slow", 2.0f, 6.0f, true},
    {"train_fast", 1.0f, 6.0f, true},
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
    // Made to lie under the train; alone at a station it is still heard.
    {"countryside", 4.0f, 16.0f, true, 0.01, 0.05f},
};

// The train's running loops and the pitch each is played at.
struct RunningCase {
    const char* name;
    double pitch;
};
const RunningCase kRunning[] = {{"train_idle", 0.2}, {"train_slow", 1}, {"train_fast", 1}};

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
        EXPECT_GT(Rms(clip->samples), c.quietestRms) << "too quiet to hear";
        EXPECT_LT(Peak(clip->samples), 0.891f) << "peaks above -1 dBFS";
        EXPECT_GT(Peak(clip->samples), c.quietestPeak);
        for (float v : clip->samples) ASSERT_TRUE(std::isfinite(v));
        if (!c.loop) {
            // One-shots start and end at rest: no click when they begin or are cut.
            EXPECT_LT(std::abs(clip->samples.front()), 0.01f);
            EXPECT_LT(std::abs(clip->samples.back()), 0.01f);
        }
    }
}

// A run nobody hears gets silent clips: no samples, yet each lasts exactly as long as the real
// one, so a voice of it ends on the same frame and what waits for a sound waits as long.
TEST_P(GameClipsAt, SilentClipsLastAsLongAsTheRealOnes) {
    const AudioClips& real = GameClips(GetParam());
    AudioClips silent;
    engine::AddSilentGameClips(silent, GetParam());
    EXPECT_EQ(silent.names(), real.names());
    for (const std::string& name : engine::GameClipNames()) {
        SCOPED_TRACE(name);
        const auto heard = real.Find(name);
        const auto quiet = silent.Find(name);
        ASSERT_TRUE(heard && quiet);
        EXPECT_TRUE(quiet->samples.empty());
        EXPECT_EQ(quiet->frames(), heard->samples.size());
        EXPECT_EQ(quiet->sampleRate, heard->sampleRate);
        EXPECT_EQ(quiet->loop, heard->loop);
        NullDevice device;
        const auto a = device.Play(heard, {});
        const auto b = device.Play(quiet, {});
        ASSERT_NE(b, 0u) << "a silent clip still plays";
        for (int frame = 0; frame < 60 * 20 && device.State(a) == VoiceState::Playing; ++frame) {
            device.Update(1.0f / 60);
            ASSERT_EQ(device.State(a), device.State(b)) << "frame " << frame;
            ASSERT_EQ(device.Time(a), device.Time(b));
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

TEST_P(GameClipsAt, RunningLoopsHoldWholeRailLengths) {
    // The wheel clicks repeat a whole number of times in the loop: shifted round by one rail
    // length, the loop's loudness lines up with itself.
    for (const char* name : {"train_slow", "train_fast"}) {
        SCOPED_TRACE(name);
        const AudioClip& clip = *GameClips(GetParam()).Get(name);
        const std::vector<double> env =
            Envelope(ClickBand(clip.samples, clip.sampleRate), clip.sampleRate);
        double best = 0;
        for (std::size_t repeats = 2; repeats <= 8; ++repeats)
            best = std::max(best, CircularCorrelation(env, (env.size() + repeats / 2) / repeats));
        EXPECT_GT(best, 0.3);  // a loop cut a tenth of a second short scores below 0.15
    }
}

TEST_P(GameClipsAt, RunningLoopTonesCompleteWholeCycles) {
    // Tones with whole cycles in the loop fall on single bins of the loop's spectrum; a tone
    // cut mid-cycle spreads into its neighbours.
    for (const RunningCase& r : kRunning) {
        SCOPED_TRACE(r.name);
        const AudioClip& clip = *GameClips(GetParam()).Get(r.name);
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
}

TEST_P(GameClipsAt, RunningLoopsSoundApart) {
    // As the train source plays them: standing, rolling slowly and running fast are heard as
    // three sounds, and none is taken for the station crowd it starts with.
    const AudioClips& clips = GameClips(GetParam());
    struct Heard {
        std::string name;
        std::vector<float> samples;
        std::vector<double> octaves;
    };
    std::vector<Heard> heard;
    for (RunningCase r : {RunningCase{"crowd", 1}, kRunning[0], kRunning[1], kRunning[2]}) {
        const AudioClip& clip = *clips.Get(r.name);
        std::vector<float> samples = AsHeard(clip, r.pitch);
        heard.push_back({r.name, samples, OctaveLevels(samples, clip.sampleRate)});
    }
    for (std::size_t i = 0; i < heard.size(); ++i)
        for (std::size_t j = i + 1; j < heard.size(); ++j)
            EXPECT_GT(ColourDistance(heard[i].octaves, heard[j].octaves), 4.0)
                << heard[i].name << " and " << heard[j].name << " sound alike";

    const Heard& slow = heard[2];
    const Heard& fast = heard[3];
    const int rate = GetParam();
    const double slowClicks = ClicksPerSecond(slow.samples, rate);
    const double fastClicks = ClicksPerSecond(fast.samples, rate);
    EXPECT_GE(slowClicks, 0.5) << "the slow loop's wheel clicks are heard";
    EXPECT_GE(fastClicks, 3 * slowClicks) << "fast running clicks far more often";
    EXPECT_GT(Loudness(fast.samples, rate, true), Loudness(slow.samples, rate, true) + 1)
        << "more rumble and roar at speed";
    // Wind: the two top octaves (4 and 8 kHz) well up at speed.
    for (std::size_t band = slow.octaves.size() - 2; band < slow.octaves.size(); ++band)
        EXPECT_GT(fast.octaves[band], slow.octaves[band] + 6) << "octave " << band;
}

TEST_P(GameClipsAt, MixIsBalanced) {
    // The horn and the stings stand out over anything the train source plays; the countryside
    // lies well under the train, moving or standing.
    const AudioClips& clips = GameClips(GetParam());
    auto loudness = [&](const char* name, double pitch = 1) {
        const AudioClip& clip = *clips.Get(name);
        return Loudness(AsHeard(clip, pitch), clip.sampleRate, clip.loop);
    };
    double loudestLoop = loudness("crowd");
    for (const RunningCase& r : kRunning)
        loudestLoop = std::max(loudestLoop, loudness(r.name, r.pitch));
    for (const char* name : {"horn", "success", "failure"})
        EXPECT_GT(loudness(name), loudestLoop + 4) << name << " does not stand out";

    const double ambience = loudness("countryside");
    EXPECT_LT(ambience, loudness("train_slow") - 10);
    EXPECT_LT(ambience, loudness("train_fast") - 10);
    EXPECT_LT(ambience, loudness("train_idle", 0.2) - 6);
    EXPECT_GT(ambience, -45) << "heard at all";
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

    const auto loop = device->Play(GameClips(22050).Find("train_fast"), VoiceParams{1, 1, true});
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
    AudioSource& motor = MakeSource("train_fast", true, true);  // 2 s loop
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

TEST_F(Sources, ANewClipTakesOverWithoutACut) {
    Provide();
    struct Case {
        float crossfade;
        bool handsOver;
    };
    for (const Case c : {Case{0, false}, Case{0.3f, true}}) {
        SCOPED_TRACE(testing::Message() << "crossfade " << c.crossfade);
        AudioSource& s = MakeSource("train_idle", true, true);
        s.crossfade = c.crossfade;
        s.volume = 0.8f;
        s.pitch = 0.2f;
        Run(0.5);
        const engine::VoiceId idle = device().voices().back();
        s.clip = "train_slow";
        s.pitch = 1;
        s.Play();
        const engine::VoiceId slow = device().voices().back();
        ASSERT_NE(slow, idle);
        EXPECT_EQ(device().State(idle) == VoiceState::Playing, c.handsOver);
        EXPECT_FLOAT_EQ(device().params(slow).gain, c.handsOver ? 0.0f : 0.8f);

        Run(0.15);  // half way: equal power, the old loop at its own pitch
        if (c.handsOver) {
            const float out = device().params(idle).gain, in = device().params(slow).gain;
            EXPECT_NEAR(out * out + in * in, 0.64f, 0.05f);
            EXPECT_GT(out, 0.1f);
            EXPECT_GT(in, 0.1f);
            EXPECT_FLOAT_EQ(device().params(idle).pitch, 0.2f);
        }
        Run(0.2);
        EXPECT_EQ(device().State(idle), VoiceState::Stopped);
        EXPECT_FLOAT_EQ(device().params(slow).gain, 0.8f);
        EXPECT_EQ(device().voiceCount(), 1);

        // A burst of restarts keeps a few voices fading, no more; Stop ends them all.
        for (int i = 0; i < 10; ++i) {
            s.Play();
            Run(1.0 / 60);
        }
        EXPECT_LE(device().voiceCount(), 4);
        s.Stop();
        EXPECT_EQ(device().voiceCount(), 0);
        world.Destroy(s.gameObject());
        Run(0.05);
    }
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
    EXPECT_FALSE(installed.clips().Get("horn")->samples.empty());
}

TEST_F(Sources, InstalledUnheardTheClipsAreSilentOnes) {
    AudioSystem& installed = AudioSystem::Install(world, true, /*heard=*/false);
    EXPECT_EQ(installed.device().name(), "null") << "no sound device is opened";
    EXPECT_EQ(installed.clips().size(), engine::GameClipNames().size());
    for (const std::string& name : engine::GameClipNames()) {
        const AudioClip* clip = installed.clips().Get(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_TRUE(clip->samples.empty()) << name;
        EXPECT_GT(clip->length(), 0) << name;
    }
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
