/*
 * Keeps the live game objects and their components and drives them through a frame. Attaching,
 * activating or enabling a component leads through Awaken and EnableState into a queue of pending
 * starts, and only after FlushStarts has started it do the per-frame phases call it. Destruction
 * runs in two stages: objects and components are first flagged and their callbacks run, then
 * Compact frees the memory, so raw pointers in the lists stay valid in between. Builds are
 * bracketed by BeginBuild and EndBuild, and the lifecycle of what they made waits for
 * ActivateBuiltTree. Step fixes the order of all this within a frame.
 */
#include "platform/world.h"

#include <algorithm>
#include <atomic>
#include <exception>

#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"

namespace engine {

namespace {
// Not owned. The first world constructed claims it, MakeActive replaces it, and a world clears it
// on destruction only if it is still the one pointed to.
World* gActive = nullptr;

// A behaviour that throws is logged and the frame goes on.
template <class F>
void Guarded(Component& c, const char* what, F&& call) {
    // Only exceptions derived from std::exception stop here; anything else thrown passes on to the
    // caller.
    try {
        call();
    } catch (const std::exception& e) {
        Log().error("{} of '{}' on '{}' failed: {}", what, typeid(c).name(), c.gameObject().name(),
                    e.what());
    }
}
}  // namespace

std::size_t World::NewServiceSlot() {
    // One counter for the whole process. ServiceSlot<T> stores the result in a function static, so
    // a type has the same index in all worlds, and a world without that service has a null entry
    // or a shorter vector.
    static std::atomic<std::size_t> next{0};
    return next++;
}

World* World::Active() {
    return gActive;
}
void World::MakeActive() {
    gActive = this;
}

// scheduler_ is built from time_, so time_ must stay declared before it. The SceneManager receives
// this world before the members declared after scenes_ are constructed, so its constructor must
// not touch those.
World::World() : scheduler_(time_), scenes_(std::make_unique<SceneManager>(*this)) {
    // Takes a fresh number from the global counter. The cached answers of FindObjectOfType are
    // matched by world address and version, so a new world at a reused address must not repeat an
    // old version.
    StructureChanged();
    if (!gActive) gActive = this;
}

World::~World() {
    // Behaviours see OnDisable / OnDestroy while every service still exists.
    for (auto& o : objects_)
        if (!o->dead_ && !o->transform_.parent()) DestroyTree(*o);
    // The objects go before the services, so component destructors also run while the services
    // still exist.
    objects_.clear();
    components_.clear();
    fixedList_.clear();
    updateList_.clear();
    lateList_.clear();
    scenes_.reset();
    systems_.clear();
    // Drops just one of two references to each service. serviceOrder_ holds the other, and popping
    // it from the back destroys the services in reverse order of Provide; a service replaced by a
    // second Provide of its type lives until then too.
    services_.clear();
    while (!serviceOrder_.empty()) serviceOrder_.pop_back();
    if (gActive == this) gActive = nullptr;
}

// ---------------------------------------------------------------- objects

GameObject& World::CreateGameObject(std::string name, GameObject* parent) {
    // Held by pointer, so references handed out stay valid when objects_ grows and moves its
    // elements.
    objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
    GameObject& g = *objects_.back();
    if (buildDepth_ > 0) {
        g.building_ = true;
        g.sceneId_ = buildSceneId_;
    } else {
        g.sceneId_ = currentSceneId_;
    }
    if (parent) {
        // The parent's scene wins over both the build scene and the current one, so a child added
        // under a kept object (scene 0) is kept as well.
        g.sceneId_ = parent->sceneId_;
        g.transform_.SetParent(&parent->transform(), false);
    }
    return g;
}

void World::BeginBuild(int sceneId) {
    // Only the outermost build chooses the scene. BeginBuild(3) followed by a nested BeginBuild(5)
    // gives depth 2 and leaves buildSceneId_ at 3.
    if (buildDepth_++ == 0) buildSceneId_ = sceneId;
}

void World::EndBuild() {
    // Activates nothing: the caller checks building() afterwards and calls ActivateBuiltTree once
    // the outermost build has ended.
    if (buildDepth_ > 0) --buildDepth_;
}

// Works in two passes: copyTree duplicates objects and components and records each original with
// its copy in remap, then the references inside the copies are redirected.
GameObject& World::Instantiate(const GameObject& original, GameObject* parent) {
    const ComponentRegistry& registry = ComponentRegistry::Global();
    RefRemap remap;
    std::vector<std::pair<const Component*, Component*>> copies;
    BeginBuild(parent ? parent->sceneId_ : currentSceneId_);
    std::function<GameObject&(const GameObject&, GameObject*)> copyTree =
        [&](const GameObject& from, GameObject* into) -> GameObject& {
        GameObject& to = CreateGameObject(from.name_, into);
        to.tag_ = from.tag_;
        to.layer_ = from.layer_;
        to.activeSelf_ = from.activeSelf_;
        to.transform_.SetLocalPosition(from.transform_.localPosition());
        to.transform_.SetLocalRotation(from.transform_.localRotation());
        to.transform_.SetLocalScale(from.transform_.localScale());
        remap.objects[&from] = &to;
        for (auto& c : from.components_) {
            // Components already destroyed stay in the object's list until Compact, so they have
            // to be passed over here.
            if (c->destroyed_) continue;
            std::unique_ptr<Component> copy = registry.Clone(*c);
            if (!copy) {
                const Component& original = *c;
                Log().warn("'{}' on '{}' cannot be copied; the copy goes without it",
                           typeid(original).name(), from.name_);
                continue;
            }
            copy->enabled_ = c->enabled_;
            // The new object is still building, so attaching the component runs neither Awake nor
            // OnEnable on it yet.
            Component& added = to.AddComponent(std::move(copy));
            remap.components[c.get()] = &added;
            copies.emplace_back(c.get(), &added);
        }
        for (Transform* child : from.transform_.children())
            if (!child->gameObject().dead_) copyTree(child->gameObject(), &to);
        return to;
    };
    GameObject& root = copyTree(original, parent);
    // Waits until the whole tree is copied: a component on the root may refer to one on a child,
    // whose copy did not exist when the root was handled.
    for (auto& [from, to] : copies)
        if (const ComponentType* type = registry.Find(std::type_index(typeid(*to))))
            type->remap(*to, remap);
    EndBuild();
    // Inside an enclosing build the tree stays dormant, and whoever opened that build activates
    // it.
    if (!building()) ActivateBuiltTree(root);
    return root;
}

GameObject& World::Instantiate(const GameObject& original, const Vec3& position,
                               const Quat& rotation, GameObject* parent) {
    // Placed before activation, so Awake already sees the final pose.
    BeginBuild(parent ? parent->sceneId_ : currentSceneId_);
    // The build opened above keeps building() true when the inner call ends its own (depth 1, 2,
    // then 1 again), so the inner call does not activate the copy before it has been placed.
    GameObject& copy = Instantiate(original, parent);
    copy.transform().SetPosition(position);
    copy.transform().SetRotation(rotation);
    EndBuild();
    if (!building()) ActivateBuiltTree(copy);
    return copy;
}

GameObject* World::Instantiate(const Prefab& prefab, GameObject* parent) {
    if (!prefab.build) return nullptr;
    BeginBuild(parent ? parent->sceneId_ : currentSceneId_);
    GameObject* root = nullptr;
    try {
        root = prefab.build(*this, parent);
    } catch (const std::exception& e) {
        Log().error("template '{}' could not be built: {}", prefab.name, e.what());
    }
    // Reached after a caught exception too, so the build depth stays balanced. root is then still
    // null and nothing is activated.
    EndBuild();
    if (root && !building()) ActivateBuiltTree(*root);
    return root;
}

void World::Destroy(GameObject& object, float delay) {
    if (object.pendingDestroy_ || object.dead_) return;
    if (delay > 0) {
        // Due in scaled game time: at time 10 a delay of 2.5 gives 12.5, and a time scale of 0
        // holds it back. The object is not marked pending, so lookups still find it until then.
        delayedDestroys_.push_back({&object, time_.time + delay});
        return;
    }
    object.pendingDestroy_ = true;
    pendingDestroyObjects_.push_back(&object);
}

void World::Destroy(Component& component) {
    if (component.destroyed_) return;
    // The component is not marked here, so it can be queued twice; ProcessDestroys skips the
    // second entry because destroyed_ is set by then.
    pendingDestroyComponents_.push_back(&component);
}

void World::DontDestroyOnLoad(GameObject& object) {
    std::function<void(GameObject&)> keep = [&](GameObject& g) {
        // Scene 0 is the id that DestroySceneObjects leaves alone.
        g.sceneId_ = 0;
        for (Transform* c : g.transform_.children()) keep(c->gameObject());
    };
    // Starts from the root because DestroySceneObjects judges a tree by its root alone; marking
    // just a child would not save it.
    keep(object.transform_.root().gameObject());
}

// Objects queued for the end of the frame are still alive but already hidden from lookups.
static bool Findable(const GameObject& g) {
    return !g.destroyed() && !g.pendingDestroy();
}

// Scans in creation order, which Compact preserves, so the oldest match wins when names repeat.
GameObject* World::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (Findable(*o) && !o->building_ && o->name_ == name && o->activeInHierarchy())
            return o.get();
    return nullptr;
}

