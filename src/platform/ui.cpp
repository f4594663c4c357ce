/*
 * Lays out canvases in screen pixels and turns pointers, keys and gamepad buttons into presses,
 * slider values and focus. Layout walks the object tree, collects draw items and hit entries in
 * sortable groups, then flattens them from back to front into a draw list and a hit list. Pointer
 * and key handling ask that hit list what lies at a point, so a layout must come before them, and
 * BeginFrame keeps that order. A pass number stamped on laid-out controls shows which held ones
 * have gone from the screen. Listeners can change objects in the middle of these steps, so names
 * are copied first and pointer states are looked up again afterwards.
 */
#include "platform/ui.h"

#include <algorithm>
#include <cmath>

#include "platform/log.h"

namespace engine {

namespace {

// Alpha is multiplied as well: a colour with alpha 0.8 under a tint with alpha 0.5 comes out at
// 0.4.
Color Multiply(const Color& a, const Color& b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a};
}

// The rect of the nearest ancestor with a RectTransform (objects without one fill their parent).
const RectTransform* ParentRect(const GameObject& object) {
    for (const Transform* t = object.transform().parent(); t; t = t->parent())
        if (const auto* rt = t->gameObject().GetComponent<RectTransform>()) return rt;
    return nullptr;
}

bool IsHorizontal(SliderDirection d) {
    return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft;
}
// TopToBottom counts as reversed because anchors measure y from the bottom edge up, so its value
// grows against the axis.
bool IsReversed(SliderDirection d) {
    return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom;
}

// Moves the anchors, not the rects, so the parts follow the size of their parent. At t = 0.25 a
// left-to-right fill spans 0 to 0.25; a right-to-left one spans 0.75 to 1 with the handle at 0.75.
void ApplySliderVisuals(const Slider& s) {
    const float t = s.normalizedValue();
    const int axis = IsHorizontal(s.direction) ? 0 : 1;
    const bool reversed = IsReversed(s.direction);
    if (s.fillRect) {
        s.fillRect->anchorMin[axis] = reversed ? 1 - t : 0;
        s.fillRect->anchorMax[axis] = reversed ? 1 : t;
    }
    // Equal min and max anchors make the handle a point on this axis, so its length there comes
    // from sizeDelta alone.
    if (s.handleRect)
        s.handleRect->anchorMin[axis] = s.handleRect->anchorMax[axis] = reversed ? 1 - t : t;
}

}  // namespace

// Rects that do not meet give a size of zero, not a negative one: x from 0 to 10 against 20 to 30
// gives x 20 and width 0.
Rect Rect::Intersect(const Rect& o) const {
    const float x0 = std::max(x, o.x), y0 = std::max(y, o.y);
    const float x1 = std::min(x + width, o.x + o.width), y1 = std::min(y + height, o.y + o.height);
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
}

// ---------------------------------------------------------------- components

float Canvas::ScaleFor(Vec2 screen, Vec2 reference, float match) {
    // A size of zero or less has no usable logarithm, so the scale falls back to 1, for instance
    // before the screen size is set.
    if (reference.x <= 0 || reference.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
    // Mixing in log space keeps a 2x wider and 2x taller screen symmetric about scale 1.
    const float logWidth = std::log2(screen.x / reference.x);
    const float logHeight = std::log2(screen.y / reference.y);
    // With a 1000x1000 reference, a 2000x500 screen and match 0.5, the logs are 1 and -1, their
    // mix is 0 and the scale is 1. A plain average of 2 and 0.5 would give 1.25.
    return std::exp2(Lerp(logWidth, logHeight, Clamp01(match)));
}

void Canvas::Describe(Fields<Canvas>& f) {
    f("sortOrder", &Canvas::sortOrder)("overrideSorting", &Canvas::overrideSorting)(
        "scaleMode", &Canvas::scaleMode)("referenceResolution", &Canvas::referenceResolution)(
        "matchWidthOrHeight", &Canvas::matchWidthOrHeight)("scaleFactor", &Canvas::scaleFactor)(
        "navigation", &Canvas::navigation);
}

// Counts y from the bottom up, as anchors do: with y 100 and height 200, screen y 150 gives (300 -
// 150) / 200 = 0.75. Points outside the rect give values outside 0 to 1. An empty rect divides by
// 1 instead of 0. The rect is the one from the last layout.
Vec2 RectTransform::ScreenToNormalized(Vec2 screen) const {
    const float w = rect_.width > 0 ? rect_.width : 1;
    const float h = rect_.height > 0 ? rect_.height : 1;
    return {(screen.x - rect_.x) / w, (rect_.y + rect_.height - screen.y) / h};
}

void RectTransform::Describe(Fields<RectTransform>& f) {
    f("anchorMin", &RectTransform::anchorMin)("anchorMax", &RectTransform::anchorMax)(
        "pivot", &RectTransform::pivot)("anchoredPosition", &RectTransform::anchoredPosition)(
        "sizeDelta", &RectTransform::sizeDelta);
}

void Image::Describe(Fields<Image>& f) {
    DescribeGraphic(f);
    f("sprite", &Image::sprite)("imageType", &Image::imageType)("fillMethod", &Image::fillMethod)(
        "fillOrigin", &Image::fillOrigin)("fillAmount", &Image::fillAmount_)(
        "fillClockwise", &Image::fillClockwise)("preserveAspect", &Image::preserveAspect)(
        "cornerRadius", &Image::cornerRadius)("shadowSize", &Image::shadowSize)(
        "shadowColor", &Image::shadowColor)("shadowOffset", &Image::shadowOffset);
}

void Text::Describe(Fields<Text>& f) {
    DescribeGraphic(f);
    f("text", &Text::text)("fontSize", &Text::fontSize)("alignment", &Text::alignment)(
        "bold", &Text::bold)("wrap", &Text::wrap)("lineSpacing", &Text::lineSpacing);
}

void CanvasGroup::Describe(Fields<CanvasGroup>& f) {
    f("alpha", &CanvasGroup::alpha)("interactable", &CanvasGroup::interactable)(
        "blocksRaycasts", &CanvasGroup::blocksRaycasts)("ignoreParentGroups",
                                                        &CanvasGroup::ignoreParentGroups);
}

// A control needs its own flag and also the consent of the enabled canvas groups on its object and
// its ancestors. The tree is walked on each call, so a change to a group counts at once, without a
// layout.
bool Selectable::IsInteractable() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    for (const Transform* t = &transform(); t; t = t->parent()) {
        bool stop = false;
        for (auto* group : t->gameObject().GetComponents<CanvasGroup>()) {
            if (!group->enabled()) continue;
            if (!group->interactable) return false;
            // Acted on after the inner loop, so another group on the same object can still refuse.
            stop = stop || group->ignoreParentGroups;
        }
        if (stop) break;
    }
    return true;
}

