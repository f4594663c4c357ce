// The ad director: lives in the start-up scene and survives every scene load. Pages report
// where the player is through AdDirectorHooks (RunActions); the director decides which
// interstitials, house ads and pop-ups follow, under the gates and rotations that the remote
// configuration sets, runs the hand-over from the start-up scene to the menu, and owns the
// rewarded-video flow and the reward path that pays coins.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/ad_director_hooks.h"
#include "core/ad_types.h"
#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
ENGINE_NAMED_ENUM_FIELD(GameCategory, "Driving", "Simulation", "Action", "Racing", "Casual",
                        "Tapping", "Match3", "Other");
ENGINE_NAMED_ENUM_FIELD(GameResolution, "LandScape", "Portrait");
}  // namespace engine

using RewardVideoCallback = std::function<void(bool result)>;
using RatePopupCallback = std::function<void()>;
using UpgradeUnlockCallback = std::function<void()>;

// The category file's name for a category ("Driving.xml"; "Innovative.xml" for Other).
std::string CategoryFileName(GameCategory category);

class AdManager : public engine::Component,
                  public engine::SceneInstance<AdManager>,
                  public AdDirectorHooks {
  public:
    engine::GameObject* Loading = nullptr;
    GameCategory Game_Category = GameCategory::Driving;
    GameResolution Game_Resolution = GameResolution::LandScape;
    float menuAdDelay = 1;
    std::string AllCommonUrl;  // made from the server setting when the director starts
    std::vector<int> RatingPopInLevels;
    std::vector<int> SharingPopInLevels;
    std::vector<int> Watchvideoupgradelevelcomplete;
    std::string ShareUrl = "https://passengerrail.example/share";
    std::string Privacypolicyurl = "https://passengerrail.example/privacy";
    std::string Termofserviceurl = "https://passengerrail.example/terms";
    std::string DeveloperPageUrl = "https://passengerrail.example/games";
    bool IsMenuAdOpenedInMenu = false, IsMenuAdOpenedInLvlSelection = false,
         IsMenuAdOpenedInUpgrade = false, IsMenuAdOpenedInLC = false, IsMenuAdOpenedInLF = false;
    float PopUpDelayTime = 1;
    int SessionCount = 0;
    int AdIndexAtRAdsList = -1;
    int AdIndexAtVideoRAdsList = -1;
    int WelcomeGiftReward = 500;
    int RewardToWatchAnotherVideo = 200;
    std::string RateDesc, ShareDesc;
    std::array<int, 6> AdInPages{1, 0, 0, 4, 0, 6};
    std::array<int, 5> MenuAdInPages{1, 0, 0, 0, 0};
    int AdsStartFromSession = 0;
    int IsMoreGamesOn = 0;
    std::vector<int> RotationAdsList{1, 2, 3};
    std::vector<int> RotationVideoAdsList{1, 2, 3};
    int AdDelay = 90;
    int AdStartdelay = 60;
    float LcAdDelay = 1, LfAdDelay = 1, PreLfAdDelay = 1, LsAdDelay = 1, UpgradeAdDelay = 1;
    int RateCoins = 0, ShareCoins = 0;
    int VideoRewardCoins = 0;
    RewardType VideoRewardType = RewardType::WelcomeGift;
    float LastAdShownTime = -90;
    // Pictures are engine texture names; an empty entry is a picture not (yet) fetched.
    std::vector<std::string> MenuAdTextures, MenuAdImgLink, MenuAdLinkTo;
    int CurrentMenuAdIndex = -1;
    std::string MgLink, ExitLink;
    bool IsMenuLoaded = false;
    std::string MenuAdUrl;
    std::vector<std::string> MgImgList, MgImgLinkList, MgLinkToList;
    int DailyRewardStartFromSessionCount = 0;
    int PlayServicesStartFrom = 0;
    int IsMenuAdOnlyOnce = 1;
    RewardVideoCallback RewardSuccessEvent;
    RatePopupCallback RateSuccessEvent;
    UpgradeUnlockCallback UpgradeSuccessEvent;
    bool Sessionpopupopened = false;
    bool IsMenuadloaded = false;
    engine::Transform* Canvasobj = nullptr;
    std::vector<engine::GameObject*> Allpopups;
    std::string CurrentPageName;
    int RotationAdCheckCount = 0, RotationVideoAdCheckCount = 0;

    static AdManager* instance;

    // ----- start-up
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void LoadFirstScene();
    void OpenMenuScene(float waitTime, bool IsFromXml);
    void SetInitialAdIndex(bool IsGotXmlData);
    void SetDefaultValues();

    // ----- pages
    void RunActions(PageType page, int level, int score) override;
    void ShowAd();
    void RequestAd();
    void RequestAdWithDelay();
    void RequestRewardVideo();
    void ShowRewardVideo(int coins, RewardType type);
    void ShowRewardVideoWithCallback(RewardVideoCallback SuccessCallback);
    void VideoWatchedSuccessfully(bool isRewarded);
    void SetCurrentMenuAdIndex();
    void Opensessionbasedpopups();
    void PassEvent(const std::string& ref);
    bool isWifi_OR_Data_Availble() const;
    void ShowToast(const std::string& msg);
    void CloseAllactivepopups();
    bool Checkanyactivepopupmethod() const;

    // ----- offers (engagement pop-ups)
    bool CheckAndDisplayRatePopUp(int LvlNo);
    void RatePopupCheckDone();
    void ShowRatePopUp();
    bool CheckAndDisplayPopUp(int LvlNo);
    void FacebookShare(int rewardCoins);
    void ShareIT();
    void FBLike(int rewardCoins);
    void YoutubeSubscribe(int rewardCoins);
    void TwitterFollow(int rewardCoins);
    void InstagramFollow(int rewardCoins);
    void AddCoinsWithDelay(float waitTime, int coins, RewardDescType TypeofDesc);
    void CheckUpgradeUnlockPopup(int LvlNo, UpgradeUnlockCallback SuccessCallback);
    void UpgradeUnlockPopupCheckDone();
    void ShowSocialBtns();
    void HideSocialBtns();
    void ShowLCMoreGames();
    void HideLCMoreGames();
    void Privacypolicybuttonfunction();
    void Termsofserviceuttonfunction();
    // Opens an address the configuration or a page gave: https pages in the browser, store
    // pages by the store scheme; anything else is refused and logged. False when refused.
    bool OpenLink(const std::string& address);

    // ----- AdDirectorHooks: the game's callers
    void ShowRatePopWithCallback(int level, std::function<void()> done) override;
    void CheckLevelCompleteOffers(int level, std::function<void()> done) override;
    void ShowRewardVideoWithCallback(int reward, RewardType type,
                                     std::function<void(bool watched)> done) override;
    bool ShowSharePopUp() override;
    bool ShowLevelRatePopUp() override;
    void ShareLink() override;
    void OpenStorePage(const std::string& address) override;
    void OpenMoreGames() override;
    void SubmitScore(int score) override;
    void ShowAchievements() override;
    void ShowLeaderBoards() override;
    bool AwaitingBeforeMenu() const override;
    bool ShowExitPage() override;
    bool HoldsStartUp() const override;

    // The values the configuration fills, as a JSON object keyed by field names.
    std::string ConfigJson() const;
    // What the director has asked the browser to open, newest last (tests and the log).
    const std::vector<std::string>& openedLinks() const { return openedLinks_; }

    // First-visit marker: the first time only, PassEvent(ref) and `key` = 1.
    void Marker(const std::string& key, const std::string& ref);
    // The social-like pop-up, where the start-up scene made one.
    void ShowFBLikePopUp();

    static void Describe(engine::Fields<AdManager>& f);

  private:
    void ShowMenuAdFor(int slot, bool& openedFlag);
    void AdvanceRotation(const std::vector<int>& list, int& index, int& counter);
    bool IsNetworkCode(int code) const { return code == 2 || code == 3 || code == 4; }
    float GameTime() const;
    AdDirectorHooks* previous_ = nullptr;
    std::vector<std::string> openedLinks_;
    bool menuDue_ = false;
    int sceneListener_ = 0;
};

// Rewards that no caller handles itself: the plain rewarded video and coins with their
// claim pop-up.
class RewardCallbacksHandler : public engine::Component,
                               public engine::SceneInstance<RewardCallbacksHandler> {
  public:
    static RewardCallbacksHandler* instance;
    void Awake() override { instance = this; }
    void OnDestroy() override {
        if (instance == this) instance = nullptr;
    }
    void VideoRewardCallback(bool isRewarded);
    void AddCoins(int coins, RewardDescType rewardDescType, RewardType rewardType);
    static void Describe(engine::Fields<RewardCallbacksHandler>&) {}
};

// Adds to the wallet within its range; the one place the ad framework pays.
void PayCoins(int coins);
