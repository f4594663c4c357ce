/*
 * Drives the level camera once a frame from two globals. While mGameState is InitialDelay,
 * LateUpdate steps through the opening viewpoints; after that mCameraMode decides how UpdateView
 * places the object. Changing a view takes two steps in order: set mCameraMode, then call
 * SetTargetForCameraToFollow, which turns the mode into a target and follow numbers. Touches are
 * boiled down to rotationOffSet and height, which FollowTarget passes to the pure
 * camera_rig::Follow. The easing keeps no state of its own: each step starts from the transform's
 * current position and heading.
 */
#include "camera/camera_smooth_follow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "platform/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/render/camera.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_movement_script.h"

ENGINE_REGISTER_COMPONENT(CameraSmoothFollowWithRotation, "CameraSmoothFollowWithRotation");

using engine::Transform;
using engine::Vec2;
using engine::Vec3;

// ---------------------------------------------------------------- pure steps

namespace camera_rig {

float YawOf(const Vec3& forward) {
    // Straight up or down has no heading; without this test, rounding noise in x and z would
    // decide the yaw.
    if (std::abs(forward.x) < 1e-6f && std::abs(forward.z) < 1e-6f) return 0;
    return std::atan2(forward.x, forward.z) * engine::kRad2Deg;
}

float LerpAngle(float from, float to, float t) {
    // fmod keeps the sign of its first argument, so delta lies strictly between -360 and 360 and
    // one correction below is enough. From 350 to 10 gives -340, then +20; at t = 0.5 the result
    // is 360, not 0, as the sum is not wrapped back into a range.
    float delta = std::fmod(to - from, 360.0f);
    if (delta > 180) delta -= 360;
    if (delta < -180) delta += 360;
    return from + delta * engine::Clamp01(t);
}

FollowResult Follow(const Vec3& cameraPosition, float cameraYaw, const Vec3& targetPosition,
                    float targetYaw, float distance, float height, float yawOffset,
                    float rotationDamping, float heightDamping, float dt) {
    // The offset is subtracted, so a growing rotationOffSet.y lowers the camera's yaw: target 90
    // with offset 10 asks for 80.
    const float wantedYaw = targetYaw - yawOffset;
    const float wantedHeight = targetPosition.y + height;
    // Closes a share of the gap each step: damping 2 with dt 0.02 covers 4 percent of it. Without
    // the clamp, a long frame would overshoot the wanted height.
    const float newHeight =
        engine::Lerp(cameraPosition.y, wantedHeight, engine::Clamp01(heightDamping * dt));
    const float newYaw = LerpAngle(cameraYaw, wantedYaw, rotationDamping * dt);
    FollowResult out;
    // Only yaw and height are eased. Across the ground the camera sits exactly `distance` from the
    // target, so a fast train cannot pull away from it.
    out.position = targetPosition + engine::EulerDegrees({0, newYaw, 0}) * Vec3(0, 0, -distance);
    // The offset above turns about the up axis alone and leaves y at the target's own height, so
    // the eased height has to replace it afterwards.
    out.position.y = newHeight;
    out.yaw = newYaw;
    return out;
}

TouchArea TouchAreaFor(Vec2 screen) {
    // The layout's numbers measure y from the bottom; the area is kept in window pixels.
    const float xTouch = screen.x * 0.125f;
    // wTouch and hTouch are far edges, not sizes. At 1280 x 720 the four values are 160, 144,
    // about 867 and 600; flipping y makes the area run from 160 to 867 across and from 120 to 576
    // down.
    const float yTouch = screen.y / 5;
    const float wTouch = screen.x - screen.x / 3.1f;
    const float hTouch = screen.y - screen.y / 6;
    return TouchArea{xTouch, wTouch, screen.y - hTouch, screen.y - yTouch};
}

// Fingers take priority: the mouse is read only when the touch list is empty. With no finger and
// no button activity the result stays at its defaults, count 0 and no flags.
FirstTouch ReadFirstTouch(const engine::InputSystem& input, const engine::World& world) {
    FirstTouch out;
    const auto* ui = world.Get<engine::UISystem>();
    // Without a UI system nothing counts as a control, so presses anywhere may start a drag.
    auto overControl = [ui](Vec2 at) { return ui && ui->SelectableAt(at) != nullptr; };
    if (input.touchCount() > 0) {
        int down = 0;
        for (const engine::Touch& t : input.touches())
            if (t.phase != engine::TouchPhase::Ended) ++down;
        const engine::Touch& first = input.GetTouch(0);
        // A lifted finger is not counted as down, yet the frame of its release must still report
        // one touch, or callers testing for count == 1 would miss `ended`. One finger lifting
        // gives down = 0 but count = 1.
        out.count = std::max(down, first.phase == engine::TouchPhase::Ended ? 1 : 0);
        out.began = first.phase == engine::TouchPhase::Began;
        out.ended = first.phase == engine::TouchPhase::Ended;
        out.position = first.position;
        out.delta = first.deltaPosition;
        // Tests where the press began, not where the finger is now, so a drag that slides off a
        // button stays marked as belonging to it.
        out.startedOverUI = overControl(first.startPosition);
        return out;
    }
    if (!input.mousePresent()) return out;
    const bool held = input.GetMouseButton(engine::MouseButton::Left);
    const bool up = input.GetMouseButtonUp(engine::MouseButton::Left);
    // The release frame has held false and up true; it passes here so that the drag can be
    // reported as ended.
    if (!held && !up) return out;
    out.count = 1;
    out.began = input.GetMouseButtonDown(engine::MouseButton::Left);
    out.ended = up && !held;
    out.position = input.mousePosition();
    // Movement made before the button went down is not part of the drag, so the press frame
    // reports none.
    out.delta = out.began ? Vec2(0, 0) : input.mouseDelta();
    if (const engine::Pointer* p = input.FindPointer(engine::kMousePointerId))
        out.startedOverUI = overControl(p->pressPosition);
    return out;
}

}  // namespace camera_rig

