// The physics service: tracks and the consists on them, free bodies, and the collision world
// with its triggers, contacts and ray casts. Provide it once per world:
//
//   auto& physics = world.Provide(std::make_unique<engine::PhysicsSystem>(world));
//   physics.AddTrack("main", pieces);
//
// Each fixed step (after every FixedUpdate) it integrates the consists, steps the free bodies,
// brings the collision world up to date with the game objects and then calls OnTriggerEnter /
// OnTriggerExit and OnCollisionEnter / OnCollisionExit on the components of both objects.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/physics/rigidbody.h"
#include "platform/physics/track.h"
#include "platform/world.h"

namespace engine {

class PhysicsSystem : public System {
  public:
    explicit PhysicsSystem(World& world);
    ~PhysicsSystem() override;
    PhysicsSystem(const PhysicsSystem&) = delete;
    PhysicsSystem& operator=(const PhysicsSystem&) = delete;

    World& world() const { return world_; }

    // ----- tracks
    // Builds a track from its pieces; a ContentError names the piece that is wrong. A track of
    // the same name is replaced (its consists leave it first).
    Track& AddTrack(std::string name, const std::vector<TrackPieceDef>& pieces);
    Track* FindTrack(std::string_view name) const;  // empty name: the first track
    void RemoveTrack(std::string_view name);
    const std::vector<std::unique_ptr<Track>>& tracks() const { return tracks_; }

    // ----- consists
    // Couples `bodies` on `track`: the reference frame (usually the train's root) sits on the
    // rail at `at`, facing along the rail (or against it when `reversed`), and every body keeps
    // its offset from that frame. A ContentError names a body with a mass that is not positive
    // or that already rides another consist.
    Consist& AttachConsist(Track& track, TrackLocation at, const Transform& reference,
                           const std::vector<Rigidbody*>& bodies, bool reversed = false,
                           Transform* follower = nullptr);
    void RemoveConsist(Consist& consist);
    const std::vector<std::unique_ptr<Consist>>& consists() const { return consists_; }

    // ----- world
    Vec3 gravity() const { return gravity_; }
    void SetGravity(const Vec3& g) { gravity_ = g; }

    // ----- queries (the collision world as of the last fixed step)
    std::optional<RaycastHit> Raycast(const Ray& ray, float maxDistance = kFarAway,
                                      int layerMask = kDefaultRaycastLayers,
                                      QueryTriggers triggers = QueryTriggers::Collide) const;
    // Every hit along the ray, nearest first.
    std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kFarAway,
                                       int layerMask = kDefaultRaycastLayers,
                                       QueryTriggers triggers = QueryTriggers::Collide) const;
    // Colliders whose volume reaches within `radius` of `center`.
    std::vector<Collider*> OverlapSphere(const Vec3& center, float radius,
                                         int layerMask = kAllLayers,
                                         QueryTriggers triggers = QueryTriggers::Collide) const;
    static constexpr float kFarAway = 100000.0f;  // m; longer rays lose precision

    // A hash of every simulated quantity (consists, bodies, free bodies, touching pairs), for
    // proving two runs identical bit for bit.
    std::uint64_t StateHash() const;
    int colliderCount() const;
    int freeBodyCount() const;

    // ----- System
    int order() const override { return -100; }
    void FixedStep(World& world, float dt) override;
    void OnComponentDestroyed(Component* component) override;
    void OnComponentEnabled(Component* component, bool enabled) override;

    // Used by the components.
    void RequestAttach(RailConsist& consist);
    void Forget(Collider& collider);
    void WakeFreeBody(Rigidbody& body);

    struct Impl;

  private:
    friend class Rigidbody;
    friend class Consist;
    void Register(Component& c);
    void Unregister(Component& c, bool destroyed);
    void AttachPending();
    void RefreshGuides(bool rescan);

    // Raised whenever a body joins or leaves a consist, the free bodies or the simulation: what
    // a volume's role depends on besides the volume itself.
    void BodiesMoved() { ++roles_; }

    World& world_;
    std::uint64_t roles_ = 0;
    Vec3 gravity_{0, -static_cast<float>(rail::kGravity), 0};
    std::vector<std::unique_ptr<Track>> tracks_;
    std::vector<std::unique_ptr<Consist>> consists_;
    std::vector<RailConsist*> pendingAttach_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
