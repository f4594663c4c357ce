/*
 * Plays the entrance and exit of page elements as tweens, built from the flags switched on for
 * each element. Awake records the rest place once and moves a sliding element away from it;
 * CallStart, Call and Reverse run Awake first, so they may come before the engine has woken the
 * element. Entrance slides travel back to the stored rest place, while pop-in and shrink work out
 * their end from the scale found at the call. The group component gathers the movers below its
 * object and passes one call on to each, switching the backdrop beforehand.
 */
#include "presentation/button_anims.h"

#include <memory>

#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(MoveUIBase, "MoveUIBase");
ENGINE_REGISTER_COMPONENT(ButtonAnims, "ButtonAnims");
ENGINE_REGISTER_COMPONENT(PopUpAnimator, "PopUpAnimator");

// ---------------------------------------------------------------- MoveUIBase

void MoveUIBase::Describe(engine::Fields<MoveUIBase>& f) {
    // The private rest place, pop-in start and prepared_ flag are not listed, because Awake works
    // them out from these fields and the transform.
    f("xDir", &MoveUIBase::xDir)("yDir", &MoveUIBase::yDir)("left", &MoveUIBase::left)(
        "up", &MoveUIBase::up)("scale", &MoveUIBase::scale)("popup", &MoveUIBase::popup)(
        "directPlay", &MoveUIBase::directPlay)("distance", &MoveUIBase::distance)(
        "time", &MoveUIBase::time)("delay", &MoveUIBase::delay)("revdelay", &MoveUIBase::revdelay)(
        "alphaVal", &MoveUIBase::alphaVal)("_val", &MoveUIBase::_val)(
        "effectType", &MoveUIBase::effectType)("loopType", &MoveUIBase::loopType)(
        "addValue", &MoveUIBase::addValue)("_pos", &MoveUIBase::_pos)(
        "alphaFade", &MoveUIBase::alphaFade)("withReverse", &MoveUIBase::withReverse)(
        "moveToPos", &MoveUIBase::moveToPos)("IsText", &MoveUIBase::IsText)(
        "_textColor", &MoveUIBase::_textColor);
}

// Takes effect once, whoever calls first. prepared_ is set before the work because directPlay
// calls CallStart below, which calls Awake again; without the flag that would recurse, and a
// second pass would mistake the shifted position for the rest place.
void MoveUIBase::Awake() {
    if (prepared_) return;
    prepared_ = true;
    engine::Transform& t = transform();
    // These fallbacks read 0 as "not set", so a real 0 cannot be asked for. With an x scale of 1
    // and _val at 0, the pop-in starts from 0.5.
    if (_val == 0) _val = t.localScale().x - 0.5f;
    if (addValue == 0) addValue = 1;
    if (alphaVal == 0) alphaVal = 1;
    if (time == 0) time = 1;
    // Copied now because the slide branches below reuse _val for a rest coordinate.
    popFrom_ = _val;

    // Off the rest place by addValue, so the entrance slides back to it. Each axis keeps its
    // own rest coordinate, so an element sliding both ways comes back to where it was made.
    engine::Vec3 p = t.localPosition();
    restX_ = p.x;
    restY_ = p.y;
    const float offset = static_cast<float>(addValue);
    // With a rest x of 100 and addValue 300, the element waits at -200 when left is set and at 400
    // when it is not.
    if (xDir) {
        _val = restX_;
        p.x = left ? restX_ - offset : restX_ + offset;
    }
    if (yDir) {
        _val = restY_;
        p.y = up ? restY_ + offset : restY_ - offset;
    }
    t.SetLocalPosition(p);

    // Must follow the shift above, so that an immediate slide has a distance to cover.
    if (directPlay) CallStart();
    if (IsText && alphaFade)
        if (auto* text = GetComponent<engine::Text>())
            text->color = {_textColor.r, _textColor.g, _textColor.b, 0};
}

