/*
 * Keeps a tree of transforms with cached world matrices, and passes what components and game
 * objects ask for on to their World. A local setter that changes a value marks the transform and
 * its subtree dirty; the next localToWorld() rebuilds the matrix through the parents. The
 * world-space setters convert into the parent's space and end in the same local setters. Changes
 * of active state, enabling and attachment are stored first and then reported to the World, while
 * timed calls and routines go to its scheduler.
 */
#include "platform/object.h"

#include <algorithm>

#include "platform/log.h"
#include "platform/world.h"

namespace engine {

// ---------------------------------------------------------------- Transform

void Transform::MarkDirty() const {
    // The early return relies on WorkOutWorld cleaning the parents before the transform itself, so
    // a clean child cannot sit under a dirty parent. The counter therefore rises once for several
    // moves made between two reads of the matrix.
    if (dirty_) return;  // children of a dirty transform are dirty already
    dirty_ = inverseDirty_ = true;
    if (changes_) ++*changes_;
    for (Transform* c : children_) c->MarkDirty();
}

// Setting what a transform already holds changes nothing: a train standing in a station is
// placed again every step, and its matrices need not be worked out again.
void Transform::SetLocalPosition(const Vec3& p) {
    if (SameBits(p, localPosition_)) return;
    localPosition_ = p;
    MarkDirty();
}
void Transform::SetLocalRotation(const Quat& q) {
    // Normalized before the comparison, so a scaled copy of the held rotation, such as (2, 0, 0,
    // 0) against (1, 0, 0, 0), counts as no change.
    const Quat n = glm::normalize(q);
    if (SameBits(n, localRotation_)) return;
    localRotation_ = n;
    MarkDirty();
}
void Transform::SetLocalScale(const Vec3& s) {
    if (SameBits(s, localScale_)) return;
    localScale_ = s;
    MarkDirty();
}

void Transform::WorkOutWorld() const {
    // Applied right to left: scale, then rotation, then translation. Another order would let the
    // scale or rotation alter the local position.
    Mat4 local = glm::translate(Mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                 glm::scale(Mat4(1.0f), localScale_);
    world_ = parent_ ? parent_->localToWorld() * local : local;
    dirty_ = false;
}

Mat4 Transform::worldToLocal() const {
    // Has its own flag because reading localToWorld() clears dirty_ without working out the
    // inverse.
    if (inverseDirty_) {
        inverse_ = glm::inverse(localToWorld());
        inverseDirty_ = false;
    }
    return inverse_;
}

// Multiplies the rotations up the chain, each parent on the left, instead of taking them from the
// matrix, where scale is mixed in.
Quat Transform::rotation() const {
    Quat q = localRotation_;
    for (Transform* p = parent_; p; p = p->parent_) q = p->localRotation_ * q;
    return q;
}

// A plain product per axis that leaves rotations out, so with a turned child under an unevenly
// scaled parent it only approximates the real world scale.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale_;
    for (Transform* p = parent_; p; p = p->parent_) s *= p->localScale_;
    return s;
}

void Transform::SetPosition(const Vec3& worldPosition) {
    SetLocalPosition(parent_ ? Vec3(parent_->worldToLocal() * Vec4(worldPosition, 1.0f))
                             : worldPosition);
}

void Transform::SetRotation(const Quat& worldRotation) {
    SetLocalRotation(parent_ ? glm::inverse(parent_->rotation()) * worldRotation : worldRotation);
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
    return Vec3(localToWorld() * Vec4(local, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    return Vec3(worldToLocal() * Vec4(world, 1.0f));
}

// Local mode turns delta by the world rotation but does not scale it: a delta of length 1 moves
// the object 1 world unit even under a parent scaled by 2.
void Transform::Translate(const Vec3& delta, bool worldSpace) {
    if (worldSpace)
        SetPosition(position() + delta);
    else
        SetPosition(position() + rotation() * delta);
}

void Transform::Rotate(const Vec3& eulerDegrees, bool worldSpace) {
    // Multiplying on the left turns about the world axes, on the right about the object's own
    // axes.
    const Quat r = EulerDegrees(eulerDegrees);
    if (worldSpace)
        SetRotation(r * rotation());
    else
        SetLocalRotation(localRotation_ * r);
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& worldUp) {
    SetRotation(LookRotation(worldTarget - position(), worldUp));
}

void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parent_) return;
    // Walks up from the new parent; meeting this transform there would close a loop, and the walks
    // along parent_ would not end. This also refuses the transform as its own parent.
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) {
            Log().warn("'{}' cannot become a child of its own descendant", owner_.name());
            return;
        }
    // The old active state and world pose must be read before parent_ changes, as they are derived
    // through it.
    const bool wasActive = owner_.activeInHierarchy();
    const Vec3 worldPos = position();
    const Quat worldRot = rotation();
    const Vec3 worldScale = lossyScale();
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    MarkDirty();
    dirty_ = inverseDirty_ = true;
    if (worldPositionStays) {
        SetPosition(worldPos);
        SetRotation(worldRot);
        // Dividing by the new parent's scale keeps the world scale: 2 under a parent of 4 becomes
        // 0.5 locally. An axis where the parent's scale is 0 takes the world value as it is, which
        // avoids dividing by zero.
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        SetLocalScale(Vec3(ps.x != 0 ? worldScale.x / ps.x : worldScale.x,
                           ps.y != 0 ? worldScale.y / ps.y : worldScale.y,
                           ps.z != 0 ? worldScale.z / ps.z : worldScale.z));
    }
    // Moving under another parent can switch the object on or off without touching its own flag,
    // so the world is given the earlier state to compare with.
    owner_.world().OnActiveChanged(owner_, wasActive);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return children_[static_cast<size_t>(index)];
}

