// Inside the physics service: the Bullet objects behind colliders and free bodies. Only
// platform/physics/*.cpp include this.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/physics/physics_system.h"

namespace engine {

enum class ProxyKind { Collider, FreeBody };

// What a Bullet object's user pointer points at.
struct ProxyTag {
    explicit ProxyTag(ProxyKind k) : kind(k) {}
    ProxyKind kind;
};

// What decides which pairs the collision world looks at.
struct ColliderRole {
    const Rigidbody* body = nullptr;
    const Consist* consist = nullptr;
    bool free = false;  // moves with a free body: that body's own proxy does the pushing
    bool trigger = false;
    bool operator==(const ColliderRole&) const = default;
};

struct ColliderProxy : ProxyTag {
    ColliderProxy() : ProxyTag(ProxyKind::Collider) {}
    Collider* collider = nullptr;
    Transform* transform = nullptr;  // the collider's
    // Its transform's change counter, and its value when the volume was last brought up to date.
    const std::uint64_t* changes = nullptr;
    std::uint64_t seenChanges = ~std::uint64_t{0};
    std::uint64_t seenRoles = ~std::uint64_t{0};  // the system's roles count, likewise
    // What every step looks at first, together at the front.
    Rigidbody* body = nullptr;  // found on the object or a parent, once registered
    ColliderRole role;          // what the collision world was last told
    bool inWorld = false;
    bool dirty = true;
    bool posed = false;  // given a new pose since the last detection
    PhysicsSystem* system = nullptr;
    std::uint64_t id = 0;
    bool sphere = false;
    std::unique_ptr<btConvexShape> shape;
    btVector3 shapeSize{0, 0, 0};  // half extents, or the radius in x
    btCollisionObject object;
    Mat4 lastMatrix{0.0f};
    btTransform detected = btTransform::getIdentity();  // pose at the last detection
    float minExtent = 0;                                // m, the thinnest width of the volume
};

struct FreeBody : ProxyTag {
    FreeBody() : ProxyTag(ProxyKind::FreeBody) {}
    Rigidbody* body = nullptr;
    std::unique_ptr<btCompoundShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::unique_ptr<btRigidBody> rigid;
    Vec3 writtenPosition{0};
    Quat writtenRotation{1, 0, 0, 0};
};

inline btVector3 ToBt(const Vec3& v) {
    return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(const Quat& q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat FromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}

}  // namespace engine