// The focus is stored in the UI system, not in the control, so at most one control has it; without
// a UI system the answer is false.
bool Selectable::isFocused() const {
    const UISystem* ui = world().Get<UISystem>();
    return ui && ui->focused() == this;
}

// The order is the priority: disabled beats pressed, and pressed beats hovered or focused. Layout
// multiplies the result into the control's target graphic.
Color Selectable::tint() const {
    if (!IsInteractable()) return disabledColor;
    if (isPressed()) return pressedColor;
    if (isHovered() || isFocused()) return highlightedColor;
    return normalColor;
}

// The button's own listeners run before the system-wide ones. The result tells SubmitFocus whether
// the key was used.
bool Button::Click() {
    if (!IsInteractable()) return false;
    const std::string clicked = name();  // a listener may rename or replace the object
    onClick.Invoke();
    if (UISystem* ui = world().Get<UISystem>()) ui->onButtonClicked.Invoke(clicked);
    return true;
}

// The limits may be given in either order; std::clamp needs the lower one first, hence the min and
// max.
float Slider::Constrain(float v) const {
    const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) v = std::round(v);
    return v;
}

// Works for a range that runs downwards too: from 10 to 0, the value 7.5 gives -2.5 / -10 = 0.25.
// An empty range gives 0 instead of dividing by zero.
float Slider::Normalize(float v) const {
    if (maxValue == minValue) return 0;
    return Clamp01((v - minValue) / (maxValue - minValue));
}

// Constrained on reading as well, because value_ can be filled in directly through Describe and
// the limits can change after it was stored.
float Slider::value() const {
    return Constrain(value_);
}
float Slider::normalizedValue() const {
    return Normalize(value());
}

// Stores the value without calling listeners; the fill and handle follow at the next layout.
void Slider::SetValueWithoutNotify(float v) {
    value_ = Constrain(v);
}

// Compares constrained values, so a change that rounds away stays silent: with whole numbers,
// setting 3.2 on a slider at 3 calls nobody.
void Slider::SetValue(float v) {
    const float before = value();
    value_ = Constrain(v);
    if (value_ == before) return;
    // The value and the name are copied before the listeners run, so the system-wide event reports
    // this change even if a listener sets another value or renames the object.
    const float now = value_;
    const std::string changed = gameObject().name();
    onValueChanged.Invoke(now);
    if (UISystem* ui = world().Get<UISystem>()) ui->onSliderChanged.Invoke(changed, now);
}

void Slider::SetNormalizedValue(float t) {
    SetValue(Lerp(minValue, maxValue, Clamp01(t)));
}

// Looks for the rect that the handle's or the fill's anchors refer to, which is that of their
// parent. Pointer positions are then measured along the same length that ApplySliderVisuals places
// the parts on. The slider's own rect is the fallback.
Rect Slider::trackRect() const {
    for (const RectTransform* part : {handleRect, fillRect})
        if (part)
            if (const RectTransform* track = ParentRect(part->gameObject()))
                return track->screenRect();
    if (const auto* own = GetComponent<RectTransform>()) return own->screenRect();
    return {};
}

// Not clamped, so that a grab offset can be subtracted before DragSlider's call clamps the result.
// On a vertical track with y 100 and height 200, screen y 150 gives 0.75, or 0.25 when the
// direction is TopToBottom.
float Slider::NormalizedAt(Vec2 screen) const {
    const Rect r = trackRect();
    float t = 0;
    if (IsHorizontal(direction))
        t = r.width > 0 ? (screen.x - r.x) / r.width : 0;
    else
        t = r.height > 0 ? (r.y + r.height - screen.y) / r.height : 0;  // screen y runs down
    return IsReversed(direction) ? 1 - t : t;
}

// Shows what value a point stands for without changing the slider or counting a grab offset.
float Slider::ValueAt(Vec2 screen) const {
    return Constrain(Lerp(minValue, maxValue, Clamp01(NormalizedAt(screen))));
}

void Slider::Describe(Fields<Slider>& f) {
    DescribeSelectable(f);
    // "value" goes straight into value_, past SetValue, so no listener runs and it does not matter
    // whether the limits are read before or after it.
    f("value", &Slider::value_)("minValue", &Slider::minValue)("maxValue", &Slider::maxValue)(
        "wholeNumbers", &Slider::wholeNumbers)("direction", &Slider::direction)(
        "fillRect", &Slider::fillRect)("handleRect", &Slider::handleRect);
}

ENGINE_REGISTER_COMPONENT(Canvas, "Canvas");
ENGINE_REGISTER_COMPONENT(RectTransform, "RectTransform");
ENGINE_REGISTER_COMPONENT(Image, "Image");
ENGINE_REGISTER_COMPONENT(Text, "Text");
ENGINE_REGISTER_COMPONENT(CanvasGroup, "CanvasGroup");
ENGINE_REGISTER_COMPONENT(RectMask, "RectMask");
ENGINE_REGISTER_COMPONENT(SafeArea, "SafeArea");
ENGINE_REGISTER_COMPONENT(Button, "Button");
ENGINE_REGISTER_COMPONENT(Slider, "Slider");

