// The engagement pop-ups of the ad framework: the first-start welcome page, the rate and share
// offers, the social-follow panel, the daily reward, the watch-a-video train offer and the
// coin claim that confirms a reward. Each is a page of the start-up scene kept across scenes,
// hidden until the director (or its own button) opens it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/ad_types.h"
#include "frontend/page_buttons.h"
#include "platform/instance.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/signal.h"

namespace engine {
class Text;
}

// What every pop-up does: show and slide its panel in from above, hide, and hand its buttons'
// names to OnButton.
class AdPopUp : public engine::Component {
  public:
    engine::Transform* PopUp = nullptr;
    void Awake() override;
    void Show();
    void Hide();
    bool shown() const { return gameObject().activeSelf(); }
    // A button that grows in from nothing after `delay` real seconds. A close button that
    // holds its presses takes neither a press nor its key (the back key) before it is in.
    void GrowIn(engine::GameObject* button, float delay, float seconds, bool holdPresses = false);

  protected:
    virtual void OnButton(const std::string& name) = 0;

  private:
    bool Grown(const std::string& name) const;
    PageButtons buttons_;
    std::vector<std::pair<std::string, double>> growing_;  // button name, real time it is in
    engine::Vec3 rest_{0, 0, 0};
    bool restTaken_ = false;
};

class WelcomePageHandler : public AdPopUp, public engine::SceneInstance<WelcomePageHandler> {
  public:
    static WelcomePageHandler* instance;
    engine::GameObject* ClaimBtn = nullptr;
    engine::Text* Desc = nullptr;
    static bool IsShowing() { return instance && instance->shown(); }
    void Awake() override;
    void OnDestroy() override;
    void Open();
    void Close();
    void Acceptbuttonclicked();
    void claimBtnClick();
    void Closeappclicked();
    static void Describe(engine::Fields<WelcomePageHandler>& f);

  protected:
    void OnButton(const std::string& name) override;
};

class RatePopHandler : public AdPopUp, public engine::SceneInstance<RatePopHandler> {
  public:
    static RatePopHandler* instance;
    std::vector<engine::GameObject*> FillStars;
    engine::GameObject* RateBtn = nullptr;
    engine::GameObject* ThankYouBtn = nullptr;
    engine::Text* Desc = nullptr;
    // Raised when the player rated (or thanked).
    static inline engine::Signal<> RateSuccessCallBack;
    void Awake() override;
    void OnDestroy() override;
    void Open();
    void Close();
    void StarClick(int StarCount);
    void RateClick();
    void ThankYouClick();
    static void Describe(engine::Fields<RatePopHandler>& f);

  protected:
    void OnButton(const std::string& name) override;
};

class SharePopHandler : public AdPopUp, public engine::SceneInstance<SharePopHandler> {
  public:
    static SharePopHandler* instance;
    engine::GameObject* CloseBtn = nullptr;
    engine::Text* Desc = nullptr;
    void Awake() override;
    void OnDestroy() override;
    void Open();
    void Close();
    void ShareClick();
    static void Describe(engine::Fields<SharePopHandler>& f);

  protected:
    void OnButton(const std::string& name) override;
};

class SocialBtnsController : public AdPopUp, public engine::SceneInstance<SocialBtnsController> {
  public:
    static SocialBtnsController* instance;
    engine::GameObject *FacebookBtn = nullptr, *YoutubeBtn = nullptr, *TwitterBtn = nullptr,
                       *InstagramBtn = nullptr;
    engine::Text *FBCoinsTxt = nullptr, *YoutubeCoinsTxt = nullptr, *TwitterCoinsTxt = nullptr,
                 *InstagramCoinsTxt = nullptr;
    int FBRewardCoins = 100, YoutubeRewardCoins = 100, TwitterRewardCoins = 100,
        InstagramRewardCoins = 100;
    int currentBtn = 0;
    bool IsFoundPossibility = false;
    void Awake() override;
    void OnDestroy() override;
    void Open();
    void GetBtnDisplay();
    void hideAllBtns();
    static void Describe(engine::Fields<SocialBtnsController>& f);

  protected:
    void OnButton(const std::string& name) override;
};

// The two pop-ups whose claim buttons appear 3 s after they open (the timers stand still
// while the house-ad page is open).
class TimedClaimPopUp : public AdPopUp {
  public:
    int Popuptype = 0;
    std::vector<engine::GameObject*> Rewardpopuptypes;
    std::vector<engine::GameObject*> Allclaimsbuttons;
    bool Popupopened = false;
    float timervalue = 0;
    void LateUpdate() override;

  protected:
    // Shows the next variant; `key` keeps which one comes next run.
    void OpenVariant(const char* key);
    void EnableAllcalimsbuttons();
};

class Dailyrewardscript : public TimedClaimPopUp, public engine::SceneInstance<Dailyrewardscript> {
  public:
    static Dailyrewardscript* Obj;
    int Sessioncount = 0;
    int _ClaimCoins = 1000;
    int _VideoCoins = 2000;
    void Awake() override;
    void OnDestroy() override;
    void EnableDailyrewardpopup();
    void ClaimRewardbuttonfunction();
    void Watchvideorewardbuttonfunction();
    static void Describe(engine::Fields<Dailyrewardscript>& f);

  protected:
    void OnButton(const std::string& name) override;
};

class Watchvideoupgradescript : public TimedClaimPopUp,
                                public engine::SceneInstance<Watchvideoupgradescript> {
  public:
    enum Watchvideopopuptype { None = 0, Sessionbased = 1, Levelcompeltebased = 2 };
    static Watchvideoupgradescript* Obj;
    engine::Text* _TrainName = nullptr;
    int carToShow = -1;
    std::string allTrainIDs;
    void Awake() override;
    void OnDestroy() override;
    bool Open(int temp);
    void WatchvideoUpgradebuttonfunction();
    void UnlockTrain();
    void Closebuttonfunction();
    void Hide_();
    static void Describe(engine::Fields<Watchvideoupgradescript>& f);

  protected:
    void OnButton(const std::string& name) override;
};

// The social-like pop-up: how many players like the game, and a like button that shares it.
class FBLikeNewHandler : public AdPopUp, public engine::SceneInstance<FBLikeNewHandler> {
  public:
    static FBLikeNewHandler* instance;
    engine::Text* FBLikeCount = nullptr;  // shows the stored count
    void Awake() override;
    void OnDestroy() override;
    void Open();
    void Close();
    void LikeBtnClick();
    static void Describe(engine::Fields<FBLikeNewHandler>& f);

  protected:
    void OnButton(const std::string& name) override;
};

class CoinsClaimPopHandler : public AdPopUp, public engine::SceneInstance<CoinsClaimPopHandler> {
  public:
    static CoinsClaimPopHandler* instance;
    engine::GameObject* CloseBtn = nullptr;
    engine::Text* Desc = nullptr;
    engine::Text* RewardDesc = nullptr;
    void Awake() override;
    void OnDestroy() override;
    void Open(int Coins, RewardDescType rewardType);
    void WatchVideoClick();
    void Close();
    static void Describe(engine::Fields<CoinsClaimPopHandler>& f);

  protected:
    void OnButton(const std::string& name) override;
};
