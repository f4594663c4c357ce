#include "platform/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace engine {

namespace {

constexpr double kTau = 6.283185307179586;

// Fixed seeds keep every clip identical from run to run.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform() { return static_cast<float>(Next() >> 40) * (1.0f / 16777216.0f); }
    float Signed() { return Uniform() * 2.0f - 1.0f; }
    float Range(float lo, float hi) { return lo + (hi - lo) * Uniform(); }

  private:
    std::uint64_t state_;
};

using Samples = std::vector<float>;

int SampleCount(double seconds, int sampleRate) {
    return static_cast<int>(std::lround(seconds * sampleRate));
}

// One cycle of a sine, shared by every oscillator: a lookup is far cheaper than std::sin and
// harmonic tables can be built from it exactly.
constexpr int kTableSize = 2048;
const std::array<float, kTableSize + 1>& SineCycle() {
    static const auto table = [] {
        std::array<float, kTableSize + 1> t{};
        for (int i = 0; i <= kTableSize; ++i)
            t[i] = static_cast<float>(std::sin(kTau * i / kTableSize));
        return t;
    }();
    return table;
}

[[gnu::always_inline]] inline float LookUp(const float* table, double cycles) {
    // Truncation is floor for the positive phases used here, and far cheaper.
    double frac = cycles - static_cast<double>(static_cast<long long>(cycles));
    if (frac < 0) frac += 1;
    const double pos = frac * kTableSize;
    const int i = std::min(static_cast<int>(pos), kTableSize - 1);
    const float f = static_cast<float>(pos - i);
    return table[i] + (table[i + 1] - table[i]) * f;
}

[[gnu::always_inline]] inline float Sine(double cycles) {
    return LookUp(SineCycle().data(), cycles);
}

// One cycle of a tone with the given harmonic amplitudes (index 0 is the fundamental).
class Wavetable {
  public:
    explicit Wavetable(const std::vector<float>& harmonics) {
        const auto& sine = SineCycle();
        for (int i = 0; i < kTableSize; ++i) {
            float v = 0;
            for (std::size_t h = 0; h < harmonics.size(); ++h)
                v += harmonics[h] * sine[(static_cast<std::size_t>(i) * (h + 1)) % kTableSize];
            table_[i] = v;
        }
        table_[kTableSize] = table_[0];
        float peak = 0;
        for (float v : table_) peak = std::max(peak, std::abs(v));
        if (peak > 0)
            for (float& v : table_) v /= peak;
    }
    float operator()(double cycles) const { return LookUp(table_.data(), cycles); }

  private:
    std::array<float, kTableSize + 1> table_{};
};

// Harmonics that stay below Nyquist for tones up to `highestHz`.
int HarmonicLimit(double highestHz, int sampleRate) {
    return std::max(1, static_cast<int>(0.45 * sampleRate / highestHz));
}

// e^(-t / seconds), one sample after another, without calling exp each time.
class Decay {
  public:
    Decay(double seconds, int sampleRate) : factor_(std::exp(-1.0 / (seconds * sampleRate))) {}
    float operator()() {
        const double v = value_;
        value_ *= factor_;
        return static_cast<float>(v);
    }

  private:
    double value_ = 1;
    double factor_;
};

// RBJ biquad; setting a new response keeps the state, so a filter can sweep.
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;

    float operator()(float x) {
        const float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
    Biquad& LowPass(double hz, double q, int sr) { return Set(hz, q, sr, 0); }
    Biquad& HighPass(double hz, double q, int sr) { return Set(hz, q, sr, 1); }
    // Unity gain at the centre.
    Biquad& BandPass(double hz, double q, int sr) { return Set(hz, q, sr, 2); }

  private:
    Biquad& Set(double hz, double q, int sr, int kind) {
        const double w = kTau * std::min(hz, 0.45 * sr) / sr;
        const double c = std::cos(w);
        const double alpha = std::sin(w) / (2 * q);
        const double a0 = 1 + alpha;
        double n0, n1, n2;
        if (kind == 0) {
            n0 = (1 - c) / 2, n1 = 1 - c, n2 = (1 - c) / 2;
        } else if (kind == 1) {
            n0 = (1 + c) / 2, n1 = -(1 + c), n2 = (1 + c) / 2;
        } else {
            n0 = alpha, n1 = 0, n2 = -alpha;
        }
        b0 = static_cast<float>(n0 / a0);
        b1 = static_cast<float>(n1 / a0);
        b2 = static_cast<float>(n2 / a0);
        a1 = static_cast<float>(-2 * c / a0);
        a2 = static_cast<float>((1 - alpha) / a0);
        return *this;
    }
};

template <class Filter>
void FilterOnce(Samples& x, Filter& f) {
    for (float& v : x) v = f(v);
}

// Filters a loop as if it had been playing for ever: the filter first hears the loop's tail,
// so the output's end runs on into its start without a seam.
template <class Filter>
void FilterLoop(Samples& x, Filter& f, int sampleRate) {
    const int n = static_cast<int>(x.size());
    const int warm = std::min(n, sampleRate / 5);
    for (int i = n - warm; i < n; ++i) f(x[i]);
    FilterOnce(x, f);
}

Samples Noise(int count, Rng& rng) {
    Samples x(count);
    for (float& v : x) v = rng.Signed();
    return x;
}

float Peak(const Samples& x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::abs(v));
    return p;
}

void Scale(Samples& x, float gain) {
    for (float& v : x) v *= gain;
}

