// Game objects, their transforms and the components that give them behaviour.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/math.h"
#include "platform/routine.h"

namespace engine {

class World;
class GameObject;
class Component;
class Collider;
struct Collision;

// Position, rotation and scale relative to the parent; world values are derived and cached.
class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(owner) {}
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    GameObject& gameObject() const { return owner_; }

    const Vec3& localPosition() const { return localPosition_; }
    const Quat& localRotation() const { return localRotation_; }
    const Vec3& localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return ToEulerDegrees(localRotation_); }
    void SetLocalPosition(const Vec3& p);
    void SetLocalRotation(const Quat& q);
    void SetLocalScale(const Vec3& s);
    void SetLocalEulerAngles(const Vec3& degrees) { SetLocalRotation(EulerDegrees(degrees)); }

    Vec3 position() const { return Vec3(localToWorld()[3]); }
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return ToEulerDegrees(rotation()); }
    void SetPosition(const Vec3& worldPosition);
    void SetRotation(const Quat& worldRotation);
    void SetEulerAngles(const Vec3& degrees) { SetRotation(EulerDegrees(degrees)); }

    Vec3 forward() const { return Forward(rotation()); }
    Vec3 up() const { return Up(rotation()); }
    Vec3 right() const { return Right(rotation()); }

    const Mat4& localToWorld() const {
        if (dirty_) WorkOutWorld();
        return world_;
    }
    // One watcher's counter, raised whenever the world matrix stops being up to date (the
    // transform or a parent moved): a watcher that saw it unchanged knows the matrix it read
    // still holds, without looking at the transform. Null: none.
    void SetChangeCounter(std::uint64_t* counter) { changes_ = counter; }
    Mat4 worldToLocal() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(const Vec3& world) const {
        return glm::inverse(rotation()) * world;
    }

    void Translate(const Vec3& delta, bool worldSpace = false);
    void Rotate(const Vec3& eulerDegrees, bool worldSpace = false);
    void LookAt(const Vec3& worldTarget, const Vec3& worldUp = Vec3(0, 1, 0));

    Transform* parent() const { return parent_; }
    // Keeps the world pose by default, as a re-parented object should not jump.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    int GetSiblingIndex() const;
    // Child by name, or a path of names separated by '/'; inactive children are found too.
    Transform* Find(std::string_view path) const;
    bool IsChildOf(const Transform& ancestor) const;
    Transform& root();

  private:
    friend class World;
    void MarkDirty() const;
    void WorkOutWorld() const;

    GameObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vec3 localPosition_{0, 0, 0};
    Quat localRotation_{1, 0, 0, 0};
    Vec3 localScale_{1, 1, 1};
    mutable Mat4 world_{1.0f};
    // The inverse too: children placed in world terms each step ask for it again and again.
    mutable Mat4 inverse_{1.0f};
    mutable bool dirty_ = true, inverseDirty_ = true;
    std::uint64_t* changes_ = nullptr;
};

// Base of every behaviour. Lifecycle calls arrive in the usual order: Awake, OnEnable,
// Start (before the first Update), FixedUpdate / Update / LateUpdate each frame, OnDisable,
// OnDestroy. Components are owned by their game object.
class Component {
  public:
    Component() = default;
    // Copies authored fields only; the copy belongs to no object until it is added.
    Component(const Component&) : Component() {}
    Component& operator=(const Component&) { return *this; }
    virtual ~Component();

