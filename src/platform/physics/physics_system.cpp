/*
 * Runs the fixed physics step and answers ray and overlap queries, using Bullet for collision and
 * for bodies that are not on rails. Each registered collider has a proxy object that only detects;
 * a free body has a second, compound shape that does the pushing. FixedStep moves trains, settles
 * which bodies are free, copies transforms into the proxies, simulates the free bodies and copies
 * again, then compares the touching pairs with those of the last step. The differences become
 * enter and exit callbacks, sent after the comparison because handlers may change the pairs. Ids
 * given in order of arrival fix the order of pairs and of query results.
 */
#include "platform/physics/physics_system.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/log.h"
#include "platform/physics/physics_internal.h"
#include "platform/registry.h"

namespace engine {

namespace {

// Surfaces closer than this touch (m); Bullet keeps contact points a little apart as well.
constexpr btScalar kTouch = 0.0f;
// A moving collider is swept through the step when it moves more than this share of its own
// thinnest width; below that no volume can lie wholly between two of its places.
constexpr float kSweepShare = 0.5f;

using PairKey = std::pair<std::uint64_t, std::uint64_t>;

// User pointers are stored as ProxyTag pointers and must be read back as the same type; the kind
// then tells which derived type may be cast to. An object without a user pointer gives null.
ProxyTag* TagOf(const btCollisionObject* o) {
    return static_cast<ProxyTag*>(o->getUserPointer());
}
ProxyTag* TagOf(const btBroadphaseProxy* p) {
    return TagOf(static_cast<const btCollisionObject*>(p->m_clientObject));
}
ColliderProxy* AsCollider(ProxyTag* t) {
    return t && t->kind == ProxyKind::Collider ? static_cast<ColliderProxy*>(t) : nullptr;
}

// Pairs that can never matter: two volumes without bodies, one body's own volumes, the bodies of
// one consist, and a free body's pushing shape against volumes that only report.
bool ColliderPairAllowed(const ColliderProxy& a, const ColliderProxy& b) {
    if (!a.role.body && !b.role.body) return false;
    if (a.role.body == b.role.body) return false;
    // The null test matters: two bodies that ride no train both have a null consist and would
    // otherwise count as coupled.
    if (a.role.consist && a.role.consist == b.role.consist) return false;
    return true;
}

// Bullet consults this when it forms a pair, not on each step. A volume whose role changes
// therefore has to be taken out and added again, which Readd does.
struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        ProxyTag* a = TagOf(p0);
        ProxyTag* b = TagOf(p1);
        if (!a || !b) return false;
        if (a->kind == ProxyKind::Collider && b->kind == ProxyKind::Collider)
            return ColliderPairAllowed(*static_cast<ColliderProxy*>(a),
                                       *static_cast<ColliderProxy*>(b));
        if (a->kind == ProxyKind::FreeBody && b->kind == ProxyKind::FreeBody) return true;
        const auto* f = static_cast<FreeBody*>(a->kind == ProxyKind::FreeBody ? a : b);
        const auto* c = static_cast<ColliderProxy*>(a->kind == ProxyKind::Collider ? a : b);
        // A free body is pushed by solid volumes that are not carried by a free body. Two free
        // bodies meet through their own compound shapes instead, so the contact is not solved
        // twice.
        return !c->role.trigger && !c->role.free && c->role.body != f->body;
    }
};

// Reports only when one side can move: triggers need a body, contacts a body that is not kinematic.
bool Eligible(const ColliderProxy& a, const ColliderProxy& b) {
    if (a.role.trigger || b.role.trigger) return a.role.body || b.role.body;
    auto dynamic = [](const Rigidbody* r) { return r && !r->isKinematic(); };
    return dynamic(a.role.body) || dynamic(b.role.body);
}

struct Touch {
    Collider* a = nullptr;  // the lower id
    Collider* b = nullptr;
    Rigidbody* bodyA = nullptr;
    Rigidbody* bodyB = nullptr;
    bool trigger = false;
    // Set just before the enter callbacks go out. A pair that ends sooner gets no exit, so exits
    // stay matched with enters.
    bool entered = false;
    std::vector<ContactPoint> contacts;  // normals from b toward a
};

// Cross is a volume passed completely within one step: it is sent as an enter followed at once by
// an exit, and the pair is not stored.
enum class EventKind { Exit, Enter, Cross };
struct Event {
    EventKind kind;
    PairKey key;
    Touch touch;
};

// A handler that throws a standard exception is logged and the remaining receivers still get their
// call.
template <class F>
void Guarded(Component& c, const char* what, F&& call) {
    try {
        call();
    } catch (const std::exception& e) {
        Log().error("{} of '{}' on '{}' failed: {}", what, typeid(c).name(), c.gameObject().name(),
                    e.what());
    }
}

// FNV-1a hashing: each byte is mixed in by xor and then a multiplication, so the order of the
// values matters as well as their content.
void Mix(std::uint64_t& h, const void* data, size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
}
// Hashes the raw bytes, so a type passed here must have no padding. Zero and negative zero count
// as different.
template <class T>
void Mix(std::uint64_t& h, const T& value) {
    Mix(h, &value, sizeof value);
}

// Bullet's default pools hold 4096 contact manifolds and collision algorithms (megabytes); a
// level meets a few dozen at once, and Bullet allocates beyond a full pool anyway.
btDefaultCollisionConstructionInfo CollisionPools() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 256;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
    return info;
}

}  // namespace

// Collider names this struct as a friend. Proxy returns a reference so that the code below can set
// the link as well as read it.
struct PhysicsAccess {
    static ColliderProxy*& Proxy(Collider& c) { return c.proxy_; }
    static const Vec3& Size(const BoxCollider& c) { return c.size(); }
};

struct PhysicsSystem::Impl {
    explicit Impl(PhysicsSystem& s)
        : system(s),
          config(CollisionPools()),
          dispatcher(&config),
          world(&dispatcher, &broadphase, &solver, &config) {
        world.getPairCache()->setOverlapFilterCallback(&filter);
        // Bullet then refreshes the bounds of active objects only; Sync updates those of still
        // volumes itself when they move.
        world.setForceUpdateAllAabbs(false);
    }
    ~Impl() {
        for (auto& fb : free) world.removeRigidBody(fb->rigid.get());
        // Colliders can outlive the system. With the link cleared, their destructors do not call
        // back into it.
        for (auto& p : colliders) {
            if (p->inWorld) world.removeCollisionObject(&p->object);
            PhysicsAccess::Proxy(*p->collider) = nullptr;
        }
        // The transforms hold addresses of counters that are about to be freed.
        for (auto& [transform, watch] : watches) transform->SetChangeCounter(nullptr);
    }

