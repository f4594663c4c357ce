/*
 * Small self-contained effects for screen objects: fitting a scale to the screen, press feedback,
 * entrances, pulses, colour changes, texture scrolling and timed removal. Most either start a
 * tween when they start or are enabled, or advance a value each frame from deltaTime. Components
 * that can be restarted keep their tween handle and cancel it, so that two tweens do not write the
 * same transform. The press effects also keep their subscription ids, because their handlers point
 * back at the component and have to be removed with it.
 */
#include "presentation/ui_effects.h"

#include <memory>

#include "platform/render/camera.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(AutoScale, "AutoScale");
ENGINE_REGISTER_COMPONENT(SpriteScaleController, "SpriteScaleController");
ENGINE_REGISTER_COMPONENT(ButtonAnimation, "ButtonAnimation");
ENGINE_REGISTER_COMPONENT(UIButtonClickAnimation, "UIButtonClickAnimation");
ENGINE_REGISTER_COMPONENT(ScaleEffectHandler, "ScaleEffectHandler");
ENGINE_REGISTER_COMPONENT(MoveEffectHandler, "MoveEffectHandler");
ENGINE_REGISTER_COMPONENT(ScaleObj, "ScaleObj");
ENGINE_REGISTER_COMPONENT(ScalePulse, "ScalePulse");
ENGINE_REGISTER_COMPONENT(glowingA, "glowingA");
ENGINE_REGISTER_COMPONENT(StationPointAnimation, "StationPointAnimation");
ENGINE_REGISTER_COMPONENT(AnimatedUVs, "AnimatedUVs");
ENGINE_REGISTER_COMPONENT(UVMapping, "UVMapping");
ENGINE_REGISTER_COMPONENT(AutoDestruct, "AutoDestruct");

using engine::Vec2;
using engine::Vec3;

namespace {

// The colour an effect works on: the object's UI picture or text, else its mesh.
engine::ColorTarget ColourOf(engine::GameObject& object) {
    // Returns a getter and setter pair over the live component. With neither a graphic nor a mesh
    // renderer the pair is empty, which callers detect by testing get.
    if (auto* graphic = object.GetComponent<engine::Graphic>())
        return {[graphic] { return graphic->color; },
                [graphic](const engine::Color& c) { graphic->color = c; }};
    if (auto* mesh = object.GetComponent<engine::MeshRenderer>())
        return {[mesh] { return mesh->material.color; },
                [mesh](const engine::Color& c) { mesh->material.color = c; }};
    return {};
}

}  // namespace

// ---------------------------------------------------------------- fitting the screen

Vec3 ScaleController::ApplyAspect(engine::Transform& t, CURRENT_AXIS axis, Vec2 screen) {
    // Replaces one axis with the width-to-height ratio instead of multiplying by it: on a 1280 by
    // 720 screen the axis becomes about 1.78 whatever it was. The early return avoids dividing by
    // a height of 0, and it and an unlisted axis leave the transform untouched.
    Vec3 s = t.localScale();
    if (screen.y <= 0) return s;
    const float aspect = screen.x / screen.y;
    switch (axis) {
        case CURRENT_AXIS::X_AXIS:
            s.x = aspect;
            break;
        case CURRENT_AXIS::Y_AXIS:
            s.y = aspect;
            break;
        case CURRENT_AXIS::Z_AXIS:
            s.z = aspect;
            break;
        default:
            return s;
    }
    t.SetLocalScale(s);
    return s;
}

// The fixed size stands in when the world has no UI system, so callers still get a usable ratio.
Vec2 ScaleController::ScreenOf(engine::World& world) {
    if (const auto* ui = world.Get<engine::UISystem>()) return ui->screenSize();
    return {1280, 720};
}

void AutoScale::Describe(engine::Fields<AutoScale>& f) {
    f("_axis", &AutoScale::_axis);
}

void AutoScale::Start() {
    ScaleController::ApplyAspect(transform(), _axis, ScaleController::ScreenOf(world()));
}