GameObject* World::FindIncludingInactive(std::string_view name) const {
    for (auto& o : objects_)
        if (Findable(*o) && !o->building_ && o->name_ == name) return o.get();
    return nullptr;
}

GameObject* World::FindByPath(std::string_view path) const {
    // "HUD/Accelerometer" splits at 3 into the root name "HUD" and the rest "Accelerometer".
    // Without a slash, find gives npos and substr(0, npos) is the whole path.
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (auto& o : objects_) {
        if (!Findable(*o) || o->building_ || o->transform_.parent() || o->name_ != first) continue;
        // Must come before the next test: npos + 1 wraps to 0 and would search for the full path
        // below the root.
        if (slash == std::string_view::npos) return o.get();
        if (Transform* t = o->transform_.Find(path.substr(slash + 1))) return &t->gameObject();
    }
    return nullptr;
}

GameObject* World::FindWithTag(std::string_view tag) const {
    for (auto& o : objects_)
        if (Findable(*o) && !o->building_ && o->tag_ == tag && o->activeInHierarchy())
            return o.get();
    return nullptr;
}

std::vector<GameObject*> World::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (Findable(*o) && !o->building_ && o->tag_ == tag && o->activeInHierarchy())
            out.push_back(o.get());
    return out;
}

std::vector<GameObject*> World::roots() const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (Findable(*o) && !o->building_ && !o->transform_.parent()) out.push_back(o.get());
    return out;
}

