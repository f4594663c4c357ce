/*
 * Looks the level up in the active world on every call.
 */
#include "train/train_level.h"

#include "platform/world.h"

TrainLevel* TrainLevel::Current() {
    engine::World* world = engine::World::Active();
    return world ? world->FindObjectOfType<TrainLevel>(true) : nullptr;
}
