// The platform services (social network, games service, analytics, crash reports, reminders)
// as the rest of the game reaches them. The services install themselves when they exist;
// until then (and in tests) every call does nothing.
#pragma once

#include <string>

#include "core/ad_types.h"

class ServiceHooks {
  public:
    virtual ~ServiceHooks() = default;

    // Every page the ad director is told of, for both analytics sinks; only the level start,
    // complete and fail pages make events.
    virtual void SetGameAnalyticsEvent(PageType page, int level, int score) {
        (void)page;
        (void)level;
        (void)score;
    }
    // The welcome page's close-app button.
    virtual void SetCloseAppEvent() {}

    // Games service: the menu's sign-in check (once a run), the level-complete page's
    // achievement check, the wallet as the leaderboard score, and its two screens.
    virtual void CheckAutoSignIn() {}
    virtual void Check_UnlockAchievement(int level) { (void)level; }
    virtual void SubmitScoreToLB(int score) { (void)score; }
    virtual void ShowLeaderBoards() {}
    virtual void ShowAchievements() {}

    // Social network: the login button toggles; a share sends `address` (https only) to the
    // system browser, or the configured address when it is empty.
    virtual void FBLogIn() {}
    virtual void FBShare(const std::string& address) { (void)address; }

    // The reminder that fell due while the game was closed, as a notice over the menu; false
    // when none is due.
    virtual bool ShowDueReminder() { return false; }

    static ServiceHooks& Current();
    static void Install(ServiceHooks* hooks);  // null restores the offline behaviour
};