void ScaleToPeak(Samples& x, float peak) {
    const float p = Peak(x);
    if (p > 0) Scale(x, peak / p);
}

void ScaleToRms(Samples& x, float rms) {
    double sum = 0;
    for (float v : x) sum += static_cast<double>(v) * v;
    const double current = std::sqrt(sum / std::max<std::size_t>(1, x.size()));
    if (current > 0) Scale(x, static_cast<float>(rms / current));
}

void Mix(Samples& into, const Samples& from, float gain) {
    const std::size_t n = std::min(into.size(), from.size());
    for (std::size_t i = 0; i < n; ++i) into[i] += from[i] * gain;
}

void AddAt(Samples& into, int start, const Samples& event, float gain) {
    for (std::size_t i = 0; i < event.size(); ++i) {
        const long at = start + static_cast<long>(i);
        if (at >= 0 && at < static_cast<long>(into.size())) into[at] += event[i] * gain;
    }
}

// Adds an event to a loop, wrapping past the end back to the start.
void AddWrapped(Samples& loop, int start, const Samples& event, float gain) {
    const std::size_t n = loop.size();
    std::size_t at = static_cast<std::size_t>(start) % n;
    for (float v : event) {
        loop[at] += v * gain;
        if (++at == n) at = 0;
    }
}

// Raised-cosine fades so a one-shot starts and ends at rest.
void FadeEnds(Samples& x, int sampleRate, double inSeconds, double outSeconds) {
    const int n = static_cast<int>(x.size());
    const int in = std::min(n, SampleCount(inSeconds, sampleRate));
    const int out = std::min(n, SampleCount(outSeconds, sampleRate));
    for (int i = 0; i < in; ++i) x[i] *= 0.5f - 0.5f * std::cos(static_cast<float>(M_PI) * i / in);
    for (int i = 0; i < out; ++i)
        x[n - 1 - i] *= 0.5f - 0.5f * std::cos(static_cast<float>(M_PI) * i / out);
}

float SmoothStep(double from, double to, double t) {
    const double u = std::clamp((t - from) / (to - from), 0.0, 1.0);
    return static_cast<float>(u * u * (3 - 2 * u));
}

// A ringing partial: amplitude * e^(-t/decay) * sin(2 pi f t) by recursion, cheap for many.
Samples DampedSine(double hz, double decaySeconds, float amplitude, int sampleRate) {
    const int n = SampleCount(decaySeconds * 7, sampleRate);
    Samples x(std::max(n, 2));
    const double w = kTau * hz / sampleRate;
    const double r = std::exp(-1.0 / (decaySeconds * sampleRate));
    const double k1 = 2 * r * std::cos(w), k2 = r * r;
    double y1 = amplitude * r * std::sin(w), y2 = 0;
    x[0] = 0;
    x[1] = static_cast<float>(y1);
    for (std::size_t i = 2; i < x.size(); ++i) {
        const double y = k1 * y1 - k2 * y2;
        x[i] = static_cast<float>(y);
        y2 = y1;
        y1 = y;
    }
    return x;
}

AudioClip NewClip(const char* name, int sampleRate, double seconds, bool loop = false) {
    AudioClip c;
    c.name = name;
    c.sampleRate = sampleRate;
    c.samples.assign(SampleCount(seconds, sampleRate), 0.0f);
    c.loop = loop;
    return c;
}

// ---------------------------------------------------------------- clips

// Two reed tones a minor third apart, sounding together; the pitch sags at the start while
// the air pressure builds.
AudioClip Horn(int sr) {
    AudioClip c = NewClip("horn", sr, 1.5);
    Samples& x = c.samples;
    Rng rng(0x686F726E);
    const double tones[2] = {277.18, 329.63};
    std::vector<Wavetable> tables;
    for (double f : tones) {
        std::vector<float> h(HarmonicLimit(f * 1.01, sr));
        for (std::size_t i = 0; i < h.size(); ++i) {
            const double hz = f * (i + 1);
            const double formant = 1 + 1.5 * std::exp(-std::pow((hz - 1100) / 500, 2));
            h[i] = static_cast<float>(formant / std::pow(i + 1.0, 0.9));
        }
        tables.emplace_back(h);
    }
    Samples breath = Noise(static_cast<int>(x.size()), rng);
    Biquad breathBand;
    breathBand.BandPass(1500, 1.0, sr);
    FilterOnce(breath, breathBand);
    ScaleToRms(breath, 0.04f);

    double phase[2] = {0, 0};
    Decay sag(0.05, sr);
    for (std::size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n) / sr;
        const float env = SmoothStep(0, 0.08, t) * (1 - SmoothStep(1.2, 1.5, t));
        const double bend = (1 - 0.04 * sag()) * (1 + 0.003 * Sine(5.2 * t));
        float s = 0;
        for (int k = 0; k < 2; ++k) {
            phase[k] += tones[k] * bend / sr;
            s += (k == 0 ? 0.55f : 0.45f) * tables[k](phase[k]);
        }
        x[n] = env * (s + breath[n]);
    }
    Biquad soften;
    soften.LowPass(4500, 0.7, sr);
    FilterOnce(x, soften);
    FadeEnds(x, sr, 0.002, 0.01);
    ScaleToPeak(x, 0.85f);
    return c;
}