// ---------------------------------------------------------------- lookup and fields

CameraSmoothFollowWithRotation::~CameraSmoothFollowWithRotation() {}

void CameraSmoothFollowWithRotation::Describe(engine::Fields<CameraSmoothFollowWithRotation>& f) {
    using C = CameraSmoothFollowWithRotation;
    f("target", &C::target)("_arrInitialViewList", &C::_arrInitialViewList)(
        "_tDriverView", &C::_tDriverView)("_tFreeHandView", &C::_tFreeHandView)(
        "_tFreeDoorView", &C::_tFreeDoorView)("_tLevelCompleteView", &C::_tLevelCompleteView)(
        "_tLevelFailedView", &C::_tLevelFailedView)("_tBridgeView1", &C::_tBridgeView1)(
        "_tTrainFullView", &C::_tTrainFullView)("distance", &C::distance)("height", &C::height)(
        "rotationOffSet", &C::rotationOffSet)("rotationDamping", &C::rotationDamping)(
        "heightDamping", &C::heightDamping)("cameraPositions", &C::cameraPositions)(
        "totalInitalViews", &C::totalInitalViews)("mf_TargetTimerForCameraChange",
                                                  &C::mf_TargetTimerForCameraChange)(
        "mf_FreeHandResponse", &C::mf_FreeHandResponse)("limitOnDirection", &C::limitOnDirection);
}

Transform* CameraSmoothFollowWithRotation::Anchor(const char* name) const {
    // The followed train's own anchors first: in a race both trains carry the same names.
    for (Transform* t : cameraPositions)
        if (t && !t->gameObject().destroyed() && t->gameObject().name() == name) return t;
    // Next come the anchors of the current train instance, and last a search of the whole world by
    // name. Null means that all three failed; callers store it and look again when the view is
    // next chosen.
    if (TrainMovementScript* train = TrainMovementScript::Instance())
        for (Transform* t : train->cameraPositions)
            if (t && t->gameObject().name() == name) return t;
    engine::GameObject* g = world().FindIncludingInactive(name);
    return g ? &g->transform() : nullptr;
}

