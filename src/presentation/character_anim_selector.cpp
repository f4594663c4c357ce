/*
 * Turns named boolean parameters into a pose and swings a figure's four limbs to match. The
 * selector holds one flag per parameter; when _changeState is set, its Update writes the whole set
 * to the animator and clears the request. The animator reduces its parameters to one of four poses
 * and, in LateUpdate, sets the limb angles from that pose and a running phase. The limbs are found
 * by child name, so built figures and copied ones are handled alike.
 */
#include "presentation/character_anim_selector.h"

#include <cmath>

#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/mesh_views.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(FigureAnimator, "FigureAnimator");
ENGINE_REGISTER_COMPONENT(CharacterAnimSelector, "CharacterAnimSelector");

namespace {
// This order is shared by limbs_, the parts made in Build and the angles in LateUpdate; changing
// it in one place would swing the wrong limb.
constexpr const char* kLimbNames[4] = {"LeftArm", "RightArm", "LeftLeg", "RightLeg"};
constexpr float kTwoPi = 6.2831853f;
// The names of FigureAnimator::Parameter, in its order.
constexpr const char* kPoseParameterNames[FigureAnimator::kPoseParameters] = {
    "Dead",     "Hanging", "Sitting",    "SittingOnRoad", "Run",
    "PsycoRun", "Walk",    "NormalWalk", "SlowRun",       "WithGun"};

// The position found is used directly as an index into known_, so the name table and the enum must
// change together. -1 sends the name to the map instead.
int PoseParameterIndex(const std::string& name) {
    for (int i = 0; i < FigureAnimator::kPoseParameters; ++i)
        if (name == kPoseParameterNames[i]) return i;
    return -1;
}
}  // namespace

// ---------------------------------------------------------------- FigureAnimator

void FigureAnimator::Describe(engine::Fields<FigureAnimator>& f) {
    f("height", &FigureAnimator::height)("skin", &FigureAnimator::skin)(
        "shirt", &FigureAnimator::shirt)("trousers", &FigureAnimator::trousers)(
        "hair", &FigureAnimator::hair)("walkCycle", &FigureAnimator::walkCycle)(
        "walkSwing", &FigureAnimator::walkSwing)("runCycle", &FigureAnimator::runCycle)(
        "runSwing", &FigureAnimator::runSwing);
}

// The names that decide a pose go to a fixed array, so pose() can read them each frame without a
// string lookup. Other names land in the map without complaint, so a misspelt pose name changes no
// pose.
void FigureAnimator::SetBool(const std::string& parameter, bool value) {
    if (const int i = PoseParameterIndex(parameter); i >= 0)
        known_[static_cast<std::size_t>(i)] = value;
    else
        parameters_[parameter] = value;
    // Counts calls, not changes: writing the same value again still adds one.
    ++writes_;
}

// A name that was never written reads as false and is not added to the map.
bool FigureAnimator::GetBool(const std::string& parameter) const {
    if (const int i = PoseParameterIndex(parameter); i >= 0)
        return known_[static_cast<std::size_t>(i)];
    auto it = parameters_.find(parameter);
    return it != parameters_.end() && it->second;
}

// Several parameters may be true together, so the order of these tests is the priority. Walk with
// Run gives Run, and Dead with Run gives Rest.
FigureAnimator::Pose FigureAnimator::pose() const {
    if (Get(kDead) || Get(kHanging)) return Pose::Rest;
    if (Get(kSitting) || Get(kSittingOnRoad)) return Pose::Sit;
    if (Get(kRun) || Get(kPsycoRun)) return Pose::Run;
    if (Get(kWalk) || Get(kNormalWalk) || Get(kSlowRun) || Get(kWithGun)) return Pose::Walk;
    return Pose::Rest;
}

// One full sine per cycle: with a walkSwing of 26, phase 0.25 gives 26 degrees, 0.5 gives about 0
// and 0.75 gives -26. Rest and Sit have no swing.
float FigureAnimator::SwingAt(Pose pose, float phase, float walkSwing, float runSwing) {
    switch (pose) {
        case Pose::Walk:
            return walkSwing * std::sin(kTwoPi * phase);
        case Pose::Run:
            return runSwing * std::sin(kTwoPi * phase);
        default:
            return 0;
    }
}

// Looks at direct children only and returns the first with that name, or null.
engine::Transform* FigureAnimator::Limb(const char* name) {
    for (int i = 0; i < transform().childCount(); ++i) {
        engine::Transform* child = transform().GetChild(i);
        if (child->gameObject().name() == name) return child;
    }
    return nullptr;
}

// Creates each part as a child of this object, under the names Limb searches for. Arms and legs
// are placed at the shoulder and hip points, so turning a part's transform turns it about that
// joint.
void FigureAnimator::Build() {
    engine::World& w = world();
    engine::meshkit::FigureOptions look;
    look.height = height;
    look.skin = skin;
    look.shirt = shirt;
    look.trousers = trousers;
    look.hair = hair;
    const engine::meshkit::FigureParts parts = engine::meshkit::MakeFigureParts(look);
    auto part = [&](const char* name, const engine::MeshHandle& mesh, engine::Vec3 at) {
        engine::GameObject& g = w.CreateGameObject(name, &gameObject());
        g.transform().SetLocalPosition(at);
        g.AddComponent<engine::MeshRenderer>().SetMesh(mesh);
    };
    part("Body", parts.body, {0, 0, 0});
    part(kLimbNames[0], parts.arm, parts.leftShoulder);
    part(kLimbNames[1], parts.arm, parts.rightShoulder);
    part(kLimbNames[2], parts.leg, parts.leftHip);
    part(kLimbNames[3], parts.leg, parts.rightHip);
}

