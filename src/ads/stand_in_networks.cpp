/*
 * Serves three ad-network interfaces with ads that never leave the game: a load is a timer, and a
 * show builds a UI page over the active world. LoadAd or Initialize queues a callback with After,
 * and Tick runs it once its time is up and marks the ad ready. Show notes the ad in the shared
 * shown list and gives the page a closure, which turns the player's closing or watching into that
 * network's own callbacks. The SDK and ad objects keep a plain reference to the StandInNetworks
 * that made them, so it must outlive them.
 */
#include "ads/stand_in_networks.h"

#include "frontend/reward_video.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/ui_pages.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(InterstitialStandIn, "InterstitialStandIn");

// ---------------------------------------------------------------- the interstitial page

void InterstitialStandIn::Describe(engine::Fields<InterstitialStandIn>& f) {
    f("_CloseAfter", &InterstitialStandIn::_CloseAfter)(
        "_CloseBtn", &InterstitialStandIn::_CloseBtn)("_Network", &InterstitialStandIn::_Network);
}

// The button is hidden here and Update brings it back, so a page without a close button simply
// runs on with nothing to click.
void InterstitialStandIn::Awake() {
    if (_CloseBtn) {
        _CloseBtn->SetActive(false);
        if (auto* button = _CloseBtn->GetComponent<engine::Button>())
            button->onClick.Add([this] { Close(); });
    }
}

void InterstitialStandIn::Update() {
    if (done_) return;
    // Real seconds: an ad runs on while the game stands still.
    shown_ += world().time().unscaledDeltaTime;
    // The activeSelf test lets this branch run once: with _CloseAfter at 3, the first frame where
    // shown_ reaches 3 activates the button, and later frames skip it.
    if (_CloseBtn && !_CloseBtn->activeSelf() && closable()) {
        _CloseBtn->SetActive(true);
        // Starting from zero scale gives the tween something to grow from. It ignores the time
        // scale for the same reason the timer does: a paused game would freeze the button at size
        // zero.
        _CloseBtn->transform().SetLocalScale({0, 0, 1});
        engine::TweenSystem::Of(world())
            .ScaleTo(_CloseBtn->transform(), {1, 1, 1}, 0.4f)
            .SetEase(engine::Ease::Spring)
            .SetIgnoreTimeScale();
    }
}

void InterstitialStandIn::Close() {
    // Calls before the delay is over and repeated clicks both end here, so the closed callback
    // runs at most once.
    if (done_ || !closable()) return;
    done_ = true;
    engine::Log().info("interstitial closed");
    world().Destroy(gameObject());
    // The callback is moved into a local first, so the callable stays alive while it runs,
    // whatever happens to the page in the meantime.
    if (auto fn = std::move(closed)) fn();
}

// ---------------------------------------------------------------- pages

namespace {

// Builds a UI file over the running scene; the roots it made, or none when it failed.
std::vector<engine::GameObject*> BuildOverlay(const std::string& file) {
    // No active world gives the same empty list as a failed build; the callers then find no page
    // component and return false.
    engine::World* world = engine::World::Active();
    if (!world) return {};
    std::string error;
    std::vector<engine::GameObject*> made = engine::ShowUiFile(*world, file, &error);
    if (!error.empty()) engine::Log().error("no ad page: {}", error);
    return made;
}

}  // namespace

bool StandInNetworks::ShowInterstitialPage(const std::string& network,
                                           std::function<void()> closed) {
    // The first page component among the built roots is taken. On false the closed callback has
    // been neither stored nor called, so the caller learns of the failure from the result alone.
    InterstitialStandIn* page = nullptr;
    for (engine::GameObject* root : BuildOverlay("ui/interstitial.json"))
        if (!page) page = root->GetComponentInChildren<InterstitialStandIn>(true);
    if (!page) return false;
    if (page->_Network) page->_Network->text = "Ad network " + network + " (stand-in)";
    page->closed = std::move(closed);
    return true;
}

bool StandInNetworks::ShowRewardedPage(std::function<void(bool)> done) {
    RewardVideoStandIn* showing = RewardVideoStandIn::Instance();
    // One reward page at a time: while the showing one has not reported its outcome, a second
    // request is refused and its done is dropped uncalled.
    if (showing && !showing->reported()) return false;
    RewardVideoStandIn* page = nullptr;
    for (engine::GameObject* root : BuildOverlay("ui/reward_video.json"))
        if (!page) page = root->GetComponentInChildren<RewardVideoStandIn>(true);
    if (!page) return false;
    page->done = std::move(done);
    return true;
}

