/*
 * Decides when adverts, pop-ups, rewarded videos and outside links appear, and pays coins for
 * watched videos. Awake installs the object as the game's ad director and Start picks the first ad
 * slots; after that the game reports each page to RunActions, which requests or shows what the
 * page tables allow. Interstitials and videos each have a rotation list of network codes with its
 * own index, and both move on through AdvanceRotation. Interstitials are paced by LastAdShownTime
 * on the game clock. A video's result comes back through VideoWatchedSuccessfully, which passes it
 * to the waiting callback or, without one, to RewardCallbacksHandler.
 */
#include "ads/ad_manager.h"

#include <algorithm>
#include <climits>
#include <nlohmann/json.hpp>

#include "ads/ad_settings.h"
#include "ads/all_ads_handler.h"
#include "ads/engagement_popups.h"
#include "ads/house_ads.h"
#include "ads/xml_load_handler.h"
#include "core/pref_keys.h"
#include "core/service_hooks.h"
#include "platform/log.h"
#include "platform/net/browser.h"
#include "platform/net/http.h"
#include "platform/prefs.h"
#include "platform/scene.h"
#include "platform/video.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(AdManager, "AdManager");
ENGINE_REGISTER_COMPONENT(RewardCallbacksHandler, "RewardCallbacksHandler");

// Null until Awake has run and again after OnDestroy, so code that reads it has to test it first.
AdManager* AdManager::instance = nullptr;
RewardCallbacksHandler* RewardCallbacksHandler::instance = nullptr;

std::string CategoryFileName(GameCategory category) {
    switch (category) {
        case GameCategory::Driving:
            return "Driving.xml";
        case GameCategory::Simulation:
            return "Simulation.xml";
        case GameCategory::Action:
            return "Action.xml";
        case GameCategory::Racing:
            return "Racing.xml";
        case GameCategory::Casual:
            return "Casual.xml";
        case GameCategory::Tapping:
            return "Tapping.xml";
        case GameCategory::Match3:
            return "Match3.xml";
        case GameCategory::Other:
            return "Innovative.xml";
    }
    // Reached when the value matches no enumerator, such as a number cast from data. The switch
    // has no default, so compilers can warn when a new category is left out.
    return "Innovative.xml";
}

void PayCoins(int coins) {
    PrefKeys::sTotalCoinsAvaliable.Add(coins);
}

void AdManager::Describe(engine::Fields<AdManager>& f) {
    f("Loading", &AdManager::Loading)("Game_Category", &AdManager::Game_Category)(
        "Game_Resolution", &AdManager::Game_Resolution)("menuAdDelay", &AdManager::menuAdDelay)(
        "ShareUrl", &AdManager::ShareUrl)("Privacypolicyurl", &AdManager::Privacypolicyurl)(
        "Termofserviceurl", &AdManager::Termofserviceurl)(
        "DeveloperPageUrl", &AdManager::DeveloperPageUrl)("PopUpDelayTime",
                                                          &AdManager::PopUpDelayTime)(
        "WelcomeGiftReward", &AdManager::WelcomeGiftReward)("RewardToWatchAnotherVideo",
                                                            &AdManager::RewardToWatchAnotherVideo)(
        "LcAdDelay", &AdManager::LcAdDelay)("LfAdDelay", &AdManager::LfAdDelay)(
        "PreLfAdDelay", &AdManager::PreLfAdDelay)("LsAdDelay", &AdManager::LsAdDelay)(
        "UpgradeAdDelay", &AdManager::UpgradeAdDelay)("Canvasobj", &AdManager::Canvasobj);
}

// ---------------------------------------------------------------- start-up

