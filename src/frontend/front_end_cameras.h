// What the front-end pages ask of their scene's camera. The cameras (camera/menu_cameras.h) sit
// above the pages and implement these; a page finds its camera in the scene when it needs it
// and does without when the scene has none.
#pragma once

namespace engine {
class Transform;
class World;
}  // namespace engine

// Fades the scene in as it opens and out before it is left.
class SceneFadeCamera {
  public:
    virtual ~SceneFadeCamera() = default;
    virtual void FadeFromLoading() = 0;
    virtual void FadeToLoading() = 0;
};

// The train page's camera: glides to the anchor in front of the shown train, looking at it.
class TrainCameraView {
  public:
    virtual ~TrainCameraView() = default;
    virtual void ChangeTrainCamera(engine::Transform* anchor, engine::Transform* lookAt) = 0;
};

// The scene's camera of that kind, when it has one.
SceneFadeCamera* FindFadeCamera(engine::World& world);
TrainCameraView* FindTrainCamera(engine::World& world);