// Tweens a plain 0 to 1 progress and blends the coordinate by hand, which is what lets it write a
// single axis. Only an entrance takes loopType; an exit runs once.
engine::Tween MoveUIBase::Slide(int axis, float to, float wait, bool entrance) {
    // One axis only, read where it stands when the delay is over: an x slide and a y slide
    // of the same element run side by side without pulling each other back.
    auto from = std::make_shared<float>(0.0f);
    engine::Transform* t = &transform();
    engine::Tween tween = engine::TweenSystem::Of(world())
                              .ValueTo(0, 1, time,
                                       [t, axis, to, from](float k) {
                                           engine::Vec3 p = t->localPosition();
                                           // from is shared, not local, because OnStart fills it
                                           // and this callback reads it after Slide has returned.
                                           // Going from -200 to 100, k = 0.5 gives -50.
                                           p[axis] = *from + (to - *from) * k;
                                           t->SetLocalPosition(p);
                                       })
                              .SetOwner(gameObject())
                              .SetDelay(wait)
                              .SetEase(effectType)
                              .SetIgnoreTimeScale()
                              .OnStart([t, axis, from] { *from = t->localPosition()[axis]; });
    if (entrance && loopType != engine::LoopType::None) tween.SetLoops(-1, loopType);
    return tween;
}

// Gives 1 when the expected text or image is absent, so Fade still has a start value.
float MoveUIBase::Opacity() const {
    if (IsText) {
        if (const auto* text = GetComponent<engine::Text>()) return text->color.a;
    } else if (const auto* image = GetComponent<engine::Image>()) {
        return image->color.a;
    }
    return 1;
}

void MoveUIBase::SetOpacity(float alpha) {
    if (IsText) {
        if (auto* text = GetComponent<engine::Text>()) text->color.a = alpha;
    } else if (auto* image = GetComponent<engine::Image>()) {
        image->color.a = alpha;
    }
}

void MoveUIBase::TextFade(float alpha) {
    if (auto* text = GetComponent<engine::Text>()) text->color.a = alpha;
}
void MoveUIBase::SpriteFade(float alpha) {
    if (auto* image = GetComponent<engine::Image>()) image->color.a = alpha;
}
void MoveUIBase::OnTextFadeComplete() {
    TextFade(alphaVal);
}
void MoveUIBase::OnSpriteFadeComplete() {
    SpriteFade(alphaVal);
}
void MoveUIBase::OnTextFadeReverseComplete() {
    TextFade(0);
}
void MoveUIBase::OnSpriteFadeReverseComplete() {
    SpriteFade(0);
}

// The start opacity is read here, at the call, not after the delay as Slide does with its
// position. A change of opacity during the delay is therefore overwritten once the tween runs.
void MoveUIBase::Fade(float to, bool entrance) {
    engine::TweenSystem::Of(world())
        .ValueTo(Opacity(), to, time,
                 [this](float a) {
                     if (IsText)
                         TextFade(a);
                     else
                         SpriteFade(a);
                 })
        .SetOwner(gameObject())
        .SetDelay(entrance ? delay : revdelay)
        .SetEase(effectType)
        .SetIgnoreTimeScale()
        .OnComplete([this, entrance] {
            if (entrance)
                IsText ? OnTextFadeComplete() : OnSpriteFadeComplete();
            else
                IsText ? OnTextFadeReverseComplete() : OnSpriteFadeReverseComplete();
        });
}

