/*
 * Colours the arrows at a junction's approach zone and blinks the one that matches the zone's
 * direction. Start takes the lit index from the trigger zone and paints all arrows; the first
 * Update paints them again, and from then on the lit arrow toggles between two colours. The
 * methods share lit_, and while it is -1 the arrows keep their base colours.
 */
#include "level/junction_indicator.h"

#include "level/trigger_zones.h"
#include "platform/render/mesh_renderer.h"
#include "platform/world.h"

void TrackChangerIndicator::SetArrowColor(int index, const engine::Color& c) {
    if (index < 0 || index >= static_cast<int>(_PathIndicator.size()) || !_PathIndicator[index])
        return;
    for (auto* r :
         _PathIndicator[index]->gameObject().GetComponentsInChildren<engine::MeshRenderer>(true))
        r->material.color = c;
}

void TrackChangerIndicator::ApplyArrowMaterials() {
    for (int i = 0; i < static_cast<int>(_PathIndicator.size()); ++i)
        if (i < static_cast<int>(_RedMaterial.size())) SetArrowColor(i, _RedMaterial[i]);
    _MaterialForEnabled = nullptr;
    // Start sets lit_ only to an index it has checked, so the direct access below relies on
    // _PathIndicator keeping that entry.
    if (lit_ < 0) return;
    if (lit_ < static_cast<int>(_GreenMaterial.size())) SetArrowColor(lit_, _GreenMaterial[lit_]);
    if (auto* r =
            _PathIndicator[lit_]->gameObject().GetComponentInChildren<engine::MeshRenderer>(true))
        _MaterialForEnabled = &r->material;
}

void TrackChangerIndicator::Start() {
    lit_ = -1;
    if (_script && _script->mTriggerState == eTRIGGER_STATE::DirectionChangeEnable) {
        const int d = static_cast<int>(_script->mDirection);
        // A direction outside 0 to 2, or one without an arrow, leaves lit_ at -1 and nothing
        // blinks.
        if (d >= 0 && d <= 2 && d < static_cast<int>(_PathIndicator.size()) && _PathIndicator[d]) {
            lit_ = d;
            engine::Transform& arrow = *_PathIndicator[d];
            engine::Vec3 p = arrow.localPosition();
            p.x = -0.2f;
            arrow.SetLocalPosition(p);
        }
    }
    ApplyArrowMaterials();
}

void TrackChangerIndicator::Update() {
    if (!applied_) {
        applied_ = true;
        ApplyArrowMaterials();
    }
    if (lit_ < 0) return;
    f_timer += world().time().deltaTime;
    if (f_timer < f_Targettimer) return;
    colorTag = colorTag == 0 ? 1 : 0;
    SetArrowColor(lit_, colorTag == 1 ? _color2 : _color1);
    // The overshoot is dropped, not carried over, so a half period lasts at least f_Targettimer.
    f_timer = 0;
}

void TrackChangerIndicator::OnDisable() {
    if (lit_ >= 0) SetArrowColor(lit_, _color1);
}

void TrackChangerIndicator::Describe(engine::Fields<TrackChangerIndicator>& f) {
    using T = TrackChangerIndicator;
    f("_script", &T::_script)("_PathIndicator", &T::_PathIndicator)(
        "_RedMaterial", &T::_RedMaterial)("_GreenMaterial", &T::_GreenMaterial)(
        "_color1", &T::_color1)("_color2", &T::_color2)("f_Targettimer", &T::f_Targettimer);
}

ENGINE_REGISTER_COMPONENT(TrackChangerIndicator, "TrackChangerIndicator");
