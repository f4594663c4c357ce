/*
 * Requests and shows interstitials and rewarded videos over three ad networks, falling back from
 * one to another when the wanted one has nothing ready. AllAdsHandler drives networks 2 and 3 and
 * holds the interface of network 4, whose ad objects belong to FacebookAdHandler; the two find
 * each other through their static instances. Awake makes the networks, Start hooks up the rewarded
 * video, and InitAdTypes has to run before networks 3 and 4 can serve anything.
 * IsRewardVideoRequested is shared by all three networks to keep rewarded videos from overlapping,
 * and the outcome goes to the director through VideoWatchedSuccessfully.
 */
#include "ads/all_ads_handler.h"

#include <algorithm>

#include "ads/ad_manager.h"
#include "ads/stand_in_networks.h"
#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(AllAdsHandler, "AllAdsHandler");
ENGINE_REGISTER_COMPONENT(FacebookAdHandler, "FacebookAdHandler");

AllAdsHandler* AllAdsHandler::instance = nullptr;
FacebookAdHandler* FacebookAdHandler::instance = nullptr;

namespace {
AdManager* Director() {
    return AdManager::instance;
}
}  // namespace

void AllAdsHandler::Describe(engine::Fields<AllAdsHandler>& f) {
    f("AdmobAdUnitID", &AllAdsHandler::AdmobAdUnitID)("AdmobRewardID",
                                                      &AllAdsHandler::AdmobRewardID)(
        "Network3GameID", &AllAdsHandler::Network3GameID)("Network3PlacementId",
                                                          &AllAdsHandler::Network3PlacementId)(
        "FBInterstitialID", &AllAdsHandler::FBInterstitialID)(
        "FBRewardedID", &AllAdsHandler::FBRewardedID)("FLURRY_ANDROID_API_KEY",
                                                      &AllAdsHandler::FLURRY_ANDROID_API_KEY);
}

void AllAdsHandler::Awake() {
    instance = this;
    MakeInstance();
    IsFBAdsOn = 0;
    IsNetwork3VideoRequested = false;
    IsNetwork3AdRequested = false;
    standInsOwned_ = std::make_shared<StandInNetworks>();
    standIns_ = standInsOwned_.get();
    if (!network2) network2 = standIns_->MakeNetwork2();
    if (!network3) network3 = standIns_->MakeNetwork3();
    if (!network4) network4 = standIns_->MakeNetwork4();
    world().DontDestroyOnLoad(gameObject());
}

void AllAdsHandler::OnDestroy() {
    // Loads still due belong to this front's networks.
    if (standIns_) standIns_->Clear();
    if (instance == this) instance = nullptr;
}

void AllAdsHandler::Start() {
    IsRequestedAdmobRewardBasedVideo = false;
    IsRewardVideoRequested = false;
    network2->Initialize(AdmobAdUnitID);
    AdmobRewardBasedVideo = &network2->RewardBasedVideo();
    AttachRewardedHandlers();
}

void AllAdsHandler::Update() {
    // Unscaled time keeps pending loads moving while the game's time scale is zero, as in a pause.
    if (standIns_) standIns_->Tick(static_cast<float>(world().time().unscaledDeltaTime));
}

bool AllAdsHandler::RotationHas(int code, bool video) const {
    AdManager* ads = Director();
    if (!ads) return false;
    const std::vector<int>& list = video ? ads->RotationVideoAdsList : ads->RotationAdsList;
    return std::find(list.begin(), list.end(), code) != list.end();
}

// Reports a key to the director the first time only and remembers it in the preferences, so it
// isn't reported again in later runs. Keys that end in the page name, such as "Admob_Normal_" plus
// the page, are reported once per page.
void AllAdsHandler::FirstShowMarker(const std::string& key) {
    engine::PreferenceStore* prefs = world().Get<engine::PreferenceStore>();
    if (!prefs || prefs->HasKey(key)) return;
    if (AdManager* ads = Director()) ads->PassEvent(key);
    prefs->SetInt(key, 1);
}

