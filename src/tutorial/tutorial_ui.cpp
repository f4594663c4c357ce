/*
 * Works out where the instruction hand must point from the layout of the controls themselves, so
 * the hand follows when a control is moved in the layout. For each aim, Awake finds the control's
 * reference screen, RectInCanvas resolves its nested anchors to a canvas rect, and PositionFor
 * turns a point of that rect into an offset from a corner. The results overwrite the position
 * fields of the InstructionHandler on the same object, which reads them when it draws a step.
 */
#include "tutorial/tutorial_ui.h"

#include <cmath>

#include "platform/ui.h"
#include "platform/world.h"
#include "tutorial/instruction_handler.h"

ENGINE_REGISTER_COMPONENT(tutorial_ui::InstructionHandAims, "InstructionHandAims");

namespace tutorial_ui {

using engine::Vec2;
using engine::Vec3;

CanvasRect RectInCanvas(const engine::RectTransform& rect, Vec2 reference) {
    // The parent's rect: the nearest ancestor with a RectTransform, or the whole canvas.
    CanvasRect parent{{0, 0}, reference};
    // Only the nearest one is needed, since the recursive call resolves those further up.
    for (engine::Transform* t = rect.transform().parent(); t; t = t->parent())
        if (auto* up = t->gameObject().GetComponent<engine::RectTransform>()) {
            parent = RectInCanvas(*up, reference);
            break;
        }
    const Vec2 anchorMin = parent.min + rect.anchorMin * parent.size;
    const Vec2 anchorMax = parent.min + rect.anchorMax * parent.size;
    const Vec3 local = rect.transform().localPosition();
    // Example: in a 1280 x 720 parent, anchors both at (1, 0), sizeDelta 100 x 100, a centred
    // pivot and anchoredPosition (-80, 80) give the pivot (1200, 80) and the lower left corner
    // (1150, 30). Anchors set apart add their share of the parent's size. Scale and rotation are
    // not considered.
    const Vec2 size = (rect.anchorMax - rect.anchorMin) * parent.size + rect.sizeDelta;
    const Vec2 pivot =
        anchorMin + (anchorMax - anchorMin) * rect.pivot + rect.anchoredPosition + Vec2(local);
    return {pivot - rect.pivot * size, size};
}

void InstructionHandAims::Aim::Describe(engine::Fields<Aim>& f) {
    f("target", &Aim::target)("control", &Aim::control)("at", &Aim::at)("offset", &Aim::offset)(
        "corner", &Aim::corner)("x", &Aim::x);
}

void InstructionHandAims::Describe(engine::Fields<InstructionHandAims>& f) {
    f("aims", &InstructionHandAims::aims);
}

Vec3 InstructionHandAims::PositionFor(const Aim& aim, Vec2 reference) {
    if (!aim.control) return {0, 0, 0};
    const CanvasRect r = RectInCanvas(*aim.control, reference);
    // The corner must be the one the handler anchors that step to, or the hand lands elsewhere.
    // Example: the centre of a rect at (1150, 30) sized 100 x 100, with corner (1, 0) and no
    // offset, gives (1200 - 1280, 80) = (-80, 80).
    const Vec2 point = r.min + aim.at * r.size + aim.offset - aim.corner * reference;
    // NaN means x is not set; a set x replaces the measured one as it is, already counted from the
    // corner.
    return {std::isnan(aim.x) ? point.x : aim.x, point.y, 0};
}

void InstructionHandAims::Awake() {
    auto* hand = GetComponent<InstructionHandler>();
    if (!hand) return;
    for (const Aim& aim : aims) {
        // The position authored on the handler stays in place for this step.
        if (!aim.control) continue;
        // Measured on the reference screen of the control's own page.
        Vec2 reference{1280, 720};
        // The canvas is looked for on the root object only; without one there, 1280 x 720 is
        // assumed.
        if (auto* canvas =
                aim.control->transform().root().gameObject().GetComponent<engine::Canvas>())
            reference = canvas->referenceResolution;
        const Vec3 p = PositionFor(aim, reference);
        // If two aims share a target, the later one in the list wins.
        switch (aim.target) {
            case HandTarget::AcclerationPos:
                hand->AcclerationPos = p;
                break;
            case HandTarget::BreakPos:
                hand->BreakPos = p;
                break;
            case HandTarget::CameraPos:
                hand->CameraPos = p;
                break;
            case HandTarget::HornPos:
                hand->HornPos = p;
                break;
            case HandTarget::SpeedIndicatorPos:
                hand->SpeedIndicatorPos = p;
                break;
            case HandTarget::KMPos:
                hand->KMPos = p;
                break;
            case HandTarget::TimePos:
                hand->TimePos = p;
                break;
            case HandTarget::SpeedLimitPos:
                hand->SpeedLimitPos = p;
                break;
            case HandTarget::ChangeDirectionPos:
                hand->ChangeDirectionPos = p;
                break;
            case HandTarget::ReversePos:
                hand->ReversePos = p;
                break;
        }
    }
}

}  // namespace tutorial_ui
