// The tutorial's page, built in code: the instruction panel ("InsBG" with "InstructionText"),
// its OK button ("InsOkButton"), a light overlay and the pointing hand that carries the
// InstructionHandler. The hand's positions are taken from the HUD's controls when the HUD is
// already built, so the hand points at them wherever the HUD puts them.
//
// A level scene asks for it with {"builder": "tutorial_ui"} after the HUD's builder.
#pragma once

#include "platform/math.h"

namespace engine {
class SceneManager;
class World;
}  // namespace engine

namespace tutorial_ui {

inline constexpr const char* kCanvas = "InstructionCanvas";
inline constexpr const char* kHand = "InsHand";
inline constexpr engine::Vec2 kHandSize{124, 124};

// The point at fraction `aim` of a rect laid out from `anchor` (of a parent of `reference`
// size) with `pivot`, `position` and `size`, measured from the parent's `corner`.
engine::Vec2 OffsetFromCorner(engine::Vec2 anchor, engine::Vec2 pivot, engine::Vec2 position,
                              engine::Vec2 size, engine::Vec2 aim, engine::Vec2 corner,
                              engine::Vec2 reference = {1280, 720});

void BuildTutorialUi(engine::World& world);

}  // namespace tutorial_ui

// Registers the scene builder "tutorial_ui".
void RegisterTutorialUiBuilder(engine::SceneManager& scenes);
