// Every page (the ad framework's too), in every state a player meets it, laid out for a 16:9
// screen, a 20:9 phone and a
// 4:3 tablet: each text fits its box (measured with the game's own fonts), stays on screen and
// is not hidden under another part of its page, and no two buttons a finger could press overlap.
#include "front_end.h"

#include "ads/ad_page_tour.h"
#include "frontend/page_tour.h"
#include "platform/render/font.h"
#include "platform/render/renderer.h"

namespace {

struct Screen {
    const char* name;
    engine::Vec2 size;
};
constexpr Screen kScreens[] = {
    {"1280x720", {1280, 720}}, {"2400x1080", {2400, 1080}}, {"1024x768", {1024, 768}}};

// The root canvas a graphic is drawn under.
std::string PageOf(const engine::GameObject& g) {
    const engine::Transform* t = &g.transform();
    while (t->parent()) t = t->parent();
    return t->gameObject().name();
}

// The part of a page a graphic belongs to: the child of the page's safe area (or of the page)
// it sits in. A button's label and its badge are one part; the title and the wallet two.
const engine::GameObject* PartOf(const engine::GameObject& g) {
    const engine::Transform* t = &g.transform();
    while (t->parent() && t->parent()->parent() && t->parent()->gameObject().name() != "SafeArea")
        t = t->parent();
    return &t->gameObject();
}

bool Covers(const engine::Rect& r, engine::Vec2 p) {
    return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
}

bool Inside(const engine::Rect& r, engine::Vec2 screen) {
    constexpr float slack = 0.5f;
    return r.x >= -slack && r.y >= -slack && r.x + r.width <= screen.x + slack &&
           r.y + r.height <= screen.y + slack;
}

// A text's letters are not drawn over by another part of its page, nor by a key badge. A text
// behind a dimmed layer over the whole screen is the page behind a pop-up, and is left alone.
void CheckUncovered(engine::FontAtlas& fonts, const std::vector<engine::UIDrawItem>& items,
                    std::size_t index, int px, engine::FontStyle style, engine::Vec2 screen,
                    const std::string& what) {
    const engine::UIDrawItem& item = items[index];
    const engine::Text& text = *item.text;
    const engine::GameObject* part = PartOf(text.gameObject());
    const std::vector<engine::GlyphQuad> glyphs =
        fonts.Layout(text.text, style, px, item.rect, text.alignment, text.wrap, text.lineSpacing);
    for (std::size_t above = index + 1; above < items.size(); ++above) {
        const engine::UIDrawItem& over = items[above];
        if (over.color.a < 0.5f || !over.graphic || !over.graphic->attached()) continue;
        if (over.rect.width >= 0.98f * screen.x && over.rect.height >= 0.98f * screen.y) return;
        // Within one part only a key badge may not sit on a text that is not its own.
        const engine::GameObject& cover = over.graphic->gameObject();
        if (PartOf(cover) == part &&
            (cover.name() != "Badge" || text.transform().IsChildOf(cover.transform())))
            continue;
        for (const engine::GlyphQuad& g : glyphs) {
            const engine::Vec2 centre = (g.min + g.max) * 0.5f;
            if (!Covers(over.rect, centre)) continue;
            ADD_FAILURE() << what << " is hidden under " << over.graphic->gameObject().path();
            return;
        }
    }
}

class ScreenFit : public FrontEnd, public ::testing::WithParamInterface<std::string> {};

TEST_P(ScreenFit, TextsFitAndButtonsDoNotOverlap) {
    engine::FontAtlas fonts;
    const engine::RendererOptions files;
    std::string error;
    ASSERT_TRUE(fonts.Load(files.regularFont, files.boldFont, files.iconFont, &error)) << error;

    const PageState* state = FindPageState(GetParam());
    for (const PageState& s : AdPageStates())
        if (!state && s.name == GetParam()) state = &s;
    ASSERT_NE(state, nullptr);
    Launch("");
    ASSERT_TRUE(state->enter(*world, &error)) << error;

    for (const Screen& screen : kScreens) {
        ui->SetScreenSize(screen.size);
        ui->Layout();
        const std::string where = state->name + " at " + screen.name;
        int texts = 0;
        const std::vector<engine::UIDrawItem>& items = ui->drawList();
        for (std::size_t index = 0; index < items.size(); ++index) {
            const engine::UIDrawItem& item = items[index];
            if (!item.text || item.text->text.empty()) continue;
            // The level map's labels follow the levels in the world, on screen or not.
            if (PageOf(item.text->gameObject()) == "LevelLabels") continue;
            ++texts;
            const engine::Text& text = *item.text;
            const std::string what =
                where + ", text '" + text.text + "' of " + text.gameObject().path();
            EXPECT_TRUE(Inside(item.rect, screen.size)) << what << " leaves the screen";
            const int px =
                std::max(4, static_cast<int>(std::lround(text.fontSize * item.pixelsPerUnit)));
            const engine::FontStyle style =
                text.bold ? engine::FontStyle::Bold : engine::FontStyle::Regular;
            CheckUncovered(fonts, items, index, px, style, screen.size, what);
            if (!text.wrap) {
                std::size_t start = 0;
                while (start <= text.text.size()) {
                    const std::size_t end = text.text.find('\n', start);
                    const std::string line = text.text.substr(
                        start, end == std::string::npos ? std::string::npos : end - start);
                    EXPECT_LE(fonts.MeasureLine(line, style, px), item.rect.width + 2)
                        << what << ": '" << line << "' is cut";
                    if (end == std::string::npos) break;
                    start = end + 1;
                }
            } else {
                for (const engine::GlyphQuad& g : fonts.Layout(
                         text.text, style, px, item.rect, text.alignment, true, text.lineSpacing)) {
                    EXPECT_LE(g.max.y, item.rect.y + item.rect.height + 3) << what << " runs out";
                    EXPECT_LE(g.max.x, item.rect.x + item.rect.width + 2) << what;
                }
            }
        }
        EXPECT_GT(texts, 0) << where;

        std::vector<engine::Button*> pressable;
        for (engine::Button* b : world->FindObjectsOfType<engine::Button>()) {
            const auto* graphic = b->GetComponent<engine::Graphic>();
            if (!graphic || !graphic->drawnLastLayout()) continue;
            if (ui->SelectableAt(graphic->screenRect().center()) != b) continue;
            pressable.push_back(b);
            EXPECT_TRUE(Inside(graphic->screenRect(), screen.size))
                << where << ": " << b->gameObject().path() << " leaves the screen";
        }
        for (std::size_t i = 0; i < pressable.size(); ++i)
            for (std::size_t j = i + 1; j < pressable.size(); ++j) {
                const engine::Rect a = pressable[i]->GetComponent<engine::Graphic>()->screenRect();
                const engine::Rect b = pressable[j]->GetComponent<engine::Graphic>()->screenRect();
                const engine::Rect both = a.Intersect(b);
                EXPECT_LE(both.width * both.height, 4)
                    << where << ": " << pressable[i]->gameObject().path() << " overlaps "
                    << pressable[j]->gameObject().path();
            }
    }
}

std::vector<std::string> StateNames() {
    std::vector<std::string> names;
    for (const auto* list : {&PageStates(), &AdPageStates()})
        for (const PageState& s : *list) names.push_back(s.name);
    return names;
}

INSTANTIATE_TEST_SUITE_P(EveryPage, ScreenFit, ::testing::ValuesIn(StateNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string n = info.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