void StandInNetworks::Tick(float seconds) {
    // Due callbacks are collected first and run after the loop, because a callback may call After
    // and grow timers_, which would invalidate the iterator. A timer added that way starts
    // counting at the next Tick.
    std::vector<std::function<void()>> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        // With 0.25 seconds and ticks of 0.1, the rest goes 0.15, 0.05, -0.05, so the load fires
        // on the third tick.
        it->left -= seconds;
        if (it->left <= 0) {
            due.push_back(std::move(it->fn));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& fn : due) fn();
}

void StandInNetworks::After(float seconds, std::function<void()> fn) {
    timers_.push_back({seconds, std::move(fn)});
}

// ---------------------------------------------------------------- network 2

namespace {

// What a stand-in ad hands to a timer or a page is guarded: a load that comes due, or a page
// that closes, after the ad is gone does nothing.
class StandInAd {
  protected:
    // Wraps a callback with a weak reference to alive_, which dies with the ad. The check comes
    // before fn touches its captured this; the guard covers the ad's lifetime, not that of
    // StandInNetworks.
    template <class Fn>
    auto Guarded(Fn fn) const {
        return [alive = std::weak_ptr<const int>(alive_), fn = std::move(fn)](auto&&... args) {
            if (!alive.expired()) fn(std::forward<decltype(args)>(args)...);
        };
    }
    // A load that ends after the network's delay: `loaded_` and the ad's loaded callback on a
    // fill, its failed callback with the network's message otherwise.
    void LoadAfterDelay(StandInNetworks& n, const StandInNetworks::Behaviour& network,
                        const std::function<void()>& loaded,
                        const std::function<void(const std::string&)>& failed) {
        // The settings and handlers are captured by reference, so fill, the message and the
        // handlers are read when the timer fires, not when LoadAd is called. Only the delay is
        // fixed at the call.
        n.After(network.loadSeconds, Guarded([this, &network, &loaded, &failed] {
                    if (network.fill) {
                        loaded_ = true;
                        if (loaded) loaded();
                    } else if (failed) {
                        failed(network.failMessage);
                    }
                }));
    }
    // Set by a filled load and cleared by Show, so one load pays for one show.
    bool loaded_ = false;

  private:
    // The ad holds the only strong reference, and the number inside is never read; only its
    // lifetime counts.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

class Net2Interstitial : public Network2Interstitial, StandInAd {
  public:
    explicit Net2Interstitial(StandInNetworks& n) : n_(n) {}
    void LoadAd() override { LoadAfterDelay(n_, n_.network2, OnAdLoaded, OnAdFailedToLoad); }
    bool IsLoaded() const override { return loaded_; }
    void Show() override {
        // Showing without a finished load does nothing: no page, no entry in shown and no
        // callback.
        if (!loaded_) return;
        loaded_ = false;
        n_.shown.push_back("interstitial 2");
        if (OnAdOpening) OnAdOpening();
        StandInNetworks::ShowInterstitialPage("2", Guarded([this] {
                                                  if (OnAdClosed) OnAdClosed();
                                              }));
    }
    void Destroy() override { loaded_ = false; }

  private:
    StandInNetworks& n_;
};

// Rewarded counterpart of the interstitial above. The reward is reported before the close, so a
// listener that settles up on closing already knows about it.
class Net2Rewarded : public Network2Rewarded, StandInAd {
  public:
    explicit Net2Rewarded(StandInNetworks& n) : n_(n) {}
    void LoadAd(const std::string&) override {
        LoadAfterDelay(n_, n_.network2, OnAdLoaded, OnAdFailedToLoad);
    }
    bool IsLoaded() const override { return loaded_; }
    void Show() override {
        if (!loaded_) return;
        loaded_ = false;
        n_.shown.push_back("rewarded 2");
        if (OnAdOpening) OnAdOpening();
        if (OnAdStarted) OnAdStarted();
        const bool shown = StandInNetworks::ShowRewardedPage(Guarded([this](bool watched) {
            if (watched && OnAdRewarded) OnAdRewarded(1, "coins");
            if (OnAdClosed) OnAdClosed();
        }));
        // A page that was refused or not built never calls its closure, so the close is reported
        // here, without a reward, and the caller is not left waiting.
        if (!shown && OnAdClosed) OnAdClosed();
    }

  private:
    StandInNetworks& n_;
};

// Interstitials are made anew and owned by the caller, while the one rewarded ad lives inside this
// object and is handed out by reference, valid as long as the SDK object.
class Net2 : public Network2Sdk {
  public:
    explicit Net2(StandInNetworks& n) : n_(n), rewarded_(n) {}
    void Initialize(const std::string&) override {}
    std::unique_ptr<Network2Interstitial> NewInterstitial(const std::string&) override {
        return std::make_unique<Net2Interstitial>(n_);
    }
    Network2Rewarded& RewardBasedVideo() override { return rewarded_; }

