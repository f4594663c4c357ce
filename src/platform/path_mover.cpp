/*
 * Moves its object along a route at a set speed, turning it to face the way it goes if asked.
 * StartMoving picks the first target and ReadRoute copies the positions into route_, which Update
 * then follows each frame, calling onArrive and onFinished on the way. Waypoint objects take
 * precedence over plain points. A changed list reaches a running move through ReadRoute, which
 * also keeps target_ inside the route.
 */
#include "platform/path_mover.h"

#include <algorithm>
#include <cmath>

#include "platform/world.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(PathMover, "PathMover");

// Copies the authored fields only; the copy starts without the route, progress or callbacks of the
// original.
PathMover::PathMover(const PathMover& other)
    : Component(other),
      waypoints(other.waypoints),
      points(other.points),
      speed(other.speed),
      loop(other.loop),
      faceDirection(other.faceDirection),
      turnSpeed(other.turnSpeed),
      playOnStart(other.playOnStart) {}

void PathMover::Describe(Fields<PathMover>& f) {
    f("waypoints", &PathMover::waypoints);
    f("points", &PathMover::points);
    f("speed", &PathMover::speed);
    f("loop", &PathMover::loop);
    f("faceDirection", &PathMover::faceDirection);
    f("turnSpeed", &PathMover::turnSpeed);
    f("playOnStart", &PathMover::playOnStart);
}

void PathMover::SetPoints(std::vector<Vec3> worldPoints) {
    waypoints.clear();
    points = std::move(worldPoints);
    if (moving_) ReadRoute();
}

void PathMover::SetWaypoints(std::vector<Transform*> objects) {
    waypoints = std::move(objects);
    if (moving_) ReadRoute();
}

int PathMover::waypointCount() const {
    return static_cast<int>(waypoints.empty() ? points.size() : waypoints.size());
}

void PathMover::ReadRoute() {
    route_.clear();
    if (waypoints.empty()) {
        route_ = points;
    } else {
        for (Transform* t : waypoints)
            if (t) route_.push_back(t->position());
    }
    if (route_.empty()) moving_ = false;
    // With 3 points a target of 5 becomes 2; an empty route gives 0.
    target_ = std::clamp(target_, 0, std::max(0, static_cast<int>(route_.size()) - 1));
}

void PathMover::StartMoving(int index) {
    target_ = index;
    // A zero vector fails the straight-leg test in Face, so the first leg sets the rotation
    // afresh.
    facing_ = Vec3(0, 0, 0);
    moving_ = true;
    ReadRoute();
}

void PathMover::Stop() {
    moving_ = false;
}

void PathMover::Resume() {
    if (!route_.empty()) moving_ = true;
}

void PathMover::Start() {
    if (playOnStart && !moving_) StartMoving(0);
}

void PathMover::Face(const Vec3& direction, float dt) {
    if (!faceDirection || glm::length(direction) < 1e-6f) return;
    // Along a straight leg the facing is already right; skip the rotation maths.
    if (turnSpeed <= 0 && glm::dot(direction, facing_) > 1.0f - 1e-7f) return;
    const Quat goal = LookRotation(direction);
    Transform& t = transform();
    if (turnSpeed <= 0) {
        t.SetRotation(goal);
        facing_ = direction;
        return;
    }
    const Quat now = t.rotation();
    // A quaternion and its negative are the same rotation, hence fabs; min keeps rounding above 1
    // from making acos return NaN.
    const float angle = 2.0f * std::acos(std::min(1.0f, std::fabs(glm::dot(now, goal)))) * kRad2Deg;
    const float maxTurn = turnSpeed * dt;
    // At 90 degrees a second and dt 0.1 the limit is 9 degrees, so a 45-degree gap is slerped by
    // 0.2. A zero angle takes the first branch and is not divided by.
    t.SetRotation(angle <= maxTurn ? goal : glm::normalize(glm::slerp(now, goal, maxTurn / angle)));
}

void PathMover::Update() {
    if (!moving_ || route_.empty()) return;
    const float dt = world().time().deltaTime;
    // At speed 4 and dt 0.5 this is 2 units: a waypoint 1.5 away is reached and 0.5 goes into the
    // next leg.
    float left = std::max(0.0f, speed) * dt;
    Transform& t = transform();
    Vec3 heading(0, 0, 0);
    // Distance left over at a waypoint carries on toward the next one within the frame; the
    // bound stops a loop of coincident points from spinning.
    for (std::size_t guard = 0; guard <= route_.size() && moving_ && left > 0; ++guard) {
        const Vec3 position = t.position();
        const Vec3 goal = route_[static_cast<std::size_t>(target_)];
        const Vec3 toGoal = goal - position;
        const float distance = glm::length(toGoal);
        if (distance > 1e-6f) heading = toGoal / distance;
        if (distance > left) {
            t.SetPosition(position + heading * left);
            break;
        }
        left -= distance;
        t.SetPosition(goal);
        // Saved because target_ moves on before the callback, which lets onArrive call StartMoving
        // or Stop and have its choice stand.
        const int reached = target_;
        const bool last = target_ + 1 >= static_cast<int>(route_.size());
        if (last && !loop) {
            moving_ = false;
        } else {
            target_ = last ? 0 : target_ + 1;
        }
        if (onArrive) onArrive(reached);
        // Tests moving_ again, as onArrive may have started a new move.
        if (last && !loop && !moving_ && onFinished) onFinished();
    }
    Face(heading, dt);
}

}  // namespace engine