// ---------------------------------------------------------------- start-up

void CameraSmoothFollowWithRotation::Start() {
    MakeInstance();
    // The reset empties _arrInitialViewList, so it has to run before the search that fills it.
    OnStartResetCameraValues();
    FindObjectsAtStartForPsotions();
    SetLayerClippingDistanceOnStart();
    UpdateTouchArea();
    // SetTargetForCameraToFollow has no case for InitialView, so retarget calls during the opening
    // leave the target alone.
    GlobalVariables::mCameraMode = e_CAMERA_MODE::InitialView;
    Connect();
    // The anchors are looked up a moment later than the rest of the start-up, and the target is
    // chosen after them because it is picked from what they found.
    Invoke("LookUpViewAnchors", 0.1f, [this] {
        LookUpViewAnchors();
        SetTargetForCameraToFollow();
    });
}

void CameraSmoothFollowWithRotation::OnStartResetCameraValues() {
    // This state is what sends LateUpdate into the opening flight instead of the followed view.
    GlobalVariables::mGameState = eGAME_STATE::InitialDelay;
    mf_TimerForCameraChange = 0;
    _icurrentInitialCamera = 0;
    _arrInitialViewList.clear();
}

void CameraSmoothFollowWithRotation::FindObjectsAtStartForPsotions() {
    // A missing viewpoint is logged and skipped, leaving no hole in the list. If "Pos2" is absent
    // out of three, the flight has two stops, "Pos1" at index 0 and "Pos3" at index 1.
    for (int i = 1; i <= totalInitalViews; ++i) {
        const std::string name = "Pos" + std::to_string(i);
        if (engine::GameObject* g = world().FindIncludingInactive(name))
            _arrInitialViewList.push_back(&g->transform());
        else
            engine::Log().warn("camera: no opening viewpoint \"{}\"", name);
    }
}

void CameraSmoothFollowWithRotation::SetLayerClippingDistanceOnStart() {
    // Layers outside the near range keep the zero they are initialised with; every camera below
    // this object gets the same table.
    std::array<float, 32> distances{};
    for (int layer = kFirstNearLayer; layer <= kLastNearLayer; ++layer)
        distances[static_cast<std::size_t>(layer)] = kNearLayerCullDistance;
    for (engine::Camera* cam : gameObject().GetComponentsInChildren<engine::Camera>(true))
        cam->layerCullDistances = distances;
}

void CameraSmoothFollowWithRotation::UpdateTouchArea() {
    // The size comes from the UI system, else from a child camera, else from this default.
    Vec2 screen{1280, 720};
    if (const auto* ui = world().Get<engine::UISystem>())
        screen = ui->screenSize();
    else if (const auto* cam = GetComponentInChildren<engine::Camera>(true))
        screen = cam->screenSize();
    // UpdateView calls this each frame, so a resized window is picked up, and the edges are worked
    // out again only when the size differs.
    if (screen == touchScreen_) return;
    touchScreen_ = screen;
    // These four keep y measured from the bottom. The drag handlers here test
    // TouchAreaFor(touchScreen_) instead, so a change to the proportions must be made in both
    // places.
    XTouch = screen.x * 0.125f;
    YTouch = screen.y / 5;
    WTouchArea = screen.x - screen.x / 3.1f;
    HTouchArea = screen.y - screen.y / 6;
}

void CameraSmoothFollowWithRotation::LookUpViewAnchors() {
    // Each result is stored even when null, replacing whatever the field held before.
    _tDriverView = Anchor("DriverView");
    _tFreeHandView = Anchor("FreeHandDriverView");
    _tFreeDoorView = Anchor("FreeDoorView");
    _tBridgeView1 = Anchor("BridgeView_1");
    _tTrainFullView = Anchor("TrainFullView");
}

