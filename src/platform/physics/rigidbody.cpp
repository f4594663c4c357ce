/*
 * Holds a body's authored values and routes reads and writes of its motion to whatever currently
 * moves it. A coupled body derives its velocities from its consist's single speed, a free one with
 * a solver body asks Bullet, and otherwise values kept in the runtime state answer. The same
 * order, consist first, decides where a written velocity goes. Forces and torques change no
 * velocity here; they pile up in the pending sums, which the next fixed step consumes. Detaching
 * carries the rail velocities over into the kept values.
 */
#include "platform/physics/rigidbody.h"

#include <cmath>
#include <stdexcept>

#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/physics/physics_internal.h"
#include "platform/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Rigidbody, "Rigidbody");

// Binds the members themselves, not the setters, so a value written through these fields skips the
// range checks. Validate makes up for that by applying the same limits to all five numbers at
// once.
void Rigidbody::Describe(Fields<Rigidbody>& f) {
    f("mass", &Rigidbody::mass_)("drag", &Rigidbody::drag_)(
        "angularDrag", &Rigidbody::angularDrag_)("maxAngularVelocity",
                                                 &Rigidbody::maxAngularVelocity_)(
        "wheelRadius", &Rigidbody::wheelRadius_)("constraints", &Rigidbody::constraints_)(
        "isKinematic", &Rigidbody::isKinematic_)("useGravity", &Rigidbody::useGravity_);
}

