// Junctions: two alternative sets of guide pieces, one enabled at a time; the spring-back of
// the direction slider.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/render/material.h"

class TrackChangeHandler : public engine::Component {
  public:
    // Direct children of each that carry a collider are the guide pieces of that branch.
    engine::Transform* _CurrentTrack = nullptr;
    engine::Transform* _NewTrack = nullptr;

    void OnChangeTrackClick();  // onto the new track
    void OnResetChangeTrack();  // back onto the current track

    void Start() override;

    static void Describe(engine::Fields<TrackChangeHandler>& f);
};

// On the direction slider: lifting the finger puts the slider back to 0.
class TrainDirectionChangeController : public engine::Component {
  public:
    void OnPointerUp();

    void Awake() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<TrainDirectionChangeController>&) {}

  private:
    int upListener_ = 0;
};
