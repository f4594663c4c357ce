// Level records: rewards and star thresholds from the level's scales, and every record read
// from a scene file the way level scenes author them.
#include "level/level_data.h"
#include "train/train_movement_script.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/scene.h"
#include "platform/world.h"

namespace {

using engine::GameObject;

// Holds the records that live inside other components (trains, track patterns, pages).
struct RecordProbe : engine::Component {
    std::vector<Doors> doors;
    std::vector<StationInfo> stations;
    std::vector<RoadCrossingInfo> roads;
    std::vector<CrowdCrossingInfo> crowds;
    std::vector<UIObject> pages;
    std::vector<EnvironmentInfo> looks;
    // Ties each list to the key under which a scene file writes it, so that loading a scene fills
    // the probe through the same reader as the real components.
    static void Describe(engine::Fields<RecordProbe>& f) {
        f("doors", &RecordProbe::doors);
        f("stations", &RecordProbe::stations);
        f("roads", &RecordProbe::roads);
        f("crowds", &RecordProbe::crowds);
        f("pages", &RecordProbe::pages);
        f("looks", &RecordProbe::looks);
    }
};
// The registered name is what lets a scene file put the probe on an object. The object called
// Pieces carries it.
ENGINE_REGISTER_COMPONENT(RecordProbe, "RecordProbe");

TEST(LevelRewards, CoinsAndStarThresholdsFollowTheScales) {
    struct Case {
        int max, min;
        LevelRewards expected;  // coins 1..3, points 1..3
    };
    // The figures are 50, 85 and 100 percent, rounded up, of the max scale for coins and of the
    // min scale for points. For 7 and 3 that is 3.5, 5.95 and 7, giving 4, 6 and 7, then 1.5, 2.55
    // and 3, giving 2, 3 and 3. Exact shares need their own row because a floating-point product a
    // hair above 85 would round up to 86.
    const std::vector<Case> cases = {
        {3000, 1000, {1500, 2550, 3000, 500, 850, 1000}},
        {1, 1, {1, 1, 1, 1, 1, 1}},
        {101, 101, {51, 86, 101, 51, 86, 101}},  // fractions round up
        {100, 20, {50, 85, 100, 10, 17, 20}},    // exact shares stay exact
        {7, 3, {4, 6, 7, 2, 3, 3}},
        {0, 0, {0, 0, 0, 0, 0, 0}},
        {1000000, 999999, {500000, 850000, 1000000, 500000, 850000, 999999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "max " << c.max << " min " << c.min);
        const LevelRewards r = CalculateLevelRewards(c.max, c.min);
        EXPECT_EQ(r.coins1, c.expected.coins1);
        EXPECT_EQ(r.coins2, c.expected.coins2);
        EXPECT_EQ(r.coins3, c.expected.coins3);
        EXPECT_EQ(r.points1, c.expected.points1);
        EXPECT_EQ(r.points2, c.expected.points2);
        EXPECT_EQ(r.points3, c.expected.points3);

        // The component fills the same figures when it wakes, from its first level info only.
        engine::World world;
        // Building inside this bracket holds back the wake until ActivateBuiltTree, so the level
        // infos are in place when the component works out its rewards. Added to a running world it
        // would wake with an empty list.
        world.BeginBuild(world.currentSceneId());
        GameObject& object = world.CreateGameObject("LevelData");
        LevelData& data = object.AddComponent<LevelData>();
        // The record lists min before max, the other way round from the arguments of
        // CalculateLevelRewards. The second record is a decoy whose scales of 5 must not show up
        // in the figures.
        data._levelInfo = {{1, 60, 0, c.min, c.max}, {2, 60, 0, 5, 5}};
        world.EndBuild();
        world.ActivateBuiltTree(object);
        // Asks for 0 to 4 stars, one step past the valid range at both ends. Zero and four stars
        // must give 0 for coins and for points.
        const std::vector<int> byStars = {data.CoinRewardFor(0), data.CoinRewardFor(1),
                                          data.CoinRewardFor(2), data.CoinRewardFor(3),
                                          data.CoinRewardFor(4), data.XPRequiredFor(0),
                                          data.XPRequiredFor(1), data.XPRequiredFor(2),
                                          data.XPRequiredFor(3), data.XPRequiredFor(4)};
        EXPECT_EQ(byStars, (std::vector<int>{0, r.coins1, r.coins2, r.coins3, 0, 0, r.points1,
                                             r.points2, r.points3, 0}));
    }
}

TEST(LevelRewards, LevelWithoutInfoKeepsZerosInsteadOfFailing) {
    engine::World world;
    // The component wakes here with no records at all. levelInfo() then returns null, so a caller
    // has to check it before reading.
    LevelData& data = world.CreateGameObject("LevelData").AddComponent<LevelData>();
    EXPECT_EQ(data.levelInfo(), nullptr);
    EXPECT_EQ(data.mi_CoinReward3, 0);
    EXPECT_EQ(data.mi_XPRequired1, 0);
}

// Loads a scene file that holds one of each authored record. The tests compare the loaded
// references with objects looked up by path.
class LevelScene : public ::testing::Test {
  protected:
    void SetUp() override {
        world.MakeActive();
        world.scenes().SetContentDir(PR_TEST_FIXTURES);
        world.scenes().SetBuildList({"LevelRecords"});
        std::string error;
        // A fatal failure in SetUp makes the framework skip the test body, so the tests need not
        // check the load again.
        ASSERT_TRUE(world.scenes().LoadSceneNow("LevelRecords", &error)) << error;
    }
    // Looks up by path because a child's name says nothing about its station: Station1/Trigger is
    // the Trigger under Station1.
    GameObject* At(const char* path) { return world.FindByPath(path); }
    engine::World world;
};

TEST_F(LevelScene, LevelDataIsReadAndRewardsAreReadyAtStart) {
    LevelData* data = LevelData::Instance();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(&data->gameObject(), world.Find("LevelData"));
    ASSERT_EQ(data->_levelInfo.size(), 2u);
    const LevelInfo& info = *data->levelInfo();
    EXPECT_EQ(info._LevelNo, 4);
    EXPECT_EQ(info._LevelSec, 240);
    EXPECT_EQ(info._LevelStop, 2);
    EXPECT_EQ(info._LevelMinRewards, 1000);
    EXPECT_EQ(info._LevelMaxRewards, 3000);
    // Half of 1000 points and 85 percent of 3000 coins. Nothing here calls the calculation, so the
    // figures must have been filled while the scene was loading.
    EXPECT_EQ(data->mi_CoinReward2, 2550);
    EXPECT_EQ(data->mi_XPRequired1, 500);

    // Gone with its scene: Instance finds nothing rather than the old one.
    world.DestroySceneObjects();
    // The data pointer and the info reference taken above are dangling by now, so only the lookups
    // are tested.
    EXPECT_EQ(LevelData::Instance(), nullptr);
    EXPECT_EQ(LevelManager::Instance(), nullptr);
}

TEST_F(LevelScene, PassengersStationsAndJunctionsPointAtSceneObjects) {
    LevelManager* lm = LevelManager::Instance();
    ASSERT_NE(lm, nullptr);
    ASSERT_EQ(lm->_stationCharacterInfo.size(), 1u);
    const StationCharacterInfo& s = lm->_stationCharacterInfo[0];
    ASSERT_EQ(s._characterInStation.size(), 2u);
    EXPECT_EQ(s._characterInStation[0]._Character, At("Station1/Man"));
    // The start position is authored as plain numbers, while the character beside it is a
    // reference to an object in the scene.
    EXPECT_EQ(s._characterInStation[0]._InitialPosition, engine::Vec3(1, 0, 2));
    EXPECT_EQ(s._characterInStation[1]._Character, At("Station1/Woman"));
    EXPECT_EQ(s._StationTrigger, At("Station1/Trigger"));
    EXPECT_EQ(s._StationStopPoint, At("Station1/StopPoint"));
    EXPECT_EQ(s._StationRoadBlocker, At("Station1/Blocker"));

    ASSERT_EQ(lm->_scrTrackChange.size(), 1u);
    EXPECT_EQ(lm->_scrTrackChange[0].trackChanger, At("Junction1"));
    EXPECT_EQ(lm->_scrTrackChange[0].startCollider, At("Junction1/Entry"));

    ASSERT_EQ(lm->_characterInStation.size(), 2u);
    EXPECT_EQ(lm->_characterInStation[0]._Character, At("FirstStation/Boy"));
    // One character is on the left and one is not, so a flag that was never read from the file
    // would fail one of the two checks.
    EXPECT_TRUE(lm->_characterInStation[0].isStationObjectOnLeftSide);
    EXPECT_FALSE(lm->_characterInStation[1].isStationObjectOnLeftSide);

    ASSERT_EQ(lm->_Characters.size(), 1u);
    EXPECT_EQ(lm->_Characters[0]._Character, At("LastStation/Walker"));
    EXPECT_TRUE(lm->_Characters[0].isLeftSide);
    EXPECT_EQ(lm->_Characters[0]._EndPoint, At("LastStation/Exit"));

    auto* zone = world.Find("LeftStationZone")->GetComponent<TrainStationTransform>();
    ASSERT_NE(zone, nullptr);
    // This field holds a transform, so the reference in the file has to resolve to that part of
    // the object and not to the object itself.
    EXPECT_EQ(zone->_stationTransform, &At("FirstStation")->transform());
}

TEST_F(LevelScene, RecordsKeptByTrainsPatternsAndPagesAreAuthorable) {
    auto* p = world.Find("Pieces")->GetComponent<RecordProbe>();
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->doors.size(), 1u);
    // The four door wings are four different objects, so two fields swapped in the reader would
    // show up here.
    EXPECT_EQ(p->doors[0]._DoorLF, At("Train/LF"));
    EXPECT_EQ(p->doors[0]._DoorLB, At("Train/LB"));
    EXPECT_EQ(p->doors[0]._DoorRF, At("Train/RF"));
    EXPECT_EQ(p->doors[0]._DoorRB, At("Train/RB"));
    EXPECT_EQ(p->stations[0]._StationTrigger, At("Station1/Trigger"));
    EXPECT_EQ(p->stations[0]._StationStopPoint, At("Station1/StopPoint"));
    EXPECT_EQ(p->stations[0]._StationRoadBlocker, At("Station1/Blocker"));
    EXPECT_EQ(p->roads[0].hornCollider, At("Junction1/Entry"));
    EXPECT_EQ(p->roads[0].onTrigger, At("Junction1"));
    EXPECT_EQ(p->crowds[0].hornCollider, At("Station1/Trigger"));
    EXPECT_EQ(p->pages[0].objectName, "Menu");
    EXPECT_EQ(p->pages[0].ID, 2);
    EXPECT_EQ(p->pages[0]._object, At("FirstStation"));
    EXPECT_EQ(p->looks[0].environmentObject, At("LastStation"));
    EXPECT_EQ(p->looks[0].particleEffect, At("LastStation/Exit"));
    // The sky is kept as a name, unlike the object references beside it.
    EXPECT_EQ(p->looks[0].skyBox, "SunsetSky");
}

}  // namespace
