// The front-end scenes' cameras: the menu camera flies to its viewpoint and then rides with the
// menu train; the train page's camera glides to the shown train and can be nudged by dragging;
// the level map's camera follows a drag handle sideways and glides to a stop. Also per-layer
// cull distances for a camera.
#pragma once

#include "frontend/front_end_cameras.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/tween.h"

namespace engine {
class Camera;
}  // namespace engine
class MenuTrainMovement;
class PopUpAnimator;

class MenuPageCamera : public engine::Component, public SceneFadeCamera {
  public:
    engine::Transform* _SettingsTransform = nullptr;
    engine::Transform* _MenuposTransform = nullptr;
    engine::Transform* _posTransform = nullptr;  // the viewpoint now followed
    bool isStartMovement = false;
    float timer = 3;  // seconds of the opening move
    engine::Ease _easetype = engine::Ease::Linear;
    MenuTrainMovement* _scr = nullptr;
    PopUpAnimator* _FadeAnimation = nullptr;
    // The settings viewpoint while the menu shows its settings page.
    bool followPages = true;

    // 1: the settings viewpoint, 0: the menu's; anything else changes nothing.
    void ChangeCamera(int cameraID);
    void FadeFromLoading() override;
    void FadeToLoading() override;

    void Start() override;
    void LateUpdate() override;
    static void Describe(engine::Fields<MenuPageCamera>& f);

  private:
    int pageSeen_ = -1;
};

class TrainSelectionCamera : public engine::Component, public TrainCameraView {
  public:
    engine::GameObject* trainSelectionUI = nullptr;
    engine::Transform* _StaticPos = nullptr;
    engine::Transform* target = nullptr;  // looked at
    float fHeightDamping = 3;
    float rotationDamping = 2;
    engine::Transform* _Target = nullptr;  // the anchor moved to
    engine::Vec2 _startTouchPoint{0, 0}, _currentTouchPoint{0, 0};
    engine::Vec3 _targetStartPos{0, 0, 0};
    int _touchPhaseInScreen = 0;
    bool _bIsTouch = false;
    engine::Vec2 _touchPosInScreen{0, 0};
    float xLowerLimit = 0, xHigherLimit = 0, yLowerLimit = 0, yHigherLimit = 0;
    float xTouchLowerPos = 0, xTouchHigherPos = 0, yTouchLowerPos = 0, yTouchHigherPos = 0;

    void ChangeTrainCamera(engine::Transform* anchor, engine::Transform* lookAt) override;
    // One drag step from the start point to `current` (window pixels, y down).
    void DragStep(engine::Vec2 current);
    bool InStartArea(engine::Vec2 p) const;

    void Start() override;
    void LateUpdate() override;
    static void Describe(engine::Fields<TrainSelectionCamera>& f);

  private:
    void ReadTouch();
};

class LevelSelectionCamera : public engine::Component, public SceneFadeCamera {
  public:
    engine::Vec3 newpos{0, 0, 0};
    float positionDamping = 2;
    float newFieldOfView = 1;  // the orthographic size eased to
    float fieldOfViewDamping = 2;
    engine::Camera* _camera = nullptr;
    engine::Transform* dragObj = nullptr;
    float RightLimit = 0, LeftLimit = 0;
    float ydiff = 0;
    float initx = 0;
    float offset = 0;
    bool onpress = false;
    bool isMoving = false;
    PopUpAnimator* _FadeAnimation = nullptr;
    // The map's scale: the handle moves offset x handleSpeed a frame and rests at handleRestY.
    float handleSpeed = 9;
    float handleRestY = 1;

    void FadeFromLoading() override;
    void FadeToLoading() override;

    void Start() override;
    void Update() override;
    void LateUpdate() override;
    static void Describe(engine::Fields<LevelSelectionCamera>& f);
};

// Per-layer cull distances of its camera, set once when it starts.
class MenuCameraRenderer : public engine::Component {
  public:
    void Start() override;
    static void Describe(engine::Fields<MenuCameraRenderer>&) {}
};
