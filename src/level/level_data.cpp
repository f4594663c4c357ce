/*
 * Turns a level's authored numbers into its coin rewards and star thresholds, and names the fields
 * through which authored data fills the level records. When LevelData wakes, the first LevelInfo
 * goes through CalculateLevelRewards and the six results are stored; the two lookup methods then
 * pick one by star count. Those lookups give 0 until that has happened.
 */
#include "level/level_data.h"

#include <cmath>

#include "platform/log.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(LevelData, "LevelData");
ENGINE_REGISTER_COMPONENT(LevelManager, "LevelManager");
ENGINE_REGISTER_COMPONENT(TrainStationTransform, "TrainStationTransform");

namespace {

// Rounded up from a single-precision product, so the rewards match the authored tables.
int CeilOfShare(int value, float share) {
    // Keeping the product in a float matters: 100 * 0.85f rounds to exactly 85, so the ceiling is
    // 85. In double precision the same product lies just above 85 and would become 86.
    const float product = static_cast<float>(value) * share;
    return static_cast<int>(std::ceil(product));
}

}  // namespace

// The first argument scales the coins and the second the points; both are ints, so swapped
// arguments still compile. A maxRewards of 250 gives 125, 213 (from 212.5) and 250 coins.
LevelRewards CalculateLevelRewards(int maxRewards, int minRewards) {
    LevelRewards r;
    r.coins1 = CeilOfShare(maxRewards, 0.5f);
    r.coins2 = CeilOfShare(maxRewards, 0.85f);
    r.coins3 = maxRewards;
    r.points1 = CeilOfShare(minRewards, 0.5f);
    r.points2 = CeilOfShare(minRewards, 0.85f);
    r.points3 = minRewards;
    return r;
}

// ---------------------------------------------------------------- LevelData

void LevelInfo::Describe(engine::Fields<LevelInfo>& f) {
    f("_LevelNo", &LevelInfo::_LevelNo);
    f("_LevelSec", &LevelInfo::_LevelSec);
    f("_LevelStop", &LevelInfo::_LevelStop);
    f("_LevelMinRewards", &LevelInfo::_LevelMinRewards);
    f("_LevelMaxRewards", &LevelInfo::_LevelMaxRewards);
}

void LevelData::Describe(engine::Fields<LevelData>& f) {
    f("_levelInfo", &LevelData::_levelInfo);
}

void LevelData::Awake() {
    CalculateRewardsForLevel();
}

void LevelData::CalculateRewardsForLevel() {
    const LevelInfo* info = levelInfo();
    if (!info) {
        // A level without its numbers cannot be played; say so instead of reading past the end.
        engine::Log().error("'{}' has no level info; rewards and thresholds stay 0",
                            gameObject().path());
    }
    // Without info the zeroed struct is stored, so a repeated call also clears figures left from
    // an earlier one.
    const LevelRewards r =
        info ? CalculateLevelRewards(info->_LevelMaxRewards, info->_LevelMinRewards)
             : LevelRewards{};
    mi_CoinReward1 = r.coins1;
    mi_CoinReward2 = r.coins2;
    mi_CoinReward3 = r.coins3;
    mi_XPRequired1 = r.points1;
    mi_XPRequired2 = r.points2;
    mi_XPRequired3 = r.points3;
}

int LevelData::CoinRewardFor(int stars) const {
    switch (stars) {
        case 1:
            return mi_CoinReward1;
        case 2:
            return mi_CoinReward2;
        case 3:
            return mi_CoinReward3;
        default:
            return 0;
    }
}

int LevelData::XPRequiredFor(int stars) const {
    switch (stars) {
        case 1:
            return mi_XPRequired1;
        case 2:
            return mi_XPRequired2;
        case 3:
            return mi_XPRequired3;
        default:
            // As a threshold, 0 is met by any score that is not negative, so callers have to keep
            // stars within 1 to 3.
            return 0;
    }
}

// ---------------------------------------------------------------- LevelManager and records

void StationCharacterInfo::Describe(engine::Fields<StationCharacterInfo>& f) {
    f("_characterInStation", &StationCharacterInfo::_characterInStation);
    f("_StationTrigger", &StationCharacterInfo::_StationTrigger);
    f("_StationStopPoint", &StationCharacterInfo::_StationStopPoint);
    f("_StationRoadBlocker", &StationCharacterInfo::_StationRoadBlocker);
}

// The side flag has another key here than in LeaveCharacters, which uses isLeftSide, so entries
// cannot be copied between the two lists unchanged.
void StationCharacter::Describe(engine::Fields<StationCharacter>& f) {
    f("_Character", &StationCharacter::_Character);
    f("isStationObjectOnLeftSide", &StationCharacter::isStationObjectOnLeftSide);
}

void LeaveCharacters::Describe(engine::Fields<LeaveCharacters>& f) {
    f("_Character", &LeaveCharacters::_Character);
    f("isLeftSide", &LeaveCharacters::isLeftSide);
    f("_EndPoint", &LeaveCharacters::_EndPoint);
}

void LevelManager::Describe(engine::Fields<LevelManager>& f) {
    f("_stationCharacterInfo", &LevelManager::_stationCharacterInfo);
    f("_scrTrackChange", &LevelManager::_scrTrackChange);
    f("_characterInStation", &LevelManager::_characterInStation);
    f("_Characters", &LevelManager::_Characters);
}

void TrainStationTransform::Describe(engine::Fields<TrainStationTransform>& f) {
    f("_stationTransform", &TrainStationTransform::_stationTransform);
}

void UIObject::Describe(engine::Fields<UIObject>& f) {
    f("objectName", &UIObject::objectName);
    f("ID", &UIObject::ID);
    f("_object", &UIObject::_object);
}

void EnvironmentInfo::Describe(engine::Fields<EnvironmentInfo>& f) {
    f("environmentObject", &EnvironmentInfo::environmentObject);
    f("particleEffect", &EnvironmentInfo::particleEffect);
    f("skyBox", &EnvironmentInfo::skyBox);
}
