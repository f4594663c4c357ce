// The ad networks as this game shows them: no SDK can run here, so each network is served by a
// stand-in that "loads" an ad after a short while and shows it as a page of the game. An
// interstitial is a full-screen "Advertisement" page whose close button appears after a few
// seconds; a rewarded video is the countdown page the player watches to the end or skips.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ads/ad_networks.h"
#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Text;
class World;
}  // namespace engine

// The full-screen interstitial page (content/ui/interstitial.json).
class InterstitialStandIn : public engine::Component,
                            public engine::SceneInstance<InterstitialStandIn> {
  public:
    float _CloseAfter = 3;  // real seconds before the close button shows
    engine::GameObject* _CloseBtn = nullptr;
    engine::Text* _Network = nullptr;
    std::function<void()> closed;

    void Awake() override;
    void Update() override;
    void Close();
    bool closable() const { return shown_ >= _CloseAfter; }
    static void Describe(engine::Fields<InterstitialStandIn>& f);

  private:
    float shown_ = 0;
    bool done_ = false;
};

// What the stand-ins share: whether they have ads to give, how long a load takes, and the
// pages they show.
class StandInNetworks {
  public:
    struct Behaviour {
        bool fill = true;           // a load succeeds
        float loadSeconds = 0.25f;  // real seconds from load to loaded
        std::string failMessage = "No fill";
    };
    Behaviour network2, network3, network4;

    // Runs the loads that are due; called by the front every frame.
    void Tick(float seconds);
    void After(float seconds, std::function<void()> fn);
    void Clear() { timers_.clear(); }

    // Builds a page over the running scene; false when its file cannot be built.
    static bool ShowInterstitialPage(const std::string& network, std::function<void()> closed);
    static bool ShowRewardedPage(std::function<void(bool watched)> done);

    std::unique_ptr<Network2Sdk> MakeNetwork2();
    std::unique_ptr<Network3Sdk> MakeNetwork3();
    std::unique_ptr<Network4Sdk> MakeNetwork4();

    // Pages shown so far, by kind ("interstitial 2", "rewarded 4", ...), for the log and tests.
    std::vector<std::string> shown;

  private:
    struct Timer {
        float left;
        std::function<void()> fn;
    };
    std::vector<Timer> timers_;
};
