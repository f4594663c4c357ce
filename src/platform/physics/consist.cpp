/*
 * Moves a train as one unit along a chain of track pieces, with a single speed for its coupled
 * bodies. Positions are distances from the start of the chain, so moving is one addition per body.
 * Step sums the bodies' pending pushes into a new speed and shifts them; Normalize then makes the
 * chain cover the train, and Place writes the transforms. Place also stores the rail direction and
 * grade that the next Step reads, so a train has to be placed before it is stepped. The components
 * below ask the physics system to build or drop a train and to switch junctions.
 */
#include "platform/physics/consist.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "platform/physics/physics_system.h"
#include "platform/physics/rail_laws.h"
#include "platform/physics/rigidbody.h"
#include "platform/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(RailConsist, "RailConsist");
ENGINE_REGISTER_COMPONENT(JunctionGuide, "JunctionGuide");

namespace {
const Quat kTurnedAround = glm::angleAxis(kPi, Vec3(0, 1, 0));
}

Consist::Consist(PhysicsSystem& system, Track& track) : system_(&system), track_(&track) {}

Consist::~Consist() {
    for (Rigidbody* b : bodies_) b->rt_.consist = nullptr;
    system_->BodiesMoved();
}

void Consist::SetSpeed(double metresPerSecond) {
    speed_ = std::isfinite(metresPerSecond) ? metresPerSecond : 0.0;
}

void Consist::Add(Rigidbody& body, double trail, const Vec3& offset, const Quat& relativeRotation) {
    body.rt_.consist = this;
    // A cleared place makes the next Place work out this body's pose instead of reusing one from
    // an earlier train.
    body.rt_.placedAt = {};
    system_->BodiesMoved();
    body.rt_.trail = trail;
    body.rt_.offset = offset;
    body.rt_.relativeRotation = relativeRotation;
    body.rt_.spin = 0;
    // Pushes collected before coupling are dropped, so they do not jolt the train.
    body.rt_.pending = {};
    bodies_.push_back(&body);
}

void Consist::Remove(Rigidbody& body) {
    bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), &body), bodies_.end());
    body.rt_.consist = nullptr;
    system_->BodiesMoved();
    Normalize();
}

// Walks the chain until the distance falls inside a piece. With pieces of 10 and 20 m, 14 gives
// the second piece at 4 m, while exactly 10 stays at the end of the first. Distances beyond either
// end are clamped to that end; an empty chain gives a default location.
TrackLocation Consist::Locate(double trail) const {
    double start = 0;
    for (size_t i = 0; i < trail_.size(); ++i) {
        const double length = track_->piece(trail_[i]).length;
        if (trail <= start + length || i + 1 == trail_.size())
            return {trail_[i], std::clamp(trail - start, 0.0, length)};
        start += length;
    }
    return {};
}

TrackLocation Consist::LocationOf(const Rigidbody* body) const {
    return Locate(body ? body->rt_.trail : reference_);
}

TrackPose Consist::FrameAt(double trail, Quat* frame) const {
    const TrackPose pose = track_->PoseAt(Locate(trail), &poseMemo_);
    // Bodies on one straight share the rail's direction, and with it the frame.
    if (!frameMemo_.valid || !SameBits(frameMemo_.tangent, pose.tangent) ||
        !SameBits(frameMemo_.up, pose.up)) {
        frameMemo_.tangent = pose.tangent;
        frameMemo_.up = pose.up;
        // reversed_ is not part of the memo's key, so it must be settled before the first call;
        // AttachConsist sets it before placing anything.
        frameMemo_.frame = reversed_ ? pose.rotation() * kTurnedAround : pose.rotation();
        frameMemo_.valid = true;
    }
    *frame = frameMemo_.frame;
    return pose;
}

// The rail's pose is a function of the place alone (the pieces do not change shape).
const TrackPose& Consist::FrameAt(double trail, TrackLocation& at, TrackPose& pose,
                                  Quat& frame) const {
    const TrackLocation here = Locate(trail);
    // The place, pose and frame passed in are one cache entry and change together, so a body that
    // has not moved costs only the lookup.
    if (!(here == at)) {
        pose = FrameAt(trail, &frame);
        at = here;
    }
    return pose;
}

