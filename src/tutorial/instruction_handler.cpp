/*
 * Turns the process-wide instruction state into what the panel shows and where the hand points.
 * ChangeInstructionState does the drawing: it clears the previous step's animation, sets
 * background, OK button and text, then places the hand and starts the animation of the new step.
 * It reads the step, sub-step, trigger and game phase from GlobalVariables, so these have to be
 * set before it is called. AwaitedControl answers from the same state, but trusts the OK button as
 * drawn while the game is in the Instruction phase.
 */
#include "tutorial/instruction_handler.h"

#include "core/global_variables.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(InstructionHandler, "InstructionHandler");

using engine::Vec2;
using engine::Vec3;
using S = e_INSTRUCTION_STATE;

namespace {

// Anchors are fractions of the parent's rect, x from the left and y from the bottom. Hand
// positions are offsets from them, so a step anchored to a right corner needs a negative x to lie
// inside the screen.
const Vec2 kBottomRight{1, 0};
const Vec2 kTopRight{1, 1};
const Vec2 kBottomLeft{0, 0};
const Vec2 kTopLeft{0, 1};

}  // namespace

InstructionHandler::~InstructionHandler() = default;

void InstructionHandler::Describe(engine::Fields<InstructionHandler>& f) {
    using H = InstructionHandler;
    f("AcclerationPos", &H::AcclerationPos)("BreakPos", &H::BreakPos)("CameraPos", &H::CameraPos)(
        "HornPos", &H::HornPos)("NoInstructionPos", &H::NoInstructionPos)(
        "SpeedIndicatorPos", &H::SpeedIndicatorPos)("KMPos", &H::KMPos)("TimePos", &H::TimePos)(
        "SpeedLimitPos", &H::SpeedLimitPos)("ChangeDirectionPos", &H::ChangeDirectionPos)(
        "ReversePos", &H::ReversePos)("fDiffInMovementYDirection", &H::fDiffInMovementYDirection)(
        "_insText", &H::_insText)("_insTexture", &H::_insTexture)("_insOkButton", &H::_insOkButton)(
        "_insHandTexture", &H::_insHandTexture)("_transpTexture", &H::_transpTexture)(
        "_rectTransform", &H::_rectTransform)("_handTexture", &H::_handTexture)("movePos",
                                                                                &H::movePos);
}

// Null both when no object has the name and when the object has no Image; the drawing code checks
// for it.
engine::Image* InstructionHandler::Find(const char* name) const {
    engine::GameObject* g = world().FindIncludingInactive(name);
    return g ? g->GetComponent<engine::Image>() : nullptr;
}

// The level may change the instruction in its own start-up, so the panel is ready from Awake.
void InstructionHandler::Awake() {
    MakeInstance();
    // Only empty references are filled, so authored ones win.
    if (!_insHandTexture) _insHandTexture = GetComponent<engine::Image>();
    if (!_rectTransform) _rectTransform = GetComponent<engine::RectTransform>();
}

void InstructionHandler::Start() {
    MakeInstance();
    // The search includes inactive objects because a redraw may already have hidden the background
    // or the OK button.
    if (!_insText)
        if (engine::GameObject* g = world().FindIncludingInactive("InstructionText"))
            _insText = g->GetComponent<engine::Text>();
    if (!_insTexture) _insTexture = Find("InsBG");
    if (!_insOkButton) _insOkButton = Find("InsOkButton");
    // Draws the current step now that text, background and button are known; a redraw asked for
    // before this point could have missed them.
    ChangeInstructionState();
}

// ---------------------------------------------------------------- what a step shows

bool InstructionHandler::ShowsOkButton(e_INSTRUCTION_STATE step, eGAME_STATE phase) {
    // Acceleration and the camera step end by using the control itself, so they offer no OK
    // button. Braking does the same during GamePlay, but in other phases it shows the button.
    if (step == S::NoInstruction || step == S::Accelration || step == S::CameraButton) return false;
    return !(step == S::Break && phase == eGAME_STATE::GamePlay);
}

