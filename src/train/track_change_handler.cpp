/*
 * Switches a junction between two branches by enabling the guide pieces of one track and disabling
 * those of the other, and separately returns a slider to 0 when the finger lifts. Both junction
 * handlers pass through SetGuidePieces with opposite flags, so the two branches end up in opposite
 * states. Start runs the reset, so a scene begins on the current track however its pieces were
 * authored.
 */
#include "train/track_change_handler.h"

#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/registry.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui.h"

namespace {

// A guide piece is a direct child with a collider or a junction guide (the branch the rails
// follow); both are switched together.
void SetGuidePieces(engine::Transform& track, bool enabled) {
    // Only direct children are visited, so colliders further down the hierarchy keep their own
    // state.
    for (engine::Transform* child : track.children()) {
        engine::GameObject& piece = child->gameObject();
        const auto colliders = piece.GetComponents<engine::Collider>();
        const auto guides = piece.GetComponents<engine::JunctionGuide>();
        for (auto* c : colliders) c->SetEnabled(enabled);
        for (auto* g : guides) g->SetEnabled(enabled);
    }
}

}  // namespace

void TrackChangeHandler::OnChangeTrackClick() {
    // With either track unassigned nothing is switched, since changing just one would leave no
    // branch or both enabled.
    if (!_CurrentTrack || !_NewTrack) return;
    SetGuidePieces(*_CurrentTrack, false);
    SetGuidePieces(*_NewTrack, true);
}

void TrackChangeHandler::OnResetChangeTrack() {
    if (!_CurrentTrack || !_NewTrack) return;
    SetGuidePieces(*_CurrentTrack, true);
    SetGuidePieces(*_NewTrack, false);
}

void TrackChangeHandler::Start() {
    OnResetChangeTrack();
}

void TrackChangeHandler::Describe(engine::Fields<TrackChangeHandler>& f) {
    f("_CurrentTrack", &TrackChangeHandler::_CurrentTrack)("_NewTrack",
                                                           &TrackChangeHandler::_NewTrack);
}

ENGINE_REGISTER_COMPONENT(TrackChangeHandler, "TrackChangeHandler");

// ----- direction slider spring-back

void TrainDirectionChangeController::Awake() {
    // The listener id is kept because the callback captures this object and OnDestroy has to take
    // it off again.
    if (auto* control = GetComponent<engine::Selectable>())
        upListener_ = control->onPointerUp.Add([this] { OnPointerUp(); });
}

void TrainDirectionChangeController::OnDestroy() {
    if (auto* control = GetComponent<engine::Selectable>())
        control->onPointerUp.Remove(upListener_);
}

void TrainDirectionChangeController::OnPointerUp() {
    if (auto* slider = GetComponent<engine::Slider>()) slider->SetValue(0);
}

ENGINE_REGISTER_COMPONENT(TrainDirectionChangeController, "TrainDirectionChangeController");
