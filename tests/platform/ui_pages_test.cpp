// UI page files: styles with parameters, slots, named colours and component shorthands
// expand into objects with the registry's UI components; every mistake is refused with the
// file, the object and the field, and the running scene goes on.
#include "platform/ui_pages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// Shared by the page of every case: a palette with an alias, a button style with a parameter
// that switches a child on, and a panel with a slot.
const char* kCommon = R"({
  "colors": {"ink": "#102030", "accent": [0.5, 0.25, 1, 1], "warning": "accent"},
  "styles": {
    "button": {
      "params": {"label": null, "color": "accent", "badge": null},
      "size": [120, 40],
      "image": {"color": "$color", "cornerRadius": 8},
      "button": true,
      "children": [
        {"name": "Label", "fill": 4, "text": {"text": "$label", "color": "ink"}},
        {"if": "badge", "name": "Badge", "at": "topRight", "size": 20,
         "text": "key $badge"}
      ]
    },
    "panel": {
      "canvas": {"sortOrder": 5},
      "children": [{"name": "Frame", "fill": [10, 20], "image": {"color": "ink"},
                    "slot": true}]
    },
    "broken": {"image": {"colr": "ink"}}
  }
})";

// The root takes the panel style, so its three children land in the slot named Frame. Go relies on
// the button's defaults; Stop overrides colour, corner radius, anchors and size and supplies a
// badge; Speed refers to its own child by a relative path.
const char* kPage = R"({
  "uses": ["common.json"],
  "page": {
    "name": "Root", "style": "panel",
    "children": [
      {"name": "Go", "style": "button", "label": "Go!", "at": "bottomLeft", "pos": [10, 20]},
      {"name": "Stop", "style": "button", "label": "Stop", "badge": "S", "color": "warning",
       "image": {"cornerRadius": 12}, "anchors": [[0, 0], [1, 0]], "size": [-20, 50]},
      {"name": "Speed", "size": [200, 30],
       "slider": {"minValue": -1, "fillRect": "./Fill"},
       "children": [{"name": "Fill", "fill": 0, "image": {"color": "#FF0000"}}]}
    ]
  }
})";

// Builds a small content directory on disk for each test and points the scene loader at it. The
// tests write the page files they need and then load the "Pages" scene, whose builder turns them
// into objects.
class UiPages : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named after the running test, so tests don't read or overwrite each other's files.
        dir = fs::path(PR_TEST_BINARY_DIR) / "ui_pages" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an earlier run left behind; a directory that does not exist is no error
        // here.
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "ui");
        // A plain scene without a builder, which the refusal tests load first as the one that has
        // to survive.
        Write("scenes/Kept.json", R"({"objects": [{"name": "Menu"}]})");
        // Holds nothing but the builder entry, so what this scene contains depends on the
        // ui/page.json each test writes.
        Write("scenes/Pages.json",
              R"({"builders": [{"builder": "ui_pages", "file": "ui/page.json"}]})");
        Write("ui/common.json", kCommon);
        world.MakeActive();
        world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({1280, 720});
        // The scene file names its builder by the string "ui_pages", so the builder has to be
        // registered before "Pages" is loaded.
        engine::RegisterUiPageBuilder(world.scenes());
        world.scenes().SetContentDir(dir.string());
        world.scenes().SetBuildList({"Kept", "Pages"});
    }
    // Replaces the file if it exists, which lets a test write over the ones from SetUp. The stream
    // is a temporary that closes at the end of the statement, so the text is on disk before the
    // next load.
    void Write(const std::string& file, const std::string& text) {
        std::ofstream(dir / file) << text;
    }
    template <class T>
    T* On(const std::string& path) {
        // A missing object is reported with its path and gives null, so the helper itself never
        // reads through a null object.
        GameObject* g = world.FindByPath(path);
        EXPECT_NE(g, nullptr) << path;
        return g ? g->GetComponent<T>() : nullptr;
    }

    fs::path dir;
    engine::World world;
};

