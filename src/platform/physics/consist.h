// Coupled rail bodies that move together along a track, and the components a level uses to put a
// train on the rails and to set its junctions.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/object.h"
#include "platform/physics/track.h"

namespace engine {

template <class T>
class Fields;
class Rigidbody;
class PhysicsSystem;

// The engine and wheel bodies of one train, rigidly coupled: one speed along the rail, integrated
// at the fixed step from every body's torque, drag, mass and the grade under it.
class Consist {
  public:
    Consist(PhysicsSystem& system, Track& track);
    Consist(const Consist&) = delete;
    Consist& operator=(const Consist&) = delete;
    ~Consist();

    Track& track() const { return *track_; }
    const std::vector<Rigidbody*>& bodies() const { return bodies_; }
    // m/s along the rail, positive toward increasing distance along the pieces.
    double speed() const { return speed_; }
    void SetSpeed(double metresPerSecond);
    // Where a body (or the reference point, when null) is on the track.
    TrackLocation LocationOf(const Rigidbody* body = nullptr) const;
    // True after a step that ran into a track end (the consist stopped there).
    bool atTrackEnd() const { return atTrackEnd_; }
    // Moves every body so the reference point sits at `location`, keeping their spacing.
    void MoveTo(TrackLocation location);

    // One fixed step of dt seconds (see rail_laws.h).
    void Step(double dt, double gravity);
    // Puts the bodies' (and the follower's) transforms where the consist has them.
    void Place();

  private:
    friend class PhysicsSystem;
    friend class Rigidbody;
    void Add(Rigidbody& body, double trail, const Vec3& offset, const Quat& relativeRotation);
    void Remove(Rigidbody& body);
    void Shift(double ds);
    void Normalize();
    TrackLocation Locate(double trail) const;
    TrackPose FrameAt(double trail, Quat* frame) const;
    // The pose and frame at `trail`, reused while it is at the place `at` it was seen last.
    const TrackPose& FrameAt(double trail, TrackLocation& at, TrackPose& pose, Quat& frame) const;

    PhysicsSystem* system_;
    Track* track_;
    std::vector<Rigidbody*> bodies_;  // parents before children, so each lands where it belongs
    std::deque<int> trail_;           // pieces under the train, rear to front along the track
    double trailLength_ = 0;
    double reference_ = 0;  // trail position of the reference point
    double speed_ = 0;
    bool reversed_ = false;  // the train faces toward decreasing distance
    bool atTrackEnd_ = false;
    Transform* follower_ = nullptr;  // a train root without a body rides at the reference point
    Quat followerRotation_{1, 0, 0, 0};
    mutable TrackPoseMemo poseMemo_;
    mutable struct {
        bool valid = false;
        Vec3 tangent{0}, up{0};
        Quat frame{1, 0, 0, 0};
    } frameMemo_;               // the frame of the rail direction seen last
    TrackLocation followerAt_;  // where the follower was last placed, with its pose and frame
    TrackPose followerPose_;
    Quat followerFrame_{1, 0, 0, 0};
};

// Puts the rigid bodies of this object and its children on a track as one consist. The object's
// own frame is the train's: bodies keep their offsets from it, its forward is the train's front.
class RailConsist : public Component {
  public:
    static void Describe(Fields<RailConsist>& f);

    // Couples the bodies now (a level calls this when it builds the train); otherwise it happens
    // at the next fixed step after the component is enabled. A ContentError names the track or
    // the body that is wrong.
    void Attach();
    Consist* consist() const { return rt_.consist; }
    bool attached() const { return rt_.consist != nullptr; }

    const std::string& trackName() const { return track_; }
    void SetTrack(std::string name) { track_ = std::move(name); }
    // Metres from the start of the track's first piece (along its enabled branches); negative
    // places the train at the point of the track nearest to this object, facing the way the
    // object faces (`reversed` then goes unused).
    float distance() const { return distance_; }
    void SetDistance(float d) { distance_ = d; }
    bool reversed() const { return reversed_; }
    void SetReversed(bool r) { reversed_ = r; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

  private:
    friend class PhysicsSystem;
    std::string track_;
    float distance_ = -1;
    bool reversed_ = false;

    struct Runtime {
        Runtime() = default;
        Runtime(const Runtime&) {}
        Runtime& operator=(const Runtime&) { return *this; }
        Consist* consist = nullptr;
        TrackLocation last;  // where it was when disabled, to come back there
        bool lastReversed = false;
        bool pending = false;
    } rt_;
};

// One guide object at a junction: the branch piece it names is enabled exactly while one of its
// guides is active and enabled, so switching the junction is enabling the other guide.
class JunctionGuide : public Component {
  public:
    static void Describe(Fields<JunctionGuide>& f);
    const std::string& trackName() const { return track_; }
    const std::string& piece() const { return piece_; }
    void Set(std::string track, std::string piece);

  private:
    std::string track_;  // empty: the first track
    std::string piece_;
};

}  // namespace engine
