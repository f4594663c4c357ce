/*
 * Gathers the time between shown frames along with their draw and CPU costs, then condenses them
 * into a summary or a line of JSON. AddFrame measures the gap since the previous call, so calls
 * must come in time order, one for each shown frame. Summary only reads the gathered state, so it
 * can be taken in the middle of a run.
 */
#include "platform/frame_stats.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace engine {

void FrameStats::AddFrame(double at, double logicMs, double renderMs, int drawCalls,
                          long triangles) {
    if (first_ < 0) first_ = at;
    const double previous = last_;
    // Moves on even when the interval is skipped, so the next one starts at this frame.
    last_ = at;
    // An interval counts once both of its ends lie past the first second.
    if (previous < 0 || previous - first_ < skip_) return;
    intervals_.push_back((at - previous) * 1000.0);
    drawCalls_ += drawCalls;
    triangles_ += static_cast<double>(triangles);
    logicMs_ += logicMs;
    renderMs_ += renderMs;
}

double FrameStats::Percentile(std::vector<double> values, double percent) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For 5 values, percent 50 gives ceil(2.5) = 3, so index 2, the middle one. Percent 0 gives
    // rank 0, which the clamp raises to 1.
    const double rank = std::ceil(percent / 100.0 * static_cast<double>(values.size()));
    const auto i = static_cast<std::size_t>(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[i];
}

FrameSummary FrameStats::Summary() const {
    FrameSummary s;
    s.frames = static_cast<int>(intervals_.size());
    // With nothing counted the other figures keep their zeros, and no division by n takes place.
    if (intervals_.empty()) return s;
    double total = 0;
    for (double ms : intervals_) total += ms;
    const double n = static_cast<double>(intervals_.size());
    s.meanMs = total / n;
    s.meanFps = s.meanMs > 0 ? 1000.0 / s.meanMs : 0;
    s.p50Ms = Percentile(intervals_, 50);
    s.p99Ms = Percentile(intervals_, 99);
    s.maxMs = *std::max_element(intervals_.begin(), intervals_.end());
    s.drawCalls = drawCalls_ / n;
    s.triangles = triangles_ / n;
    s.logicMs = logicMs_ / n;
    s.renderMs = renderMs_ / n;
    return s;
}

std::string FrameStats::ToJson() const {
    const FrameSummary s = Summary();
    return fmt::format(
        "{{\"frame_stats\": {{\"frames\": {}, \"mean_fps\": {:.1f}, \"mean_ms\": {:.2f}, "
        "\"p50_ms\": {:.2f}, \"p99_ms\": {:.2f}, \"max_ms\": {:.2f}, \"draw_calls\": {:.1f}, "
        "\"triangles\": {:.0f}, \"logic_ms\": {:.3f}, \"render_ms\": {:.3f}}}}}",
        s.frames, s.meanFps, s.meanMs, s.p50Ms, s.p99Ms, s.maxMs, s.drawCalls, s.triangles,
        s.logicMs, s.renderMs);
}

}  // namespace engine
