// The platform services of one run: the social network, the games service, the two
// analytics services, the crash reporter and the reminders, each with its local stand-in,
// reached by the rest of the game through ServiceHooks (core/service_hooks.h).
#pragma once

#include <memory>
#include <string>

#include "core/service_hooks.h"
#include "services/analytics.h"
#include "services/crash_reporter.h"
#include "services/games_service.h"
#include "services/reminders.h"
#include "services/services_config.h"
#include "services/social.h"

namespace engine {
class World;
}

struct PlatformServicesOptions {
    std::string dataDir;     // the analytics files and crash reports go here
    std::string configPath;  // empty: services.json of the world's content folder
    std::string build;       // named in crash reports
    WallClock clock;         // empty: the wall clock (reminders)
    bool crashHandler = true;
};

class PlatformServices : public ServiceHooks {
  public:
    PlatformServices(engine::World& world, const PlatformServicesOptions& options);
    ~PlatformServices() override;

    // ServiceHooks
    void SetGameAnalyticsEvent(PageType page, int level, int score) override;
    void SetCloseAppEvent() override;
    void CheckAutoSignIn() override;
    void Check_UnlockAchievement(int level) override;
    void SubmitScoreToLB(int score) override;
    void ShowLeaderBoards() override;
    void ShowAchievements() override;
    void FBLogIn() override;
    void FBShare(const std::string& address) override;
    bool ShowDueReminder() override;

    const ServicesConfig& config() const { return config_; }
    AnalyticsSink& flurrySink() { return flurrySink_; }
    AnalyticsSink& firebaseSink() { return firebaseSink_; }
    LocalGamesService& gamesService() { return games_; }
    LocalSocialNetwork& socialNetwork() { return social_; }
    NotificationManager& notifications() { return notifications_; }
    PlayServicesHandler& playServices() { return *play_; }
    FacebookHandler& facebook() { return *facebook_; }
    Firebasecrashlyticsinit* crashReporter() { return crash_.get(); }
    Notifynow& reminders() { return *notify_; }

  private:
    engine::World& world_;
    ServicesConfig config_;
    AnalyticsSink flurrySink_;
    AnalyticsSink firebaseSink_;
    LocalGamesService games_;
    LocalSocialNetwork social_;
    NotificationManager notifications_;
    std::unique_ptr<FacebookHandler> facebook_;
    std::unique_ptr<PlayServicesHandler> play_;
    std::unique_ptr<FlurryHandler> flurry_;
    std::unique_ptr<Firebasesetup> firebase_;
    std::unique_ptr<Firebasecrashlyticsinit> crash_;
    std::unique_ptr<Notifynow> notify_;
    int sceneListener_ = 0;
};

// Starts the services in the world (they live as long as it does) and installs them as the
// game's ServiceHooks. A broken services file throws engine::ContentError naming the field.
PlatformServices& InstallPlatformServices(engine::World& world,
                                          const PlatformServicesOptions& options);

// The name of this build in crash reports.
std::string BuildDescription();
