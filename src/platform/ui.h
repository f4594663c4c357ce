// The UI model: canvases of anchored rectangles holding images, texts, sliders and buttons,
// laid out for the screen size, hit by pointers, and handed to the renderer as a draw list.
// Nothing here draws; the renderer reads UISystem::drawList().
//
// Two coordinate spaces:
// - Authored values (anchors, pivot, anchoredPosition, sizeDelta) are in canvas units, with
//   y up and (0, 0) at the bottom-left of the parent, as UI layouts are usually written.
//   A canvas unit is a pixel of the 1280x720 reference screen.
// - Resolved rectangles (screenRect, the draw list, hit tests) are window pixels from the
//   top-left corner, y down, like pointer positions.
//
// An object's Transform adds to its layout, so move and scale tweens work on UI too: its
// local x, y add to anchoredPosition, its local scale scales the rectangle about the pivot
// (and its children with it), and its z rotation turns the drawing about the pivot (a dial's
// needle). Layout and hit tests ignore rotation. An object under a canvas without a
// RectTransform fills its parent.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/input.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace engine {

class UISystem;
class Canvas;

// Window pixels from the top-left corner, y down.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    Vec2 min() const { return {x, y}; }
    Vec2 max() const { return {x + width, y + height}; }
    Vec2 size() const { return {width, height}; }
    Vec2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    // Left and top edges inside, right and bottom outside, so side-by-side rects never share a
    // pixel.
    bool Contains(Vec2 p) const {
        return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
    }
    Rect Intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

enum class CanvasScaleMode : std::uint8_t { ConstantPixelSize, ScaleWithScreenSize };
enum class ImageType : std::uint8_t { Simple, Filled };
enum class FillMethod : std::uint8_t { Horizontal, Vertical, Radial360 };
// Where a fill starts: Horizontal 0 left, 1 right; Vertical 0 bottom, 1 top;
// Radial360 0 bottom, 1 right, 2 top, 3 left.
enum class TextAlignment : std::uint8_t {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};
enum class SliderDirection : std::uint8_t { LeftToRight, RightToLeft, BottomToTop, TopToBottom };
enum class NavDirection : std::uint8_t { Up, Down, Left, Right };

ENGINE_NAMED_ENUM_FIELD(CanvasScaleMode, "ConstantPixelSize", "ScaleWithScreenSize");
ENGINE_NAMED_ENUM_FIELD(ImageType, "Simple", "Filled");
ENGINE_NAMED_ENUM_FIELD(FillMethod, "Horizontal", "Vertical", "Radial360");
ENGINE_NAMED_ENUM_FIELD(TextAlignment, "UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft",
                        "MiddleCenter", "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight");
ENGINE_NAMED_ENUM_FIELD(SliderDirection, "LeftToRight", "RightToLeft", "BottomToTop",
                        "TopToBottom");

// The root of a UI page. Root canvases fill the screen and draw in sortOrder (ties in the
// order they were enabled); a canvas inside another with overrideSorting draws its subtree
// by its own sortOrder, otherwise it is a plain rectangle of its parent. Disabling the
// component hides the whole page.
class Canvas : public Component {
  public:
    int sortOrder = 0;
    bool overrideSorting = false;
    CanvasScaleMode scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vec2 referenceResolution{1280, 720};
    // 0 scales by the width, 1 by the height, between mixes them (in log space).
    float matchWidthOrHeight = 0.5f;
    float scaleFactor = 1;  // for ConstantPixelSize
    // Keyboard and gamepad focus may move over this page's controls (see UISystem). Pages the
    // game drives with keys of its own (the driving controls) switch it off.
    bool navigation = true;

    // Pixels per canvas unit from the last layout.
    float resolvedScale() const { return resolvedScale_; }
    static float ScaleFor(Vec2 screen, Vec2 reference, float match);
    static void Describe(Fields<Canvas>& f);

  private:
    friend class UISystem;
    float resolvedScale_ = 1;
    int enableOrder_ = 0;
};

class RectTransform : public Component {
  public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    void Stretch() {  // fill the parent
        anchorMin = {0, 0};
        anchorMax = {1, 1};
        sizeDelta = anchoredPosition = {0, 0};
    }

    // From the last layout.
    const Rect& screenRect() const { return rect_; }
    Vec2 pivotPosition() const { return pivotPx_; }  // pixels
    Vec2 pixelsPerUnit() const { return unit_; }     // includes canvas and Transform scale
    // (0, 0) at the bottom-left corner, (1, 1) at the top-right; outside the rect beyond.
    Vec2 ScreenToNormalized(Vec2 screen) const;