// ---------------------------------------------------------------- the system

struct UISystem::Parent {
    // What an object hands down to its children. LayoutObject changes its own copy, so siblings do
    // not affect each other.
    Rect rect;
    Vec2 unit{1, 1};  // pixels per canvas unit
    // Summed down the tree and passed to the draw items; rects and hit tests stay unrotated.
    float rotation = 0;
    bool flipX = false, flipY = false;
    float alpha = 1;
    bool blocks = true;
    // The clip rect has meaning only when this is set.
    bool clipped = false;
    Rect clip;
};

struct UISystem::Group {
    // A run of items and hits that is sorted as one unit: a root canvas, or a nested canvas that
    // overrides sorting.
    int sortOrder = 0;
    int enableOrder = 0;
    // The root canvas, also for a nested group, so that focus treats both as one page.
    Canvas* page = nullptr;
    std::vector<UIDrawItem> items;
    std::vector<HitEntry> hits;
};

// Defined here, where Group is a complete type, because the system's container of groups needs
// that to be built and destroyed.
UISystem::UISystem() = default;
UISystem::~UISystem() = default;

// The safe area follows the screen size until SetSafeArea is called once.
void UISystem::SetScreenSize(Vec2 pixels) {
    screen_ = pixels;
    if (!safeAreaSet_) safeArea_ = {0, 0, pixels.x, pixels.y};
}

// From here on a new screen size leaves the safe area alone, so the caller has to set it again
// after a resize.
void UISystem::SetSafeArea(const Rect& pixels) {
    safeArea_ = pixels;
    safeAreaSet_ = true;
}

void UISystem::SetLayerVisible(int layer, bool visible) {
    // Layers outside 0 to 31 are ignored: they have no bit, and shifting by 32 or more is
    // undefined.
    if (layer < 0 || layer >= 32) return;
    const std::uint32_t bit = 1u << layer;
    hiddenLayers_ = visible ? hiddenLayers_ & ~bit : hiddenLayers_ | bit;
}

// Layers without a bit cannot be hidden and count as visible.
bool UISystem::IsLayerVisible(int layer) const {
    return layer < 0 || layer >= 32 || !(hiddenLayers_ & (1u << layer));
}

void UISystem::BeginFrame(World& world) {
    world_ = &world;
    // Lets Navigate tell whether it still has to lay out when no pointer asked for it.
    laidOutThisFrame_ = false;
    // Took answers for the current frame, so the actions of the last one are forgotten first.
    taken_.clear();
    const InputSystem* input = world.Get<InputSystem>();
    // Hits need this frame's rectangles; with no pointer about, last frame's layout serves.
    const bool pointers = input && !input->pointers().empty();
    if (pointers || layoutAfterUpdate || pass_ == 0) Layout();
    // Pointers come before keys, so navigation already sees what their listeners have switched
    // off.
    if (input) ProcessPointers(input->pointers());
    if (input && navigationEnabled) Navigate(*input);
}

void UISystem::AfterLateUpdate(World& world) {
    world_ = &world;
    // A second pass picks up what the frame's updates moved or changed, so the draw list is not a
    // frame behind.
    if (layoutAfterUpdate) Layout();
}

// Finds canvases that were enabled before this system could hear about them. Layout calls it once;
// canvases already known are skipped so that they keep their order number.
void UISystem::CollectCanvases(World& world) {
    scanned_ = true;
    for (Canvas* c : world.FindObjectsOfType<Canvas>())
        if (c->enabled() && std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) {
            c->enableOrder_ = nextEnableOrder_++;
            canvases_.push_back(c);
        }
}

void UISystem::OnComponentEnabled(Component* c, bool enabled) {
    // This can be called before the first BeginFrame has set the world.
    if (!world_) world_ = &c->world();
    if (auto* canvas = dynamic_cast<Canvas*>(c)) {
        auto it = std::find(canvases_.begin(), canvases_.end(), canvas);
        if (enabled && it == canvases_.end()) {
            // Enabling a canvas again gives it a higher number, so among pages with equal sort
            // order the one shown last is in front.
            canvas->enableOrder_ = nextEnableOrder_++;
            canvases_.push_back(canvas);
        } else if (!enabled && it != canvases_.end()) {
            canvases_.erase(it);
        }
        return;
    }
    if (auto* s = dynamic_cast<Selectable*>(c); s && !enabled) {
        // A control hidden while held lets go (the brake must not stay on), without a click.
        for (PointerState& st : pointerStates_)
            if (st.pressed == s) Release(st, false, {});
        // ProcessPointers clears hover on laid-out controls, which would miss this one once it is
        // hidden.
        s->live_.hovered = false;
        if (focused_ == s) focused_ = nullptr;
    }
}

// The lists that are read between layouts hold plain pointers, so they drop the component here. A
// control still held at this point is forgotten without pointer-up events.
void UISystem::OnComponentDestroyed(Component* c) {
    canvases_.erase(std::remove(canvases_.begin(), canvases_.end(), c), canvases_.end());
    for (PointerState& st : pointerStates_)
        if (st.pressed == c) st.pressed = nullptr;
    if (focused_ == c) focused_ = nullptr;
    // The renderer may read the lists after this frame's destruction.
    drawList_.erase(std::remove_if(drawList_.begin(), drawList_.end(),
                                   [&](const UIDrawItem& d) { return d.graphic == c; }),
                    drawList_.end());
    hits_.erase(std::remove_if(hits_.begin(), hits_.end(),
                               [&](const HitEntry& h) { return h.graphic == c; }),
                hits_.end());
    laidOutSelectables_.erase(std::remove_if(laidOutSelectables_.begin(), laidOutSelectables_.end(),
                                             [&](const LaidOut& s) { return s.selectable == c; }),
                              laidOutSelectables_.end());
    // The component may be the tinted graphic or the control that tints it, so both sides are
    // compared.
    for (auto it = tintOf_.begin(); it != tintOf_.end();)
        it = (it->first == c || it->second == c) ? tintOf_.erase(it) : std::next(it);
}

