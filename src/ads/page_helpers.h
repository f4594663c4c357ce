// Small helpers put on a page's buttons: like, share, follow, the leaderboard, the achievements
// and rate. Each attaches its click once when the page starts and asks the ad director (or,
// where no director runs, the offline behaviour behind AdDirectorHooks).
#pragma once

#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Button;
}

class PageButtonHelper : public engine::Component {
  public:
    void Start() override;

  protected:
    virtual void OnPress() = 0;
    engine::Button* button() const;

  private:
    bool attached_ = false;
};

// A follow or share button worth `RewardCoins` (paid by the director's reward path).
class RewardedLinkButton : public PageButtonHelper {
  public:
    int RewardCoins = 0;
    template <class T>
    static void DescribeReward(engine::Fields<T>& f) {
        f("RewardCoins", &T::RewardCoins);
    }
};

class FBLikeHandler : public RewardedLinkButton {
  public:
    static void Describe(engine::Fields<FBLikeHandler>& f) { DescribeReward(f); }

  protected:
    void OnPress() override;
};
class FBShareHandler : public RewardedLinkButton {
  public:
    static void Describe(engine::Fields<FBShareHandler>& f) { DescribeReward(f); }

  protected:
    void OnPress() override;
};
class TwitterFollowHandler : public RewardedLinkButton {
  public:
    static void Describe(engine::Fields<TwitterFollowHandler>& f) { DescribeReward(f); }

  protected:
    void OnPress() override;
};
class InstagramFollowHandler : public RewardedLinkButton {
  public:
    static void Describe(engine::Fields<InstagramFollowHandler>& f) { DescribeReward(f); }

  protected:
    void OnPress() override;
};
class YoutubeSubscribeHandler : public RewardedLinkButton {
  public:
    static void Describe(engine::Fields<YoutubeSubscribeHandler>& f) { DescribeReward(f); }

  protected:
    void OnPress() override;
};

class ShowLBHandler : public PageButtonHelper {
  public:
    static void Describe(engine::Fields<ShowLBHandler>&) {}

  protected:
    void OnPress() override;
};
class ShowAchHandler : public PageButtonHelper {
  public:
    static void Describe(engine::Fields<ShowAchHandler>&) {}

  protected:
    void OnPress() override;
};

// Opens the rate pop-up; not pressable once the player rated (it hears the rating while it is
// enabled).
class RateBtnHandler : public PageButtonHelper {
  public:
    static void Describe(engine::Fields<RateBtnHandler>&) {}
    void OnEnable() override;
    void OnDisable() override;
    void Refresh();

  protected:
    void OnPress() override;

  private:
    int listener_ = 0;
};

// Opens the social-like pop-up.
class FBLikePopUpBtnHandler : public PageButtonHelper {
  public:
    static void Describe(engine::Fields<FBLikePopUpBtnHandler>&) {}

  protected:
    void OnPress() override;
};
