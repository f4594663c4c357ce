// The train's driving laws, written once. Units: velocity in engine units (metres) per second;
// "speed units" are what the speedometer, limits and top speeds use; torque in the rail bodies'
// torque units (N·m about the wheel axle); times in seconds.
#pragma once

#include "platform/math.h"

namespace train_law {

// Speed units: |v|² / 5, truncated toward zero. Not linear: 20 is 10 m/s, 80 is 20 m/s.
float SpeedUnits(const engine::Vec3& velocity);

// Speed ceiling of a frame: top speed × throttle, clamped to [0, top speed].
float SpeedCeiling(float topSpeed, float throttle);

// Smoothing rate of the forward torque: 0.005 while more than 50 units below the (whole)
// top speed, 0.007 within the last 50.
float ForwardRate(float speed, float topSpeed);
// Reverse: 5 while still rolling (speed > 1) before the reverse stop, 10 after it, otherwise
// the previous rate.
float ReverseRate(float speed, bool reverseDone, float previousRate);

// One smoothing step: linear interpolation toward `target` by rate × dt, clamped to [0, 1].
float SmoothTorque(float current, float target, float rate, float dt);

// Whether the smoothed torque may act this wheel step.
bool ForwardTorqueAllowed(float speed, float ceiling);
bool ReverseTorqueAllowed(float speed, float ceiling, bool reverseDone);

// Wheel drag of a frame (linear drag, 1/s).
inline constexpr float kHoldDrag = 50;  // train held still (start, station, results)
inline constexpr float kBrakeDrag = 3;  // what braking drag builds up toward
inline constexpr float kNoControllerDrag = 0.1f;
float BrakingDrag(float current, float dt, float buildUpRate);

// Engine body drag while standing at a station.
inline constexpr float kStationDrag = 100;

}  // namespace train_law