std::vector<GameObject*> World::BuildingRoots(int sceneId) const {
    std::vector<GameObject*> out;
    for (auto& o : objects_)
        if (!o->dead_ && o->building_ && o->sceneId_ == sceneId && !o->transform_.parent())
            out.push_back(o.get());
    return out;
}

std::size_t World::componentCount() const {
    // Destroyed components leave null entries until Compact, so the vector's size would count too
    // many.
    return static_cast<std::size_t>(
        std::count_if(components_.begin(), components_.end(), [](Component* c) { return c; }));
}

// ---------------------------------------------------------------- lifecycle

void World::OnAttached(Component& c) {
    StructureChanged();
    // Remembers the slot so that destruction can null it directly without a search. Compact must
    // update it whenever it moves an entry.
    c.worldIndex_ = components_.size();
    components_.push_back(&c);
    if (!presentationTypes_.empty())
        c.presentationOnly_ = presentationTypes_.count(std::type_index(typeid(c))) != 0;
    // Listed even if inactive or not started yet; RunPhase checks those states at each call, so
    // activation never has to touch the lists.
    ListPerFrame(c);
    GameObject& g = c.gameObject();
    // These get their Awake later, from ActivateBuiltTree or from OnActiveChanged.
    if (g.building_ || !g.activeInHierarchy()) return;
    Awaken(c);
    // Both flags are tested after Awake because Awake may have disabled the component.
    if (c.enabled_ && !c.destroyed_) EnableState(c, true);
}

