// The stored train list: its exact form, and repair of damaged text that never costs the
// player a train.
#include "core/train_list.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Checks the text form of the train list, a "1" or "0" per train joined by '#', and the repair of
// damaged text. ListOf builds a text from a set of owned trains, ParseTrainList turns text into
// entries, and OwnedIn reduces entries to a set again for comparing. Good text must come back
// unrepaired; damaged text must yield 25 entries that parse as good the second time.
constexpr int kTrains = 25;

std::string Joined(const std::vector<std::string>& entries) {
    return JoinTrainList(entries);
}

// The well-formed list of `count` entries with these trains owned.
std::string ListOf(std::set<int> owned, int count = kTrains) {
    // All trains start locked, then the owned ones are overwritten. The index is not checked, so
    // each owned train must be below `count`; owning train 26 takes a list of 27.
    std::vector<std::string> entries(static_cast<std::size_t>(count), "0");
    for (int i : owned) entries[static_cast<std::size_t>(i)] = "1";
    return Joined(entries);
}

std::set<int> OwnedIn(const std::vector<std::string>& entries) {
    std::set<int> owned;
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i] == "1") owned.insert(static_cast<int>(i));
    return owned;
}

TEST(TrainList, FreshListOwnsOnlyTheFirstTrain) {
    const std::string fresh = JoinTrainList(FreshTrainList(kTrains));
    std::string expected = "1";
    // One digit and 24 times "#0" make 1 + 2 * 24 = 49 characters, with train i at position 2 * i.
    for (int i = 1; i < kTrains; ++i) expected += "#0";
    EXPECT_EQ(fresh, expected);
    EXPECT_EQ(fresh.size(), 49u);
    // Trains 0 and 2 owned: "1#0#1" and 22 more "#0".
    EXPECT_EQ(ListOf({0, 2}).substr(0, 6), "1#0#1#");
    EXPECT_EQ(ListOf({0, 2}).size(), 49u);
}

TEST(TrainList, WellFormedListsLoadUnchanged) {
    for (const std::set<int>& owned : std::vector<std::set<int>>{
             {0}, {0, 2}, {0, 7, 24}, {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                                       13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}}) {
        const std::string stored = ListOf(owned);
        const ParsedTrainList parsed = ParseTrainList(stored, kTrains);
        EXPECT_FALSE(parsed.repaired) << stored;
        EXPECT_EQ(Joined(parsed.entries), stored);
    }
}

TEST(TrainList, DamagedTextIsRepairedKeepingEveryOwnedTrain) {
    struct Case {
        const char* what;
        std::string stored;
        std::set<int> owned;  // expected after repair
    };
    const std::string good = ListOf({0, 3, 20});
    std::string midDoubled = good;
    // The search from 10 finds the separator at 11, behind train 5. The empty piece this makes
    // must not push train 20 to 21.
    midDoubled.insert(midDoubled.find('#', 10), "#");
    std::string strayEntry = ListOf({0, 10});
    // Train 5 stands at position 10, so the stray pushes train 10 to place 11. Only dropping the
    // stray, not reading it as a locked train, brings it back to 10.
    strayEntry.insert(10, "x#");  // 26 entries, one unreadable
    std::string withNul = ListOf({0, 4});
    withNul[9] = '\0';  // in place of the separator after train 4
    std::set<int> all;
    for (int i = 0; i < kTrains; ++i) all.insert(i);
    // Hundreds of thousands of surplus entries (a hostile or badly merged file).
    std::string longTail = ListOf({0, 5});
    for (int i = 0; i < 100000; ++i) longTail += "#x#0";
    std::string longOwnedTail = ListOf({0, 5}, 20);
    for (int i = 0; i < 100000; ++i) longOwnedTail += "#0#1";

    // Digits run together are separate entries: "1#01#0#0#1" reads 1, 0, 1, 0, 0, 1 and owns 0, 2
    // and 5. An owned entry past the end takes a locked place inside, so train 26 becomes 24.
    // Train 0 is owned in every result, even from empty text.
    const std::vector<Case> cases = {
        {"empty", "", {0}},
        {"separators only", "#####", {0}},
        {"trailing separator", good + "#", {0, 3, 20}},
        {"leading separator", "#" + good, {0, 3, 20}},
        {"doubled separator", midDoubled, {0, 3, 20}},
        {"whitespace and line ends", " 1 # 0#0#1\r\n#0\t", {0, 3}},
        {"older shorter list", "1#1#0#0#0#0#0#0#0#1", {0, 1, 9}},
        {"one entry", "1", {0}},
        {"lost separators", "1#01#0#0#1", {0, 2, 5}},
        {"other separators", "1,0,1;0|1", {0, 2, 4}},
        {"stray characters in entries", "1#0x#y1#0#1a", {0, 2, 4}},
        {"stray unreadable entry dropped first", strayEntry, {0, 10}},
        {"unreadable entry keeps its place", "1#o#1", {0, 2}},
        {"garbage", "garbage", {0}},
        {"nul byte", withNul, {0, 4}},
        {"surplus locked entries", ListOf({0, 3, 24}, 30), {0, 3, 24}},
        {"owned entry past the end moves into the list", ListOf({0, 26}, 27), {0, 24}},
        {"more owned entries than trains", std::string(60, '1'), all},
        {"first train stored locked", "0#1#" + ListOf({}, 23), {0, 1}},
        {"long tail of strays", longTail, {0, 5}},
        {"long tail of owned entries", longOwnedTail, all},
        {"640,000 owned entries", std::string(640000, '1'), all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParsedTrainList parsed = ParseTrainList(c.stored, kTrains);
        EXPECT_TRUE(parsed.repaired);
        ASSERT_EQ(parsed.entries.size(), static_cast<std::size_t>(kTrains));
        for (const std::string& e : parsed.entries) EXPECT_TRUE(e == "1" || e == "0") << e;
        EXPECT_EQ(OwnedIn(parsed.entries), c.owned);
        // The repaired text is well formed: reading it again changes nothing.
        const ParsedTrainList again = ParseTrainList(Joined(parsed.entries), kTrains);
        EXPECT_FALSE(again.repaired);
        EXPECT_EQ(again.entries, parsed.entries);
    }
}

// Whatever the damage, as long as the text still holds each owned entry's 1 (and at most 25
// entries), the number of owned trains never drops.
TEST(TrainList, RepairNeverLowersTheOwnedCount) {
    const std::string noise = "#x ,\r\n\t#a#";
    unsigned seed = 12345;
    // The fixed seed gives the same 500 texts on each run, so a failing round can be repeated. The
    // arithmetic relies on unsigned wrap-around.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int round = 0; round < 500; ++round) {
        std::set<int> owned{0};
        for (int i = 1; i < kTrains; ++i)
            if (next() % 3 == 0) owned.insert(i);
        std::string text = ListOf(owned);
        // Zero insertions leave the text well formed, so this test checks nothing about
        // `repaired`.
        const int insertions = static_cast<int>(next() % 6);
        for (int k = 0; k < insertions; ++k) {
            const std::size_t at = next() % (text.size() + 1);
            text.insert(at, 1, noise[next() % noise.size()]);
        }
        const ParsedTrainList parsed = ParseTrainList(text, kTrains);
        ASSERT_EQ(parsed.entries.size(), static_cast<std::size_t>(kTrains)) << text;
        // Sizes are compared, not sets, so a train may change its place here but not get lost.
        EXPECT_GE(OwnedIn(parsed.entries).size(), owned.size()) << text;
    }
}

}  // namespace
