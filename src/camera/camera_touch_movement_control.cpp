/*
 * Places a camera either fixed on an anchor or on a free orbit around one, as eCAMERAMODE says.
 * OnChangeCameraButtonClick turns the mode into a target, and LateUpdate does the placing. On the
 * orbit, ReadTouches turns drags and pinches into xOffset, yOffset and diffInMag; LateUpdate adds
 * these to eulerAngle and fieldOfView and shrinks them each frame, so motion glides on after the
 * fingers lift.
 */
#include "camera/camera_touch_movement_control.h"

#include <algorithm>
#include <cmath>

#include "camera/camera_smooth_follow.h"
#include "platform/input.h"
#include "platform/render/camera.h"
#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(CameraTouchMovementControl, "CameraTouchMovementControl");

using engine::Vec2;
using engine::Vec3;

void CameraTouchMovementControl::Describe(engine::Fields<CameraTouchMovementControl>& f) {
    using C = CameraTouchMovementControl;
    f("response", &C::response)("yMinLimit", &C::yMinLimit)("yMaxLimit", &C::yMaxLimit)(
        "zoomMinimum", &C::zoomMinimum)("zoomMaximum", &C::zoomMaximum)(
        "zoomResponse", &C::zoomResponse)("distance", &C::distance)(
        "_tFreeHandPos", &C::_tFreeHandPos)("_tDriverView", &C::_tDriverView)(
        "_tStationView", &C::_tStationView)("FreeHandCameraZoomValue", &C::FreeHandCameraZoomValue)(
        "eCAMERAMODE", &C::eCAMERAMODE)("f_PosLerpSpeed", &C::f_PosLerpSpeed);
}

float CameraTouchMovementControl::ClampAngle(float angle, float min, float max) {
    // One turn is folded back before clamping, so 370 counts as 10 and not as the upper limit. min
    // must not exceed max, as std::clamp requires.
    if (angle < -360) angle += 360;
    if (angle > 360) angle -= 360;
    return std::clamp(angle, min, max);
}

engine::Camera* CameraTouchMovementControl::Lens() const {
    // A camera on this object wins over one below it. The result can be null, so callers check it.
    if (auto* cam = GetComponent<engine::Camera>()) return cam;
    return GetComponentInChildren<engine::Camera>(true);
}

void CameraTouchMovementControl::Start() {
    Instance = this;
    diffInMag = 0;
    if (engine::Camera* cam = Lens()) fieldOfView = cam->fieldOfView;
    // The orbit starts from the angles the object was placed with.
    eulerAngle = transform().eulerAngles();
    CameraStartPos = transform().position();
    CameraStartAngle = transform().rotation();
    parent = transform().parent();
    int width = 1280;
    if (const auto* ui = world().Get<engine::UISystem>())
        width = static_cast<int>(ui->screenSize().x);
    // Drags and pinches count in the middle half of the width: 320 to 960 at 1280. The limits are
    // worked out once, here.
    touchLeftLimit = static_cast<float>(width / 4);
    touchRightLimit = static_cast<float>(width - width / 4);
    target = _tFreeHandPos;
}

void CameraTouchMovementControl::OnDestroy() {
    // A newer instance may have taken over; it must not be cleared by the old one.
    if (Instance == this) Instance = nullptr;
}

void CameraTouchMovementControl::OnChangeCameraButtonClick() {
    // The mode is read, not changed, so it has to be set before this call.
    switch (eCAMERAMODE) {
        case CAMERA_MODE::DriverView:
            target = _tDriverView;
            break;
        case CAMERA_MODE::StationView:
            target = _tStationView;
            break;
        case CAMERA_MODE::FreeHand:
            target = _tFreeHandPos;
            if (target) {
                transform().SetPosition(target->position());
                transform().SetRotation(target->rotation());
            }
            // The field is reset along with the lens, because LateUpdate writes the field to the
            // lens each frame and would bring the old zoom back.
            fieldOfView = kAnchorFieldOfView;
            if (engine::Camera* cam = Lens()) cam->fieldOfView = fieldOfView;
            break;
        default:
            break;
    }
}

