/*
 * Turns presses on page buttons into calls on the ad director or on AdDirectorHooks.
 * PageButtonHelper::Start adds one listener to the button on the same object, and that listener
 * calls the OnPress of the derived class. The rate button also follows the stored rating, through
 * a signal it listens to while enabled.
 */
#include "ads/page_helpers.h"

#include "ads/ad_manager.h"
#include "ads/engagement_popups.h"
#include "core/ad_director_hooks.h"
#include "core/pref_keys.h"
#include "platform/log.h"
#include "platform/ui.h"

ENGINE_REGISTER_COMPONENT(FBLikeHandler, "FBLikeHandler");
ENGINE_REGISTER_COMPONENT(FBShareHandler, "FBShareHandler");
ENGINE_REGISTER_COMPONENT(TwitterFollowHandler, "TwitterFollowHandler");
ENGINE_REGISTER_COMPONENT(InstagramFollowHandler, "InstagramFollowHandler");
ENGINE_REGISTER_COMPONENT(YoutubeSubscribeHandler, "YoutubeSubscribeHandler");
ENGINE_REGISTER_COMPONENT(ShowLBHandler, "ShowLBHandler");
ENGINE_REGISTER_COMPONENT(ShowAchHandler, "ShowAchHandler");
ENGINE_REGISTER_COMPONENT(RateBtnHandler, "RateBtnHandler");
ENGINE_REGISTER_COMPONENT(FBLikePopUpBtnHandler, "FBLikePopUpBtnHandler");

engine::Button* PageButtonHelper::button() const {
    return GetComponent<engine::Button>();
}

void PageButtonHelper::Start() {
    // A second listener would run OnPress twice for one press.
    if (attached_) return;
    engine::Button* b = button();
    if (!b) {
        engine::Log().warn("{}: a page button helper needs a button", gameObject().path());
        return;
    }
    // Set after the button is found, so a helper without one stays unattached.
    attached_ = true;
    // The helper goes with its button, so the listener is never left behind. The page's own
    // buttons convention plays the click.
    b->onClick.Add([this] { OnPress(); });
}

void FBLikeHandler::OnPress() {
    // With no director the press does nothing; the follow buttons below behave the same way.
    if (AdManager* ads = AdManager::instance) ads->FBLike(RewardCoins);
}
void TwitterFollowHandler::OnPress() {
    if (AdManager* ads = AdManager::instance) ads->TwitterFollow(RewardCoins);
}
void InstagramFollowHandler::OnPress() {
    if (AdManager* ads = AdManager::instance) ads->InstagramFollow(RewardCoins);
}
void YoutubeSubscribeHandler::OnPress() {
    if (AdManager* ads = AdManager::instance) ads->YoutubeSubscribe(RewardCoins);
}
void FBShareHandler::OnPress() {
    if (AdManager* ads = AdManager::instance)
        ads->FacebookShare(RewardCoins);
    else
        AdDirectorHooks::Current().ShareLink();  // offline: the social network's share
}

void ShowLBHandler::OnPress() {
    engine::Log().info("--- Show Leaderboards click");
    AdDirectorHooks::Current().ShowLeaderBoards();
}
void ShowAchHandler::OnPress() {
    engine::Log().info("--- Show Achievements click");
    AdDirectorHooks::Current().ShowAchievements();
}

void RateBtnHandler::OnEnable() {
    listener_ = RatePopHandler::RateSuccessCallBack.Add([this] { Refresh(); });
    // The signal is not heard while disabled, so the stored value is read again to catch a rating
    // made in between.
    Refresh();
}
void RateBtnHandler::OnDisable() {
    // The signal is static and outlives this component; a listener left in it would call Refresh
    // through a dangling pointer once the component is destroyed.
    RatePopHandler::RateSuccessCallBack.Remove(listener_);
    listener_ = 0;
}
void RateBtnHandler::Refresh() {
    // The rating is stored as text: the button stays pressable for any value other than exactly
    // "true", including an empty one.
    if (engine::Button* b = button()) b->interactable = PrefKeys::IsRated.Get() != "true";
}
void RateBtnHandler::OnPress() {
    if (AdManager* ads = AdManager::instance) ads->ShowRatePopUp();
}

void FBLikePopUpBtnHandler::OnPress() {
    if (AdManager* ads = AdManager::instance) ads->ShowFBLikePopUp();
}
