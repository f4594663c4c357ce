// Walks its object from waypoint to waypoint at a steady speed in game time: people on a
// platform, cars on a road.
#pragma once

#include <functional>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {

class PathMover : public Component {
  public:
    PathMover() = default;
    // Authored fields only; callbacks and progress stay with the original.
    PathMover(const PathMover& other);
    PathMover& operator=(const PathMover&) = delete;

    // Authored. Waypoint objects, or plain world points when there are none; their
    // positions are read when the mover sets off.
    std::vector<Transform*> waypoints;
    std::vector<Vec3> points;
    float speed = 2.0f;         // metres per second
    bool loop = false;          // after the last waypoint, on to the first again
    bool faceDirection = true;  // turns when the direction of travel changes
    float turnSpeed = 0.0f;     // degrees per second; 0 turns at once
    bool playOnStart = true;

    // Called with the index of each waypoint reached, then once at the end of a path that
    // does not loop. Either may stop, restart or re-route the mover.
    std::function<void(int index)> onArrive;
    std::function<void()> onFinished;

    void SetPoints(std::vector<Vec3> worldPoints);
    void SetWaypoints(std::vector<Transform*> objects);
    // Sets off toward waypoint `index` from wherever the object stands.
    void StartMoving(int index = 0);
    void Stop();
    // Carries on toward the same waypoint after Stop.
    void Resume();
    bool IsMoving() const { return moving_; }
    int targetIndex() const { return target_; }
    int waypointCount() const;

    void Start() override;
    void Update() override;

    static void Describe(Fields<PathMover>& f);

  private:
    void ReadRoute();
    void Face(const Vec3& direction, float dt);

    std::vector<Vec3> route_;
    Vec3 facing_{0, 0, 0};  // last direction turned to at once
    int target_ = 0;
    bool moving_ = false;
};

}  // namespace engine
