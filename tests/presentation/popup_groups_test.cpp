// Pop-up groups: a page's movers enter from their offset place and leave by the exit rule,
// with or without the dark backdrop; and the figure pose selector's one-frame hand-over.
#include <gtest/gtest.h>

#include <memory>

#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "presentation/button_anims.h"
#include "presentation/character_anim_selector.h"

namespace {

using engine::GameObject;
using engine::Vec3;

class PopUps : public ::testing::Test {
  protected:
    PopUps() {
        world.MakeActive();
        world.Provide(std::make_unique<engine::UISystem>());
        world.Provide(std::make_unique<engine::TweenSystem>());
        page = &world.CreateGameObject("Page");
        page->AddComponent<engine::Canvas>();
        backdrop = &world.CreateGameObject("Dim", page);
        backdrop->AddComponent<engine::Image>().SetEnabled(false);
    }
    // A mover made under the page at `at`, set up by `author` before it wakes.
    MoveUIBase& Mover(const char* name, Vec3 at, const std::function<void(MoveUIBase&)>& author) {
        GameObject& g = world.CreateGameObject(name, page);
        g.transform().SetLocalPosition(at);
        g.AddComponent<engine::Image>();
        auto mover = std::make_unique<MoveUIBase>();
        author(*mover);
        return static_cast<MoveUIBase&>(g.AddComponent(std::move(mover)));
    }
    ButtonAnims& Group(bool blackScreen) {
        auto group = std::make_unique<ButtonAnims>();
        group->blackScreen = blackScreen;
        group->_blackTexture = backdrop;
        return static_cast<ButtonAnims&>(page->AddComponent(std::move(group)));
    }
    void Run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) world.Step(1.0 / 60);
    }
    bool BackdropOn() { return backdrop->GetComponent<engine::Image>()->enabled(); }
    static Vec3 At(MoveUIBase& m) { return m.transform().localPosition(); }
    static float Alpha(MoveUIBase& m) { return m.GetComponent<engine::Image>()->color.a; }

    engine::World world;
    GameObject* page = nullptr;
    GameObject* backdrop = nullptr;
};

TEST_F(PopUps, EntranceAndReverseOfEachMover) {
    struct Case {
        const char* what;
        std::function<void(MoveUIBase&)> author;
        Vec3 made;      // where creation leaves it
        Vec3 entered;   // after the entrance
        Vec3 reversed;  // after the exit
        float alphaIn, alphaOut;
    };
    // clang-format off
    const Case cases[] = {
        {"slides in from the left, leaves 1 unit left",
         [](MoveUIBase& m) { m.xDir = true; m.left = true; m.addValue = 3; m.time = 0.5f; },
         {7, 20, 0}, {10, 20, 0}, {9, 20, 0}, 1, 1},
        {"from the right by the default 1 unit",
         [](MoveUIBase& m) { m.xDir = true; m.time = 0.5f; },
         {11, 20, 0}, {10, 20, 0}, {11, 20, 0}, 1, 1},
        {"from above",
         [](MoveUIBase& m) { m.yDir = true; m.up = true; m.addValue = 40; m.time = 0.5f; },
         {10, 60, 0}, {10, 20, 0}, {10, 21, 0}, 1, 1},
        {"both ways back to where it was made",
         [](MoveUIBase& m) { m.xDir = m.yDir = true; m.addValue = 5; m.time = 0.5f; },
         {15, 15, 0}, {10, 20, 0}, {11, 19, 0}, 1, 1},
        {"a fade never slides in, but slides out",
         [](MoveUIBase& m) { m.xDir = true; m.alphaFade = true; m.addValue = 4; m.time = 0.5f;
                             m._textColor = {1, 1, 1, 0.25f}; },
         {14, 20, 0}, {14, 20, 0}, {11, 20, 0}, 1, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MoveUIBase& m = Mover(c.what, {10, 20, 0}, c.author);
        if (c.alphaIn < 1 || c.alphaOut < 1) m.GetComponent<engine::Image>()->color.a = 0;
        EXPECT_EQ(At(m), c.made);
        m.CallStart();
        Run(0.6);
        EXPECT_NEAR(glm::length(At(m) - c.entered), 0, 1e-3f);
        EXPECT_FLOAT_EQ(Alpha(m), c.alphaIn);
        m.Reverse();
        Run(0.6);
        EXPECT_NEAR(glm::length(At(m) - c.reversed), 0, 1e-3f);
        EXPECT_FLOAT_EQ(Alpha(m), c.alphaOut) << "the exit's end step leaves it clear";
        world.Destroy(m.gameObject());
        Run(0.02);
    }
}

TEST_F(PopUps, PopInGrowsFromHalfItsSizeAndStaysAfterReverse) {
    MoveUIBase& m = Mover("Panel", {0, 0, 0}, [](MoveUIBase& mover) {
        mover.popup = true;
        mover.time = 0.4f;
        mover.delay = 0.2f;
    });
    m.CallStart();
    EXPECT_FLOAT_EQ(m.transform().localScale().x, 0.5f) << "authored 0: its x scale - 0.5";
    Run(0.3);
    EXPECT_LT(m.transform().localScale().x, 0.75f) << "still in its delay and early growth";
    Run(0.4);
    EXPECT_FLOAT_EQ(m.transform().localScale().x, 1);
    m.Reverse();
    Run(0.5);
    EXPECT_FLOAT_EQ(m.transform().localScale().x, 1) << "the exit does not undo the pop-in";
}

TEST_F(PopUps, GroupPlaysEveryMoverAndItsBackdrop) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "with a backdrop" : "without");
        MoveUIBase& a = Mover("A", {0, 0, 0}, [](MoveUIBase& m) {
            m.xDir = true;
            m.addValue = 100;
            m.time = 0.3f;
        });
        MoveUIBase& b = Mover("B", {0, 50, 0}, [](MoveUIBase& m) {
            m.yDir = true;
            m.addValue = 100;
            m.time = 0.3f;
            m.delay = 0.2f;
        });
        ButtonAnims& group = Group(dark);
        world.Step(1.0 / 60);  // the group starts and collects its movers
        ASSERT_EQ(group._buttons.size(), 2u);
        EXPECT_FALSE(BackdropOn());

        // Reversed before ever entering: each leaves from its offset place by the exit rule.
        group.ReverseAll();
        Run(0.6);
        EXPECT_NEAR(At(a).x, 1, 1e-3f);
        EXPECT_NEAR(At(b).y, 49, 1e-3f);

        group.CallAllAnims();
        EXPECT_EQ(BackdropOn(), dark) << "on at once";
        Run(0.35);
        EXPECT_NEAR(At(a).x, 0, 1e-3f);
        EXPECT_LT(At(b).y, 49.9f) << "its own delay";
        Run(0.2);
        EXPECT_NEAR(At(b).y, 50, 1e-3f);
        group.ReverseAll();
        EXPECT_FALSE(BackdropOn()) << "off at once";
        world.Destroy(a.gameObject());
        world.Destroy(b.gameObject());
        world.Destroy(group);
        Run(0.02);
    }
}

