// The ad director as the rest of the game reaches it. The director installs itself when it
// exists; until then (and in tests) the offline behaviour of this base class runs.
#pragma once

#include <functional>
#include <string>

#include "core/ad_types.h"

// The game's door to the ad director: page reports, rate and level-complete offers,
// rewarded videos, sharing and store pages. Until the director installs itself the offline
// behaviour below runs: no offer is due, no video can be shown, the level's own share page
// opens, and store pages are only logged. Pages still reach the analytics, the menu the
// games service's sign-in, the complete page the achievement check, the score the
// leaderboard and a share the social network (ServiceHooks), as the director would pass
// them on.
class AdDirectorHooks {
  public:
    virtual ~AdDirectorHooks() = default;
    virtual void RunActions(PageType page, int level, int score);
    // The rate offer due at a station stop of `level`; `done` runs once: at once when none
    // is due, otherwise when the offer closes.
    virtual void ShowRatePopWithCallback(int level, std::function<void()> done);
    // The offers of a completed level; `done` runs once when they are over.
    virtual void CheckLevelCompleteOffers(int level, std::function<void()> done);
    // A rewarded video worth `reward`; `done(true)` once when it was watched to the end.
    virtual void ShowRewardVideoWithCallback(int reward, RewardType type,
                                             std::function<void(bool watched)> done);
    // The complete page offers sharing; false when the director shows nothing of its own
    // (offline), and the level opens its own share page.
    virtual bool ShowSharePopUp();
    // The completed page invites a rating; false when the level is to open its own rate page.
    virtual bool ShowLevelRatePopUp();
    virtual void ShareLink();
    virtual void OpenStorePage(const std::string& address);
    virtual void OpenMoreGames();
    // The exit button (or back key) on the menu: the director's exit web page where it has
    // one; true when that press is answered and the game's own exit pop-up is not to open.
    virtual bool ShowExitPage() { return false; }
    virtual void SubmitScore(int score);
    // The main menu's achievements and leaderboard buttons.
    virtual void ShowAchievements();
    virtual void ShowLeaderBoards();
    // What the start-up scene waits for before it opens the menu (the first house-ad
    // picture); it waits at most its own limit. Offline nothing is awaited.
    virtual bool AwaitingBeforeMenu() const { return false; }
    // The start-up waits for the player (the first-start welcome page): its time limit does
    // not run meanwhile.
    virtual bool HoldsStartUp() const { return false; }

    static AdDirectorHooks& Current();
    static void Install(AdDirectorHooks* hooks);  // null restores the offline behaviour
};

// The level selection page's return flag: set when a level was completed, cleared when a
// level starts; the page opens on the next level when it is set.
struct LevelSelectionReturn {
    static inline bool FromComplete = false;
};