    // A counter per transform with volumes, raised when it moves: still volumes are passed
    // over each step without reading their transforms.
    struct Watch {
        // The transform writes to this count through its address, so the Watch has an allocation
        // of its own and stays until the last volume on that transform is removed.
        std::uint64_t changes = 0;
        int users = 0;
    };
    std::unordered_map<Transform*, std::unique_ptr<Watch>> watches;
    const std::uint64_t* WatchTransform(Transform& t) {
        auto& w = watches[&t];
        if (!w) {
            w = std::make_unique<Watch>();
            t.SetChangeCounter(&w->changes);
        }
        ++w->users;
        return &w->changes;
    }
    void UnwatchTransform(Transform& t) {
        auto it = watches.find(&t);
        // Several volumes on one object share a watch. Each removal takes away one user, and only
        // the last one detaches the counter.
        if (it == watches.end() || --it->second->users > 0) return;
        t.SetChangeCounter(nullptr);
        watches.erase(it);
    }

    PhysicsSystem& system;
    // Members are built in this order and destroyed in reverse. The world uses the configuration,
    // dispatcher, broadphase and solver, so it has to come after them.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher;
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world;
    PairFilter filter;

    std::vector<std::unique_ptr<ColliderProxy>> colliders;  // in the order they came
    std::vector<Rigidbody*> bodies;
    std::vector<std::unique_ptr<FreeBody>> free;
    std::vector<JunctionGuide*> guides;
    std::set<const JunctionGuide*> warnedGuides;
    // Pairs that touched at the last detection, lower id first in the key. The ordered map makes
    // events go out by id rather than by memory address.
    std::map<PairKey, Touch> touching;
    std::uint64_t nextId = 1;
    bool bodiesChanged = true;
    // No real object count equals this start value, so the first step scans for guides.
    size_t seenObjects = static_cast<size_t>(-1);

    // ----- colliders
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c, bool deliverExits);
    void ResolveBodies();
    ColliderRole RoleOf(const ColliderProxy& p, const Rigidbody* body) const;
    void Sync(ColliderProxy& p);
    void SyncAll() {
        // Rebuilt from nothing on each pass, so a volume that has lost its body drops out here.
        moving.clear();
        for (auto& p : colliders) {
            Sync(*p);
            if (p->role.body && p->inWorld) moving.push_back(p.get());
        }
    }
    // Detection looks at these rather than at every volume: most stand still without a body.
    std::vector<ColliderProxy*> moving;  // with a body, in the order they came
    std::vector<ColliderProxy*> posed;   // given a new pose since the last detection
    void Readd(ColliderProxy& p);

    // ----- free bodies
    void CreateFree(Rigidbody& b);
    void DestroyFree(Rigidbody& b);
    void BeforeFreeStep(FreeBody& fb, double dt);
    void AfterFreeStep(FreeBody& fb, double dt);

    // ----- events
    void Detect();
    void Dispatch(std::vector<Event>& events);
    // Callbacks go out one at a time in order: a handler that switches a volume off queues the
    // exits that follows, after the call it is in.
    void Post(const Touch& t, bool enter);
    void Deliver(const Touch& t, bool enter);
    // Holds copies of the touches, since the stored pair may be erased before its call is
    // delivered.
    std::deque<std::pair<Touch, bool>> outbox;
    bool delivering = false;
    static void Send(Collider& self, Rigidbody* selfBody, Collider& other, bool enter);
    static void Send(Collider& self, Rigidbody* selfBody, const Collision& c, bool enter);
};

// ---------------------------------------------------------------- colliders

void PhysicsSystem::Impl::AddCollider(Collider& c) {
    // Registering twice has no effect.
    if (PhysicsAccess::Proxy(c)) return;
    auto p = std::make_unique<ColliderProxy>();
    p->collider = &c;
    p->transform = &c.transform();
    p->changes = WatchTransform(c.transform());
    p->system = &system;
    p->id = nextId++;
    p->sphere = dynamic_cast<SphereCollider*>(&c) != nullptr;
    p->object.setUserPointer(static_cast<ProxyTag*>(p.get()));
    PhysicsAccess::Proxy(c) = p.get();
    ColliderProxy& ref = *p;
    colliders.push_back(std::move(p));
    ref.body = c.gameObject().GetComponentInParent<Rigidbody>();
    // A body that has not joined the simulation is treated as absent. Registering it later sets
    // bodiesChanged, and ResolveBodies then links the two.
    if (ref.body && !ref.body->rt_.system) ref.body = nullptr;
    ref.dirty = true;
    // Puts the volume into the world at once, so queries can find it before the next step.
    Sync(ref);
    // The first sweep starts from where the volume appeared; the default pose would make it sweep
    // from the world origin.
    ref.detected = ref.object.getWorldTransform();
}

void PhysicsSystem::Impl::RemoveCollider(Collider& c, bool deliverExits) {
    ColliderProxy* p = PhysicsAccess::Proxy(c);
    if (!p) return;
    std::vector<Touch> exits;
    // Ends the pairs of this volume. The touches are copied out because their exits are posted
    // only after the volume has left the tables.
    for (auto it = touching.begin(); it != touching.end();) {
        if (it->second.a == &c || it->second.b == &c) {
            if (it->second.entered) exits.push_back(it->second);
            it = touching.erase(it);
        } else {
            ++it;
        }
    }
    if (p->inWorld) world.removeCollisionObject(&p->object);
    // Cleared before any handler runs: a second removal then returns early, and a waiting Cross
    // event sees that the volume is gone.
    PhysicsAccess::Proxy(c) = nullptr;
    UnwatchTransform(*p->transform);
    // Both lists hold plain pointers to the proxy, so they must let go of it before the erase
    // below frees it.
    moving.erase(std::remove(moving.begin(), moving.end(), p), moving.end());
    posed.erase(std::remove(posed.begin(), posed.end(), p), posed.end());
    colliders.erase(std::find_if(colliders.begin(), colliders.end(),
                                 [&](const auto& q) { return q.get() == p; }));
    // Last, because a handler may add or remove volumes and needs to find the tables complete.
    // Forget passes false: it is called from the collider's destructor, where no callback should
    // reach it.
    if (deliverExits)
        for (const Touch& t : exits) Post(t, false);
}

// Looks up the nearest registered body for each volume again, after bodies came or went. It
// changes only the link; Sync turns that into a role.
void PhysicsSystem::Impl::ResolveBodies() {
    bodiesChanged = false;
    system.BodiesMoved();
    for (auto& p : colliders) {
        Rigidbody* body = p->collider->gameObject().GetComponentInParent<Rigidbody>();
        if (body && !body->rt_.system) body = nullptr;
        p->body = body;
    }
}

ColliderRole PhysicsSystem::Impl::RoleOf(const ColliderProxy& p, const Rigidbody* body) const {
    ColliderRole r;
    r.body = body;
    r.consist = body ? body->rt_.consist : nullptr;
    // False for a body on a train, whose volumes then do push free bodies.
    r.free = body && !r.consist && body->rt_.free;
    r.trigger = p.collider->isTrigger();
    return r;
}

