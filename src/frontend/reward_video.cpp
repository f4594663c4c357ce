/*
 * Plays a pretend rewarded video and tells the caller whether it was watched. StandInAds opens the
 * page and gives it the caller's callback; the page counts down in Update, and either the end of
 * the count or a button press goes through Report, which closes the page and calls back. A request
 * that cannot be shown is answered with false at once, so the caller is not left waiting.
 */
#include "frontend/reward_video.h"

#include <cmath>

#include "core/pref_keys.h"
#include "platform/log.h"
#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/ui_pages.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(RewardVideoStandIn, "RewardVideoStandIn");

void RewardVideoStandIn::Describe(engine::Fields<RewardVideoStandIn>& f) {
    f("_Seconds", &RewardVideoStandIn::_Seconds)("_Countdown", &RewardVideoStandIn::_Countdown)(
        "_Progress", &RewardVideoStandIn::_Progress);
}

void RewardVideoStandIn::Awake() {
    left_ = _Seconds;
    // Any button on the page skips, whatever its name.
    buttons_.Bind(gameObject(), [this](const std::string&) { Skip(); });
}

void RewardVideoStandIn::Update() {
    if (reported_) return;
    // Real seconds: a video runs on while the game stands still.
    left_ -= world().time().unscaledDeltaTime;
    // Rounded up, so 4.2 seconds left reads 5 and 0 appears only when the time is up; the last
    // step may overshoot, hence the floor at zero.
    if (_Countdown)
        _Countdown->text = std::to_string(static_cast<int>(std::ceil(std::max(0.f, left_))));
    // The bar fills as time runs out: 2 of 5 seconds left gives 0.6. The test on `_Seconds` avoids
    // dividing by zero.
    if (_Progress && _Seconds > 0) _Progress->SetFillAmount(1 - left_ / _Seconds);
    if (left_ <= 0) Report(true);
}

void RewardVideoStandIn::Skip() {
    Report(false);
}

// The first outcome wins: a skip and the end of the countdown can both arrive, and the second is
// ignored.
void RewardVideoStandIn::Report(bool watched) {
    if (reported_) return;
    reported_ = true;
    engine::Log().info("rewarded video {}", watched ? "watched" : "skipped");
    world().Destroy(gameObject());
    // Called last, with `reported_` already set, so the callback may ask for another video and not
    // be refused because of this one.
    if (auto fn = std::move(done)) fn(watched);
}

StandInAds& StandInAds::Shared() {
    static StandInAds ads;
    return ads;
}

void StandInAds::ShowRewardVideoWithCallback(int reward, RewardType type,
                                             std::function<void(bool)> done) {
    // Without the ad director (a level started on its own) a video worth coins pays them here,
    // once, when it was watched to the end.
    if (type == RewardType::Coins && reward > 0) {
        // Wraps the caller's callback: the coins are added first, so the caller already finds the
        // new balance.
        done = [reward, done = std::move(done)](bool watched) {
            if (watched) PrefKeys::sTotalCoinsAvaliable.Add(reward);
            if (done) done(watched);
        };
    }
    engine::World* world = engine::World::Active();
    // A page that has reported but is not yet gone does not count as showing.
    RewardVideoStandIn* showing = RewardVideoStandIn::Instance();
    // One video at a time: a second request while one plays is not filled.
    if (!world || (showing && !showing->reported())) {
        if (done) done(false);
        return;
    }
    engine::Log().info("rewarded video for reward {} of type {}", reward, static_cast<int>(type));
    const std::string file = "ui/reward_video.json";
    std::string error;
    const std::vector<engine::GameObject*> roots = engine::ShowUiFile(*world, file, &error);
    if (!error.empty()) {
        engine::Log().error("no rewarded video page: {}", error);
        if (done) done(false);
        return;
    }
    RewardVideoStandIn* page = nullptr;
    // The first page component found under any root is taken, inactive objects included.
    for (engine::GameObject* root : roots)
        if (!page) page = root->GetComponentInChildren<RewardVideoStandIn>(true);
    if (!page) {
        engine::Log().error("{}: the page has no RewardVideoStandIn",
                            world->scenes().ContentPath(file));
        if (done) done(false);
        return;
    }
    page->done = std::move(done);
}