void AdManager::Awake() {
    // The fields are reset before the director is installed and the scene listener added, since
    // from then on others can call in.
    instance = this;
    MakeInstance();
    CurrentMenuAdIndex = -1;
    IsMoreGamesOn = 0;
    Sessionpopupopened = false;
    // Makes the first interstitial due at time 0: with AdDelay 60 this is -60, and -60 + 60 = 0.
    // Only AdStartdelay then holds the first one back.
    LastAdShownTime = -static_cast<float>(AdDelay);
    std::string base = AdSettings::configUrl;
    // Lets the configured address be written with or without its final slash. An empty address
    // leaves both file addresses empty instead of turning them into bare paths.
    if (!base.empty() && base.back() != '/') base += '/';
    AllCommonUrl = base.empty() ? "" : base + "ads2018/allcomman.xml";
    MenuAdUrl = base.empty() ? "" : base + "ads2018/" + CategoryFileName(Game_Category);
    previous_ = &AdDirectorHooks::Current();
    // Guards against a second Awake while already installed: otherwise OnDestroy would put this
    // dying object back as the director.
    if (previous_ == this) previous_ = nullptr;
    AdDirectorHooks::Install(this);
    world().DontDestroyOnLoad(gameObject());
    // The listener captures this, so it must be removed in OnDestroy before the object goes.
    sceneListener_ = world().scenes().AddLoadedListener([this](const std::string& scene) {
        // A pending offer's caller belonged to the scene just left: it is never called back.
        RateSuccessEvent = nullptr;
        UpgradeSuccessEvent = nullptr;
        // What was open over the scene left does not follow the player through the loading
        // page to the next one.
        if (scene == "LoadingPage") CloseAllactivepopups();
        // The scene at index 1 counts as the menu. Loading it marks the menu as reached, which
        // ends the waiting in AwaitingBeforeMenu.
        if (world().scenes().IndexOf(scene) != 1) return;
        IsMenuLoaded = true;
        if (Loading) Loading->SetActive(false);
    });
}

void AdManager::OnDestroy() {
    if (sceneListener_) world().scenes().RemoveLoadedListener(sceneListener_);
    sceneListener_ = 0;
    // The earlier director returns only if this one is still installed. One installed later stays
    // in place.
    if (&AdDirectorHooks::Current() == this) AdDirectorHooks::Install(previous_);
    if (instance == this) instance = nullptr;
}

void AdManager::Start() {
    // The splash plays over everything and waits for nothing: the hand-over to the menu keeps
    // its own rules, and the clip ends with the start-up scene if it has not ended before.
    if (engine::VideoPlayer* video = world().Get<engine::VideoPlayer>())
        video->Play("SplashVideo.mp4", engine::VideoOptions{});
    if (Loading) Loading->SetActive(true);
    LoadFirstScene();
    SessionCount = PrefKeys::SessionCount.Get();
    // No configuration has been read at this point, so the false keeps SetInitialAdIndex from
    // calling InitAdTypes.
    SetInitialAdIndex(false);
    if (Canvasobj) {
        const auto& children = Canvasobj->children();
        // The last three children of the canvas are not treated as pop-ups: 10 children give the
        // first 7. The count is signed so that 2 children give -1 and the loop is skipped, where
        // an unsigned count would wrap to a huge number.
        const int n = static_cast<int>(children.size()) - 3;
        for (int i = 0; i < n; ++i)
            Allpopups.push_back(&children[static_cast<std::size_t>(i)]->gameObject());
    }
}

float AdManager::GameTime() const {
    return static_cast<float>(world().time().time);
}

void AdManager::LoadFirstScene() {
    if (Loading) Loading->SetActive(false);
    // Without a stored welcome gift, the welcome page opens first. If the scene has no such page,
    // start-up goes on as for a returning player.
    if (!PrefKeys::IsGotWelcomeGift.Exists()) {
        if (WelcomePageHandler* welcome = WelcomePageHandler::instance) {
            welcome->Open();
            return;
        }
    }
    // The start-up scene's own handler opens the menu when nothing is awaited
    // (AwaitingBeforeMenu); the director only says when.
}

namespace {
// The first start waits for the player on the welcome page.
bool WelcomeDue() {
    // The second test covers the time before the page has opened. It needs an existing page, since
    // without one nothing could ever end the wait.
    return WelcomePageHandler::IsShowing() ||
           (WelcomePageHandler::instance && !PrefKeys::IsGotWelcomeGift.Exists());
}
}  // namespace

bool AdManager::HoldsStartUp() const {
    return WelcomeDue();
}

// Tells the start-up scene whether to keep holding the menu back. The welcome page comes first and
// holds even when menuDue_ is set. After that, any one reason is enough to stop waiting: menu
// loaded or due, no server, first picture here, house ad switched off for the menu, or downloads
// over. With the configuration read, MenuAdInPages[0] at 1 and the first picture still loading,
// the answer is true.
bool AdManager::AwaitingBeforeMenu() const {
    if (WelcomeDue()) return true;
    if (IsMenuLoaded || menuDue_) return false;
    // No server: nothing will come.
    if (!AdSettings::Online()) return false;
    XMLLoadHandler* xml = XMLLoadHandler::Instance_;
    const bool picture = !MenuAdTextures.empty() && !MenuAdTextures.front().empty();
    if (picture) return false;
    if (xml && xml->IsXmlDataLoaded && MenuAdInPages[0] == 0) return false;
    // Every download ended without a picture: waiting longer shows nothing.
    if (xml && xml->downloadsOver()) return false;
    return true;
}