void World::Awaken(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    // Set before the call, so neither a nested activation nor an Awake that throws leads to a
    // second one.
    c.awoken_ = true;
    Guarded(c, "Awake", [&] { c.Awake(); });
}

void World::EnableState(Component& c, bool on) {
    // enabledState_ is what the component was last told, while enabled_ is what was asked for.
    // Comparing with it keeps OnEnable and OnDisable strictly alternating.
    if (on == c.enabledState_) return;
    c.enabledState_ = on;
    if (on) {
        Guarded(c, "OnEnable", [&] { c.OnEnable(); });
        // enabledState_ is read again because OnEnable may have switched the component off.
        // startQueued_ prevents a second entry when it is toggled before its Start.
        if (!c.started_ && !c.startQueued_ && c.enabledState_) {
            c.startQueued_ = true;
            pendingStarts_.push_back(&c);
        }
    } else {
        Guarded(c, "OnDisable", [&] { c.OnDisable(); });
    }
    for (System* s : systems_) s->OnComponentEnabled(&c, on);
}

void World::OnEnabledChanged(Component& c) {
    StructureChanged();
    GameObject& g = c.gameObject();
    if (g.building_ || c.destroyed_) return;
    if (c.enabled_ && g.activeInHierarchy()) {
        Awaken(c);
        EnableState(c, true);
    } else {
        // Also reached when a component is enabled on an inactive object; it is off already, so
        // EnableState returns at once.
        EnableState(c, false);
    }
}

void World::Deliver(GameObject& object, bool activate) {
    // Children that are inactive themselves are not reached by a change above them.
    if (!object.activeSelf_ || object.building_ || object.dead_) return;
    // Components may be added by these calls: walk by index.
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (c.destroyed_) continue;
        if (activate) {
            Awaken(c);
            // Awake may have deactivated this object or one above it, so the activity is looked up
            // afresh for each component.
            if (c.enabled_ && object.activeInHierarchy()) EnableState(c, true);
        } else {
            EnableState(c, false);
            scheduler_.StopAll(&c);  // routines end with their object's activity
        }
    }
    const auto children = object.transform_.children();  // copy: callbacks may re-parent
    for (Transform* child : children) Deliver(child->gameObject(), activate);
}

void World::OnActiveChanged(GameObject& object, bool wasActive) {
    StructureChanged();
    if (object.building_) return;
    const bool now = object.activeInHierarchy();
    // Toggling a child below an inactive parent changes nothing in effect: it was inactive and
    // still is, so no callbacks run.
    if (now == wasActive) return;
    if (now) {
        Deliver(object, true);
    } else {
        // Deliver skips objects that are inactive themselves; the object just deactivated is
        // the root of the change, so walk it directly.
        const bool self = object.activeSelf_;
        object.activeSelf_ = true;
        Deliver(object, false);
        object.activeSelf_ = self;
    }
}

void World::ActivateBuiltTree(GameObject& root) {
    StructureChanged();
    std::vector<GameObject*> tree;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        tree.push_back(&g);
        for (Transform* c : g.transform_.children()) collect(c->gameObject());
    };
    collect(root);
    // Cleared for the whole tree before the first Awake, since Deliver skips objects still
    // building and lookups from Awake would miss siblings.
    for (GameObject* g : tree) g->building_ = false;
    // Under an inactive parent nothing is called now; the Awakes follow when OnActiveChanged
    // reaches the tree.
    if (root.activeInHierarchy()) Deliver(root, true);
}

void World::FlushStarts() {
    while (!pendingStarts_.empty()) {
        std::vector<Component*> batch;
        // Start may activate more components, which go into the emptied queue and are taken by the
        // next round, so batch never changes while it is walked.
        batch.swap(pendingStarts_);
        for (Component* c : batch) {
            // Cleared before the checks, so a component disabled while waiting can be queued again
            // when it is next enabled.
            c->startQueued_ = false;
            if (c->destroyed_ || c->started_ || !c->enabledState_) continue;
            c->started_ = true;
            Guarded(*c, "Start", [&] { c->Start(); });
        }
    }
}

