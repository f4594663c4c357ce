// The one component of a kind that the game reaches from anywhere: found, cached, forgotten.
#include "platform/instance.h"

#include <gtest/gtest.h>

#include "platform/world.h"

namespace {

struct Panel : engine::Component, engine::SceneInstance<Panel> {
    void Claim() { MakeInstance(); }
};

TEST(SceneInstance, FoundCachedAndForgotten) {
    engine::World world;
    world.MakeActive();
    EXPECT_EQ(Panel::Instance(), nullptr) << "none in the scene";

    engine::GameObject& first = world.CreateGameObject("First");
    first.SetActive(false);  // a hidden page is still the page
    Panel& a = first.AddComponent<Panel>();
    EXPECT_EQ(Panel::Instance(), &a);

    Panel& b = world.CreateGameObject("Second").AddComponent<Panel>();
    EXPECT_EQ(Panel::Instance(), &a) << "the cached one while it lives";
    b.Claim();
    EXPECT_EQ(Panel::Instance(), &b) << "one that claims it is the one";

    world.Destroy(b.gameObject());
    world.Step(1.0 / 60);  // destroyed at the end of the frame
    EXPECT_EQ(Panel::Instance(), &a) << "another is found";
    world.Destroy(first);
    world.Step(1.0 / 60);
    EXPECT_EQ(Panel::Instance(), nullptr);
}

TEST(SceneInstance, BelongsToTheRunningWorld) {
    engine::World one;
    one.MakeActive();
    Panel& inOne = one.CreateGameObject("Panel").AddComponent<Panel>();
    EXPECT_EQ(Panel::Instance(), &inOne);
    {
        engine::World two;
        two.MakeActive();
        EXPECT_EQ(Panel::Instance(), nullptr) << "not the other world's";
        Panel& inTwo = two.CreateGameObject("Panel").AddComponent<Panel>();
        EXPECT_EQ(Panel::Instance(), &inTwo);
    }
    one.MakeActive();
    EXPECT_EQ(Panel::Instance(), &inOne) << "the freed world's panel is never returned";
}

}  // namespace
