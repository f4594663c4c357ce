/*
 * Turns game events into lines of a local file through two services, each holding a reference to
 * an AnalyticsSink. A service's level or lifecycle method builds an event name and parameters, and
 * LogEvent stamps them and appends one line, or returns false when collection is off or the file
 * is not open. The sink therefore has to be opened before a service starts. The first service
 * keeps PlayerPrefs markers so that a level's start and completion are reported once, while the
 * second reports each call.
 */
#include "services/analytics.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/ad_types.h"
#include "core/player_prefs.h"
#include "platform/log.h"

namespace {

// The milliseconds are worked out separately because the calendar part is built from a time_t in
// whole seconds. A clock at 1500 ms after the epoch gives 1500 % 1000 = 500 and the text
// 1970-01-01T00:00:01.500Z.
std::string UtcNow() {
    const auto now = std::chrono::system_clock::now();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    return fmt::format("{:%Y-%m-%dT%H:%M:%S}.{:03d}Z",
                       fmt::gmtime(std::chrono::system_clock::to_time_t(now)), ms);
}

}  // namespace

// ----- the local sink

bool AnalyticsSink::Open(const std::string& sink, const std::string& path, std::uint64_t capBytes,
                         std::string* why) {
    sink_ = sink;
    return file_.Open(path, capBytes, why);
}