void CameraSmoothFollowWithRotation::Connect() {
    GamePlayManager* level = GamePlayManager::Instance();
    if (!level) return;
    connected_ = level;
    // Both callbacks capture a raw `this`, so Disconnect has to clear them before this object goes
    // away. The static one ignores the Transform it receives; SetCameraToStatic finds its own
    // target.
    level->onCameraRetarget = [this] { SetTargetForCameraToFollow(); };
    level->onStaticCamera = [this](e_CAMERA_MODE mode, Transform*) { SetCameraToStatic(mode); };
}

void CameraSmoothFollowWithRotation::Disconnect() {
    GamePlayManager* level = GamePlayManager::Instance();
    // connected_ is only compared, never dereferenced, because that manager may already be gone.
    // Another manager's callbacks are not this rig's to clear.
    if (!level || level != connected_) return;
    level->onCameraRetarget = nullptr;
    level->onStaticCamera = nullptr;
    connected_ = nullptr;
}

void CameraSmoothFollowWithRotation::OnDestroy() {
    Disconnect();
}

// ---------------------------------------------------------------- modes

void CameraSmoothFollowWithRotation::PlaceOn(const Transform& at) {
    transform().SetPosition(at.position());
    transform().SetRotation(at.rotation());
}

void CameraSmoothFollowWithRotation::SetTargetForCameraToFollow() {
    // A case sets just the numbers its view needs and the rest carry over from the previous view;
    // the views that UpdateView puts straight on their anchor use none of them. Modes without a
    // case keep the current target.
    switch (GlobalVariables::mCameraMode) {
        case e_CAMERA_MODE::FreeDoorView:
            if (!_tFreeDoorView) _tFreeDoorView = Anchor("FreeDoorView");
            target = _tFreeDoorView;
            distance = 10;
            height = 3.5f;
            // Subtracting -310 adds 310 degrees, the same heading as 50 less: a target at yaw 90
            // gives 400, which is 40.
            rotationOffSet = {0, -310, 0};
            rotationDamping = 3;
            heightDamping = 2;
            break;
        case e_CAMERA_MODE::FreeHandView:
            if (!_tFreeHandView) _tFreeHandView = Anchor("FreeHandDriverView");
            target = _tFreeHandView;
            distance = 10;
            height = 3.5f;
            rotationOffSet = {0, 10, 0};
            rotationDamping = 3;
            heightDamping = 2;
            break;
        case e_CAMERA_MODE::DriverView:
            if (!_tDriverView) _tDriverView = Anchor("DriverView");
            target = _tDriverView;
            // With damping 100, damping x dt reaches 1 from a frame time of 0.01 s, so the camera
            // keeps up with the anchor without visible lag, one unit behind it.
            distance = 1;
            height = 0;
            rotationOffSet = {0, 0, 0};
            rotationDamping = 100;
            heightDamping = 100;
            // Jumps to the seat at once, so that the first follow step does not start from
            // wherever the previous view left the camera.
            if (target) PlaceOn(*target);
            break;
        case e_CAMERA_MODE::StationView: {
            GamePlayManager* level = GamePlayManager::Instance();
            // Without a level or a current target this is null, and UpdateView then leaves the
            // camera where it stands.
            target = level ? level->_currentTraget : nullptr;
            distance = 10;
            height = 5;
            break;
        }
        case e_CAMERA_MODE::CrashView:
            // Searched on each entry and not just when the field is empty. If nothing is found, an
            // earlier result is kept, and failing that the free-hand anchor is used.
            if (engine::GameObject* failed = world().FindIncludingInactive("LevelFailedCameraView"))
                _tLevelFailedView = &failed->transform();
            if (!_tFreeHandView) _tFreeHandView = Anchor("FreeHandDriverView");
            target = _tLevelFailedView ? _tLevelFailedView : _tFreeHandView;
            distance = 15;
            height = 15;
            // The circling starts from zero here and UpdateView adds to it. With damping 1 the
            // camera trails the moving heading by about 15 degrees when the target stands still.
            rotationOffSet = {0, 0, 0};
            rotationDamping = 1;
            heightDamping = 2;
            break;
        case e_CAMERA_MODE::TrainFullView:
            if (!_tTrainFullView) _tTrainFullView = Anchor("TrainFullView");
            target = _tTrainFullView;
            rotationOffSet = {0, 0, 0};
            break;
        case e_CAMERA_MODE::FrontView:
            target = Anchor("TrainFrontView");
            distance = 10;
            height = 5;
            break;
        default:
            break;
    }
}