TEST_F(UiPages, StylesParametersAndSlotsExpandIntoObjects) {
    Write("ui/page.json", kPage);
    std::string error;
    // Stops the test if the load fails, since the checks below would find no objects to look at.
    ASSERT_TRUE(world.scenes().LoadSceneNow("Pages", &error)) << error;

    EXPECT_EQ(On<engine::Canvas>("Root")->sortOrder, 5);
    // The page's own elements go into the style's slot.
    auto* go = On<engine::RectTransform>("Root/Frame/Go");
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->anchorMin, engine::Vec2(0, 0));
    EXPECT_EQ(go->pivot, engine::Vec2(0, 0)) << "placed from a corner, measured from it";
    EXPECT_EQ(go->anchoredPosition, engine::Vec2(10, 20));
    EXPECT_EQ(go->sizeDelta, engine::Vec2(120, 40)) << "the style's size";
    auto* frame = On<engine::RectTransform>("Root/Frame");
    // An inset applies on both sides: 10 and 20 make the frame 20 narrower and 40 lower than its
    // parent.
    EXPECT_EQ(frame->sizeDelta, engine::Vec2(-20, -40)) << "filling less an inset";

    auto* goImage = On<engine::Image>("Root/Frame/Go");
    // Go gives no colour, so the parameter's default "accent" is looked up in the palette.
    EXPECT_EQ(goImage->color, (engine::Color{0.5f, 0.25f, 1, 1}));
    EXPECT_EQ(goImage->cornerRadius, 8);
    GameObject* goObject = world.FindByPath("Root/Frame/Go");
    // Guards the index below. The order of the component list matters here, and not only that the
    // image is present.
    ASSERT_GE(goObject->components().size(), 3u);
    EXPECT_NE(dynamic_cast<engine::Image*>(goObject->components()[1].get()), nullptr)
        << "the picture comes before the control that tints it";
    EXPECT_NE(goObject->GetComponent<engine::Button>(), nullptr);
    EXPECT_EQ(On<engine::Text>("Root/Frame/Go/Label")->text, "Go!");
    engine::Color ink;
    // Parsed from the same hex text as the palette entry, so the comparison does not depend on how
    // channels are rounded.
    ASSERT_TRUE(engine::Color::FromHex("#102030", ink));
    EXPECT_EQ(On<engine::Text>("Root/Frame/Go/Label")->color, ink);
    // The badge parameter defaults to null, which makes the child's "if" fail; Stop passes "S" and
    // does get the child.
    EXPECT_EQ(world.FindByPath("Root/Frame/Go/Badge"), nullptr) << "no badge given, none built";

    // A colour named through another, a component field over the style's, a stretch.
    auto* stop = On<engine::Image>("Root/Frame/Stop");
    // "warning" leads to "accent", the colour Go has by default, so the two images must match.
    EXPECT_EQ(stop->color, goImage->color);
    // The page's image block gives only the radius. It replaces the style's 8 with 12 and leaves
    // the style's colour in place, so the blocks are merged field by field.
    EXPECT_EQ(stop->cornerRadius, 12);
    auto* stopRect = On<engine::RectTransform>("Root/Frame/Stop");
    EXPECT_EQ(stopRect->anchorMax, engine::Vec2(1, 0));
    // With anchors spanning the full width, the size is relative to the parent: 20 narrower than
    // it, but 50 high.
    EXPECT_EQ(stopRect->sizeDelta, engine::Vec2(-20, 50));
    // A parameter is also replaced inside longer text, not only where it is the whole value.
    EXPECT_EQ(On<engine::Text>("Root/Frame/Stop/Badge")->text, "key S");

    // References inside the page resolve with the rest of the scene.
    auto* slider = On<engine::Slider>("Root/Frame/Speed");
    EXPECT_EQ(slider->minValue, -1);
    // The path "./Fill" starts at the object that holds the slider, and it is resolved although
    // the child is built from the same page.
    EXPECT_EQ(slider->fillRect, On<engine::RectTransform>("Root/Frame/Speed/Fill"));
}