// May be called again: network 3 is initialised once, and a later call picks up network 4 if
// IsFBAdsOn has become 1 since.
void AllAdsHandler::InitAdTypes() {
    if (network3->IsSupported() && !network3Initialised_) {
        network3->Initialize(Network3GameID);
        network3Initialised_ = true;
    }
    if (IsFBAdsOn == 1)
        if (FacebookAdHandler* fb = FacebookAdHandler::instance) fb->InitAdTypes();
}

// ---------------------------------------------------------------- interstitials

void AllAdsHandler::RequestAdmobInterstitial() {
    if (AdmobInterstitial && AdmobInterstitial->IsLoaded()) {
        engine::Log().info("------ Admob Ad Ready Already(interstitial) so returning");
        return;
    }
    AdmobInterstitial = network2->NewInterstitial(AdmobAdUnitID);
    Network2Interstitial* ad = AdmobInterstitial.get();
    // Handlers are attached before LoadAd, so a result that arrives during that call is not lost.
    ad->OnAdLoaded = [] { engine::Log().info("network 2 interstitial loaded"); };
    ad->OnAdFailedToLoad = [this](const std::string& message) {
        engine::Log().info("------- Admob HandleFailedToReceiveAd event received with message: {}",
                           message);
        // Destroyed on the next frame: the failure is reported from inside the object.
        Invoke(
            "DropInterstitial", 0, [this] { AdmobInterstitial.reset(); }, true);
        // One spare attempt is shared by networks 2 and 4. If 2 fails, the flag goes to 1 and 4 is
        // loaded; if 4 then fails as well, it finds 1 and stops, so the two can't keep calling
        // each other.
        if (RequestNextAdInFail == 0) {
            RequestNextAdInFail = 1;
            if (RotationHas(4, false))
                if (FacebookAdHandler* fb = FacebookAdHandler::instance) fb->LoadFBInterstitial();
        }
    };
    ad->OnAdClosed = [this] {
        Invoke(
            "DropInterstitial", 0, [this] { AdmobInterstitial.reset(); }, true);
    };
    ad->LoadAd();
}

// Tries network 2, then a loaded ad of network 4, then network 3 if it is enabled. The marker
// written here is for network 2; ShowFBInterstitial writes its own.
void AllAdsHandler::ShowAdmobInterstitial() {
    AdManager* ads = Director();
    if (AdmobInterstitial && AdmobInterstitial->IsLoaded()) {
        AdmobInterstitial->Show();
        FirstShowMarker("Admob_Normal_" + (ads ? ads->CurrentPageName : std::string()));
    } else if (FacebookAdHandler::instance && FacebookAdHandler::instance->IsInterstitialLoaded) {
        FacebookAdHandler::instance->ShowFBInterstitial();
    } else if (IsEnableNetwork3Interstitial) {
        ShowNetwork3Ad();
    }
}

void AllAdsHandler::ShowNetwork3Ad() {
    if (IsNetwork3AdRequested || !network3Initialised_ || !network3->IsReady("")) return;
    // Set before Show, because a result that came back during the call would otherwise clear the
    // flag first and leave it stuck at true afterwards.
    IsNetwork3AdRequested = true;
    network3->Show("", [this](ShowResult r) { HandleNetwork3InterstitialResult(r); });
}

// Only a failure leads on to another ad; finished and skipped both count as shown. The second try
// takes what networks 2 and 4 already have loaded.
void AllAdsHandler::HandleNetwork3InterstitialResult(ShowResult r) {
    IsNetwork3AdRequested = false;
    if (r != ShowResult::Failed) return;
    if (AdmobInterstitial && AdmobInterstitial->IsLoaded())
        AdmobInterstitial->Show();
    else if (FacebookAdHandler::instance && FacebookAdHandler::instance->IsInterstitialLoaded)
        FacebookAdHandler::instance->ShowFBInterstitial();
}