// A wheel crossing a rail joint: a knock with a metallic ring and a low thump.
Samples RailClick(int sr, Rng& rng) {
    const int n = SampleCount(0.12, sr);
    Samples x(n, 0.0f);
    const int burstLength = SampleCount(0.008, sr);
    Decay knock(0.002, sr);
    Biquad body;
    body.BandPass(420, 2, sr);
    for (int i = 0; i < n; ++i) x[i] = body(i < burstLength ? rng.Signed() * knock() : 0.0f);
    ScaleToPeak(x, 0.5f);
    // The rail rings a little; the wheel lands with a thud.
    Mix(x, DampedSine(rng.Range(1100, 1200), 0.02, 0.5f, sr), 1.0f);
    Mix(x, DampedSine(rng.Range(2600, 2800), 0.012, 0.3f, sr), 1.0f);
    Mix(x, DampedSine(95, 0.03, 0.9f, sr), 1.0f);
    FadeEnds(x, sr, 0, 0.02);
    ScaleToPeak(x, 1.0f);
    return x;
}

// Levels a loop by its loudness, then lowers it if a peak would come near full scale.
void Master(Samples& x, float rms, float peak) {
    ScaleToRms(x, rms);
    if (Peak(x) > peak) ScaleToPeak(x, peak);
}

// Noise that repeats with the loop, through the given filters in turn, at an RMS of 1. One
// pass for the whole chain: each filter waits on its own last output, so the stages overlap.
template <class... Filters>
Samples LoopNoise(int n, Rng& rng, int sampleRate, Filters... filters) {
    Samples x = Noise(n, rng);
    const int warm = std::min(n, sampleRate / 5);
    for (int i = n - warm; i < n; ++i) {
        float v = x[i];
        ((v = filters(v)), ...);
    }
    double sum = 0;
    for (float& v : x) {
        ((v = filters(v)), ...);
        sum += static_cast<double>(v) * v;
    }
    if (sum > 0) Scale(x, static_cast<float>(std::sqrt(n / sum)));
    return x;
}

// A slow swell, one value per sample: the curve is evaluated every 64 samples and joined by
// straight lines. It moves far too slowly for the steps to matter, and costs a sixty-fourth of
// the sines.
template <class Curve>
class Swell {
  public:
    Swell(int sampleRate, Curve curve) : sampleRate_(sampleRate), curve_(curve) { Next(); }
    float operator()() {
        if (i_ == kStep) Next();
        return from_ + step_ * static_cast<float>(i_++);
    }

  private:
    static constexpr int kStep = 64;
    void Next() {
        from_ = curve_(static_cast<double>(at_) / sampleRate_);
        at_ += kStep;
        step_ = (curve_(static_cast<double>(at_) / sampleRate_) - from_) / kStep;
        i_ = 0;
    }
    int sampleRate_;
    Curve curve_;
    long at_ = 0;
    int i_ = 0;
    float from_ = 0, step_ = 0;
};

// A wheel set crossing a rail joint: the time into the loop and how hard it strikes.
struct Joint {
    double at;
    float gain;
};

// What one running loop is made of. Every tone and sway completes whole cycles in `length`
// and every click wraps, so the loop repeats without a seam.
struct RunningSound {
    const char* name;
    std::uint64_t seed;
    double length;
    double rumbleHz;  // the body and track booming under the floor
    float rumble;
    double roarHz;  // wheels on rail
    float roar;
    double humHz;  // traction motors; a whole number of cycles per loop
    float hum;
    float wind;      // rush of air past the cab
    double axleGap;  // seconds between the two axles of a bogie
    std::vector<Joint> bogies;
    float clicks;  // how hard the wheels strike at this speed
    float rms;
};

AudioClip Running(const RunningSound& s, int sr) {
    AudioClip c = NewClip(s.name, sr, s.length, true);
    Samples& x = c.samples;
    const int n = static_cast<int>(x.size());
    Rng rng(s.seed);

    Biquad lp1, lp2, roarBand, windHp, windLp;
    lp1.LowPass(s.rumbleHz, 0.8, sr);
    lp2.LowPass(s.rumbleHz * 1.6, 0.6, sr);
    roarBand.BandPass(s.roarHz, 0.8, sr);
    windHp.HighPass(1200, 0.7, sr);
    windLp.LowPass(5000, 0.7, sr);
    const Samples rumble = LoopNoise(n, rng, sr, lp1, lp2);
    const Samples roar = LoopNoise(n, rng, sr, roarBand);
    const Samples wind = s.wind > 0 ? LoopNoise(n, rng, sr, windHp, windLp) : Samples(n, 0.0f);

    // The motor whine sits on the hum's 11th harmonic.
    const Wavetable hum({0.5f, 0.35f, 0.25f, 0.12f, 0.08f, 0.05f, 0, 0, 0, 0, 0.04f});
    const double cycle = 1 / s.length;
    Swell sway(sr, [&](double t) { return 1 + 0.2f * Sine(cycle * t); });
    Swell gust(sr, [&](double t) {
        return 1 + 0.35f * Sine(cycle * t + 0.3) + 0.2f * Sine(3 * cycle * t + 0.7);
    });
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sr;
        x[i] = s.rumble * rumble[i] + s.roar * roar[i] * sway() + s.hum * hum(s.humHz * t) +
               s.wind * wind[i] * gust();
    }

    const Samples lead = RailClick(sr, rng);
    const Samples trail = RailClick(sr, rng);
    for (const Joint& j : s.bogies) {
        const int at = SampleCount(j.at, sr);
        AddWrapped(x, at, lead, 2.0f * s.clicks * j.gain);
        AddWrapped(x, at + SampleCount(s.axleGap, sr), trail, 1.6f * s.clicks * j.gain);
    }
    Master(x, s.rms, 0.85f);
    return c;
}

