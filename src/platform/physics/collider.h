// Collision volumes attached to game objects, and what the collision world reports about them.
#pragma once

#include <string>
#include <vector>

#include "platform/object.h"

namespace engine {

template <class T>
class Fields;
class Rigidbody;
class PhysicsSystem;
struct ColliderProxy;

// A box or sphere in its object's space. A trigger reports enter and exit and stops nothing; a
// solid collider reports contacts. Either reports only when one of the two has a rigid body.
class Collider : public Component {
  public:
    Collider() = default;
    Collider(const Collider& other);
    Collider& operator=(const Collider&) = delete;
    ~Collider() override;

    const Vec3& center() const { return center_; }
    void SetCenter(const Vec3& c);
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);

    // The body this collider moves with: on its own object or the nearest parent.
    Rigidbody* attachedRigidbody() const;
    // World-space box around the volume.
    void Bounds(Vec3* min, Vec3* max) const;
    // The point of the volume nearest to `point` (the point itself when inside).
    virtual Vec3 ClosestPoint(const Vec3& point) const = 0;

  protected:
    friend class PhysicsSystem;
    friend struct PhysicsAccess;
    template <class T>
    static void DescribeCommon(Fields<T>& f);
    void Changed();

    Vec3 center_{0, 0, 0};
    bool isTrigger_ = false;

  private:
    ColliderProxy* proxy_ = nullptr;
};

class BoxCollider final : public Collider {
  public:
    static void Describe(Fields<BoxCollider>& f);
    const Vec3& size() const { return size_; }
    void SetSize(const Vec3& s);
    Vec3 ClosestPoint(const Vec3& point) const override;

  private:
    friend class PhysicsSystem;
    Vec3 size_{1, 1, 1};
};

class SphereCollider final : public Collider {
  public:
    static void Describe(Fields<SphereCollider>& f);
    float radius() const { return radius_; }
    void SetRadius(float r);
    Vec3 ClosestPoint(const Vec3& point) const override;

  private:
    friend class PhysicsSystem;
    float radius_ = 0.5f;
};

struct ContactPoint {
    Vec3 point{0};         // world, midway between the two surfaces
    Vec3 normal{0};        // from the other collider toward this one
    float separation = 0;  // m; negative while the volumes overlap
};

// What a solid contact tells each of the two objects about the other.
struct Collision {
    GameObject* gameObject = nullptr;  // the other object
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other's body, if it has one
    std::vector<ContactPoint> contacts;
    Vec3 relativeVelocity{0};  // m/s, the other's velocity minus this one's
    const std::string& tag() const { return gameObject->tag(); }
    const std::string& name() const { return gameObject->name(); }
    Transform& transform() const { return gameObject->transform(); }
};

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

// A ray through a point on the screen, in pixels from the bottom-left corner, for a camera with
// the given view-projection matrix (clip depth -1..1).
Ray ScreenPointToRay(const Mat4& viewProjection, const Vec2& screenPoint, const Vec2& screenSize);

struct RaycastHit {
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    GameObject& gameObject() const { return collider->gameObject(); }
    Transform& transform() const { return collider->transform(); }
};

// Layers a query sees: bit n is layer n. The default leaves out layer 2 ("ignore ray casts").
constexpr int kAllLayers = ~0;
constexpr int kIgnoreRaycastLayer = 2;
constexpr int kDefaultRaycastLayers = ~(1 << kIgnoreRaycastLayer);

enum class QueryTriggers { Collide, Ignore };

}  // namespace engine
