// The social network as the game sees it: initialise, activate, login with read permissions,
// logout and link sharing. No outside service can run here, so a local one stands in: the
// login state is kept in the preference store, and a share opens the address (https only)
// in the system browser. Nothing else leaves the machine.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/services_config.h"

class LocalSocialNetwork {
  public:
    struct AccessToken {
        std::string userId;
        std::vector<std::string> permissions;
    };
    struct ShareResult {
        bool cancelled = false;
        std::string error;
        std::string postId;
    };

    bool IsInitialized() const { return initialized_; }
    void Init(const std::function<void()>& initDone, const std::function<void(bool)>& hidden);
    void ActivateApp();
    bool IsLoggedIn() const;
    void LogInWithReadPermissions(const std::vector<std::string>& perms,
                                  const std::function<void(bool loggedIn)>& done);
    void LogOut();
    AccessToken CurrentAccessToken() const;
    void ShareLink(const std::string& address, const std::function<void(const ShareResult&)>& done);

    bool refuseLogin = false;  // the player cancels the login dialog
    int activations = 0;

  private:
    bool initialized_ = false;
};

class FacebookHandler {
  public:
    FacebookHandler(LocalSocialNetwork& sdk, const ServicesConfig& config);
    ~FacebookHandler();

    static FacebookHandler* instance;
    std::vector<std::string> perms;

    void Awake();
    void FBLogIn();
    void FBLogOut();
    // An empty address shares the configured one.
    void FBShare(const std::string& address = "");

    void InitCallback();
    void OnGameHidden(bool isGameShown);
    void AuthCallback(bool loggedIn);
    void ShareCallback(const LocalSocialNetwork::ShareResult& result);

  private:
    LocalSocialNetwork& sdk_;
    const ServicesConfig& config_;
};