// Second choice for when network 4 was asked to show and had nothing, which is why network 4 is
// not among the options.
void AllAdsHandler::ShowOtherInterstitialAd() {
    if (AdmobInterstitial && AdmobInterstitial->IsLoaded())
        AdmobInterstitial->Show();
    else if (IsEnableNetwork3Interstitial)
        ShowNetwork3Ad();
    else
        engine::Log().info("------ No ads to show");
}

// ---------------------------------------------------------------- rewarded videos

void AllAdsHandler::AttachRewardedHandlers() {
    // A reward and its payment are two steps: OnAdRewarded only notes that the reward was earned,
    // and OnAdClosed hands that note to the director. Opening or starting a video clears it, so an
    // earlier video can't pay for this one.
    Network2Rewarded& v = *AdmobRewardBasedVideo;
    v.OnAdLoaded = [] { engine::Log().info("network 2 rewarded video loaded"); };
    v.OnAdFailedToLoad = [this](const std::string& message) {
        engine::Log().info("network 2 rewarded video failed to load: {}", message);
        // Cleared before the retry, or RequestAdmobRewardBasedVideo would return at once.
        // RequestCount allows one retry: the first failure raises it to 1, and later ones are left
        // alone until a reward or a close sets it back to 0.
        IsRequestedAdmobRewardBasedVideo = false;
        if (RequestCount == 0) {
            RequestCount = 1;
            RequestAdmobRewardBasedVideo();
        }
    };
    v.OnAdOpening = [this] { IsVideoRewarded = false; };
    v.OnAdStarted = [this] { IsVideoRewarded = false; };
    v.OnAdRewarded = [this](double, const std::string&) {
        IsVideoRewarded = true;
        RequestCount = 0;
        IsRequestedAdmobRewardBasedVideo = false;
        IsRewardVideoRequested = false;
    };
    v.OnAdClosed = [this] {
        // The flags are released before the director is told, so its callback can already ask for
        // another video. The last line then loads the next one ahead of time.
        RequestCount = 0;
        IsRequestedAdmobRewardBasedVideo = false;
        IsRewardVideoRequested = false;
        if (AdManager* ads = Director()) ads->VideoWatchedSuccessfully(IsVideoRewarded);
        RequestAdmobRewardBasedVideo();
    };
}

// The flag covers loading and loaded alike, since a successful load doesn't clear it. A failure, a
// reward or a close makes a new load possible.
void AllAdsHandler::RequestAdmobRewardBasedVideo() {
    if (IsRequestedAdmobRewardBasedVideo) {
        engine::Log().info("---- Request Admob Reward based video alreay loaded so returing");
        return;
    }
    IsRequestedAdmobRewardBasedVideo = true;
    if (AdmobRewardBasedVideo) AdmobRewardBasedVideo->LoadAd(AdmobRewardID);
}

void AllAdsHandler::ShowAdmobRewardBasedVideo() {
    if (IsRewardVideoRequested) {
        engine::Log().info(
            "-------- ShowAdmobRewardBasedVideo is returning ISRewardVideoRequested true");
        return;
    }
    FacebookAdHandler* fb = FacebookAdHandler::instance;
    if (AdmobRewardBasedVideo && AdmobRewardBasedVideo->IsLoaded()) {
        IsRewardVideoRequested = true;
        AdmobRewardBasedVideo->Show();
        FirstShowMarker("Admob_Reward");
    } else if (fb && fb->IsRewardLoaded) {
        engine::Log().info("---------- Show Facebook RewardBased Video call.. as Admob not ready ");
        // The request flag is left alone here, because ShowFBRewardBasedVideo sets it itself and
        // returns without showing if it is already set.
        fb->ShowFBRewardBasedVideo();
    } else if (IsEnableNetwork3Reward) {
        ShowNetwork3RewardedVideoAd();
    } else if (AdManager* ads = Director()) {
        ads->ShowToast("--------- Video not ready to display");
    }
}