// The start-up scene's own handler loads the menu (once) as soon as nothing is awaited; this
// says that nothing is, after `waitTime`.
void AdManager::OpenMenuScene(float waitTime, bool IsFromXml) {
    (void)IsFromXml;
    // Loads nothing itself; it sets the flag that AwaitingBeforeMenu reads. A wait of zero or less
    // sets it at once.
    auto open = [this] { menuDue_ = true; };
    if (waitTime <= 0) return open();
    Invoke("OpenMenuScene", waitTime, open);
}

// Moves index to the next slot with a non-zero code, wrapping at the end. With {2, 0, 4} and index
// 0, it steps over slot 1 and stops at 2. The counter ends the search after one full round, so a
// list of zeros stops on a zero and shows nothing. Callers must set the counter to 0 first, or the
// search may give up early.
void AdManager::AdvanceRotation(const std::vector<int>& list, int& index, int& counter) {
    do {
        ++counter;
        ++index;
        if (index >= static_cast<int>(list.size())) index = 0;
        // Leaves before the loop condition reads list[0] of an empty list. The index is then 0
        // with nothing behind it, so users of the index test for an empty list too.
        if (list.empty()) break;
    } while (list[static_cast<std::size_t>(index)] == 0 && counter < static_cast<int>(list.size()));
}

void AdManager::SetInitialAdIndex(bool IsGotXmlData) {
    // Starting at -1 makes the first advance land on slot 0, or on the first slot after it that
    // holds a code.
    AdIndexAtRAdsList = -1;
    AdIndexAtVideoRAdsList = -1;
    RotationAdCheckCount = 0;
    AdvanceRotation(RotationAdsList, AdIndexAtRAdsList, RotationAdCheckCount);
    RotationVideoAdCheckCount = 0;
    AdvanceRotation(RotationVideoAdsList, AdIndexAtVideoRAdsList, RotationVideoAdCheckCount);
    if (AllAdsHandler* front = AllAdsHandler::instance) {
        // Code 3 anywhere in a list turns that network on for that kind of ad. Both flags are set
        // before InitAdTypes runs, which happens only once configuration data has arrived.
        front->IsEnableNetwork3Interstitial =
            std::find(RotationAdsList.begin(), RotationAdsList.end(), 3) != RotationAdsList.end();
        front->IsEnableNetwork3Reward =
            std::find(RotationVideoAdsList.begin(), RotationVideoAdsList.end(), 3) !=
            RotationVideoAdsList.end();
        if (IsGotXmlData) front->InitAdTypes();
    }
}

// Puts back the same start values as Awake, so the two must change together. The last-shown time
// is worked out from AdDelay as it is now.
void AdManager::SetDefaultValues() {
    IsMoreGamesOn = 0;
    CurrentMenuAdIndex = -1;
    Sessionpopupopened = false;
    LastAdShownTime = -static_cast<float>(AdDelay);
}

bool AdManager::isWifi_OR_Data_Availble() const {
    return AdSettings::Online();
}

// ---------------------------------------------------------------- pages

namespace {
const char* PageName(PageType p) {
    switch (p) {
        case PageType::Menu:
            return "Menu";
        case PageType::LvlSelection:
            return "LvlSelection";
        case PageType::Upgrade:
            return "Upgrade";
        case PageType::InGame:
            return "InGame";
        case PageType::LC:
            return "LC";
        case PageType::LF:
            return "LF";
        case PageType::PreLF:
            return "PreLF";
        case PageType::PLFToLF:
            return "PLFToLF";
        case PageType::PLFToGame:
            return "PLFToGame";
        case PageType::PauseReset:
            return "PauseReset";
        case PageType::LCPage:
            return "LCPage";
        case PageType::LFPage:
            return "LFPage";
    }
    return "?";
}
}  // namespace

void AdManager::PassEvent(const std::string& ref) {
    engine::Log().info("---- PassEvent Buttonref={}", ref);
}

// Reports an event once per key for as long as the preferences last, across restarts too, because
// the key itself is stored. Without a preference store nothing is reported.
void AdManager::Marker(const std::string& key, const std::string& ref) {
    engine::PreferenceStore* prefs = world().Get<engine::PreferenceStore>();
    if (!prefs || prefs->HasKey(key)) return;
    PassEvent(ref);
    prefs->SetInt(key, 1);
}

