// The in-level pages built by the "level_hud" scene builder: every name the level controller
// and the dispatchers rely on, clicks through the real pointer path, a layout that keeps
// controls apart and touch-sized on three screens, the sliders under a finger, and the
// controller driving the real pages.
#include "level/level_hud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "level/trigger_zones.h"
#include "platform/input.h"
#include "platform/render/font.h"
#include "platform/render/image.h"
#include "platform/render/renderer.h"
#include "platform/render/test_scene.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"
#include "train/track_change_handler.h"
#include "train/train_break_script.h"

namespace {

using engine::Button;
using engine::Canvas;
using engine::GameObject;
using engine::Graphic;
using engine::Image;
using engine::InputSystem;
using engine::Rect;
using engine::RectTransform;
using engine::Selectable;
using engine::Slider;
using engine::Text;
using engine::UISystem;
using engine::Vec2;
using level_hud::NamedPart;
using level_hud::Part;

// Two 16:9 screens that differ only in size, and a 20:9 one that tests how the layout spreads
// sideways.
const std::vector<Vec2> kScreens = {{1280, 720}, {1920, 1080}, {2400, 1080}};
// The level's sound icons (its _SoundImgs in the level scene): on, off.
const std::array<const char*, 2> kSoundSprites{"fa-volume-up", "fa-volume-off"};

// Appends g and everything below it, parents before children. The list is not cleared, so several
// roots can be gathered into one.
void Collect(GameObject& g, std::vector<GameObject*>& out) {
    out.push_back(&g);
    for (engine::Transform* child : g.transform().children()) Collect(child->gameObject(), out);
}

bool Overlap(const Rect& a, const Rect& b) {
    const float w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const float h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0.5f && h > 0.5f;  // touching edges is fine
}
// Each edge may stick out by half a pixel, the same allowance for rounding as in Overlap.
bool Inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
           inner.x + inner.width <= outer.x + outer.width + 0.5f &&
           inner.y + inner.height <= outer.y + outer.height + 0.5f;
}
// An empty first rectangle means nothing has been gathered yet, so the second is returned as it
// is. Without that, a sum started from a default rectangle would stretch to the screen's corner.
Rect Union(const Rect& a, const Rect& b) {
    if (a.width <= 0 || a.height <= 0) return b;
    const float x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const float x1 = std::max(a.x + a.width, b.x + b.width);
    const float y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}
std::string Describe(const Rect& r) {
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + " " + std::to_string(r.width) +
           "x" + std::to_string(r.height) + ")";
}

// Fixture that loads the real pages and drives them by pointer and keys. The names of clicked
// buttons are collected in clicks, in the order they arrive.
class LevelHud : public ::testing::Test {
  protected:
    void SetUp() override {
        world.MakeActive();
        input = &world.Provide(std::make_unique<InputSystem>());
        ui = &world.Provide(std::make_unique<UISystem>());
        world.Provide(std::make_unique<engine::TweenSystem>());
        // The scene is made by these builders, so they have to be registered before it is loaded.
        RegisterLevelBuilders(world.scenes());
        world.scenes().SetContentDir(PR_TEST_FIXTURES);
        world.scenes().SetBuildList({"LevelHud"});
        std::string error;
        ASSERT_TRUE(world.scenes().LoadSceneNow("LevelHud", &error)) << error;
        // Records a click by the button's name. An empty list after a tap means the press was
        // swallowed or missed.
        ui->onButtonClicked.Add([this](const std::string& n) { clicks.push_back(n); });
        Frame();
    }

    void Frame() { world.Step(1.0 / 60.0); }

    GameObject& Root(const std::string& name) {
        GameObject* g = world.FindByPath(name);
        EXPECT_NE(g, nullptr) << name;
        return *g;
    }
    // Only these root canvases drawn and hit; pop-ups shown by activation are activated and
    // left to finish their entrance.
    void ShowOnly(const std::set<std::string>& shown) {
        // Turns true only if a page had to be activated, so the second of waiting below is spent
        // only when an entrance is playing.
        bool entering = false;
        for (const char* name : level_hud::RootCanvases()) {
            GameObject& root = Root(name);
            const bool on = shown.count(name) > 0;
            if (on && !root.activeSelf()) {
                root.SetActive(true);
                entering = true;
            }
            // A page that is not wanted only has its canvas disabled and stays active. It
            // therefore plays its entrance the first time it is shown here and not again.
            root.GetComponent<Canvas>()->SetEnabled(on);
        }
        for (int i = 0; entering && i < 60; ++i) Frame();
        // Screen rectangles are brought up to date for the canvases just switched, since callers
        // read them right away.
        ui->Layout();
    }
    std::vector<GameObject*> Tree(const std::string& root) {
        std::vector<GameObject*> out;
        Collect(Root(root), out);
        return out;
    }
    // Where presses reach a control: every hit-taking graphic at or under it that belongs to
    // no other control.
    static Rect HitRect(const Selectable& control) {
        Rect r;
        std::vector<GameObject*> tree;
        Collect(control.gameObject(), tree);
        for (GameObject* g : tree) {
            if (!g->activeInHierarchy()) continue;
            const Selectable* owner = nullptr;
            // Climbs to the nearest control above the graphic. A label inside a button counts for
            // the button, while a button nested in another control keeps its own area.
            for (engine::Transform* t = &g->transform(); t && !owner; t = t->parent())
                owner = t->gameObject().GetComponent<Selectable>();
            if (owner != &control) continue;
            for (Graphic* graphic : g->GetComponents<Graphic>())
                if (graphic->raycastTarget && graphic->enabled())
                    r = Union(r, graphic->screenRect());
        }
        return r;
    }
    // Skips controls that are inactive at the moment, so the result depends on what the test has
    // switched on before.
    std::vector<Selectable*> ControlsOf(const std::string& root) {
        std::vector<Selectable*> out;
        for (GameObject* g : Tree(root))
            if (auto* s = g->GetComponent<Selectable>(); s && g->activeInHierarchy())
                out.push_back(s);
        return out;
    }
    // Feeds the press and steps one frame, so the pages have handled it when this returns. Move
    // and Release do the same.
    void Press(Vec2 at) {
        input->FeedMouseButton(engine::MouseButton::Left, true, at);
        Frame();
    }
    void Move(Vec2 to) {
        input->FeedMouseMove(to);
        Frame();
    }
    // The pointer is moved to the spot before the button goes up, and both are handled in the same
    // frame, so a drag ends exactly where the caller says.
    void Release(Vec2 at) {
        input->FeedMouseMove(at);
        input->FeedMouseButton(engine::MouseButton::Left, false, at);
        Frame();
    }

    engine::World world;
    InputSystem* input = nullptr;
    UISystem* ui = nullptr;
    std::vector<std::string> clicks;
};