void Consist::MoveTo(TrackLocation location) {
    if (!location.valid()) return;
    const double from = reference_;
    // The chain restarts from one piece and Normalize regrows it, over the branches enabled now.
    // Spacing is kept: with the reference at 50 and a body at 47, moving to offset 5 puts the body
    // at 2.
    trail_.assign(1, location.piece);
    reference_ = location.offset;
    for (Rigidbody* b : bodies_) b->rt_.trail = reference_ + (b->rt_.trail - from);
    Normalize();
    Place();
}

void Consist::Shift(double ds) {
    reference_ += ds;
    for (Rigidbody* b : bodies_) b->rt_.trail += ds;
}

// Grows the trail where the train runs onto new pieces (taking the enabled branch at a junction
// for the leading end; the rest follow the trail) and drops pieces the train has left.
void Consist::Normalize() {
    auto length = [&](int piece) { return track_->piece(piece).length; };
    auto span = [&](double* lo, double* hi) {
        *lo = *hi = reference_;
        for (Rigidbody* b : bodies_) {
            *lo = std::min(*lo, b->rt_.trail);
            *hi = std::max(*hi, b->rt_.trail);
        }
    };
    auto total = [&] {
        double sum = 0;
        for (int p : trail_) sum += length(p);
        return sum;
    };
    double lo, hi;
    span(&lo, &hi);
    trailLength_ = total();
    bool stopped = false;
    // The leading end has run past the chain. If no piece follows, the whole train is pulled back
    // so its foremost point rests on the end: 103 on a 100 m chain shifts by -3.
    while (hi > trailLength_) {
        const int next = track_->NextPiece(trail_.back());
        if (next < 0) {
            Shift(trailLength_ - hi);
            stopped = true;
            break;
        }
        trail_.push_back(next);
        trailLength_ += length(next);
    }
    span(&lo, &hi);
    while (lo < 0) {
        const int prev = track_->PreviousPiece(trail_.front());
        if (prev < 0) {
            Shift(-lo);
            stopped = true;
            break;
        }
        trail_.push_front(prev);
        // Distances count from the chain's first piece, so putting a piece in front raises them
        // all by its length. A rear end at -2 with a 30 m piece added becomes 28.
        Shift(length(prev));
        lo += length(prev);
    }
    span(&lo, &hi);
    // The comparison is strict, so a piece is kept while the train still touches its boundary, and
    // one piece stays in any case.
    while (trail_.size() > 1 && lo > length(trail_.front())) {
        const double l = length(trail_.front());
        trail_.pop_front();
        Shift(-l);
        lo -= l;
    }
    trailLength_ = total();
    span(&lo, &hi);
    while (trail_.size() > 1 && hi < trailLength_ - length(trail_.back())) {
        trail_.pop_back();
        trailLength_ = total();
    }
    if (stopped) {
        speed_ = 0;
        atTrackEnd_ = true;
    }
}