void UISystem::Layout() {
    if (!scanned_ && world_) CollectCanvases(*world_);
    // Raised before the walk, so controls reached in this pass carry the new number and the rest
    // keep an older one for ReleaseStale to find.
    ++pass_;
    laidOutThisFrame_ = true;
    // The groups themselves are kept, so their item and hit lists can reuse memory from pass to
    // pass.
    groupCount_ = 0;
    tintOf_.clear();
    laidOutSelectables_.clear();
    std::vector<Canvas*> roots;
    for (Canvas* c : canvases_) {
        if (!c->isActiveAndEnabled()) continue;
        bool nested = false;
        for (const Transform* t = c->transform().parent(); t && !nested; t = t->parent())
            nested = t->gameObject().GetComponent<Canvas>() != nullptr;
        if (!nested) roots.push_back(c);  // nested ones are laid out with the canvas above
    }
    // Fixes the order in which controls are recorded; what is in front is decided by the group
    // sort below.
    std::sort(roots.begin(), roots.end(),
              [](const Canvas* a, const Canvas* b) { return a->enableOrder_ < b->enableOrder_; });
    for (Canvas* c : roots) LayoutCanvas(*c);

    // Sorts indices instead of the groups, because the recorded controls refer to their group by
    // index.
    groupOrder_.resize(groupCount_);
    for (std::size_t i = 0; i < groupCount_; ++i) groupOrder_[i] = i;
    std::stable_sort(groupOrder_.begin(), groupOrder_.end(), [&](std::size_t a, std::size_t b) {
        if (groups_[a].sortOrder != groups_[b].sortOrder)
            return groups_[a].sortOrder < groups_[b].sortOrder;
        // Groups equal in both keys keep the order in which they were laid out, thanks to the
        // stable sort.
        return groups_[a].enableOrder < groups_[b].enableOrder;
    });
    // The inverse of groupOrder_: for the order {2, 0, 1} the ranks are {1, 2, 0}. A higher rank
    // is further in front.
    groupRank_.assign(groupCount_, 0);
    for (std::size_t rank = 0; rank < groupOrder_.size(); ++rank)
        groupRank_[groupOrder_[rank]] = rank;
    drawList_.clear();
    hits_.clear();
    for (std::size_t i : groupOrder_)
        hits_.insert(hits_.end(), groups_[i].hits.begin(), groups_[i].hits.end());
    AddFocusRing();  // needs this layout's hits; drawn with the focused control's page
    for (std::size_t i : groupOrder_)
        drawList_.insert(drawList_.end(), groups_[i].items.begin(), groups_[i].items.end());
    // Comes last because letting go calls listeners, which should find finished lists.
    ReleaseStale();
}

void UISystem::LayoutCanvas(Canvas& canvas) {
    // The floor of 0.001 keeps a fixed scale of zero or less from collapsing or mirroring the
    // page.
    const float scale =
        canvas.scaleMode == CanvasScaleMode::ScaleWithScreenSize
            ? Canvas::ScaleFor(screen_, canvas.referenceResolution, canvas.matchWidthOrHeight)
            : std::max(1e-3f, canvas.scaleFactor);
    canvas.resolvedScale_ = scale;
    if (groupCount_ == groups_.size()) groups_.emplace_back();
    Group& g = groups_[groupCount_];
    g.sortOrder = canvas.sortOrder;
    g.enableOrder = canvas.enableOrder_;
    g.page = layingOutPage_ = &canvas;
    g.items.clear();
    g.hits.clear();
    Parent screen;
    // A root canvas covers the whole screen; a RectTransform on it is written by the layout but
    // not read.
    screen.rect = {0, 0, screen_.x, screen_.y};
    screen.unit = {scale, scale};
    // The group is passed by index because nested canvases may add groups and so move the one g
    // refers to. The count is raised before the walk begins, so a nested canvas takes the next
    // entry.
    LayoutObject(canvas.gameObject(), screen, groupCount_++, true);
}