// Rolling slowly: a low rumble and the cab's two bogies over each joint, far apart.
AudioClip TrainSlow(int sr) {
    return Running({.name = "train_slow",
                    .seed = 0x736C6F77,
                    .length = 3.0,
                    .rumbleHz = 110,
                    .rumble = 0.2f,
                    .roarHz = 450,
                    .roar = 0.035f,
                    .humHz = 30,
                    .hum = 0.2f,
                    .wind = 0,
                    .axleGap = 0.3,
                    .bogies = {{0.2, 1.0f}, {1.7, 0.8f}},
                    .clicks = 1.0f,
                    .rms = 0.075f},
                   sr);
}

// At speed: more rumble and roar, wind, and joints under this car and the next in quick
// succession, striking harder.
AudioClip TrainFast(int sr) {
    RunningSound s{.name = "train_fast",
                   .seed = 0x66617374,
                   .length = 2.0,
                   .rumbleHz = 170,
                   .rumble = 0.3f,
                   .roarHz = 800,
                   .roar = 0.1f,
                   .humHz = 55,
                   .hum = 0.12f,
                   .wind = 0.06f,
                   .axleGap = 0.11,
                   .bogies = {},
                   .clicks = 2.0f,
                   .rms = 0.1f};
    for (int k = 0; k < 4; ++k) {
        s.bogies.push_back({0.1 + 0.5 * k, 1.0f});
        s.bogies.push_back({0.35 + 0.5 * k, 0.6f});
    }
    return Running(s, sr);
}

// A diesel idling, made to be played at a fifth of its speed: everything here sounds five
// times higher and faster than it will be heard. Six cylinders fire in turn, each a little
// different, over a pulsing exhaust and a faint turbo whir.
AudioClip TrainIdle(int sr) {
    const double length = 1.2;  // heard as 6 s
    AudioClip c = NewClip("train_idle", sr, length, true);
    Samples& x = c.samples;
    const int n = static_cast<int>(x.size());
    Rng rng(0x69646C65);

    const double firingHz = 125;  // 150 firings in the loop: 25 turns of six cylinders
    const int firings = static_cast<int>(std::lround(firingHz * length));
    std::array<float, 6> strength{};
    std::array<double, 6> lateness{};
    for (int k = 0; k < 6; ++k) {
        strength[k] = rng.Range(0.75f, 1.0f);
        lateness[k] = rng.Range(-0.03f, 0.03f) / firingHz;
    }

    // One firing: a low thump, a knock and the valve gear's clatter on top.
    Samples thump = DampedSine(250, 0.003, 1.0f, sr);
    Mix(thump, DampedSine(560, 0.0015, 0.45f, sr), 1.0f);
    Samples knock = Noise(SampleCount(0.006, sr), rng);
    Biquad knockBand, clatterBand;
    knockBand.BandPass(3000, 1.2, sr);
    clatterBand.BandPass(5500, 2.0, sr);
    Decay knockDecay(0.0008, sr), clatterDecay(0.0012, sr);
    for (float& v : knock) {
        const float raw = v;
        v = knockBand(raw) * knockDecay() + 0.8f * clatterBand(raw) * clatterDecay();
    }
    Mix(thump, knock, 1.2f);

    // The exhaust swells after each firing.
    Samples puff(SampleCount(0.028, sr));
    Decay puffDecay(0.004, sr);
    for (float& v : puff) v = puffDecay();

    Samples pulses(n, 0.0f), exhaustEnv(n, 0.0f);
    for (int f = 0; f < firings; ++f) {
        const int cyl = f % 6;
        const int at = SampleCount(f / firingHz + lateness[cyl], sr) + n;
        AddWrapped(pulses, at, thump, strength[cyl]);
        AddWrapped(exhaustEnv, at, puff, strength[cyl]);
    }

    Biquad exhaustBand, exhaustLp;
    exhaustBand.BandPass(1500, 0.7, sr);
    exhaustLp.LowPass(5000, 0.7, sr);
    const Samples exhaust = LoopNoise(n, rng, sr, exhaustBand, exhaustLp);
    const double cycle = 1 / length;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sr;
        const float lope = 1 + 0.08f * Sine(cycle * t + 0.2);
        x[i] = lope * (0.6f * pulses[i] + 0.2f * exhaust[i] * (0.3f + 0.7f * exhaustEnv[i])) +
               0.02f * Sine(2400 * t) * (1 + 0.3f * Sine(2 * cycle * t));
    }
    // Played five times slower, nothing above this would be heard anyway, at either rate.
    Biquad dull;
    dull.LowPass(9000, 0.7, sr);
    FilterLoop(x, dull, sr);
    Master(x, 0.07f, 0.85f);
    return c;
}

// One bird call, before the distance softens it: a few notes, each sweeping between two
// pitches under a rounded swell.
struct BirdNote {
    double at, seconds, fromHz, toHz;
    float gain;
};

Samples BirdCall(const std::vector<BirdNote>& notes, double pitch, int sr) {
    double end = 0;
    for (const BirdNote& note : notes) end = std::max(end, note.at + note.seconds);
    Samples x(SampleCount(end + 0.3, sr), 0.0f);
    for (const BirdNote& note : notes) {
        const int from = SampleCount(note.at, sr);
        const int count = SampleCount(note.seconds, sr);
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            const double u = static_cast<double>(i) / count;
            const float hump = static_cast<float>(4 * u * (1 - u));
            phase += pitch * (note.fromHz + (note.toHz - note.fromHz) * u) / sr;
            x[from + i] += note.gain * hump * hump * Sine(phase);
        }
    }
    // Far away across fields: pure whistles (the air has taken their overtones), and a soft
    // echo off the trees.
    const Samples dry = x;
    AddAt(x, SampleCount(0.09, sr), dry, 0.3f);
    AddAt(x, SampleCount(0.21, sr), dry, 0.12f);
    return x;
}

