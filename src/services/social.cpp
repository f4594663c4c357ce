/*
 * Plays the social network locally and connects the game's login and share calls to it.
 * FacebookHandler makes the requests and LocalSocialNetwork answers through callbacks that run
 * before the request returns, so a login or share is settled within the one call. Awake has to
 * come first, as it initialises the network and counts the activation. The login state lives in
 * the preference store and so outlasts the run.
 */
#include "services/social.h"

#include "core/player_prefs.h"
#include "platform/log.h"
#include "platform/web_page.h"

namespace {
const std::string kLoginKey = "SocialNetwork.LoggedIn";
}

// ----- the local social network

void LocalSocialNetwork::Init(const std::function<void()>& initDone,
                              const std::function<void(bool)>& hidden) {
    (void)hidden;  // the game is never hidden by a local service
    // Set before the callback, because InitCallback asks IsInitialized() and would otherwise
    // report a failure.
    initialized_ = true;
    if (initDone) initDone();
}

void LocalSocialNetwork::ActivateApp() {
    ++activations;
}

bool LocalSocialNetwork::IsLoggedIn() const {
    return PlayerPrefs::GetInt(kLoginKey) == 1;
}

void LocalSocialNetwork::LogInWithReadPermissions(const std::vector<std::string>& perms,
                                                  const std::function<void(bool)>& done) {
    (void)perms;
    if (!refuseLogin) PlayerPrefs::SetInt(kLoginKey, 1);
    // Reports the stored state and not the attempt: a refused login still gives true if the player
    // was logged in already.
    if (done) done(IsLoggedIn());
}

void LocalSocialNetwork::LogOut() {
    PlayerPrefs::SetInt(kLoginKey, 0);
}

LocalSocialNetwork::AccessToken LocalSocialNetwork::CurrentAccessToken() const {
    // Logged out, the token has an empty user id and no permissions.
    if (!IsLoggedIn()) return {};
    return {"local-player", {"public_profile", "email"}};
}

void LocalSocialNetwork::ShareLink(const std::string& address,
                                   const std::function<void(const ShareResult&)>& done) {
    ShareResult result;
    std::string why;
    // The error stays empty on success, and that is how ShareCallback tells the two apart.
    if (!engine::OpenWebPage(address, &why)) result.error = why;
    if (done) done(result);
}

// ----- the bridge

FacebookHandler* FacebookHandler::instance = nullptr;

FacebookHandler::FacebookHandler(LocalSocialNetwork& sdk, const ServicesConfig& config)
    : perms(config.perms), sdk_(sdk), config_(config) {}

FacebookHandler::~FacebookHandler() {
    if (instance == this) instance = nullptr;
}

void FacebookHandler::Awake() {
    instance = this;
    // A network that is already initialised is only activated, so each Awake counts one activation
    // either way.
    if (sdk_.IsInitialized()) {
        engine::Log().info("------- FB already initialized call activate app");
        sdk_.ActivateApp();
        return;
    }
    engine::Log().info("------- FB not initialized call Init");
    // The callbacks capture this. Init calls the first at once and keeps neither, so they cannot
    // outlive the handler.
    sdk_.Init([this] { InitCallback(); }, [this](bool shown) { OnGameHidden(shown); });
}

void FacebookHandler::InitCallback() {
    engine::Log().info("------ InitCallback");
    if (sdk_.IsInitialized()) {
        engine::Log().info("------- FB initialized successfully");
        sdk_.ActivateApp();
    } else {
        engine::Log().info("Failed to Initialize the Facebook SDK");
    }
}

void FacebookHandler::OnGameHidden(bool isGameShown) {
    engine::Log().info("------ OnGameHidden {}", isGameShown);
}

void FacebookHandler::FBLogIn() {
    // The login button toggles.
    if (sdk_.IsLoggedIn()) {
        // Logged in already, so this press logs out and must not go on to the login below.
        FBLogOut();
        return;
    }
    sdk_.LogInWithReadPermissions(perms, [this](bool loggedIn) { AuthCallback(loggedIn); });
}

void FacebookHandler::FBLogOut() {
    sdk_.LogOut();
    engine::Log().info("------ FB logged out");
}

void FacebookHandler::AuthCallback(bool loggedIn) {
    if (!loggedIn) {
        engine::Log().info("User cancelled login");
        return;
    }
    const LocalSocialNetwork::AccessToken token = sdk_.CurrentAccessToken();
    engine::Log().info("------ FB login successfull");
    engine::Log().info("{}", token.userId);
    for (const std::string& perm : token.permissions) engine::Log().info("{}", perm);
}

void FacebookHandler::FBShare(const std::string& address) {
    // The loader refuses an empty shareUrl, so with a loaded configuration there is an address to
    // fall back on.
    const std::string link = address.empty() ? config_.shareUrl : address;
    sdk_.ShareLink(link, [this](const LocalSocialNetwork::ShareResult& r) { ShareCallback(r); });
}

void FacebookHandler::ShareCallback(const LocalSocialNetwork::ShareResult& result) {
    // Failure is tested first, so an empty postId counts as success only when there is no error.
    // The local network fills in neither cancelled nor postId, so its results end in one of the
    // first two branches.
    if (result.cancelled || !result.error.empty())
        engine::Log().info("ShareLink Error: {}", result.error);
    else if (result.postId.empty())
        engine::Log().info("-------- ShareLink success!");
    else
        engine::Log().info("ShareLink Error 222: {}", result.postId);
}
