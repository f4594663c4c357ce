/*
 * Moves the front end's cameras by easing each toward a goal that other code, a drag or a page
 * change can shift. The menu camera flies in by tween and then copies its viewpoint each late
 * frame. On the train page a drag moves the anchor itself and the camera glides after it; on the
 * level map Update moves the handle and leaves a goal in newpos, which LateUpdate eases to. Easing
 * factors are clamped to 1, so a long frame lands on the goal and does not overshoot.
 */
#include "camera/menu_cameras.h"

#include <algorithm>

#include "camera/camera_smooth_follow.h"
#include "frontend/level_selection.h"
#include "frontend/menu_pages.h"
#include "frontend/train_selection.h"
#include "platform/input.h"
#include "platform/render/camera.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "presentation/popup_animator.h"

ENGINE_REGISTER_COMPONENT(MenuPageCamera, "MenuPageCamera");
ENGINE_REGISTER_COMPONENT(TrainSelectionCamera, "TrainSelectionCamera");
ENGINE_REGISTER_COMPONENT(LevelSelectionCamera, "LevelSelectionCamera");
ENGINE_REGISTER_COMPONENT(MenuCameraRenderer, "MenuCameraRenderer");

namespace {

// Layers 8 to 11 (the near scenery) go out of sight at 200 m; the rest at the far plane.
void MenuCulling(engine::Camera* camera) {
    if (!camera) return;
    camera->layerCullDistances.fill(0);
    for (int layer = 8; layer <= 11; ++layer) camera->layerCullDistances[layer] = 200;
}

// Without a UI system a 1280 x 720 window is assumed, so the touch limits and the drag band still
// have a size to work from.
engine::Vec2 ScreenOf(engine::World& world) {
    if (const auto* ui = world.Get<engine::UISystem>()) return ui->screenSize();
    return {1280, 720};
}

}  // namespace

// ---------------------------------------------------------------- menu

void MenuPageCamera::Describe(engine::Fields<MenuPageCamera>& f) {
    f("_SettingsTransform", &MenuPageCamera::_SettingsTransform)(
        "_MenuposTransform", &MenuPageCamera::_MenuposTransform)("timer", &MenuPageCamera::timer)(
        "_easetype", &MenuPageCamera::_easetype)("_scr", &MenuPageCamera::_scr)(
        "_FadeAnimation", &MenuPageCamera::_FadeAnimation)("followPages",
                                                           &MenuPageCamera::followPages);
}

// An unset viewpoint leaves _posTransform null, and LateUpdate then holds the camera where it is.
void MenuPageCamera::ChangeCamera(int cameraID) {
    if (cameraID == 1) _posTransform = _SettingsTransform;
    if (cameraID == 0) _posTransform = _MenuposTransform;
}

void MenuPageCamera::FadeFromLoading() {
    if (_FadeAnimation) _FadeAnimation->CallAllAnims();
}

void MenuPageCamera::FadeToLoading() {
    if (_FadeAnimation) _FadeAnimation->ReverseAll();
}

void MenuPageCamera::Start() {
    MenuCulling(GetComponent<engine::Camera>());
    FadeFromLoading();
    _posTransform = _MenuposTransform;
    if (_posTransform) {
        auto& tweens = engine::TweenSystem::Of(world());
        // The flight aims at where the viewpoint is now; its later movement is picked up only by
        // the ride. Both tweens must read timer before the half second is added below: with the
        // default 3 the flight lasts 3 s and the ride starts at 3.5 s.
        tweens.MoveTo(transform(), _posTransform->position(), timer).SetEase(_easetype);
        tweens.RotateTo(transform(), _posTransform->eulerAngles(), timer).SetEase(_easetype);
    }
    // The ride begins half a second after the flight ends.
    timer += 0.5f;
    Invoke("StartRide", timer, [this] {
        isStartMovement = true;
        if (_scr) _scr->SetEnabled(true);
    });
}

void MenuPageCamera::LateUpdate() {
    if (followPages)
        if (const UIHandler* pages = UIHandler::Instance();
            pages && pages->currentPage != pageSeen_) {
            // pageSeen_ starts at -1, so the first page seen, 0 or above, also selects a
            // viewpoint. After that ChangeCamera runs only when the page changes, which lets a
            // direct call to it last until then.
            pageSeen_ = pages->currentPage;
            ChangeCamera(pageSeen_ == 1 ? 1 : 0);
        }
    if (!isStartMovement || !_posTransform) return;
    // The viewpoints ride on the menu train: the camera travels with it.
    transform().SetPosition(_posTransform->position());
    transform().SetRotation(_posTransform->rotation());
}

// ---------------------------------------------------------------- train page

void TrainSelectionCamera::Describe(engine::Fields<TrainSelectionCamera>& f) {
    f("trainSelectionUI", &TrainSelectionCamera::trainSelectionUI)(
        "_StaticPos", &TrainSelectionCamera::_StaticPos)("target", &TrainSelectionCamera::target)(
        "fHeightDamping", &TrainSelectionCamera::fHeightDamping)(
        "rotationDamping", &TrainSelectionCamera::rotationDamping);
}