    static void Describe(Fields<RectTransform>& f);

  private:
    friend class UISystem;
    Rect rect_;
    Vec2 pivotPx_{0, 0};
    Vec2 unit_{1, 1};
};

// What a pointer hits and the renderer draws. Drawn while its component is enabled, its
// object active, its canvas enabled and its object's layer visible.
class Graphic : public Component {
  public:
    Color color = Color::White();
    bool raycastTarget = true;

    // From the last layout.
    const Rect& screenRect() const { return rect_; }
    bool drawnLastLayout() const { return drawn_; }

  protected:
    template <class T>
    static void DescribeGraphic(Fields<T>& f) {
        f("color", &Graphic::color)("raycastTarget", &Graphic::raycastTarget);
    }

  private:
    friend class UISystem;
    Rect rect_;
    bool drawn_ = false;
};

class Image : public Graphic {
  public:
    std::string sprite;  // atlas entry; empty for a plain colour
    ImageType imageType = ImageType::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    int fillOrigin = 0;
    bool fillClockwise = true;  // Radial360
    bool preserveAspect = false;
    float cornerRadius = 0;  // canvas units; rounded panels and buttons
    float shadowSize = 0;    // canvas units of soft shadow around the rect; 0 for none
    Color shadowColor{0, 0, 0, 0.35f};
    Vec2 shadowOffset{0, -6};  // canvas units, y up

    float fillAmount() const { return Clamp01(fillAmount_); }
    void SetFillAmount(float amount) { fillAmount_ = Clamp01(amount); }

    static void Describe(Fields<Image>& f);

  private:
    float fillAmount_ = 1;
};

class Text : public Graphic {
  public:
    Text() { raycastTarget = false; }  // labels let presses through to the control below

    std::string text;
    float fontSize = 24;  // canvas units
    TextAlignment alignment = TextAlignment::MiddleCenter;
    bool bold = false;
    bool wrap = true;  // wrap at the rect's width; otherwise one line per '\n'
    float lineSpacing = 1;

    static void Describe(Fields<Text>& f);
};

// Fades and gates a subtree: alpha multiplies down the hierarchy; interactable and
// blocksRaycasts switch the subtree's controls and hits off.
class CanvasGroup : public Component {
  public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

    static void Describe(Fields<CanvasGroup>& f);
};

// Clips the drawing and hits of its children to its own rect.
class RectMask : public Component {
  public:
    static void Describe(Fields<RectMask>&) {}
};

// Keeps its object's rect inside the screen's safe area (notches, rounded corners).
class SafeArea : public Component {
  public:
    static void Describe(Fields<SafeArea>&) {}
};

// A control a pointer can press. While a pointer holds it, it stays pressed even when the
// pointer wanders off, until that pointer lifts (the brake is held, not clicked).
class Selectable : public Component {
  public:
    bool interactable = true;
    // Multiplies the colour of targetGraphic (or of the first graphic on this object).
    Color normalColor = Color::White();
    Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    Graphic* targetGraphic = nullptr;
    // Where keyboard and gamepad focus goes first when its page comes to the front.
    bool firstFocus = false;

    // Its own flag, enabled and active, and no CanvasGroup above it switching it off.
    bool IsInteractable() const;
    bool isPressed() const { return live_.pressCount > 0; }
    bool isHovered() const { return live_.hovered; }
    bool isFocused() const;
    Color tint() const;

    Signal<> onPointerDown;
    Signal<> onPointerUp;

  protected:
    template <class T>
    static void DescribeSelectable(Fields<T>& f) {
        f("interactable", &Selectable::interactable)("normalColor", &Selectable::normalColor)(
            "highlightedColor", &Selectable::highlightedColor)(
            "pressedColor", &Selectable::pressedColor)("disabledColor", &Selectable::disabledColor)(
            "targetGraphic", &Selectable::targetGraphic)("firstFocus", &Selectable::firstFocus);
    }

  private:
    friend class UISystem;
    // Live state of the control; a copied control starts released.
    struct Live {
        int pressCount = 0;
        bool hovered = false;
        int laidOutPass = 0;
        Live() = default;
        Live(const Live&) {}
        Live& operator=(const Live&) { return *this; }
    };
    Live live_;
};