TEST_F(UiPages, MistakesAreRefusedWithFileObjectAndField) {
    // One mistake each, with the pieces of text the error has to contain. They are matched
    // separately, so the wording between them may change.
    struct Case {
        const char* what;
        std::string page;  // the page's children
        std::vector<std::string> mentions;
    };
    const Case cases[] = {
        {"unknown element field",
         R"({"name": "Go", "style": "button", "label": "x", "colour": "ink"})",
         {"ui/page.json", "object 'Root/Frame/Go'", "'colour'", "style 'button'"}},
        {"unknown style",
         R"({"name": "Go", "style": "buton", "label": "x"})",
         {"ui/page.json", "object 'Root/Frame/Go'", "field style", "no style named 'buton'"}},
        {"unknown colour",
         R"({"name": "Box", "size": 10, "image": {"color": "pinkish"}})",
         {"ui/page.json", "object 'Root/Frame/Box'", "component Image", "field color",
          "no colour named 'pinkish'"}},
        {"unknown component field",
         R"({"name": "Box", "size": 10, "image": {"colr": "ink"}})",
         {"object 'Root/Frame/Box'", "component Image", "unknown field 'colr'"}},
        {"unknown component type",
         R"({"name": "Box", "components": [{"type": "Blinker"}]})",
         {"object 'Root/Frame/Box'", "unknown component type 'Blinker'"}},
        {"missing parameter",
         R"({"name": "Go", "style": "button"})",
         {"object 'Root/Frame/Go'", "style 'button' needs 'label'"}},
        {"missing reference",
         R"({"name": "Speed", "slider": {"fillRect": "./Fill"}})",
         {"ui/page.json", "object 'Root/Frame/Speed'", "component Slider", "field fillRect",
          "no object at path './Fill'"}},
        {"mistake in a shared style",
         R"({"name": "Box", "style": "broken"})",
         {"object 'Root/Frame/Box'", "unknown field 'colr'", "style 'broken'", "common.json"}},
        {"two placements",
         R"({"name": "Box", "at": "top", "fill": 2})",
         {"object 'Root/Frame/Box'", "one of \"at\", \"anchors\" and \"fill\""}},
        {"condition outside a style",
         R"({"name": "Box", "if": "badge"})",
         {"object 'Root/Frame/Box'", "\"if\""}},
        {"named point",
         R"({"name": "Box", "at": "middle"})",
         {"object 'Root/Frame/Box'", "field at", "topLeft"}},
    };
    // Loaded first so that there is a running scene for every refused load to fall back on.
    ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is placed as the only child of a root in panel style, which is why the expected
        // object paths begin with Root/Frame.
        Write("ui/page.json", std::string(R"({"uses": ["common.json"], "page": {"name": "Root",
            "style": "panel", "children": [)") +
                                  c.page + "]}}");
        // Fresh for each case, so a message from the case before can't satisfy this one's checks.
        std::string error;
        EXPECT_FALSE(world.scenes().LoadSceneNow("Pages", &error));
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << "'" << m << "' not in: " << error;
        EXPECT_EQ(world.scenes().activeScene(), "Kept") << "the game stays on its scene";
        // Some mistakes, such as the missing reference, concern objects that are otherwise well
        // formed, so the whole page has to go and not just the faulty element.
        EXPECT_EQ(world.FindByPath("Root"), nullptr) << "nothing half-built is left";
    }
}