TEST_F(PopUps, GroupOnStartPlaysAtOnceAndSkipsRemovedMovers) {
    MoveUIBase& a = Mover("A", {0, 0, 0}, [](MoveUIBase& m) {
        m.xDir = true;
        m.addValue = 10;
        m.time = 0.2f;
    });
    auto group = std::make_unique<ButtonAnims>();
    group->mb_IsOnStart = true;
    group->blackScreen = true;
    group->_blackTexture = backdrop;
    ButtonAnims& g = static_cast<ButtonAnims&>(page->AddComponent(std::move(group)));
    Run(0.3);
    EXPECT_TRUE(BackdropOn());
    EXPECT_NEAR(At(a).x, 0, 1e-3f);
    world.Destroy(a.gameObject());
    Run(0.02);
    g.ReverseAll();  // the removed mover is passed over
    g.CallAllAnims();
    EXPECT_TRUE(BackdropOn());
}

// ----- figure poses

class Poses : public ::testing::Test {
  protected:
    Poses() {
        world.MakeActive();
        GameObject& figure = world.CreateGameObject("Figure");
        animator = &figure.AddComponent<FigureAnimator>();
        selector = &figure.AddComponent<CharacterAnimSelector>();
        world.Step(1.0 / 60);
    }
    engine::World world;
    FigureAnimator* animator = nullptr;
    CharacterAnimSelector* selector = nullptr;
};

TEST_F(Poses, FlagsReachTheControllerTogetherOnTheNextFrame) {
    ASSERT_EQ(selector->_animator, animator) << "taken from the figure";
    const int before = animator->writes();
    selector->walk = true;
    world.Step(1.0 / 60);
    EXPECT_FALSE(animator->GetBool("Walk")) << "nothing without _changeState";
    EXPECT_EQ(animator->writes(), before);

    selector->NormalWalk = true;
    selector->_changeState = true;
    selector->_changeState = true;
    world.Step(1.0 / 60);
    EXPECT_TRUE(animator->GetBool("Walk"));
    EXPECT_TRUE(animator->GetBool("NormalWalk"));
    EXPECT_EQ(animator->writes(), before + 19) << "all nineteen parameters, once";
    EXPECT_FALSE(selector->_changeState);
    EXPECT_EQ(animator->pose(), FigureAnimator::Pose::Walk);

    // Not cleared first: the earlier pose stays beside the new one.
    selector->sitting = true;
    selector->_changeState = true;
    world.Step(1.0 / 60);
    EXPECT_TRUE(animator->GetBool("Sitting") && animator->GetBool("Walk"));

    selector->SetAllStateFalse();
    selector->idle = true;
    selector->_changeState = true;
    world.Step(1.0 / 60);
    EXPECT_TRUE(animator->GetBool("Idle"));
    EXPECT_FALSE(animator->GetBool("Walk") || animator->GetBool("Sitting"));
    EXPECT_EQ(animator->pose(), FigureAnimator::Pose::Rest);
}

TEST_F(Poses, EveryFlagHasItsParameter) {
    const auto& bindings = CharacterAnimSelector::Bindings();
    const char* expected[] = {"WithGun",       "ClimbingRope",   "Dancing",     "Sitting",
                              "PsycoRun",      "TalkingOnPhone", "GirlTalking", "TellingSecret",
                              "SittingOnRoad", "Yelling",        "Hanging",     "Run",
                              "Walk",          "Dead",           "Idle",        "Crouch",
                              "Shoot",         "SlowRun",        "NormalWalk"};
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_STREQ(bindings[i].parameter, expected[i]);
        selector->SetAllStateFalse();
        selector->*bindings[i].flag = true;
        selector->ChangeState();
        for (std::size_t j = 0; j < bindings.size(); ++j)
            EXPECT_EQ(animator->GetBool(bindings[j].parameter), i == j) << bindings[j].parameter;
    }
}

}  // namespace