void AllAdsHandler::ShowNetwork3RewardedVideoAd() {
    if (IsRewardVideoRequested || IsNetwork3VideoRequested) return;
    if (!network3Initialised_ || !network3->IsReady(Network3PlacementId)) return;
    IsNetwork3VideoRequested = true;
    IsRewardVideoRequested = true;
    network3->Show(Network3PlacementId, [this](ShowResult r) { HandleNetwork3RewardedResult(r); });
}

void AllAdsHandler::HandleNetwork3RewardedResult(ShowResult r) {
    // Cleared first, since the fallbacks below need them free: ShowFBRewardBasedVideo refuses
    // while a request is marked.
    IsNetwork3VideoRequested = false;
    IsRewardVideoRequested = false;
    AdManager* ads = Director();
    // Finished reports a reward and skipped reports none. A failed show reports nothing yet and
    // passes the request to network 2 or 4, whose own close event then gives the result.
    if (r == ShowResult::Finished) {
        if (ads) ads->VideoWatchedSuccessfully(true);
    } else if (r == ShowResult::Skipped) {
        if (ads) ads->VideoWatchedSuccessfully(false);
    } else if (AdmobRewardBasedVideo && AdmobRewardBasedVideo->IsLoaded()) {
        IsRewardVideoRequested = true;
        AdmobRewardBasedVideo->Show();
    } else if (FacebookAdHandler::instance && FacebookAdHandler::instance->IsRewardLoaded) {
        engine::Log().info("---------- Show Facebook RewardBased Video call.. as Admob not ready ");
        FacebookAdHandler::instance->ShowFBRewardBasedVideo();
    } else if (ads) {
        ads->ShowToast("Video not ready to display");
    }
}

// Called when network 4 has no rewarded video to show. Network 3 is tested for readiness before it
// is chosen, because ShowNetwork3RewardedVideoAd returns silently when it isn't ready and the
// later choices would not be reached.
void AllAdsHandler::ShowOtherRewardedAd() {
    if (IsRewardVideoRequested) return;
    if (AdmobRewardBasedVideo && AdmobRewardBasedVideo->IsLoaded()) {
        IsRewardVideoRequested = true;
        AdmobRewardBasedVideo->Show();
    } else if (IsEnableNetwork3Reward && network3Initialised_ &&
               network3->IsReady(Network3PlacementId)) {
        ShowNetwork3RewardedVideoAd();
    } else if (FacebookAdHandler::instance && FacebookAdHandler::instance->IsRewardLoaded) {
        FacebookAdHandler::instance->ShowFBRewardBasedVideo();
    } else if (AdManager* ads = Director()) {
        ads->ShowToast("Video not ready to display");
    }
}

// ---------------------------------------------------------------- network 4

void FacebookAdHandler::Awake() {
    instance = this;
    MakeInstance();
    IsInterstitialLoaded = false;
    IsRewardLoaded = false;
    world().DontDestroyOnLoad(gameObject());
}

void FacebookAdHandler::OnDestroy() {
    if (interstitialAd) interstitialAd->Dispose();
    if (rewardedVideoAd) rewardedVideoAd->Dispose();
    engine::Log().info("FacebookAdHandler was destroyed!");
    if (instance == this) instance = nullptr;
}

// Until this has run with a front present, both load methods return without doing anything.
void FacebookAdHandler::InitAdTypes() {
    AllAdsHandler* front = AllAdsHandler::instance;
    if (!front || initialised_) return;
    if (!front->network4->IsInitialized()) front->network4->Initialize();
    initialised_ = true;
}

