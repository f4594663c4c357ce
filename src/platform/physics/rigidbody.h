// A body with mass. Coupled into a consist on a track it is rail-bound: it rolls along the rail
// under torque about its own axle, drag and gravity on grades (see rail_laws.h). Detached from
// its consist it is a free body that falls and tumbles in the collision world.
#pragma once

#include <string>

#include "platform/object.h"
#include "platform/physics/rail_laws.h"
#include "platform/physics/track.h"

namespace engine {

template <class T>
class Fields;
class Consist;
class PhysicsSystem;
struct FreeBody;

using ForceMode = rail::ForceMode;

// Position and rotation locks, with the numbering of common engines' scene files.
enum class RigidbodyConstraints : int {
    None = 0,
    FreezePositionX = 2,
    FreezePositionY = 4,  // the vertical lock
    FreezePositionZ = 8,
    FreezeRotationX = 16,
    FreezeRotationY = 32,
    FreezeRotationZ = 64,
    FreezePosition = 14,
    FreezeRotation = 112,
    FreezeAll = 126,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr bool HasAll(RigidbodyConstraints value, RigidbodyConstraints flags) {
    return (static_cast<int>(value) & static_cast<int>(flags)) == static_cast<int>(flags);
}

class Rigidbody final : public Component {
  public:
    static void Describe(Fields<Rigidbody>& f);

    // Setters throw std::invalid_argument naming the body on a value that would break the laws
    // (a mass that is not positive, a negative drag, anything not finite).
    float mass() const { return mass_; }  // kg
    void SetMass(float kg);
    float drag() const { return drag_; }  // 1/s
    void SetDrag(float perSecond);
    float angularDrag() const { return angularDrag_; }  // 1/s
    void SetAngularDrag(float perSecond);
    float maxAngularVelocity() const { return maxAngularVelocity_; }  // rad/s
    void SetMaxAngularVelocity(float radiansPerSecond);
    // A body with a radius is a wheel: it rolls, spins about its axle and takes torque.
    float wheelRadius() const { return wheelRadius_; }  // m
    void SetWheelRadius(float metres);
    RigidbodyConstraints constraints() const { return constraints_; }
    // All position locks hold a rail-bound body's consist still; the vertical lock alone changes
    // nothing on the rail (the rail holds it), and keeps a free body from falling.
    void SetConstraints(RigidbodyConstraints c);
    bool isKinematic() const { return isKinematic_; }
    // Kinematic bodies are moved by their transform only; a consist with one stands still.
    void SetKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);

    // m/s. Rail-bound: the consist's speed along the rail tangent at this body.
    Vec3 velocity() const;
    // Rail-bound: sets the speed of the whole consist to the part along the rail.
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // rad/s; a rail-bound wheel spins about the rail's right
    void SetAngularVelocity(const Vec3& w);

    // Consumed by the next fixed step. A rail-bound wheel takes the part of the torque along its
    // axle (the rail's right; positive rolls toward the rail's tangent); other rail-bound bodies
    // take no torque. Forces on rail-bound bodies count along the rail only.
    void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vec3& localTorque, ForceMode mode = ForceMode::Force);
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vec3& force, const Vec3& position,
                            ForceMode mode = ForceMode::Force);
    // Pushes away from `position`, falling off linearly to nothing at `radius`; the apparent
    // centre sits `upwardsModifier` metres lower, which lifts the body.
    void AddExplosionForce(float force, const Vec3& position, float radius,
                           float upwardsModifier = 0, ForceMode mode = ForceMode::Force);

    bool railBound() const { return rt_.consist != nullptr; }
    Consist* consist() const { return rt_.consist; }
    // Leaves the rail keeping its velocity; a free body from the next fixed step.
    void Detach();

    // "rigid body 'Train/Wheel 1'", for messages.
    std::string label() const;
    // Throws std::invalid_argument naming the body when an authored value breaks the laws.
    void Validate() const;

  private:
    friend class PhysicsSystem;
    friend class Consist;

    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    float maxAngularVelocity_ = 7;
    float wheelRadius_ = 0;
    RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
    bool isKinematic_ = false;
    bool useGravity_ = true;

    // Simulation state; a copy of the component starts without any.
    struct Pending {
        Vec3 force{0}, impulse{0}, acceleration{0}, velocityChange{0};
        Vec3 torque{0}, angularImpulse{0}, angularAcceleration{0}, angularVelocityChange{0};
    };
    struct Runtime {
        Runtime() = default;
        Runtime(const Runtime&) {}
        Runtime& operator=(const Runtime&) { return *this; }
        PhysicsSystem* system = nullptr;
        Consist* consist = nullptr;
        FreeBody* free = nullptr;
        Pending pending;
        // Rail-bound: place in the consist's trail and offsets from the rail.
        double trail = 0;
        Vec3 offset{0};  // x along the rail's right, y along its up
        Quat relativeRotation{1, 0, 0, 0};
        double spin = 0;  // rad about the axle, for the wheel's look
        Vec3 railTangent{0, 0, 1}, railRight{1, 0, 0};
        double grade = 0;
        // The rail under it when last placed: a train standing still meets the same place.
        TrackLocation placedAt;
        TrackPose placedPose;
        Quat placedFrame{1, 0, 0, 0};
        // Free: velocities kept for reading back and for the first step.
        Vec3 velocity{0}, angularVelocity{0};
        bool velocityDirty = false;
        bool detachRequested = false;
    } rt_;
};

}  // namespace engine