// ---------------------------------------------------------------- per-frame calls

bool World::CalledPerFrame(const Component& c, std::uint8_t phase) const {
    // An idle bit takes a component out of that phase only. Presentation-only components drop out
    // of all three while nothing is presented.
    return !c.destroyed_ && !(c.idlePhases_ & phase) && (presenting_ || !c.presentationOnly_);
}

void World::ListPerFrame(Component& c) {
    if (CalledPerFrame(c, Component::kIdleFixedUpdate)) fixedList_.push_back(&c);
    if (CalledPerFrame(c, Component::kIdleUpdate)) updateList_.push_back(&c);
    if (CalledPerFrame(c, Component::kIdleLateUpdate)) lateList_.push_back(&c);
}

void World::RebuildPerFrameLists() {
    fixedList_.clear();
    updateList_.clear();
    lateList_.clear();
    for (Component* c : components_)
        if (c) ListPerFrame(*c);
}

// Drops what is destroyed (before its memory goes) and what turned out to have nothing to do.
void World::PrunePerFrameLists() {
    auto prune = [&](std::vector<Component*>& list, std::uint8_t phase) {
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](Component* c) { return !CalledPerFrame(*c, phase); }),
                   list.end());
    };
    prune(fixedList_, Component::kIdleFixedUpdate);
    prune(updateList_, Component::kIdleUpdate);
    prune(lateList_, Component::kIdleLateUpdate);
}

void World::SetPresenting(bool presenting) {
    if (presenting == presenting_) return;
    presenting_ = presenting;
    // Rebuilt from components_ rather than patched, which puts returning components back in their
    // creation order.
    RebuildPerFrameLists();
}

void World::MarkPresentationOnly(std::type_index type) {
    presentationTypes_.insert(type);
    // Matches the exact type, not classes derived from it. Components attached later get the flag
    // in OnAttached.
    for (Component* c : components_)
        if (c && std::type_index(typeid(*c)) == type) c->presentationOnly_ = true;
    // While presenting, the flag does not affect CalledPerFrame, so the lists are still right.
    if (!presenting_) RebuildPerFrameLists();
}

// By index: components added meanwhile join the list (they are not started yet). A component
// whose base call reports it idle is dropped after the loop.
template <class F>
void World::RunPhase(std::vector<Component*>& list, std::uint8_t phase, const char* what,
                     F&& call) {
    bool idle = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        Component* c = list[i];
        // Disabled components are skipped but stay listed, so enabling them again needs no change
        // to the list.
        if (c->destroyed_ || !c->started_ || !c->enabledState_) continue;
        Guarded(*c, what, [&] { call(*c); });
        idle |= (c->idlePhases_ & phase) != 0;
    }
    // Erasing inside the loop would shift the next component into the current index and cost it
    // its call this frame.
    if (idle)
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](Component* c) { return (c->idlePhases_ & phase) != 0; }),
                   list.end());
}

void World::RunFixedUpdate() {
    RunPhase(fixedList_, Component::kIdleFixedUpdate, "FixedUpdate",
             [](Component& c) { c.FixedUpdate(); });
}

void World::RunUpdate() {
    RunPhase(updateList_, Component::kIdleUpdate, "Update", [](Component& c) { c.Update(); });
}

void World::RunLateUpdate() {
    RunPhase(lateList_, Component::kIdleLateUpdate, "LateUpdate",
             [](Component& c) { c.LateUpdate(); });
}

// ---------------------------------------------------------------- destruction

