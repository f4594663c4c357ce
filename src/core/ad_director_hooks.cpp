/*
 * Answers the game's advertising, rating and sharing calls when no director is installed. Callers
 * go through Current, which returns the installed object or the built-in fallback. The fallback
 * forwards reports, scores and sharing to ServiceHooks and completes offers at once, so no caller
 * is left waiting.
 */
#include "core/ad_director_hooks.h"

#include "core/service_hooks.h"
#include "platform/log.h"

namespace {
AdDirectorHooks gNoAds;
// This pointer is never null, which is why Current can return a reference without a check.
AdDirectorHooks* gAds = &gNoAds;
}  // namespace

AdDirectorHooks& AdDirectorHooks::Current() {
    return *gAds;
}
void AdDirectorHooks::Install(AdDirectorHooks* hooks) {
    // Only the pointer is kept: the caller still owns the object and must install null or another
    // one before destroying it.
    gAds = hooks ? hooks : &gNoAds;
}

// ----- offline: nothing is due, no video can be shown, the level's own pages open

void AdDirectorHooks::RunActions(PageType page, int level, int score) {
    // As the director does with its default of signing in from the first start on.
    if (page == PageType::Menu) ServiceHooks::Current().CheckAutoSignIn();
    if (page == PageType::LCPage) ServiceHooks::Current().Check_UnlockAchievement(level);
    ServiceHooks::Current().SetGameAnalyticsEvent(page, level, score);
}

void AdDirectorHooks::ShowRatePopWithCallback(int level, std::function<void()> done) {
    (void)level;
    // The callback runs before this call returns, so callers must have their state ready
    // beforehand. The check matters because calling an empty std::function throws.
    if (done) done();
}
void AdDirectorHooks::CheckLevelCompleteOffers(int level, std::function<void()> done) {
    (void)level;
    if (done) done();
}
void AdDirectorHooks::ShowRewardVideoWithCallback(int reward, RewardType type,
                                                  std::function<void(bool)> done) {
    engine::Log().info("no rewarded video to show (reward {} of type {})", reward,
                       static_cast<int>(type));
    // False reports the video as not watched.
    if (done) done(false);
}
bool AdDirectorHooks::ShowSharePopUp() {
    return false;
}
bool AdDirectorHooks::ShowLevelRatePopUp() {
    return false;
}
void AdDirectorHooks::ShareLink() {
    ServiceHooks::Current().FBShare("");
}
void AdDirectorHooks::OpenStorePage(const std::string& address) {
    engine::Log().info("store page: {}", address);
}
void AdDirectorHooks::OpenMoreGames() {
    engine::Log().info("more games: no network service");
}
void AdDirectorHooks::SubmitScore(int score) {
    ServiceHooks::Current().SubmitScoreToLB(score);
}
void AdDirectorHooks::ShowAchievements() {
    ServiceHooks::Current().ShowAchievements();
}
void AdDirectorHooks::ShowLeaderBoards() {
    ServiceHooks::Current().ShowLeaderBoards();
}