// Open country: wind that rises and falls through grass and leaves, and birds at a distance.
// Quiet on purpose, so it sits under the train.
AudioClip Countryside(int sr) {
    const double length = 8.0;
    AudioClip c = NewClip("countryside", sr, length, true);
    Samples& x = c.samples;
    const int n = static_cast<int>(x.size());
    Rng rng(0x636F756E747279);

    Biquad low1, low2, leaves;
    low1.LowPass(400, 0.7, sr);
    low2.LowPass(600, 0.7, sr);
    leaves.BandPass(1100, 1.5, sr);
    const Samples whoosh = LoopNoise(n, rng, sr, low1, low2);
    const Samples rustle = LoopNoise(n, rng, sr, leaves);
    const double cycle = 1 / length;
    Swell gust(sr, [&](double t) {
        return 0.55f + 0.3f * Sine(cycle * t) + 0.15f * Sine(3 * cycle * t + 0.18);
    });
    Swell stir(sr, [&](double t) {
        return std::max(
            0.0f, 0.4f + 0.35f * Sine(2 * cycle * t + 0.32) + 0.25f * Sine(5 * cycle * t + 0.06));
    });
    for (int i = 0; i < n; ++i) x[i] = 0.5f * whoosh[i] * gust() + 0.12f * rustle[i] * stir();

    const std::vector<std::vector<BirdNote>> songs = {
        // a two-note whistle
        {{0, 0.12, 3300, 3600, 1.0f}, {0.17, 0.18, 2700, 2500, 0.8f}},
        // a trill of quick rising chirps
        [] {
            std::vector<BirdNote> trill;
            for (int k = 0; k < 7; ++k)
                trill.push_back({0.055 * k, 0.03, 4200, 5200, 1.0f - 0.08f * k});
            return trill;
        }(),
        // a falling, then rising warble
        {{0, 0.09, 3000, 2600, 0.9f}, {0.1, 0.09, 2600, 3100, 0.9f}, {0.2, 0.14, 3100, 2400, 0.7f}},
    };
    const int calls = 9;
    for (int k = 0; k < calls; ++k) {
        const auto& song = songs[static_cast<std::size_t>(rng.Next() % songs.size())];
        const double at = (k + rng.Range(0.1f, 0.8f)) * length / calls;
        const Samples call = BirdCall(song, rng.Range(0.9f, 1.1f), sr);
        AddWrapped(x, SampleCount(at, sr), call, rng.Range(0.7f, 1.3f));
    }
    Master(x, 0.0125f, 0.2f);
    return c;
}

// Air hiss, a wavering high squeal that swells as the wheels slow, and a low grind.
AudioClip Brake(int sr) {
    const double length = 2.4;
    AudioClip c = NewClip("brake", sr, length);
    Samples& x = c.samples;
    const int n = static_cast<int>(x.size());
    Rng rng(0x6272616B65);

    Samples hiss = Noise(n, rng);
    Biquad hp, lp;
    hp.HighPass(2500, 0.7, sr);
    lp.LowPass(8000, 0.7, sr);
    FilterOnce(hiss, hp);
    FilterOnce(hiss, lp);
    ScaleToRms(hiss, 1.0f);

    Samples grind = Noise(n, rng);
    Biquad grindLp;
    grindLp.LowPass(300, 0.7, sr);
    FilterOnce(grind, grindLp);
    ScaleToRms(grind, 1.0f);

    // Slow random wobble of the squeal.
    Samples flutter = Noise(n, rng);
    Biquad flutterLp;
    flutterLp.LowPass(8, 0.7, sr);
    FilterOnce(flutter, flutterLp);
    ScaleToPeak(flutter, 1.0f);

    const Wavetable squealTone({1.0f, 0.3f, 0.1f});
    double phase = 0;
    Decay hissDecay(0.25, sr);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sr;
        const float hissEnv = SmoothStep(0, 0.015, t) * (0.35f + 0.65f * hissDecay());
        const float squealEnv =
            SmoothStep(0.2, 0.7, t) * (1 - SmoothStep(1.7, 2.35, t)) * (0.8f + 0.2f * flutter[i]);
        const double left = 1 - t / length;
        const float grindEnv = SmoothStep(0, 0.1, t) * static_cast<float>(left * std::sqrt(left));
        phase += (2150 + 180 * t / length + 35 * Sine(6.5 * t) + 20 * flutter[i]) / sr;
        const float squeal = squealTone(phase);
        x[i] = 0.35f * hiss[i] * hissEnv + 0.5f * squeal * squealEnv + 0.3f * grind[i] * grindEnv;
    }
    FadeEnds(x, sr, 0.002, 0.15);
    ScaleToPeak(x, 0.8f);
    return c;
}

AudioClip WheelClick(int sr) {
    AudioClip c = NewClip("wheel_click", sr, 0.3);
    Rng rng(0x636C69636B);
    const Samples lead = RailClick(sr, rng);
    const Samples trail = RailClick(sr, rng);
    AddAt(c.samples, SampleCount(0.005, sr), lead, 1.0f);
    AddAt(c.samples, SampleCount(0.105, sr), trail, 0.8f);
    FadeEnds(c.samples, sr, 0.001, 0.02);
    ScaleToPeak(c.samples, 0.8f);
    return c;
}

