#include "train/track_change_handler.h"

#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/registry.h"

namespace {

// A guide piece is a direct child with a collider; its junction guide (the branch the rails
// follow) is switched with it.
void SetGuidePieces(engine::Transform& track, bool enabled) {
    for (engine::Transform* child : track.children()) {
        engine::GameObject& piece = child->gameObject();
        auto* collider = piece.GetComponent<engine::Collider>();
        if (!collider) continue;
        collider->SetEnabled(enabled);
        for (auto* guide : piece.GetComponents<engine::JunctionGuide>()) guide->SetEnabled(enabled);
    }
}

}  // namespace

void TrackChangeHandler::OnChangeTrackClick() {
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