void UISystem::LayoutObject(GameObject& object, const Parent& parent, std::size_t group,
                            bool root) {
    // The object's own flag is enough: an inactive parent returns here before its children are
    // reached, and Layout has checked the root canvases.
    if (!object.activeSelf() || object.pendingDestroy()) return;

    RectTransform* rt = nullptr;
    Selectable* selectable = nullptr;
    Slider* slider = nullptr;
    Canvas* canvas = nullptr;
    bool mask = false, safe = false;
    const CanvasGroup* canvasGroup = nullptr;
    // At most four graphics per object are laid out; further ones are passed over.
    Graphic* graphics[4] = {};
    int graphicCount = 0;
    for (const auto& c : object.components()) {
        Component* comp = c.get();
        if (comp->destroyed()) continue;
        if (auto* g = dynamic_cast<Graphic*>(comp)) {
            if (graphicCount < 4) graphics[graphicCount++] = g;
        } else if (auto* r = dynamic_cast<RectTransform*>(comp)) {
            rt = r;
        } else if (auto* s = dynamic_cast<Selectable*>(comp)) {
            // A disabled control is not recorded or stamped, so a pointer still holding it lets
            // go.
            if (s->enabled()) selectable = s, slider = dynamic_cast<Slider*>(s);
        } else if (auto* cg = dynamic_cast<CanvasGroup*>(comp)) {
            if (cg->enabled()) canvasGroup = cg;
        } else if (auto* cv = dynamic_cast<Canvas*>(comp)) {
            // Taken even when disabled, because a disabled nested canvas hides its whole subtree
            // below.
            canvas = cv;
        } else if (dynamic_cast<RectMask*>(comp)) {
            mask = mask || comp->enabled();
        } else if (dynamic_cast<SafeArea*>(comp)) {
            safe = safe || comp->enabled();
        }
    }

    if (!root && canvas) {
        if (!canvas->enabled()) return;
        // A nested canvas takes over the scale around it; its own scale mode is not used.
        canvas->resolvedScale_ = parent.unit.x;
        // The subtree gets its own group and can move in front of or behind other pages, while the
        // page for focus stays the root canvas.
        if (canvas->overrideSorting) {
            if (groupCount_ == groups_.size()) groups_.emplace_back();
            Group& g = groups_[groupCount_];
            g.sortOrder = canvas->sortOrder;
            g.enableOrder = canvas->enableOrder_;
            g.page = layingOutPage_;
            g.items.clear();
            g.hits.clear();
            // Applies to this object and what is below it; siblings stay in the group they were
            // called with.
            group = groupCount_++;
        }
    }

    // ----- geometry
    Parent self = parent;
    const Transform& tr = object.transform();
    Vec2 pivotPx = parent.rect.center();
    if (!root) {
        // Stands in for a missing RectTransform, so a plain object passes its parent's area on to
        // its children.
        static const RectTransform stretch = [] {
            RectTransform s;
            s.Stretch();
            return s;
        }();
        const RectTransform& r = rt ? *rt : stretch;
        const Rect& P = parent.rect;
        const Vec2 s = parent.unit;
        // Anchors are fractions of the parent rect. Their y runs up while screen y runs down, so
        // anchor y 0 in a parent with y 50 and height 200 lands at 250.
        const float ax0 = P.x + r.anchorMin.x * P.width, ax1 = P.x + r.anchorMax.x * P.width;
        const float ayBottom = P.y + P.height * (1 - r.anchorMin.y);
        const float ayTop = P.y + P.height * (1 - r.anchorMax.y);
        const Vec2 scale(tr.localScale());
        // sizeDelta is added to the span between the anchors: a full stretch over 400 pixels with
        // sizeDelta -20 and 2 pixels per unit is 400 - 40 = 360 wide.
        float w = (ax1 - ax0) + r.sizeDelta.x * s.x;
        float h = (ayBottom - ayTop) + r.sizeDelta.y * s.y;
        // The transform's local position is added to the anchored one, so moving the transform
        // shifts the element too.
        const Vec2 offset = r.anchoredPosition + Vec2(tr.localPosition());
        pivotPx = {ax0 + (ax1 - ax0) * r.pivot.x + offset.x * s.x,
                   ayBottom - (ayBottom - ayTop) * r.pivot.y - offset.y * s.y};
        // The pivot point was fixed before scaling, so the rect grows around it. With pivot 0.5,
        // width 100 and scale -2, the width is 200, the left edge lies 100 pixels left of the
        // pivot, and the sign goes into flipX.
        w = std::max(0.f, w) * std::fabs(scale.x);
        h = std::max(0.f, h) * std::fabs(scale.y);
        self.rect = {pivotPx.x - r.pivot.x * w, pivotPx.y - (1 - r.pivot.y) * h, w, h};
        // The scale builds up in the unit, so offsets and sizes of the children scale with it.
        self.unit = s * glm::abs(scale);
        // Works as an exclusive or: a mirrored child of a mirrored parent is drawn the right way
        // round.
        self.flipX = parent.flipX != (scale.x < 0);
        self.flipY = parent.flipY != (scale.y < 0);
        if (tr.localRotation() != Quat(1, 0, 0, 0)) self.rotation += tr.localEulerAngles().z;
    }
    // Cut before the rect is stored and handed down, so children anchor to the safe part.
    if (safe) self.rect = self.rect.Intersect(safeArea_);
    if (rt) {
        rt->rect_ = self.rect;
        rt->pivotPx_ = pivotPx;
        rt->unit_ = self.unit;
    }
    if (canvasGroup) {
        // Group alphas multiply down the tree: 0.5 inside 0.5 gives 0.25, or 0.5 when the inner
        // group ignores its parents.
        self.alpha = (canvasGroup->ignoreParentGroups ? 1.f : parent.alpha) * canvasGroup->alpha;
        // The interactable flag is not carried along here, because IsInteractable climbs the tree
        // itself.
        self.blocks =
            (canvasGroup->ignoreParentGroups || parent.blocks) && canvasGroup->blocksRaycasts;
    }

    // ----- controls, graphics
    if (selectable) {
        selectable->live_.laidOutPass = pass_;
        // Recorded whether or not anything of it is drawn; Reachable later decides if it can take
        // focus or keys.
        laidOutSelectables_.push_back({selectable, self.rect, group, layingOutPage_});
        Graphic* target = selectable->targetGraphic ? selectable->targetGraphic
                                                    : (graphicCount ? graphics[0] : nullptr);
        // Set before this object's graphics and its children are handled, as they look up their
        // tint in the same pass.
        if (target) tintOf_[target] = selectable;
        // Has to run before the children are laid out, so that a fill or handle below uses the new
        // anchors now and not a pass later.
        if (slider) ApplySliderVisuals(*slider);
    }
    const bool visible = IsLayerVisible(object.layer());
    for (int i = 0; i < graphicCount; ++i) {
        Graphic* g = graphics[i];
        g->rect_ = self.rect;
        g->drawn_ = false;
        if (!g->enabled() || !visible) continue;
        Group& out = groups_[group];
        // Added before the alpha test, so a fully transparent graphic still catches presses and
        // can serve as an invisible touch area.
        if (g->raycastTarget && self.blocks)
            out.hits.push_back({g, self.rect, parent.clipped, parent.clip});
        UIDrawItem item;
        item.color = g->color;
        if (auto it = tintOf_.find(g); it != tintOf_.end())
            item.color = Multiply(item.color, it->second->tint());
        item.color.a *= self.alpha;
        if (item.color.a <= 0) continue;
        item.graphic = g;
        item.image = dynamic_cast<const Image*>(g);
        item.text = item.image ? nullptr : dynamic_cast<const Text*>(g);
        if (!item.image && !item.text) continue;
        item.rect = self.rect;
        // With uneven scaling the smaller side decides.
        item.pixelsPerUnit = std::min(self.unit.x, self.unit.y);
        item.pivot = pivotPx;
        item.rotation = self.rotation;
        item.flipX = self.flipX;
        item.flipY = self.flipY;
        // Uses the parent's clip, so a mask cuts its children but not the graphics on its own
        // object.
        item.clipped = parent.clipped;
        item.clip = parent.clip;
        item.sortOrder = groups_[group].sortOrder;
        item.layer = object.layer();
        out.items.push_back(item);
        g->drawn_ = true;
    }
    if (mask) {
        // A mask inside another can only narrow the visible area.
        self.clip = parent.clipped ? parent.clip.Intersect(self.rect) : self.rect;
        self.clipped = true;
    }
    // Children follow their parent's graphics in the lists, so they are drawn over it and are hit
    // first; the same holds for later siblings over earlier ones.
    for (Transform* child : object.transform().children())
        LayoutObject(child->gameObject(), self, group, false);
}

