// A camera of its own: in its free mode one finger orbits it around an anchor and two fingers
// pinch its field of view; in the driver and station modes it sits on an anchor. Its mode is
// authored; a camera button may be bound to OnChangeCameraButtonClick.
#pragma once

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Camera;
}

enum class CAMERA_MODE : int {
    FreeHand = 0,
    DriverView = 1,
    StationView = 2,
    InitialView = 3,
    CrashView = 4,
    LevelCompleteView = 5,
};

class CameraTouchMovementControl : public engine::Component {
  public:
    static inline CameraTouchMovementControl* Instance = nullptr;  // the last one started

    bool isSingleTouchEnabled = false;
    bool isMultiTouchEnabled = false;
    engine::Vec3 initialPos{0, 0, 0};
    float xDiff = 0, yDiff = 0;
    float xOffset = 0, yOffset = 0;
    engine::Vec3 eulerAngle{0, 0, 0};  // pitch, yaw, roll in degrees
    engine::Vec3 CameraStartPos{0, 0, 0};
    engine::Quat CameraStartAngle{1, 0, 0, 0};
    engine::Transform* parent = nullptr;
    float response = 0.1f;
    float yMinLimit = 10;
    float yMaxLimit = 80;
    float fieldOfView = 60;
    float zoomMinimum = 25;
    float zoomMaximum = 75;
    float zoomResponse = 0.1f;
    float zoomOffset = 0;
    float diffInMag = 0;
    float distance = 10;
    engine::Transform* _tFreeHandPos = nullptr;
    engine::Transform* _tDriverView = nullptr;
    engine::Transform* _tStationView = nullptr;
    engine::Transform* target = nullptr;
    float touchRightLimit = 0, touchLeftLimit = 0;
    float FreeHandCameraZoomValue = 0;
    CAMERA_MODE eCAMERAMODE = CAMERA_MODE::FreeHand;
    engine::Vec3 targetPos{0, 0, 0};
    float f_PosLerpSpeed = 2;

    static constexpr float kAnchorFieldOfView = 60;  // the fixed modes' field of view
    static constexpr float kKeyStep = 0.1f;          // metres per frame W and S move the anchor

    void OnChangeCameraButtonClick();
    // Places the camera on the orbit around `target` for its current rotation.
    void CheckForLerpingPosition();
    // Folds an angle beyond a full turn back by one turn, then clamps it.
    static float ClampAngle(float angle, float min, float max);

    void Start() override;
    void LateUpdate() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<CameraTouchMovementControl>& f);

  private:
    engine::Camera* Lens() const;
    void ReadTouches();
};
