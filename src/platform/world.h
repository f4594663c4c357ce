// The world: every live game object, the frame that runs their components, and the services
// (physics, input, UI, tweens, renderer, audio, preferences) that the frame calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/object.h"
#include "platform/scheduler.h"
#include "platform/time.h"

namespace engine {

class SceneManager;
struct Prefab;

// A service that takes part in the frame. Lower `order` runs first within a phase.
class System {
  public:
    virtual ~System() = default;
    virtual int order() const { return 0; }
    virtual void BeginFrame(World&) {}        // after the clock, before any component
    virtual void FixedStep(World&, float) {}  // after FixedUpdate of every component
    virtual void AfterUpdate(World&) {}       // after Update, timed calls and routines
    virtual void AfterLateUpdate(World&) {}   // UI, cameras' consumers, rendering, audio
    virtual void EndFrame(World&) {}          // after deferred destruction
    virtual void OnComponentDestroyed(Component*) {}
    virtual void OnComponentEnabled(Component*, bool /*enabled*/) {}
};

class World {
  public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // The world of the running game; components reach it through world(), static lookups
    // (an `Instance` of a scene component) through here.
    static World* Active();
    void MakeActive();

    // ----- objects
    GameObject& CreateGameObject(std::string name, GameObject* parent = nullptr);
    // Deep copy of a live object tree (components copied through the registry); references
    // inside the tree point into the copy.
    GameObject& Instantiate(const GameObject& original, GameObject* parent = nullptr);
    GameObject& Instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            GameObject* parent = nullptr);
    // Builds a template; nullptr and a log line when it fails.
    GameObject* Instantiate(const Prefab& prefab, GameObject* parent = nullptr);
    // Destruction happens at the end of the frame (or after `delay` game seconds).
    void Destroy(GameObject& object, float delay = 0);
    void Destroy(Component& component);
    void DontDestroyOnLoad(GameObject& object);

    // Active objects only, like a player sees them.
    GameObject* Find(std::string_view name) const;
    // Path from a root: "HUD/Accelerometer"; inactive objects are found too.
    GameObject* FindByPath(std::string_view path) const;
    GameObject* FindIncludingInactive(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    // The answer is kept until objects or components change anywhere: the game asks for the
    // same singletons every frame.
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        struct Answer {
            const World* world = nullptr;
            std::uint64_t version = 0;
            T* found = nullptr;
        };
        static thread_local Answer answers[2];
        Answer& a = answers[includeInactive ? 1 : 0];
        if (a.world == this && a.version == structureVersion_) return a.found;
        T* found = nullptr;
        for (Component* c : components_)
            if (c && !c->destroyed_ && !c->gameObject().building_ &&
                (includeInactive || c->gameObject().activeInHierarchy()))
                if (auto* t = dynamic_cast<T*>(c)) {
                    found = t;
                    break;
                }
        a = Answer{this, structureVersion_, found};
        return found;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        struct Answer {
            const World* world = nullptr;
            std::uint64_t version = 0;
            std::vector<T*> found;
        };
        static thread_local Answer answers[2];
        Answer& a = answers[includeInactive ? 1 : 0];
        if (a.world == this && a.version == structureVersion_) return a.found;
        std::vector<T*> out;
        for (Component* c : components_)
            if (c && !c->destroyed_ && !c->gameObject().building_ &&
                (includeInactive || c->gameObject().activeInHierarchy()))
                if (auto* t = dynamic_cast<T*>(c)) out.push_back(t);
        a.world = this;
        a.version = structureVersion_;
        a.found = out;
        return out;
    }
    std::vector<GameObject*> roots() const;
    // Changes whenever an object or component of any world is added, removed, activated,
    // deactivated, enabled or disabled; never repeats.
    std::uint64_t structureVersion() const { return structureVersion_; }
    void StructureChanged() { structureVersion_ = ++gStructureVersion; }
    std::size_t objectCount() const { return objects_.size(); }
    std::size_t componentCount() const;

    // ----- frame
    // One frame of `realSeconds` (before time scale and cap): fixed steps, Update, timed
    // calls and routines, LateUpdate, systems, deferred destruction, scene changes.
    void Step(double realSeconds);
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Scheduler& scheduler() { return scheduler_; }
    SceneManager& scenes() { return *scenes_; }
    bool quitRequested() const { return quitRequested_; }
    void RequestQuit() { quitRequested_ = true; }