// Works out the scale that makes a mesh of the given bounds cover the camera's view. With
// orthographicSize 5, ratio 2, no offset, a 1280 by 720 screen and bounds of 1 by 1, sy is 10 and
// sx is 10 / 720 * 1280, about 17.8.
Vec3 SpriteScaleController::Fit(Stretch stretch, Vec3 scale, float orthographicSize, float ratio,
                                Vec2 offset, Vec2 screen, Vec2 bounds) {
    // All three are divisors below; a zero or negative one leaves the scale as it was.
    if (screen.y <= 0 || bounds.x <= 0 || bounds.y <= 0) return scale;
    const float sx = offset.x + orthographicSize * ratio / screen.y * screen.x / bounds.x;
    const float sy = offset.y + orthographicSize * ratio / bounds.y;
    switch (stretch) {
        case Stretch::Horizontal:
            return {sx, scale.y, scale.z};
        case Stretch::Vertical:
            return {scale.x, sy, scale.z};
        case Stretch::Both:
            return {sx, sy, scale.z};
        case Stretch::SpriteObject:
            // Uses the horizontal factor on both axes, so the object is fitted to the width with
            // equal x and y scale.
            return {sx, sx, scale.z};
    }
    return scale;
}

void SpriteScaleController::Describe(engine::Fields<SpriteScaleController>& f) {
    f("stretchDirection", &SpriteScaleController::stretchDirection)(
        "_mCamera", &SpriteScaleController::_mCamera)("ratio", &SpriteScaleController::ratio)(
        "offset", &SpriteScaleController::offset);
}

void SpriteScaleController::Start() {
    done_ = false;
}

void SpriteScaleController::LateUpdate() {
    // Once, at the end of the first frame, when the camera has its size.
    if (done_) return;
    // Set before the checks, so a missing camera or mesh ends the matter instead of being tried
    // again every frame.
    done_ = true;
    auto* renderer = GetComponent<engine::MeshRenderer>();
    const engine::MeshHandle& mesh = renderer ? renderer->resolvedMesh() : engine::MeshHandle();
    if (!_mCamera || !mesh) return;
    const engine::Vec3 size = mesh->bounds().size();
    transform().SetLocalScale(Fit(stretchDirection, transform().localScale(),
                                  _mCamera->orthographicSize, ratio, offset,
                                  ScaleController::ScreenOf(world()), {size.x, size.y}));
}

// ---------------------------------------------------------------- press feedback

void ButtonAnimation::Describe(engine::Fields<ButtonAnimation>& f) {
    f("Scalval", &ButtonAnimation::Scalval);
}

// The handlers only record the pressed state; Update does the scaling. A press and release that
// both arrive between two updates therefore show nothing.
void ButtonAnimation::Awake() {
    initScaleVal = transform().localScale();
    if (auto* control = GetComponent<engine::Selectable>()) {
        down_ = control->onPointerDown.Add([this] { _pressed = true; });
        up_ = control->onPointerUp.Add([this] { _pressed = false; });
    }
}

// The handlers capture this, so they must leave the control before the component goes. An id of 0
// means nothing was subscribed, and resetting both makes a second call harmless.
void ButtonAnimation::OnDestroy() {
    if (auto* control = GetComponent<engine::Selectable>()) {
        if (down_) control->onPointerDown.Remove(down_);
        if (up_) control->onPointerUp.Remove(up_);
    }
    down_ = up_ = 0;
}

void ButtonAnimation::Update() {
    engine::Transform& t = transform();
    // mb_btnDown holds the state already shown, so the scale is written only when the state
    // changes and other code may set it in between. Pressing sets x and y to 0.9 outright, not 0.9
    // of the current size.
    if (_pressed && !mb_btnDown) {
        mb_btnDown = true;
        t.SetLocalScale({0.9f, 0.9f, t.localScale().z});
    } else if (!_pressed && mb_btnDown) {
        mb_btnDown = false;
        // The release goes to the authored Scalval, not to the scale recorded in Awake.
        t.SetLocalScale({Scalval.x, Scalval.y, t.localScale().z});
    }
}