void CameraSmoothFollowWithRotation::SetCameraToStatic(e_CAMERA_MODE cameraMode) {
    // Must come before the switch: the DriverView case calls SetTargetForCameraToFollow, which
    // reads the mode from this global.
    GlobalVariables::mCameraMode = cameraMode;
    switch (cameraMode) {
        case e_CAMERA_MODE::DriverView:
            SetTargetForCameraToFollow();
            break;
        case e_CAMERA_MODE::OnPlaceView: {
            distance = 0;
            height = 0;
            rotationOffSet = {0, 0, 0};
            GamePlayManager* level = GamePlayManager::Instance();
            target = level ? level->_currentTraget : nullptr;
            // The camera is moved to the place once, here; from then on UpdateView only turns it
            // toward the engine.
            if (target) PlaceOn(*target);
            rotationDamping = 5;
            heightDamping = 3;
            break;
        }
        case e_CAMERA_MODE::BridgeView_1:
            distance = 0;
            height = 0;
            rotationOffSet = {0, 0, 0};
            if (!_tBridgeView1) _tBridgeView1 = Anchor("BridgeView_1");
            target = _tBridgeView1;
            // UpdateView uses this as the turning rate toward the bridge anchor: at 60 frames a
            // second each frame closes about a twelfth of the remaining angle.
            rotationDamping = 5;
            heightDamping = 3;
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------- frame

void CameraSmoothFollowWithRotation::LateUpdate() {
    // Without a train nothing moves, the opening flight included.
    if (!TrainMovementScript::Instance()) return;
    const float dt = world().time().deltaTime;
    if (GlobalVariables::mGameState == eGAME_STATE::InitialDelay) {
        UpdateInitialViews(dt);
        return;
    }
    // Following the train only places the camera; with nobody watching it can stay put.
    if (world().presenting()) UpdateView(dt);
}

void CameraSmoothFollowWithRotation::UpdateInitialViews(float dt) {
    const int count = static_cast<int>(_arrInitialViewList.size());
    // Once the index has passed the last view this returns at once, so the hand-over below happens
    // a single time even if the game state stays at InitialDelay.
    if (count == 0 || _icurrentInitialCamera >= count) return;
    mf_TimerForCameraChange += dt;
    if (Transform* anchor = _arrInitialViewList[static_cast<std::size_t>(_icurrentInitialCamera)])
        PlaceOn(*anchor);
    if (mf_TimerForCameraChange >= mf_TargetTimerForCameraChange) {
        mf_TimerForCameraChange = 0;
        ++_icurrentInitialCamera;
        // The last viewpoint is held half as long again. With three views and a target of 1 s the
        // stops last 1, 1 and 1.5 s. The field itself is changed, so it does not return to its
        // starting value. A flight with one view gets no extension, as the index goes from 0 to 1
        // and misses count - 1.
        if (_icurrentInitialCamera == count - 1) mf_TargetTimerForCameraChange *= 1.5f;
    }
    if (_icurrentInitialCamera >= count) {
        if (GamePlayManager* level = GamePlayManager::Instance())
            level->DoorAfterInitialCameraPos();
        else
            GlobalVariables::mGameState = eGAME_STATE::StartStation;
        // Set after the level's call, so this mode replaces any that the call chose, and before
        // the retarget, which reads it.
        GlobalVariables::mCameraMode = e_CAMERA_MODE::FreeDoorView;
        SetTargetForCameraToFollow();
    }
}

void CameraSmoothFollowWithRotation::UpdateView(float dt) {
    // A destroyed target is forgotten, and the camera rests until a mode change supplies a new
    // one.
    if (!target || target->gameObject().destroyed()) {
        target = nullptr;
        return;
    }
    // The screen size and the touch must be fresh before the switch, as both touch handlers read
    // them. The handlers in turn run before FollowTarget, so a drag shows in the same frame.
    UpdateTouchArea();
    TrackFirstTouch();
    switch (GlobalVariables::mCameraMode) {
        case e_CAMERA_MODE::FreeDoorView:
        case e_CAMERA_MODE::FreeHandView:
            FreeHandTouch();
            FollowTarget(dt);
            break;
        case e_CAMERA_MODE::DriverView:
            if (_bIsTouch || _touchPhaseInScreen == engine::TouchPhase::Ended)
                DriverTouch();  // the end of a touch springs the view back
            else
                rotationOffSet = {0, 0, 0};
            FollowTarget(dt);
            break;
        case e_CAMERA_MODE::StationView:
        case e_CAMERA_MODE::TrainFullView:
        case e_CAMERA_MODE::FrontView:
            PlaceOn(*target);
            break;
        case e_CAMERA_MODE::CrashView:
            // A full circle takes 24 seconds. The offset grows without limit, which LerpAngle's
            // fmod absorbs.
            rotationOffSet.y += kCrashOrbitDegreesPerSecond * dt;
            FollowTarget(dt);
            break;
        case e_CAMERA_MODE::BridgeView_1:
            // The position is taken over at once; only the rotation eases.
            transform().SetPosition(target->position());
            transform().SetRotation(glm::slerp(transform().rotation(), target->rotation(),
                                               engine::Clamp01(dt * rotationDamping)));
            break;
        case e_CAMERA_MODE::OnPlaceView:
            if (TrainMovementScript* train = TrainMovementScript::Instance()) {
                // Aims at the engine's rigid body where there is one, else at the train's own
                // object.
                const Transform& engineBody = train->_EngineRigidBody
                                                  ? train->_EngineRigidBody->transform()
                                                  : train->transform();
                transform().LookAt(engineBody.position());
            }
            break;
        case e_CAMERA_MODE::InitialView:
        case e_CAMERA_MODE::LevelCompleteView:
            break;
    }
}

void CameraSmoothFollowWithRotation::FollowTarget(float dt) {
    const Vec3 here = transform().position();
    // In a tunnel the follow views keep under the roof: above its crown the camera would look
    // down into an arch drawn only from inside, with the hill's slopes and the sky around it.
    GamePlayManager* level = GamePlayManager::Instance();
    const bool underRoof = level && level->isTrainOnTunnel;
    // The cap is applied to a copy, so the height the player chose comes back after the tunnel: 10
    // outside becomes 2 inside at rate 8, then eases to 10 again at the view's own damping.
    const float wantedHeight = underRoof ? std::min(height, kTunnelHeadroom) : height;
    const float heightRate =
        underRoof ? std::max(heightDamping, kTunnelHeightDamping) : heightDamping;
    // The camera's yaw is read back from its forward direction. LookAt below leaves it facing the
    // target along the new yaw, so next.yaw need not be stored.
    const camera_rig::FollowResult next =
        camera_rig::Follow(here, camera_rig::YawOf(transform().forward()), target->position(),
                           camera_rig::YawOf(target->forward()), distance, wantedHeight,
                           rotationOffSet.y, rotationDamping, heightRate, dt);
    transform().SetPosition(next.position);
    // Must follow the move, because the direction depends on where the camera now stands.
    transform().LookAt(target->position());
}

// ---------------------------------------------------------------- touch

void CameraSmoothFollowWithRotation::TrackFirstTouch() {
    const auto* input = world().Get<engine::InputSystem>();
    touch_ = input ? camera_rig::ReadFirstTouch(*input, world()) : camera_rig::FirstTouch{};
    if (touch_.count == 0 && !touch_.ended) {
        // A touch can vanish without an `ended` frame; the drag is then closed here so that
        // DriverTouch still sees its end.
        if (_bIsTouch) _touchPhaseInScreen = engine::TouchPhase::Ended;
        _bIsTouch = false;
        return;
    }
    if (touch_.began && !_bIsTouch) {
        // _bIsTouch stays false, and since `began` holds for the press frame alone, the rest of
        // that touch is ignored as well.
        if (touch_.startedOverUI) return;  // a press on a control is not a camera drag
        _bIsTouch = true;
        _touchPhaseInScreen = engine::TouchPhase::Began;
    } else if (touch_.ended && _bIsTouch) {
        _bIsTouch = false;
        _touchPhaseInScreen = engine::TouchPhase::Ended;
    } else if (_bIsTouch) {
        _touchPhaseInScreen = engine::TouchPhase::Moved;
    }
    _touchPosInScreen = touch_.position;
}

void CameraSmoothFollowWithRotation::FreeHandTouch() {
    GamePlayManager* level = GamePlayManager::Instance();
    // In a tunnel the orbit and height are frozen; any glide left in xOffset and yOffset resumes
    // on leaving.
    if (level && level->isTrainOnTunnel) return;
    const camera_rig::TouchArea area = camera_rig::TouchAreaFor(touchScreen_);
    if (touch_.count == 1) {
        // Only the press has to lie inside the area; the drag may leave it afterwards. A second
        // finger ends the drag through the outer else.
        if (touch_.began && area.Contains(touch_.position) && !touch_.startedOverUI) {
            isSingleTouch = true;
            mv_InitialPos = Vec3(touch_.position, 0);
        } else if (isSingleTouch && touch_.ended) {
            isSingleTouch = false;
        } else if (isSingleTouch) {
            // Layout convention: x right, y up.
            xDiff = touch_.delta.x;
            yDiff = -touch_.delta.y;
            // Below the threshold the old offset is kept rather than zeroed, so a resting finger
            // lets the motion fade out through the decay below.
            if (std::abs(xDiff) > 0.001f) xOffset = xDiff * mf_FreeHandResponse;
            if (std::abs(yDiff) > 0.001f) yOffset = yDiff * mf_FreeHandResponse;
        }
    } else {
        isSingleTouch = false;
    }
    // Runs with or without a finger, which gives the glide. A single frame of 20 pixels at
    // response 0.1 makes xOffset 2: the yaw offset changes by 1.8, then 1.62, and about 18 degrees
    // in all before it dies away.
    rotationOffSet = {0, rotationOffSet.y - 0.9f * xOffset, rotationOffSet.z};
    // Dragging up makes yOffset positive and so lowers the camera.
    height = std::clamp(height - 0.9f * yOffset, kMinFreeHandHeight, kMaxFreeHandHeight);
    xOffset *= 0.9f;
    yOffset *= 0.9f;
}

void CameraSmoothFollowWithRotation::DriverTouch() {
    const camera_rig::TouchArea area = camera_rig::TouchAreaFor(touchScreen_);
    switch (_touchPhaseInScreen) {
        case engine::TouchPhase::Began:
            xOffset = yOffset = 0;
            _startTouchPoint = _touchPosInScreen;
            break;
        case engine::TouchPhase::Moved:
        case engine::TouchPhase::Stationary:
            if (area.Contains(_touchPosInScreen)) {
                _currentTouchPoint = _touchPosInScreen;
                const Vec2 d = _currentTouchPoint - _startTouchPoint;
                // Ten pixels make one degree, measured from the start of the drag rather than per
                // frame, so returning the finger returns the view. With a limit of 20, 150 pixels
                // give 15 degrees and 300 give 20. Outside the area the last angle is held.
                rotationOffSet.y = std::clamp(d.x / 10, -limitOnDirection, limitOnDirection);
            }
            break;
        case engine::TouchPhase::Ended:
            xOffset = yOffset = 0;
            _startTouchPoint = _currentTouchPoint = {0, 0};
            // The phase stays Ended between touches, so this runs on each idle frame and holds the
            // view straight ahead.
            rotationOffSet = {0, 0, 0};
            break;
    }
}