void AdManager::ShowMenuAdFor(int slot, bool& openedFlag) {
    // An index of -1 means no picture has been chosen yet. The flag belongs to the calling page,
    // so one page's advert doesn't use up another's.
    if (MenuAdInPages[static_cast<std::size_t>(slot)] != 1 || CurrentMenuAdIndex == -1 ||
        CurrentMenuAdIndex >= static_cast<int>(MenuAdTextures.size()) || openedFlag)
        return;
    const std::string& picture = MenuAdTextures[static_cast<std::size_t>(CurrentMenuAdIndex)];
    if (picture.empty()) return;
    MenuAdPageHandler* page = MenuAdPageHandler::instance;
    if (!page) return;
    page->SetPicture(picture);
    page->Open();
    // The complete and fail pages, slots 3 and 4, show their picture once; slots 0 to 2 repeat
    // unless IsMenuAdOnlyOnce is 1. The flag is set only after the page opens, so an attempt
    // stopped by a missing picture can be made again later.
    if (slot >= 3 || IsMenuAdOnlyOnce == 1) openedFlag = true;
}

// Called for each page the game enters. An AdInPages entry is on when it holds its index plus one,
// such as 4 at index 3, while a MenuAdInPages entry is on at 1. Adverts are requested on the menu
// and during play, ahead of the pages that show them, so that they have time to load.
void AdManager::RunActions(PageType page, int level, int score) {
    engine::Log().info("----- RunActions pageType={} level={} page={}", PageName(page), level,
                       CurrentPageName);
    switch (page) {
        case PageType::Menu:
            if (SessionCount >= PlayServicesStartFrom) ServiceHooks::Current().CheckAutoSignIn();
            ShowMenuAdFor(0, IsMenuAdOpenedInMenu);
            if (AdInPages[1] == 2 || AdInPages[2] == 3) RequestAd();
            Invoke("Opensessionbasedpopups", PopUpDelayTime, [this] { Opensessionbasedpopups(); });
            RequestRewardVideo();
            Marker("MenuEvent", "Menu");
            break;
        case PageType::LvlSelection:
            CurrentPageName = "LevelSelection";
            RequestRewardVideo();
            if (AdInPages[1] == 2) Invoke("ShowAd", LsAdDelay, [this] { ShowAd(); });
            ShowMenuAdFor(1, IsMenuAdOpenedInLvlSelection);
            Marker("LevelSelectionEvent", "LevelSelection");
            break;
        case PageType::Upgrade:
            RequestRewardVideo();
            if (AdInPages[2] == 3) Invoke("ShowAd", LsAdDelay, [this] { ShowAd(); });
            ShowMenuAdFor(2, IsMenuAdOpenedInUpgrade);
            Marker("UpgradeEvent", "Upgrade");
            break;
        case PageType::InGame:
            RequestRewardVideo();
            if (AdInPages[3] == 4 || AdInPages[4] == 5 || AdInPages[5] == 6) RequestAd();
            // Levels up to 9 get a marker each, such as "3_Start"; all higher levels share one.
            // Each is therefore reported once, however often the level is played.
            if (level > 9)
                Marker("StartEvent", "Start");
            else
                Marker(std::to_string(level) + "_Start", std::to_string(level) + "_Start");
            break;
        case PageType::LC:
            CurrentPageName = "Complete";
            CheckAndDisplayPopUp(level);
            if (AdInPages[3] == 4) Invoke("ShowAd", LcAdDelay, [this] { ShowAd(); });
            break;
        case PageType::LF:
            CurrentPageName = "Fail";
            if (AdInPages[5] == 6) Invoke("ShowAd", LfAdDelay, [this] { ShowAd(); });
            break;
        case PageType::PreLF:
            if (AdInPages[4] == 5) Invoke("ShowAd", PreLfAdDelay, [this] { ShowAd(); });
            break;
        case PageType::LCPage:
            CurrentPageName = "Complete";
            ServiceHooks::Current().Check_UnlockAchievement(level);
            // A score of zero or less is not sent to the leaderboard.
            if (score > 0) SubmitScore(score);
            if (level <= 9)
                Marker(std::to_string(level) + "_Complete", std::to_string(level) + "_Complete");
            else
                Marker("CompleteEvent", "Complete");
            ShowMenuAdFor(3, IsMenuAdOpenedInLC);
            break;
        case PageType::LFPage:
            CurrentPageName = "Fail";
            if (level <= 9)
                Marker(std::to_string(level) + "_Fail", std::to_string(level) + "_Fail");
            else
                Marker("FailEvent", "Fail");
            ShowMenuAdFor(4, IsMenuAdOpenedInLF);
            break;
        // Page types without a case do nothing here but still reach the analytics call below.
        default:
            break;
    }
    ServiceHooks::Current().SetGameAnalyticsEvent(page, level, score);
}