void Consist::Step(double dt, double gravity) {
    atTrackEnd_ = false;
    rail::ConsistStep s;
    bool held = false;
    for (Rigidbody* b : bodies_) {
        auto& p = b->rt_.pending;
        const double m = b->mass_;
        // Directions come from the last Place, that is, from where the body stood at the end of
        // the previous step.
        const Vec3 t = b->rt_.railTangent, axle = b->rt_.railRight;
        double j =
            rail::LinearImpulse(glm::dot(p.force, t), ForceMode::Force, m, dt) +
            rail::LinearImpulse(glm::dot(p.impulse, t), ForceMode::Impulse, m, dt) +
            rail::LinearImpulse(glm::dot(p.acceleration, t), ForceMode::Acceleration, m, dt) +
            rail::LinearImpulse(glm::dot(p.velocityChange, t), ForceMode::VelocityChange, m, dt);
        if (b->useGravity_) j += rail::GradeImpulse(m, b->rt_.grade, dt, gravity);
        s.mass += m;
        // Drag is summed weighted by mass, so a heavy engine counts for more than a light
        // wheelset. Rolling mass enters the same sum below with the angular drag.
        s.dragWeight += m * rail::DragFactor(b->drag_, dt);
        const double r = b->wheelRadius_;
        // A body without a wheel radius takes no part in rolling: its torques are dropped with the
        // rest of its pending pushes.
        if (r > 0) {
            const double inertia = rail::WheelInertia(m, r);
            const double rolling = rail::RollingMass(inertia, r);
            const double angular =
                rail::AngularImpulse(glm::dot(p.torque, axle), ForceMode::Force, inertia, dt) +
                rail::AngularImpulse(glm::dot(p.angularImpulse, axle), ForceMode::Impulse, inertia,
                                     dt) +
                rail::AngularImpulse(glm::dot(p.angularAcceleration, axle), ForceMode::Acceleration,
                                     inertia, dt) +
                rail::AngularImpulse(glm::dot(p.angularVelocityChange, axle),
                                     ForceMode::VelocityChange, inertia, dt);
            j += rail::RollingImpulse(angular, r);
            s.rollingMass += rolling;
            s.dragWeight += rolling * rail::DragFactor(b->angularDrag_, dt);
            // The wheel with the lowest spin limit sets the top speed of the whole train.
            s.speedCap = std::min(s.speedCap, rail::SpinCapSpeed(b->maxAngularVelocity_, r));
        }
        s.impulse += j;
        // One kinematic or position-frozen body holds the entire train, since the coupling is
        // rigid.
        held = held || b->isKinematic_ ||
               HasAll(b->constraints_, RigidbodyConstraints::FreezePosition);
        p = {};
    }
    // The condition covers both tests: a held or empty train gets 0, any other the integrated
    // speed.
    speed_ = held || bodies_.empty() ? 0.0 : rail::NextSpeed(speed_, s);
    if (!std::isfinite(speed_)) speed_ = 0;
    // The new speed moves the train in this same step: 10 m/s over 0.02 s is 0.2 m.
    const double ds = speed_ * dt;
    Shift(ds);
    Normalize();
    const double facing = reversed_ ? -1.0 : 1.0;
    // Wheels of one radius turn alike: the same sum each step.
    double spunFrom = 0, spunRadius = 0, spun = 0;
    bool haveSpun = false;
    for (Rigidbody* b : bodies_) {
        const double r = b->wheelRadius_;
        if (r <= 0) continue;
        if (!haveSpun || !SameBits(b->rt_.spin, spunFrom) || !SameBits(r, spunRadius)) {
            spunFrom = b->rt_.spin;
            spunRadius = r;
            // Rolling angle is distance over radius: 0.2 m on a 0.5 m wheel is 0.4 rad, negated
            // for a reversed train. The remainder keeps the angle within half a turn either way.
            // speed_ is already 0 here if Normalize hit a track end.
            spun = std::remainder(b->rt_.spin + facing * speed_ * dt / r, 2.0 * M_PI);
            haveSpun = true;
        }
        b->rt_.spin = spun;
    }
    Place();
}

void Consist::Place() {
    // The follower goes first because it can be an ancestor of the bodies; moved afterwards, it
    // would carry them off their places.
    if (follower_) {
        const TrackPose& pose = FrameAt(reference_, followerAt_, followerPose_, followerFrame_);
        follower_->SetPosition(pose.position);
        follower_->SetRotation(followerFrame_ * followerRotation_);
    }
    // Bodies come parents first, so a parent's rotation stays as it is while its children are
    // placed: worked out once for all of them.
    const Transform* parent = nullptr;
    Quat parentInverse{1, 0, 0, 0};
    double spinOf = 0;
    Quat spin{1, 0, 0, 0};
    bool haveSpin = false;
    for (Rigidbody* b : bodies_) {
        auto& rt = b->rt_;
        const TrackPose& pose = FrameAt(rt.trail, rt.placedAt, rt.placedPose, rt.placedFrame);
        const Quat& frame = rt.placedFrame;
        const Vec3& o = rt.offset;
        if (!haveSpin || !SameBits(spinOf, rt.spin)) {
            spinOf = rt.spin;
            spin = glm::angleAxis(static_cast<float>(rt.spin), Vec3(1, 0, 0));
            haveSpin = true;
        }
        Transform& t = b->transform();
        for (const Transform* p = parent; p; p = p->parent())
            if (p == &t) parent = nullptr;  // placing it moves the parent kept
        // The offset along the train is left out, as the trail distance already holds it.
        t.SetPosition(pose.position + frame * Vec3(o.x, o.y, 0));
        // Read from the right: the body's rest rotation, the wheel's spin about its axle, then the
        // rail's frame.
        const Quat rotation = frame * spin * rt.relativeRotation;
        if (const Transform* up = t.parent()) {
            if (up != parent) {
                parent = up;
                parentInverse = glm::inverse(up->rotation());
            }
            t.SetLocalRotation(parentInverse * rotation);
        } else {
            t.SetLocalRotation(rotation);
        }
        rt.railTangent = pose.tangent;
        rt.railRight = pose.right;
        rt.grade = pose.grade;
    }
}