void World::DestroyTree(GameObject& object) {
    StructureChanged();
    std::vector<GameObject*> tree;
    std::function<void(GameObject&)> collect = [&](GameObject& g) {
        if (g.dead_) return;
        tree.push_back(&g);
        for (Transform* c : g.transform_.children()) collect(c->gameObject());
    };
    collect(object);
    for (GameObject* g : tree) g->dead_ = true;  // nothing below is found any more
    // The whole tree gets OnDisable before any OnDestroy runs.
    for (GameObject* g : tree)
        for (auto& c : g->components_)
            if (!c->destroyed_) EnableState(*c, false);
    for (GameObject* g : tree)
        for (auto& c : g->components_) {
            if (c->destroyed_) continue;
            // A component that never had Awake, such as one on an object that was never active,
            // gets no OnDestroy either.
            if (c->awoken_) Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
            c->destroyed_ = true;
            scheduler_.ForgetOwner(c.get());
            for (System* s : systems_) s->OnComponentDestroyed(c.get());
            // Only the slot is emptied; the component's memory remains until Compact.
            components_[c->worldIndex_] = nullptr;
        }
    // Only the top of the tree is unlinked, as its parent survives and must not keep a pointer to
    // it. Links within the dead tree stay until Compact.
    if (Transform* p = object.transform_.parent()) {
        auto& siblings = p->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), &object.transform_),
                       siblings.end());
        object.transform_.parent_ = nullptr;
    }
    needsCompact_ = true;
}

void World::DestroyImmediate(GameObject& object) {
    // The callbacks run right away, but the object itself is freed only by the next Compact.
    if (!object.dead_) DestroyTree(object);
}

void World::ProcessDestroys() {
    // OnDestroy may destroy more; repeat until nothing is left.
    while (!pendingDestroyComponents_.empty() || !pendingDestroyObjects_.empty()) {
        std::vector<Component*> comps;
        // Swapped out so that callbacks can queue more destruction without disturbing the loop;
        // the outer while picks it up.
        comps.swap(pendingDestroyComponents_);
        for (Component* c : comps) {
            if (c->destroyed_) continue;
            EnableState(*c, false);
            if (c->awoken_) Guarded(*c, "OnDestroy", [&] { c->OnDestroy(); });
            c->destroyed_ = true;
            scheduler_.ForgetOwner(c);
            for (System* s : systems_) s->OnComponentDestroyed(c);
            components_[c->worldIndex_] = nullptr;
            needsCompact_ = true;
            StructureChanged();
        }
        std::vector<GameObject*> objs;
        objs.swap(pendingDestroyObjects_);
        for (GameObject* g : objs)
            if (!g->dead_) DestroyTree(*g);
    }
}

void World::DestroySceneObjects() {
    // Leaves out scene 0, which is kept, and objects still building, so a scene under construction
    // survives the removal of the old one.
    for (auto& o : objects_)
        if (!o->dead_ && o->sceneId_ != 0 && !o->building_ && !o->transform_.parent())
            DestroyTree(*o);
    // Must precede Compact, which frees the objects these entries point to.
    delayedDestroys_.erase(std::remove_if(delayedDestroys_.begin(), delayedDestroys_.end(),
                                          [](const DelayedDestroy& d) { return d.object->dead_; }),
                           delayedDestroys_.end());
    Compact();
}

void World::Compact() {
    if (!needsCompact_) return;
    needsCompact_ = false;
    // This and the cleanup of pendingStarts_ read the components' flags, so both must run before
    // any component is freed below.
    PrunePerFrameLists();
    pendingStarts_.erase(std::remove_if(pendingStarts_.begin(), pendingStarts_.end(),
                                        [](Component* c) { return c->destroyed_; }),
                         pendingStarts_.end());
    // Closes the gaps in place: [A, null, C] becomes [A, C], with C's worldIndex_ going from 2 to
    // 1.
    std::size_t w = 0;
    for (std::size_t i = 0; i < components_.size(); ++i)
        if (Component* c = components_[i]) {
            c->worldIndex_ = w;
            components_[w++] = c;
        }
    components_.resize(w);
    for (auto& o : objects_) {
        if (o->dead_) continue;
        auto& cs = o->components_;
        cs.erase(std::remove_if(cs.begin(), cs.end(), [](auto& c) { return c->destroyed_; }),
                 cs.end());
    }
    // Dead objects go last: their children's transforms point at each other until then.
    std::vector<std::unique_ptr<GameObject>> dead;
    // Stable, so the survivors keep the creation order in which Find and roots walk them.
    auto it = std::stable_partition(objects_.begin(), objects_.end(),
                                    [](const std::unique_ptr<GameObject>& o) { return !o->dead_; });
    std::move(it, objects_.end(), std::back_inserter(dead));
    objects_.erase(it, objects_.end());
    for (auto& d : dead) d->transform_.children_.clear();
    dead.clear();
}

