/*
 * Checks the driving arithmetic with plain numbers, without a world or a train. Velocity becomes
 * whole speed units; throttle and top speed give a ceiling; the units then choose the rate at
 * which the smoothed torque nears its target. Reversing has rates and a speed gate of its own, and
 * braking builds drag step by step. The functions keep no state, so the last rate and the last
 * drag are passed back in.
 */
#include "train/train_laws.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct SpeedCase {
    engine::Vec3 velocity;
    float units;
};

TEST(SpeedUnits, SquaredVelocityOverFiveTruncated) {
    const SpeedCase cases[] = {
        {{0, 0, 10}, 20},     // 100 / 5
        {{0, 0, 20}, 80},     // 400 / 5
        {{0, 0, 2}, 0},       // 4 / 5 truncates to 0 though the probe still rolls
        {{0, 0, -10}, 20},    // direction does not matter
        {{3, 0, 4}, 5},       // length 5 along any axis mix
        {{0, 0, 2.3f}, 1},    // 5.29 / 5
        {{0, 0, 15.8f}, 49},  // 249.64 / 5 = 49.9
    };
    for (const auto& c : cases)
        EXPECT_EQ(train_law::SpeedUnits(c.velocity), c.units)
            << c.velocity.x << "," << c.velocity.y << "," << c.velocity.z;
}

TEST(TorqueLaw, CeilingFollowsThrottleWithinTopSpeed) {
    EXPECT_FLOAT_EQ(train_law::SpeedCeiling(100, 1), 100);
    EXPECT_FLOAT_EQ(train_law::SpeedCeiling(100, 0.4f), 40);
    EXPECT_FLOAT_EQ(train_law::SpeedCeiling(100, 0), 0);
    EXPECT_FLOAT_EQ(train_law::SpeedCeiling(100, -1), 0);  // a brake press
    EXPECT_FLOAT_EQ(train_law::SpeedCeiling(100, 1.5f), 100);
}

// A top speed of 100.9 counts as 100, so its half is 50 and a speed of 50 already gets the faster
// rate; against 50.45 it would get 0.005.
TEST(TorqueLaw, ForwardRateSlowerFarBelowTopSpeed) {
    EXPECT_FLOAT_EQ(train_law::ForwardRate(0, 100), 0.005f);
    EXPECT_FLOAT_EQ(train_law::ForwardRate(49, 100), 0.005f);
    EXPECT_FLOAT_EQ(train_law::ForwardRate(50, 100), 0.007f);
    EXPECT_FLOAT_EQ(train_law::ForwardRate(99, 100.9f), 0.007f);
    EXPECT_FLOAT_EQ(train_law::ForwardRate(50, 100.9f), 0.007f);  // top speed taken whole
}

TEST(TorqueLaw, ReverseRate) {
    EXPECT_FLOAT_EQ(train_law::ReverseRate(10, false, 0.001f), 5);
    EXPECT_FLOAT_EQ(train_law::ReverseRate(10, true, 0.001f), 10);
    EXPECT_FLOAT_EQ(train_law::ReverseRate(0, true, 0.001f), 10);
    EXPECT_FLOAT_EQ(train_law::ReverseRate(1, false, 0.007f), 0.007f);  // keeps the last rate
}

TEST(TorqueLaw, SmoothingIsClampedInterpolation) {
    EXPECT_FLOAT_EQ(train_law::SmoothTorque(0, 1000, 0.005f, 0.02f), 0.1f);
    EXPECT_FLOAT_EQ(train_law::SmoothTorque(-1, 1000, 0.005f, 0), -1);
    EXPECT_FLOAT_EQ(train_law::SmoothTorque(0, 1000, 10, 0.5f), 1000);  // factor capped at 1
}

TEST(TorqueLaw, ReverseTorqueAfterTheReverseStopOnlyBelowFive) {
    EXPECT_TRUE(train_law::ReverseTorqueAllowed(10, 100, false));
    EXPECT_FALSE(train_law::ReverseTorqueAllowed(100, 100, false));
    EXPECT_TRUE(train_law::ReverseTorqueAllowed(4, 0, true));
    EXPECT_FALSE(train_law::ReverseTorqueAllowed(5, 100, true));
}

TEST(WheelDrag, BrakingBuildsTowardThreeAboutHalfTheGapPerSecond) {
    float drag = 0;
    // Each step closes 0.5 / 60 of the gap to 3, so 60 steps leave about 0.605 of it and the drag
    // ends near 1.18.
    for (int i = 0; i < 60; ++i) drag = train_law::BrakingDrag(drag, 1.0f / 60.0f, 0.5f);
    EXPECT_NEAR(drag, 3 * (1 - std::pow(1 - 0.5f / 60, 60)), 1e-4);
    EXPECT_GT(drag, 1.1f);
    EXPECT_LT(drag, 1.3f);
}

}  // namespace
