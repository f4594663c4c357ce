// The ad-network front: the director asks it to load and show interstitials and rewarded
// videos; it tries the network asked for first, falls back to the others, and reports the end
// of every rewarded video to the director.
#pragma once

#include <memory>
#include <string>

#include "ads/ad_networks.h"
#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

class StandInNetworks;

class FacebookAdHandler;

class AllAdsHandler : public engine::Component, public engine::SceneInstance<AllAdsHandler> {
  public:
    std::shared_ptr<Network2Interstitial> AdmobInterstitial;
    Network2Rewarded* AdmobRewardBasedVideo = nullptr;
    std::string AdmobAdUnitID = "stand-in-interstitial";
    std::string AdmobRewardID = "stand-in-rewarded";
    std::string Network3GameID = "stand-in-game";
    std::string Network3PlacementId = "rewardedVideo";
    bool IsNetwork3VideoRequested = false;
    bool IsNetwork3AdRequested = false;
    bool IsRequestedAdmobRewardBasedVideo = false;
    bool IsRewardVideoRequested = false;
    bool IsVideoRewarded = false;
    bool IsEnableNetwork3Interstitial = false;
    bool IsEnableNetwork3Reward = false;
    int RequestNextAdInFail = 0;
    int IsFBAdsOn = 0;
    std::string FBInterstitialID = "stand-in-fb-interstitial";
    std::string FBRewardedID = "stand-in-fb-rewarded";
    std::string FLURRY_ANDROID_API_KEY = "stand-in-analytics";
    int RequestCount = 0;

    static AllAdsHandler* instance;

    // The networks behind the front; the stand-ins unless a caller gave others first.
    std::shared_ptr<Network2Sdk> network2;
    std::shared_ptr<Network3Sdk> network3;
    std::shared_ptr<Network4Sdk> network4;
    // What the game shows for each network, when they are the stand-ins.
    StandInNetworks* standIns() const { return standIns_; }

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void InitAdTypes();
    void RequestAdmobInterstitial();
    void RequestAdmobRewardBasedVideo();
    void ShowAdmobInterstitial();
    void ShowNetwork3Ad();
    void ShowAdmobRewardBasedVideo();
    void ShowNetwork3RewardedVideoAd();
    void ShowOtherInterstitialAd();
    void ShowOtherRewardedAd();
    bool network3Initialised() const { return network3Initialised_; }

    static void Describe(engine::Fields<AllAdsHandler>& f);

  private:
    friend class FacebookAdHandler;
    void AttachRewardedHandlers();
    void HandleNetwork3InterstitialResult(ShowResult r);
    void HandleNetwork3RewardedResult(ShowResult r);
    void FirstShowMarker(const std::string& key);
    bool RotationHas(int code, bool video) const;
    std::shared_ptr<StandInNetworks> standInsOwned_;
    StandInNetworks* standIns_ = nullptr;
    bool network3Initialised_ = false;
};

// Network 4 behind the front.
class FacebookAdHandler : public engine::Component,
                          public engine::SceneInstance<FacebookAdHandler> {
  public:
    std::shared_ptr<Network4Ad> interstitialAd;
    std::shared_ptr<Network4Ad> rewardedVideoAd;
    bool IsInterstitialLoaded = false;
    bool IsRewardLoaded = false;
    bool IsVideoRewarded = false;
    static FacebookAdHandler* instance;

    void Awake() override;
    void OnDestroy() override;
    void InitAdTypes();
    void LoadFBInterstitial();
    void ShowFBInterstitial();
    void LoadFBRewardedVideo();
    void ShowFBRewardBasedVideo();
    bool initialised() const { return initialised_; }

    static void Describe(engine::Fields<FacebookAdHandler>&) {}

  private:
    bool initialised_ = false;
};