void MoveUIBase::CallStart() {
    Awake();
    engine::TweenSystem& tweens = engine::TweenSystem::Of(world());
    engine::Transform& t = transform();
    // Leaves a tween at a single run unless a loop type is chosen.
    auto loop = [this](engine::Tween tween) {
        if (loopType != engine::LoopType::None) tween.SetLoops(-1, loopType);
    };
    if (popup) {
        // Read before the scale is lowered, since this is the size to grow back to. z keeps its
        // value throughout.
        const engine::Vec3 size = t.localScale();
        t.SetLocalScale({popFrom_, popFrom_, size.z});
        loop(
            tweens.ScaleTo(t, size, time).SetDelay(delay).SetEase(effectType).SetIgnoreTimeScale());
    }
    if (scale) {
        // Without popup, an element at scale (1, 1, 1) ends at (0.5, 0.5, 1).
        const engine::Vec3 size = t.localScale();
        loop(tweens.ScaleTo(t, size - engine::Vec3(0.5f, 0.5f, 0), time)
                 .SetDelay(delay)
                 .SetEase(effectType)
                 .SetIgnoreTimeScale());
    }
    if (alphaFade) Fade(alphaVal, true);
    if (moveToPos)
        loop(tweens.MoveTo(t, _pos, time, engine::TweenSpace::Local)
                 .SetDelay(delay)
                 .SetEase(effectType)
                 .SetIgnoreTimeScale());
    if (!alphaFade) Call();
}

void MoveUIBase::Call() {
    Awake();
    if (xDir) Slide(0, restX_, delay, true);
    if (yDir) Slide(1, restY_, delay, true);
}

// The exit slide stops one unit from the rest place, on the side the entrance came from, whatever
// addValue is: a rest x of 100 with left set ends at 99.
void MoveUIBase::Reverse() {
    Awake();
    if (xDir) Slide(0, left ? restX_ - 1 : restX_ + 1, revdelay, false);
    if (yDir) Slide(1, up ? restY_ + 1 : restY_ - 1, revdelay, false);
    if (alphaFade) Fade(IsText ? 0.0f : _textColor.a, false);
}

void MoveUIBase::CallWithReverse() {
    Call();
    // Call has already run Awake, so an authored time of 0 counts as 1 here and Reverse follows
    // after 2 seconds. The wait is counted from the call and does not include delay; revdelay is
    // added on top inside Reverse.
    Invoke("Reverse", time + 1, [this] { Reverse(); });
}

// ---------------------------------------------------------------- ButtonAnims

void ButtonAnims::Describe(engine::Fields<ButtonAnims>& f) {
    f("blackScreen", &ButtonAnims::blackScreen)("mb_IsOnStart", &ButtonAnims::mb_IsOnStart)(
        "_blackTexture", &ButtonAnims::_blackTexture);
}

void ButtonAnims::OnEnable() {
    firstTime = true;
}

void ButtonAnims::Collect() {
    // Taken afresh each time: a mover destroyed since the last play is gone from the page, and a
    // kept pointer to it would dangle once its memory is freed.
    _buttons = gameObject().GetComponentsInChildren<MoveUIBase>(true);
}

// Fills _buttons even when nothing is played, then leaves the entrance to a later CallAllAnims
// unless mb_IsOnStart is set.
void ButtonAnims::Start() {
    Collect();
    if (!mb_IsOnStart) return;
    if (blackScreen) Backdrop(true);
    for (MoveUIBase* mover : _buttons)
        if (mover && !mover->destroyed()) mover->CallStart();
}

// Switches only the picture component, so the backdrop object and its other components stay as
// they are. A page without a backdrop object is left alone.
void ButtonAnims::Backdrop(bool on) {
    if (!_blackTexture) return;
    if (auto* image = _blackTexture->GetComponent<engine::Image>()) image->SetEnabled(on);
}

void ButtonAnims::CallAllAnims() {
    Collect();
    if (blackScreen) Backdrop(true);
    for (MoveUIBase* mover : _buttons)
        if (mover && !mover->destroyed()) mover->CallStart();
}

// Turns the backdrop off at once, while the movers still have their exit delays and tweens ahead
// of them.
void ButtonAnims::ReverseAll() {
    Collect();
    if (blackScreen) Backdrop(false);
    for (MoveUIBase* mover : _buttons)
        if (mover && !mover->destroyed()) mover->Reverse();
}