void PhysicsSystem::Impl::Readd(ColliderProxy& p) {
    // Removing the object first discards its old pairs and contacts; adding it again runs the pair
    // filter with the new role.
    if (p.inWorld) world.removeCollisionObject(&p.object);
    // Volumes with a body are kinematic: the game's transforms drive them, and Bullet does not
    // move them. Those without one are static.
    int flags =
        p.role.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (p.role.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    p.object.setCollisionFlags(flags);
    // Still volumes sleep: Bullet then neither refreshes their bounds nor pairs them together.
    p.object.forceActivationState(p.role.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    // The same value as for free bodies. Bullet multiplies the two, so a contact between them has
    // a friction of 0.36.
    p.object.setFriction(0.6f);
    // The groups are left wide open because PairFilter makes the decision.
    world.addCollisionObject(&p.object, btBroadphaseProxy::DefaultFilter,
                             btBroadphaseProxy::AllFilter);
    p.inWorld = true;
}

void PhysicsSystem::Impl::Sync(ColliderProxy& p) {
    // A volume whose transform has not moved since it was last looked at, with no change to it
    // or to any body: as it was.
    if (!p.dirty && p.inWorld && *p.changes == p.seenChanges && p.seenRoles == system.roles_)
        return;
    p.seenChanges = *p.changes;
    p.seenRoles = system.roles_;
    Collider& c = *p.collider;
    const Mat4& m = p.transform->localToWorld();
    bool readd = false;
    // A change of roles alone gets past the early return too; comparing the matrix then spares the
    // geometry work.
    if (p.dirty || m != p.lastMatrix) {
        p.lastMatrix = m;
        glm::mat3 rotation(1.0f);
        Vec3 scale(1.0f);
        for (int i = 0; i < 3; ++i) {
            const Vec3 axis(m[i]);
            scale[i] = glm::length(axis);
            rotation[i] = scale[i] > 1e-12f ? axis / scale[i] : Vec3(i == 0, i == 1, i == 2);
        }
        btVector3 size;
        if (p.sphere) {
            // A sphere stays a sphere under uneven scale by taking the largest axis: radius 0.5 at
            // scale (1, 3, 2) becomes 1.5.
            const float s = std::max({scale.x, scale.y, scale.z});
            const float r = std::max(static_cast<SphereCollider&>(c).radius() * s, 1e-4f);
            size = btVector3(r, r, r);
            p.minExtent = 2 * r;
        } else {
            // Half extents have a floor of 0.0001 m, so a flat or zero-sized box still gives
            // Bullet a volume.
            const Vec3 half =
                glm::max(glm::abs(PhysicsAccess::Size(static_cast<BoxCollider&>(c)) * scale) * 0.5f,
                         Vec3(1e-4f));
            size = ToBt(half);
            p.minExtent = 2 * std::min({half.x, half.y, half.z});
        }
        // Movement alone keeps the shape. A new size builds another, and the re-adding drops
        // contacts cached for the old one.
        if (!p.shape || size != p.shapeSize) {
            if (p.sphere)
                p.shape = std::make_unique<btSphereShape>(size.x());
            else
                p.shape = std::make_unique<btBoxShape>(size);
            p.shapeSize = size;
            p.object.setCollisionShape(p.shape.get());
            readd = true;
        }
        const Vec3 origin(m * Vec4(c.center(), 1.0f));
        // Bullet takes the elements row by row while glm indexes the column first, hence the
        // crossed indices.
        btMatrix3x3 basis(rotation[0][0], rotation[1][0], rotation[2][0], rotation[0][1],
                          rotation[1][1], rotation[2][1], rotation[0][2], rotation[1][2],
                          rotation[2][2]);
        p.object.setWorldTransform(btTransform(basis, ToBt(origin)));
        // The flag keeps a volume from being listed twice when several syncs run before one
        // detection.
        if (!p.posed) {
            p.posed = true;
            posed.push_back(&p);
        }
        // A still volume sleeps, so Bullet would leave its bounds at the old place and queries
        // would not find it at the new one.
        if (p.inWorld && !p.role.body) world.updateSingleAabb(&p.object);
    }
    const ColliderRole role = RoleOf(p, p.body);
    // Compared with what the world was last told, so an unchanged role keeps its pairs and
    // contacts.
    if (!(role == p.role)) {
        p.role = role;
        readd = true;
    }
    p.dirty = false;
    if (readd || !p.inWorld) Readd(p);
}

// ---------------------------------------------------------------- free bodies

void PhysicsSystem::Impl::CreateFree(Rigidbody& b) {
    // Reads sizes and poses from the proxies, which must be synced beforehand; FixedStep does this
    // just before the call.
    auto fb = std::make_unique<FreeBody>();
    fb->body = &b;
    fb->shape = std::make_unique<btCompoundShape>();
    const Vec3 position = b.transform().position();
    const Quat rotation = b.transform().rotation();
    const btTransform pose(ToBt(rotation), ToBt(position));
    const btTransform inverse = pose.inverse();
    for (Collider* c : b.gameObject().GetComponentsInChildren<Collider>()) {
        ColliderProxy* p = PhysicsAccess::Proxy(*c);
        // Leaves out volumes that are not registered, those that only report, and those that
        // belong to another body further down the hierarchy.
        if (!p || c->isTrigger() || p->role.body != &b) continue;
        std::unique_ptr<btCollisionShape> part;
        if (p->sphere)
            part = std::make_unique<btSphereShape>(p->shapeSize.x());
        else
            part = std::make_unique<btBoxShape>(p->shapeSize);
        // Places the part relative to the body. The compound shape keeps a plain pointer, so the
        // part is owned by the list beside it, and the proxy may replace its own shape
        // independently.
        fb->shape->addChildShape(inverse * p->object.getWorldTransform(), part.get());
        fb->parts.push_back(std::move(part));
    }
    if (fb->parts.empty()) {
        // A body without solid volumes still needs a shape to have inertia; a 5 cm sphere stands
        // in, and the body can fall and turn.
        fb->parts.push_back(std::make_unique<btSphereShape>(0.05f));
        fb->shape->addChildShape(btTransform::getIdentity(), fb->parts.back().get());
    }
    btVector3 inertia(0, 0, 0);
    fb->shape->calculateLocalInertia(b.mass(), inertia);
    btRigidBody::btRigidBodyConstructionInfo info(b.mass(), nullptr, fb->shape.get(), inertia);
    info.m_startWorldTransform = pose;
    info.m_friction = 0.6f;
    info.m_restitution = 0;
    fb->rigid = std::make_unique<btRigidBody>(info);
    fb->rigid->setUserPointer(static_cast<ProxyTag*>(fb.get()));
    fb->rigid->setSleepingThresholds(0.05f, 0.05f);
    // Keeps the world from assigning its own gravity when the body is added; BeforeFreeStep sets
    // it per body.
    fb->rigid->setFlags(fb->rigid->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    btVector3 lo, hi;
    fb->shape->getAabb(btTransform::getIdentity(), lo, hi);
    const btVector3 extent = hi - lo;
    // Sweeping is scaled to the thinnest side of the whole body. At 0.2 m it starts once a step
    // covers 0.1 m, with a probe sphere of 0.08 m radius.
    const float thinnest = std::max(0.01f, std::min({extent.x(), extent.y(), extent.z()}));
    fb->rigid->setCcdMotionThreshold(0.5f * thinnest);
    fb->rigid->setCcdSweptSphereRadius(0.4f * thinnest);
    // Carries over the velocity the body had before it became free.
    fb->rigid->setLinearVelocity(ToBt(b.rt_.velocity));
    fb->rigid->setAngularVelocity(ToBt(b.rt_.angularVelocity));
    b.rt_.velocityDirty = false;
    world.addRigidBody(fb->rigid.get());
    // Records the starting pose, so the first step does not mistake it for a teleport.
    fb->writtenPosition = position;
    fb->writtenRotation = rotation;
    b.rt_.free = fb.get();
    system.BodiesMoved();
    free.push_back(std::move(fb));
}

void PhysicsSystem::Impl::DestroyFree(Rigidbody& b) {
    FreeBody* fb = b.rt_.free;
    if (!fb) return;
    // The velocity moves back to the body, so it survives until the body is freed again or read by
    // the game.
    b.rt_.velocity = FromBt(fb->rigid->getLinearVelocity());
    b.rt_.angularVelocity = FromBt(fb->rigid->getAngularVelocity());
    // The world must drop the rigid body before the erase at the end destroys it.
    world.removeRigidBody(fb->rigid.get());
    b.rt_.free = nullptr;
    system.BodiesMoved();
    free.erase(
        std::find_if(free.begin(), free.end(), [&](const auto& f) { return f.get() == fb; }));
}

void PhysicsSystem::Impl::BeforeFreeStep(FreeBody& fb, double dt) {
    Rigidbody& b = *fb.body;
    btRigidBody& r = *fb.rigid;
    const Vec3 position = b.transform().position();
    const Quat rotation = b.transform().rotation();
    // Compares with the pose AfterFreeStep read back. Any difference means that something else has
    // moved the object since.
    if (position != fb.writtenPosition || rotation != fb.writtenRotation) {
        // The game moved it: a teleport, as with any rigid body.
        const btTransform pose(ToBt(rotation), ToBt(position));
        r.setWorldTransform(pose);
        // Bullet keeps a second pose for interpolation; it has to follow, or motion would be
        // measured from the old place.
        r.setInterpolationWorldTransform(pose);
        r.activate(true);
    }
    const auto c = b.constraints();
    // Gives the factor, not the flag: 0 for a frozen axis, 1 for a free one. With FreezePositionY
    // set, the linear factor is (1, 0, 1).
    auto locked = [&](RigidbodyConstraints flag) { return HasAll(c, flag) ? 0.0f : 1.0f; };
    r.setLinearFactor(btVector3(locked(RigidbodyConstraints::FreezePositionX),
                                locked(RigidbodyConstraints::FreezePositionY),
                                locked(RigidbodyConstraints::FreezePositionZ)));
    r.setAngularFactor(btVector3(locked(RigidbodyConstraints::FreezeRotationX),
                                 locked(RigidbodyConstraints::FreezeRotationY),
                                 locked(RigidbodyConstraints::FreezeRotationZ)));
    // Set again on each step, so changes to the body's switch or to the system's gravity take
    // effect at the next one.
    r.setGravity(b.useGravity() ? ToBt(system.gravity_) : btVector3(0, 0, 0));
    // Only a velocity set by the game is written. Otherwise Bullet's own value stands, and the
    // body may stay asleep.
    if (b.rt_.velocityDirty) {
        r.setLinearVelocity(ToBt(b.rt_.velocity));
        r.setAngularVelocity(ToBt(b.rt_.angularVelocity));
        b.rt_.velocityDirty = false;
        r.activate(true);
    }
    auto& p = b.rt_.pending;
    const float m = b.mass();
    // Accelerations are turned into forces by the mass: 3 m/s² on 2 kg is 6 N. Velocity changes
    // become impulses the same way.
    const Vec3 force = p.force + p.acceleration * m;
    const Vec3 impulse = p.impulse + p.velocityChange * m;
    // Angular accelerations go straight into the spin, without passing through the inertia: 10
    // rad/s² over 0.02 s adds 0.2 rad/s.
    const Vec3 spinUp = p.angularAcceleration * static_cast<float>(dt) + p.angularVelocityChange;
    const bool pushed = force != Vec3(0) || impulse != Vec3(0) || p.torque != Vec3(0) ||
                        p.angularImpulse != Vec3(0) || spinUp != Vec3(0);
    // A body is woken only for a real push; waking it on each step would keep it from ever coming
    // to rest.
    if (pushed) {
        r.activate(true);
        r.applyCentralForce(ToBt(force));
        r.applyCentralImpulse(ToBt(impulse));
        r.applyTorque(ToBt(p.torque));
        r.applyTorqueImpulse(ToBt(p.angularImpulse));
        r.setAngularVelocity(r.getAngularVelocity() + ToBt(spinUp));
    }
    // Pushes last one step, so they are cleared even when they summed to nothing.
    p = {};
}

void PhysicsSystem::Impl::AfterFreeStep(FreeBody& fb, double dt) {
    Rigidbody& b = *fb.body;
    btRigidBody& r = *fb.rigid;
    // Drag and the spin limit act on the velocities Bullet has just solved, so they take effect in
    // the next step. A sleeping body is left alone.
    if (r.isActive()) {
        const float k = static_cast<float>(rail::DragFactor(b.drag(), dt));
        const float ka = static_cast<float>(rail::DragFactor(b.angularDrag(), dt));
        btVector3 w = r.getAngularVelocity() * ka;
        const float cap = b.maxAngularVelocity();
        // Shortens the spin and keeps its axis: a length of 10 with a limit of 7 is multiplied by
        // 0.7.
        if (w.length() > cap) w *= cap / w.length();
        r.setLinearVelocity(r.getLinearVelocity() * k);
        r.setAngularVelocity(w);
    }
    const btTransform& pose = r.getWorldTransform();
    Transform& t = b.transform();
    t.SetPosition(FromBt(pose.getOrigin()));
    t.SetRotation(glm::normalize(FromBt(pose.getRotation())));
    // Reads the pose back from the transform instead of keeping Bullet's. Passing through parents
    // can round it, and the next step would take that difference for a teleport.
    fb.writtenPosition = t.position();
    fb.writtenRotation = t.rotation();
}

// ---------------------------------------------------------------- events

namespace {

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    const ColliderProxy* self = nullptr;
    struct Hit {
        ColliderProxy* other;
        btVector3 point, normal;
    };
    std::vector<Hit> hits;
    // Applies the same rules as ordinary contacts. Pushing shapes of free bodies are not colliders
    // and are passed over.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        ColliderProxy* other = AsCollider(TagOf(proxy));
        return other && other != self && ColliderPairAllowed(*self, *other) &&
               Eligible(*self, *other);
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        // Despite their names, Bullet fills these two fields with world coordinates in a convex
        // sweep.
        if (ColliderProxy* other = AsCollider(TagOf(r.m_hitCollisionObject)))
            hits.push_back({other, r.m_hitPointLocal, r.m_hitNormalLocal});
        return m_closestHitFraction;  // keep going: every volume on the way counts
    }
};

}  // namespace

void PhysicsSystem::Impl::Detect() {
    std::map<PairKey, Touch> found;
    const int manifolds = dispatcher.getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        ColliderProxy* p0 = AsCollider(TagOf(m->getBody0()));
        ColliderProxy* p1 = AsCollider(TagOf(m->getBody1()));
        // Contacts of a free body's pushing shape are skipped here: the volumes that belong to it
        // report for it.
        if (!p0 || !p1 || !Eligible(*p0, *p1)) continue;
        // The lower id becomes a, so a pair has one key whichever way round Bullet lists it.
        const bool flip = p1->id < p0->id;
        ColliderProxy* a = flip ? p1 : p0;
        ColliderProxy* b = flip ? p0 : p1;
        Touch t;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            // Bullet also keeps points that are close but still apart; those are not yet a touch.
            if (pt.getDistance() > kTouch) continue;
            // Bullet's normal points from body 1 toward body 0.
            const btVector3 normal = flip ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
            t.contacts.push_back(
                {FromBt((pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f),
                 FromBt(normal), pt.getDistance()});
        }
        // A manifold can outlast the contact it was made for, so its existence alone proves
        // nothing.
        if (t.contacts.empty()) continue;
        t.a = a->collider;
        t.b = b->collider;
        t.bodyA = const_cast<Rigidbody*>(a->role.body);
        t.bodyB = const_cast<Rigidbody*>(b->role.body);
        t.trigger = a->role.trigger || b->role.trigger;
        // A pair that turns up in more than one manifold is merged into one touch with all its
        // points.
        auto [it, added] = found.emplace(PairKey{a->id, b->id}, t);
        if (!added)
            it->second.contacts.insert(it->second.contacts.end(), t.contacts.begin(),
                                       t.contacts.end());
    }

    // Volumes passed right through within the step.
    std::map<PairKey, Touch> crossed;
    for (ColliderProxy* p : moving) {
        const btTransform& to = p->object.getWorldTransform();
        const btVector3 travel = to.getOrigin() - p->detected.getOrigin();
        // Measures the movement of the centre. A box 0.2 m thick is swept once it travels more
        // than 0.1 m in a step.
        if (travel.length() > kSweepShare * p->minExtent) {
            SweepCallback sweep;
            sweep.self = p;
            world.convexSweepTest(p->shape.get(), p->detected, to, sweep);
            for (const auto& hit : sweep.hits) {
                const bool flip = hit.other->id < p->id;
                const PairKey key =
                    flip ? PairKey{hit.other->id, p->id} : PairKey{p->id, hit.other->id};
                // touching still holds the previous step's pairs here, so a volume that was
                // already touched ends with a plain exit. The test on crossed covers two moving
                // volumes that each sweep over the other.
                if (found.count(key) || touching.count(key) || crossed.count(key)) continue;
                ColliderProxy* a = flip ? hit.other : p;
                ColliderProxy* b = flip ? p : hit.other;
                Touch t;
                t.a = a->collider;
                t.b = b->collider;
                t.bodyA = const_cast<Rigidbody*>(a->role.body);
                t.bodyB = const_cast<Rigidbody*>(b->role.body);
                t.trigger = a->role.trigger || b->role.trigger;
                // The sweep's normal points at the moving volume.
                t.contacts.push_back(
                    {FromBt(hit.point), FromBt(flip ? -hit.normal : hit.normal), 0});
                crossed.emplace(key, t);
            }
        }
    }
    // The new pose becomes the start of the next sweep, so this must follow the sweeps. Volumes
    // not in the list have not moved.
    for (ColliderProxy* p : posed) {
        p->detected = p->object.getWorldTransform();
        p->posed = false;
    }
    posed.clear();

    std::vector<Event> events;
    // Ended pairs are collected first, so handlers hear of what they left before what they
    // entered.
    for (auto it = touching.begin(); it != touching.end();) {
        if (!found.count(it->first)) {
            if (it->second.entered) events.push_back({EventKind::Exit, it->first, it->second});
            it = touching.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& [key, t] : found) {
        auto it = touching.find(key);
        if (it == touching.end()) {
            touching.emplace(key, t);
            // Carries no touch, because Dispatch looks the pair up again when its turn comes.
            events.push_back({EventKind::Enter, key, {}});
        } else {
            // A continuing pair raises no event. Its contacts are renewed, so the later exit
            // reports the last ones seen.
            it->second.contacts = std::move(t.contacts);
        }
    }
    for (auto& [key, t] : crossed) events.push_back({EventKind::Cross, key, std::move(t)});
    Dispatch(events);
}

void PhysicsSystem::Impl::Dispatch(std::vector<Event>& events) {
    // Handlers may switch volumes off; that delivers its own exits and ends the pairs, so each
    // event checks the pair still stands.
    for (Event& e : events) {
        switch (e.kind) {
            // The pair has already left touching, so the event's own copy is what gets sent.
            case EventKind::Exit:
                Post(e.touch, false);
                break;
            case EventKind::Enter: {
                auto it = touching.find(e.key);
                // An earlier handler removed one of the volumes: neither an enter nor an exit is
                // sent.
                if (it == touching.end()) break;
                // Set before the call: if the handler switches the volume off, RemoveCollider sees
                // a pair that was entered and queues its exit.
                it->second.entered = true;
                Post(it->second, true);
                break;
            }
            case EventKind::Cross:
                // A volume switched off by an earlier handler has no proxy, and its crossing is
                // dropped.
                if (!PhysicsAccess::Proxy(*e.touch.a) || !PhysicsAccess::Proxy(*e.touch.b)) break;
                Post(e.touch, true);
                Post(e.touch, false);
                break;
        }
    }
}

void PhysicsSystem::Impl::Post(const Touch& t, bool enter) {
    outbox.emplace_back(t, enter);
    // A nested call only queues its touch; the outer loop delivers it after the current handlers
    // have returned.
    if (delivering) return;
    delivering = true;
    while (!outbox.empty()) {
        // Copied out before the pop, which would leave a reference dangling.
        const auto [touch, entering] = outbox.front();
        outbox.pop_front();
        Deliver(touch, entering);
    }
    delivering = false;
}

// Calls `call` on every component of the collider's object and of its body's object; a list is
// taken first, since a callback may add or destroy components.
template <class Call>
static void ForEachReceiver(Collider& self, Rigidbody* selfBody, Call&& call) {
    GameObject* targets[2] = {&self.gameObject(), nullptr};
    // The body's object is added only if it differs from the collider's, so no component is called
    // twice.
    if (selfBody && &selfBody->gameObject() != targets[0]) targets[1] = &selfBody->gameObject();
    for (GameObject* g : targets) {
        if (!g) continue;
        std::vector<Component*> list;
        for (auto& c : g->components())
            if (!c->destroyed()) list.push_back(c.get());
        for (Component* c : list)
            if (!c->destroyed()) call(*c);
    }
}

void PhysicsSystem::Impl::Send(Collider& self, Rigidbody* selfBody, Collider& other, bool enter) {
    ForEachReceiver(self, selfBody, [&](Component& c) {
        if (enter)
            Guarded(c, "OnTriggerEnter", [&] { c.OnTriggerEnter(other); });
        else
            Guarded(c, "OnTriggerExit", [&] { c.OnTriggerExit(other); });
    });
}

void PhysicsSystem::Impl::Send(Collider& self, Rigidbody* selfBody, const Collision& collision,
                               bool enter) {
    ForEachReceiver(self, selfBody, [&](Component& c) {
        if (enter)
            Guarded(c, "OnCollisionEnter", [&] { c.OnCollisionEnter(collision); });
        else
            Guarded(c, "OnCollisionExit", [&] { c.OnCollisionExit(collision); });
    });
}

void PhysicsSystem::Impl::Deliver(const Touch& t, bool enter) {
    // Trigger callbacks receive only the other collider, so no contact data is built.
    if (t.trigger) {
        Send(*t.a, t.bodyA, *t.b, enter);
        Send(*t.b, t.bodyB, *t.a, enter);
        return;
    }
    // Velocities are read at delivery, after the step. A side without a body counts as standing
    // still: if a moves at 3 m/s toward a wall, a is told -3 and the wall 3 along that direction.
    const Vec3 va = t.bodyA ? t.bodyA->velocity() : Vec3(0);
    const Vec3 vb = t.bodyB ? t.bodyB->velocity() : Vec3(0);
    Collision forA;
    forA.gameObject = &t.b->gameObject();
    forA.collider = t.b;
    forA.rigidbody = t.bodyB;
    forA.contacts = t.contacts;
    forA.relativeVelocity = vb - va;
    Collision forB;
    forB.gameObject = &t.a->gameObject();
    forB.collider = t.a;
    forB.rigidbody = t.bodyA;
    forB.contacts = t.contacts;
    // Normals are stored pointing from b toward a; the second side needs them the other way.
    for (ContactPoint& c : forB.contacts) c.normal = -c.normal;
    forB.relativeVelocity = va - vb;
    Send(*t.a, t.bodyA, forA, enter);
    Send(*t.b, t.bodyB, forB, enter);
}

// ---------------------------------------------------------------- PhysicsSystem

PhysicsSystem::PhysicsSystem(World& world) : world_(world), impl_(std::make_unique<Impl>(*this)) {
    // Whatever is already live joins now; later arrivals come through the world's hooks.
    for (Rigidbody* b : world.FindObjectsOfType<Rigidbody>())
        if (b->enabled()) Register(*b);
    // Bodies are registered before this loop, so the volumes find theirs on arrival.
    for (Collider* c : world.FindObjectsOfType<Collider>())
        if (c->enabled()) Register(*c);
}

PhysicsSystem::~PhysicsSystem() {
    for (auto& c : consists_)
        for (Rigidbody* b : c->bodies_) b->rt_.consist = nullptr;
    // Bodies can outlive the system and must not keep pointers into it. The colliders' links are
    // cleared when Impl is destroyed.
    for (Rigidbody* b : impl_->bodies) {
        b->rt_.free = nullptr;
        b->rt_.system = nullptr;
    }
    world_.RemoveSystem(this);
}

Track& PhysicsSystem::AddTrack(std::string name, const std::vector<TrackPieceDef>& pieces) {
    // Built before the old track goes: if the pieces are rejected with an exception, the track of
    // the same name and its trains remain.
    auto track = std::make_unique<Track>(name, pieces);
    RemoveTrack(name);
    tracks_.push_back(std::move(track));
    RefreshGuides(true);
    return *tracks_.back();
}

Track* PhysicsSystem::FindTrack(std::string_view name) const {
    // An empty name means the first track added that is still there.
    if (name.empty()) return tracks_.empty() ? nullptr : tracks_.front().get();
    for (auto& t : tracks_)
        if (t->name() == name) return t.get();
    return nullptr;
}

void PhysicsSystem::RemoveTrack(std::string_view name) {
    Track* track = nullptr;
    for (auto& t : tracks_)
        if (t->name() == name) track = t.get();
    if (!track) return;
    // Trains point at their track, so they go first. The loop runs backwards because each removal
    // erases an element.
    for (size_t i = consists_.size(); i-- > 0;)
        if (&consists_[i]->track() == track) RemoveConsist(*consists_[i]);
    tracks_.erase(std::find_if(tracks_.begin(), tracks_.end(),
                               [&](const auto& t) { return t.get() == track; }));
}

Consist& PhysicsSystem::AttachConsist(Track& track, TrackLocation at, const Transform& reference,
                                      const std::vector<Rigidbody*>& bodies, bool reversed,
                                      Transform* follower) {
    // The place and all the bodies are checked before anything changes, so an exception leaves the
    // bodies as they were.
    if (!at.valid() || at.piece >= track.pieceCount())
        throw ContentError("track '" + track.name() + "': no such place to put a train");
    for (Rigidbody* b : bodies) {
        try {
            b->Validate();
        } catch (const std::invalid_argument& e) {
            throw ContentError(e.what());
        }
        if (b->rt_.consist) throw ContentError(b->label() + " already rides another train");
    }
    auto consist = std::make_unique<Consist>(*this, track);
    Consist& c = *consist;
    c.reversed_ = reversed;
    c.trail_.assign(1, at.piece);
    c.reference_ = at.offset;
    // The inverse rotation turns world offsets into the train's own frame, where z runs toward its
    // front.
    const Quat frame = glm::inverse(reference.rotation());
    const Vec3 origin = reference.position();
    std::vector<Rigidbody*> ordered = bodies;
    auto depth = [](const Rigidbody* b) {
        int d = 0;
        for (const Transform* t = b->transform().parent(); t; t = t->parent()) ++d;
        return d;
    };
    // Placing a parent moves its children, so parents come first. The stable sort keeps the given
    // order among bodies of equal depth.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const Rigidbody* a, const Rigidbody* b) { return depth(a) < depth(b); });
    for (Rigidbody* b : ordered) {
        // A body is driven either by Bullet or by the rails, so its free body ends here.
        if (b->rt_.free) impl_->DestroyFree(*b);
        const Vec3 local = frame * (b->transform().position() - origin);
        // In a reversed train the front points toward smaller distances. With the reference at 50
        // m, a body 4 m behind it lands at 46, or at 54 when reversed.
        const double along = reversed ? -local.z : local.z;
        c.Add(*b, at.offset + along, Vec3(local.x, local.y, 0), frame * b->transform().rotation());
    }
    if (follower) {
        c.follower_ = follower;
        c.followerRotation_ = frame * follower->rotation();
    }
    // The chain holds a single piece so far; it has to be grown under the whole train before Place
    // can find the bodies on it.
    c.Normalize();
    // Being pushed back from a track end while it is set down does not count as having run into
    // it.
    c.atTrackEnd_ = false;
    c.Place();
    consists_.push_back(std::move(consist));
    impl_->bodiesChanged = true;
    return c;
}

void PhysicsSystem::RemoveConsist(Consist& consist) {
    // Clears the components' pointers before the erase destroys the consist; its destructor then
    // releases the bodies.
    for (RailConsist* r : world_.FindObjectsOfType<RailConsist>(true))
        if (r->rt_.consist == &consist) r->rt_.consist = nullptr;
    consists_.erase(std::find_if(consists_.begin(), consists_.end(),
                                 [&](const auto& c) { return c.get() == &consist; }));
    // At the next step the released bodies become free, unless they are kinematic.
    impl_->bodiesChanged = true;
}

void PhysicsSystem::RequestAttach(RailConsist& consist) {
    if (std::find(pendingAttach_.begin(), pendingAttach_.end(), &consist) == pendingAttach_.end())
        pendingAttach_.push_back(&consist);
}

void PhysicsSystem::AttachPending() {
    std::vector<RailConsist*> pending;
    // Taken out in one go, so a request made while attaching waits for the next step.
    pending.swap(pendingAttach_);
    for (RailConsist* r : pending) {
        // pending is false when the component was disabled meanwhile or has already been attached
        // directly.
        if (r->destroyed() || !r->rt_.pending || !r->isActiveAndEnabled()) continue;
        try {
            r->Attach();
        } catch (const std::exception& e) {
            // A failed train is logged and the others still go on the rails. It is not tried again
            // until something requests it anew.
            Log().error("{}", e.what());
        }
    }
}

void PhysicsSystem::RefreshGuides(bool rescan) {
    if (rescan) impl_->guides = world_.FindObjectsOfType<JunctionGuide>(true);
    std::map<std::pair<Track*, int>, bool> state;
    for (JunctionGuide* g : impl_->guides) {
        Track* track = FindTrack(g->trackName());
        if (!track || g->piece().empty()) continue;
        const int piece = track->Find(g->piece());
        if (piece < 0) {
            // Logged once per guide, as this runs again whenever guides or objects change.
            if (impl_->warnedGuides.insert(g).second)
                Log().error("junction guide '{}' names piece '{}', which track '{}' does not have",
                            g->gameObject().path(), g->piece(), track->name());
            continue;
        }
        // A piece is enabled if at least one of its guides is active: one guide off and one on
        // gives on. A piece whose guides are all off is entered as false, which closes it.
        state[{track, piece}] = state[{track, piece}] || g->isActiveAndEnabled();
    }
    // Applied after all guides have been counted, so the track does not pass through states that
    // depend on their order.
    for (auto& [where, enabled] : state) where.first->SetGuide(where.second, enabled);
}

void PhysicsSystem::Register(Component& c) {
    if (auto* collider = dynamic_cast<Collider*>(&c)) {
        impl_->AddCollider(*collider);
    } else if (auto* body = dynamic_cast<Rigidbody*>(&c)) {
        if (body->rt_.system) return;
        try {
            body->Validate();
        } catch (const std::exception& e) {
            // rt_.system stays null for a rejected body, and its volumes then behave as if they
            // had none.
            Log().error("{}; the body stays out of the simulation", e.what());
            return;
        }
        body->rt_.system = this;
        BodiesMoved();
        impl_->bodies.push_back(body);
        impl_->bodiesChanged = true;
    } else if (auto* guide = dynamic_cast<JunctionGuide*>(&c)) {
        if (std::find(impl_->guides.begin(), impl_->guides.end(), guide) == impl_->guides.end())
            impl_->guides.push_back(guide);
        RefreshGuides(false);
    }
}

void PhysicsSystem::Unregister(Component& c, bool destroyed) {
    if (auto* collider = dynamic_cast<Collider*>(&c)) {
        impl_->RemoveCollider(*collider, true);
    } else if (auto* body = dynamic_cast<Rigidbody*>(&c)) {
        if (!body->rt_.system) return;
        // The train lets go first, while the body still counts as part of the system.
        if (body->rt_.consist) body->rt_.consist->Remove(*body);
        impl_->DestroyFree(*body);
        auto& list = impl_->bodies;
        list.erase(std::remove(list.begin(), list.end(), body), list.end());
        body->rt_.system = nullptr;
        BodiesMoved();
        // The pairs go on, as the volumes may still touch; their later exits then name no body on
        // this side.
        for (auto& [key, t] : impl_->touching) {
            if (t.bodyA == body) t.bodyA = nullptr;
            if (t.bodyB == body) t.bodyB = nullptr;
        }
        // Nothing may point at it once it is gone; the volumes find their new body next step.
        for (auto& p : impl_->colliders) {
            if (p->body == body) p->body = nullptr;
            if (p->role.body == body) {
                p->role.body = nullptr;
                p->dirty = true;
            }
        }
        impl_->bodiesChanged = true;
    } else if (auto* guide = dynamic_cast<JunctionGuide*>(&c)) {
        // A guide that is merely switched off stays in the list, because its off state is what
        // closes the branch.
        if (destroyed) {
            auto& list = impl_->guides;
            list.erase(std::remove(list.begin(), list.end(), guide), list.end());
            impl_->warnedGuides.erase(guide);
        }
        RefreshGuides(false);
    }
}

void PhysicsSystem::OnComponentEnabled(Component* component, bool enabled) {
    if (enabled)
        Register(*component);
    else
        Unregister(*component, false);
}

void PhysicsSystem::OnComponentDestroyed(Component* component) {
    Unregister(*component, true);
    for (auto& r : pendingAttach_)
        if (r == component) r = nullptr;
    pendingAttach_.erase(std::remove(pendingAttach_.begin(), pendingAttach_.end(), nullptr),
                         pendingAttach_.end());
}

void PhysicsSystem::Forget(Collider& collider) {
    impl_->RemoveCollider(collider, false);
}

void PhysicsSystem::WakeFreeBody(Rigidbody& body) {
    FreeBody* fb = body.rt_.free;
    if (!fb) return;
    // Inertia depends on the mass, so both are set together from the body's current value.
    btVector3 inertia(0, 0, 0);
    fb->shape->calculateLocalInertia(body.mass(), inertia);
    fb->rigid->setMassProps(body.mass(), inertia);
    fb->rigid->activate(true);
}

void PhysicsSystem::FixedStep(World& world, float dtSeconds) {
    const double dt = dtSeconds;
    Impl& im = *impl_;
    // A changed object count serves as a cheap sign that guides may have come or gone.
    if (world.objectCount() != im.seenObjects) {
        im.seenObjects = world.objectCount();
        RefreshGuides(true);
    }
    // Before the trains are stepped, so a new one already moves in this step.
    AttachPending();

    // Trains take gravity as a downward amount: a y of -9.81 is passed as 9.81.
    for (auto& c : consists_) c->Step(dt, -gravity_.y);

    // After attaching, which changes which bodies ride a train, and before free bodies are built
    // from the volumes linked here.
    if (im.bodiesChanged) im.ResolveBodies();
    for (Rigidbody* b : im.bodies) {
        const bool wantFree = !b->rt_.consist && !b->isKinematic();
        if (wantFree && !b->rt_.free) {
            im.SyncAll();  // its volumes' places first: the free body is built from them
            im.CreateFree(*b);
        } else if (!wantFree && b->rt_.free) {
            im.DestroyFree(*b);
        }
        // A registered body that is neither on rails nor free cannot use its pushes. Dropping them
        // prevents a burst when it is freed later.
        if (!b->rt_.consist && !b->rt_.free) b->rt_.pending = {};
    }
    // Brings volumes moved by trains or by the game up to date before free bodies are pushed by
    // them.
    im.SyncAll();
    if (!im.free.empty()) {
        for (auto& fb : im.free) im.BeforeFreeStep(*fb, dt);
        // With 0 substeps, Bullet takes one step of exactly this length instead of dividing or
        // saving up time.
        im.world.stepSimulation(dtSeconds, 0);
        for (auto& fb : im.free) im.AfterFreeStep(*fb, dt);
        // The free bodies have moved, and their reporting volumes must follow before detection.
        im.SyncAll();
    }
    // The simulation looked for contacts before it moved the bodies, so they are found again at
    // the final places.
    im.world.performDiscreteCollisionDetection();
    im.Detect();
}

// ---------------------------------------------------------------- queries

namespace {

bool Wanted(const ColliderProxy* p, int layerMask, QueryTriggers triggers) {
    if (!p) return false;
    if (triggers == QueryTriggers::Ignore && p->role.trigger) return false;
    const int layer = p->collider->gameObject().layer();
    // The range test comes first because shifting an int by a negative amount or by 32 and more is
    // undefined. Layer 2 tests the mask against 4, the bit the default mask leaves clear.
    return layer >= 0 && layer < 32 && (layerMask & (1 << layer)) != 0;
}

struct RayCollector : btCollisionWorld::RayResultCallback {
    int mask = kAllLayers;
    QueryTriggers triggers = QueryTriggers::Collide;
    struct Hit {
        btScalar fraction;
        ColliderProxy* proxy;
        btVector3 normal;
    };
    std::vector<Hit> hits;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Wanted(AsCollider(TagOf(proxy)), mask, triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                             bool normalInWorldSpace) override {
        ColliderProxy* p = AsCollider(TagOf(r.m_collisionObject));
        if (!p) return m_closestHitFraction;
        const btVector3 normal =
            normalInWorldSpace
                ? r.m_hitNormalLocal
                : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        hits.push_back({r.m_hitFraction, p, normal});
        m_collisionObject = r.m_collisionObject;
        // Returning the untouched fraction keeps the ray at full length, so volumes behind this
        // one are collected too.
        return m_closestHitFraction;
    }
};

}  // namespace

std::vector<RaycastHit> PhysicsSystem::RaycastAll(const Ray& ray, float maxDistance, int layerMask,
                                                  QueryTriggers triggers) const {
    std::vector<RaycastHit> out;
    const float length = glm::length(ray.direction);
    // Written as negations so that NaN fails as well. A zero direction or a distance of zero or
    // less gives an empty result.
    if (!(length > 1e-12f) || !(maxDistance > 0) || !std::isfinite(length)) return out;
    const Vec3 direction = ray.direction / length;
    // Bullet needs a finite end point, so an unlimited distance is cut to kFarAway.
    const float reach = std::min(maxDistance, kFarAway);
    const btVector3 from = ToBt(ray.origin), to = ToBt(ray.origin + direction * reach);
    RayCollector collector;
    collector.mask = layerMask;
    collector.triggers = triggers;
    impl_->world.rayTest(from, to, collector);
    // Nearest first; equal distances go by id, so the order does not depend on how Bullet walks
    // its tree.
    std::sort(collector.hits.begin(), collector.hits.end(), [](const auto& a, const auto& b) {
        return a.fraction != b.fraction ? a.fraction < b.fraction : a.proxy->id < b.proxy->id;
    });
    for (const auto& h : collector.hits) {
        RaycastHit hit;
        // The fraction is a share of the ray's length: 0.25 of 40 m is 10 m.
        hit.distance = h.fraction * reach;
        hit.point = ray.origin + direction * hit.distance;
        hit.normal = glm::normalize(FromBt(h.normal));
        hit.collider = h.proxy->collider;
        hit.rigidbody = const_cast<Rigidbody*>(h.proxy->role.body);
        out.push_back(hit);
    }
    return out;
}

std::optional<RaycastHit> PhysicsSystem::Raycast(const Ray& ray, float maxDistance, int layerMask,
                                                 QueryTriggers triggers) const {
    std::vector<RaycastHit> all = RaycastAll(ray, maxDistance, layerMask, triggers);
    if (all.empty()) return std::nullopt;
    // The hits are sorted, so the first is the nearest.
    return all.front();
}

std::vector<Collider*> PhysicsSystem::OverlapSphere(const Vec3& center, float radius, int layerMask,
                                                    QueryTriggers triggers) const {
    struct Collector : btCollisionWorld::ContactResultCallback {
        int mask;
        QueryTriggers triggers;
        std::set<ColliderProxy*> found;
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            return Wanted(AsCollider(TagOf(proxy)), mask, triggers);
        }
        btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                                 const btCollisionObjectWrapper* b, int, int) override {
            // Bullet may also report points that are near but apart; only contact or overlap
            // counts.
            if (cp.getDistance() > 0) return 0;
            for (const btCollisionObjectWrapper* w : {a, b})
                if (ColliderProxy* p = AsCollider(TagOf(w->getCollisionObject()))) found.insert(p);
            return 0;
        }
    } collector;
    collector.mask = layerMask;
    collector.triggers = triggers;
    // A radius of zero or less becomes 0.1 mm, so the query acts as a test at a point.
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    impl_->world.contactTest(&probe, collector);
    std::vector<ColliderProxy*> sorted(collector.found.begin(), collector.found.end());
    // The set is ordered by address, which differs between runs; ids give a repeatable order.
    std::sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->id < b->id; });
    std::vector<Collider*> out;
    for (ColliderProxy* p : sorted) out.push_back(p->collider);
    return out;
}