// ---------------------------------------------------------------- hits and pointers

Graphic* UISystem::Raycast(Vec2 screen) const {
    // The list runs from back to front, so the first match from the end is the topmost graphic.
    for (auto it = hits_.rbegin(); it != hits_.rend(); ++it)
        if (it->rect.Contains(screen) && (!it->clipped || it->clip.Contains(screen)))
            return it->graphic;
    return nullptr;
}

Selectable* UISystem::SelectableAt(Vec2 screen) const {
    Graphic* hit = Raycast(screen);
    if (!hit) return nullptr;
    for (const Transform* t = &hit->transform(); t; t = t->parent()) {
        // The nearest enabled control decides. If it cannot be used the answer is null, so a press
        // on a greyed-out button does not reach a control above it in the tree or behind it.
        for (auto* s : t->gameObject().GetComponents<Selectable>())
            if (s->enabled()) return s->IsInteractable() ? s : nullptr;
        // The search ends at the canvas, so a press inside a nested canvas does not trigger a
        // control around that canvas.
        if (t->gameObject().GetComponent<Canvas>()) break;
    }
    return nullptr;
}

// Any graphic that takes hits counts, not just controls. An id that was not among the last
// pointers gives false.
bool UISystem::IsPointerOverUI(int pointerId) const {
    for (const Pointer& p : lastPointers_)
        if (p.id == pointerId) return Raycast(p.position) != nullptr;
    return false;
}

bool UISystem::IsPointerOverUI() const {
    for (const Pointer& p : lastPointers_)
        if (Raycast(p.position)) return true;
    return false;
}

// Finds or adds the state. Adding one may move the others, so callers fetch the state again after
// running listeners.
UISystem::PointerState& UISystem::StateFor(int pointerId) {
    for (PointerState& s : pointerStates_)
        if (s.id == pointerId) return s;
    pointerStates_.push_back({pointerId, nullptr, 0});
    return pointerStates_.back();
}

void UISystem::ProcessPointers(const std::vector<Pointer>& pointers) {
    lastPointers_ = pointers;
    // A pointer that vanished (a touch cancelled) lets go of what it held.
    for (PointerState& st : pointerStates_) {
        if (!st.pressed) continue;
        const bool present = std::any_of(pointers.begin(), pointers.end(),
                                         [&](const Pointer& p) { return p.id == st.id; });
        // The empty position is not used, because without a click Release returns before reading
        // it.
        if (!present) Release(st, false, {});
    }
    for (const Pointer& p : lastPointers_) ProcessPointer(p);

    // Hover is worked out anew after presses and releases, so it fits whatever their listeners
    // changed. Touches do not hover.
    for (const LaidOut& l : laidOutSelectables_) l.selectable->live_.hovered = false;
    for (const Pointer& p : lastPointers_)
        if (!p.isTouch)
            if (Selectable* s = SelectableAt(p.position)) s->live_.hovered = true;
}

// Handles press, drag and release in this order, so a tap that begins and ends within one frame
// still clicks.
void UISystem::ProcessPointer(const Pointer& p) {
    const int id = p.id;
    if (p.pressedThisFrame) {
        // A new press while the old one is still held means its release was not seen, so the old
        // control lets go without a click.
        if (StateFor(id).pressed) Release(StateFor(id), false, p.pressPosition);
        // Uses the place where the press happened, since the pointer may have moved on within the
        // frame.
        if (Selectable* s = SelectableAt(p.pressPosition)) {
            PointerState& st = StateFor(id);
            st.pressed = s;
            st.dragOffset = 0;
            // A count, because two fingers may hold the same control and lifting one must not end
            // the other's press.
            ++s->live_.pressCount;
            if (auto* slider = dynamic_cast<Slider*>(s)) {
                // Grabbing the handle keeps it under the finger; a press on the track jumps there.
                if (slider->handleRect &&
                    slider->handleRect->screenRect().Contains(p.pressPosition))
                    st.dragOffset =
                        slider->NormalizedAt(p.pressPosition) - slider->normalizedValue();
            }
            const std::string pressed = s->name();
            s->onPointerDown.Invoke();
            onPointerDown.Invoke(pressed);
            // The listeners may have disabled or destroyed the control. Its pressed pointer is
            // then null, the cast gives null and nothing is dragged.
            PointerState& after = StateFor(id);
            if (auto* slider = dynamic_cast<Slider*>(after.pressed))
                DragSlider(*slider, after, p.pressPosition);
        }
    }
    PointerState& st = StateFor(id);
    if (auto* slider = dynamic_cast<Slider*>(st.pressed)) DragSlider(*slider, st, p.position);
    // Comes after the drag, so a slider takes the final position before it is let go.
    if (p.releasedThisFrame && StateFor(id).pressed) Release(StateFor(id), true, p.position);
}

