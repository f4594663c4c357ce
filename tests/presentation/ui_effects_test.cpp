// The small effects pages and scenes carry: screen fitting, press feedback, entrances,
// blinking, scrolling textures and timed removal, in a world with the UI and tweens.
#include <gtest/gtest.h>

#include <memory>

#include "platform/input.h"
#include "platform/render/camera.h"
#include "platform/render/mesh_kit.h"
#include "platform/render/mesh_renderer.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "presentation/ui_effects.h"

namespace {

using engine::GameObject;
using engine::Vec2;
using engine::Vec3;

void ExpectVec(Vec3 got, Vec3 want, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-3f) << what;
}

TEST(ScreenFit, AspectReplacesOneAxis) {
    engine::World world;
    GameObject& g = world.CreateGameObject("Backdrop");
    struct Case {
        CURRENT_AXIS axis;
        Vec2 screen;
        Vec3 expected;
    };
    const Case cases[] = {
        {CURRENT_AXIS::X_AXIS, {1920, 1080}, {1920.f / 1080, 1, 1}},
        {CURRENT_AXIS::Y_AXIS, {2400, 1080}, {1, 2400.f / 1080, 1}},
        {CURRENT_AXIS::Z_AXIS, {1024, 768}, {1, 1, 1024.f / 768}},
        {static_cast<CURRENT_AXIS>(7), {1920, 1080}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        g.transform().SetLocalScale({1, 1, 1});
        const Vec3 got = ScaleController::ApplyAspect(g.transform(), c.axis, c.screen);
        ExpectVec(got, c.expected, "axis " + std::to_string(static_cast<int>(c.axis)));
        ExpectVec(g.transform().localScale(), c.expected, "applied");
    }
}

TEST(ScreenFit, AutoScaleFollowsTheUiScreenWhenItStarts) {
    engine::World world;
    world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({2400, 1080});
    GameObject& g = world.CreateGameObject("Sky");
    g.AddComponent<AutoScale>()._axis = CURRENT_AXIS::X_AXIS;
    world.Step(1.0 / 60);
    EXPECT_NEAR(g.transform().localScale().x, 2400.f / 1080, 1e-4f);
}

TEST(ScreenFit, SpriteFitsTheOrthographicView) {
    using S = SpriteScaleController::Stretch;
    struct Case {
        S stretch;
        float ratio;
        Vec2 offset;
        Vec3 expected;
    };
    // Camera half-height 5 on 1600x900; the picture is 2 x 4 at scale 1.
    const float sx = 5.f * 2 / 900 * 1600 / 2, sy = 5.f * 2 / 4;
    const Case cases[] = {
        {S::Horizontal, 2, {0, 0}, {sx, 1, 1}},
        {S::Vertical, 2, {0, 0}, {1, sy, 1}},
        {S::Both, 2, {0.5f, -0.5f}, {sx + 0.5f, sy - 0.5f, 1}},
        {S::SpriteObject, 2, {0, 0}, {sx, sx, 1}},  // keeps the picture's proportions
        {S::Both, 0, {0, 0}, {0, 0, 1}},            // collapses with ratio 0
    };
    for (const Case& c : cases)
        ExpectVec(SpriteScaleController::Fit(c.stretch, {1, 1, 1}, 5, c.ratio, c.offset,
                                             {1600, 900}, {2, 4}),
                  c.expected, "stretch " + std::to_string(static_cast<int>(c.stretch)));

    // On a real quad with a real camera, at the end of its first frame.
    engine::World world;
    world.Provide(std::make_unique<engine::UISystem>()).SetScreenSize({1600, 900});
    auto& camera = world.CreateGameObject("MapCamera").AddComponent<engine::Camera>();
    camera.orthographic = true;
    camera.orthographicSize = 5;
    GameObject& sprite = world.CreateGameObject("Map");
    sprite.AddComponent<engine::MeshRenderer>().SetMesh(
        engine::meshkit::Box({2, 4, 0.01f}, engine::Color::White()));
    auto& fit = sprite.AddComponent<SpriteScaleController>();
    fit._mCamera = &camera;
    fit.ratio = 2;
    world.Step(1.0 / 60);
    EXPECT_NEAR(sprite.transform().localScale().x, sx, 1e-3f);
    EXPECT_NEAR(sprite.transform().localScale().y, sy, 1e-3f);
}

class Effects : public ::testing::Test {
  protected:
    Effects()
        : input(world.Provide(std::make_unique<engine::InputSystem>())),
          ui(world.Provide(std::make_unique<engine::UISystem>())) {
        world.MakeActive();
        world.Provide(std::make_unique<engine::TweenSystem>());
        page = &world.CreateGameObject("Page");
        page->AddComponent<engine::Canvas>();
    }
    GameObject& Button(const std::string& name) {
        GameObject& g = world.CreateGameObject(name, page);
        auto& rt = g.AddComponent<engine::RectTransform>();
        rt.sizeDelta = {200, 100};  // in the middle of the 1280x720 screen
        g.AddComponent<engine::Image>();
        g.AddComponent<engine::Button>();
        return g;
    }
    void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) world.Step(1.0 / 60);
    }
    void Press(bool down) {
        input.FeedMouseButton(engine::MouseButton::Left, down, {640, 360});
        world.Step(1.0 / 60);
    }

    engine::World world;
    engine::InputSystem& input;
    engine::UISystem& ui;
    GameObject* page = nullptr;
};