// Condenses trains, bodies and touching pairs into one number, so two runs can be compared step by
// step. Contact points are not included, and a difference in the last bit of a position is enough
// to change the result.
std::uint64_t PhysicsSystem::StateHash() const {
    std::uint64_t h = 14695981039346656037ull;
    for (auto& c : consists_) {
        Mix(h, c->speed_);
        Mix(h, c->reference_);
        for (int p : c->trail_) Mix(h, p);
        for (Rigidbody* b : c->bodies_) {
            Mix(h, b->rt_.trail);
            Mix(h, b->rt_.spin);
        }
    }
    for (Rigidbody* b : impl_->bodies) {
        const Vec3 p = b->transform().position();
        const Quat q = b->transform().rotation();
        const Vec3 v = b->velocity(), w = b->angularVelocity();
        Mix(h, p);
        Mix(h, q);
        Mix(h, v);
        Mix(h, w);
    }
    // The map is ordered by id, so equal states are hashed in equal order.
    for (auto& [key, t] : impl_->touching) {
        Mix(h, key);
        Mix(h, t.entered);
    }
    return h;
}

int PhysicsSystem::colliderCount() const {
    return static_cast<int>(impl_->colliders.size());
}
int PhysicsSystem::freeBodyCount() const {
    return static_cast<int>(impl_->free.size());
}

}  // namespace engine