// ---------------------------------------------------------------- interstitials

void AdManager::RequestAd() {
    if (!isWifi_OR_Data_Availble()) return;
    // Drops a request still waiting, so that visiting several pages quickly doesn't pile up loads.
    CancelInvoke("RequestAdWithDelay");
    const float due = LastAdShownTime + static_cast<float>(AdDelay);
    // Loads halfway through the remaining wait, so the advert can be ready when it falls due. Last
    // shown at 100 with AdDelay 60 and the clock at 120: due at 160, loaded after (160 - 120) / 2
    // = 20, at 140.
    if (GameTime() < due)
        Invoke("RequestAdWithDelay", (due - GameTime()) / 2, [this] { RequestAdWithDelay(); });
    else
        RequestAdWithDelay();
}

void AdManager::RequestAdWithDelay() {
    // A session count not stored yet counts as 1. With AdsStartFromSession at 2, the first session
    // requests nothing; ShowAd applies the same rule.
    if (PrefKeys::SessionCount.Exists() ? PrefKeys::SessionCount.Get() < AdsStartFromSession
                                        : 1 < AdsStartFromSession)
        return;
    AllAdsHandler* front = AllAdsHandler::instance;
    if (!front) return;
    front->RequestNextAdInFail = 0;
    if (RotationAdsList.empty() || AdIndexAtRAdsList < 0 ||
        AdIndexAtRAdsList >= static_cast<int>(RotationAdsList.size()))
        return;
    const int code = RotationAdsList[static_cast<std::size_t>(AdIndexAtRAdsList)];
    // Codes 2 and 4 are loaded ahead of time. Other codes request nothing here, though ShowAd can
    // still show code 3.
    if (code == 2) front->RequestAdmobInterstitial();
    if (code == 4)
        if (FacebookAdHandler* fb = FacebookAdHandler::instance) fb->LoadFBInterstitial();
}

void AdManager::ShowAd() {
    SessionCount = PrefKeys::SessionCount.Exists() ? PrefKeys::SessionCount.Get() : 1;
    if (SessionCount < AdsStartFromSession) return;
    const float now = GameTime();
    // Both clocks must have run out: AdStartdelay since the start and AdDelay since the last used
    // slot. With 30 and 60 and no advert yet, a call at 20 is turned down and one at 30 passes.
    if (now >= static_cast<float>(AdStartdelay) && AdIndexAtRAdsList >= 0 &&
        !RotationAdsList.empty() && AdIndexAtRAdsList < static_cast<int>(RotationAdsList.size()) &&
        now >= LastAdShownTime + static_cast<float>(AdDelay)) {
        AllAdsHandler* front = AllAdsHandler::instance;
        const int code = RotationAdsList[static_cast<std::size_t>(AdIndexAtRAdsList)];
        if (front && code == 2)
            front->ShowAdmobInterstitial();
        else if (front && code == 3)
            front->ShowNetwork3Ad();
        else if (code == 4 && FacebookAdHandler::instance)
            FacebookAdHandler::instance->ShowFBInterstitial();
        else
            engine::Log().info("----------- Ads Not Activated");
        // The slot is used up and the clock restarts even when nothing was shown.
        LastAdShownTime = now;
        RotationAdCheckCount = 0;
        AdvanceRotation(RotationAdsList, AdIndexAtRAdsList, RotationAdCheckCount);
    } else {
        engine::Log().info("------- Wait for addelay or Ads Not Activated");
    }
}

// ---------------------------------------------------------------- rewarded videos

void AdManager::RequestRewardVideo() {
    AllAdsHandler* front = AllAdsHandler::instance;
    if (!front) return;
    // Asks each network in the list, not just the one whose turn it is, because
    // ShowRewardVideoWithCallback falls back to another network when the chosen one has no video.
    for (int code : RotationVideoAdsList) {
        if (code == 2) front->RequestAdmobRewardBasedVideo();
        if (code == 4)
            if (FacebookAdHandler* fb = FacebookAdHandler::instance) fb->LoadFBRewardedVideo();
    }
}

void AdManager::ShowRewardVideo(int coins, RewardType type) {
    VideoRewardCoins = coins;
    VideoRewardType = type;
    // With no callback left, VideoWatchedSuccessfully passes the result to RewardCallbacksHandler,
    // which reads the coins and type stored just above.
    RewardSuccessEvent = nullptr;
    ShowRewardVideoWithCallback(RewardVideoCallback());
}