// A short falling blip with a tick on top.
AudioClip ButtonClick(int sr) {
    AudioClip c = NewClip("button_click", sr, 0.06);
    Samples& x = c.samples;
    Rng rng(0x627574746F6E);
    double phase = 0;
    Decay fall(0.01, sr), toneDecay(0.008, sr), tickDecay(0.0008, sr);
    for (std::size_t i = 0; i < x.size(); ++i) {
        phase += (1200 + 800 * fall()) / sr;
        const float tone = Sine(phase) * toneDecay();
        const float tick = 0.3f * rng.Signed() * tickDecay();
        x[i] = tone + tick;
    }
    FadeEnds(x, sr, 0.0005, 0.01);
    ScaleToPeak(x, 0.6f);
    return c;
}

// Voices at a distance: each one a buzz through two drifting formants, spoken in syllables.
// Pitches, vibrato and formant drift all complete whole cycles in the loop.
AudioClip Crowd(int sr) {
    const double length = 4.0;
    AudioClip c = NewClip("crowd", sr, length, true);
    Samples& mix = c.samples;
    const int n = static_cast<int>(mix.size());
    Rng rng(0x63726F7765);

    std::vector<float> harmonics(12);
    for (std::size_t h = 0; h < harmonics.size(); ++h) harmonics[h] = 1.0f / (h + 1);
    const Wavetable buzz(harmonics);
    auto wholeCycles = [&](float hz) { return std::round(hz * length) / length; };

    // Voices share a few formant banks: filtering each voice alone would cost far more and
    // sound no different at a distance.
    const int groups = 3, voicesPerGroup = 3;
    const int warm = sr / 10;
    const int coefficientStep = 64;
    Samples voices(n), syllables(n), out(n);
    for (int g = 0; g < groups; ++g) {
        std::fill(voices.begin(), voices.end(), 0.0f);
        for (int v = 0; v < voicesPerGroup; ++v) {
            const double pitch = wholeCycles(rng.Range(100, 220));
            const double vibratoHz = wholeCycles(rng.Range(0.5f, 1.5f));
            const double vibratoDepth = rng.Range(5, 15);
            const float gain = rng.Range(0.5f, 1.0f);

            std::fill(syllables.begin(), syllables.end(), 0.0f);
            const double first = rng.Range(0, 0.5f) * sr;
            double at = first;
            while (true) {
                const double dur = rng.Range(0.10f, 0.28f) * sr;
                double gap = rng.Range(0.04f, 0.2f);
                if (rng.Uniform() < 0.15f) gap += rng.Range(0.3f, 0.8f);
                if (at + dur > first + n - 0.05 * sr) break;
                Samples window(static_cast<std::size_t>(dur));
                const float amp = gain * rng.Range(0.5f, 1.0f);
                // (4u(1-u))^2: a rounded hump that starts and ends flat, like a Hann window.
                for (std::size_t i = 0; i < window.size(); ++i) {
                    const float u = static_cast<float>(i) / static_cast<float>(window.size());
                    const float hump = 4 * u * (1 - u);
                    window[i] = amp * hump * hump;
                }
                AddWrapped(syllables, static_cast<int>(at) % n, window, 1.0f);
                at += dur + gap * sr;
            }

            // Vibrato by a turning phasor; over whole cycles its swings cancel, so the buzz
            // also ends the loop on a whole number of cycles.
            const double turn = kTau * vibratoHz / sr;
            const double turnCos = std::cos(turn), turnSin = std::sin(turn);
            double vibCos = 1, vibSin = 0, phase = 0;
            for (int i = 0; i < n; ++i) {
                if (syllables[i] != 0)
                    voices[i] += syllables[i] * (0.8f * buzz(phase) + 0.25f * rng.Signed());
                phase += (pitch + vibratoDepth * vibCos) / sr;
                if (phase >= 1) phase -= 1;
                const double c = vibCos * turnCos - vibSin * turnSin;
                vibSin = vibSin * turnCos + vibCos * turnSin;
                vibCos = c;
            }
        }

        // Formants drift with the loop, so the warm-up reads the tail with the tail's filters.
        const double f1 = rng.Range(450, 750), f2 = rng.Range(1100, 1900);
        const double driftHz = wholeCycles(rng.Range(1.0f, 3.0f));
        Biquad form1, form2;
        auto tune = [&](int i) {
            const double t = static_cast<double>(i) / sr;
            const double drift = 1 + 0.15 * Sine(driftHz * t);
            form1.BandPass(f1 * drift, 4, sr);
            form2.BandPass(f2 * (2 - drift), 5, sr);
        };
        for (int i = n - warm; i < n; ++i) {
            if ((i - (n - warm)) % coefficientStep == 0) tune(i);
            form1(voices[i]);
            form2(voices[i]);
        }
        for (int i = 0; i < n; ++i) {
            if (i % coefficientStep == 0) tune(i);
            out[i] = form1(voices[i]) + 0.7f * form2(voices[i]);
        }
        ScaleToRms(out, 1.0f);
        Mix(mix, out, 1.0f);
    }

    Samples babble = Noise(n, rng);
    Biquad babbleBand;
    babbleBand.BandPass(700, 0.7, sr);
    FilterLoop(babble, babbleBand, sr);
    ScaleToRms(babble, 0.8f);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sr;
        mix[i] = (mix[i] + babble[i]) * (1 + 0.15f * Sine(t / length));
    }
    Biquad distance;
    distance.LowPass(3000, 0.7, sr);
    FilterLoop(mix, distance, sr);
    ScaleToPeak(mix, 0.6f);
    return c;
}

