// The preference facade writes through to the running world's store, and keeps working in
// memory when there is none.
#include "core/player_prefs.h"

#include <gtest/gtest.h>

#include "platform/world.h"
#include "prefs_world.h"

namespace {

// Checks both directions: what the facade writes is visible in the store, and what is written to
// the store directly is visible through the facade, so no separate copy can go stale.
TEST(PlayerPrefsFacade, WritesThroughToTheStore) {
    PrefsWorld prefs;
    EXPECT_TRUE(PlayerPrefs::SetInt("coins", 12));
    EXPECT_TRUE(PlayerPrefs::SetFloat("volume", 0.25f));
    EXPECT_TRUE(PlayerPrefs::SetString("name", "Ana"));
    EXPECT_EQ(prefs.store().GetInt("coins"), 12);
    EXPECT_FLOAT_EQ(prefs.store().GetFloat("volume"), 0.25f);
    EXPECT_EQ(prefs.store().GetString("name"), "Ana");

    prefs.store().SetInt("written-elsewhere", 5);
    EXPECT_EQ(PlayerPrefs::GetInt("written-elsewhere"), 5);
    // The key holds text, so the integer read returns its fallback of -3.
    EXPECT_EQ(PlayerPrefs::GetInt("name", -3), -3) << "another type reads as the default";
    EXPECT_EQ(PlayerPrefs::GetString("missing", "dflt"), "dflt");
    EXPECT_TRUE(PlayerPrefs::HasKey("coins"));
    EXPECT_TRUE(PlayerPrefs::DeleteKey("coins"));
    EXPECT_FALSE(prefs.store().HasKey("coins"));

    prefs.Restart();
    EXPECT_EQ(PlayerPrefs::GetString("name"), "Ana");
}

TEST(PlayerPrefsFacade, WithoutAStoreValuesLastForTheSession) {
    // The fallback is reached only without an active world, so one left over from another test
    // would make the rest meaningless.
    ASSERT_EQ(engine::World::Active(), nullptr);
    EXPECT_EQ(PlayerPrefs::Store(), nullptr);
    // The setters return false because nothing reaches a file, yet the value can be read back.
    // Callers must not take false to mean that the value was dropped.
    EXPECT_FALSE(PlayerPrefs::SetInt("mem.coins", 40)) << "not durable";
    EXPECT_FALSE(PlayerPrefs::SetString("mem.flag", "true"));
    EXPECT_FALSE(PlayerPrefs::SetFloat("mem.volume", 0.5f));
    EXPECT_EQ(PlayerPrefs::GetInt("mem.coins"), 40);
    EXPECT_EQ(PlayerPrefs::GetString("mem.flag"), "true");
    EXPECT_FLOAT_EQ(PlayerPrefs::GetFloat("mem.volume"), 0.5f);
    // The rule about types holds in memory too: text read as an integer gives the fallback.
    EXPECT_EQ(PlayerPrefs::GetInt("mem.flag", 7), 7);
    EXPECT_EQ(PlayerPrefs::GetInt("mem.absent", 9), 9);
    EXPECT_TRUE(PlayerPrefs::HasKey("mem.coins"));
    PlayerPrefs::DeleteKey("mem.coins");
    EXPECT_FALSE(PlayerPrefs::HasKey("mem.coins"));

    // A world without a store falls back too.
    engine::World bare;
    // The world is active but was given no preference store, so the facade returns to the values
    // kept in memory above.
    bare.MakeActive();
    EXPECT_EQ(PlayerPrefs::GetString("mem.flag"), "true");
}

}  // namespace