void FacebookAdHandler::LoadFBInterstitial() {
    engine::Log().info("---- LoadFBInterstitial");
    AllAdsHandler* front = AllAdsHandler::instance;
    if (!front || !initialised_) return;
    if (IsInterstitialLoaded) {
        engine::Log().info("--- FB Interstitial alread loaded so returning..");
        return;
    }
    interstitialAd = front->network4->NewInterstitial(front->FBInterstitialID);
    interstitialAd->Register();
    interstitialAd->AdDidLoad = [this] { IsInterstitialLoaded = true; };
    interstitialAd->AdDidFail = [](const std::string& error) {
        engine::Log().info("FBInterstitial ad failed to load with error: {}", error);
        // Looked up afresh, since the front may be gone by the time a load fails.
        AllAdsHandler* front = AllAdsHandler::instance;
        if (front && front->RequestNextAdInFail == 0) {
            front->RequestNextAdInFail = 1;
            if (front->RotationHas(2, false)) front->RequestAdmobInterstitial();
        }
    };
    interstitialAd->LoadAd();
}

void FacebookAdHandler::ShowFBInterstitial() {
    engine::Log().info("--------- ShowFBInterstitial isloaded={}", IsInterstitialLoaded);
    AllAdsHandler* front = AllAdsHandler::instance;
    if (IsInterstitialLoaded && interstitialAd) {
        interstitialAd->Show();
        // An ad object is shown once; clearing the flag lets the next LoadFBInterstitial make a
        // new one.
        IsInterstitialLoaded = false;
        if (front)
            front->FirstShowMarker("FB_Normal_" + (AdManager::instance
                                                       ? AdManager::instance->CurrentPageName
                                                       : std::string()));
    } else {
        engine::Log().info("FB Interstitial Ad not loaded!");
        if (front) front->ShowOtherInterstitialAd();
    }
}

void FacebookAdHandler::LoadFBRewardedVideo() {
    engine::Log().info("--- LoadFBRewarded Video");
    AllAdsHandler* front = AllAdsHandler::instance;
    if (!front || !initialised_) return;
    if (IsRewardLoaded) {
        engine::Log().info("-- FBRewardVideo is already loaded so returning..");
        return;
    }
    rewardedVideoAd = front->network4->NewRewarded(front->FBRewardedID, "USER_ID", "REWARD_ID");
    rewardedVideoAd->Register();
    rewardedVideoAd->AdDidLoad = [this] { IsRewardLoaded = true; };
    // Unlike a failed interstitial, a failed rewarded load starts no load on another network.
    rewardedVideoAd->AdDidFail = [](const std::string& error) {
        engine::Log().info("FBRewardedVideo failed to load: {}", error);
    };
    rewardedVideoAd->RewardValidationSuccess = [this] { IsVideoRewarded = true; };
    rewardedVideoAd->RewardValidationFail = [this] { IsVideoRewarded = false; };
    rewardedVideoAd->AdDidClose = [this] {
        engine::Log().info("FBRewardedVideo ad did close.");
        if (AllAdsHandler* front = AllAdsHandler::instance) front->IsRewardVideoRequested = false;
        // Paid only when the network confirmed the reward: a skipped video earns nothing.
        const bool rewarded = IsVideoRewarded;
        // Reset before the director runs, as its callback may start another video that has to earn
        // its own reward.
        IsVideoRewarded = false;
        if (AdManager* ads = AdManager::instance) ads->VideoWatchedSuccessfully(rewarded);
        // A new object is made at the next load; this one is dropped after its own call.
        Invoke(
            "DropRewarded", 0, [this] { rewardedVideoAd.reset(); }, true);
    };
    rewardedVideoAd->LoadAd();
}

void FacebookAdHandler::ShowFBRewardBasedVideo() {
    engine::Log().info("--------- ShowFBInterstitial isloaded={}", IsRewardLoaded);
    AllAdsHandler* front = AllAdsHandler::instance;
    if (!front || front->IsRewardVideoRequested) return;
    if (IsRewardLoaded && rewardedVideoAd) {
        front->IsRewardVideoRequested = true;
        // Starts false and stays so unless the network confirms this video, so an earlier
        // confirmation can't carry over to its close.
        IsVideoRewarded = false;
        rewardedVideoAd->Show();
        IsRewardLoaded = false;
        front->FirstShowMarker("FB_Reward");
    } else {
        engine::Log().info("FB Interstitial Ad not loaded!");
        front->ShowOtherRewardedAd();
    }
}
