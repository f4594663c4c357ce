// Small effects the page and scene files attach to buttons, panels and scene objects: press
// feedback, pop-in and slide-in, blinking and colour pulses, scrolling textures and timed
// removal; and the two that fit an object to the screen once it starts. Each works alone from
// its own fields; no game code calls them.
//
// UI objects move in canvas units through their Transform (see platform/ui.h), so the slides
// and scales below work on pages and scene objects alike.
#pragma once

#include <string>

#include "core/game_enums.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/tween.h"

namespace engine {
class Camera;
class MeshRenderer;
class Selectable;
}  // namespace engine

// ----- fitting the screen

class ScaleController {
  public:
    ScaleController() = delete;
    // Replaces one component of the local scale by the screen's aspect ratio (width / height)
    // and returns the new scale; any other axis leaves it as it is.
    static engine::Vec3 ApplyAspect(engine::Transform& t, CURRENT_AXIS axis, engine::Vec2 screen);
    // The world's screen in pixels: the UI's, or the reference screen without one.
    static engine::Vec2 ScreenOf(engine::World& world);
};

// Once when it starts: one axis of its own scale becomes the screen's aspect ratio.
class AutoScale : public engine::Component {
  public:
    CURRENT_AXIS _axis = CURRENT_AXIS::X_AXIS;

    void Start() override;
    static void Describe(engine::Fields<AutoScale>& f);
};

// Sizes a flat picture (a mesh on its object) to the view of an orthographic camera, once, at
// the end of its first frame.
class SpriteScaleController : public engine::Component {
  public:
    enum class Stretch : int { Horizontal = 0, Vertical = 1, Both = 2, SpriteObject = 3 };
    Stretch stretchDirection = Stretch::Both;
    engine::Camera* _mCamera = nullptr;
    float ratio = 1;
    engine::Vec2 offset{0, 0};

    // The scale for a camera of half-height `orthographicSize` on a `screen`, for a picture
    // whose bounds are `bounds` at scale 1.
    static engine::Vec3 Fit(Stretch stretch, engine::Vec3 scale, float orthographicSize,
                            float ratio, engine::Vec2 offset, engine::Vec2 screen,
                            engine::Vec2 bounds);

    void Start() override;
    void LateUpdate() override;
    static void Describe(engine::Fields<SpriteScaleController>& f);

  private:
    bool done_ = false;
};

// ----- press feedback

// A button squeezed to 0.9 while held, back to `Scalval` when let go, at once.
class ButtonAnimation : public engine::Component {
  public:
    bool _pressed = false;
    bool mb_btnDown = false;
    engine::Vec3 initScaleVal{1, 1, 1};
    engine::Vec3 Scalval{1, 1, 1};

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    static void Describe(engine::Fields<ButtonAnimation>& f);

  private:
    int down_ = 0, up_ = 0;
};

// A button that grows by 0.2 while pressed and springs back to its size when let go. "Halt",
// "Reverse" and "Horn" rest at the larger `mv_ButtonOnClick`.
class UIButtonClickAnimation : public engine::Component {
  public:
    engine::Vec3 mv_ButtonScale{1, 1, 1};
    engine::Vec3 mv_ButtonOnClick{1.2f, 1.2f, 1.2f};
    engine::Vec3 mv_ButtonOnClickDefault{1, 1, 1};

    engine::Vec3 BaseScale() const;
    void OnPointerDown();
    void OnPointerUp();

    void Awake() override;
    void OnDestroy() override;
    static void Describe(engine::Fields<UIButtonClickAnimation>& f);

  private:
    int down_ = 0, up_ = 0;
    engine::Tween back_;
};

// ----- entrances

// Pops in from nothing each time the object is shown; optionally rocks about its z axis.
class ScaleEffectHandler : public engine::Component {
  public:
    float scaleTime = 0.3f;
    float scaleDelay = 0;
    bool NeedLoopAnim = false;

    void OnEnable() override;
    static void Describe(engine::Fields<ScaleEffectHandler>& f);

