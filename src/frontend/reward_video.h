// Rewarded videos as the game shows them until an ad network does: a full-screen page
// (content/ui/reward_video.json) with a countdown over whatever is on screen. When the countdown
// runs out the video counts as watched and the page closes; its close button skips it. The
// caller of AdDirectorHooks::ShowRewardVideoWithCallback hears the outcome once.
#pragma once

#include <functional>
#include <string>

#include "core/ad_director_hooks.h"
#include "frontend/page_buttons.h"
#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class RewardVideoStandIn : public engine::Component,
                           public engine::SceneInstance<RewardVideoStandIn> {
  public:
    float _Seconds = 5;  // how long the "video" runs
    engine::Text* _Countdown = nullptr;
    engine::Image* _Progress = nullptr;
    std::function<void(bool watched)> done;

    float secondsLeft() const { return left_; }
    bool reported() const { return reported_; }
    // The close button: the video is skipped.
    void Skip();

    void Awake() override;
    void Update() override;
    static void Describe(engine::Fields<RewardVideoStandIn>& f);

  private:
    void Report(bool watched);
    PageButtons buttons_;
    float left_ = 0;
    bool started_ = false;
    bool reported_ = false;
};

// The ad director's door while no ad network is there: the offline behaviour, with rewarded
// videos shown by the stand-in page.
class StandInAds : public AdDirectorHooks {
  public:
    void ShowRewardVideoWithCallback(int reward, RewardType type,
                                     std::function<void(bool watched)> done) override;
    static StandInAds& Shared();
};