namespace {

// %g drops trailing zeros, so a bad value reads as -0.5 in a message, not -0.500000.
std::string Number(double v) {
    char text[48];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// With `positive` set, zero fails too: a mass of 0 throws while a drag of 0 passes. NaN and
// infinity fail either way. Setters call this before assigning, so a rejected value leaves the old
// one in place.
void Require(const Rigidbody& b, const char* what, float v, bool positive) {
    if (!std::isfinite(v) || (positive ? !(v > 0) : v < 0))
        throw std::invalid_argument(b.label() + ": " + what + " must be " +
                                    (positive ? "positive" : "zero or more") + " (got " +
                                    Number(v) + ")");
}

}  // namespace

std::string Rigidbody::label() const {
    return "rigid body '" + gameObject().path() + "'";
}

void Rigidbody::Validate() const {
    Require(*this, "mass", mass_, true);
    Require(*this, "drag", drag_, false);
    Require(*this, "angular drag", angularDrag_, false);
    Require(*this, "maximum angular velocity", maxAngularVelocity_, false);
    Require(*this, "wheel radius", wheelRadius_, false);
}

void Rigidbody::SetMass(float kg) {
    Require(*this, "mass", kg, true);
    mass_ = kg;
    if (rt_.free && rt_.system) rt_.system->WakeFreeBody(*this);
}
void Rigidbody::SetDrag(float perSecond) {
    Require(*this, "drag", perSecond, false);
    drag_ = perSecond;
}
void Rigidbody::SetAngularDrag(float perSecond) {
    Require(*this, "angular drag", perSecond, false);
    angularDrag_ = perSecond;
}
void Rigidbody::SetMaxAngularVelocity(float radiansPerSecond) {
    Require(*this, "maximum angular velocity", radiansPerSecond, false);
    maxAngularVelocity_ = radiansPerSecond;
}
void Rigidbody::SetWheelRadius(float metres) {
    Require(*this, "wheel radius", metres, false);
    wheelRadius_ = metres;
}
void Rigidbody::SetConstraints(RigidbodyConstraints c) {
    constraints_ = c;
}
void Rigidbody::SetKinematic(bool kinematic) {
    isKinematic_ = kinematic;
}
void Rigidbody::SetUseGravity(bool use) {
    useGravity_ = use;
}

Vec3 Rigidbody::velocity() const {
    if (rt_.consist) return rt_.railTangent * static_cast<float>(rt_.consist->speed());
    if (rt_.free && rt_.free->rigid) return FromBt(rt_.free->rigid->getLinearVelocity());
    return rt_.velocity;
}

// Rolling without slipping ties spin to speed as v / r: at 7 m/s a wheel of radius 0.5 m turns at
// 14 rad/s about the rail's right. A coupled body without a radius is no wheel and reports zero.
Vec3 Rigidbody::angularVelocity() const {
    if (rt_.consist) {
        if (wheelRadius_ <= 0) return Vec3(0);
        return rt_.railRight * static_cast<float>(rt_.consist->speed() / wheelRadius_);
    }
    if (rt_.free && rt_.free->rigid) return FromBt(rt_.free->rigid->getAngularVelocity());
    return rt_.angularVelocity;
}

void Rigidbody::SetVelocity(const Vec3& v) {
    if (!Finite(v)) throw std::invalid_argument(label() + ": velocity is not finite");
    if (rt_.consist) {
        // Only the part along the rail survives: with the tangent at (0, 0, 1), a velocity of (3,
        // 0, 4) sets the whole consist to 4 m/s.
        rt_.consist->SetSpeed(glm::dot(v, rt_.railTangent));
        return;
    }
    rt_.velocity = v;
    if (rt_.free && rt_.free->rigid) {
        rt_.free->rigid->setLinearVelocity(ToBt(v));
        // Bullet does not wake a sleeping body when its velocity is set, so without this the new
        // velocity would have no effect until something else woke it.
        rt_.free->rigid->activate(true);
    } else {
        // No solver body exists to take the value yet, so the flag marks it as waiting for the
        // first free step.
        rt_.velocityDirty = true;
    }
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
    if (!Finite(w)) throw std::invalid_argument(label() + ": angular velocity is not finite");
    if (rt_.consist) {
        // The inverse of angularVelocity(): spin times radius becomes the speed of the whole
        // consist. A coupled body without a radius ignores the call.
        if (wheelRadius_ > 0)
            rt_.consist->SetSpeed(glm::dot(w, rt_.railRight) * static_cast<double>(wheelRadius_));
        return;
    }
    rt_.angularVelocity = w;
    if (rt_.free && rt_.free->rigid) {
        rt_.free->rigid->setAngularVelocity(ToBt(w));
        rt_.free->rigid->activate(true);
    } else {
        rt_.velocityDirty = true;
    }
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
    if (!Finite(torque)) throw std::invalid_argument(label() + ": torque is not finite");
    // Each mode keeps its own sum because each is scaled differently by inertia and step length
    // (see AngularImpulse), and the step length is not known here.
    Pending& p = rt_.pending;
    switch (mode) {
        case ForceMode::Force:
            p.torque += torque;
            break;
        case ForceMode::Acceleration:
            p.angularAcceleration += torque;
            break;
        case ForceMode::Impulse:
            p.angularImpulse += torque;
            break;
        case ForceMode::VelocityChange:
            p.angularVelocityChange += torque;
            break;
    }
}

void Rigidbody::AddRelativeTorque(const Vec3& localTorque, ForceMode mode) {
    AddTorque(transform().TransformDirection(localTorque), mode);
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
    if (!Finite(force)) throw std::invalid_argument(label() + ": force is not finite");
    Pending& p = rt_.pending;
    switch (mode) {
        case ForceMode::Force:
            p.force += force;
            break;
        case ForceMode::Acceleration:
            p.acceleration += force;
            break;
        case ForceMode::Impulse:
            p.impulse += force;
            break;
        case ForceMode::VelocityChange:
            p.velocityChange += force;
            break;
    }
}

void Rigidbody::AddForceAtPosition(const Vec3& force, const Vec3& position, ForceMode mode) {
    // Checked before anything is added, so a bad position cannot leave the force queued without
    // its torque.
    if (!Finite(position)) throw std::invalid_argument(label() + ": position is not finite");
    AddForce(force, mode);
    // The lever arm runs from the transform's position: a force of (0, 0, 10) applied 1 m above it
    // adds a torque of (10, 0, 0).
    AddTorque(glm::cross(position - transform().position(), force), mode);
}

void Rigidbody::AddExplosionForce(float force, const Vec3& position, float radius,
                                  float upwardsModifier, ForceMode mode) {
    if (!std::isfinite(force) || !std::isfinite(radius) || !std::isfinite(upwardsModifier) ||
        !Finite(position))
        throw std::invalid_argument(label() + ": explosion values are not finite");
    // Pushed at the point of the body nearest the blast, so an off-centre blast spins it.
    Vec3 at = transform().position();
    // The body's own position is the starting candidate, so a body without colliders is still
    // pushed, though without spin.
    float nearest = glm::length(at - position);
    for (Collider* c : gameObject().GetComponentsInChildren<Collider>()) {
        // The search covers child objects too, so colliders belonging to another body must be
        // passed over, as must triggers.
        if (c->isTrigger() || c->attachedRigidbody() != this) continue;
        const Vec3 p = c->ClosestPoint(position);
        const float d = glm::length(p - position);
        if (d < nearest) {
            nearest = d;
            at = p;
        }
    }
    // A radius of zero or less means no limit and no falloff. Otherwise, with radius 10 and the
    // nearest point 4 m away, the factor is 0.6 and a force of 100 pushes with 60.
    if (radius > 0 && nearest > radius) return;
    const float falloff = radius > 0 ? 1.0f - nearest / radius : 1.0f;
    // Lowering the centre tilts only the direction; the falloff above still uses the real
    // distance. A point 2 m to the side with a modifier of 2 is pushed upward at 45 degrees.
    Vec3 direction = at - (position - Vec3(0, upwardsModifier, 0));
    const float length = glm::length(direction);
    // A point practically at the lowered centre has no usable direction, and dividing by its
    // length would give NaN, so the push goes straight up.
    direction = length > 1e-6f ? direction / length : Vec3(0, 1, 0);
    AddForceAtPosition(direction * (force * falloff), at, mode);
}

void Rigidbody::Detach() {
    if (!rt_.consist) return;
    // Read while still coupled, since both values come from the consist's speed and the rail's
    // axes. They are stored after the removal and flagged, so the body starts its free motion with
    // them.
    const Vec3 v = velocity(), w = angularVelocity();
    rt_.consist->Remove(*this);
    rt_.velocity = v;
    rt_.angularVelocity = w;
    rt_.velocityDirty = true;
}

}  // namespace engine
