// The start-up's splash on the real start-up scene: the title card on black fades in and out
// over the start-up's wait, waits for nothing (the menu comes by its own rules), ends with the
// start-up scene, and a run that draws nothing builds nothing for it.
#include "director_world.h"
#include "frontend/splash_video.h"
#include "platform/ui.h"

TEST_F(Director, TheSplashFadesTheTitleCardInAndOutAndNeverHoldsTheMenuBack) {
    struct Case {
        const char* what;
        const char* base;  // server folder; empty: offline
        bool draws;        // a run with a screen
        double menuBy;     // game seconds
        bool seen;         // the clip is still up after the first frame
    };
    const Case cases[] = {
        {"offline: the menu at once, the splash goes with the start-up", "", true, 0.1, false},
        {"a stalled server: the clip ends by itself before the menu", "stall/", true, 8.1, true},
        {"headless: nothing is built", "stall/", false, 8.1, false},
    };
    for (const Case& c : cases) {
        ReturningPlayer();
        AdSettings::configUrl = *c.base ? server.Url(c.base) : "";
        Launch([&] { world->Get<engine::UISystem>()->layoutAfterUpdate = c.draws; });
        double menu = -1, ended = -1;
        float brightest = 0;
        bool everShown = false;
        for (int frame = 0; frame < 60 * 10 && menu < 0; ++frame) {
            Frame();
            const double t = world->time().time;
            if (SplashCard* card = SplashCard::current) {
                everShown = true;
                brightest = std::max(brightest, card->_Card->alpha);
                if (t < 0.3) {
                    EXPECT_LT(card->_Card->alpha, 0.6f) << c.what << ": fades in";
                }
            } else if (everShown && ended < 0) {
                ended = t;
            }
            if (world->scenes().activeScene() == "GameUI") menu = t;
        }
        EXPECT_GE(menu, c.menuBy - 0.3) << c.what;
        EXPECT_LE(menu, c.menuBy) << c.what;
        EXPECT_EQ(everShown, c.seen) << c.what;
        EXPECT_EQ(SplashCard::current, nullptr) << c.what << ": gone with the start-up";
        if (c.seen) {
            EXPECT_NEAR(ended, 3.0, 0.1) << c.what;
            EXPECT_FLOAT_EQ(brightest, 1.0f) << c.what << ": the card was fully in";
        }
        world.reset();
        std::filesystem::remove(prefsFile);
    }
}