TEST_F(LevelHud, EveryLookedUpNameExistsOnceWithItsComponent) {
    std::vector<GameObject*> all;
    // Gathers hidden objects too, because the lookup by name that follows also finds inactive ones
    // and a hidden double would count.
    for (GameObject* root : world.roots()) Collect(*root, all);
    for (const NamedPart& part : level_hud::LookedUpParts()) {
        SCOPED_TRACE(part.name);
        GameObject* g = world.FindIncludingInactive(part.name);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(std::count_if(all.begin(), all.end(),
                                [&](GameObject* o) { return o->name() == part.name; }),
                  1)
            << "a second object of this name would hide the first from the controller";
        // The part list also says which canvas a name belongs to, and the topmost parent has to
        // match it.
        EXPECT_EQ(g->transform().root().gameObject().name(), part.canvas);
        switch (part.part) {
            case Part::Canvas:
            case Part::Page:
                EXPECT_NE(g->GetComponent<Canvas>(), nullptr);
                EXPECT_EQ(g->transform().parent(), nullptr) << "pages are root canvases";
                break;
            case Part::Text:
                EXPECT_NE(g->GetComponent<Text>(), nullptr);
                break;
            case Part::Image:
                EXPECT_NE(g->GetComponent<Image>(), nullptr);
                break;
            case Part::Slider:
                EXPECT_NE(g->GetComponent<Slider>(), nullptr);
                break;
            case Part::Button:
                EXPECT_NE(g->GetComponent<Button>(), nullptr);
                break;
        }
        if (part.part == Part::Page) {
            // A page can be hidden in two ways, by an inactive object or by a disabled canvas.
            // Either will do.
            const bool hidden = !g->activeSelf() || !g->GetComponent<Canvas>()->enabled();
            EXPECT_TRUE(hidden) << "pop-ups start hidden";
            EXPECT_NE(g->GetComponent<PopUpAnimator>(), nullptr);
        }
    }
    EXPECT_FALSE(world.FindIncludingInactive("CrashResetAlert")->activeSelf());
    EXPECT_FALSE(world.FindIncludingInactive("TimesUpText")->activeSelf());
    EXPECT_NE(world.FindIncludingInactive("TimerText")->GetComponent<GameTimerHandler>(), nullptr);

    // The paths a level scene gives the controller's own references.
    for (const char* path :
         {level_hud::kContinuePanel, level_hud::kFreeTimePage, level_hud::kTutorialCompletePage})
        EXPECT_NE(world.FindByPath(path), nullptr) << path;
    GameObject* ring = world.FindByPath(level_hud::kCountdownRingPath);
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->GetComponent<Image>()->fillMethod, engine::FillMethod::Radial360);

    // The sound icon is the control's own first picture, which the controller swaps.
    GameObject* sound = world.FindIncludingInactive("Sound");
    EXPECT_NE(sound->GetComponent<Button>(), nullptr);
    EXPECT_EQ(sound->GetComponent<Image>()->sprite, kSoundSprites[0]);

    // The sliders: the accelerator 0..1 upward, the junction slider -1..1 centred.
    auto* accel = world.FindIncludingInactive("Accelerometer")->GetComponent<Slider>();
    EXPECT_EQ(accel->direction, engine::SliderDirection::BottomToTop);
    EXPECT_EQ(accel->minValue, 0);
    EXPECT_EQ(accel->maxValue, 1);
    GameObject* direction = world.FindIncludingInactive("DirectionChangeSlider");
    auto* dir = direction->GetComponent<Slider>();
    EXPECT_EQ(dir->minValue, -1);
    EXPECT_EQ(dir->maxValue, 1);
    EXPECT_EQ(dir->value(), 0);
    EXPECT_NE(direction->GetComponent<TrainDirectionChangeController>(), nullptr);
    EXPECT_NE(world.FindIncludingInactive("Horn")->GetComponent<HornCheckScript>(), nullptr);

    // Brake and reverse gear share one component; the brake is the one found first.
    auto* brake = world.FindIncludingInactive("BrakeButton")->GetComponent<TrainBreakScript>();
    auto* gear = world.FindIncludingInactive("ReverseGear")->GetComponent<TrainBreakScript>();
    ASSERT_NE(brake, nullptr);
    ASSERT_NE(gear, nullptr);
    EXPECT_FALSE(brake->isReverse);
    EXPECT_TRUE(gear->isReverse);
    // The search takes inactive objects in and returns the first match. Code that asks for the
    // component without a name gets the brake, so building the reverse gear first would hand it
    // the wrong pedal.
    EXPECT_EQ(world.FindObjectOfType<TrainBreakScript>(true), brake);
    // The gear keeps references to two buttons and to its indicator, which the builder has to fill
    // in.
    ASSERT_EQ(gear->ReverseButtons.size(), 2u);
    EXPECT_EQ(gear->reverseIndication, world.FindIncludingInactive("ReverseIndicator"));
}

TEST_F(LevelHud, ButtonsReportTheirOwnNamesWhenTapped) {
    for (const char* canvas : level_hud::RootCanvases()) {
        SCOPED_TRACE(canvas);
        // Other canvases are switched off, so none of them can lie over the button and take the
        // tap.
        ShowOnly({canvas});
        std::vector<std::string> listed;
        for (const NamedPart& b : level_hud::Buttons())
            if (std::string(b.canvas) == canvas) listed.push_back(b.name);
        std::vector<std::string> found;
        for (Selectable* s : ControlsOf(canvas)) {
            // Sliders are controls as well but are not in the button list, so they are passed
            // over.
            if (!dynamic_cast<Button*>(s)) continue;
            found.push_back(s->name());
            clicks.clear();
            // Aims at the middle of the area that takes presses, which can differ from the middle
            // of the button's own rectangle.
            const Vec2 at = HitRect(*s).center();
            Press(at);
            Release(at);
            // The list must hold this one name exactly once, so a tap reported twice fails just
            // like a tap that is lost.
            EXPECT_EQ(clicks, std::vector<std::string>{s->name()})
                << "tap at " << at.x << ", " << at.y;
        }
        // The page tree and the button list have their own orders, so both are sorted and only the
        // names are compared.
        std::sort(listed.begin(), listed.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, listed) << "the button list names every button of the page";
    }
}

TEST_F(LevelHud, APopUpKeepsPressesFromTheControlsBelow) {
    // The pause page is shown together with the two layers that carry the tested buttons, as it is
    // during a drive.
    ShowOnly({level_hud::kControlsCanvas, level_hud::kHudCanvas, level_hud::kPausePage});
    for (const char* control : {"BrakeButton", "Horn", "PauseButton"}) {
        clicks.clear();
        // Uses the button's drawn rectangle, so the tap falls where the player still sees the
        // button behind the page.
        const Vec2 at = world.FindIncludingInactive(control)
                            ->GetComponent<RectTransform>()
                            ->screenRect()
                            .center();
        Press(at);
        Release(at);
        EXPECT_TRUE(clicks.empty()) << control << " was reached through the pause page";
    }
}