void UISystem::DragSlider(Slider& slider, const PointerState& state, Vec2 at) {
    // A slider that stops being usable while held keeps its value, but it stays held.
    if (!slider.IsInteractable()) return;
    slider.SetNormalizedValue(slider.NormalizedAt(at) - state.dragOffset);
}

void UISystem::Release(PointerState& state, bool allowClick, Vec2 at) {
    Selectable* s = state.pressed;
    // Cleared before the listeners run, so one that disables this control does not cause a second
    // release.
    state.pressed = nullptr;
    if (!s) return;
    s->live_.pressCount = std::max(0, s->live_.pressCount - 1);
    const std::string released = s->name();
    s->onPointerUp.Invoke();
    onPointerUp.Invoke(released);
    if (!allowClick) return;
    if (auto* button = dynamic_cast<Button*>(s))
        if (SelectableAt(at) == button) button->Click();
}

// Catches held controls that this pass did not reach, such as those under a parent that went
// inactive or in a nested canvas that was disabled.
void UISystem::ReleaseStale() {
    for (PointerState& st : pointerStates_)
        if (st.pressed && st.pressed->live_.laidOutPass != pass_) Release(st, false, {});
}

// ---------------------------------------------------------------- focus and keys

bool UISystem::Reachable(const LaidOut& l) const {
    // Tests the centre point: a control covered or masked there, or not interactable, is out of
    // reach even if its edges show.
    return SelectableAt(l.rect.center()) == l.selectable;
}

std::vector<const UISystem::LaidOut*> UISystem::FocusCandidates(Canvas** pageOut) const {
    // The page in front that takes focus: its controls, in layout order.
    const LaidOut* front = nullptr;
    for (const LaidOut& l : laidOutSelectables_) {
        // Controls on pages without navigation, and those whose group has no rank, do not count.
        if (!l.page || !l.page->navigation || l.group >= groupRank_.size() || !Reachable(l))
            continue;
        if (!front || groupRank_[l.group] > groupRank_[front->group]) front = &l;
    }
    // The result points into laidOutSelectables_, so it is valid until the next layout.
    std::vector<const LaidOut*> out;
    if (pageOut) *pageOut = front ? front->page : nullptr;
    if (!front) return out;
    for (const LaidOut& l : laidOutSelectables_)
        if (l.page == front->page && Reachable(l)) out.push_back(&l);
    return out;
}

Canvas* UISystem::focusPage() const {
    Canvas* page = nullptr;
    FocusCandidates(&page);
    return page;
}

bool UISystem::Took(std::string_view action) const {
    return std::find(taken_.begin(), taken_.end(), action) != taken_.end();
}

// Keeps the focus while it is still on the page. Otherwise the first control marked firstFocus
// gets it, then the first in layout order; with no candidates nothing has focus.
void UISystem::FocusFirstOnPage(const std::vector<const LaidOut*>& candidates) {
    for (const LaidOut* l : candidates)
        if (l->selectable == focused_) return;
    focused_ = nullptr;
    for (const LaidOut* l : candidates)
        if (l->selectable->firstFocus) {
            focused_ = l->selectable;
            return;
        }
    if (!candidates.empty()) focused_ = candidates.front()->selectable;
}

bool UISystem::MoveFocus(NavDirection direction) {
    const std::vector<const LaidOut*> candidates = FocusCandidates();
    if (candidates.empty()) return false;
    const LaidOut* from = nullptr;
    for (const LaidOut* l : candidates)
        if (l->selectable == focused_) from = l;
    // Without a focused control on the page the key only brings the focus in, and that counts as a
    // move.
    if (!from) {
        FocusFirstOnPage(candidates);
        return true;
    }
    const Vec2 dir = direction == NavDirection::Up     ? Vec2(0, -1)
                     : direction == NavDirection::Down ? Vec2(0, 1)
                     : direction == NavDirection::Left ? Vec2(-1, 0)
                                                       : Vec2(1, 0);
    const Vec2 start = from->rect.center();
    Selectable* best = nullptr;
    float bestScore = 0;
    for (const LaidOut* l : candidates) {
        if (l == from) continue;
        const Vec2 d = l->rect.center() - start;
        const float along = glm::dot(d, dir);
        // Controls behind, level with the start or at most half a pixel ahead are not in this
        // direction.
        if (along <= 0.5f) continue;
        const float across = std::fabs(d.x * dir.y - d.y * dir.x);
        // Going right, a control 100 ahead and 60 aside scores 220, so one 200 straight ahead wins
        // with 200.
        const float score = along + 2 * across;  // prefer controls in line over nearer ones askew
        if (!best || score < bestScore) best = l->selectable, bestScore = score;
    }
    // There is no wrapping: at the edge the focus stays put.
    if (!best) return false;
    focused_ = best;
    return true;
}

bool UISystem::FocusNext() {
    std::vector<const LaidOut*> candidates = FocusCandidates();
    if (candidates.empty()) return false;
    // Reading order: rows from the top (centres within half a control of each other share a
    // row), left to right along each.
    std::stable_sort(candidates.begin(), candidates.end(), [](const LaidOut* a, const LaidOut* b) {
        const Vec2 ca = a->rect.center(), cb = b->rect.center();
        // Two controls 40 high share a row while their centres are at most 20 pixels apart in y.
        const float row = 0.5f * std::min(a->rect.height, b->rect.height);
        if (std::fabs(ca.y - cb.y) > row) return ca.y < cb.y;
        return ca.x < cb.x;
    });
    // Stays 0 if nothing here has focus, so the first control is taken; after the last one the
    // index wraps to the first.
    std::size_t next = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (candidates[i]->selectable == focused_) next = (i + 1) % candidates.size();
    focused_ = candidates[next]->selectable;
    return true;
}

