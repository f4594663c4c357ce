// Frame time: scaled and unscaled delta, the fixed step and the clocks that drive a frame.
#pragma once

#include <chrono>

namespace engine {

struct Time {
    float deltaTime = 0;          // scaled; reads fixedDeltaTime inside FixedUpdate
    float unscaledDeltaTime = 0;  // real seconds of this frame, after the cap
    float timeScale = 1;
    float fixedDeltaTime = 0.02f;
    float maximumDeltaTime = 1.0f / 3.0f;  // a longer frame is counted as this long
    int maxFixedStepsPerFrame = 8;         // catch-up beyond this is dropped
    double time = 0;                       // game seconds since start
    double unscaledTime = 0;               // real seconds since start
    double fixedTime = 0;
    int frameCount = 0;
    bool inFixedStep = false;
};

// Where a frame's real duration comes from.
class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since the previous call (the first call returns the nominal frame length).
    virtual double Tick() = 0;
};

// Wall clock for windowed play.
class RealClock : public Clock {
  public:
    double Tick() override;

  private:
    bool started_ = false;
    std::chrono::steady_clock::time_point last_;
};

// Steps a fixed amount each frame: headless runs go as fast as the CPU allows.
class FixedClock : public Clock {
  public:
    explicit FixedClock(double frameSeconds = 1.0 / 60.0) : frame_(frameSeconds) {}
    double Tick() override { return frame_; }
    void SetFrameSeconds(double s) { frame_ = s; }

  private:
    double frame_;
};

}  // namespace engine