TEST_F(LevelHud, NothingOverlapsAndControlsAreTouchSizedOnEveryScreen) {
    // Everything the driving screens can show at once, markers included.
    for (const char* shown : {"CrashResetAlert", "ReverseIndicator", "RoutePointerAI"})
        world.FindIncludingInactive(shown)->SetActive(true);
    // These three layers are on screen together, so their widgets are checked against each other.
    // The pop-ups are checked one at a time further down.
    const std::vector<std::string> driving = {level_hud::kHudCanvas, level_hud::kControlsCanvas,
                                              level_hud::kDoorsCanvas};
    // The rising message and its shadow overlap on purpose and move over the rest, so they are
    // left out.
    const std::set<std::string> floating = {"WarningText", "WarningShadow"};
    for (const Vec2 screen : kScreens) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        ui->SetScreenSize(screen);
        ShowOnly({driving.begin(), driving.end()});
        const Rect whole{0, 0, screen.x, screen.y};
        // Screen pixels for one canvas unit on this screen. The size limits below are given in
        // canvas units and scaled by it.
        const float unit = Root(level_hud::kHudCanvas).GetComponent<Canvas>()->resolvedScale();

        struct Widget {
            std::string name;
            Rect rect;
        };
        std::vector<Widget> widgets;
        // First come the direct children of each layer's safe area, with the rectangles they are
        // laid out in.
        for (const std::string& canvas : driving) {
            engine::Transform* safe = Root(canvas).transform().Find("SafeArea");
            ASSERT_NE(safe, nullptr);
            for (engine::Transform* child : safe->children())
                if (child->gameObject().activeSelf() && !floating.count(child->gameObject().name()))
                    widgets.push_back(
                        {child->gameObject().name(),
                         child->gameObject().GetComponent<RectTransform>()->screenRect()});
        }
        // The press areas are added after all the widgets. The pair loop relies on this order:
        // when a widget meets a press area, the press area is always the later of the two.
        for (const std::string& canvas : driving)
            for (Selectable* s : ControlsOf(canvas))
                widgets.push_back({s->name() + " (presses)", HitRect(*s)});
        for (std::size_t i = 0; i < widgets.size(); ++i) {
            EXPECT_TRUE(Inside(widgets[i].rect, whole))
                << widgets[i].name << " " << Describe(widgets[i].rect);
            // Each pair is looked at once. The names are compared with a space added, so that Horn
            // matches "Horn (presses)" but not another widget whose name merely begins with Horn.
            for (std::size_t j = i + 1; j < widgets.size(); ++j) {
                // A control's press area lies within its own widget.
                const bool same = widgets[j].name.rfind(widgets[i].name + " ", 0) == 0 ||
                                  widgets[i].name.rfind(widgets[j].name + " ", 0) == 0;
                // A press area wholly inside a widget is allowed, as with a button that sits on a
                // larger group. Two plain widgets, one inside the other, are still reported.
                const bool nested = Inside(widgets[j].rect, widgets[i].rect) ||
                                    Inside(widgets[i].rect, widgets[j].rect);
                if (same || (nested && widgets[j].name.find("(presses)") != std::string::npos))
                    continue;
                EXPECT_FALSE(Overlap(widgets[i].rect, widgets[j].rect))
                    << widgets[i].name << " " << Describe(widgets[i].rect) << " and "
                    << widgets[j].name << " " << Describe(widgets[j].rect);
            }
        }
        for (const std::string& canvas : driving)
            for (Selectable* s : ControlsOf(canvas)) {
                const Rect r = HitRect(*s);
                // The shorter side must be at least 88 canvas units. With a unit of 1 that is 88
                // pixels, with 1.5 it is 132, less the half pixel for rounding.
                EXPECT_GE(std::min(r.width, r.height), 88 * unit - 0.5f) << s->name();
            }

        // Each pop-up on its own: its controls apart, touch-sized and on its panel.
        for (const char* page : level_hud::RootCanvases()) {
            // The driving layers were covered together above, and the checks below need a panel
            // that belongs to a pop-up.
            if (std::find(driving.begin(), driving.end(), page) != driving.end()) continue;
            SCOPED_TRACE(page);
            ShowOnly({page});
            engine::Transform* panel = Root(page).transform().Find("SafeArea/Panel");
            ASSERT_NE(panel, nullptr);
            const Rect panelRect = panel->gameObject().GetComponent<RectTransform>()->screenRect();
            EXPECT_TRUE(Inside(panelRect, whole));
            const std::vector<Selectable*> controls = ControlsOf(page);
            for (std::size_t i = 0; i < controls.size(); ++i) {
                // Measured by where presses are taken, not by what is drawn, so a control whose
                // press area sticks out of the panel fails.
                const Rect a = HitRect(*controls[i]);
                EXPECT_TRUE(Inside(a, panelRect)) << controls[i]->name();
                EXPECT_GE(std::min(a.width, a.height), 88 * unit - 0.5f) << controls[i]->name();
                for (std::size_t j = i + 1; j < controls.size(); ++j)
                    EXPECT_FALSE(Overlap(a, HitRect(*controls[j])))
                        << controls[i]->name() << " and " << controls[j]->name();
            }
        }
    }
}