// The result tells the caller whether the line was written, and ReportOnce relies on it to give a
// marker back. The ordered JSON type keeps the fields in the order they are listed here.
bool AnalyticsSink::LogEvent(const std::string& event, const AnalyticsParameters& parameters) {
    if (!collectionEnabled || !file_.open()) return false;
    nlohmann::ordered_json line = {{"time", UtcNow()},
                                   {"sink", sink_},
                                   {"event", event},
                                   {"parameters", nlohmann::ordered_json::object()}};
    for (const auto& [key, value] : parameters) line["parameters"][key] = value;
    // A text that is not UTF-8 is written with replacement characters, never dropped.
    return file_.Append(
        line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

void AnalyticsSink::BeginTimedEvent(const std::string& event,
                                    const AnalyticsParameters& parameters) {
    // Assignment replaces a running event of the same name, so a second begin restarts its clock.
    // The steady clock is used because it does not jump when the system time is changed.
    timed_[event] = {std::chrono::steady_clock::now(), parameters};
}

bool AnalyticsSink::EndTimedEvent(const std::string& event) {
    auto it = timed_.find(event);
    if (it == timed_.end()) return false;
    // Copied before the erase below, which destroys the stored parameters.
    AnalyticsParameters parameters = it->second.second;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - it->second.first).count();
    // Overwrites a "seconds" parameter given at the start. One and a half seconds is written as
    // "1.500".
    parameters["seconds"] = fmt::format("{:.3f}", seconds);
    // The entry goes whether or not the write succeeds, so a second end without a new begin
    // returns false.
    timed_.erase(it);
    return LogEvent(event, parameters);
}

// ----- the first service

FlurryHandler::FlurryHandler(AnalyticsSink& sdk, const ServicesConfig& config)
    : sdk_(sdk), config_(config) {
    instance_ = this;
}

FlurryHandler::~FlurryHandler() {
    // A handler created later may have taken over the pointer, and destroying the older one must
    // not clear it.
    if (instance_ == this) instance_ = nullptr;
}

void FlurryHandler::Start() {
    // The key stays in the configuration: it is never written to the log or the events.
    engine::Log().info("AgentVersion: local-{}", config_.appVersion);
    engine::Log().info("ReleaseVersion: {}", config_.appVersion);
    // Location reporting stays off: the game never collects where the player is.
    const AnalyticsParameters start = {{"app_version", config_.appVersion},
                                       {"release_version", config_.appVersion}};
    sdk_.LogEvent("SessionStart", start);
    sdk_.BeginTimedEvent("SessionStartTimed", start);
    sdk_.EndTimedEvent("SessionStartTimed");
}

namespace {

// Claims a once-per-installation marker on the file as it is now, so copies of the game on one
// folder report an event once; false when it was claimed before.
bool ClaimMarker(const std::string& key, int value) {
    bool claimed = false;
    PlayerPrefs::Update([&](PlayerPrefs::Transaction& t) {
        // The presence of the key decides, not its value. Check and set share one transaction, so
        // two copies of the game cannot both find the marker missing.
        if (t.HasKey(key)) {
            t.Abandon();
            return;
        }
        t.SetInt(key, value);
        claimed = true;
    });
    return claimed;
}

// The event of a marker claimed here; a marker whose event could not be written is given back.
void ReportOnce(AnalyticsSink& sdk, const std::string& key, int value, const std::string& event) {
    // The claim comes first, and the event is logged only if it succeeds. For level 3, the first
    // start claims "Level3" and writes "3-Start", and a later start finds the key and writes
    // nothing.
    if (ClaimMarker(key, value) && !sdk.LogEvent(event)) PlayerPrefs::DeleteKey(key);
}

}  // namespace

void FlurryHandler::SetGameAnalyticsEvent(int CurrentPage, int LvlNo, int score) {
    (void)score;
    engine::Log().debug("-------------- SetGameAnalyticsEvent pagetype={}", CurrentPage);
    const std::string n = std::to_string(LvlNo);
    switch (static_cast<PageType>(CurrentPage)) {
        case PageType::InGame:
            ReportOnce(sdk_, "Level" + n, LvlNo, n + "-Start");
            break;
        case PageType::LC:
            ReportOnce(sdk_, "LC" + n, LvlNo, n + "-Complete");
            break;
        case PageType::LF:
            // Failures skip the marker, so a level failed twice gives two events.
            sdk_.LogEvent(n + "-Fail");
            break;
        default:
            break;
    }
}

void FlurryHandler::SetCloseAppEvent() {
    sdk_.LogEvent("CloseApp");
}

// ----- the second service

Firebasesetup::Firebasesetup(AnalyticsSink& sdk, const ServicesConfig& config)
    : sdk_(sdk), config_(config) {
    instance_ = this;
}

Firebasesetup::~Firebasesetup() {
    if (instance_ == this) instance_ = nullptr;
}

// The sink's file must already be open here. Otherwise the method returns early and
// firebaseInitialized stays false.
void Firebasesetup::Start() {
    engine::Log().info("--------- FireBaseNew Start");
    // The local service's dependency is its file.
    dependencyStatus = sdk_.available() ? "available" : "unavailable";
    if (dependencyStatus != "available") {
        engine::Log().error("Could not resolve all Firebase dependencies: {}", dependencyStatus);
        return;
    }
    InitializeFirebase();
}

void Firebasesetup::InitializeFirebase() {
    engine::Log().info("--------- InitializeFirebase");
    // Set before the first event, because LogEvent drops events while this is false.
    sdk_.collectionEnabled = true;
    engine::Log().info("Set user properties.");
    Appname = config_.appName;
    sdk_.LogEvent("user_properties",
                  {{"sign_up_method", "Google"}, {"user_id", Appname + "Android"}});
    firebaseInitialized = true;
}

void Firebasesetup::SetGameAnalyticsEvent(int CurrentPage, int LvlNo) {
    engine::Log().debug("-------------- SetGameAnalyticsEvent pagetype={}", CurrentPage);
    const char* content = nullptr;
    switch (static_cast<PageType>(CurrentPage)) {
        case PageType::InGame:
            content = "Level Start";
            break;
        case PageType::LC:
            content = "Level Complete";
            break;
        case PageType::LF:
            content = "Level Fail";
            break;
        default:
            // Other page types leave here, so content is never null when it is turned into a
            // string below.
            return;
    }
    // The event name is the same for all three outcomes, and content_type tells them apart.
    // Failing level 4 writes level_name "Level4" with content_type "Level Fail".
    sdk_.LogEvent("level_start",
                  {{"level_name", "Level" + std::to_string(LvlNo)}, {"content_type", content}});
}