struct Partial {
    double ratio;
    float amplitude;
    double decay;
};

void Bell(Samples& x, int sr, double start, double hz, const std::vector<Partial>& partials,
          float gain) {
    for (const Partial& p : partials) {
        Samples ring = DampedSine(hz * p.ratio, p.decay, p.amplitude * gain, sr);
        AddAt(x, SampleCount(start, sr), ring, 1.0f);
    }
}

// Ding-dong, as the doors are about to close.
AudioClip DoorChime(int sr) {
    AudioClip c = NewClip("door_chime", sr, 1.8);
    const std::vector<Partial> bell = {
        {1.0, 1.0f, 0.5}, {2.0, 0.3f, 0.22}, {3.0, 0.12f, 0.1}, {4.16, 0.06f, 0.05}};
    Bell(c.samples, sr, 0.0, 659.25, bell, 1.0f);
    Bell(c.samples, sr, 0.5, 523.25, bell, 1.0f);
    FadeEnds(c.samples, sr, 0.002, 0.05);
    ScaleToPeak(c.samples, 0.7f);
    return c;
}

// A quick rising major arpeggio that rings on its top note.
AudioClip Success(int sr) {
    AudioClip c = NewClip("success", sr, 1.2);
    const double notes[4] = {523.25, 659.25, 783.99, 1046.5};
    for (int k = 0; k < 4; ++k) {
        const double decay = k < 3 ? 0.09 : 0.2;
        const std::vector<Partial> tone = {{1.0, 1.0f, decay},
                                           {2.0, 0.4f, decay * 0.7},
                                           {3.0, 0.2f, decay * 0.5},
                                           {4.0, 0.1f, decay * 0.4}};
        Bell(c.samples, sr, 0.08 * k, notes[k], tone, k < 3 ? 0.8f : 1.0f);
    }
    Bell(c.samples, sr, 0.24, 2093.0, {{1.0, 0.15f, 0.12}}, 1.0f);
    FadeEnds(c.samples, sr, 0.002, 0.05);
    ScaleToPeak(c.samples, 0.8f);
    return c;
}

// Four falling notes on a muted brass tone, the last one drooping with a wobble.
AudioClip Failure(int sr) {
    AudioClip c = NewClip("failure", sr, 1.6);
    Samples& x = c.samples;
    const double notes[4] = {392.0, 369.99, 349.23, 329.63};
    const int limit = HarmonicLimit(392.0 * 1.02, sr);
    std::vector<float> dark(limit), bright(limit);
    for (int h = 0; h < limit; ++h) {
        dark[h] = static_cast<float>(1 / std::pow(h + 1.0, 1.6));
        bright[h] = static_cast<float>(1 / std::pow(h + 1.0, 0.8));
    }
    const Wavetable darkTone(dark), brightTone(bright);
    for (int k = 0; k < 4; ++k) {
        const bool last = k == 3;
        const double start = 0.3 * k;
        const double dur = last ? 0.68 : 0.27;
        const int from = SampleCount(start, sr);
        const int count = std::min(SampleCount(dur, sr), static_cast<int>(x.size()) - from);
        double phase = 0;
        for (int i = 0; i < count; ++i) {
            const double t = static_cast<double>(i) / sr;
            double hz = notes[k];
            if (last) hz *= (1 - 0.06 * SmoothStep(0.1, dur, t)) * (1 + 0.015 * Sine(5 * t));
            phase += hz / sr;
            const float env = SmoothStep(0, 0.03, t) * (1 - SmoothStep(dur - 0.06, dur, t));
            // The "wah": the tone opens quickly and closes over the note.
            const float open = SmoothStep(0, 0.06, t) * (1 - 0.7f * SmoothStep(0.06, dur, t));
            const float s = darkTone(phase) + open * (brightTone(phase) - darkTone(phase));
            x[from + i] += env * s;
        }
    }
    FadeEnds(x, sr, 0.002, 0.05);
    ScaleToPeak(x, 0.8f);
    return c;
}

// An impact: a noise blast that darkens, a falling thump, struck metal and settling debris.
AudioClip Crash(int sr) {
    const double length = 2.0;
    AudioClip c = NewClip("crash", sr, length);
    Samples& x = c.samples;
    const int n = static_cast<int>(x.size());
    Rng rng(0x6372617368);

    Samples blast = Noise(n, rng);
    Biquad sweep;
    double thumpPhase = 0;
    Decay darken(0.25, sr), blastDecay(0.3, sr), fall(0.08, sr), thumpDecay(0.25, sr);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sr;
        const float cutoff = 600 + 7000 * darken();
        if (i % 32 == 0) sweep.LowPass(cutoff, 0.7, sr);
        const float env = SmoothStep(0, 0.002, t) * blastDecay();
        thumpPhase += (40 + 80 * fall()) / sr;
        const float thump = Sine(thumpPhase) * thumpDecay();
        x[i] = 0.9f * sweep(blast[i]) * env + 0.8f * thump * SmoothStep(0, 0.003, t);
    }
    const std::array<std::pair<double, float>, 7> clang = {{{347, 0.6f},
                                                            {561, 0.5f},
                                                            {893, 0.45f},
                                                            {1217, 0.35f},
                                                            {1693, 0.3f},
                                                            {2389, 0.2f},
                                                            {3120, 0.15f}}};
    for (const auto& [hz, amp] : clang)
        AddAt(x, SampleCount(0.004, sr), DampedSine(hz, rng.Range(0.1f, 0.25f), 0.35f * amp, sr),
              1.0f);
    for (int k = 0; k < 30; ++k) {
        const double at = 0.08 + std::pow(rng.Uniform(), 1.5) * 1.4;
        const float amp = 0.3f * static_cast<float>(1 - at / 1.6) * rng.Range(0.3f, 1.0f);
        AddAt(x, SampleCount(at, sr),
              DampedSine(rng.Range(1500, 5000), rng.Range(0.002f, 0.006f), amp, sr), 1.0f);
    }
    FadeEnds(x, sr, 0.001, 0.2);
    ScaleToPeak(x, 0.85f);
    return c;
}