void UIButtonClickAnimation::Describe(engine::Fields<UIButtonClickAnimation>& f) {
    f("mv_ButtonOnClick", &UIButtonClickAnimation::mv_ButtonOnClick)(
        "mv_ButtonOnClickDefault", &UIButtonClickAnimation::mv_ButtonOnClickDefault);
}

// The object's name picks the base scale, so renaming one of these three buttons also changes its
// size when pressed and released.
Vec3 UIButtonClickAnimation::BaseScale() const {
    const std::string& n = name();
    return n == "Halt" || n == "Reverse" || n == "Horn" ? mv_ButtonOnClick
                                                        : mv_ButtonOnClickDefault;
}

void UIButtonClickAnimation::Awake() {
    if (auto* control = GetComponent<engine::Selectable>()) {
        down_ = control->onPointerDown.Add([this] { OnPointerDown(); });
        up_ = control->onPointerUp.Add([this] { OnPointerUp(); });
    }
}

void UIButtonClickAnimation::OnDestroy() {
    if (auto* control = GetComponent<engine::Selectable>()) {
        if (down_) control->onPointerDown.Remove(down_);
        if (up_) control->onPointerUp.Remove(up_);
    }
    down_ = up_ = 0;
}

void UIButtonClickAnimation::OnPointerDown() {
    // A return tween from the last release may still be running and would pull the button back
    // while it is held.
    back_.Cancel();
    mv_ButtonScale = BaseScale();
    // Adds to the base scale, not to the current one, so quick repeated presses do not make the
    // button grow: a base of 1 always gives 1.2.
    transform().SetLocalScale(mv_ButtonScale + Vec3(0.2f));
}

// Leaves the pressed scale in place and eases back over a quarter of a second; OutBack dips
// slightly past the base before settling. The handle is kept for the next press to cancel.
void UIButtonClickAnimation::OnPointerUp() {
    mv_ButtonScale = BaseScale();
    back_ = engine::TweenSystem::Of(world())
                .ScaleTo(transform(), mv_ButtonScale, 0.25f)
                .SetEase(engine::Ease::OutBack)
                .SetIgnoreTimeScale();
}

// ---------------------------------------------------------------- entrances

void ScaleEffectHandler::Describe(engine::Fields<ScaleEffectHandler>& f) {
    f("scaleTime", &ScaleEffectHandler::scaleTime)("scaleDelay", &ScaleEffectHandler::scaleDelay)(
        "NeedLoopAnim", &ScaleEffectHandler::NeedLoopAnim);
}

// Replays on every enable. Tweens left from an earlier enable are cancelled first, or they would
// write the same scale and rotation as the new ones. The entrance ends at a scale of 1 on each
// axis, whatever scale the object had before.
void ScaleEffectHandler::OnEnable() {
    auto& tweens = engine::TweenSystem::Of(world());
    scale_.Cancel();
    rock_.Cancel();
    engine::Transform& t = transform();
    t.SetLocalScale({1, 1, 1});
    t.SetLocalScale({0, 0, 0});
    // The object stays at scale 0 through scaleDelay, so it is not visible until the tween begins.
    scale_ = tweens.ScaleTo(t, {1, 1, 1}, scaleTime)
                 .SetDelay(scaleDelay)
                 .SetEase(engine::Ease::OutBack)
                 .SetIgnoreTimeScale();
    if (NeedLoopAnim) {
        // Starting at 10 degrees and swinging to -10 rocks the object evenly about upright, one
        // second each way, without end.
        t.SetLocalEulerAngles({0, 0, 10});
        rock_ = tweens.RotateTo(t, {0, 0, -10}, 1, engine::TweenSpace::Local)
                    .SetLoops(-1, engine::LoopType::PingPong)
                    .SetIgnoreTimeScale();
    }
}