class Button : public Selectable {
  public:
    // An input action that clicks the button while a pointer could reach it (its key, shown in
    // its badge); empty for none.
    std::string action;
    // The back action (Escape, gamepad B, a phone's back key) clicks it while its page is the
    // one in front: the page's close or step-back button. An action of "back" means the same.
    bool cancel = false;

    Signal<> onClick;

    // Clicks as a pointer would: onClick, then UISystem::onButtonClicked with this object's
    // name. Nothing happens (and false) when it is not interactable.
    bool Click();

    static void Describe(Fields<Button>& f) {
        DescribeSelectable(f);
        f("action", &Button::action)("cancel", &Button::cancel);
    }
};

class Slider : public Selectable {
  public:
    float minValue = 0;
    float maxValue = 1;
    bool wholeNumbers = false;
    SliderDirection direction = SliderDirection::LeftToRight;
    // Layout moves these to show the value: the fill's anchors span up to the value, the
    // handle's anchors sit on it. The handle's parent is the track a pointer drags along.
    RectTransform* fillRect = nullptr;
    RectTransform* handleRect = nullptr;

    Signal<float> onValueChanged;

    float value() const;  // clamped to min..max and rounded when wholeNumbers
    float normalizedValue() const;
    // Clamps and rounds; notifies onValueChanged and UISystem::onSliderChanged on a change.
    void SetValue(float v);
    void SetNormalizedValue(float t);
    void SetValueWithoutNotify(float v);
    // The value a pointer at `screen` asks for, along the track, and the same from 0 to 1
    // (unclamped, so a drag can keep a handle offset).
    float ValueAt(Vec2 screen) const;
    float NormalizedAt(Vec2 screen) const;
    Rect trackRect() const;
    bool dragging() const { return isPressed(); }

    static void Describe(Fields<Slider>& f);

  private:
    float Normalize(float v) const;
    float Constrain(float v) const;
    float value_ = 0;
};

// One thing to draw, back to front. Exactly one of image and text is set; the renderer reads
// sprite, fill, font and alignment from it and the resolved values from here.
struct UIDrawItem {
    const Graphic* graphic = nullptr;
    const Image* image = nullptr;
    const Text* text = nullptr;
    Rect rect;                // pixels
    Color color;              // graphic colour x control tint x canvas group alpha
    float pixelsPerUnit = 1;  // canvas units to pixels: font size, corner radius, shadow
    Vec2 pivot{0, 0};         // pixels
    float rotation = 0;       // degrees anticlockwise about the pivot
    bool flipX = false;       // mirrored by a negative scale
    bool flipY = false;
    bool clipped = false;
    Rect clip;          // pixels, when clipped
    int sortOrder = 0;  // of the canvas it is drawn with
    int layer = 0;      // of its object
};

class UISystem : public System {
  public:
    UISystem();
    ~UISystem() override;

    int order() const override { return -90; }  // after input, before any component
    // Lays out and feeds this frame's pointers from the world's InputSystem to the controls.
    void BeginFrame(World& world) override;
    // Lays out again for drawing, after the game has moved things this frame.
    void AfterLateUpdate(World& world) override;
    void OnComponentDestroyed(Component* c) override;
    void OnComponentEnabled(Component* c, bool enabled) override;

    // Lays the pages out again after the frame's updates, for drawing; a run that draws nothing
    // (headless) switches it off and lays out only when a pointer needs hits.
    bool layoutAfterUpdate = true;

    void SetScreenSize(Vec2 pixels);
    Vec2 screenSize() const { return screen_; }
    // Whole screen until set.
    void SetSafeArea(const Rect& pixels);
    const Rect& safeArea() const { return safeArea_; }
    void SetLayerVisible(int layer, bool visible);
    bool IsLayerVisible(int layer) const;

    // Resolves every canvas for the current screen; tests and tools call it directly.
    void Layout();

    // Topmost graphic that blocks a pointer at `screen`, or null.
    Graphic* Raycast(Vec2 screen) const;
    // The control a press at `screen` reaches: the nearest Selectable at or above the hit
    // graphic, and only when it is interactable (a disabled control still blocks those below).
    Selectable* SelectableAt(Vec2 screen) const;
    bool IsPointerOverUI(int pointerId) const;
    bool IsPointerOverUI() const;  // any pointer

    // Presses, drags, releases and clicks; BeginFrame passes the input's pointers here.
    void ProcessPointers(const std::vector<Pointer>& pointers);

    const std::vector<UIDrawItem>& drawList() const { return drawList_; }
    void VisitDrawables(const std::function<void(const UIDrawItem&)>& fn) const {
        for (const UIDrawItem& item : drawList_) fn(item);
    }