std::string InstructionHandler::TextFor(e_INSTRUCTION_STATE step) {
    switch (step) {
        case S::Accelration:
            return AccelrationText;
        case S::Break:
            return BreakText;
        case S::CameraButton:
            // Any sub-step other than CameraFreeHandMode gives the driver view text; the direction
            // text below likewise falls back to left.
            return GlobalVariables::mInsSubState == S::CameraFreeHandMode ? CameraText_freeHandView
                                                                          : CameraText_DriverView;
        case S::Horn:
            return HornText;
        case S::Speed:
            return SpeedText;
        case S::XpPoints:
            return XPText;
        case S::TimeForLevels:
            return TimerText;
        case S::SpeedLimit:
            return GlobalVariables::mInsTrigger == e_INSTRUCTION_TRIGGER::SpeedTrigger
                       ? SpeedLimiterTriggerText
                       : SpeedLimiterText;
        case S::ChangeDirection:
            return GlobalVariables::mInsSubState == S::ChangeDirection_Right ? DirectionRightText
                                                                             : DirectionLeftText;
        case S::Signals:
            return SignalBreakText;
        case S::Reverse:
            return ReverseText;
        // NoInstruction and the sub-steps land here and get an empty text.
        default:
            return NoIns;
    }
}

std::string InstructionHandler::AwaitedControl(bool completeShown) {
    // The completion pop-up comes first: its button is awaited even when no instruction is set.
    if (completeShown) return "tutorialContinue";
    const e_INSTRUCTION_STATE step = GlobalVariables::mInsState;
    if (step == S::NoInstruction) return "";
    if (GlobalVariables::mGameState == eGAME_STATE::Instruction) {
        // A hint was drawn while still driving, a moment before the game froze: the OK button
        // is there as the panel drew it.
        const InstructionHandler* panel = Instance();
        // Example: Break drawn during GamePlay hides the button. Once the phase is Instruction,
        // ShowsOkButton would say true for the same step, yet the player sees no button; reading
        // activeSelf gives the correct "BrakeButton". The rule is used only when there is no panel
        // or button to ask.
        const bool okShown = panel && panel->_insOkButton
                                 ? panel->_insOkButton->gameObject().activeSelf()
                                 : ShowsOkButton(step, GlobalVariables::mGameState);
        return okShown ? "InsOkButton" : "BrakeButton";
    }
    switch (step) {
        case S::CameraButton:
            return "CameraButton";
        case S::Accelration:
            return "Accelerometer";
        case S::Break:
            return ShowsOkButton(step, GlobalVariables::mGameState) ? "InsOkButton" : "BrakeButton";
        default:
            return "InsOkButton";
    }
}

// ---------------------------------------------------------------- drawing

void InstructionHandler::SetBGVisibility(bool isVisible) {
    // The text and the OK button are not switched here; ChangeInstructionState sets them
    // separately.
    if (_insTexture) _insTexture->gameObject().SetActive(isVisible);
    if (_transpTexture) _transpTexture->gameObject().SetActive(isVisible);
}

void InstructionHandler::DeleteAllItweenScript() {
    // Cancel before resetting: a tween still running would overwrite the rest pose on its next
    // update.
    engine::TweenSystem::Of(world()).CancelAll(gameObject());
    transform().SetLocalScale({1, 1, 1});
    // The lessons move the hand by its transform; the next step starts from its own place.
    transform().SetLocalPosition({0, 0, 0});
}

// A sprite index outside _handTexture, such as -1, keeps the current picture, and a null anchor
// keeps the previous step's corner. The z of the position is dropped.
void InstructionHandler::Place(int sprite, const Vec2* anchor, const Vec3& position) {
    if (_insHandTexture && sprite >= 0 && sprite < static_cast<int>(_handTexture.size()))
        _insHandTexture->sprite = _handTexture[static_cast<std::size_t>(sprite)];
    if (!_rectTransform) return;
    // Both anchors on one point make the position a plain offset from that corner, with no
    // stretching.
    if (anchor) _rectTransform->anchorMin = _rectTransform->anchorMax = *anchor;
    _rectTransform->anchoredPosition = {position.x, position.y};
}

// Shrinks from 1 to 0.8 in 0.25 s and grows back in the same time. It ignores the time scale so
// that the hand keeps moving while game time is stopped.
void InstructionHandler::Pulse() {
    engine::TweenSystem::Of(world())
        .ScaleTo(transform(), Vec3(kPulseScale), 0.25f)
        .SetDelay(0.25f)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::PingPong)
        .SetIgnoreTimeScale();
}

