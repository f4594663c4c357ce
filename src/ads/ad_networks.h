// The three ad networks as the front uses them. No network SDK runs on this platform: each
// interface is served by a stand-in of the game's own (stand_in_networks.h) that shows its ads
// as pages of the game.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {
class World;
}

// Network 2: an interstitial object per ad, one shared rewarded-video object.
struct Network2Interstitial {
    virtual ~Network2Interstitial() = default;
    virtual void LoadAd() = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
    std::function<void()> OnAdLoaded, OnAdOpening, OnAdClosed, OnAdLeavingApplication;
    std::function<void(const std::string& message)> OnAdFailedToLoad;
};
struct Network2Rewarded {
    virtual ~Network2Rewarded() = default;
    virtual void LoadAd(const std::string& unitId) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    std::function<void()> OnAdLoaded, OnAdOpening, OnAdStarted, OnAdClosed, OnAdLeavingApplication;
    std::function<void(const std::string& message)> OnAdFailedToLoad;
    std::function<void(double amount, const std::string& type)> OnAdRewarded;
};
struct Network2Sdk {
    virtual ~Network2Sdk() = default;
    virtual void Initialize(const std::string& appId) = 0;
    virtual std::unique_ptr<Network2Interstitial> NewInterstitial(const std::string& unitId) = 0;
    virtual Network2Rewarded& RewardBasedVideo() = 0;
};

// Network 3: preloads by itself; shows report failed, skipped or finished.
enum class ShowResult { Failed, Skipped, Finished };
struct Network3Sdk {
    virtual ~Network3Sdk() = default;
    virtual bool IsSupported() const = 0;
    virtual void Initialize(const std::string& gameId) = 0;
    virtual bool IsReady(const std::string& placement) const = 0;
    virtual void Show(const std::string& placement, std::function<void(ShowResult)> result) = 0;
};

// Network 4: interstitial and rewarded objects, each registered, loaded, shown, disposed.
struct Network4Ad {
    virtual ~Network4Ad() = default;
    virtual void Register() = 0;
    virtual void LoadAd() = 0;
    virtual bool Show() = 0;
    virtual void Dispose() = 0;
    std::function<void()> AdDidLoad, AdWillLogImpression, AdDidClick, AdDidClose,
        RewardValidationSuccess, RewardValidationFail;
    std::function<void(const std::string& error)> AdDidFail;
};
struct Network4Sdk {
    virtual ~Network4Sdk() = default;
    virtual bool IsInitialized() const = 0;
    virtual void Initialize() = 0;
    virtual std::unique_ptr<Network4Ad> NewInterstitial(const std::string& placement) = 0;
    virtual std::unique_ptr<Network4Ad> NewRewarded(const std::string& placement,
                                                    const std::string& userId,
                                                    const std::string& currency) = 0;
};
