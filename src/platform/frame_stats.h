// Frame times of a run: the wall time from one shown frame to the next, and the CPU the main
// thread spent on the game's logic and on drawing, summed up as mean, median and 99th
// percentile. The first second (loading, shader compiles, the first uploads) is left out of
// the figures, as a player sees it only once.
//
//   engine::FrameStats stats;
//   each frame: stats.AddFrame(secondsSinceStart, logicMs, renderMs, drawCalls, triangles);
//   at the end: std::puts(stats.ToJson().c_str());
#pragma once

#include <string>
#include <vector>

namespace engine {

struct FrameSummary {
    int frames = 0;  // intervals counted (frames after the first second)
    double meanFps = 0;
    double meanMs = 0;
    double p50Ms = 0;
    double p99Ms = 0;
    double maxMs = 0;
    double drawCalls = 0;  // means per counted frame
    double triangles = 0;
    double logicMs = 0;
    double renderMs = 0;
};

class FrameStats {
  public:
    explicit FrameStats(double skipSeconds = 1.0) : skip_(skipSeconds) {}

    // `at` is when the frame was shown, in seconds from any fixed start.
    void AddFrame(double at, double logicMs, double renderMs, int drawCalls, long triangles);
    FrameSummary Summary() const;
    // {"frame_stats": {"frames": ..., "mean_fps": ..., ...}} on one line.
    std::string ToJson() const;

    // Nearest-rank percentile (0..100) of the values; 0 for none.
    static double Percentile(std::vector<double> values, double percent);

  private:
    double skip_;
    double first_ = -1;
    double last_ = -1;
    std::vector<double> intervals_;
    double drawCalls_ = 0, triangles_ = 0, logicMs_ = 0, renderMs_ = 0;
};

}  // namespace engine