TEST_F(LevelHud, EveryTextFitsItsRectWithTheLongestValueItShows) {
    // The fonts are loaded straight from the renderer's default files, so texts can be measured
    // without opening a window.
    engine::FontAtlas fonts;
    const engine::RendererOptions files;
    std::string error;
    ASSERT_TRUE(fonts.Load(files.regularFont, files.boldFont, files.iconFont, &error)) << error;
    // What the game writes into the texts that start empty or short.
    const std::map<std::string, std::string> longest = {
        {"SpeedText", "R188"},
        {"MaxSpeedText", "120"},
        {"XPGained", "99999"},
        {"TimerText", "88:88"},
        {"LC_XPEarned", "99999"},
        {"LC_RewardEarned", "99999"},
        {"LC_XP1", "9999"},
        {"LC_XP2", "9999"},
        {"LC_XP3", "9999"},
        {"LF_Coins", "99999"},
        {"LF_Distance", "99999"},
        {"Key", "Space"},
        {"WarningText", "Go Ahead for Next Station"},
        {"WarningShadow", "Go Ahead for Next Station"},
    };
    ui->SetScreenSize({1280, 720});  // a canvas unit is a pixel
    std::vector<GameObject*> all;
    for (const char* root : level_hud::RootCanvases()) Collect(Root(root), all);
    // Activates everything, including parts that the game shows only at times, so that their texts
    // are laid out and measured too.
    for (GameObject* g : all) g->SetActive(true);
    ShowOnly({level_hud::RootCanvases().begin(), level_hud::RootCanvases().end()});
    // Puts each page in its resting state. An entrance still running would leave scaled-down
    // rectangles behind and spoil the measurement.
    for (auto* animator : world.FindObjectsOfType<level_hud::PageAnimator>())
        animator->ReverseAll();
    ui->Layout();
    int checked = 0;
    for (GameObject* g : all) {
        Text* text = g->GetComponent<Text>();
        if (!text) continue;
        auto it = longest.find(g->name());
        // A text named in the table is measured with the longest value listed there, and the
        // others with what the builder wrote. Texts that are empty and not in the table are
        // skipped.
        const std::string shown = it != longest.end() ? it->second : text->text;
        if (shown.empty()) continue;
        SCOPED_TRACE(g->path() + " \"" + shown + "\"");
        const auto style = text->bold ? engine::FontStyle::Bold : engine::FontStyle::Regular;
        // The font is measured at whole pixel sizes, so the size is rounded to the nearest one.
        const int px = static_cast<int>(std::lround(text->fontSize));
        const Rect r = text->screenRect();
        EXPECT_GE(text->fontSize, 18) << "readable at 720p";
        if (text->wrap) {
            // Wrapping deals with the width, so what can go wrong is too many lines. Each glyph
            // must stay between the top and bottom of the rectangle, give or take a pixel.
            for (const engine::GlyphQuad& q :
                 fonts.Layout(shown, style, px, r, text->alignment, true, text->lineSpacing)) {
                EXPECT_GE(q.min.y, r.y - 1);
                EXPECT_LE(q.max.y, r.y + r.height + 1);
            }
        } else {
            // A single line can't give way, so its full width has to fit, and the height above the
            // baseline must fit as well.
            EXPECT_LE(fonts.MeasureLine(shown, style, px), r.width);
            EXPECT_LE(fonts.Ascent(style, px), r.height);
        }
        ++checked;
    }
    // Guards against a loop that passes because it found hardly any texts.
    EXPECT_GT(checked, 60);
}

// Relative luminance and contrast as the accessibility guidelines define them.
float Luminance(const engine::Color& c) {
    auto lin = [](float v) {
        return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * lin(c.r) + 0.7152f * lin(c.g) + 0.0722f * lin(c.b);
}
// The order of the arguments does not matter, as the lighter colour always goes on top. White on
// black gives 1.05 / 0.05 = 21, and two equal colours give 1.
float Contrast(const engine::Color& a, const engine::Color& b) {
    const float la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TEST_F(LevelHud, TextsStandOutFromThePanelsBehindThem) {
    int checked = 0;
    for (const char* root : level_hud::RootCanvases())
        for (GameObject* g : Tree(root)) {
            const Text* text = g->GetComponent<Text>();
            if (!text) continue;
            // The nearest solid picture under it: drawn earlier on its own object or above it.
            const Image* back = nullptr;
            // Starts at the text's own object and climbs until a backing is found. Pictures less
            // than half opaque and icon glyphs are ignored, since neither hides what is behind it.
            // On one object the last match wins, being the one drawn latest.
            for (engine::Transform* t = &g->transform(); t && !back; t = t->parent())
                for (const Image* image : t->gameObject().GetComponents<Image>())
                    if (image->color.a >= 0.5f && image->sprite.rfind("fa-", 0) != 0) back = image;
            if (!back) continue;  // the floating message, over the scene with its shadow
            SCOPED_TRACE(g->path());
            // 4.5 to 1 is the guidelines' minimum for text of normal size. It is applied to large
            // text too, which makes the test stricter than it has to be.
            EXPECT_GE(Contrast(text->color, back->color), 4.5f);
            ++checked;
        }
    EXPECT_GT(checked, 60);
}

TEST_F(LevelHud, SlidersFollowTheFinger) {
    ShowOnly({level_hud::kControlsCanvas});
    for (const Vec2 screen : kScreens) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        ui->SetScreenSize(screen);
        ui->Layout();
        auto* accel = world.FindIncludingInactive("Accelerometer")->GetComponent<Slider>();
        // Starts each screen from zero, because the value of 0.6 from the screen before would
        // otherwise carry over.
        accel->SetValue(0);
        ui->Layout();
        const Rect track = accel->trackRect();
        const float x = track.center().x;
        // Screen y grows downward while the lever grows upward, hence 1 - t. On a track from y 100
        // with a height of 200, t = 0.8 is at y 140.
        auto at = [&](float t) { return Vec2{x, track.y + track.height * (1 - t)}; };
        struct Step {
            float to;        // finger height along the track, 0 bottom, 1 top
            float expected;  // accelerator value
        };
        // Pressed mid-track it jumps there, then follows; past the ends it stays at 0 or 1.
        Press(at(0.5f));
        EXPECT_NEAR(accel->value(), 0.5f, 0.01f);
        // The finger passes both ends and comes back each time, so the value must be taken from
        // where the finger is. Adding up movements would leave it off after the overshoot.
        for (const Step& s : {Step{0.8f, 0.8f}, Step{1.4f, 1}, Step{0.25f, 0.25f}, Step{-0.5f, 0},
                              Step{0.6f, 0.6f}}) {
            Move(at(s.to));
            EXPECT_NEAR(accel->value(), s.expected, 0.01f) << "finger at " << s.to;
        }
        Release(at(0.6f));
        EXPECT_NEAR(accel->value(), 0.6f, 0.01f) << "the accelerator stays where it was let go";
        // Grabbing the lever keeps it under the finger instead of jumping.
        const Vec2 lever = accel->handleRect->screenRect().center();
        // Ten pixels below the lever's middle. A slider that jumped its middle to the finger would
        // lower the value, and this one must keep 0.6.
        Press({lever.x, lever.y + 10});
        EXPECT_NEAR(accel->value(), 0.6f, 0.01f);
        Release({lever.x, lever.y + 10});

        // The junction slider: centred, -1 to the left, 1 to the right, back to 0 when let go.
        auto* dir = world.FindIncludingInactive("DirectionChangeSlider")->GetComponent<Slider>();
        const Rect lane = dir->trackRect();
        const Vec2 knob = dir->handleRect->screenRect().center();
        Press(knob);
        // A fifth of the lane's width past its right end, so the value has to stop at 1.
        Move({lane.x + lane.width * 1.2f, knob.y});
        EXPECT_NEAR(dir->value(), 1, 0.01f);
        Move({lane.x + lane.width * 0.25f, knob.y});
        // A quarter of the way along a range from -1 to 1 is -1 + 2 * 0.25 = -0.5.
        EXPECT_NEAR(dir->value(), -0.5f, 0.01f);
        // Let go beyond the left end, where the value would be -1, so the 0 read next can only
        // come from the spring back.
        Release({lane.x - 50, knob.y});
        EXPECT_EQ(dir->value(), 0);
    }
}

TEST_F(LevelHud, PagesPlayInWhileTheGameClockIsStopped) {
    ShowOnly({level_hud::kPausePage});
    GameObject& page = Root(level_hud::kPausePage);
    auto* animator = page.GetComponent<level_hud::PageAnimator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->panel, nullptr);
    // The parts that pop in one by one. The count is fixed so that a control added to the page
    // without an entrance is noticed.
    EXPECT_EQ(animator->pops.size(), 4u);
    // The same stop that a pause causes. An entrance timed by the game clock would stay at alpha 0
    // for good.
    world.time().timeScale = 0;
    animator->CallAllAnims();
    // Read before any frame is stepped: the page must vanish within the call, or it would flash up
    // whole before fading in.
    EXPECT_EQ(animator->group->alpha, 0);
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_NEAR(animator->group->alpha, 1, 1e-4f);
    EXPECT_NEAR(animator->panel->localScale().x, 1, 1e-4f);
    for (engine::Transform* t : animator->pops) EXPECT_NEAR(t->localScale().x, 1, 1e-4f);
    // Cut short, it leaves the page whole for the next time it is shown.
    animator->CallAllAnims();
    Frame();
    animator->ReverseAll();
    // The page is whole at once, with no frame in between.
    EXPECT_EQ(animator->group->alpha, 1);
    // Half a second more is stepped, because an entrance that was not really cancelled would go on
    // writing smaller scales in these frames.
    for (int i = 0; i < 30; ++i) Frame();
    for (engine::Transform* t : animator->pops) EXPECT_EQ(t->localScale().x, 1);
    world.time().timeScale = 1;
}