void FigureAnimator::Awake() {
    // A copy of a built figure brings its parts along; a world that does not draw needs none.
    if (!Limb("Body") && engine::ViewsBuildMeshes(world())) Build();
    // Looked up whether or not Build ran; a part that is absent stays null, and LateUpdate skips
    // it.
    for (int i = 0; i < 4; ++i) limbs_[static_cast<std::size_t>(i)] = Limb(kLimbNames[i]);
}

void FigureAnimator::LateUpdate() {
    if (!limbs_[0] && !limbs_[1] && !limbs_[2] && !limbs_[3]) return;  // a figure not built
    const Pose now = pose();
    const float cycle = now == Pose::Run ? runCycle : walkCycle;
    // The phase moves on only while walking or running, so a figure that stops and sets off again
    // resumes its stride. fmod keeps it below 1: 0.9 plus 0.1 s at 1.9 cycles per second is 1.09,
    // which becomes 0.09.
    if (now == Pose::Walk || now == Pose::Run)
        phase_ = std::fmod(phase_ + world().time().deltaTime * cycle, 1.0f);
    // For legs = 26 the angles below are -20.8 and 20.8 for the arms, 26 and -26 for the legs.
    const float legs = SwingAt(now, phase_, walkSwing, runSwing);
    // Arms swing against the legs on the same side; sitting bends the legs forward.
    const float angles[4] = {
        now == Pose::Sit ? -10.0f : -legs * 0.8f,
        now == Pose::Sit ? -10.0f : legs * 0.8f,
        now == Pose::Sit ? -85.0f : legs,
        now == Pose::Sit ? -85.0f : -legs,
    };
    for (std::size_t i = 0; i < limbs_.size(); ++i)
        if (limbs_[i]) limbs_[i]->SetLocalEulerAngles({angles[i], 0, 0});
}

// ---------------------------------------------------------------- CharacterAnimSelector

const std::array<CharacterAnimSelector::Binding, 19>& CharacterAnimSelector::Bindings() {
    using S = CharacterAnimSelector;
    // Flag and parameter names can differ, as with walkWithGun and "WithGun". A string must match
    // the animator's name table to affect the pose; "Dancing", for one, is merely stored. A new
    // entry also needs the array size raised here and in the header, while too few entries would
    // leave null pointers that the loops below would follow.
    static const std::array<Binding, 19> bindings{{
        {"WithGun", &S::walkWithGun},
        {"ClimbingRope", &S::climbingRope},
        {"Dancing", &S::dancing},
        {"Sitting", &S::sitting},
        {"PsycoRun", &S::psycoRun},
        {"TalkingOnPhone", &S::talkingOnPhone},
        {"GirlTalking", &S::girlTalking},
        {"TellingSecret", &S::tellingSecret},
        {"SittingOnRoad", &S::sitOnRoad},
        {"Yelling", &S::yelling},
        {"Hanging", &S::hanging},
        {"Run", &S::run},
        {"Walk", &S::walk},
        {"Dead", &S::dead},
        {"Idle", &S::idle},
        {"Crouch", &S::crouch},
        {"Shoot", &S::shoot},
        {"SlowRun", &S::slowRun},
        {"NormalWalk", &S::NormalWalk},
    }};
    return bindings;
}

void CharacterAnimSelector::Describe(engine::Fields<CharacterAnimSelector>& f) {
    using S = CharacterAnimSelector;
    f("run", &S::run)("walk", &S::walk)("dead", &S::dead)("idle", &S::idle)("dancing", &S::dancing)(
        "sitting", &S::sitting)("crouch", &S::crouch)("climbingRope", &S::climbingRope)(
        "shoot", &S::shoot)("walkWithGun", &S::walkWithGun)("psycoRun", &S::psycoRun)(
        "slowRun", &S::slowRun)("sitOnRoad", &S::sitOnRoad)("yelling", &S::yelling)(
        "talkingOnPhone", &S::talkingOnPhone)("girlTalking", &S::girlTalking)(
        "tellingSecret", &S::tellingSecret)("hanging", &S::hanging)("NormalWalk", &S::NormalWalk)(
        "_changeState", &S::_changeState)("isAnimatorEnabled", &S::isAnimatorEnabled);
}

// Clears the selector's flags only. The animator keeps its last values until the next ChangeState,
// so a caller can clear, set one flag and then request the change.
void CharacterAnimSelector::SetAllStateFalse() {
    for (const Binding& b : Bindings()) this->*b.flag = false;
}

// Writes false flags as well as true ones, which is what switches the previous pose off.
void CharacterAnimSelector::ChangeState() {
    if (!_animator) return;
    for (const Binding& b : Bindings()) _animator->SetBool(b.parameter, this->*b.flag);
}

// Fills only empty pointers, so an animator assigned beforehand is kept and a repeated call does
// no harm.
void CharacterAnimSelector::Start() {
    if (!_animator) _animator = gameObject().GetComponentInChildren<FigureAnimator>(true);
    if (!_renderer) _renderer = gameObject().GetComponentInChildren<engine::MeshRenderer>(true);
}

void CharacterAnimSelector::Update() {
    if (!_changeState) return;
    if (!_animator) Start();  // set before the figure started
    ChangeState();
    // Cleared even if no animator was found, so the search is not repeated each frame; a new
    // request is needed to try again.
    _changeState = false;
}