void AdManager::ShowRewardVideoWithCallback(RewardVideoCallback SuccessCallback) {
    // A new request replaces a pending one; the replaced caller hears "not watched" at once
    // rather than never (or with the next video's result).
    if (RewardSuccessEvent && SuccessCallback) {
        // Moved out and cleared before the call, because a moved-from std::function has no defined
        // content and the old caller may itself ask for a video.
        auto stale = std::move(RewardSuccessEvent);
        RewardSuccessEvent = nullptr;
        stale(false);
    }
    if (SuccessCallback) RewardSuccessEvent = std::move(SuccessCallback);
    AllAdsHandler* front = AllAdsHandler::instance;
    if (front && front->IsRewardVideoRequested) {
        // One video at a time: this request is not filled.
        engine::Log().info("a rewarded video is already playing");
        return;
    }
    bool started = false;
    if (front && AdIndexAtVideoRAdsList >= 0 && !RotationVideoAdsList.empty() &&
        AdIndexAtVideoRAdsList < static_cast<int>(RotationVideoAdsList.size())) {
        const int code = RotationVideoAdsList[static_cast<std::size_t>(AdIndexAtVideoRAdsList)];
        if (code == 2)
            front->ShowAdmobRewardBasedVideo();
        else if (code == 3)
            front->ShowNetwork3RewardedVideoAd();
        else if (code == 4 && FacebookAdHandler::instance)
            FacebookAdHandler::instance->ShowFBRewardBasedVideo();
        // A slot that names no network still gives the player a video where one is ready.
        if (!front->IsRewardVideoRequested) front->ShowOtherRewardedAd();
        // The show calls return nothing, so this flag on the front handler tells whether a video
        // really began. The rotation moves on either way, so an empty network doesn't hold its
        // slot.
        started = front->IsRewardVideoRequested;
        RotationVideoAdCheckCount = 0;
        AdvanceRotation(RotationVideoAdsList, AdIndexAtVideoRAdsList, RotationVideoAdCheckCount);
    }
    if (!started) {
        // No video anywhere: the caller hears at once, and nothing stale stays behind.
        engine::Log().info("no rewarded video ready");
        VideoWatchedSuccessfully(false);
    }
}

// Delivers a result to one listener only: the waiting callback if there is one, otherwise the
// reward handler. The callback is cleared before it runs, so it can start another video without
// having its new request wiped afterwards.
void AdManager::VideoWatchedSuccessfully(bool isRewarded) {
    if (RewardSuccessEvent) {
        auto cb = std::move(RewardSuccessEvent);
        RewardSuccessEvent = nullptr;
        cb(isRewarded);
    } else if (RewardCallbacksHandler* hook = RewardCallbacksHandler::instance) {
        hook->VideoRewardCallback(isRewarded);
    }
}

void RewardCallbacksHandler::VideoRewardCallback(bool isRewarded) {
    AdManager* ads = AdManager::instance;
    // A video that wasn't watched to its reward pays nothing and opens no pop-up.
    if (!isRewarded || !ads) return;
    switch (ads->VideoRewardType) {
        case RewardType::Coins:
            engine::Log().info("------ Give coins as reward");
            AddCoins(ads->VideoRewardCoins, RewardDescType::WatchVideo, RewardType::Coins);
            break;
        case RewardType::DoubleCoins:
            engine::Log().info("----- Give Double coins as reward");
            break;
        case RewardType::Resume:
            engine::Log().info("----- Resume Game play");
            break;
        default:
            break;
    }
}

void RewardCallbacksHandler::AddCoins(int coins, RewardDescType rewardDescType,
                                      RewardType rewardType) {
    // A welcome gift is neither paid nor announced here. WatchVideoAgain is paid without the claim
    // pop-up; other types get both, with the coins stored before the pop-up opens.
    if (rewardType != RewardType::WelcomeGift) PayCoins(coins);
    if (rewardType != RewardType::WelcomeGift && rewardType != RewardType::WatchVideoAgain)
        if (CoinsClaimPopHandler* claim = CoinsClaimPopHandler::instance)
            claim->Open(coins, rewardDescType);
}