void CameraTouchMovementControl::ReadTouches() {
    const auto* input = world().Get<engine::InputSystem>();
    if (!input) return;
    auto between = [this](Vec2 p) { return p.x > touchLeftLimit && p.x < touchRightLimit; };
    const int fingers = input->touchCount();
    if (fingers == 2) {
        isSingleTouchEnabled = false;
        const engine::Touch& a = input->GetTouch(0);
        const engine::Touch& b = input->GetTouch(1);
        isMultiTouchEnabled = between(a.position) && between(b.position);
        if (isMultiTouchEnabled) {
            const float before =
                glm::length((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
            const float now = glm::length(a.position - b.position);
            // Positive when the fingers close in, which widens the view: from 300 to 280 pixels
            // apart gives 20 x zoomResponse.
            const float change = before - now;
            if (std::abs(change) > 0.001f) diffInMag = change * zoomResponse;
        }
        return;
    }
    isMultiTouchEnabled = false;
    if (fingers > 2) {
        isSingleTouchEnabled = false;
        return;
    }
    // One finger, or the mouse on a desktop.
    const camera_rig::FirstTouch finger = camera_rig::ReadFirstTouch(*input, world());
    if (finger.count != 1) {
        isSingleTouchEnabled = false;
        return;
    }
    // Leaving the middle band ends the drag, and coming back does not resume it; that takes a new
    // press.
    if (!between(finger.position)) {
        isSingleTouchEnabled = false;
        return;
    }
    if (finger.began) {
        initialPos = Vec3(finger.position, 0);
        isSingleTouchEnabled = !finger.startedOverUI;
        return;
    }
    if (finger.ended) {
        isSingleTouchEnabled = false;
        return;
    }
    // Skips fingers whose press was not accepted, such as one left on the screen after a pinch.
    if (!isSingleTouchEnabled) return;
    xDiff = finger.delta.x;
    yDiff = -finger.delta.y;  // y up, as the layout measures it
    if (std::abs(xDiff) > 0.01f) xOffset = xDiff * response;
    if (std::abs(yDiff) > 0.01f) yOffset = yDiff * response;
}

void CameraTouchMovementControl::CheckForLerpingPosition() {
    if (!target) return;
    const engine::Quat rotation = engine::EulerDegrees(eulerAngle);
    transform().SetRotation(rotation);
    transform().SetPosition(target->position() + rotation * Vec3(0, 0, -distance));
    // Replaces the rotation set above: the camera circles the target but faces the driver anchor
    // when there is one. eulerAngle is not read back from the result, so the orbit angles are
    // unaffected.
    transform().LookAt(_tDriverView ? _tDriverView->position() : target->position());
}

void CameraTouchMovementControl::LateUpdate() {
    engine::Camera* cam = Lens();
    if (eCAMERAMODE == CAMERA_MODE::DriverView || eCAMERAMODE == CAMERA_MODE::StationView) {
        if (target) {
            transform().SetPosition(target->position());
            transform().SetRotation(target->rotation());
        }
        if (cam) cam->fieldOfView = kAnchorFieldOfView;
        // Anchored views stop here, so touches and keys have no effect in them.
        return;
    }

    ReadTouches();
    // Damped before use: an xOffset of 2 turns the camera 1.9 degrees, then about 1.8. Pitch is
    // held within its limits while yaw may go all the way round.
    xOffset *= 0.95f;
    yOffset *= 0.9f;
    eulerAngle.x = ClampAngle(eulerAngle.x - yOffset, yMinLimit, yMaxLimit);
    eulerAngle.y += xOffset;
    CheckForLerpingPosition();

    // The pinch fades the same way: a diffInMag of 2 adds 1.8 degrees, then 1.62, until the zoom
    // limits stop it.
    fieldOfView = std::clamp(fieldOfView + 0.9f * diffInMag, zoomMinimum, zoomMaximum);
    if (cam) cam->fieldOfView = fieldOfView;
    diffInMag *= 0.9f;

    // The keys move the anchor itself along the world's z axis. The camera has already been placed
    // this frame, so it follows on the next; W wins when both are held.
    if (const auto* input = world().Get<engine::InputSystem>(); input && target) {
        if (input->GetKey(engine::Key::W))
            target->SetPosition(target->position() + Vec3(0, 0, kKeyStep));
        else if (input->GetKey(engine::Key::S))
            target->SetPosition(target->position() - Vec3(0, 0, kKeyStep));
    }
}
