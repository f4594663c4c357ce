// Every preference key of the game with its type and the value a reader gets before the key
// was ever written. Read and write through these so a key's name and default live in one place:
//   PrefKeys::sTotalCoinsAvaliable.Get();  PrefKeys::IsRated.SetFlag(true);
#pragma once

#include <climits>
#include <string>

#include "core/player_prefs.h"

// An integer key. One-time markers are integers set to 1 and never cleared. A stored value
// outside [min, max] (a damaged or hand-edited file) reads as the nearest bound; the repair is
// logged and stored.
struct IntPref {
    std::string key;
    int absent = 0;
    int min = INT_MIN;
    int max = INT_MAX;

    int Get() const;
    bool Set(int value) const;
    bool Exists() const;
    // The same inside a transaction of PlayerPrefs::Update.
    int Get(const PlayerPrefs::Transaction& tx) const;
    void Set(PlayerPrefs::Transaction& tx, int value) const;
    // Adds within [min, max], as one transaction.
    bool Add(long long delta) const;
};

// A string key; flags are stored as "true" / "false".
struct StringPref {
    std::string key;
    std::string absent;

    std::string Get() const;
    bool Set(const std::string& value) const;
    bool Exists() const;
    bool IsTrue() const { return Get() == "true"; }
    bool SetFlag(bool on) const { return Set(on ? "true" : "false"); }
    // The same inside a transaction of PlayerPrefs::Update.
    std::string Get(const PlayerPrefs::Transaction& tx) const { return tx.GetString(key, absent); }
    void Set(PlayerPrefs::Transaction& tx, const std::string& value) const {
        tx.SetString(key, value);
    }
};

namespace PrefKeys {

// ----- progress, wallet and trains
inline const IntPref sTotalCoinsAvaliable{"sTotalCoinsAvaliable", 0, 0};  // the coin wallet
// Highest level the player may start; the level selection page stores 1 on its first visit.
inline const IntPref UnloackedLevelsCount{"UnloackedLevelsCount", 0, 0, 30};
inline const IntPref CurrentLevel_Playerpref{"CurrentLevel_Playerpref", 0, 0, 30};
inline const IntPref TotalStarsGainedInAllLevels{"TotalStarsGainedInAllLevels", 0, 0, 90};
// Train ownership list, "1"/"0" entries joined by "#"; created by the train store at start-up.
inline const StringPref TRAINS{"TRAINS", ""};
inline const StringPref UnlockTrain3{"UnlockTrain3", "false"};
// Rewarded videos still to watch before the train tied to each counter opens.
inline const IntPref videosWatched{"videosWatched", 5, 0};
inline const IntPref videosWatched2{"videosWatched2", 7, 0};
inline const IntPref videosWatched3{"videosWatched3", 10, 0};
inline const IntPref bestDistance{"bestDistance", 0, 0};
// First-start marker: 0 on a first start, -1 once the first-start defaults are stored.
inline const IntPref PlayerPref{"PlayerPref", 0};
inline const IntPref TutorialComplete{"TutorialComplete", 0};
inline const IntPref Kivra_TutorialDone{"Kivra_TutorialDone", 0};
// Sound switch: 1 means sound off, any other value on.
inline const IntPref CheckForSounds{"CheckForSounds", 0};

// Best star count (0 to 3) of level n; two separate records of the same count.
IntPref StarsGainedInEachLevel(int level);
IntPref Kivra_StarLevel(int level);

// ----- ratings, sharing and engagement
inline const IntPref DoneWithRating{"DoneWithRating", 0};
inline const IntPref CanclRatingForCurrentGame{"CanclRatingForCurrentGame", 0};
inline const StringPref IsRated{"IsRated", "false"};
inline const StringPref IsFBShared{"IsFBShared", "false"};
inline const StringPref IsGotWelcomeGift{"IsGotWelcomeGift", "false"};
inline const IntPref Watchvideoupgradepopup{"Watchvideoupgradepopup", 0};
// On first display set to a random whole number from 103 to 199.
inline const IntPref FBLikeCount{"FBLikeCount", 103};
inline const IntPref FBlikeEvent{"FBlikeEvent", 0};  // marker
inline const IntPref ThisPageNavCount{"ThisPageNavCount", 0};
inline const StringPref FacebookUsed{"FacebookUsed", ""};
inline const StringPref TwitterUsed{"TwitterUsed", ""};
inline const StringPref YoutubeUsed{"YoutubeUsed", ""};
inline const StringPref InstagramUsed{"InstagramUsed", ""};
inline const IntPref SessionCount{"SessionCount", 0, 0};
// Next social network the follow panel offers (0 to 3; other values count as 0).
inline const IntPref ScocialBtnType{"ScocialBtnType", 0};
// Next look of the daily-reward pop-up; index of the more-games tile shown last.
inline const IntPref Dailyrewardpopup{"Dailyrewardpopup", 0};
inline const IntPref LastShownMGIndex{"LastShownMGIndex", -1};
// One-time markers of the engagement event of a page.
inline const IntPref MenuEvent{"MenuEvent", 0};
inline const IntPref LevelSelectionEvent{"LevelSelectionEvent", 0};
inline const IntPref UpgradeEvent{"UpgradeEvent", 0};
inline const IntPref StartEvent{"StartEvent", 0};
inline const IntPref CompleteEvent{"CompleteEvent", 0};
inline const IntPref FailEvent{"FailEvent", 0};
inline const IntPref Admob_Reward{"Admob_Reward", 0};  // marker: first rewarded video
inline const StringPref IsGoogleAuthenticate{"IsGoogleAuthenticate", "false"};
inline const IntPref Notificationtimerindex{"Notificationtimerindex", 0};
inline const IntPref Stopnotification{"Stopnotification", 0};

// ----- display (this port's own settings)
// Most frames a second in a window; 0 uncapped; -1: 60 when vsync cannot be had.
inline const IntPref MaxFps{"MaxFps", -1};
inline const IntPref VSync{"VSync", 1};  // 1: wait for the display's refresh
// 1: on software GL in a window, show each frame a frame later so the driver rasters it while
// the next is prepared (more frames on a slow machine; one frame more of delay, about 20 MB).
inline const IntPref FrameLater{"FrameLater", 0};

// One-time markers of the per-level engagement events: n + "_Start", "_Complete", "_Fail".
IntPref LevelStartEvent(int level);
IntPref LevelCompleteEvent(int level);
IntPref LevelFailEvent(int level);
// Marker of the first interstitial shown on a page: "Admob_Normal_" + page name.
IntPref Admob_Normal(const std::string& pageName);
// Markers of the level-start and level-complete analytics events: "Level" + n, "LC" + n.
IntPref LevelStarted(int level);
IntPref LC(int level);

}  // namespace PrefKeys

// The star total, recomputed (never incremented): the best counts of levels 1 to 30 summed.
int SumOfBestStars();
int SumOfBestStars(const PlayerPrefs::Transaction& tx);