  private:
    StandInNetworks& n_;
    Net2Rewarded rewarded_;
};

// ---------------------------------------------------------------- network 3

class Net3 : public Network3Sdk, StandInAd {
  public:
    explicit Net3(StandInNetworks& n) : n_(n) {}
    bool IsSupported() const override { return true; }
    void Initialize(const std::string&) override {
        // The whole SDK becomes ready at once rather than ad by ad; ready_ takes the value fill
        // has when the delay ends.
        n_.After(n_.network3.loadSeconds, Guarded([this] { ready_ = n_.network3.fill; }));
    }
    // The placement plays no part. Show does not clear ready_, so one Initialize serves many
    // shows, and turning fill off later makes the network unready at once.
    bool IsReady(const std::string&) const override { return ready_ && n_.network3.fill; }
    void Show(const std::string& placement, std::function<void(ShowResult)> result) override {
        if (!IsReady(placement)) {
            if (result) result(ShowResult::Failed);
            return;
        }
        // Only the exact placement "rewardedVideo" gives the reward page; every other name gives
        // an interstitial, which reports Finished when closed.
        const bool video = placement == "rewardedVideo";
        n_.shown.push_back(video ? "rewarded 3" : "interstitial 3");
        // These closures hold a copy of result and nothing of this object, so they need no guard.
        bool built = video ? StandInNetworks::ShowRewardedPage([result](bool watched) {
            if (result) result(watched ? ShowResult::Finished : ShowResult::Skipped);
        })
                           : StandInNetworks::ShowInterstitialPage("3", [result] {
                                 if (result) result(ShowResult::Finished);
                             });
        // An unbuilt page drops its closure uncalled, so this is the only report in that case.
        if (!built && result) result(ShowResult::Failed);
    }

  private:
    StandInNetworks& n_;
    bool ready_ = false;
};

// ---------------------------------------------------------------- network 4

class Net4Ad : public Network4Ad, StandInAd {
  public:
    // One class covers both kinds; the flag picks the page and the callbacks in Show.
    Net4Ad(StandInNetworks& n, bool rewarded) : n_(n), rewarded_(rewarded) {}
    void Register() override {}
    void LoadAd() override { LoadAfterDelay(n_, n_.network4, AdDidLoad, AdDidFail); }
    bool Show() override {
        if (!loaded_) return false;
        // The load is used up even if the page then fails to build; the caller sees false and has
        // to load again.
        loaded_ = false;
        if (AdWillLogImpression) AdWillLogImpression();
        if (rewarded_) {
            n_.shown.push_back("rewarded 4");
            // Exactly one of the two validation callbacks is due, by watched, and AdDidClose comes
            // after it.
            return StandInNetworks::ShowRewardedPage(Guarded([this](bool watched) {
                if (watched && RewardValidationSuccess) RewardValidationSuccess();
                if (!watched && RewardValidationFail) RewardValidationFail();
                if (AdDidClose) AdDidClose();
            }));
        }
        n_.shown.push_back("interstitial 4");
        return StandInNetworks::ShowInterstitialPage("4", Guarded([this] {
                                                         if (AdDidClose) AdDidClose();
                                                     }));
    }
    void Dispose() override { loaded_ = false; }

  private:
    StandInNetworks& n_;
    bool rewarded_;
};

class Net4 : public Network4Sdk {
  public:
    explicit Net4(StandInNetworks& n) : n_(n) {}
    bool IsInitialized() const override { return initialised_; }
    // Takes effect at once, with no timer; the delay of this network lies in each ad's LoadAd.
    void Initialize() override { initialised_ = true; }
    std::unique_ptr<Network4Ad> NewInterstitial(const std::string&) override {
        return std::make_unique<Net4Ad>(n_, false);
    }
    std::unique_ptr<Network4Ad> NewRewarded(const std::string&, const std::string&,
                                            const std::string&) override {
        return std::make_unique<Net4Ad>(n_, true);
    }

  private:
    StandInNetworks& n_;
    bool initialised_ = false;
};

}  // namespace

std::unique_ptr<Network2Sdk> StandInNetworks::MakeNetwork2() {
    return std::make_unique<Net2>(*this);
}
std::unique_ptr<Network3Sdk> StandInNetworks::MakeNetwork3() {
    return std::make_unique<Net3>(*this);
}
std::unique_ptr<Network4Sdk> StandInNetworks::MakeNetwork4() {
    return std::make_unique<Net4>(*this);
}
