/*
 * Runs the game's pop-ups for gifts, ratings, sharing, social follows, daily rewards, train offers
 * and coin claims, and the director methods that decide when some of them open. A button press
 * passes through one filter in the common base, then reaches the pop-up's own OnButton by name.
 * The pop-ups find the director through its instance, and the director finds them through theirs,
 * so either side may be absent. What has already been rated, shared, followed or unlocked is kept
 * in preferences. Flows that must continue afterwards park a callback in the director, which is
 * called once and cleared.
 */
#include "ads/engagement_popups.h"

#include <algorithm>

#include "ads/ad_manager.h"
#include "ads/ad_settings.h"
#include "ads/house_ads.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "core/service_hooks.h"
#include "core/train_list.h"
#include "frontend/train_selection.h"
#include "platform/log.h"
#include "platform/net/http.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(WelcomePageHandler, "WelcomePageHandler");
ENGINE_REGISTER_COMPONENT(RatePopHandler, "RatePopHandler");
ENGINE_REGISTER_COMPONENT(SharePopHandler, "SharePopHandler");
ENGINE_REGISTER_COMPONENT(SocialBtnsController, "SocialBtnsController");
ENGINE_REGISTER_COMPONENT(Dailyrewardscript, "Dailyrewardscript");
ENGINE_REGISTER_COMPONENT(Watchvideoupgradescript, "Watchvideoupgradescript");
ENGINE_REGISTER_COMPONENT(CoinsClaimPopHandler, "CoinsClaimPopHandler");
ENGINE_REGISTER_COMPONENT(FBLikeNewHandler, "FBLikeNewHandler");

// Each pointer is set in its pop-up's Awake and cleared in OnDestroy only if it still points to
// that object. If a second copy has woken up and taken the pointer over, destroying the first copy
// leaves the second one reachable.
WelcomePageHandler* WelcomePageHandler::instance = nullptr;
RatePopHandler* RatePopHandler::instance = nullptr;
SharePopHandler* SharePopHandler::instance = nullptr;
SocialBtnsController* SocialBtnsController::instance = nullptr;
Dailyrewardscript* Dailyrewardscript::Obj = nullptr;
Watchvideoupgradescript* Watchvideoupgradescript::Obj = nullptr;
CoinsClaimPopHandler* CoinsClaimPopHandler::instance = nullptr;
FBLikeNewHandler* FBLikeNewHandler::instance = nullptr;

