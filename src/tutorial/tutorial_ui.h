// The tutorial's page is content (content/ui/tutorial.json): the instruction panel ("InsBG"
// with "InstructionText"), its OK button ("InsOkButton"), a light overlay and the pointing hand
// that carries the InstructionHandler. This file holds what the page needs beyond the engine's
// UI: the aims that point the hand at the HUD's controls wherever the HUD's page puts them.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class RectTransform;
}

namespace tutorial_ui {

inline constexpr const char* kCanvas = "InstructionCanvas";
inline constexpr const char* kHand = "InsHand";

// The InstructionHandler position an aim sets.
enum class HandTarget : std::uint8_t {
    AcclerationPos,
    BreakPos,
    CameraPos,
    HornPos,
    SpeedIndicatorPos,
    KMPos,
    TimePos,
    SpeedLimitPos,
    ChangeDirectionPos,
    ReversePos,
};

// A rect in canvas units of its canvas's reference screen, y up from the bottom-left corner,
// as the layout would place it there (anchors, pivot, position and size up the parents).
struct CanvasRect {
    engine::Vec2 min{0, 0};
    engine::Vec2 size{0, 0};
};
CanvasRect RectInCanvas(const engine::RectTransform& rect, engine::Vec2 reference);

// On the hand, beside its InstructionHandler: when the level wakes, each aim writes one of the
// handler's positions from a control's rect, measured from the screen corner the step anchors
// the hand to.
class InstructionHandAims : public engine::Component {
  public:
    struct Aim {
        HandTarget target = HandTarget::AcclerationPos;
        engine::RectTransform* control = nullptr;
        engine::Vec2 at{0.5f, 0.5f};  // the point of the control's rect, 0..1 across it
        engine::Vec2 offset{0, 0};    // canvas units from that point
        engine::Vec2 corner{0, 0};    // (0, 0) bottom-left ... (1, 1) top-right
        float x = std::numeric_limits<float>::quiet_NaN();  // a fixed x, when given

        static void Describe(engine::Fields<Aim>& f);
    };
    std::vector<Aim> aims;

    // The position `aim` gives on a reference screen of `reference` canvas units.
    static engine::Vec3 PositionFor(const Aim& aim, engine::Vec2 reference);

    void Awake() override;

    static void Describe(engine::Fields<InstructionHandAims>& f);
};

}  // namespace tutorial_ui

namespace engine {
ENGINE_NAMED_ENUM_FIELD(tutorial_ui::HandTarget, "AcclerationPos", "BreakPos", "CameraPos",
                        "HornPos", "SpeedIndicatorPos", "KMPos", "TimePos", "SpeedLimitPos",
                        "ChangeDirectionPos", "ReversePos");
}  // namespace engine