  private:
    engine::Tween scale_, rock_;
};

// Slides in from `defaultValue` away each time the object is shown, always to the place it
// had when first shown.
class MoveEffectHandler : public engine::Component {
  public:
    eMOVE_MODE _moveMode = eMOVE_MODE::Up;
    float moveTime = 0.4f;
    float moveDelay = 0;
    float defaultValue = 1000;
    engine::Vec3 _InitialPosition{0, 0, 0};

    void OnEnable() override;
    static void Describe(engine::Fields<MoveEffectHandler>& f);

  private:
    engine::Tween move_;
};

// Grows from (`_xx`, `_yy`) to its own scale when it starts.
class ScaleObj : public engine::Component {
  public:
    float _xx = 0, _yy = 0;
    float _time = 0.5f;
    float _delay = 0;
    engine::Ease _easetype = engine::Ease::OutBack;
    engine::LoopType _looptype = engine::LoopType::None;

    void Start() override;
    static void Describe(engine::Fields<ScaleObj>& f);
};

// Breathes its scale between its own and `to` times it, for ever, while enabled: a button
// that calls for attention.
class ScalePulse : public engine::Component {
  public:
    float to = 1.15f;
    float seconds = 0.6f;  // one way

    void OnEnable() override;
    void OnDisable() override;
    static void Describe(engine::Fields<ScalePulse>& f);

  private:
    engine::Vec3 rest_{1, 1, 1};
    bool restTaken_ = false;
    engine::Tween tween_;
};

// ----- colour

// Blinks its image between two colours, flipping every `f_Targettimer` seconds.
class glowingA : public engine::Component {
  public:
    int colorTag = 0;
    float f_timer = 0;
    float f_Targettimer = 0.5f;
    engine::Color _color1 = engine::Color::White();
    engine::Color _color2{1, 0.8f, 0.2f, 1};

    void Update() override;
    static void Describe(engine::Fields<glowingA>& f);
};

// Pulses its colour (an image, a text or a mesh) to `_ToColor` and back, for ever.
class StationPointAnimation : public engine::Component {
  public:
    engine::Color _ToColor{1, 1, 1, 0.3f};
    float _Time = 1;

    void Start() override;
    static void Describe(engine::Fields<StationPointAnimation>& f);
};

// ----- textures

// Scrolls its mesh's texture along a direction, after all per-frame updates.
class AnimatedUVs : public engine::Component {
  public:
    engine::Vec2 uvAnimationDirection{1, 0};
    float uvSpeed = 0.1f;
    engine::Vec2 uvOffset{0, 0};

    void LateUpdate() override;
    static void Describe(engine::Fields<AnimatedUVs>& f);
};

// Scrolls the texture of a mesh (its own unless `_Material` names another object's) by a speed
// on each axis that is switched on.
class UVMapping : public engine::Component {
  public:
    engine::MeshRenderer* _Material = nullptr;
    float mf_XSpeed = 0, mf_YSpeed = 0;
    bool mb_IsXMovement = false, mb_IsYMovement = false;
    engine::Vec2 Val{0, 0};

    void Start() override;
    void Update() override;
    static void Describe(engine::Fields<UVMapping>& f);

  private:
    engine::MeshRenderer* Target() const;
};

// ----- timed removal

// Deactivates or destroys its object `aliveTime` seconds after it starts.
class AutoDestruct : public engine::Component {
  public:
    bool OnlyDeactivate = false;
    float aliveTime = 1;

    void Start() override;
    static void Describe(engine::Fields<AutoDestruct>& f);
};

namespace engine {
ENGINE_NAMED_ENUM_FIELD(CURRENT_AXIS, "X_AXIS", "Y_AXIS", "Z_AXIS");
ENGINE_NAMED_ENUM_FIELD(eMOVE_MODE, "Up", "Down", "Left", "Right");
ENGINE_NAMED_ENUM_FIELD(SpriteScaleController::Stretch, "Horizontal", "Vertical", "Both",
                        "SpriteObject");
}  // namespace engine
