/*
 * Turns authored sizes and offsets into world-space volumes and answers geometric questions about
 * them. FrameOf splits an object's matrix into rotation, scale and centre; the bounds and
 * nearest-point methods work from that, reading the transform afresh on each call. The setters
 * store a value and mark the proxy dirty. The collision world picks the change up at its next
 * sync, so a ray cast before then still meets the old volume.
 */
#include "platform/physics/collider.h"

#include <algorithm>
#include <cmath>

#include "platform/physics/physics_internal.h"
#include "platform/registry.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(BoxCollider, "BoxCollider");
ENGINE_REGISTER_COMPONENT(SphereCollider, "SphereCollider");

namespace {

// The object's world frame split into an orthonormal rotation and a scale per axis.
struct Frame {
    glm::mat3 rotation{1.0f};
    Vec3 scale{1, 1, 1};
    Vec3 center{0};
};

// Column lengths give the scale, so it comes out non-negative and a mirrored axis keeps its flip
// in the rotation. A column (0, 0, -2) gives scale 2 and axis (0, 0, -1); a column of almost no
// length falls back to the unit axis instead of dividing by zero.
Frame FrameOf(const Collider& c) {
    const Mat4& m = c.transform().localToWorld();
    Frame f;
    for (int i = 0; i < 3; ++i) {
        const Vec3 axis(m[i]);
        const float length = glm::length(axis);
        f.scale[i] = length;
        f.rotation[i] = length > 1e-12f ? axis / length : Vec3(i == 0, i == 1, i == 2);
    }
    f.center = Vec3(m * Vec4(c.center(), 1.0f));
    return f;
}

}  // namespace

template <class T>
void Collider::DescribeCommon(Fields<T>& f) {
    f("center", &Collider::center_)("isTrigger", &Collider::isTrigger_);
}

// proxy_ starts null in the copy, which has to be registered in its own right.
Collider::Collider(const Collider& other)
    : Component(other), center_(other.center_), isTrigger_(other.isTrigger_) {}

Collider::~Collider() {
    if (proxy_ && proxy_->system) proxy_->system->Forget(*this);
}

void Collider::SetCenter(const Vec3& c) {
    center_ = c;
    Changed();
}

void Collider::SetTrigger(bool trigger) {
    isTrigger_ = trigger;
    Changed();
}

void Collider::Changed() {
    if (proxy_) proxy_->dirty = true;
}

Rigidbody* Collider::attachedRigidbody() const {
    return gameObject().GetComponentInParent<Rigidbody>();
}

void Collider::Bounds(Vec3* min, Vec3* max) const {
    const Frame f = FrameOf(*this);
    Vec3 half;
    if (auto* box = dynamic_cast<const BoxCollider*>(this)) {
        const Vec3 h = glm::abs(box->size() * f.scale) * 0.5f;
        // Absolute rotation times half extents gives the reach along each world axis: half extents
        // (1, 1, 1) turned 45 degrees about y reach about 1.41 along x.
        const glm::mat3 a(glm::abs(f.rotation[0]), glm::abs(f.rotation[1]),
                          glm::abs(f.rotation[2]));
        half = a * h;
    } else {
        const auto* sphere = static_cast<const SphereCollider*>(this);
        const float s =
            std::max({std::fabs(f.scale.x), std::fabs(f.scale.y), std::fabs(f.scale.z)});
        half = Vec3(sphere->radius() * s);
    }
    *min = f.center - half;
    *max = f.center + half;
}

void BoxCollider::Describe(Fields<BoxCollider>& f) {
    DescribeCommon(f);
    f("size", &BoxCollider::size_);
}

void BoxCollider::SetSize(const Vec3& s) {
    size_ = s;
    Changed();
}

Vec3 BoxCollider::ClosestPoint(const Vec3& point) const {
    const Frame f = FrameOf(*this);
    const Vec3 half = glm::abs(size_ * f.scale) * 0.5f;
    // The transpose undoes an orthonormal rotation. With half extents of 1, a local (3, 0.5, 0)
    // then clamps to (1, 0.5, 0).
    const Vec3 local = glm::transpose(f.rotation) * (point - f.center);
    return f.center + f.rotation * glm::clamp(local, -half, half);
}

void SphereCollider::Describe(Fields<SphereCollider>& f) {
    DescribeCommon(f);
    f("radius", &SphereCollider::radius_);
}

void SphereCollider::SetRadius(float r) {
    radius_ = r;
    Changed();
}

Vec3 SphereCollider::ClosestPoint(const Vec3& point) const {
    const Frame f = FrameOf(*this);
    const float r =
        radius_ * std::max({std::fabs(f.scale.x), std::fabs(f.scale.y), std::fabs(f.scale.z)});
    const Vec3 d = point - f.center;
    const float length = glm::length(d);
    if (length <= r) return point;
    return f.center + d * (r / length);
}

Ray ScreenPointToRay(const Mat4& viewProjection, const Vec2& screenPoint, const Vec2& screenSize) {
    const Mat4 inverse = glm::inverse(viewProjection);
    // Pixels to clip space: on a screen 800 wide, 400 becomes 0 and 800 becomes 1.
    const float x = 2.0f * screenPoint.x / screenSize.x - 1.0f;
    const float y = 2.0f * screenPoint.y / screenSize.y - 1.0f;
    Vec4 nearPoint = inverse * Vec4(x, y, -1, 1);
    Vec4 farPoint = inverse * Vec4(x, y, 1, 1);
    nearPoint /= nearPoint.w;
    farPoint /= farPoint.w;
    Ray ray;
    ray.origin = Vec3(nearPoint);
    ray.direction = glm::normalize(Vec3(farPoint) - Vec3(nearPoint));
    return ray;
}

}  // namespace engine
