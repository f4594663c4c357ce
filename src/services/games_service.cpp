/*
 * Answers sign-in, score and achievement requests from PlayerPrefs and fills the two pages from
 * the same records. PlayServicesHandler checks the sign-in state and forwards to
 * LocalGamesService, whose callbacks run before the call returns. The handler's Start has to come
 * first: it sets the leaderboard the page reads and copies the achievement ids that levels are
 * matched against. Two records concern sign-in: the service's account, and the handler's own flag
 * that chooses between a silent and an interactive attempt.
 */
#include "services/games_service.h"

#include <fmt/format.h>
#include <algorithm>
#include <limits>

#include "core/player_prefs.h"
#include "platform/log.h"
#include "platform/object.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "services/service_pages.h"

namespace {

// The stand-in's own records in the store, apart from the game's keys.
const std::string kAccountKey = "GamesService.Account";
std::string ScoreKey(const std::string& board) {
    return "GamesService.Score." + board;
}
std::string AchievementKey(const std::string& id) {
    return "GamesService.Achievement." + id;
}

}  // namespace

// ----- the local service

void LocalGamesService::Authenticate(bool silent, const std::function<void(bool)>& done) {
    bool ok = false;
    if (silent) {
        // The silent path writes nothing and succeeds only when the stored account equals
        // kPlayerName.
        ok = PlayerPrefs::GetString(kAccountKey) == kPlayerName;
    } else if (!refuseSignIn) {
        ok = true;
        PlayerPrefs::SetString(kAccountKey, kPlayerName);
    }
    // A failed attempt does not sign out a player who is already in. The callback still gets the
    // result of this attempt, so it can receive false while IsAuthenticated returns true.
    authenticated_ = authenticated_ || ok;
    engine::Log().info("games service: {} sign-in {}", silent ? "silent" : "interactive",
                       ok ? "as " + kPlayerName : std::string("failed"));
    if (done) done(ok);
}

void LocalGamesService::ReportProgress(const std::string& achievement, double progress,
                                       const std::function<void(bool)>& done) {
    const bool known = std::any_of(config_.achievements.begin(), config_.achievements.end(),
                                   [&](const AchievementInfo& a) { return a.id == achievement; });
    // Progress below 100 is accepted but not stored: 50 on a known id reports true and changes
    // nothing. An achievement already unlocked also reports true without a second write.
    bool ok = authenticated_ && known;
    if (ok && progress >= 100 && !IsUnlocked(achievement))
        ok = PlayerPrefs::SetInt(AchievementKey(achievement), 1);
    if (done) done(ok);
}

void LocalGamesService::ReportScore(long long score, const std::string& leaderboard,
                                    const std::function<void(bool)>& done) {
    // The upper bound protects the cast to int below, so 2147483648 is refused instead of being
    // stored as a different number.
    bool ok = authenticated_ && leaderboard == config_.leaderboardId && score >= 0 &&
              score <= std::numeric_limits<int>::max();
    if (ok) {
        // Read and raised in one transaction: another copy of the game may report too.
        ok = PlayerPrefs::Update([&](PlayerPrefs::Transaction& t) {
            const std::string key = ScoreKey(leaderboard);
            // The default of -1 lies below the lowest accepted score, so a first score of 0 is
            // still stored. After 80, a report of 50 leaves 80 in place.
            if (score > t.GetInt(key, -1)) t.SetInt(key, static_cast<int>(score));
        });
    }
    if (done) done(ok);
}

long long LocalGamesService::BestScore(const std::string& leaderboard) const {
    return PlayerPrefs::GetInt(ScoreKey(leaderboard), -1);
}

bool LocalGamesService::IsUnlocked(const std::string& achievement) const {
    return PlayerPrefs::GetInt(AchievementKey(achievement)) == 1;
}

engine::GameObject* LocalGamesService::ShowLeaderboardUI(engine::World& world) {
    engine::GameObject* page = ShowServicePage(world, "ui/leaderboard.json");
    if (!page) return nullptr;
    // Reads the board set through SetDefaultLeaderboardForUI, so that call must come before the
    // page is shown.
    const long long best = BestScore(defaultLeaderboard_);
    const std::string panel = "SafeArea/Panel/";
    SetPageText(*page, panel + "Header/Title", config_.leaderboardTitle);
    SetPageText(*page, panel + "Board/Row1/Name", kPlayerName + " (you)");
    // Only the -1 of an unreported score becomes a dash. A best score of 0 is shown as "0" with
    // rank 1.
    SetPageText(*page, panel + "Board/Row1/Score", best < 0 ? "-" : fmt::format("{}", best));
    SetPageText(*page, panel + "Board/Row1/Rank", best < 0 ? "-" : "1");
    SetPageText(*page, panel + "SignedIn", "Signed in as " + kPlayerName);
    return page;
}