void TrainSelectionCamera::Start() {
    if (trainSelectionUI) trainSelectionUI->SetActive(true);
    const engine::Vec2 s = ScreenOf(world());
    // The outer eighth on the left and right and the outer tenth at top and bottom do not start a
    // drag. At 1280 x 720 that leaves x between 160 and 1120 and y between 72 and 648. The limits
    // are taken once, from the window size at start.
    xTouchLowerPos = s.x * 0.125f;
    xTouchHigherPos = s.x - s.x * 0.125f;
    yTouchLowerPos = s.y / 10;
    yTouchHigherPos = s.y - s.y / 10;
}

void TrainSelectionCamera::ChangeTrainCamera(engine::Transform* anchor, engine::Transform* lookAt) {
    // A null anchor sends the camera back to its static place at damping 2. The look-at target and
    // the drag limits stay as they were.
    if (!anchor) {
        _Target = _StaticPos;
        fHeightDamping = 2;
        return;
    }
    _Target = anchor;
    target = lookAt;
    // The drag range is centred on where the anchor stands at this call, including any earlier
    // drag. A local position of (5, 1) allows x from 3 to 7 and y from 0 to 4.
    _targetStartPos = anchor->localPosition();
    xLowerLimit = _targetStartPos.x - 2;
    xHigherLimit = _targetStartPos.x + 2;
    yLowerLimit = 0;
    yHigherLimit = _targetStartPos.y + 3;
}

bool TrainSelectionCamera::InStartArea(engine::Vec2 p) const {
    return p.x > xTouchLowerPos && p.x < xTouchHigherPos && p.y > yTouchLowerPos &&
           p.y < yTouchHigherPos;
}

void TrainSelectionCamera::DragStep(engine::Vec2 current) {
    _currentTouchPoint = current;
    // The start point moves along with the finger, so this tests every step and not just the
    // press. Once a step has ended outside the area, the start point stays there and the drag is
    // dead until the next press.
    if (!_Target || !InStartArea(_startTouchPoint)) return;
    engine::Vec3 p = _Target->localPosition();
    // Fifty pixels make one unit: a step of 100 pixels to the right adds 2 to the anchor's local
    // x, before the clamp.
    p.x += (_currentTouchPoint.x - _startTouchPoint.x) / 50;
    // Screen y runs down here: a finger moving up lowers the view, as on a y-up screen.
    p.y += (_currentTouchPoint.y - _startTouchPoint.y) / 50;
    p.x = std::clamp(p.x, xLowerLimit, xHigherLimit);
    p.y = std::clamp(p.y, yLowerLimit, yHigherLimit);
    _Target->SetLocalPosition({p.x, p.y, _targetStartPos.z});
    _startTouchPoint = _currentTouchPoint;
}

void TrainSelectionCamera::ReadTouch() {
    const auto* input = world().Get<engine::InputSystem>();
    if (!input) return;
    const camera_rig::FirstTouch touch = camera_rig::ReadFirstTouch(*input, world());
    // The frame in which the finger lifts may report no touches, so ended is checked as well;
    // otherwise _bIsTouch could stay set.
    if (touch.count == 0 && !touch.ended) return;
    _touchPosInScreen = touch.position;
    // The press only records the start point; movement begins with the next report, so the view
    // does not jump to the finger.
    if (touch.began && !_bIsTouch) {
        _bIsTouch = true;
        _startTouchPoint = touch.position;
        _touchPhaseInScreen = 0;
        return;
    }
    // A touch whose beginning was not seen here, for example one made while rotation was disabled,
    // has no start point and is ignored.
    if (!_bIsTouch) return;
    _touchPhaseInScreen = touch.ended ? 3 : 1;
    DragStep(touch.position);
    if (touch.ended) _bIsTouch = false;
}

void TrainSelectionCamera::LateUpdate() {
    if (!_Target) _Target = _StaticPos;
    const float dt = world().time().deltaTime;
    if (target) {
        const engine::Vec3 to = target->position() - transform().position();
        // Normalizing a vector of almost no length would give an invalid rotation, so the camera
        // keeps its present one when it sits on the target.
        if (glm::length(to) > 1e-4f) {
            const engine::Quat want = engine::LookRotation(glm::normalize(to));
            transform().SetRotation(
                glm::slerp(transform().rotation(), want, engine::Clamp01(dt * rotationDamping)));
        }
    }
    if (_Target)
        transform().SetPosition(glm::mix(transform().position(), _Target->position(),
                                         engine::Clamp01(dt * fHeightDamping)));
    const TrainSelectionHandler* page = TrainSelectionHandler::Instance();
    // Touches are read after the camera has moved, so a drag shifts the anchor now and the camera
    // follows from the next frame.
    if (page && page->mb_IsCameraRotationEnable) ReadTouch();
}

// ---------------------------------------------------------------- level map

