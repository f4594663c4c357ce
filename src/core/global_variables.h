// Process-wide game state that travels between scenes. Set once when the process starts and
// never reset by a scene load, so a value written in one scene is still there in the next.
#pragma once

#include <array>
#include <string>

#include "core/game_enums.h"

// One block of five levels that the level selection page can open.
struct LevelUnlockBlock {
    int unlockedCountNow = 0;  // stored unlocked-level count at which the block is offered
    int firstLevel = 0;        // the block opens levels firstLevel .. firstLevel + 4
    int coins = 0;             // price in coins, taken from the wallet
    int stars = 0;             // star total needed instead (not taken)
    bool exists() const { return firstLevel != 0; }
};

class GlobalVariables {
  public:
    GlobalVariables() = delete;

    static inline eGAME_STATE mGameState = eGAME_STATE::InitialDelay;
    static inline eCURRENT_SCENE mCurrentScene = eCURRENT_SCENE::GamePlay;
    static inline e_CAMERA_MODE mCameraMode = e_CAMERA_MODE::FreeHandView;
    static inline e_INSTRUCTION_TRIGGER mInsTrigger = e_INSTRUCTION_TRIGGER::NoTrigger;
    static inline e_INSTRUCTION_STATE mInsState = e_INSTRUCTION_STATE::NoInstruction;
    static inline e_INSTRUCTION_STATE mInsSubState = e_INSTRUCTION_STATE::CameraFreeHandMode;
    static inline std::string sSceneToBeLoaded = "GameUI";

    // Names of the most used preference keys.
    static inline const std::string sSoundsString = "CheckForSounds";
    static inline const std::string unlocktrain3 = "UnlockTrain3";
    static inline const std::string sTotalUnlockedLevels = "UnloackedLevelsCount";

    static inline int iNextLevelToUnlock = 0;
    static inline int iCurrentLevel = 1;  // 1-based
    static constexpr int iTotalLevels = 30;
    static constexpr int iTotalTrainsAvalaiable = 25;
    static inline int i_CurrentTrainSelected = 0;  // 0-based
    static inline int iMenuEnableIndex = 0;
    static inline bool isMultiPlayerMode = false;
    static inline bool isEndlessMode = false;
    static inline bool isSinglePlayerMode = false;

    static inline const std::string sTotalCoinsAvaliable = "sTotalCoinsAvaliable";
    static inline const std::string sTotalStarsGained = "TotalStarsGainedInAllLevels";
    static inline const std::string sStarsGainedInEachLevel = "StarsGainedInEachLevel";  // + n

    static constexpr int iRequiredCoinsForLevel6 = 10000;
    static constexpr int iRequiredCoinsForLevel11 = 25000;
    static constexpr int iRequiredCoinsForLevel16 = 50000;
    static constexpr int iRequiredCoinsForLevel21 = 100000;
    static constexpr int iRequiredCoinsForLevel26 = 150000;
    static constexpr int iRequiredCoinsForLevel31 = 200000;
    static constexpr int iRequiredCoinsForLevel36 = 250000;
    static constexpr int iRequiredCoinsForLevel41 = 300000;
    static constexpr int iRequiredCoinsForLevel46 = 350000;

    static constexpr int iRequiredStarsForLevel6 = 12;
    static constexpr int iRequiredStarsForLevel11 = 23;
    static constexpr int iRequiredStarsForLevel16 = 33;
    static constexpr int iRequiredStarsForLevel21 = 42;
    static constexpr int iRequiredStarsForLevel26 = 52;
    static constexpr int iRequiredStarsForLevel31 = 65;
    static constexpr int iRequiredStarsForLevel36 = 73;
    static constexpr int iRequiredStarsForLevel41 = 82;
    static constexpr int iRequiredStarsForLevel46 = 92;

    static inline const std::string _sRatingString = "DoneWithRating";
    static inline const std::string _sRatingCancel = "CanclRatingForCurrentGame";

    // Every block in order. Counts 30 and up offer blocks past the last career level; the
    // level selection page decides whether to show them.
    static constexpr std::array<LevelUnlockBlock, 9> kLevelUnlockTable{{
        {5, 6, iRequiredCoinsForLevel6, iRequiredStarsForLevel6},
        {10, 11, iRequiredCoinsForLevel11, iRequiredStarsForLevel11},
        {15, 16, iRequiredCoinsForLevel16, iRequiredStarsForLevel16},
        {20, 21, iRequiredCoinsForLevel21, iRequiredStarsForLevel21},
        {25, 26, iRequiredCoinsForLevel26, iRequiredStarsForLevel26},
        {30, 31, iRequiredCoinsForLevel31, iRequiredStarsForLevel31},
        {35, 36, iRequiredCoinsForLevel36, iRequiredStarsForLevel36},
        {40, 41, iRequiredCoinsForLevel41, iRequiredStarsForLevel41},
        {45, 46, iRequiredCoinsForLevel46, iRequiredStarsForLevel46},
    }};

    // The block offered at this unlocked-level count; an empty block (price 0) for any count
    // that is not in the table.
    static constexpr LevelUnlockBlock UnlockBlockFor(int unlockedCount) {
        for (const LevelUnlockBlock& b : kLevelUnlockTable)
            if (b.unlockedCountNow == unlockedCount) return b;
        return LevelUnlockBlock{unlockedCount, 0, 0, 0};
    }

    // Puts every mutable member back to its start value. Game code never calls this (the
    // state lives as long as the process); tests use it to start from a known state.
    static void RestoreStartValues();
};