    GameObject& gameObject() const { return *owner_; }
    // False for a component the engine draws or runs without an object (the focus ring).
    bool attached() const { return owner_ != nullptr; }
    Transform& transform() const;
    World& world() const;
    const std::string& name() const;
    const std::string& tag() const;
    bool CompareTag(std::string_view t) const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool isActiveAndEnabled() const;
    bool destroyed() const { return destroyed_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;

    // Timed calls in game time (they wait while the time scale is 0 unless `realtime`).
    void Invoke(const std::string& name, float delay, std::function<void()> fn,
                bool realtime = false);
    // Calls a method registered with RegisterInvokable under `name`.
    void Invoke(const std::string& name, float delay);
    void InvokeRepeating(const std::string& name, float delay, float rate,
                         std::function<void()> fn);
    void CancelInvoke(const std::string& name);
    void CancelInvoke();
    bool IsInvoking(const std::string& name) const;
    void RegisterInvokable(const std::string& name, std::function<void()> fn);

    // Waiting routines; they stop when the component is destroyed or its object deactivated.
    RoutineId StartCoroutine(Routine routine);
    void StopCoroutine(RoutineId id);
    void StopAllCoroutines();

    // Lifecycle and physics callbacks; override what the behaviour needs. The per-frame ones
    // left as they are tell the world so, which then stops calling them.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() { idlePhases_ |= kIdleFixedUpdate; }
    virtual void Update() { idlePhases_ |= kIdleUpdate; }
    virtual void LateUpdate() { idlePhases_ |= kIdleLateUpdate; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}

    // The per-frame calls type T leaves as the base ones are known from the type itself, so the
    // frame never visits it there, started or not (AddComponent and the registry note them).
    template <class T>
    void NoteInheritedCalls() {
        if constexpr (requires {
                          requires std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
                      })
            idlePhases_ |= kIdleFixedUpdate;
        if constexpr (requires {
                          requires std::is_same_v<decltype(&T::Update), void (Component::*)()>;
                      })
            idlePhases_ |= kIdleUpdate;
        if constexpr (requires {
                          requires std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
                      })
            idlePhases_ |= kIdleLateUpdate;
    }

  private:
    friend class World;
    friend class GameObject;
    static constexpr std::uint8_t kIdleFixedUpdate = 1, kIdleUpdate = 2, kIdleLateUpdate = 4;
    GameObject* owner_ = nullptr;
    std::uint8_t idlePhases_ = 0;    // per-frame calls this component does not override
    bool presentationOnly_ = false;  // its per-frame work only feeds pictures and sound
    bool enabled_ = true;
    bool awoken_ = false;
    bool enabledState_ = false;  // OnEnable delivered and not yet OnDisable
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    std::size_t worldIndex_ = 0;  // slot in the world's component list
    std::vector<std::pair<std::string, std::function<void()>>> invokables_;
};

class GameObject {
  public:
    GameObject(World& world, std::string name);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    World& world() const { return world_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    bool pendingDestroy() const { return pendingDestroy_; }
    // Destroyed (its memory is freed at the end of the frame).
    bool destroyed() const { return dead_; }
    // 0 for objects kept across scene loads, otherwise the load number of their scene.
    int sceneId() const { return sceneId_; }
    // Path of names from the root, separated by '/'.
    std::string path() const;

    template <class T, class... Args>
    T& AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        component->template NoteInheritedCalls<T>();
        T& ref = *component;
        Attach(std::move(component));
        return ref;
    }
    Component& AddComponent(std::unique_ptr<Component> component) {
        Component& ref = *component;
        Attach(std::move(component));
        return ref;
    }

    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
        return out;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.children())
            if (auto* t = child->gameObject().GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) {
        std::vector<T*> out;
        CollectInChildren<T>(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() {
        for (Transform* t = &transform_; t; t = t->parent())
            if (auto* c = t->gameObject().GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class World;
    friend class Component;
    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) {
        if (!includeInactive && !activeInHierarchy()) return;
        for (auto* c : GetComponents<T>()) out.push_back(c);
        for (Transform* child : transform_.children())
            child->gameObject().CollectInChildren<T>(out, includeInactive);
    }
    void Attach(std::unique_ptr<Component> component);

    World& world_;
    Transform transform_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool pendingDestroy_ = false;
    bool dead_ = false;      // destroyed; freed when the world compacts at the end of the frame
    bool building_ = false;  // under construction by a scene or template; lifecycle waits
    int sceneId_ = 0;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return owner_->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInChildren(bool includeInactive) const {
    return owner_->GetComponentInChildren<T>(includeInactive);
}

}  // namespace engine