// The game's callers: a video worth coins pays through the reward path (with its claim
// pop-up) before the caller hears; any other kind is the caller's to reward.
void AdManager::ShowRewardVideoWithCallback(int reward, RewardType type,
                                            std::function<void(bool)> done) {
    if (type == RewardType::Coins && reward > 0) {
        // The wrapper keeps its own copy of the reward, so a later request can't change what this
        // one pays. Without a reward handler the coins are still paid, just with no claim pop-up.
        ShowRewardVideoWithCallback([reward, done = std::move(done)](bool watched) {
            if (watched) {
                if (RewardCallbacksHandler* hook = RewardCallbacksHandler::instance)
                    hook->AddCoins(reward, RewardDescType::WatchVideo, RewardType::Coins);
                else
                    PayCoins(reward);
            }
            if (done) done(watched);
        });
        return;
    }
    // A missing callback becomes one that does nothing. Left empty, the result would go to
    // RewardCallbacksHandler, which could pay the coins of an earlier ShowRewardVideo.
    ShowRewardVideoWithCallback(done ? RewardVideoCallback(std::move(done))
                                     : RewardVideoCallback([](bool) {}));
}

// ---------------------------------------------------------------- house ads, session pop-up

void AdManager::SetCurrentMenuAdIndex() {
    // An empty list also passes all_of, so past this point at least one picture exists and the
    // loop below will find it.
    if (std::all_of(MenuAdTextures.begin(), MenuAdTextures.end(),
                    [](const std::string& t) { return t.empty(); }))
        return;
    // Steps on to the next loaded picture, wrapping at the end. With two entries, the first empty
    // and the index at 1, it goes to 0, skips it and comes back to 1. From -1 it begins at 0.
    for (std::size_t tries = 0; tries <= MenuAdTextures.size(); ++tries) {
        ++CurrentMenuAdIndex;
        if (CurrentMenuAdIndex >= static_cast<int>(MenuAdTextures.size())) CurrentMenuAdIndex = 0;
        if (!MenuAdTextures[static_cast<std::size_t>(CurrentMenuAdIndex)].empty()) return;
        engine::Log().info("MenuAdTexture null");
    }
}

void AdManager::Opensessionbasedpopups() {
    if (Sessionpopupopened || SessionCount < DailyRewardStartFromSessionCount) return;
    // Never over another pop-up: it waits until the player has closed that one.
    if (Checkanyactivepopupmethod()) {
        Invoke("Opensessionbasedpopups", PopUpDelayTime, [this] { Opensessionbasedpopups(); });
        return;
    }
    // The flag is set only when the pop-up was really opened, so a scene without the daily reward
    // leaves it for a later menu visit.
    if (Dailyrewardscript* daily = Dailyrewardscript::Obj) {
        daily->EnableDailyrewardpopup();
        Sessionpopupopened = true;
    }
}

void AdManager::ShowToast(const std::string& msg) {
    if (WebViewController* web = WebViewController::instance) web->ShowToastMsg(msg);
}

void AdManager::CloseAllactivepopups() {
    for (engine::GameObject* p : Allpopups) {
        if (!p || !p->activeSelf()) continue;
        // The rate pop-up is ended through its own Close; the others are simply switched off.
        if (RatePopHandler* rate = p->GetComponent<RatePopHandler>())
            rate->Close();
        else
            p->SetActive(false);
    }
}

// Sees only the pop-ups collected from the canvas in Start, and ignores null entries.
bool AdManager::Checkanyactivepopupmethod() const {
    return std::any_of(Allpopups.begin(), Allpopups.end(),
                       [](engine::GameObject* p) { return p && p->activeSelf(); });
}

// ---------------------------------------------------------------- links

bool AdManager::OpenLink(const std::string& address) {
    const std::string store = "market://details?id=";
    bool allowed = false;
    // rfind from position 0 is a starts-with test. It is case-sensitive, so a scheme in capital
    // letters is refused.
    if (address.rfind(store, 0) == 0)
        allowed = AdSettings::IsPackageId(address.substr(store.size()));
    else
        allowed = address.rfind("https://", 0) == 0 && engine::IsWebAddress(address);
    if (!allowed) {
        engine::Log().warn("link refused (only https pages and store pages open): {}",
                           engine::RedactedAddress(address));
        return false;
    }
    // Recorded before the browser call, so the list holds the links that were allowed, whether or
    // not a page appeared.
    openedLinks_.push_back(address);
    engine::OpenInBrowser(address);
    return true;
}

void AdManager::Privacypolicybuttonfunction() {
    engine::Log().info("privacypolicy button click url={}",
                       engine::RedactedAddress(Privacypolicyurl));
    OpenLink(Privacypolicyurl);
}

void AdManager::Termsofserviceuttonfunction() {
    engine::Log().info("Termsofservice button click url={}",
                       engine::RedactedAddress(Termofserviceurl));
    OpenLink(Termofserviceurl);
}

void AdManager::OpenStorePage(const std::string& address) {
    OpenLink(address);
}