void MoveEffectHandler::Describe(engine::Fields<MoveEffectHandler>& f) {
    f("_moveMode", &MoveEffectHandler::_moveMode)("moveTime", &MoveEffectHandler::moveTime)(
        "moveDelay", &MoveEffectHandler::moveDelay)(
        "defaultValue", &MoveEffectHandler::defaultValue)("_InitialPosition",
                                                          &MoveEffectHandler::_InitialPosition);
}

void MoveEffectHandler::OnEnable() {
    engine::Transform& t = transform();
    // The rest place is taken once, so every later entrance ends where the first did.
    if (_InitialPosition == Vec3(0, 0, 0)) _InitialPosition = t.localPosition();
    // Cancelled before the position is set below, so an unfinished entrance cannot move the object
    // off its new start.
    move_.Cancel();
    Vec3 from = _InitialPosition;
    // The mode names the side the object comes from, not the way it travels: with Up, a rest y of
    // 0 and defaultValue 500, it starts at 500 and moves down to 0.
    switch (_moveMode) {
        case eMOVE_MODE::Up:
            from.y += defaultValue;
            break;
        case eMOVE_MODE::Down:
            from.y -= defaultValue;
            break;
        case eMOVE_MODE::Left:
            from.x -= defaultValue;
            break;
        case eMOVE_MODE::Right:
            from.x += defaultValue;
            break;
    }
    t.SetLocalPosition(from);
    move_ = engine::TweenSystem::Of(world())
                .MoveTo(t, _InitialPosition, moveTime, engine::TweenSpace::Local)
                .SetDelay(moveDelay)
                .SetEase(engine::Ease::OutCubic)
                .SetIgnoreTimeScale();
}

void ScaleObj::Describe(engine::Fields<ScaleObj>& f) {
    f("_xx", &ScaleObj::_xx)("_yy", &ScaleObj::_yy)("_time", &ScaleObj::_time)(
        "_delay", &ScaleObj::_delay)("_easetype", &ScaleObj::_easetype)("_looptype",
                                                                        &ScaleObj::_looptype);
}

// The scale found here is the end of the tween, so the object is authored at its final size and
// _xx and _yy give the start. z is not animated.
void ScaleObj::Start() {
    engine::Transform& t = transform();
    const Vec3 rest = t.localScale();
    t.SetLocalScale({_xx, _yy, rest.z});
    engine::Tween tween = engine::TweenSystem::Of(world())
                              .ScaleTo(t, rest, _time)
                              .SetDelay(_delay)
                              .SetEase(_easetype)
                              .SetIgnoreTimeScale();
    if (_looptype != engine::LoopType::None) tween.SetLoops(-1, _looptype);
}

void ScalePulse::Describe(engine::Fields<ScalePulse>& f) {
    f("to", &ScalePulse::to)("seconds", &ScalePulse::seconds);
}

void ScalePulse::OnEnable() {
    engine::Transform& t = transform();
    // Taken on the first enable only. Reading it on each enable could pick up a scale that
    // something else had changed, and the pulse would drift away from its original size.
    if (!restTaken_) rest_ = t.localScale(), restTaken_ = true;
    t.SetLocalScale(rest_);
    // Swings between the rest scale and to times that scale: a rest of 2 with to at 1.1 peaks at
    // 2.2.
    tween_ = engine::TweenSystem::Of(world())
                 .ScaleTo(t, rest_ * to, seconds)
                 .SetEase(engine::Ease::InOutSine)
                 .SetLoops(-1, engine::LoopType::PingPong)
                 .SetIgnoreTimeScale();
}

// Puts the rest scale back, so an object disabled in the middle of a pulse is not left enlarged or
// shrunk.
void ScalePulse::OnDisable() {
    tween_.Cancel();
    if (restTaken_) transform().SetLocalScale(rest_);
}

// ---------------------------------------------------------------- colour

void glowingA::Describe(engine::Fields<glowingA>& f) {
    f("f_Targettimer", &glowingA::f_Targettimer)("_color1", &glowingA::_color1)("_color2",
                                                                                &glowingA::_color2);
}

