// What the platform services are set up with, authored in content/services.json: the app's
// name and version, the share address, the leaderboard and the ten achievements with the
// levels that unlock them, the analytics files' size cap and the reminder series.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AchievementInfo {
    std::string id;
    std::string title;
    std::string description;
};

struct ServicesConfig {
    std::string appName;
    std::string appVersion;
    // Social network.
    std::vector<std::string> perms;  // read permissions asked at login
    std::string shareUrl;            // https only
    // Games service.
    std::string leaderboardId;
    std::string leaderboardTitle;
    std::vector<AchievementInfo> achievements;  // exactly ten
    std::vector<int> UnlockAchievementsInLvls;
    // Analytics.
    std::string flurryKey;
    std::uint64_t analyticsCapBytes = 0;
    // Reminders.
    std::vector<std::string> Allnotificaiontexts;
    std::vector<int> AllTimervalueinhrs;
};

// Reads the file; a field missing, of the wrong kind or out of range throws
// engine::ContentError naming the file and the field.
ServicesConfig LoadServicesConfig(const std::string& path);