engine::GameObject* LocalGamesService::ShowAchievementsUI(engine::World& world) {
    engine::GameObject* page = ShowServicePage(world, "ui/achievements.json");
    if (!page) return nullptr;
    int unlocked = 0;
    for (std::size_t i = 0; i < config_.achievements.size(); ++i) {
        const AchievementInfo& a = config_.achievements[i];
        const bool done = IsUnlocked(a.id);
        unlocked += done;
        // The rows in the page count from 1, so the achievement at index 0 fills Row1.
        const std::string row = fmt::format("SafeArea/Panel/List/Row{}/", i + 1);
        SetPageText(*page, row + "Title", a.title);
        SetPageText(*page, row + "Description", a.description);
        if (engine::Transform* icon = page->transform().Find(row + "Icon"))
            if (auto* image = icon->gameObject().GetComponent<engine::Image>()) {
                image->sprite = done ? "fa-trophy" : "fa-lock";
                image->color = done ? engine::Color{1.0f, 0.79f, 0.20f, 1}
                                    : engine::Color{0.45f, 0.50f, 0.58f, 1};
            }
        // Dropping the trailing slash turns "SafeArea/Panel/List/Row1/" into the path of the row
        // itself, whose image is the background to tint.
        if (engine::Transform* back = page->transform().Find(row.substr(0, row.size() - 1)))
            if (auto* image = back->gameObject().GetComponent<engine::Image>())
                image->color = done ? engine::Color{0.13f, 0.22f, 0.17f, 1}
                                    : engine::Color{0.06f, 0.08f, 0.12f, 1};
    }
    SetPageText(*page, "SafeArea/Panel/Count",
                fmt::format("{} of {} unlocked", unlocked, config_.achievements.size()));
    return page;
}

// ----- the bridge

PlayServicesHandler* PlayServicesHandler::instance = nullptr;

PlayServicesHandler::PlayServicesHandler(LocalGamesService& service, const ServicesConfig& config)
    : service_(service), config_(config) {
    // The latest handler built becomes the shared one, and the destructor clears the pointer only
    // if it still refers to the object being destroyed.
    instance = this;
    IsCheckedSignIn = false;
    UnlockAchievementsInLvls = config.UnlockAchievementsInLvls;
}

PlayServicesHandler::~PlayServicesHandler() {
    if (instance == this) instance = nullptr;
}

void PlayServicesHandler::Start() {
    service_.SetDefaultLeaderboardForUI(config_.leaderboardId);
    engine::Log().info("---------- play services authenticated={}", service_.IsAuthenticated());
    // Cleared so that a second Start does not append the ids twice. Their order must stay that of
    // the configuration, because Check_UnlockAchievement pairs them with levels by index.
    AchievementIds.clear();
    for (const AchievementInfo& a : config_.achievements) AchievementIds.push_back(a.id);
}

void PlayServicesHandler::CheckAutoSignIn() {
    if (IsCheckedSignIn) return;
    // The flag is kept as text, and a missing one counts as "false", so the first run signs in
    // interactively.
    if (PlayerPrefs::GetString("IsGoogleAuthenticate", "false") == "false") {
        SignIn();
    } else {
        engine::Log().info("------------ Google Authenticating in background");
        service_.Authenticate(true, [this](bool ok) { SignInCallback(ok); });
    }
    // Set whatever the outcome, so this check makes one attempt per handler. After a failure,
    // SignIn can still be called directly.
    IsCheckedSignIn = true;
}

void PlayServicesHandler::SignIn() {
    // Returns without running the callback when the player is already signed in.
    if (service_.IsAuthenticated()) return;
    service_.Authenticate(false, [this](bool ok) { SignInCallback(ok); });
}

void PlayServicesHandler::SignInCallback(bool success) {
    if (success) {
        engine::Log().info(" Signed in!");
        // Makes later runs take the silent path. A failure leaves the stored flag unchanged.
        PlayerPrefs::SetString("IsGoogleAuthenticate", "true");
    } else {
        engine::Log().info("(Redarevuzuv) Sign-in failed...");
    }
}

void PlayServicesHandler::ShowLeaderBoards() {
    engine::World* world = engine::World::Active();
    if (service_.IsAuthenticated()) {
        if (world) service_.ShowLeaderboardUI(*world);
        return;
    }
    // This request only starts a sign-in. Even if it succeeds at once, the page opens on the next
    // request.
    SignIn();
    engine::Log().info("Cannot show leaderboard: not authenticated");
}

void PlayServicesHandler::ShowAchievements() {
    engine::World* world = engine::World::Active();
    if (service_.IsAuthenticated()) {
        if (world) service_.ShowAchievementsUI(*world);
        return;
    }
    SignIn();
    engine::Log().info("Cannot show Achievements, not logged in");
}

void PlayServicesHandler::Check_UnlockAchievement(int LvlNo) {
    const auto it =
        std::find(UnlockAchievementsInLvls.begin(), UnlockAchievementsInLvls.end(), LvlNo);
    if (it == UnlockAchievementsInLvls.end()) return;
    // The level's position in the list selects the achievement. With levels {5, 10}, completing
    // level 10 gives index 1 and unlocks the second id. If a level is listed twice, the first
    // position counts.
    const auto i = static_cast<std::size_t>(it - UnlockAchievementsInLvls.begin());
    // A level listed past the tenth achievement has nothing to unlock.
    if (i >= AchievementIds.size() || !service_.IsAuthenticated()) return;
    service_.ReportProgress(AchievementIds[i], 100,
                            [](bool ok) { engine::Log().info("Achievement unlocked {}", ok); });
}

void PlayServicesHandler::SubmitScoreToLB(int score) {
    if (!service_.IsAuthenticated()) return;
    // A negative score is passed on and refused by ReportScore, which then reports false to the
    // callback.
    service_.ReportScore(score, config_.leaderboardId,
                         [](bool ok) { engine::Log().info("Score submitted to LB {}", ok); });
}