TEST(LevelHudParts, DialReadsTheDisplayedSpeed) {
    struct Case {
        const char* text;
        float fraction;
    };
    // The second argument of FractionOf is the top of the dial, 160. "R80" drops the letter and
    // gives 80 / 160 = 0.5, "250" is held at 1, and a text without digits counts as 0.
    const Case cases[] = {{"0", 0},   {"40", 0.25f}, {"R80", 0.5f}, {"160", 1},
                          {"250", 1}, {"", 0},       {"R", 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(level_hud::SpeedDial::FractionOf(c.text, 160), c.fraction, 1e-5f) << c.text;
    // The needle sweeps 270 degrees, falling from 135 to -135, so half speed points straight up at
    // 0.
    EXPECT_EQ(level_hud::SpeedDial::NeedleAngle(0), 135);
    EXPECT_EQ(level_hud::SpeedDial::NeedleAngle(0.5f), 0);
    EXPECT_EQ(level_hud::SpeedDial::NeedleAngle(1), -135);
}

TEST(LevelHudParts, FloatingMessageFadesOverTheTopOfItsClimb) {
    struct Case {
        float climbed, alpha;
    };
    // The message climbs 400 and stays solid for the first 0.35 of that, up to 140. The remaining
    // 260 fade it evenly, so at 270 it is (400 - 270) / 260 = 0.5. Past the top it stays at 0.
    for (const Case& c : {Case{0, 1}, Case{140, 1}, Case{270, 0.5f}, Case{400, 0}, Case{520, 0}})
        EXPECT_NEAR(level_hud::FloatingFade::AlphaAt(c.climbed, 400, 0.35f), c.alpha, 1e-4f)
            << c.climbed;
}

TEST(LevelHudParts, StarBarFillsTowardTheThirdStar) {
    struct Case {
        int points, r1, r2, r3;
        float fill;
        float mark1, mark2;
    };
    // The third threshold is the full length of the bar: 425 of 1000 fills 0.425, and the marks
    // stand at 500 / 1000 and 850 / 1000. 1400 points are held at 1. With all thresholds zero
    // there is nothing to divide by, so the bar stays empty and the marks fall on even thirds.
    const Case cases[] = {
        {0, 500, 850, 1000, 0, 0.5f, 0.85f},
        {425, 500, 850, 1000, 0.425f, 0.5f, 0.85f},
        {1400, 500, 850, 1000, 1, 0.5f, 0.85f},
        {10, 0, 0, 0, 0, 1.f / 3, 2.f / 3},  // no thresholds yet
    };
    for (const Case& c : cases) {
        const auto p = level_hud::StarProgress::Compute(c.points, c.r1, c.r2, c.r3);
        EXPECT_NEAR(p.fill, c.fill, 1e-5f) << c.points;
        EXPECT_NEAR(p.marks[0], c.mark1, 1e-5f);
        EXPECT_NEAR(p.marks[1], c.mark2, 1e-5f);
        EXPECT_EQ(p.marks[2], 1);
    }
}

TEST(LevelHudParts, BadgesNameTheKeyOrButton) {
    using engine::InputBinding;
    using B = engine::GamepadButton;
    using A = engine::GamepadAxis;
    using K = engine::Key;
    struct Case {
        std::vector<InputBinding> bindings;
        const char* keyboard;
        const char* gamepad;
    };
    // Only one name is shown per device. The first key listed wins, so the arrow is shown and not
    // W, while the right trigger is preferred to the pad button listed before it. A device without
    // a binding gives an empty text.
    const std::vector<Case> cases = {
        {{InputBinding::OfKey(K::Up), InputBinding::OfKey(K::W), InputBinding::OfButton(B::DpadUp),
          InputBinding::OfAxis(A::RightTrigger)},
         "\u2191",
         "RT"},
        {{InputBinding::OfKey(K::H), InputBinding::OfButton(B::X)}, "H", "X"},
        {{InputBinding::OfKey(K::C), InputBinding::OfButton(B::RightShoulder)}, "C", "RB"},
        {{InputBinding::OfKey(K::Escape), InputBinding::OfButton(B::Start)}, "Esc", "Start"},
        {{InputBinding::OfButton(B::DpadLeft)}, "", "D\u2190"},
        {{}, "", ""},
    };
    for (const Case& c : cases) {
        // The flag picks the device: false for the keyboard, true for the gamepad.
        EXPECT_EQ(level_hud::BadgeText(c.bindings, false), c.keyboard);
        EXPECT_EQ(level_hud::BadgeText(c.bindings, true), c.gamepad);
    }
}

TEST_F(LevelHud, BadgesShowForKeyboardAndGamepadOnly) {
    ShowOnly({level_hud::kControlsCanvas});
    GameObject* brake = world.FindIncludingInactive("BrakeButton");
    auto* badge =
        brake->transform().Find("Badge")->gameObject().GetComponent<level_hud::ControlBadge>();
    ASSERT_NE(badge, nullptr);
    Frame();
    // The pill is the badge's background, and switching it off is how the badge hides while its
    // object stays active.
    EXPECT_FALSE(badge->pill->enabled()) << "no device used yet";
    input->FeedKey(engine::Key::Space, true);
    Frame();
    input->FeedKey(engine::Key::Space, false);
    Frame();
    // The key is already up again, so the badge follows the device used last and not a key being
    // held.
    EXPECT_TRUE(badge->pill->enabled());
    // Compared with the text made from the present bindings, so a change of the default brake key
    // does not break the test.
    EXPECT_EQ(badge->label->text, level_hud::BadgeText(input->Bindings("brake"), false));
    // The badge keeps its text between frames, but not past a change of the bindings.
    const std::string before = badge->label->text;
    // Clearing comes first, because BindKey adds to the action and the first key is the one named.
    // Without it the badge could go on showing the old key.
    input->ClearAction("brake");
    input->BindKey("brake", engine::Key::B);
    Frame();
    EXPECT_EQ(badge->label->text, level_hud::BadgeText(input->Bindings("brake"), false));
    EXPECT_NE(badge->label->text, before);
    // A mouse click makes the pointer the device in use, for which the badges have nothing to
    // show.
    input->FeedMouseButton(engine::MouseButton::Left, true, {5, 5});
    input->FeedMouseButton(engine::MouseButton::Left, false, {5, 5});
    Frame();
    Frame();
    EXPECT_FALSE(badge->pill->enabled());
}

TEST_F(LevelHud, RoutePointerClimbsAsTheTrainNearsTheLastStation) {
    // The flag is static and may have been changed by an earlier test. The route shown here
    // belongs to a level with a last station.
    GlobalVariables::isEndlessMode = false;
    auto* handler = level_hud::PointerHandler::Find();
    ASSERT_NE(handler, nullptr);
    ASSERT_GT(handler->travel, 0) << "the route bar's travel is authored";
    ASSERT_EQ(handler->playerPointer,
              &world.FindIncludingInactive(level_hud::kRoutePointer)->transform());
    // Two stations ahead; the farther one ends the route.
    for (float z : {400.f, 1000.f}) {
        // The nearer stop is created first, so a handler that took the first one it found would
        // pick the wrong end.
        GameObject& zone = world.CreateGameObject("Stop");
        zone.transform().SetPosition({0, 0, z});
        zone.AddComponent<TriggerPropertiesForTrain>().mTriggerState = eTRIGGER_STATE::StationStop;
    }
    GameObject& train = world.CreateGameObject("Train");
    train.transform().SetPosition({3, 0, 0});
    // The climb is measured from here, so the pointer's authored position does not enter the
    // figures.
    const float startY = handler->playerPointer->localPosition().y;
    // Called with both stops and the train in place, since the route is measured from the train to
    // the farthest stop.
    handler->TrackPlayer(train.transform());
    struct Case {
        float z, climbed;
    };
    // Over a route of 1000, a train at 250 has climbed a quarter. Measured to the nearer stop at
    // 400 it would be 0.625. At 1400 the train is past the end and the pointer stays at the top.
    for (const Case& c : {Case{0, 0}, Case{250, 0.25f}, Case{1000, 1}, Case{1400, 1}}) {
        train.transform().SetPosition({3, 0, c.z});
        Frame();
        EXPECT_NEAR(handler->playerPointer->localPosition().y - startY, c.climbed * handler->travel,
                    1e-3f)
            << "train at " << c.z;
    }
    // A train 500 units the other way along a route of 1000 is halfway too, because only the
    // distance counts and not its sign.
    EXPECT_EQ(level_hud::PointerHandler::Progress(0, -500, 1000), 0.5f) << "either way along z";
    // The climb stays inside the route bar.
    ui->Layout();
    const Rect bar =
        world.FindIncludingInactive("RouteProgress")->GetComponent<RectTransform>()->screenRect();
    // The last case left the pointer at the top of its travel, which is where it would stick out
    // of the bar.
    EXPECT_TRUE(Inside(
        handler->playerPointer->gameObject().GetComponent<RectTransform>()->screenRect(), bar));
}

// The real level controller starting over the real pages.
TEST_F(LevelHud, TheLevelControllerFindsAndDrivesThePages) {
    // These three are static and keep the values of earlier tests, so the controller's starting
    // point is set out in full.
    GlobalVariables::mGameState = eGAME_STATE::InitialDelay;
    GlobalVariables::isEndlessMode = false;
    LevelEnabler::TrainDirection = 1;
    GameObject& data = world.CreateGameObject("LevelData");
    LevelData& records = data.AddComponent<LevelData>();
    records._levelInfo.push_back(LevelInfo{});
    records._levelInfo[0]._LevelNo = 2;
    records._levelInfo[0]._LevelSec = 125;
    // The component woke before it had a record, so the rewards are worked out by hand now that
    // one is in place.
    records.CalculateRewardsForLevel();
    auto& level = world.CreateGameObject("GameController").AddComponent<GamePlayManager>();
    // A level scene fills in these references itself. Here they are given before the first frame,
    // so the controller has them when it starts.
    level.prelvlfail = world.FindIncludingInactive(level_hud::kContinuePanel);
    level.freetimepopup = world.FindIncludingInactive(level_hud::kFreeTimePage);
    level._SoundImgs = {kSoundSprites[0], kSoundSprites[1]};
    // The controller looks up its pages by name as it starts, and everything checked next depends
    // on that.
    Frame();

    EXPECT_NE(level._gSpeed, nullptr);
    EXPECT_NE(level._WarningText, nullptr);
    EXPECT_NE(level._SpeedLimitText, nullptr);
    EXPECT_NE(level.crashResetAlertText, nullptr);
    EXPECT_NE(level._gAccelSlider, nullptr);
    EXPECT_NE(level._gDirectionChangeSlider, nullptr);
    EXPECT_NE(level._SoundBtn, nullptr);
    EXPECT_NE(level._XPText, nullptr);
    for (engine::Canvas* layer : {level._GamePlayUI, level._CatchTrainUI, level._HUDUI})
        ASSERT_NE(layer, nullptr);
    for (GameObject* page : {level._LevelComplete, level._LevelFailed, level._Pause,
                             level._ExitPopUp, level._RatePopUp, level._SharePopUp})
        ASSERT_NE(page, nullptr);
    // 125 seconds are 2 minutes and 5 seconds, padded to two digits each.
    EXPECT_EQ(world.FindIncludingInactive("TimerText")->GetComponent<Text>()->text, "02:05");
    // The driving layers stay dark until the opening camera move is over, which the next call
    // reports.
    EXPECT_FALSE(level._HUDUI->enabled());

    level.StartGamePlayAfterInitialCameraPos();
    Frame();
    EXPECT_TRUE(level._HUDUI->enabled());
    EXPECT_TRUE(level._GamePlayUI->enabled());
    level.SetSpeedLimit(45);
    EXPECT_EQ(level._SpeedLimitText->text, "45");

    // Pause: the page comes up whole even though the game clock stops under it.
    level.EnablePausePopUp();
    // A second and a half, enough for the pause to take hold and for the page to finish its
    // entrance.
    for (int i = 0; i < 90; ++i) Frame();
    EXPECT_TRUE(level._Pause->GetComponent<Canvas>()->enabled());
    EXPECT_FALSE(level._GamePlayUI->enabled());
    EXPECT_NEAR(level._Pause->GetComponent<engine::CanvasGroup>()->alpha, 1, 1e-4f);
    level.ClosePausePopUp();
    Frame();
    EXPECT_FALSE(level._Pause->GetComponent<Canvas>()->enabled());

    // The floating message climbs and fades; the lamp lights with the train's lights.
    level.SetWarningText("250XP", engine::Color::White(), 0);
    Frame();
    // One frame after it is set the message is still in the solid part of its climb. 70 more
    // frames, a little over a second, must bring it well into the fade.
    EXPECT_GT(level._WarningText->color.a, 0.95f);
    for (int i = 0; i < 70; ++i) Frame();
    EXPECT_LT(level._WarningText->color.a, 0.6f);
    auto* lamp = world.FindByPath("HUD-Display/SafeArea/Light/Icon")->GetComponent<Image>();
    level.OnLightClick();
    Frame();
    // The lamp is white when the lights are off, so any other colour means lit. The second click
    // has to bring white back exactly.
    EXPECT_NE(lamp->color, engine::Color::White());
    level.OnLightClick();
    Frame();
    EXPECT_EQ(lamp->color, engine::Color::White());

    // The leave-the-level page's buttons reach the controller by themselves.
    level._ExitPopUp->GetComponent<Canvas>()->SetEnabled(true);
    // Sets the scene by hand as if the player had asked to leave: page shown, clock stopped. The
    // button has to undo both.
    world.time().timeScale = 0;
    Frame();
    // The tap goes through the pointer path to a controller that has no click dispatcher beside it
    // in this test.
    const Vec2 stay =
        HitRect(*world.FindIncludingInactive("CloseExit")->GetComponent<Button>()).center();
    Press(stay);
    Release(stay);
    EXPECT_FALSE(level._ExitPopUp->GetComponent<Canvas>()->enabled());
    EXPECT_EQ(world.time().timeScale, 1);
    EXPECT_EQ(GlobalVariables::mGameState, eGAME_STATE::GamePlay);

    // Points reach the star bar on the HUD.
    level.mi_XPPoint = level.requiredXP3 > 0 ? level.requiredXP3 : 1;
    // The stars are set directly next to the points, since the bar lights its stars by the number
    // unlocked.
    level.unlockedStars = 3;
    Frame();
    auto* bar =
        world.FindIncludingInactive("StarProgress")->GetComponent<level_hud::StarProgress>();
    ASSERT_NE(bar, nullptr);
    for (engine::Image* star : bar->stars) EXPECT_EQ(star->color, bar->litColor);
    // The controller is destroyed and one more frame stepped, so the pages have to get through a
    // frame without it.
    world.Destroy(level.gameObject());
    Frame();
}

// The pages drawn by the real renderer over the engine's meadow, on the reference screen and
// on a wide phone; the pictures are kept beside the test binary.
class LevelHudPicture : public ::testing::TestWithParam<Vec2> {
  protected:
    void SetUp() override {
        // The last argument keeps a driver that is already set in the environment, so the windows
        // can be watched on a real screen. It has to come before the window is created to have an
        // effect.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        const Vec2 size = GetParam();
        engine::WindowOptions options;
        options.width = static_cast<int>(size.x);
        options.height = static_cast<int>(size.y);
        std::string error;
        window = engine::Window::Create(options, &error);
        ASSERT_NE(window, nullptr) << error;
        world.MakeActive();
        world.Provide(std::make_unique<InputSystem>());
        ui = &world.Provide(std::make_unique<UISystem>());
        world.Provide(std::make_unique<engine::TweenSystem>());
        auto renderer = engine::Renderer::Create(*window, {}, &error);
        ASSERT_NE(renderer, nullptr) << error;
        // Ownership moves to the world, and painter stays behind as a borrowed pointer for reading
        // the pixels back.
        painter = &world.Provide(std::move(renderer));
        RegisterLevelBuilders(world.scenes());
        world.scenes().SetContentDir(PR_TEST_FIXTURES);
        world.scenes().SetBuildList({"LevelHud"});
        ASSERT_TRUE(world.scenes().LoadSceneNow("LevelHud", &error)) << error;
        engine::EngineTestSceneOptions scene;
        // The engine's test scene can bring an interface of its own, which would be drawn together
        // with the pages, so it is switched off.
        scene.ui = false;
        scene.trees = 60;
        engine::BuildEngineTestScene(world, scene);
    }
    // The scene's objects are removed while the renderer and the window are still there. Only then
    // are the members destroyed.
    void TearDown() override { world.DestroySceneObjects(); }

    // Handles window events, steps the world and repeats, then reads back the picture of the last
    // frame. Changes made to the pages need at least one frame to be seen.
    engine::Bitmap Draw(int frames) {
        for (int i = 0; i < frames; ++i) {
            window->PollEvents(world);
            world.Step(1.0 / 60.0);
        }
        return painter->ReadPixels();
    }
    // The name carries the picture and the screen size, for example
    // level_hud_driving_1280x720.png, so the two screens do not overwrite each other's files.
    void Save(const engine::Bitmap& frame, const std::string& what) {
        const Vec2 size = GetParam();
        const std::string path = std::string(PR_TEST_BINARY_DIR) + "/level_hud_" + what + "_" +
                                 std::to_string(int(size.x)) + "x" + std::to_string(int(size.y)) +
                                 ".png";
        std::string error;
        EXPECT_TRUE(engine::SavePng(frame, path, &error)) << error;
    }
    Text& TextOf(const char* name) {
        return *world.FindIncludingInactive(name)->GetComponent<Text>();
    }
    // Averages the inner part of a rectangle after cutting shrink of its size from each side. The
    // default of 0.3 leaves the middle 40 percent, and 0.1 leaves 80 percent.
    engine::Color Middle(const engine::Bitmap& frame, const Rect& r, float shrink = 0.3f) {
        return frame.Average(static_cast<int>(r.x + r.width * shrink),
                             static_cast<int>(r.y + r.height * shrink),
                             static_cast<int>(r.x + r.width * (1 - shrink)),
                             static_cast<int>(r.y + r.height * (1 - shrink)));
    }
    // By name, or by path from a root canvas.
    Rect RectOf(const std::string& name) {
        GameObject* g = name.find('/') == std::string::npos ? world.FindIncludingInactive(name)
                                                            : world.FindByPath(name);
        return g->GetComponent<RectTransform>()->screenRect();
    }

    std::unique_ptr<engine::Window> window;  // outlives the world's renderer
    engine::World world;
    UISystem* ui = nullptr;
    engine::Renderer* painter = nullptr;
};

TEST_P(LevelHudPicture, DrivingScreenAndPagesAreDrawn) {
    // A moment of a drive: over the limit, a message rising, the lever pushed up.
    TextOf("SpeedText").text = "72";
    // The over-limit colour is set by hand, as no controller runs here. The digit check further
    // down looks for this red.
    TextOf("SpeedText").color = engine::Color{1.0f, 0.25f, 0.2f, 1};
    TextOf("MaxSpeedText").text = "60";
    TextOf("XPGained").text = "640";
    world.FindIncludingInactive("TimerText")->GetComponent<GameTimerHandler>()->UpdateTime(105);
    // And what the result pages are filled with.
    TextOf("LC_XPEarned").text = "1250";
    TextOf("LC_RewardEarned").text = "600";
    TextOf("LF_Coins").text = "300";
    TextOf("LF_Distance").text = "820";
    // Hides the third star, so the result page is drawn as for a run with two.
    world.FindIncludingInactive("LC_Star3")->SetActive(false);
    world.FindIncludingInactive("TimesUpText")->SetActive(true);
    TextOf("WarningText").text = "250XP";
    world.FindIncludingInactive("Accelerometer")->GetComponent<Slider>()->SetValue(0.7f);
    auto* bar =
        world.FindIncludingInactive("StarProgress")->GetComponent<level_hud::StarProgress>();
    // 640 points are past the first threshold of 500 and short of 850, which matches the one star
    // passed last.
    bar->Show(640, 500, 850, 1000, 1);
    const engine::Bitmap frame = Draw(3);
    ASSERT_EQ(frame.width, static_cast<int>(GetParam().x));
    Save(frame, "driving");

    // A wide patch is averaged, icon and all, so the test asks only for red to lead green by 0.3
    // and not for an exact shade.
    const engine::Color brake = Middle(frame, RectOf("BrakeButton"), 0.1f);
    EXPECT_GT(brake.r, brake.g + 0.3f) << "the brake is red: " << brake.ToHex();
    const engine::Color lever =
        Middle(frame, RectOf("GamePlayUICanvas/SafeArea/Accelerometer/FillArea/Fill"), 0.2f);
    EXPECT_GT(lever.g, lever.r + 0.3f) << "the lever's fill is green: " << lever.ToHex();
    const engine::Color horn = Middle(frame, RectOf("Horn"), 0.15f);
    EXPECT_GT(horn.r, horn.b + 0.3f) << "the horn is amber: " << horn.ToHex();
    // The speed digits are drawn in the warning colour in the dial's middle.
    const Rect digits = RectOf("SpeedText");
    // Digits are thin strokes, and an average would drown them in the dial's colour. The row
    // through their middle is scanned for its reddest pixel instead. The full colour has a lead of
    // 1.0 - 0.25 = 0.75, so 0.4 leaves room for softened edges.
    float reddest = 0;
    for (int x = static_cast<int>(digits.x); x < digits.x + digits.width; ++x) {
        const engine::Color c = frame.At(x, static_cast<int>(digits.center().y));
        reddest = std::max(reddest, c.r - c.g);
    }
    EXPECT_GT(reddest, 0.4f) << "no speed digits drawn";

    // With a keyboard in use every control shows its key.
    window->PollEvents(world);
    // Pressed and released before the next frame, which is still enough to make the keyboard the
    // device in use.
    world.Get<InputSystem>()->FeedKey(engine::Key::H, true);
    world.Get<InputSystem>()->FeedKey(engine::Key::H, false);
    const engine::Bitmap keys = Draw(2);
    Save(keys, "keyboard");
    const Rect badge = RectOf("GamePlayUICanvas/SafeArea/BrakeButton/Badge");
    EXPECT_GT(Middle(keys, badge, 0.05f).r, 0.6f) << "the brake's key badge is drawn";
    // Looks at the same spot in the earlier picture, taken before a key was touched. This proves
    // that the bright patch is the badge and not the button under it.
    EXPECT_LT(Middle(frame, badge, 0.05f).g, 0.6f) << "and not without a keyboard";

    for (const char* page : level_hud::RootCanvases()) {
        GameObject* root = world.FindByPath(page);
        ASSERT_NE(root, nullptr);
        auto* canvas = root->GetComponent<Canvas>();
        auto* animator = root->GetComponent<level_hud::PageAnimator>();
        if (!animator) continue;  // the driving layers, drawn above
        // Both ways of hiding are remembered and put back after the shot, so each picture shows
        // one page and not the ones before it as well.
        const bool wasActive = root->activeSelf(), wasShown = canvas->enabled();
        root->SetActive(true);
        canvas->SetEnabled(true);
        animator->ReverseAll();  // at rest, as it ends up after its entrance
        const engine::Bitmap shot = Draw(1);
        Save(shot, page);
        // The panel's face, just under its title band, in the page colour.
        const Rect panel = RectOf(std::string(page) + "/SafeArea/Panel");
        const float unit = root->GetComponent<Canvas>()->resolvedScale();
        // A small patch 40 to 80 units from the panel's left edge and 100 to 108 from its top. The
        // offsets are scaled by the canvas unit, so the patch hits the same part of the page on
        // both screens.
        const engine::Color inside = shot.Average(
            static_cast<int>(panel.x + 40 * unit), static_cast<int>(panel.y + 100 * unit),
            static_cast<int>(panel.x + 80 * unit), static_cast<int>(panel.y + 108 * unit));
        // The differences of the three channels are added up, so the whole colour may be off by
        // 0.1 in total. A page left half faded over the meadow would miss that.
        EXPECT_LT(
            std::abs(inside.r - 0.11f) + std::abs(inside.g - 0.14f) + std::abs(inside.b - 0.20f),
            0.1f)
            << page << " panel " << inside.ToHex();
        canvas->SetEnabled(wasShown);
        root->SetActive(wasActive);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, LevelHudPicture,
                         ::testing::Values(Vec2{1280, 720}, Vec2{2400, 1080}),
                         [](const ::testing::TestParamInfo<Vec2>& info) {
                             // Names each run by its size, such as 1280x720. Test names may hold
                             // only letters, digits and underscores, so the x stands between the
                             // numbers.
                             return std::to_string(int(info.param.x)) + "x" +
                                    std::to_string(int(info.param.y));
                         });

}  // namespace