// The cast gives null for no focus and for controls that are not buttons, so a focused slider
// leaves the key unused.
bool UISystem::SubmitFocus() {
    auto* button = dynamic_cast<Button*>(focused_);
    return button && button->Click();
}

void UISystem::Navigate(const InputSystem& input) {
    static const char* const kNav[] = {"ui_up",   "ui_down", "ui_left", "ui_right",
                                       "ui_next", "submit",  "back"};
    bool any = input.anyKeyDown();
    for (int b = 0; b < static_cast<int>(GamepadButton::Count) && !any; ++b)
        any = input.GetButtonDown(static_cast<GamepadButton>(b));
    for (const char* action : kNav) any = any || input.ActionDown(action);
    // On frames without a new press this returns before any layout or search is done.
    if (!any) return;
    if (!laidOutThisFrame_) Layout();

    // A button's own key, and the back key on the frontmost page with a close button.
    std::vector<Button*> fire;
    const LaidOut* cancel = nullptr;
    const bool back = input.ActionDown("back");
    for (const LaidOut& l : laidOutSelectables_) {
        auto* button = dynamic_cast<Button*>(l.selectable);
        if (!button || !Reachable(l)) continue;
        const bool closes = button->cancel || button->action == "back";
        // "back" is left to the branch below, so one press closes the frontmost page and not
        // several at once.
        if (!button->action.empty() && button->action != "back" && input.ActionDown(button->action))
            fire.push_back(button);
        if (back && closes && l.group < groupRank_.size() &&
            (!cancel || groupRank_[l.group] > groupRank_[cancel->group]))
            cancel = &l;
    }
    // A closing button that was already listed for its own key is not pressed twice.
    if (cancel && std::find(fire.begin(), fire.end(), cancel->selectable) == fire.end())
        fire.push_back(static_cast<Button*>(cancel->selectable));
    if (!fire.empty()) {
        // A click may hide or remove the others; Click checks they can still be pressed.
        for (Button* b : fire) {
            if (b->destroyed()) continue;
            // Noted before the click, so a listener that asks Took already sees the action as
            // used.
            if (b == (cancel ? cancel->selectable : nullptr)) taken_.push_back("back");
            if (!b->action.empty() && b->action != "back" && input.ActionDown(b->action))
                taken_.push_back(b->action);
            b->Click();
        }
        // A key that pressed a button does not move the focus as well.
        return;
    }

    const std::vector<const LaidOut*> candidates = FocusCandidates();
    if (candidates.empty()) return;
    // The first key on a page only shows where the focus is; Enter presses it at once.
    const bool wasOnPage = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const LaidOut* l) { return l->selectable == focused_; });
    FocusFirstOnPage(candidates);
    struct Move {
        const char* action;
        NavDirection direction;
    };
    static const Move kMoves[] = {{"ui_up", NavDirection::Up},
                                  {"ui_down", NavDirection::Down},
                                  {"ui_left", NavDirection::Left},
                                  {"ui_right", NavDirection::Right}};
    for (const Move& m : kMoves)
        if (input.ActionDown(m.action)) {
            if (wasOnPage) MoveFocus(m.direction);
            // Taken even if the focus had nowhere to go, so game code that asks Took does not act
            // on the key too.
            taken_.push_back(m.action);
        }
    if (input.ActionDown("ui_next")) {
        if (wasOnPage) FocusNext();
        taken_.push_back("ui_next");
    }
    // Taken only if a button was really pressed; otherwise the action stays free for the game.
    if (input.ActionDown("submit") && SubmitFocus()) taken_.push_back("submit");
}

void UISystem::AddFocusRing() {
    if (!focused_ || !world_) return;
    const InputSystem* input = world_->Get<InputSystem>();
    const InputDevice device = input ? input->lastDevice() : InputDevice::None;
    // With a mouse or touch in use no ring is drawn, but the focus is kept for the next key.
    if (device != InputDevice::Keyboard && device != InputDevice::Gamepad) return;
    // Keys in use: the focus follows the page in front.
    const std::vector<const LaidOut*> candidates = FocusCandidates();
    FocusFirstOnPage(candidates);
    const LaidOut* at = nullptr;
    for (const LaidOut* l : candidates)
        if (l->selectable == focused_) at = l;
    if (!at) return;
    // The four bars are made when first needed and kept, since the draw items point to them.
    if (!ring_[0])
        for (auto& bar : ring_) {
            bar = std::make_unique<Image>();
            bar->raycastTarget = false;
        }
    const float gap = focusRingGap, w = focusRingWidth;
    const Rect r = at->rect;
    // A 100x40 control at (10, 20) with gap 2 and width 3 gets an outer rect at (5, 15) of 110x50.
    const Rect outer{r.x - gap - w, r.y - gap - w, r.width + 2 * (gap + w),
                     r.height + 2 * (gap + w)};
    // The side bars leave out the corners, which the top and bottom bars cover, so a translucent
    // colour is not laid on twice there.
    const Rect bars[4] = {{outer.x, outer.y, outer.width, w},
                          {outer.x, outer.y + outer.height - w, outer.width, w},
                          {outer.x, outer.y + w, w, outer.height - 2 * w},
                          {outer.x + outer.width - w, outer.y + w, w, outer.height - 2 * w}};
    Group& g = groups_[at->group];
    for (int i = 0; i < 4; ++i) {
        ring_[i]->color = focusRingColor;
        ring_[i]->cornerRadius = w * 0.5f;
        UIDrawItem item;
        item.graphic = item.image = ring_[i].get();
        item.rect = bars[i];
        item.color = focusRingColor;
        // Gap, width and corner radius are in screen pixels, so the ring does not grow with the
        // canvas scale.
        item.pixelsPerUnit = 1;
        item.pivot = bars[i].center();
        item.sortOrder = g.sortOrder;
        // Added at the end of the control's group, so the ring lies over its own group and under
        // those in front.
        g.items.push_back(item);
    }
}

}  // namespace engine
