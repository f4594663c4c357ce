// The in-level camera rig. It opens the level with a short flight over the level's fixed
// viewpoints ("Pos1", "Pos2", ...), hands the level to the first station's doors, then follows
// the train in the view the player, the track or the level controller chose: behind it with a
// touch orbit, from the driver's seat with a look around, from fixed points on the train, at
// a station, slowly circling a crash, from a bridge or a place beside the line.
//
// The rig moves its own object; the scene's camera is a child of it.
#pragma once

#include <vector>

#include "core/game_enums.h"
#include "platform/input.h"
#include "platform/instance.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Camera;
}

class GamePlayManager;

// Pure steps of the rig, shared with tests.
namespace camera_rig {

// One follow step toward `targetPosition` facing `targetYaw` (degrees about the up axis),
// from the camera's current position and yaw. Height and yaw ease toward the wanted values by
// damping x dt (clamped to 1); the camera ends `distance` behind the target on the new yaw.
struct FollowResult {
    engine::Vec3 position;
    float yaw = 0;
};
FollowResult Follow(const engine::Vec3& cameraPosition, float cameraYaw,
                    const engine::Vec3& targetPosition, float targetYaw, float distance,
                    float height, float yawOffset, float rotationDamping, float heightDamping,
                    float dt);

// Yaw in degrees of a forward direction: 0 along +Z, 90 along +X.
float YawOf(const engine::Vec3& forward);
// Interpolates between two angles the shortest way round; t is clamped to 0..1.
float LerpAngle(float from, float to, float t);

// The screen region where orbit and look drags may begin, in window pixels, y down.
struct TouchArea {
    float left = 0, right = 0;  // x strictly between
    float top = 0, bottom = 0;  // y strictly between
    bool Contains(engine::Vec2 p) const {
        return p.x > left && p.x < right && p.y > top && p.y < bottom;
    }
};
// The middle of the screen: an eighth in from the left, short of the right third's edge,
// clear of the bottom fifth and the top sixth where the driving controls sit.
TouchArea TouchAreaFor(engine::Vec2 screen);

// The player's first finger, or the mouse while no finger is down.
struct FirstTouch {
    int count = 0;  // fingers down (a held mouse counts as one)
    bool began = false;
    bool ended = false;
    engine::Vec2 position{0, 0};  // window pixels, y down
    engine::Vec2 delta{0, 0};     // since the previous frame
    bool startedOverUI = false;
};
FirstTouch ReadFirstTouch(const engine::InputSystem& input, const engine::World& world);

}  // namespace camera_rig

class CameraSmoothFollowWithRotation
    : public engine::Component,
      public engine::SceneInstance<CameraSmoothFollowWithRotation> {
  public:
    CameraSmoothFollowWithRotation() = default;
    CameraSmoothFollowWithRotation(const CameraSmoothFollowWithRotation&) = default;
    ~CameraSmoothFollowWithRotation() override;

    engine::Transform* target = nullptr;
    std::vector<engine::Transform*> _arrInitialViewList;

    // View anchors on the train (and the race's crash view).
    engine::Transform* _tDriverView = nullptr;
    engine::Transform* _tFreeHandView = nullptr;
    engine::Transform* _tFreeDoorView = nullptr;
    engine::Transform* _tLevelCompleteView = nullptr;
    engine::Transform* _tLevelFailedView = nullptr;
    engine::Transform* _tBridgeView1 = nullptr;
    engine::Transform* _tTrainFullView = nullptr;

    // Follow parameters.
    float distance = 10;
    float height = 3.5f;
    engine::Vec3 rotationOffSet{0, 0, 0};  // degrees
    float rotationDamping = 3;
    float heightDamping = 2;

    // Where drags may begin, pixels (x, y measured from the bottom-left, as the layout reads).
    float XTouch = 0, YTouch = 0, WTouchArea = 0, HTouchArea = 0;

    // The followed train's anchors; the race set-up hands over its own train's.
    std::vector<engine::Transform*> cameraPositions;

    // Opening flight.
    int totalInitalViews = 3;
    float mf_TimerForCameraChange = 0;
    float mf_TargetTimerForCameraChange = 1;
    int _icurrentInitialCamera = 0;

    // Touch tracking.
    engine::TouchPhase _touchPhaseInScreen = engine::TouchPhase::Ended;
    bool _bIsTouch = false;
    engine::Vec2 _touchPosInScreen{0, 0};
    bool isSingleTouch = false;
    engine::Vec3 mv_InitialPos{0, 0, 0};
    float xDiff = 0, yDiff = 0;
    float xOffset = 0, yOffset = 0;
    float mf_FreeHandResponse = 0.1f;
    engine::Vec2 _startTouchPoint{0, 0};
    engine::Vec2 _currentTouchPoint{0, 0};
    float limitOnDirection = 20;
    engine::Vec3 transformEulerAngles{0, 0, 0};

    // Layers whose objects are not drawn beyond kNearLayerCullDistance.
    static constexpr int kFirstNearLayer = 8;
    static constexpr int kLastNearLayer = 11;
    static constexpr float kNearLayerCullDistance = 200;
    // Free-hand drags keep the camera between these heights above the anchor.
    static constexpr float kMinFreeHandHeight = 3.5f;
    static constexpr float kMaxFreeHandHeight = 10;
    // Metres above its anchor the follow camera may ride in a tunnel, and how fast it gets
    // there: well under the crown of the arch.
    static constexpr float kTunnelHeadroom = 2.0f;
    static constexpr float kTunnelHeightDamping = 8;
    // Degrees per second the crash view circles the wreck (a quarter degree a frame at 60).
    static constexpr float kCrashOrbitDegreesPerSecond = 15;

    // Applies the current GlobalVariables::mCameraMode: its target and follow parameters.
    void SetTargetForCameraToFollow();
    // A static-camera zone imposes `cameraMode`.
    void SetCameraToStatic(e_CAMERA_MODE cameraMode);

    void OnStartResetCameraValues();
    void SetLayerClippingDistanceOnStart();
    void FindObjectsAtStartForPsotions();

    // One frame of the opening flight; public so tests can drive it.
    void UpdateInitialViews(float dt);
    // One frame of the chosen view.
    void UpdateView(float dt);

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<CameraSmoothFollowWithRotation>& f);

  private:
    engine::Transform* Anchor(const char* name) const;
    void LookUpViewAnchors();
    void UpdateTouchArea();
    void TrackFirstTouch();
    void FreeHandTouch();
    void DriverTouch();
    void FollowTarget(float dt);
    void PlaceOn(const engine::Transform& at);
    void Connect();
    void Disconnect();

    camera_rig::FirstTouch touch_;
    bool dragging_ = false;
    engine::Vec2 touchScreen_{0, 0};
    GamePlayManager* connected_ = nullptr;
};