void AdManager::OpenMoreGames() {
    OpenLink(DeveloperPageUrl);
}

void AdManager::SubmitScore(int score) {
    ServiceHooks::Current().SubmitScoreToLB(score);
}
void AdManager::ShowAchievements() {
    ServiceHooks::Current().ShowAchievements();
}
void AdManager::ShowLeaderBoards() {
    ServiceHooks::Current().ShowLeaderBoards();
}

// ---------------------------------------------------------------- the configuration as read

namespace {
// Keeps the length and the last four characters: "abcdef1234" becomes "******1234". Keys of four
// characters or fewer are hidden completely, since their tail would be the whole key.
std::string Masked(const std::string& key) {
    if (key.size() <= 4) return std::string(key.size(), '*');
    return std::string(key.size() - 4, '*') + key.substr(key.size() - 4);
}
}  // namespace

// Writes the settings now in force as JSON text, in the order they are added here. Pictures appear
// only as true or false for loaded or not, in the same order as their lists.
std::string AdManager::ConfigJson() const {
    nlohmann::ordered_json a;
    a["Game_Category"] = static_cast<int>(Game_Category);
    a["Game_Resolution"] = static_cast<int>(Game_Resolution);
    a["RatingPopInLevels"] = RatingPopInLevels;
    a["SharingPopInLevels"] = SharingPopInLevels;
    a["Watchvideoupgradelevelcomplete"] = Watchvideoupgradelevelcomplete;
    a["ShareUrl"] = ShareUrl;
    a["RateDesc"] = RateDesc;
    a["ShareDesc"] = ShareDesc;
    a["AdInPages"] = AdInPages;
    a["MenuAdInPages"] = MenuAdInPages;
    a["AdsStartFromSession"] = AdsStartFromSession;
    a["IsMoreGamesOn"] = IsMoreGamesOn;
    a["RotationAdsList"] = RotationAdsList;
    a["RotationVideoAdsList"] = RotationVideoAdsList;
    a["AdDelay"] = AdDelay;
    a["AdStartdelay"] = AdStartdelay;
    a["LcAdDelay"] = LcAdDelay;
    a["LfAdDelay"] = LfAdDelay;
    a["PreLfAdDelay"] = PreLfAdDelay;
    a["LsAdDelay"] = LsAdDelay;
    a["UpgradeAdDelay"] = UpgradeAdDelay;
    a["RateCoins"] = RateCoins;
    a["ShareCoins"] = ShareCoins;
    a["LastAdShownTime"] = LastAdShownTime;
    a["MenuAdImgLink"] = MenuAdImgLink;
    a["MenuAdLinkTo"] = MenuAdLinkTo;
    std::vector<bool> got;
    for (const std::string& t : MenuAdTextures) got.push_back(!t.empty());
    a["MenuAdTextures"] = got;
    a["CurrentMenuAdIndex"] = CurrentMenuAdIndex;
    a["MgLink"] = MgLink;
    a["ExitLink"] = ExitLink;
    a["MgImgLinkList"] = MgImgLinkList;
    a["MgLinkToList"] = MgLinkToList;
    // The vector is used again for the second picture list; without the clear, the menu flags
    // would come first in it.
    got.clear();
    for (const std::string& t : MgImgList) got.push_back(!t.empty());
    a["MgImgList"] = got;
    a["DailyRewardStartFromSessionCount"] = DailyRewardStartFromSessionCount;
    a["PlayServicesStartFrom"] = PlayServicesStartFrom;
    a["IsMenuAdOnlyOnce"] = IsMenuAdOnlyOnce;
    XMLLoadHandler* xml = XMLLoadHandler::Instance_;
    a["IsXmlDataLoaded"] = xml && xml->IsXmlDataLoaded;
    // Stays null when there is no AllAdsHandler, so that key is still written, with null as its
    // value.
    nlohmann::ordered_json n;
    if (AllAdsHandler* front = AllAdsHandler::instance) {
        n["IsFBAdsOn"] = front->IsFBAdsOn;
        // Placement ids are keys: only their last four characters are shown.
        n["FBInterstitialID"] = Masked(front->FBInterstitialID);
        n["FBRewardedID"] = Masked(front->FBRewardedID);
        n["IsEnableNetwork3Interstitial"] = front->IsEnableNetwork3Interstitial;
        n["IsEnableNetwork3Reward"] = front->IsEnableNetwork3Reward;
    }
    nlohmann::ordered_json all;
    all["AdManager"] = a;
    all["AllAdsHandler"] = n;
    return all.dump();
}