// ---------------------------------------------------------------- RailConsist

void RailConsist::Describe(Fields<RailConsist>& f) {
    f("track", &RailConsist::track_)("distance", &RailConsist::distance_)("reversed",
                                                                          &RailConsist::reversed_);
}

void RailConsist::Attach() {
    if (rt_.consist) return;
    // Attaching directly cancels a request still waiting for the next fixed step.
    rt_.pending = false;
    const std::string who = "train '" + gameObject().path() + "'";
    PhysicsSystem* physics = world().Get<PhysicsSystem>();
    if (!physics) throw ContentError(who + ": the world has no physics");
    Track* track = physics->FindTrack(track_);
    if (!track) throw ContentError(who + ": there is no track '" + track_ + "'");
    std::vector<Rigidbody*> bodies = gameObject().GetComponentsInChildren<Rigidbody>();
    if (bodies.empty()) throw ContentError(who + " has no rigid bodies to put on the rails");
    TrackLocation at = rt_.last;
    bool reversed = rt_.lastReversed;
    // A train that was disabled returns to its last place and facing; the authored distance and
    // direction count only the first time.
    if (!at.valid()) {
        reversed = reversed_;
        if (distance_ >= 0) {
            at = track->Locate(distance_);
        } else {
            // Placed by hand: it goes on the nearest rail, facing the way the object faces.
            at = track->Nearest(transform().position());
            reversed = glm::dot(transform().forward(), track->PoseAt(at).tangent) < 0;
        }
    }
    // A root with its own body is moved as one of the bodies, so it must not be moved a second
    // time as the follower.
    Transform* follower = GetComponent<Rigidbody>() ? nullptr : &transform();
    rt_.consist = &physics->AttachConsist(*track, at, transform(), bodies, reversed, follower);
    rt_.lastReversed = reversed;
}

void RailConsist::OnEnable() {
    if (rt_.consist) return;
    if (PhysicsSystem* physics = world().Get<PhysicsSystem>()) {
        rt_.pending = true;
        physics->RequestAttach(*this);
    } else {
        Log().warn("train '{}' cannot go on the rails: the world has no physics",
                   gameObject().path());
    }
}

void RailConsist::OnDisable() {
    rt_.pending = false;
    if (!rt_.consist) return;
    // The place is read before RemoveConsist destroys the consist. Speed is not kept, so a train
    // enabled again starts at rest.
    rt_.last = rt_.consist->LocationOf();
    Consist* c = rt_.consist;
    rt_.consist = nullptr;
    if (PhysicsSystem* physics = world().Get<PhysicsSystem>()) physics->RemoveConsist(*c);
}

void RailConsist::OnDestroy() {
    OnDisable();
}

// ---------------------------------------------------------------- JunctionGuide

void JunctionGuide::Describe(Fields<JunctionGuide>& f) {
    f("track", &JunctionGuide::track_)("piece", &JunctionGuide::piece_);
}

void JunctionGuide::Set(std::string track, std::string piece) {
    track_ = std::move(track);
    piece_ = std::move(piece);
    // Reporting the current state again makes the system re-evaluate the guides with the new
    // names.
    if (PhysicsSystem* physics = world().Get<PhysicsSystem>())
        physics->OnComponentEnabled(this, isActiveAndEnabled());
}

}  // namespace engine