// ---------------------------------------------------------------- frame

void World::AddSystem(System* system) {
    systems_.push_back(system);
    // Stable, so systems of equal order run in the order they were added.
    std::stable_sort(systems_.begin(), systems_.end(),
                     [](System* a, System* b) { return a->order() < b->order(); });
}

void World::RemoveSystem(System* system) {
    systems_.erase(std::remove(systems_.begin(), systems_.end(), system), systems_.end());
}

void World::Step(double realSeconds) {
    Time& t = time_;
    // With a cap of 0.1, a frame of 0.5 s counts as 0.1, and a time scale of 0.5 then gives a
    // deltaTime of 0.05. Negative input becomes 0.
    t.unscaledDeltaTime =
        static_cast<float>(std::clamp(realSeconds, 0.0, static_cast<double>(t.maximumDeltaTime)));
    t.deltaTime = t.unscaledDeltaTime * t.timeScale;
    t.unscaledTime += t.unscaledDeltaTime;
    t.time += t.deltaTime;

    // What came in since the last frame starts before this frame's presses and keys reach the
    // pages: a page its scene hides at start never takes one.
    FlushStarts();
    for (System* s : systems_) s->BeginFrame(*this);
    FlushStarts();

    // The remainder carries over: with a fixed step of 0.02, a deltaTime of 0.05 runs two steps
    // and leaves 0.01 for the next frame.
    accumulator_ += t.deltaTime;
    int steps = 0;
    const double step = t.fixedDeltaTime;
    // The small tolerance lets a step run when rounding has left the sum just short of a full one.
    while (accumulator_ >= step - 1e-9) {
        if (steps == t.maxFixedStepsPerFrame) {
            accumulator_ = 0;  // too far behind: drop the rest rather than spiral
            break;
        }
        // Code that reads deltaTime during the fixed phase must see the fixed step; the frame's
        // own value is put back after each step.
        const float frameDelta = t.deltaTime;
        t.inFixedStep = true;
        t.deltaTime = t.fixedDeltaTime;
        t.fixedTime += step;
        RunFixedUpdate();
        for (System* s : systems_) s->FixedStep(*this, t.fixedDeltaTime);
        FlushStarts();
        t.deltaTime = frameDelta;
        t.inFixedStep = false;
        accumulator_ -= step;
        ++steps;
    }

    FlushStarts();
    RunUpdate();
    scheduler_.Tick();
    for (System* s : systems_) s->AfterUpdate(*this);
    // Components activated during Update or by routines get their Start here, so they can receive
    // LateUpdate in this same frame, before their first Update.
    FlushStarts();
    RunLateUpdate();
    for (System* s : systems_) s->AfterLateUpdate(*this);

    // The index advances only when nothing is erased, as the next entry moves into the freed
    // place.
    for (std::size_t i = 0; i < delayedDestroys_.size();) {
        if (t.time >= delayedDestroys_[i].at) {
            GameObject* g = delayedDestroys_[i].object;
            delayedDestroys_.erase(delayedDestroys_.begin() + static_cast<long>(i));
            // Without a delay this only queues the object; ProcessDestroys below finishes it in
            // the same frame.
            Destroy(*g);
        } else {
            ++i;
        }
    }
    ProcessDestroys();
    Compact();
    // Runs after Compact, so the frame's destroyed objects are already freed when the scene
    // manager takes its turn.
    scenes_->EndOfFrame();
    for (System* s : systems_) s->EndFrame(*this);
    ++t.frameCount;
}

}  // namespace engine
