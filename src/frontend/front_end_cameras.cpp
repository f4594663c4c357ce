/*
 * Finds the scene's cameras by interface, so pages need not know their concrete classes.
 */
#include "frontend/front_end_cameras.h"

#include "platform/world.h"

SceneFadeCamera* FindFadeCamera(engine::World& world) {
    return world.FindObjectOfType<SceneFadeCamera>();
}

TrainCameraView* FindTrainCamera(engine::World& world) {
    return world.FindObjectOfType<TrainCameraView>();
}