// A soft-edged tone with a little third harmonic, so it cuts through engine noise.
AudioClip Beep(const char* name, int sr, double length, double hz, double holdUntil, double decay,
               float peak) {
    AudioClip c = NewClip(name, sr, length);
    Samples& x = c.samples;
    Decay fade(decay, sr);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / sr;
        const float tail = t < holdUntil ? 1.0f : fade();
        const float env = SmoothStep(0, 0.005, t) * tail;
        x[i] = env * (Sine(hz * t) + 0.15f * Sine(3 * hz * t));
    }
    FadeEnds(x, sr, 0.001, 0.03);
    ScaleToPeak(x, peak);
    return c;
}

AudioClip CountdownBeep(int sr) {
    return Beep("countdown_beep", sr, 0.2, 880, 0.12, 0.03, 0.7f);
}
AudioClip CountdownGo(int sr) {
    return Beep("countdown_go", sr, 0.65, 1760, 0.35, 0.1, 0.75f);
}

// Steady rain on a roof: a hiss bed with patter of small drops and a few heavy ones.
AudioClip Rain(int sr) {
    const double length = 3.0;
    AudioClip c = NewClip("rain", sr, length, true);
    Samples& x = c.samples;
    const int n = static_cast<int>(x.size());
    Rng rng(0x7261696E);

    Samples bed = Noise(n, rng);
    Biquad hp, lp;
    hp.HighPass(500, 0.7, sr);
    lp.LowPass(7000, 0.7, sr);
    FilterLoop(bed, hp, sr);
    FilterLoop(bed, lp, sr);
    ScaleToRms(bed, 1.0f);
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / sr;
        x[i] = 0.6f * bed[i] * (1 + 0.12f * Sine(t / length) + 0.06f * Sine(2 * t / length + 0.15));
    }
    const double nyquistGuard = 0.4 * sr;
    for (int k = 0; k < 210; ++k) {
        const int at = static_cast<int>(rng.Uniform() * n);
        const double hz = std::min<double>(rng.Range(1800, 6000), nyquistGuard);
        const float amp = 0.4f * (0.2f + 0.8f * static_cast<float>(std::pow(rng.Uniform(), 3)));
        AddWrapped(x, at, DampedSine(hz, rng.Range(0.002f, 0.008f), amp, sr), 1.0f);
    }
    for (int k = 0; k < 12; ++k) {
        const int at = static_cast<int>(rng.Uniform() * n);
        AddWrapped(x, at, DampedSine(rng.Range(500, 1100), rng.Range(0.01f, 0.02f), 0.5f, sr),
                   1.0f);
    }
    ScaleToPeak(x, 0.6f);
    return c;
}

using Maker = AudioClip (*)(int);
struct ClipMaker {
    const char* name;
    Maker make;
    double seconds;  // as the maker makes it (a test holds the two together)
    bool loop;
};
const std::vector<ClipMaker>& Makers() {
    static const std::vector<ClipMaker> makers = {
        {"horn", Horn, 1.5, false},
        {"train_idle", TrainIdle, 1.2, true},
        {"train_slow", TrainSlow, 3.0, true},
        {"train_fast", TrainFast, 2.0, true},
        {"brake", Brake, 2.4, false},
        {"wheel_click", WheelClick, 0.3, false},
        {"button_click", ButtonClick, 0.06, false},
        {"crowd", Crowd, 4.0, true},
        {"door_chime", DoorChime, 1.8, false},
        {"success", Success, 1.2, false},
        {"failure", Failure, 1.6, false},
        {"crash", Crash, 2.0, false},
        {"countdown_beep", CountdownBeep, 0.2, false},
        {"countdown_go", CountdownGo, 0.65, false},
        {"rain", Rain, 3.0, true},
        {"countryside", Countryside, 8.0, true},
    };
    return makers;
}

}  // namespace

const std::vector<std::string>& GameClipNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const ClipMaker& m : Makers()) out.push_back(m.name);
        return out;
    }();
    return names;
}

AudioClip SynthesizeGameClip(const std::string& name, int sampleRate) {
    for (const ClipMaker& m : Makers())
        if (m.name == name) return m.make(sampleRate);
    AudioClip empty;
    empty.name = name;
    empty.sampleRate = sampleRate;
    return empty;
}

void SynthesizeGameClips(AudioClips& clips, int sampleRate) {
    for (const ClipMaker& m : Makers()) clips.Add(m.make(sampleRate));
}

void AddSilentGameClips(AudioClips& clips, int sampleRate) {
    for (const ClipMaker& m : Makers()) {
        AudioClip c;
        c.name = m.name;
        c.sampleRate = sampleRate;
        c.loop = m.loop;
        c.silentFrames = static_cast<std::size_t>(SampleCount(m.seconds, sampleRate));
        clips.Add(std::move(c));
    }
}

}  // namespace engine
