// The arrows at a junction's approach zone.
#pragma once

#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/render/material.h"

class TriggerPropertiesForTrain;

// On a junction approach zone: the arrow of the zone's direction is lit and blinks.
class TrackChangerIndicator : public engine::Component {
  public:
    TriggerPropertiesForTrain* _script = nullptr;
    std::vector<engine::Transform*> _PathIndicator;  // straight, left, right
    // Arrow colours, index-matched to _PathIndicator.
    std::vector<engine::Color> _RedMaterial;
    std::vector<engine::Color> _GreenMaterial;
    engine::Material* _MaterialForEnabled = nullptr;  // the lit arrow's own material
    engine::Color _color1{0.24f, 0.86f, 0.35f, 1};    // blink colours
    engine::Color _color2{0.08f, 0.30f, 0.12f, 1};
    int colorTag = 0;
    float f_timer = 0;
    float f_Targettimer = 0.5f;  // half of the blink period, seconds

    // Index of the lit arrow, -1 when none.
    int litArrow() const { return lit_; }

    void Start() override;
    void Update() override;
    void OnDisable() override;

    static void Describe(engine::Fields<TrackChangerIndicator>& f);

  private:
    void ApplyArrowMaterials();
    void SetArrowColor(int index, const engine::Color& c);
    int lit_ = -1;
    bool applied_ = false;  // arrow meshes may appear after Start; colours go on once more
};
