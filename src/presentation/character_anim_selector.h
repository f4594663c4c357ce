// Walking figures (passengers, pedestrians): the figure's animation controller, which holds
// boolean pose parameters and moves the figure's limbs by them, and the selector game code
// talks to. Callers set pose flags on the selector, then its _changeState; the next frame the
// selector copies every flag to the controller in one go.
#pragma once

#include <array>
#include <map>
#include <string>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class MeshRenderer;
}

// The figure's animation controller. It builds the figure (body, arms and legs hanging from
// their pivots) when it wakes, unless the object already has them, and each frame swings the
// limbs for the pose its parameters ask for.
class FigureAnimator : public engine::Component {
  public:
    // ----- authored: the figure's look
    float height = 1.75f;
    engine::Color skin{0.93f, 0.76f, 0.62f, 1};
    engine::Color shirt{0.35f, 0.45f, 0.62f, 1};
    engine::Color trousers{0.28f, 0.28f, 0.32f, 1};
    engine::Color hair{0.30f, 0.22f, 0.15f, 1};
    float walkCycle = 1.9f;  // steps (both legs) per second while walking
    float walkSwing = 26;    // degrees of arm and leg swing while walking
    float runCycle = 2.8f;
    float runSwing = 42;

    void SetBool(const std::string& parameter, bool value);
    bool GetBool(const std::string& parameter) const;
    // How many times a parameter was written, for tests and tools.
    int writes() const { return writes_; }

    enum class Pose { Rest, Walk, Run, Sit };
    Pose pose() const;
    // Swing of the legs in degrees at `phase` (0..1 of a cycle) for a pose.
    static float SwingAt(Pose pose, float phase, float walkSwing, float runSwing);

    void Awake() override;
    void LateUpdate() override;

    static void Describe(engine::Fields<FigureAnimator>& f);

    // The parameters the poses read, by index; any other name is kept by name.
    enum Parameter {
        kDead,
        kHanging,
        kSitting,
        kSittingOnRoad,
        kRun,
        kPsycoRun,
        kWalk,
        kNormalWalk,
        kSlowRun,
        kWithGun,
        kPoseParameters
    };
    bool Get(Parameter p) const { return known_[p]; }

  private:
    void Build();
    engine::Transform* Limb(const char* name);

    std::array<bool, kPoseParameters> known_{};
    std::map<std::string, bool, std::less<>> parameters_;
    int writes_ = 0;
    float phase_ = 0;
    std::array<engine::Transform*, 4> limbs_{};  // left arm, right arm, left leg, right leg
};

class CharacterAnimSelector : public engine::Component {
  public:
    // Pose flags, in the order of the figure's parameters below.
    bool run = false, walk = false, dead = false, idle = false, dancing = false, sitting = false,
         crouch = false, climbingRope = false, shoot = false, walkWithGun = false, psycoRun = false,
         slowRun = false, sitOnRoad = false, yelling = false, talkingOnPhone = false,
         girlTalking = false, tellingSecret = false, hanging = false, NormalWalk = false;
    bool _changeState = false;            // apply the flags on the next frame
    FigureAnimator* _animator = nullptr;  // taken from the figure when it starts
    engine::MeshRenderer* _renderer = nullptr;
    bool isAnimatorEnabled = false;

    // The controller's parameter for each flag, in the order they are applied.
    struct Binding {
        const char* parameter;
        bool CharacterAnimSelector::*flag;
    };
    static const std::array<Binding, 19>& Bindings();

    void SetAllStateFalse();
    void ChangeState();

    void Start() override;
    void Update() override;

    static void Describe(engine::Fields<CharacterAnimSelector>& f);
};
