// The laws of rail-bound motion, written once. A consist (the engine and wheel bodies of one
// train, coupled rigidly) moves with one speed v along the rail; every body adds its mass, every
// wheel its rolling inertia, its torque, its drag and its spin cap.
//
// Units: m (metres), s (seconds), kg, N (newtons), N·m (newton metres), rad.
// Order within one fixed step of dt seconds, as a rigid-body engine applies them:
//   1. impulses: torques and forces added since the last step, and gravity on grades
//   2. v += J / M                       with M the mass plus the rolling mass
//   3. drag:  v *= Σ w_i / M            w_i = m_i / (1 + dt·drag_i)  +  I_i/r_i² / (1 +
//   dt·angularDrag_i)
//   4. spin cap: |v| <= min ω_max,i · r_i over the wheels
//   5. distance += v · dt
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::rail {

// m/s², pulling along -Y.
constexpr double kGravity = 9.81;

// How an added torque (or force) is read, as in common rigid-body engines.
enum class ForceMode {
    Force,           // N·m (N), applied over the step: impulse = value · dt
    Acceleration,    // rad/s² (m/s²), mass ignored: impulse = value · I · dt
    Impulse,         // N·m·s (N·s), at once
    VelocityChange,  // rad/s (m/s), mass ignored: impulse = value · I
};

// Inertia of a wheel about its axle, as a solid disc: I = ½ m r²  [kg·m²].
inline double WheelInertia(double mass, double radius) {
    return 0.5 * mass * radius * radius;
}

// What a rolling wheel's inertia adds to the mass the rail sees: I / r²  [kg].
inline double RollingMass(double inertia, double radius) {
    return radius > 0 ? inertia / (radius * radius) : 0.0;
}

// Angular impulse from a torque about the axle  [N·m·s]; `inertia` in kg·m², dt in s.
inline double AngularImpulse(double torque, ForceMode mode, double inertia, double dt) {
    switch (mode) {
        case ForceMode::Force:
            return torque * dt;
        case ForceMode::Acceleration:
            return torque * inertia * dt;
        case ForceMode::Impulse:
            return torque;
        case ForceMode::VelocityChange:
            return torque * inertia;
    }
    return 0;
}

// Linear impulse along the rail from a force along it  [N·s]; `mass` in kg.
inline double LinearImpulse(double force, ForceMode mode, double mass, double dt) {
    return AngularImpulse(force, mode, mass, dt);
}

// A wheel that rolls without slipping pushes the rail with J = L / r  [N·s], L in N·m·s.
inline double RollingImpulse(double angularImpulse, double radius) {
    return radius > 0 ? angularImpulse / radius : 0.0;
}

// Gravity along the rail on a grade (rise per metre of run) over one step  [N·s]:
// J = -m g sin(atan grade) dt; negative pulls toward lower ground when the grade climbs.
inline double GradeImpulse(double mass, double grade, double dt, double gravity = kGravity) {
    return -mass * gravity * (grade / std::sqrt(1.0 + grade * grade)) * dt;
}

// What drag leaves of the velocity after one step  [-]: 1 / (1 + dt·drag), drag in 1/s.
inline double DragFactor(double drag, double dt) {
    return 1.0 / (1.0 + dt * drag);
}

// Highest speed a wheel's spin cap allows: v = ω_max · r  [m/s], ω_max in rad/s.
inline double SpinCapSpeed(double maxAngularVelocity, double radius) {
    return maxAngularVelocity * radius;
}

// Everything a consist adds up for one step.
struct ConsistStep {
    double mass = 0;                                            // Σ m  [kg]
    double rollingMass = 0;                                     // Σ I/r² over the wheels  [kg]
    double impulse = 0;                                         // Σ J along the rail  [N·s]
    double dragWeight = 0;                                      // Σ w_i (step 3)  [kg]
    double speedCap = std::numeric_limits<double>::infinity();  // [m/s]
};

// Speed after one step from speed v  [m/s].
inline double NextSpeed(double v, const ConsistStep& s) {
    const double m = s.mass + s.rollingMass;
    if (!(m > 0)) return 0;
    v += s.impulse / m;
    v *= s.dragWeight / m;
    return std::clamp(v, -s.speedCap, s.speedCap);
}

// The speed a constant force F [N] settles at against drag [1/s] on a mass M [kg]: the step
// adds F·dt/M and drag leaves k = 1/(1 + dt·drag) of it, so v = (v + F·dt/M)·k holds at
// v = F/(M·drag)  [m/s].
inline double TerminalSpeed(double force, double mass, double drag) {
    return force / (mass * drag);
}

}  // namespace engine::rail
