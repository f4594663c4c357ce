// The look of the signals and the traffic, made in code from the mesh kit and built only in a
// world that draws (see route::ViewsBuildMeshes); headless, the objects they dress still exist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

// A colour-light signal beside the line, facing the train coming along its +z: a mast and a
// head with two lenses. The red lamp lights the upper lens and the green the lower, so the
// aspect reads by position as well as colour. Dresses its children "RedLamp", "GreenLamp",
// "RedGlow" and "GreenGlow", which the signal switches on and off.
class SignalView : public engine::Component {
  public:
    static constexpr float kRedHeight = 4.75f;    // m above the rail head
    static constexpr float kGreenHeight = 3.85f;  // m
    static constexpr float kLensFront = -0.2f;    // m towards the train

    void Awake() override;
    void Start() override;

    static void Describe(engine::Fields<SignalView>&) {}
};

// A computer train: a locomotive and wagons, one shell for each child that carries a box
// collider, sized to the box.
class ComputerTrainView : public engine::Component {
  public:
    engine::Color body{0.16f, 0.36f, 0.58f, 1};
    engine::Color stripe{0.96f, 0.78f, 0.18f, 1};
    engine::Color wagon{0.55f, 0.28f, 0.18f, 1};

    void Start() override;

    static void Describe(engine::Fields<ComputerTrainView>& f) {
        f("body", &ComputerTrainView::body)("stripe", &ComputerTrainView::stripe)(
            "wagon", &ComputerTrainView::wagon);
    }
};

// A car, standing on the road at the object, facing its +z.
class CarView : public engine::Component {
  public:
    engine::Color color{0.75f, 0.20f, 0.18f, 1};

    void Start() override;

    static void Describe(engine::Fields<CarView>& f) { f("color", &CarView::color); }
};