void glowingA::Update() {
    f_timer += world().time().deltaTime;
    // The swap waits for the first frame at or past the target, and the surplus is dropped when
    // the timer returns to 0. With a target of 0.5 and frames of 0.2 s, the colour changes every
    // 0.6 s.
    if (f_timer < f_Targettimer) return;
    // The tag flips even when there is no image, so the rhythm does not depend on one being
    // present.
    colorTag = colorTag == 0 ? 1 : 0;
    if (auto* image = GetComponent<engine::Image>())
        image->color = colorTag == 1 ? _color2 : _color1;
    f_timer = 0;
}

void StationPointAnimation::Describe(engine::Fields<StationPointAnimation>& f) {
    f("_ToColor", &StationPointAnimation::_ToColor)("_Time", &StationPointAnimation::_Time);
}

void StationPointAnimation::Start() {
    engine::ColorTarget target = ColourOf(gameObject());
    // Tested before the target is moved into the tween, and it ends the effect for an object that
    // has no colour to change.
    if (!target.get) return;
    // Runs back and forth between the colour found at the start and _ToColor. Unlike the scale and
    // move tweens above, this one does not ask to ignore the time scale.
    engine::TweenSystem::Of(world())
        .ColorTo(std::move(target), _ToColor, _Time)
        .SetOwner(gameObject())
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::PingPong);
}

// ---------------------------------------------------------------- textures

void AnimatedUVs::Describe(engine::Fields<AnimatedUVs>& f) {
    f("uvAnimationDirection", &AnimatedUVs::uvAnimationDirection)("uvSpeed", &AnimatedUVs::uvSpeed);
}

void AnimatedUVs::LateUpdate() {
    // Advances even while the renderer is disabled, so on return the texture shows where it would
    // have been, not where it stopped.
    uvOffset += uvAnimationDirection * (world().time().deltaTime * uvSpeed);
    if (auto* renderer = GetComponent<engine::MeshRenderer>(); renderer && renderer->enabled())
        renderer->material.textureOffset = uvOffset;
}

void UVMapping::Describe(engine::Fields<UVMapping>& f) {
    f("_Material", &UVMapping::_Material)("mf_XSpeed", &UVMapping::mf_XSpeed)(
        "mf_YSpeed", &UVMapping::mf_YSpeed)("mb_IsXMovement", &UVMapping::mb_IsXMovement)(
        "mb_IsYMovement", &UVMapping::mb_IsYMovement);
}

// _Material is a mesh renderer, not a material; when it is not set, the renderer on this object is
// used.
engine::MeshRenderer* UVMapping::Target() const {
    return _Material ? _Material : GetComponent<engine::MeshRenderer>();
}

// Starts from the offset the material already has, so scrolling does not jump on the first frame
// and an axis that does not move keeps its authored value.
void UVMapping::Start() {
    if (engine::MeshRenderer* r = Target()) Val = r->material.textureOffset;
}

void UVMapping::Update() {
    const float dt = world().time().deltaTime;
    if (mb_IsXMovement) Val.x += mf_XSpeed * dt;
    if (mb_IsYMovement) Val.y += mf_YSpeed * dt;
    // With both axes off nothing is written, leaving the offset free for other code. An x speed of
    // 0.5 over a 0.02 s frame adds 0.01.
    if (mb_IsXMovement || mb_IsYMovement)
        if (engine::MeshRenderer* r = Target()) r->material.textureOffset = Val;
}

// ---------------------------------------------------------------- timed removal

void AutoDestruct::Describe(engine::Fields<AutoDestruct>& f) {
    f("OnlyDeactivate", &AutoDestruct::OnlyDeactivate)("aliveTime", &AutoDestruct::aliveTime);
}

// Either way the countdown of aliveTime begins here, not when the object is created. Deactivating
// keeps the object and its components so it can be shown again; destroying removes it for good,
// and pointers held to it must not be used afterwards.
void AutoDestruct::Start() {
    if (OnlyDeactivate)
        Invoke("AutoDestruct", aliveTime, [this] { gameObject().SetActive(false); });
    else
        world().Destroy(gameObject(), aliveTime);
}