namespace {
// Null while there is no director, so callers test the result before they use it.
AdManager* Ads() {
    return AdManager::instance;
}
bool Contains(const std::vector<int>& list, int v) {
    return std::find(list.begin(), list.end(), v) != list.end();
}
// Accepts null because a pop-up's object fields may be left unset; a missing button or star is
// skipped.
void SetShown(engine::GameObject* o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

// ---------------------------------------------------------------- the common pop-up

void AdPopUp::Awake() {
    // Every press goes through here before OnButton sees it. A press on a button that GrowIn is
    // still holding back is dropped without a click sound.
    buttons_.Bind(gameObject(), [this](const std::string& name) {
        if (!Grown(name)) return;
        PlayClick();
        OnButton(name);
    });
    // The pop-up outlives scene changes and starts hidden. Derived classes publish their instance
    // and then call this, so an inactive pop-up can still be found and opened by the director.
    world().DontDestroyOnLoad(gameObject());
    gameObject().SetActive(false);
}

// Activates the whole object, then drops the PopUp panel in from 1000 units above its resting
// place. Without a panel the object just appears.
void AdPopUp::Show() {
    gameObject().SetActive(true);
    if (!PopUp) return;
    auto& tweens = engine::TweenSystem::Of(world());
    // A drop still running from an earlier Show would otherwise keep moving the panel against the
    // new one.
    tweens.CancelAll(PopUp->gameObject());
    // The resting place is read on the first Show only. Read again later, it could be a point in
    // the middle of a drop, and the panel would settle there.
    if (!restTaken_) rest_ = PopUp->localPosition(), restTaken_ = true;
    PopUp->SetLocalPosition(rest_ + engine::Vec3(0, 1000, 0));
    tweens.MoveTo(*PopUp, rest_, 0.4f, engine::TweenSpace::Local)
        .SetEase(engine::Ease::Spring)
        .SetIgnoreTimeScale();
}

void AdPopUp::Hide() {
    gameObject().SetActive(false);
}

// Buttons are told apart by name, and a name that was never grown in counts as ready. Entries stay
// in the list after their time has passed; they simply stop blocking.
bool AdPopUp::Grown(const std::string& name) const {
    const double now = world().time().unscaledTime;
    for (const auto& [button, at] : growing_)
        if (button == name && now < at) return false;
    return true;
}

// Scales a button up from nothing after a delay. With holdPresses its presses are ignored until it
// has reached full size: a delay of 2.5 and a growth of 0.5 block it for 3 seconds of unscaled
// time.
void AdPopUp::GrowIn(engine::GameObject* button, float delay, float seconds, bool holdPresses) {
    if (!button) return;
    // Without holdPresses the time is now, so the test in Grown lets presses through at once.
    const double at = world().time().unscaledTime + (holdPresses ? delay + seconds : 0);
    // One entry per name: growing the same button again moves its time instead of adding a second
    // entry, whose older twin could still block it. Two buttons with the same name share the
    // entry.
    auto it = std::find_if(growing_.begin(), growing_.end(),
                           [&](const auto& g) { return g.first == button->name(); });
    if (it == growing_.end())
        growing_.emplace_back(button->name(), at);
    else
        it->second = at;
    auto& tweens = engine::TweenSystem::Of(world());
    tweens.CancelAll(*button);
    // The button is active during the delay as well, but at zero width and height, so it can't be
    // seen until the tween starts.
    button->SetActive(true);
    button->transform().SetLocalScale({0, 0, 1});
    tweens.ScaleTo(button->transform(), {1, 1, 1}, seconds)
        .SetDelay(delay)
        .SetEase(engine::Ease::Spring)
        .SetIgnoreTimeScale();
}

// ---------------------------------------------------------------- welcome page

void WelcomePageHandler::Describe(engine::Fields<WelcomePageHandler>& f) {
    f("PopUp", &WelcomePageHandler::PopUp)("ClaimBtn", &WelcomePageHandler::ClaimBtn)(
        "Desc", &WelcomePageHandler::Desc);
}
void WelcomePageHandler::Awake() {
    instance = this;
    MakeInstance();
    AdPopUp::Awake();
}
void WelcomePageHandler::OnDestroy() {
    if (instance == this) instance = nullptr;
}
void WelcomePageHandler::Open() {
    engine::Log().info("----------- welcomegift open");
    Show();
}
// Leaving the welcome page is what starts the game's first scene, so both accepting and claiming
// end here.
void WelcomePageHandler::Close() {
    Hide();
    if (AdManager* ads = Ads()) ads->LoadFirstScene();
}
void WelcomePageHandler::Acceptbuttonclicked() {
    PrefKeys::IsGotWelcomeGift.Set("true");
    Close();
}
// Pays the welcome gift through the reward hook, which needs both the director for the amount and
// the hook itself; the page closes either way.
void WelcomePageHandler::claimBtnClick() {
    if (AdManager* ads = Ads())
        if (RewardCallbacksHandler* hook = RewardCallbacksHandler::instance)
            hook->AddCoins(ads->WelcomeGiftReward, RewardDescType::WelcomeGift,
                           RewardType::WelcomeGift);
    // The button is disabled after the claim so that a further press can't pay the gift twice.
    if (ClaimBtn)
        if (auto* b = ClaimBtn->GetComponent<engine::Button>()) b->interactable = false;
    Close();
}
// Tells the service hooks first and asks the world to quit afterwards, so the closing event is
// sent while the game still runs.
void WelcomePageHandler::Closeappclicked() {
    ServiceHooks::Current().SetCloseAppEvent();
    world().RequestQuit();
}
void WelcomePageHandler::OnButton(const std::string& name) {
    AdManager* ads = Ads();
    if (name == "Accept") Acceptbuttonclicked();
    if (name == "Claim") claimBtnClick();
    if (name == "CloseApp") Closeappclicked();
    if (name == "Terms" && ads) ads->Termsofserviceuttonfunction();
    if (name == "Privacy" && ads) ads->Privacypolicybuttonfunction();
}

// ---------------------------------------------------------------- rate

void RatePopHandler::Describe(engine::Fields<RatePopHandler>& f) {
    f("PopUp", &RatePopHandler::PopUp)("FillStars", &RatePopHandler::FillStars)(
        "RateBtn", &RatePopHandler::RateBtn)("ThankYouBtn", &RatePopHandler::ThankYouBtn)(
        "Desc", &RatePopHandler::Desc);
}
void RatePopHandler::Awake() {
    instance = this;
    MakeInstance();
    AdPopUp::Awake();
}
void RatePopHandler::OnDestroy() {
    if (instance == this) instance = nullptr;
}
// Clears what an earlier visit left: no filled stars, and neither the Rate nor the Thank you
// button until a star is pressed. An empty RateDesc keeps the text the scene came with.
void RatePopHandler::Open() {
    Show();
    for (engine::GameObject* s : FillStars) SetShown(s, false);
    SetShown(ThankYouBtn, false);
    SetShown(RateBtn, false);
    if (AdManager* ads = Ads(); ads && Desc && !ads->RateDesc.empty()) Desc->text = ads->RateDesc;
}
// Fills the first StarCount stars, limited to as many as the scene has, then picks the way out: 4
// or 5 stars show the Rate button, which leads to the store, and 1 to 3 show the Thank you button,
// which does not.
void RatePopHandler::StarClick(int StarCount) {
    SetShown(RateBtn, false);
    SetShown(ThankYouBtn, false);
    for (int i = 0; i < StarCount && i < static_cast<int>(FillStars.size()); ++i)
        SetShown(FillStars[static_cast<std::size_t>(i)], true);
    SetShown(StarCount > 3 ? RateBtn : ThankYouBtn, true);
}
// Marks the game as rated before opening the store page, so CheckAndDisplayRatePopUp won't offer
// it again. The press itself counts as a rating; no result comes back from the store.
void RatePopHandler::RateClick() {
    PrefKeys::IsRated.Set("true");
    AdManager* ads = Ads();
    if (ads) {
        ads->OpenLink("market://details?id=" + AdSettings::packageId);
        // The coins follow two seconds later, through AddCoinsWithDelay.
        if (ads->RateCoins > 0) ads->AddCoinsWithDelay(2, ads->RateCoins, RewardDescType::Rating);
    }
    RateSuccessCallBack.Invoke();
    Close();
}
// A low rating also counts as rated, so the player isn't asked again, but it opens no store page
// and pays nothing.
void RatePopHandler::ThankYouClick() {
    PrefKeys::IsRated.Set("true");
    RateSuccessCallBack.Invoke();
    Close();
}
// Every way out of this pop-up comes through here. RatePopupCheckDone releases the callback given
// to ShowRatePopWithCallback; without it the caller would keep waiting.
void RatePopHandler::Close() {
    Hide();
    if (AdManager* ads = Ads()) ads->RatePopupCheckDone();
}
void RatePopHandler::OnButton(const std::string& name) {
    // Accepts exactly Star1 to Star5. The digit becomes the count, so Star4 gives '4' - '0' = 4.
    if (name.rfind("Star", 0) == 0 && name.size() == 5 && name[4] >= '1' && name[4] <= '5')
        StarClick(name[4] - '0');
    if (name == "Rate") RateClick();
    if (name == "ThankYou") ThankYouClick();
    if (name == "Close") Close();
}

// ---------------------------------------------------------------- share

void SharePopHandler::Describe(engine::Fields<SharePopHandler>& f) {
    f("PopUp", &SharePopHandler::PopUp)("CloseBtn", &SharePopHandler::CloseBtn)(
        "Desc", &SharePopHandler::Desc);
}
void SharePopHandler::Awake() {
    instance = this;
    MakeInstance();
    AdPopUp::Awake();
}
void SharePopHandler::OnDestroy() {
    if (instance == this) instance = nullptr;
}
void SharePopHandler::Open() {
    Show();
    if (AdManager* ads = Ads(); ads && Desc && !ads->ShareDesc.empty()) Desc->text = ads->ShareDesc;
    // The close button appears after 2.5 seconds and takes presses after 3, so the share offer
    // stays up at least that long unless the player shares.
    GrowIn(CloseBtn, 2.5f, 0.5f, true);
}
void SharePopHandler::ShareClick() {
    PrefKeys::IsFBShared.Set("true");
    if (AdManager* ads = Ads()) {
        // Passes 0 because the reward is paid just below from ShareCoins; a reward here as well
        // would pay the share twice.
        ads->FacebookShare(0);
        if (ads->ShareCoins > 0)
            ads->AddCoinsWithDelay(2, ads->ShareCoins, RewardDescType::Sharing);
    }
    Close();
}
void SharePopHandler::Close() {
    Hide();
}
void SharePopHandler::OnButton(const std::string& name) {
    if (name == "ShareBtn") ShareClick();
    if (name == "Close") Close();
}

// ---------------------------------------------------------------- social follow

void SocialBtnsController::Describe(engine::Fields<SocialBtnsController>& f) {
    f("PopUp", &SocialBtnsController::PopUp)("FacebookBtn", &SocialBtnsController::FacebookBtn)(
        "YoutubeBtn", &SocialBtnsController::YoutubeBtn)(
        "TwitterBtn", &SocialBtnsController::TwitterBtn)("InstagramBtn",
                                                         &SocialBtnsController::InstagramBtn)(
        "FBCoinsTxt", &SocialBtnsController::FBCoinsTxt)("YoutubeCoinsTxt",
                                                         &SocialBtnsController::YoutubeCoinsTxt)(
        "TwitterCoinsTxt", &SocialBtnsController::TwitterCoinsTxt)(
        "InstagramCoinsTxt", &SocialBtnsController::InstagramCoinsTxt)(
        "FBRewardCoins", &SocialBtnsController::FBRewardCoins)(
        "YoutubeRewardCoins", &SocialBtnsController::YoutubeRewardCoins)(
        "TwitterRewardCoins", &SocialBtnsController::TwitterRewardCoins)(
        "InstagramRewardCoins", &SocialBtnsController::InstagramRewardCoins);
}
void SocialBtnsController::Awake() {
    instance = this;
    MakeInstance();
    AdPopUp::Awake();
}
void SocialBtnsController::OnDestroy() {
    if (instance == this) instance = nullptr;
}
// Writes each network's reward on its label, then lets GetBtnDisplay choose the one button to
// show. currentBtn takes the stored position before that choice moves it on.
void SocialBtnsController::Open() {
    Show();
    const std::pair<engine::Text*, int> texts[] = {{FBCoinsTxt, FBRewardCoins},
                                                   {YoutubeCoinsTxt, YoutubeRewardCoins},
                                                   {TwitterCoinsTxt, TwitterRewardCoins},
                                                   {InstagramCoinsTxt, InstagramRewardCoins}};
    for (auto [t, coins] : texts)
        if (t) t->text = std::to_string(coins);
    currentBtn = PrefKeys::ScocialBtnType.Get();
    hideAllBtns();
    GetBtnDisplay();
}
void SocialBtnsController::hideAllBtns() {
    for (engine::GameObject* b : {FacebookBtn, YoutubeBtn, TwitterBtn, InstagramBtn})
        SetShown(b, false);
}
// Shows one network the player hasn't followed yet, taking turns from the position kept in
// ScocialBtnType: 0 Facebook, 1 YouTube, 2 Twitter, 3 Instagram. Once all four are used, every
// button stays hidden and IsFoundPossibility stays false.
void SocialBtnsController::GetBtnDisplay() {
    hideAllBtns();
    IsFoundPossibility = false;
    const StringPref* used[] = {&PrefKeys::FacebookUsed, &PrefKeys::YoutubeUsed,
                                &PrefKeys::TwitterUsed, &PrefKeys::InstagramUsed};
    if (std::all_of(std::begin(used), std::end(used),
                    [](const StringPref* p) { return p->Get() != "false" && p->Exists(); }))
        return;
    engine::GameObject* buttons[] = {FacebookBtn, YoutubeBtn, TwitterBtn, InstagramBtn};
    // At most one round over the four kinds.
    for (int tries = 0; tries < 5; ++tries) {
        int k = PrefKeys::ScocialBtnType.Get();
        // A button shown at 3 stores 4 as the next position, which is turned back to 0 here. With
        // 2 stored, Twitter used and Instagram not, the first pass stores 3, the second shows
        // Instagram and stores 4, and the next call starts at Facebook.
        if (k < 0 || k > 3) k = 0;
        if (used[k]->Get() != "true") {
            SetShown(buttons[k], true);
            IsFoundPossibility = true;
            PrefKeys::ScocialBtnType.Set(k + 1);
            return;
        }
        PrefKeys::ScocialBtnType.Set(k + 1 > 3 ? 0 : k + 1);
    }
}
void SocialBtnsController::OnButton(const std::string& name) {
    AdManager* ads = Ads();
    if (!ads) return;
    if (name == "FacebookBtn") ads->FBLike(FBRewardCoins);
    if (name == "YoutubeBtn") ads->YoutubeSubscribe(YoutubeRewardCoins);
    if (name == "TwitterBtn") ads->TwitterFollow(TwitterRewardCoins);
    if (name == "InstagramBtn") ads->InstagramFollow(InstagramRewardCoins);
    if (name == "Close") {
        Hide();
        return;
    }
    // The follow calls above have already marked their network as used, so the pressed button
    // gives way to the next one still open.
    GetBtnDisplay();
}

// ---------------------------------------------------------------- timed claim pop-ups

void TimedClaimPopUp::OpenVariant(const char* key) {
    Show();
    for (engine::GameObject* v : Rewardpopuptypes) SetShown(v, false);
    if (Popuptype >= 0 && Popuptype < static_cast<int>(Rewardpopuptypes.size()))
        SetShown(Rewardpopuptypes[static_cast<std::size_t>(Popuptype)], true);
    // Claim buttons start hidden and are grown in later by LateUpdate. Their scale is put back to
    // full in case an earlier growth was cut short.
    for (engine::GameObject* b : Allclaimsbuttons) {
        SetShown(b, false);
        if (b) b->transform().SetLocalScale({1, 1, 1});
    }
    // The turn wraps at the number of variants: with 3 of them, 2 is followed by 0. The max with 1
    // makes an empty list behave like a single variant, so the index stays 0.
    Popuptype = Popuptype + 1 >= static_cast<int>(std::max<std::size_t>(1, Rewardpopuptypes.size()))
                    ? 0
                    : Popuptype + 1;
    if (engine::PreferenceStore* prefs = world().Get<engine::PreferenceStore>())
        prefs->SetInt(key, Popuptype);
    if (AdManager* ads = Ads()) ads->Sessionpopupopened = true;
    Popupopened = true;
    timervalue = 0;
}

// Counts unscaled time while the pop-up is visible and brings in the claim buttons after 3
// seconds. The count stands still while the director has IsMenuadloaded set, so that time isn't
// taken from the wait.
void TimedClaimPopUp::LateUpdate() {
    Popupopened = shown();
    if (!Popupopened) return;
    if (AdManager* ads = Ads(); ads && ads->IsMenuadloaded) return;
    timervalue += static_cast<float>(world().time().unscaledDeltaTime);
    if (timervalue >= 3) {
        EnableAllcalimsbuttons();
        timervalue = 0;
    }
}

// Called again every 3 seconds while the pop-up is open, so buttons already active are skipped;
// otherwise each round would shrink them to nothing and grow them again.
void TimedClaimPopUp::EnableAllcalimsbuttons() {
    for (engine::GameObject* b : Allclaimsbuttons)
        if (b && !b->activeSelf()) GrowIn(b, 0, 0.4f);
}

namespace {
// Reads the saved turn, falling back to 0 when there is no store or the value doesn't fit the
// variants. A saved 4 with only 3 variants gives 0, which keeps Popuptype a usable index.
int StoredVariant(engine::World& world, const char* key, std::size_t variants) {
    engine::PreferenceStore* prefs = world.Get<engine::PreferenceStore>();
    const int v = prefs ? prefs->GetInt(key, 0) : 0;
    return v < 0 || v >= static_cast<int>(variants) ? 0 : v;
}
}  // namespace

void Dailyrewardscript::Describe(engine::Fields<Dailyrewardscript>& f) {
    f("PopUp", &Dailyrewardscript::PopUp)("Rewardpopuptypes", &Dailyrewardscript::Rewardpopuptypes)(
        "Allclaimsbuttons", &Dailyrewardscript::Allclaimsbuttons)(
        "_ClaimCoins", &Dailyrewardscript::_ClaimCoins)("_VideoCoins",
                                                        &Dailyrewardscript::_VideoCoins);
}
void Dailyrewardscript::Awake() {
    Obj = this;
    MakeInstance();
    Popuptype = StoredVariant(world(), "Dailyrewardpopup", Rewardpopuptypes.size());
    AdPopUp::Awake();
}
void Dailyrewardscript::OnDestroy() {
    if (Obj == this) Obj = nullptr;
}
void Dailyrewardscript::EnableDailyrewardpopup() {
    Sessioncount = PrefKeys::SessionCount.Get();
    // Logged before OpenVariant, which moves Popuptype on to the next turn.
    engine::Log().info("DailyReward popuptype={}", Popuptype);
    OpenVariant("Dailyrewardpopup");
}
void Dailyrewardscript::ClaimRewardbuttonfunction() {
    PayCoins(_ClaimCoins);
    Hide();
}
void Dailyrewardscript::Watchvideorewardbuttonfunction() {
    if (AdManager* ads = Ads())
        ads->ShowRewardVideoWithCallback(RewardVideoCallback([this](bool watched) {
            // A video that wasn't watched to the end pays nothing and leaves the pop-up open, so
            // the player can try again or take the plain claim.
            if (!watched) return;
            PayCoins(_VideoCoins);
            Hide();
        }));
}
void Dailyrewardscript::OnButton(const std::string& name) {
    if (name == "Claim") ClaimRewardbuttonfunction();
    if (name == "WatchVideo") Watchvideorewardbuttonfunction();
    if (name == "Close") Hide();  // no reward today
}

// ---------------------------------------------------------------- watch a video for a train

void Watchvideoupgradescript::Describe(engine::Fields<Watchvideoupgradescript>& f) {
    f("PopUp", &Watchvideoupgradescript::PopUp)("Rewardpopuptypes",
                                                &Watchvideoupgradescript::Rewardpopuptypes)(
        "Allclaimsbuttons", &Watchvideoupgradescript::Allclaimsbuttons)(
        "_TrainName", &Watchvideoupgradescript::_TrainName);
}
void Watchvideoupgradescript::Awake() {
    Obj = this;
    MakeInstance();
    Popuptype = StoredVariant(world(), "Watchvideoupgradepopup", Rewardpopuptypes.size());
    AdPopUp::Awake();
}
void Watchvideoupgradescript::OnDestroy() {
    if (Obj == this) Obj = nullptr;
}
// Puts the first train not yet owned on offer and returns whether the pop-up opened. With trains 0
// and 1 owned and 2 not, carToShow is 2 and the label reads Train 3, as players count from 1.
bool Watchvideoupgradescript::Open(int temp) {
    (void)temp;
    // The first train the player does not own is on offer; none left, no offer.
    const int count = GlobalVariables::iTotalTrainsAvalaiable;
    // Before anything has been saved there is no list to parse, so the starting list for this
    // number of trains is used.
    const std::vector<std::string> trains =
        PrefKeys::TRAINS.Exists() ? ParseTrainList(PrefKeys::TRAINS.Get(), count).entries
                                  : FreshTrainList(count);
    carToShow = -1;
    for (int i = 0; i < static_cast<int>(trains.size()); ++i)
        if (trains[static_cast<std::size_t>(i)] != kTrainOwned) {
            carToShow = i;
            break;
        }
    // Returning before OpenVariant means that an offer that can't be made doesn't use up a
    // variant's turn.
    if (carToShow < 0) return false;
    OpenVariant("Watchvideoupgradepopup");
    if (_TrainName) _TrainName->text = "Train " + std::to_string(carToShow + 1);
    return true;
}
void Watchvideoupgradescript::WatchvideoUpgradebuttonfunction() {
    if (AdManager* ads = Ads())
        ads->ShowRewardVideoWithCallback(RewardVideoCallback([this](bool watched) {
            if (watched) UnlockTrain();
        }));
}
// Marks the offered train as owned, selects it and saves the list. The list is read from
// preferences again instead of being kept from Open, so changes saved in between aren't
// overwritten.
void Watchvideoupgradescript::UnlockTrain() {
    engine::Log().info("UnlockTrain {}", carToShow);
    // Scheduled before the index check, so the player is taken on to the train page two seconds
    // later even if there is nothing to unlock.
    Invoke("Hide", 2, [this] { Hide_(); });
    const int count = GlobalVariables::iTotalTrainsAvalaiable;
    std::vector<std::string> trains = PrefKeys::TRAINS.Exists()
                                          ? ParseTrainList(PrefKeys::TRAINS.Get(), count).entries
                                          : FreshTrainList(count);
    if (carToShow < 0 || carToShow >= static_cast<int>(trains.size())) return;
    trains[static_cast<std::size_t>(carToShow)] = kTrainOwned;
    GlobalVariables::i_CurrentTrainSelected = carToShow;
    allTrainIDs = JoinTrainList(trains);
    PrefKeys::TRAINS.Set(allTrainIDs);
    // An open train page still shows the old ownership, so it is told to load its data again.
    if (TrainSelectionHandler* page = TrainSelectionHandler::Instance()) page->ResetData();
}
void Watchvideoupgradescript::Closebuttonfunction() {
    Hide();
    Hide_();
}
// Leaves for the train selection page by way of the loading page. The target name must be set
// before LoadingPage is loaded, and timeScale goes back to 1 so that the next scene doesn't start
// paused.
void Watchvideoupgradescript::Hide_() {
    world().time().timeScale = 1;
    GlobalVariables::sSceneToBeLoaded = "TrainSelectionPage";
    world().scenes().LoadScene("LoadingPage");
    Hide();
}
void Watchvideoupgradescript::OnButton(const std::string& name) {
    if (name == "WatchVideo") WatchvideoUpgradebuttonfunction();
    if (name == "Close") Closebuttonfunction();
}

// ---------------------------------------------------------------- coin claim

void CoinsClaimPopHandler::Describe(engine::Fields<CoinsClaimPopHandler>& f) {
    f("PopUp", &CoinsClaimPopHandler::PopUp)("CloseBtn", &CoinsClaimPopHandler::CloseBtn)(
        "Desc", &CoinsClaimPopHandler::Desc)("RewardDesc", &CoinsClaimPopHandler::RewardDesc);
}
void CoinsClaimPopHandler::Awake() {
    instance = this;
    MakeInstance();
    AdPopUp::Awake();
}
void CoinsClaimPopHandler::OnDestroy() {
    if (instance == this) instance = nullptr;
}
// Thanks the player according to what earned the coins and shows the amount. It only announces
// them; nothing is paid here.
void CoinsClaimPopHandler::Open(int Coins, RewardDescType rewardType) {
    Show();
    if (Desc) {
        switch (rewardType) {
            case RewardDescType::WatchVideo:
                Desc->text = "Thank you for Watching!";
                break;
            case RewardDescType::Sharing:
                Desc->text = "Thank you for Sharing!";
                break;
            case RewardDescType::Rating:
                Desc->text = "Thank you for Rating!";
                break;
            // These two have no thanks of their own, so the text is cleared; otherwise the line
            // from an earlier opening would stay. WelcomeGift leaves the text as it is.
            case RewardDescType::Notification:
            case RewardDescType::Other:
                Desc->text.clear();
                break;
            case RewardDescType::WelcomeGift:
                break;
        }
    }
    if (RewardDesc) RewardDesc->text = "Your reward " + std::to_string(Coins) + " Coins";
    GrowIn(CloseBtn, 2.5f, 0.5f, true);
}
void CoinsClaimPopHandler::WatchVideoClick() {
    AdManager* ads = Ads();
    if (!ads) return;
    ads->ShowRewardVideoWithCallback(RewardVideoCallback([this](bool watched) {
        // The director is looked up again because this runs when the video has ended, and the
        // pointer from the button press may no longer be valid by then.
        AdManager* ads = Ads();
        if (!watched || !ads) return;
        const int coins = ads->RewardToWatchAnotherVideo;
        if (RewardCallbacksHandler* hook = RewardCallbacksHandler::instance)
            hook->AddCoins(coins, RewardDescType::WatchVideo, RewardType::WatchVideoAgain);
        ads->ShowToast(std::to_string(coins) + " coins added successfully");
        Close();
    }));
}
void CoinsClaimPopHandler::Close() {
    Hide();
}
void CoinsClaimPopHandler::OnButton(const std::string& name) {
    if (name == "WatchVideo") WatchVideoClick();
    if (name == "Close") Close();
}

// ---------------------------------------------------------------- social like

void FBLikeNewHandler::Describe(engine::Fields<FBLikeNewHandler>& f) {
    f("PopUp", &FBLikeNewHandler::PopUp)("FBLikeCount", &FBLikeNewHandler::FBLikeCount);
}
void FBLikeNewHandler::Awake() {
    instance = this;
    MakeInstance();
    AdPopUp::Awake();
}
void FBLikeNewHandler::OnDestroy() {
    if (instance == this) instance = nullptr;
}
void FBLikeNewHandler::Open() {
    // The count is drawn at random once and then kept in preferences, so the player sees the same
    // number on later visits.
    if (!PrefKeys::FBLikeCount.Exists())
        PrefKeys::FBLikeCount.Set(engine::Random::Of(world()).Range(103, 200));
    PrefKeys::ThisPageNavCount.Set(PrefKeys::ThisPageNavCount.Get() + 1);
    if (FBLikeCount) FBLikeCount->text = std::to_string(PrefKeys::FBLikeCount.Get());
    Show();
}
void FBLikeNewHandler::Close() {
    Hide();
}
void FBLikeNewHandler::LikeBtnClick() {
    AdManager* ads = Ads();
    if (!ads) return;
    ads->Marker("FBlikeEvent", "FBlikeEvent");
    // Shares without a reward: liking pays no coins.
    ads->FacebookShare(0);
}
void FBLikeNewHandler::OnButton(const std::string& name) {
    if (name == "LikeBtn") LikeBtnClick();
    if (name == "Close") Close();
}

// ---------------------------------------------------------------- the director's offers

bool AdManager::CheckAndDisplayRatePopUp(int LvlNo) {
    if (isWifi_OR_Data_Availble() && Contains(RatingPopInLevels, LvlNo) &&
        PrefKeys::IsRated.Get() != "true" && RatePopHandler::instance) {
        Invoke("ShowRatePopUp", PopUpDelayTime, [this] { ShowRatePopUp(); });
        return true;
    }
    RatePopupCheckDone();
    return false;
}

void AdManager::ShowRatePopWithCallback(int level, std::function<void()> done) {
    engine::Log().info("------------ ShowRatePopWithCallback ---------- lvlno={}", level);
    // Stored before the check because the check may call it at once, when no rating is due. A
    // callback still waiting from an earlier call is replaced.
    RateSuccessEvent = std::move(done);
    CheckAndDisplayRatePopUp(level);
}

void AdManager::RatePopupCheckDone() {
    // The callback is moved out and the member cleared before the call. A second call then finds
    // nothing to run, and a callback that stores a new one doesn't have it wiped afterwards.
    if (auto cb = std::move(RateSuccessEvent)) {
        RateSuccessEvent = nullptr;
        cb();
    }
}

void AdManager::ShowRatePopUp() {
    // The pop-up may have gone during the delay; the callback is then released here, so the flow
    // still continues.
    if (RatePopHandler* rate = RatePopHandler::instance)
        rate->Open();
    else
        RatePopupCheckDone();
}

// The share offer has no callback: true says that it was scheduled, and the caller needn't wait
// for it.
bool AdManager::CheckAndDisplayPopUp(int LvlNo) {
    if (isWifi_OR_Data_Availble() && Contains(SharingPopInLevels, LvlNo) &&
        PrefKeys::IsFBShared.Get() != "true") {
        Invoke("ShowSharePopUp", PopUpDelayTime, [this] { ShowSharePopUp(); });
        return true;
    }
    return false;
}

bool AdManager::ShowSharePopUp() {
    SharePopHandler* share = SharePopHandler::instance;
    if (!share) return false;
    share->Open();
    return true;
}

// The completed page's rating belongs to the station stop's offer; nothing opens by itself.
bool AdManager::ShowLevelRatePopUp() {
    return true;
}

void AdManager::ShareLink() {
    FacebookShare(0);
}

void AdManager::FacebookShare(int rewardCoins) {
    // The social network's share; it opens https addresses only.
    openedLinks_.push_back(ShareUrl);
    ServiceHooks::Current().FBShare(ShareUrl);
    // Pop-ups that pay for the share themselves pass 0 and skip this payment.
    if (rewardCoins > 0) AddCoinsWithDelay(2, rewardCoins, RewardDescType::Sharing);
}

void AdManager::ShareIT() {
    openedLinks_.push_back(ShareUrl);
    ServiceHooks::Current().FBShare(ShareUrl);
}

namespace {
// Opens the maker's page on one network and pays its reward the first time only: a button
// pressed again opens the page again but pays nothing more.
void Follow(AdManager& ads, const char* address, const StringPref& used, int rewardCoins) {
    // Read before the flag is set below; read afterwards, it would be true on the first press too
    // and nothing would be paid.
    const bool first = used.Get() != "true";
    ads.OpenLink(address);
    used.Set("true");
    if (first && rewardCoins > 0) ads.AddCoinsWithDelay(2, rewardCoins, RewardDescType::Sharing);
}
}  // namespace

void AdManager::FBLike(int rewardCoins) {
    Follow(*this, "https://www.facebook.com/passengerrail", PrefKeys::FacebookUsed, rewardCoins);
}
void AdManager::YoutubeSubscribe(int rewardCoins) {
    Follow(*this, "https://www.youtube.com/@passengerrail", PrefKeys::YoutubeUsed, rewardCoins);
}
void AdManager::TwitterFollow(int rewardCoins) {
    Follow(*this, "https://twitter.com/passengerrail", PrefKeys::TwitterUsed, rewardCoins);
}
void AdManager::InstagramFollow(int rewardCoins) {
    Follow(*this, "https://www.instagram.com/passengerrail", PrefKeys::InstagramUsed, rewardCoins);
}

// The amount and reason are copied into the delayed call, and the hook is looked up when it fires,
// not when it is scheduled. Without a hook the coins are paid directly, so the reward isn't lost.
void AdManager::AddCoinsWithDelay(float waitTime, int coins, RewardDescType TypeofDesc) {
    Invoke("AddCoinsWithDelay", waitTime, [coins, TypeofDesc] {
        if (RewardCallbacksHandler* hook = RewardCallbacksHandler::instance)
            hook->AddCoins(coins, TypeofDesc, RewardType::Coins);
        else
            PayCoins(coins);
    });
}

// Runs the callback at once if the level isn't listed, the pop-up is absent or every train is
// owned. If the offer opens, the callback stays in UpgradeSuccessEvent until
// UpgradeUnlockPopupCheckDone is called.
void AdManager::CheckUpgradeUnlockPopup(int LvlNo, UpgradeUnlockCallback SuccessCallback) {
    UpgradeSuccessEvent = std::move(SuccessCallback);
    bool opened = false;
    if (Watchvideoupgradescript* offer = Watchvideoupgradescript::Obj;
        offer && Contains(Watchvideoupgradelevelcomplete, LvlNo))
        opened = offer->Open(Watchvideoupgradescript::Levelcompeltebased);
    if (!opened) UpgradeUnlockPopupCheckDone();
}

// Works like RatePopupCheckDone: the member is emptied first, so the callback runs once and may
// start another offer itself.
void AdManager::UpgradeUnlockPopupCheckDone() {
    if (auto cb = std::move(UpgradeSuccessEvent)) {
        UpgradeSuccessEvent = nullptr;
        cb();
    }
}

void AdManager::CheckLevelCompleteOffers(int level, std::function<void()> done) {
    CheckUpgradeUnlockPopup(level, std::move(done));
}

void AdManager::ShowFBLikePopUp() {
    if (FBLikeNewHandler* like = FBLikeNewHandler::instance) like->Open();
}

void AdManager::ShowSocialBtns() {
    if (SocialBtnsController* s = SocialBtnsController::instance) s->Open();
}
void AdManager::HideSocialBtns() {
    if (SocialBtnsController* s = SocialBtnsController::instance) s->Hide();
}
void AdManager::ShowLCMoreGames() {
    if (MoreGamesHandler* mg = MoreGamesHandler::instance) mg->Open();
}
void AdManager::HideLCMoreGames() {
    if (MoreGamesHandler* mg = MoreGamesHandler::instance) mg->Close();
}