TEST_F(UiPages, FilesAreRefusedForWhatTheyHoldAndWhatTheyUse) {
    // Both files are part of the case, since several mistakes sit in the shared file or arise only
    // from the two together.
    struct Case {
        const char* what;
        std::string page, common;
        std::vector<std::string> mentions;
    };
    // The cycles run through two steps: page.json uses common.json, which uses page.json again,
    // and colour a names b, which names a. A check that only compared an entry with itself would
    // miss both.
    const Case cases[] = {
        {"unknown key", R"({"pagee": {}})", kCommon, {"ui/page.json", "unknown key 'pagee'"}},
        {"page and pages", R"({"page": {}, "pages": []})", kCommon, {"ui/page.json", "both"}},
        {"a file that uses itself",
         R"({"uses": ["common.json"], "page": {"name": "Root"}})",
         R"({"uses": ["page.json"]})",
         {"uses itself"}},
        {"a colour naming itself",
         R"({"uses": ["common.json"], "page": {"name": "Root"}})",
         R"({"colors": {"a": "b", "b": "a"}})",
         {"common.json", "colors.", "names itself"}},
        {"a parameter that shadows a field",
         R"({"uses": ["common.json"], "page": {}})",
         R"({"styles": {"s": {"params": {"size": 1}}}})",
         {"styles.s", "'size'"}},
        {"a missing page file",
         R"({"pages": ["nowhere.json"]})",
         kCommon,
         {"nowhere.json", "cannot be opened"}},
    };
    ASSERT_TRUE(world.scenes().LoadSceneNow("Kept"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("ui/page.json", c.page);
        // Written for every case, because the case before may have left a faulty shared file in
        // place of the one from SetUp.
        Write("ui/common.json", c.common);
        std::string error;
        EXPECT_FALSE(world.scenes().LoadSceneNow("Pages", &error));
        for (const std::string& m : c.mentions)
            EXPECT_NE(error.find(m), std::string::npos) << "'" << m << "' not in: " << error;
        EXPECT_EQ(world.scenes().activeScene(), "Kept");
    }
}

TEST_F(UiPages, AListOfPagesBuildsEachInOrder) {
    // This file holds no page of its own and only lists others, so the builder has to follow the
    // list.
    Write("ui/page.json", R"({"pages": ["a.json", "sub/b.json"]})");
    Write("ui/a.json", R"({"uses": ["common.json"], "page": {"name": "A", "canvas": true}})");
    // Needed before the next write, since opening a stream for output does not create directories.
    // From ui/sub, "../common.json" leads back to ui/common.json.
    fs::create_directories(dir / "ui" / "sub");
    // Paths are from the file that names them.
    Write("ui/sub/b.json", R"({"uses": ["../common.json"],
                               "page": {"name": "B", "canvas": {"sortOrder": 2},
                                        "image": {"color": "ink"}}})");
    std::string error;
    ASSERT_TRUE(world.scenes().LoadSceneNow("Pages", &error)) << error;
    std::vector<std::string> roots;
    for (GameObject* root : world.roots()) roots.push_back(root->name());
    // Order counts here: the pages must become roots in the order of the list.
    EXPECT_EQ(roots, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(On<engine::Canvas>("B")->sortOrder, 2);
}

TEST_F(UiPages, AParentHoldsTheListedPagesInOrderAndAWrongParentIsRefused) {
    Write("ui/page.json", R"({"pages": ["a.json", "b.json"]})");
    Write("ui/a.json", R"({"uses": ["common.json"], "page": {"name": "A", "canvas": true}})");
    Write("ui/b.json", R"({"uses": ["common.json"], "page": {"name": "B", "canvas": true,
                           "children": [{"name": "Inner", "size": [10, 10]}]}})");
    // Overwrites the scene from SetUp to add a parent. No file describes an object named Pop, so
    // it has to come from this entry.
    Write("scenes/Pages.json",
          R"({"builders": [{"builder": "ui_pages", "file": "ui/page.json", "parent": "Pop"}]})");
    std::string error;
    ASSERT_TRUE(world.scenes().LoadSceneNow("Pages", &error)) << error;
    std::vector<std::string> roots, children;
    for (GameObject* root : world.roots()) roots.push_back(root->name());
    // Pop is the single root, so neither page was also left at the top level.
    EXPECT_EQ(roots, (std::vector<std::string>{"Pop"}));
    for (const engine::Transform* t : world.FindByPath("Pop")->transform().children())
        children.push_back(t->gameObject().name());
    EXPECT_EQ(children, (std::vector<std::string>{"A", "B"}));
    EXPECT_NE(world.FindByPath("Pop/B/Inner"), nullptr);

    // Each entry is pasted in as raw JSON, so the first gives a number where a name is expected
    // and the second a string with nothing in it.
    for (const char* parent : {"3", "\"\""}) {
        SCOPED_TRACE(parent);
        Write("scenes/Pages.json",
              std::string(R"({"builders": [{"builder": "ui_pages", "file": "ui/page.json", )") +
                  R"("parent": )" + parent + "}]}");
        EXPECT_FALSE(world.scenes().LoadSceneNow("Pages", &error));
        EXPECT_NE(error.find("\"parent\""), std::string::npos) << error;
        // The parent is written in the scene file and not in a page file, so the error has to name
        // the scene file.
        EXPECT_NE(error.find("Pages.json"), std::string::npos) << error;
    }
}

}  // namespace