    // ----- services
    template <class T>
    T& Provide(std::unique_ptr<T> service) {
        T& ref = *service;
        if constexpr (std::is_base_of_v<System, T>) AddSystem(&ref);
        std::shared_ptr<void> held(std::move(service));
        const std::size_t slot = ServiceSlot<T>();
        if (slot >= services_.size()) services_.resize(slot + 1);
        services_[slot] = held;
        serviceOrder_.push_back(std::move(held));
        return ref;
    }
    // An index, not a lookup by type name: components ask for services every frame.
    template <class T>
    T* Get() const {
        const std::size_t slot = ServiceSlot<T>();
        return slot < services_.size() ? static_cast<T*>(services_[slot].get()) : nullptr;
    }
    void AddSystem(System* system);
    void RemoveSystem(System* system);

    // ----- presentation
    // False when nothing is drawn or heard (a headless run): components of the types marked
    // presentation-only then get no FixedUpdate, Update or LateUpdate, as what they do per
    // frame only feeds pictures and sound. True for a new world.
    bool presenting() const { return presenting_; }
    void SetPresenting(bool presenting);
    template <class T>
    void MarkPresentationOnly() {
        MarkPresentationOnly(std::type_index(typeid(T)));
    }
    void MarkPresentationOnly(std::type_index type);
    // Components the frame calls in a phase (tests and tools).
    std::size_t perFrameCount() const {
        return fixedList_.size() + updateList_.size() + lateList_.size();
    }

    // ----- used by GameObject and Component
    void OnAttached(Component& component);
    void OnActiveChanged(GameObject& object, bool wasActive);
    void OnEnabledChanged(Component& component);
    // While building (a scene or a template), new objects wait for their lifecycle until
    // ActivateBuiltTree runs Awake / OnEnable for the whole tree in build order.
    void BeginBuild(int sceneId);
    void EndBuild();
    bool building() const { return buildDepth_ > 0; }
    void ActivateBuiltTree(GameObject& root);
    int NewSceneId() { return nextSceneId_++; }
    int currentSceneId() const { return currentSceneId_; }
    void SetCurrentSceneId(int id) { currentSceneId_ = id; }
    // Destroys at once every object of the scene (not kept ones); used by scene loading.
    void DestroySceneObjects();
    void DestroyImmediate(GameObject& object);
    // Roots still under construction for a scene (what a scene build has made so far).
    std::vector<GameObject*> BuildingRoots(int sceneId) const;

  private:
    static std::size_t NewServiceSlot();
    template <class T>
    static std::size_t ServiceSlot() {
        static const std::size_t slot = NewServiceSlot();
        return slot;
    }
    bool CalledPerFrame(const Component& c, std::uint8_t phase) const;
    void ListPerFrame(Component& c);  // appended to the lists of the phases that call it
    void RebuildPerFrameLists();
    void PrunePerFrameLists();
    template <class F>
    void RunPhase(std::vector<Component*>& list, std::uint8_t phase, const char* what, F&& call);
    void Deliver(GameObject& object, bool activate);
    void Awaken(Component& c);
    void EnableState(Component& c, bool on);
    void FlushStarts();
    void RunFixedUpdate();
    void RunUpdate();
    void RunLateUpdate();
    void ProcessDestroys();
    void DestroyTree(GameObject& object);
    void Compact();

    Time time_;
    Scheduler scheduler_;
    std::unique_ptr<SceneManager> scenes_;
    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<Component*> components_;  // creation order; null once destroyed
    std::vector<Component*> pendingStarts_;
    std::vector<GameObject*> pendingDestroyObjects_;
    std::vector<Component*> pendingDestroyComponents_;
    struct DelayedDestroy {
        GameObject* object;
        double at;
    };
    std::vector<DelayedDestroy> delayedDestroys_;
    // What each per-frame phase calls, in creation order: components that override it and,
    // while nothing is presented, are not presentation-only.
    std::vector<Component*> fixedList_, updateList_, lateList_;
    std::unordered_set<std::type_index> presentationTypes_;
    bool presenting_ = true;
    std::vector<System*> systems_;
    std::vector<std::shared_ptr<void>> services_;  // by ServiceSlot
    double accumulator_ = 0;
    int currentSceneId_ = 1;
    int nextSceneId_ = 2;
    int buildDepth_ = 0;
    int buildSceneId_ = 0;
    std::vector<std::shared_ptr<void>> serviceOrder_;  // destroyed in reverse
    bool quitRequested_ = false;
    bool needsCompact_ = false;
    std::uint64_t structureVersion_ = 0;
    static inline std::uint64_t gStructureVersion = 0;
};

}  // namespace engine
