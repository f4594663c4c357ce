// The sun: a directional light shining along its object's forward axis.
#pragma once

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {

class Light : public Component {
  public:
    Color color{1.0f, 0.96f, 0.88f, 1};
    float intensity = 1;

    void OnEnable() override;
    void OnDisable() override;

    // The way the light travels (from the sun towards the ground).
    Vec3 direction() const { return transform().forward(); }

    static void Describe(Fields<Light>& f) {
        f("color", &Light::color)("intensity", &Light::intensity);
    }
};

}  // namespace engine