void LevelSelectionCamera::Describe(engine::Fields<LevelSelectionCamera>& f) {
    f("positionDamping", &LevelSelectionCamera::positionDamping)(
        "newFieldOfView", &LevelSelectionCamera::newFieldOfView)(
        "fieldOfViewDamping", &LevelSelectionCamera::fieldOfViewDamping)(
        "_camera", &LevelSelectionCamera::_camera)("dragObj", &LevelSelectionCamera::dragObj)(
        "RightLimit", &LevelSelectionCamera::RightLimit)(
        "LeftLimit", &LevelSelectionCamera::LeftLimit)("_FadeAnimation",
                                                       &LevelSelectionCamera::_FadeAnimation)(
        "handleSpeed", &LevelSelectionCamera::handleSpeed)("handleRestY",
                                                           &LevelSelectionCamera::handleRestY);
}

void LevelSelectionCamera::FadeFromLoading() {
    if (_FadeAnimation) _FadeAnimation->CallAllAnims();
}

void LevelSelectionCamera::FadeToLoading() {
    if (_FadeAnimation) _FadeAnimation->ReverseAll();
}

void LevelSelectionCamera::Start() {
    if (!_camera) _camera = GetComponent<engine::Camera>();
    // Starting the goal at the camera's own position keeps LateUpdate from pulling it to the
    // origin before Update has set one.
    newpos = transform().position();
    FadeFromLoading();
}

void LevelSelectionCamera::Update() {
    LevelSelectionHandler* page = LevelSelectionHandler::Instance();
    if (!dragObj) return;
    if (!page || page->mPopUpState != e_POPUP_STATE::Levels) {
        // Clearing the offset stops a glide when a pop-up opens, so the map does not drift on once
        // the level list is back.
        offset = 0;
        return;
    }
    const auto* input = world().Get<engine::InputSystem>();
    const engine::Pointer* p = nullptr;
    if (input && !input->pointers().empty()) p = &input->pointers().front();
    const float h = ScreenOf(world()).y;
    // A press in the top or bottom tenth does not grab the map: at a height of 720 only presses
    // between 72 and 648 count.
    const float band = static_cast<float>(static_cast<int>(h / 10));
    if (p && p->pressedThisFrame && p->pressPosition.y > band && p->pressPosition.y < h - band) {
        initx = p->pressPosition.x;
        onpress = true;
        // Dragging takes over from the keys; left on, the follow step below would pull the map
        // back to the focused level after release.
        page->followKeyboard = false;
    } else if (p && p->releasedThisFrame && onpress) {
        onpress = false;
        offset /= 2;
    } else if (onpress && p && p->held) {
        // The difference is since the last frame, and a finger moving left gives a positive
        // offset, which moves the handle right. With handleSpeed 9, a 100 pixel move gives offset
        // 0.53 and shifts the handle by 4.77.
        ydiff = initx - p->position.x;
        initx = p->position.x;
        offset = ydiff * 0.0053f;
        isMoving = !(ydiff > -0.1f && ydiff < 0.1f);
    } else {
        // This drops a press whose pointer vanished or is no longer held without a release having
        // been seen.
        onpress = onpress && p && p->held;
        offset /= 2;  // the map glides out
    }

    const float dt = world().time().deltaTime;
    engine::Vec3 at = dragObj->position();
    at.x += offset * handleSpeed;
    // The keys bring their level into the middle.
    if (page->followKeyboard && !onpress)
        at.x = engine::Lerp(at.x, std::clamp(page->FocusX(), LeftLimit, RightLimit),
                            engine::Clamp01(dt * 6));
    at.y = engine::Lerp(at.y, handleRestY, engine::Clamp01(dt * 5));
    dragObj->SetPosition(at);
    // The camera's goal is the handle's position before the pull-back below, so it can run a
    // little past a limit while the handle is being drawn back.
    newpos = at;
    // Past a limit the handle is drawn back by a share of the overshoot each frame: 1 unit too far
    // becomes 0.8 at dt 0.02.
    if (at.x >= RightLimit)
        dragObj->SetPosition(
            {engine::Lerp(at.x, RightLimit, engine::Clamp01(dt * 10)), at.y, at.z});
    else if (at.x <= LeftLimit)
        dragObj->SetPosition({engine::Lerp(at.x, LeftLimit, engine::Clamp01(dt * 10)), at.y, at.z});
}

void LevelSelectionCamera::LateUpdate() {
    const float dt = world().time().deltaTime;
    transform().SetPosition(
        glm::mix(transform().position(), newpos, engine::Clamp01(dt * positionDamping)));
    if (_camera)
        _camera->orthographicSize = engine::Lerp(_camera->orthographicSize, newFieldOfView,
                                                 engine::Clamp01(dt * fieldOfViewDamping));
}

// ---------------------------------------------------------------- culling

void MenuCameraRenderer::Start() {
    auto* camera = GetComponent<engine::Camera>();
    if (!camera) return;
    // Clearing the array first means only the four layers set below get a distance of their own.
    camera->layerCullDistances.fill(0);
    camera->layerCullDistances[9] = 150;
    camera->layerCullDistances[11] = 250;
    camera->layerCullDistances[21] = 500;
    camera->layerCullDistances[31] = 752;
}