// Runs three endless tweens on the hand together. The drag starts at 0.4 s and takes 1 s, so it
// first reaches the top at 1.4 s, just when the second scale tween begins.
void InstructionHandler::AccelerateLesson() {
    engine::TweenSystem& tweens = engine::TweenSystem::Of(world());
    auto forever = [](engine::Tween t) {
        t.SetEase(engine::Ease::Linear)
            .SetLoops(-1, engine::LoopType::PingPong)
            .SetIgnoreTimeScale();
    };
    forever(tweens.ScaleTo(transform(), Vec3(kPulseScale), 0.25f).SetDelay(0.15f));
    forever(tweens.ScaleTo(transform(), Vec3(1), 0.15f).SetDelay(1.4f));
    // Local space makes this an offset on top of the anchored position set by Place, so the lesson
    // works wherever the slider sits.
    forever(
        tweens
            .MoveTo(transform(), {0, fDiffInMovementYDirection, 0}, 1.0f, engine::TweenSpace::Local)
            .SetDelay(0.4f));
}

// Call after Place, which anchors the hand bottom left at ChangeDirectionPos. The tween moves the
// local position, which adds to that, so the start x is subtracted from the goal. With a hand 100
// wide and a start x of 60, a right swipe has movePos.x 200 and moves by 140; a left swipe has 0
// and moves by -60.
void InstructionHandler::SwipeLesson(bool right) {
    float width = 0;
    if (_rectTransform) width = _rectTransform->sizeDelta.x;
    movePos = {right ? 2 * width : 0, ChangeDirectionPos.y, 0};
    engine::TweenSystem::Of(world())
        .MoveTo(transform(), {movePos.x - ChangeDirectionPos.x, 0, 0}, 1.0f,
                engine::TweenSpace::Local)
        .SetEase(engine::Ease::Linear)
        .SetLoops(-1, engine::LoopType::Loop)
        .SetIgnoreTimeScale();
}

void InstructionHandler::ChangeInstructionState() {
    const e_INSTRUCTION_STATE step = GlobalVariables::mInsState;
    // Has to come first: it would otherwise cancel the animation started for the new step below.
    DeleteAllItweenScript();
    SetBGVisibility(true);
    if (_insOkButton)
        _insOkButton->gameObject().SetActive(ShowsOkButton(step, GlobalVariables::mGameState));
    if (_insText) _insText->text = TextFor(step);

    switch (step) {
        case S::NoInstruction:
            // Keeps the old anchor, as the default position is far enough out to hide the hand
            // from any corner. The background, switched on above for every step, goes off again
            // here.
            Place(0, nullptr, NoInstructionPos);
            SetBGVisibility(false);
            break;
        case S::Accelration:
            Place(0, &kBottomRight, AcclerationPos);
            AccelerateLesson();
            break;
        case S::Break:
            Place(1, &kBottomRight, BreakPos);
            Pulse();
            break;
        case S::CameraButton:
            Place(0, &kTopRight, CameraPos);
            Pulse();
            break;
        case S::Horn:
            Place(0, &kBottomLeft, HornPos);
            Pulse();
            break;
        case S::Speed:
            Place(0, &kTopLeft, SpeedIndicatorPos);
            break;
        case S::XpPoints:
            Place(0, &kTopLeft, KMPos);
            break;
        case S::TimeForLevels:
            Place(0, &kTopLeft, TimePos);
            break;
        case S::SpeedLimit:
            Place(0, &kBottomRight, SpeedLimitPos);
            break;
        case S::ChangeDirection:
            // The direction slider and the reverse button sit in fixed corners, so their
            // hints anchor there rather than wherever the previous step left the hand.
            Place(1, &kBottomLeft, ChangeDirectionPos);
            SwipeLesson(GlobalVariables::mInsSubState == S::ChangeDirection_Right);
            break;
        case S::Signals:
            // The hand is parked at NoInstructionPos with its picture unchanged, while background,
            // text and OK button stay up.
            Place(-1, nullptr, NoInstructionPos);
            break;
        case S::Reverse:
            Place(1, &kBottomRight, ReversePos);
            break;
        case S::CameraFreeHandMode:
        case S::CameraDriverMode:
        case S::ChangeDirection_Left:
        case S::ChangeDirection_Right:
            break;  // sub-steps: the background alone
    }
}
