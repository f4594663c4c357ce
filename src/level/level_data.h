// Authored records of a career level scene: its number, time limit, stops and reward scales,
// the passengers at each station and the junctions in route order, plus the small records that
// trains, track patterns and front-end pages keep in arrays. References to scene objects are
// non-owning; scene and route files author them as object paths.
#pragma once

#include <string>
#include <vector>

#include "platform/instance.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "traffic/route_records.h"

// One level's numbers.
struct LevelInfo {
    int _LevelNo = 0;
    int _LevelSec = 0;         // time limit in seconds
    int _LevelStop = 0;        // intermediate stations still to serve; counted down while playing
    int _LevelMinRewards = 0;  // points for 3 stars; the 1- and 2-star thresholds follow from it
    int _LevelMaxRewards = 0;  // coins for 3 stars; the 1- and 2-star rewards follow from it

    static void Describe(engine::Fields<LevelInfo>& f);
};

// The level's numbers and the rewards and star thresholds derived from them. The level
// controller finds it on the scene object called "LevelData".
class LevelData : public engine::Component, public engine::SceneInstance<LevelData> {
  public:
    std::vector<LevelInfo> _levelInfo;  // only the first entry is used
    int mi_CoinReward1 = 0;
    int mi_CoinReward2 = 0;
    int mi_CoinReward3 = 0;
    int mi_XPRequired1 = 0;
    int mi_XPRequired2 = 0;
    int mi_XPRequired3 = 0;

    static void Describe(engine::Fields<LevelData>& f);

    // The scene's level data (cached; searched for when none is cached), or null.

    // Fills the six rewards and thresholds from the first LevelInfo (all 0 when there is
    // none). Runs when the component wakes, before any level controller reads them.
    void CalculateRewardsForLevel();

    // The first LevelInfo, or null when none was authored.
    LevelInfo* levelInfo() { return _levelInfo.empty() ? nullptr : &_levelInfo.front(); }
    // Coins paid for a result of `stars` (1 to 3); 0 otherwise.
    int CoinRewardFor(int stars) const;
    // Points needed for `stars` (1 to 3); 0 otherwise.
    int XPRequiredFor(int stars) const;

    void Awake() override;

  private:
};

// The level's rewards, as pure figures: 3-star values and the 1- and 2-star values derived
// by rounding up half and 85 % of them (single-precision products).
struct LevelRewards {
    int coins1 = 0, coins2 = 0, coins3 = 0;
    int points1 = 0, points2 = 0, points3 = 0;
};
LevelRewards CalculateLevelRewards(int maxRewards, int minRewards);

// One intermediate station, in the order the train reaches it.
struct StationCharacterInfo {
    std::vector<CharacterInfo> _characterInStation;  // board when the train stops
    engine::GameObject* _StationTrigger = nullptr;   // the station's stop zone
    engine::GameObject* _StationStopPoint = nullptr;
    engine::GameObject* _StationRoadBlocker = nullptr;

    static void Describe(engine::Fields<StationCharacterInfo>& f);
};

// A passenger waiting at the first station.
struct StationCharacter {
    engine::GameObject* _Character = nullptr;
    bool isStationObjectOnLeftSide = false;  // boards through the left-side door points

    static void Describe(engine::Fields<StationCharacter>& f);
};

// A passenger leaving at the last station.
struct LeaveCharacters {
    engine::GameObject* _Character = nullptr;  // template; a copy appears at a door point
    bool isLeftSide = false;  // the left-side door point of the same index as this entry
    engine::GameObject* _EndPoint = nullptr;

    static void Describe(engine::Fields<LeaveCharacters>& f);
};

// The passengers and junctions of a level.
class LevelManager : public engine::Component, public engine::SceneInstance<LevelManager> {
  public:
    std::vector<StationCharacterInfo> _stationCharacterInfo;  // by the controller's station count
    std::vector<TrackInfo> _scrTrackChange;                   // by the controller's junction count
    std::vector<StationCharacter> _characterInStation;        // waiting at the first station
    std::vector<LeaveCharacters> _Characters;                 // leaving at the last station

    static void Describe(engine::Fields<LevelManager>& f);

    // The scene's level manager (cached; searched for when none is cached), or null.

  private:
};

// On a left or right station zone: the station's reference point, handed to the level
// controller as its current target.
class TrainStationTransform : public engine::Component {
  public:
    engine::Transform* _stationTransform = nullptr;

    static void Describe(engine::Fields<TrainStationTransform>& f);
};

// ----- front-end page records

// One page; the page switcher shows exactly the pages whose ID is the requested number.
struct UIObject {
    std::string objectName;
    int ID = 0;
    engine::GameObject* _object = nullptr;

    static void Describe(engine::Fields<UIObject>& f);
};

// One look of the menu scene.
struct EnvironmentInfo {
    engine::GameObject* environmentObject = nullptr;
    engine::GameObject* particleEffect = nullptr;
    std::string skyBox;  // name of the sky material

    static void Describe(engine::Fields<EnvironmentInfo>& f);
};