TEST_F(Effects, ClickGrowthRestsByTheButtonsName) {
    struct Case {
        const char* name;
        float held, rest;
    };
    for (const Case& c : {Case{"Horn", 1.4f, 1.2f}, Case{"BTN_PLAY", 1.2f, 1.0f}}) {
        GameObject& b = Button(c.name);
        b.AddComponent<UIButtonClickAnimation>();
        Run(0.1);
        Press(true);
        EXPECT_NEAR(b.transform().localScale().x, c.held, 1e-4f) << c.name << " while held";
        Press(false);
        Run(0.5);
        EXPECT_NEAR(b.transform().localScale().x, c.rest, 1e-3f) << c.name << " after";
        world.Destroy(b);
        Run(0.1);
    }
}

TEST_F(Effects, SqueezeWhileHeld) {
    GameObject& b = Button("BTN_BUY");
    b.AddComponent<ButtonAnimation>();
    Run(0.1);
    Press(true);
    world.Step(1.0 / 60);
    EXPECT_FLOAT_EQ(b.transform().localScale().x, 0.9f);
    Press(false);
    world.Step(1.0 / 60);
    EXPECT_FLOAT_EQ(b.transform().localScale().x, 1.0f);
}

TEST_F(Effects, SlideInComesFromTheSamePlaceEveryTime) {
    GameObject& panel = world.CreateGameObject("Panel", page);
    panel.transform().SetLocalPosition({40, 20, 0});
    auto mover = std::make_unique<MoveEffectHandler>();
    mover->_moveMode = eMOVE_MODE::Left;
    mover->moveTime = 0.3f;
    mover->defaultValue = 500;
    panel.AddComponent(std::move(mover));
    for (int visit = 0; visit < 2; ++visit) {
        world.Step(1.0 / 60);
        EXPECT_LT(panel.transform().localPosition().x, 40 - 400) << "visit " << visit;
        Run(0.5);
        ExpectVec(panel.transform().localPosition(), {40, 20, 0}, "rests where it was made");
        panel.transform().SetLocalPosition({300, 300, 0});  // moved by something else
        panel.SetActive(false);
        world.Step(1.0 / 60);
        panel.SetActive(true);
    }
}

TEST_F(Effects, PopInGrowsFromNothing) {
    GameObject& star = world.CreateGameObject("Star", page);
    auto pop = std::make_unique<ScaleEffectHandler>();
    pop->scaleTime = 0.2f;
    star.AddComponent(std::move(pop));
    world.Step(1.0 / 60);
    EXPECT_LT(star.transform().localScale().x, 0.5f);
    Run(0.4);
    EXPECT_NEAR(star.transform().localScale().x, 1, 1e-3f);
}

TEST_F(Effects, BlinkFlipsTwiceASecondStartingWithTheSecondColour) {
    GameObject& lamp = Button("Lamp");
    auto& blink = lamp.AddComponent<glowingA>();
    blink._color1 = engine::Color{0, 0, 1, 1};
    blink._color2 = engine::Color{1, 0, 0, 1};
    auto& image = *lamp.GetComponent<engine::Image>();
    image.color = engine::Color{0.5f, 0.5f, 0.5f, 1};
    std::vector<float> flips;
    float lastRed = image.color.r;
    for (int frame = 1; frame <= 64; ++frame) {
        world.Step(1.0 / 60);
        if (image.color.r != lastRed) flips.push_back(frame / 60.f);
        lastRed = image.color.r;
    }
    ASSERT_EQ(flips.size(), 2u);
    EXPECT_EQ(blink.colorTag, 0);
    EXPECT_NEAR(flips[0], 0.5f, 0.04f);
    EXPECT_NEAR(flips[1], 1.0f, 0.05f);
    EXPECT_FLOAT_EQ(image.color.r, 0) << "back on the first colour after a second";
}

TEST_F(Effects, TexturesScroll) {
    GameObject& water = world.CreateGameObject("Water");
    auto& mesh = water.AddComponent<engine::MeshRenderer>();
    auto& uv = water.AddComponent<AnimatedUVs>();
    uv.uvAnimationDirection = {0, 1};
    uv.uvSpeed = 0.5f;
    GameObject& belt = world.CreateGameObject("Belt");
    auto& beltMesh = belt.AddComponent<engine::MeshRenderer>();
    beltMesh.material.textureOffset = {0.25f, 0};
    auto& map = belt.AddComponent<UVMapping>();
    map.mb_IsXMovement = true;
    map.mf_XSpeed = 1;
    map.mf_YSpeed = 5;  // its axis is off
    Run(1);
    EXPECT_NEAR(mesh.material.textureOffset.y, 0.5f, 1e-3f);
    EXPECT_NEAR(mesh.material.textureOffset.x, 0, 1e-6f);
    EXPECT_NEAR(beltMesh.material.textureOffset.x, 1.25f, 0.02f) << "from where it started";
    EXPECT_NEAR(beltMesh.material.textureOffset.y, 0, 1e-6f);
}

TEST_F(Effects, TimedRemoval) {
    GameObject& hint = world.CreateGameObject("Hint");
    auto hide = std::make_unique<AutoDestruct>();
    hide->OnlyDeactivate = true;
    hide->aliveTime = 0.5f;
    hint.AddComponent(std::move(hide));
    GameObject& smoke = world.CreateGameObject("Smoke");
    auto gone = std::make_unique<AutoDestruct>();
    gone->aliveTime = 0.5f;
    smoke.AddComponent(std::move(gone));
    Run(0.4);
    EXPECT_TRUE(hint.activeSelf());
    EXPECT_NE(world.Find("Smoke"), nullptr);
    Run(0.2);
    EXPECT_FALSE(hint.activeSelf());
    EXPECT_EQ(world.Find("Smoke"), nullptr);
}

}  // namespace
