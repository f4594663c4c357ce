// The figures --frame-stats prints: intervals between shown frames after the first second,
// their nearest-rank percentiles, and the per-frame means.
#include <gtest/gtest.h>

#include <vector>

#include "platform/frame_stats.h"

namespace engine {
namespace {

TEST(FrameStats, PercentilesAreNearestRank) {
    struct Case {
        std::vector<double> values;
        double percent;
        double expected;
    };
    const std::vector<double> hundred = [] {
        std::vector<double> v;
        for (int i = 100; i >= 1; --i) v.push_back(i);  // unsorted on purpose
        return v;
    }();
    const Case cases[] = {
        {{}, 50, 0},       {{7}, 99, 7},        {{3, 1, 2}, 50, 2},      {hundred, 50, 50},
        {hundred, 99, 99}, {hundred, 100, 100}, {{1, 2, 3, 40}, 99, 40},  // one slow frame in a
                                                                          // short run is the p99
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FrameStats::Percentile(c.values, c.percent), c.expected)
            << c.values.size() << " values, p" << c.percent;
}

TEST(FrameStats, CountsFrameToFrameAfterTheFirstSecond) {
    FrameStats stats;
    // A slow start (loading, first uploads) inside the first second is left out.
    double t = 0;
    stats.AddFrame(t, 1, 1, 999, 999999);
    t += 0.4;
    stats.AddFrame(t, 1, 1, 999, 999999);
    t += 0.7;  // this frame ends past the first second, but its interval began inside it
    stats.AddFrame(t, 1, 1, 999, 999999);
    // Then 99 frames of 10 ms and one of 30 ms.
    for (int i = 0; i < 99; ++i) {
        t += 0.010;
        stats.AddFrame(t, 2, 6, 100, 5000);
    }
    t += 0.030;
    stats.AddFrame(t, 4, 26, 200, 7000);

    const FrameSummary s = stats.Summary();
    EXPECT_EQ(s.frames, 100);
    EXPECT_NEAR(s.meanMs, 10.2, 1e-6);
    EXPECT_NEAR(s.meanFps, 1000.0 / 10.2, 1e-6);
    EXPECT_NEAR(s.p50Ms, 10, 1e-6);
    EXPECT_NEAR(s.p99Ms, 10, 1e-6);
    EXPECT_NEAR(s.maxMs, 30, 1e-6);
    EXPECT_NEAR(s.drawCalls, 101, 1e-9);
    EXPECT_NEAR(s.triangles, 5020, 1e-9);
    EXPECT_NEAR(s.logicMs, 2.02, 1e-9);
    EXPECT_NEAR(s.renderMs, 6.2, 1e-9);
}

TEST(FrameStats, PrintsOneLineOfJsonWithEveryFigure) {
    FrameStats stats(0);
    for (int i = 0; i < 5; ++i) stats.AddFrame(i * 0.02, 0.5, 10, 12, 3456);
    const std::string json = stats.ToJson();
    EXPECT_EQ(json.find('\n'), std::string::npos);
    EXPECT_EQ(json.rfind("{\"frame_stats\": {", 0), 0u) << json;
    for (const char* field :
         {"\"frames\": 4", "\"mean_fps\": 50.0", "\"mean_ms\": 20.00", "\"p50_ms\": 20.00",
          "\"p99_ms\": 20.00", "\"max_ms\": 20.00", "\"draw_calls\": 12.0", "\"triangles\": 3456",
          "\"logic_ms\": 0.500", "\"render_ms\": 10.000"})
        EXPECT_NE(json.find(field), std::string::npos) << field << " in " << json;

    // A run too short to count anything still prints a well-formed line.
    EXPECT_NE(FrameStats().ToJson().find("\"frames\": 0"), std::string::npos);
}

}  // namespace
}  // namespace engine