int Transform::GetSiblingIndex() const {
    if (!parent_) return 0;
    const auto& s = parent_->children_;
    return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

// Takes one name per pass: "body/door" looks for "body", then for "door" below it. The first match
// in child order is final, so a second "body" is not tried when the first has no "door". An empty
// path returns this transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* current = this;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : current->children_)
            if (c->owner_.name() == part && !c->owner_.pendingDestroy()) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        current = next;
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Transform*>(current);
}

// The walk starts at the transform itself, so it counts as its own child.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == &ancestor) return true;
    return false;
}

Transform& Transform::root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// ---------------------------------------------------------------- Component

Component::~Component() = default;

Transform& Component::transform() const {
    return owner_->transform();
}
World& Component::world() const {
    return owner_->world();
}
const std::string& Component::name() const {
    return owner_->name();
}
const std::string& Component::tag() const {
    return owner_->tag();
}
bool Component::CompareTag(std::string_view t) const {
    return owner_->CompareTag(t);
}

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    // Without an owner the flag is just stored, as there is no world to tell.
    if (owner_) owner_->world().OnEnabledChanged(*this);
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_ && owner_->activeInHierarchy();
}

void Component::Invoke(const std::string& name, float delay, std::function<void()> fn,
                       bool realtime) {
    // The rate of -1 marks a call that does not repeat.
    world().scheduler().Invoke(this, name, delay, -1.f, std::move(fn), realtime);
}

void Component::Invoke(const std::string& name, float delay) {
    for (auto& [n, fn] : invokables_)
        if (n == name) {
            world().scheduler().Invoke(this, name, delay, -1.f, fn, false);
            return;
        }
    Log().warn("Invoke: '{}' on '{}' has no method called '{}'", typeid(*this).name(),
               owner_ ? owner_->name() : "?", name);
}

void Component::InvokeRepeating(const std::string& name, float delay, float rate,
                                std::function<void()> fn) {
    // Raises a negative rate to 0 so it cannot pass for the -1 of a single call.
    world().scheduler().Invoke(this, name, delay, std::max(0.0f, rate), std::move(fn), false);
}

void Component::CancelInvoke(const std::string& name) {
    world().scheduler().CancelInvoke(this, name);
}
void Component::CancelInvoke() {
    world().scheduler().CancelInvokes(this);
}
bool Component::IsInvoking(const std::string& name) const {
    return world().scheduler().IsInvoking(this, name);
}

void Component::RegisterInvokable(const std::string& name, std::function<void()> fn) {
    // Replacing an existing entry keeps names unique, so the first match in Invoke is the latest
    // method registered.
    for (auto& entry : invokables_)
        if (entry.first == name) {
            entry.second = std::move(fn);
            return;
        }
    invokables_.emplace_back(name, std::move(fn));
}

RoutineId Component::StartCoroutine(Routine routine) {
    // Tests the object and not enabled_, so a disabled component on an active object can still
    // start routines. Callers see a refusal as id 0.
    if (destroyed_ || !owner_ || !owner_->activeInHierarchy()) {
        Log().warn("a routine cannot start on the inactive object '{}'",
                   owner_ ? owner_->name() : "?");
        return 0;
    }
    return world().scheduler().Start(this, std::move(routine));
}
void Component::StopCoroutine(RoutineId id) {
    world().scheduler().Stop(id);
}
void Component::StopAllCoroutines() {
    world().scheduler().StopAll(this);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(World& world, std::string name)
    : world_(world), transform_(*this), name_(std::move(name)) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    // Taken before the flag changes: under an inactive parent the object is inactive both before
    // and after.
    const bool wasActive = activeInHierarchy();
    activeSelf_ = active;
    world_.OnActiveChanged(*this, wasActive);
}

std::string GameObject::path() const {
    std::string p = name_;
    for (const Transform* t = transform_.parent(); t; t = t->parent())
        p = t->gameObject().name() + "/" + p;
    return p;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
    // The owner is set and the component stored before the world hears of it, so OnAttached finds
    // it in place. The reference is taken first because the move empties the pointer.
    component->owner_ = this;
    Component& ref = *component;
    components_.push_back(std::move(component));
    world_.OnAttached(ref);
}

}  // namespace engine
