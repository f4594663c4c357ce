// The online games service as the game sees it: sign-in, one leaderboard and ten
// achievements. No outside service can run here, so a local one stands in: the player's
// account, best score and unlocked achievements are kept in the preference store (so they
// survive restarts) and its leaderboard and achievement screens are pages of the game.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "services/services_config.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

// What the game needs of a games service.
class LocalGamesService {
  public:
    explicit LocalGamesService(const ServicesConfig& config) : config_(config) {}

    void SetDefaultLeaderboardForUI(const std::string& id) { defaultLeaderboard_ = id; }
    bool IsAuthenticated() const { return authenticated_; }
    // Interactive: the local account signs in (unless `refuseSignIn`, the player saying no).
    // Silent: only an account that signed in on this machine before comes back.
    void Authenticate(bool silent, const std::function<void(bool success)>& done);
    // Progress 100 unlocks; false when not signed in or the id is not one of the ten.
    void ReportProgress(const std::string& achievement, double progress,
                        const std::function<void(bool)>& done);
    // The leaderboard keeps the player's best score.
    void ReportScore(long long score, const std::string& leaderboard,
                     const std::function<void(bool)>& done);
    // The service's own screens, over the running scene; null when they cannot be built.
    engine::GameObject* ShowLeaderboardUI(engine::World& world);
    engine::GameObject* ShowAchievementsUI(engine::World& world);

    long long BestScore(const std::string& leaderboard) const;  // -1: none reported
    bool IsUnlocked(const std::string& achievement) const;

    bool refuseSignIn = false;
    static inline const std::string kPlayerName = "Player";

  private:
    const ServicesConfig& config_;
    std::string defaultLeaderboard_;
    bool authenticated_ = false;
};

// The bridge the ad director reaches (through ServiceHooks): the menu's sign-in check, the
// achievements of completed levels, the wallet as score and the two screens.
class PlayServicesHandler {
  public:
    PlayServicesHandler(LocalGamesService& service, const ServicesConfig& config);
    ~PlayServicesHandler();

    static PlayServicesHandler* instance;

    bool mAuthenticating = false;
    std::vector<int> UnlockAchievementsInLvls;
    std::vector<std::string> AchievementIds;
    bool IsCheckedSignIn = false;

    void Start();
    void CheckAutoSignIn();
    void SignIn();
    void SignInCallback(bool success);
    void ShowLeaderBoards();
    void ShowAchievements();
    void Check_UnlockAchievement(int LvlNo);
    void SubmitScoreToLB(int score);

  private:
    LocalGamesService& service_;
    const ServicesConfig& config_;
};
