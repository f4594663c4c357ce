// How the store's trains drive, on the real trains and rails: pulling away from a stand to the
// limit a level starts with, as a player does with the lever pushed right up, after a stop at
// a signal; and that each later train is quicker and faster than the first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "train_world.h"

namespace {

using train_world::TrainWorld;

constexpr float kFirstLimit = 60;  // the limit every level starts with

// Seconds from a stand, the lever at `throttle`, to the speed `limit`; the train first brakes
// to a stand, as at a red signal, so the smoothed torque starts from the brake's -1.
double PullAway(int train, float throttle, float limit = kFirstLimit) {
    train_world::Options options;
    options.trainIndex = train;
    TrainWorld w(options);
    EXPECT_NE(w.train, nullptr);
    if (!w.train) return 0;
    w.Drive(0);
    w.gm->mb_IsBreak = true;
    w.Run(1);
    EXPECT_EQ(w.train->_fTrainMoveVelocity, -1) << "the brake held the torque at -1";
    w.gm->mb_IsBreak = false;
    w.accel->SetValue(throttle);
    for (int frame = 1; frame < 6000; ++frame) {
        w.Frame();
        if (w.train->m_fTrainSpeed >= limit) return frame * train_world::kStep;
    }
    return 1e9;
}

TEST(DrivingFeel, TheFirstTrainPullsAwayToTheFirstLimitInEightToFifteenSeconds) {
    const double seconds = PullAway(0, 1);
    std::printf("train 0: %.2f s from a stand to %g at full throttle\n", seconds, kFirstLimit);
    EXPECT_GE(seconds, 8);
    EXPECT_LE(seconds, 15);
    // The lever only as far as the limit (its ceiling is throttle x top speed) is slower, but
    // still within the quarter minute.
    const double gentle = PullAway(0, (kFirstLimit + 2) / 100, kFirstLimit - 4);
    std::printf("train 0: %.2f s to %g with the lever at the limit\n", gentle, kFirstLimit - 4);
    EXPECT_LE(gentle, 16);
}

TEST(DrivingFeel, LaterTrainsAreQuickerAndFaster) {
    train_world::TrainWorld first;
    const std::vector<TrainTemplate>& trains = first.trains;
    ASSERT_EQ(trains.size(), 25u);
    const char* const kinds[] = {"Steam", "Diesel", "Electric", "HighSpeed"};
    std::vector<double> pull;
    for (int i = 0; i < static_cast<int>(trains.size()); ++i) {
        pull.push_back(PullAway(i, 1));
        std::printf("train %2d %-15s %-9s top %3.0f: %.2f s to %g\n", i,
                    trains[static_cast<std::size_t>(i)].displayName.c_str(),
                    kinds[static_cast<int>(trains[static_cast<std::size_t>(i)].look.locomotive)],
                    trains[static_cast<std::size_t>(i)]._fMaxSpeedOfTrain, pull.back(),
                    kFirstLimit);
    }
    for (std::size_t i = 1; i < trains.size(); ++i) {
        SCOPED_TRACE(trains[i].name);
        EXPECT_GT(trains[i]._fMaxSpeedOfTrain, trains[i - 1]._fMaxSpeedOfTrain);
        EXPECT_LT(pull[i], pull[i - 1] + 0.05) << "no later train pulls away slower";
    }
    EXPECT_LT(pull.back(), pull.front() * 0.75) << "the last train is a quarter quicker";
}

}  // namespace