    // ----- keyboard and gamepad
    // Each frame BeginFrame reads the input's actions: a button's own `action` clicks it while
    // a pointer could reach it; "back" clicks the `cancel` button of the frontmost page that has
    // one; on the focus page (the frontmost page with `navigation` whose controls a pointer
    // could reach) "ui_up", "ui_down", "ui_left", "ui_right" move the focus, "ui_next" steps
    // through the controls in reading order and "submit" clicks the focused button. A frame in
    // which a button's action clicked it moves no focus. While a keyboard or gamepad is in use,
    // a ring is drawn around the focused control.
    bool navigationEnabled = true;

    Selectable* focused() const { return focused_; }
    void SetFocus(Selectable* selectable) { focused_ = selectable; }
    // Moves to the nearest control that way on the focus page; with none focused there, focuses
    // the page's first control.
    bool MoveFocus(NavDirection direction);
    // The next control in reading order on the focus page, wrapping round.
    bool FocusNext();
    // Clicks the focused button; false when there is none.
    bool SubmitFocus();
    // The root canvas that holds the focus, from the last layout; null when no page takes it.
    Canvas* focusPage() const;
    // Whether the UI acted on this input action in this frame's BeginFrame, so game code that
    // reads the same keys leaves them alone.
    bool Took(std::string_view action) const;
    bool TookAny() const { return !taken_.empty(); }
    // The ring's colour and its gap and thickness in pixels.
    Color focusRingColor{1.0f, 0.79f, 0.2f, 1};
    float focusRingGap = 5;
    float focusRingWidth = 4;

    // Every click of every button, by the button object's name; the game dispatches on it.
    Signal<const std::string&> onButtonClicked;
    Signal<const std::string&> onPointerDown;  // a control pressed, by its object's name
    Signal<const std::string&> onPointerUp;
    Signal<const std::string&, float> onSliderChanged;

  private:
    friend class Button;
    friend class Slider;
    struct Parent;
    struct Group;
    struct HitEntry {
        Graphic* graphic;
        Rect rect;
        bool clipped;
        Rect clip;
    };
    struct LaidOut {
        Selectable* selectable;
        Rect rect;
        std::size_t group;
        Canvas* page;  // its root canvas
    };
    struct PointerState {
        int id = 0;
        Selectable* pressed = nullptr;
        float dragOffset = 0;  // normalized; a press on the handle keeps the handle under it
    };

    void CollectCanvases(World& world);
    void LayoutObject(GameObject& object, const Parent& parent, std::size_t group, bool root);
    void LayoutCanvas(Canvas& canvas);
    void ProcessPointer(const Pointer& p);
    void Release(PointerState& state, bool allowClick, Vec2 at);
    void DragSlider(Slider& slider, const PointerState& state, Vec2 at);
    PointerState& StateFor(int pointerId);
    void ReleaseStale();
    void Navigate(const InputSystem& input);
    bool Reachable(const LaidOut& l) const;
    // The focus page's reachable controls in layout order, and the page.
    std::vector<const LaidOut*> FocusCandidates(Canvas** page = nullptr) const;
    void FocusFirstOnPage(const std::vector<const LaidOut*>& candidates);
    void AddFocusRing();

    World* world_ = nullptr;
    Vec2 screen_{1280, 720};
    Rect safeArea_{0, 0, 1280, 720};
    bool safeAreaSet_ = false;
    std::uint32_t hiddenLayers_ = 0;
    std::vector<Canvas*> canvases_;
    bool scanned_ = false;
    int nextEnableOrder_ = 1;
    int pass_ = 0;
    std::vector<Group> groups_;
    std::vector<UIDrawItem> drawList_;
    std::vector<HitEntry> hits_;  // back to front
    std::size_t groupCount_ = 0;
    std::vector<std::size_t> groupOrder_;
    std::vector<LaidOut> laidOutSelectables_;
    std::vector<std::size_t> groupRank_;  // group -> place in the drawing order
    Canvas* layingOutPage_ = nullptr;
    bool laidOutThisFrame_ = false;
    std::vector<std::string> taken_;
    std::array<std::unique_ptr<Image>, 4> ring_;
    std::unordered_map<const Graphic*, const Selectable*> tintOf_;
    std::vector<PointerState> pointerStates_;
    std::vector<Pointer> lastPointers_;
    Selectable* focused_ = nullptr;
};

}  // namespace engine
