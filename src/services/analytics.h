// The two analytics services. No outside service can run here, so each gets a local sink of
// its own: every event goes to a JSON-lines file in the data folder, one object a line
// ({"time", "sink", "event", "parameters"}), with a size cap and one rotated file. Nothing
// leaves the machine and no location is ever collected.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "platform/line_file.h"
#include "services/services_config.h"

using AnalyticsParameters = std::map<std::string, std::string>;

class AnalyticsSink {
  public:
    // False, with the reason, when the file cannot be written (the sink then drops events).
    bool Open(const std::string& sink, const std::string& path, std::uint64_t capBytes,
              std::string* why = nullptr);
    bool LogEvent(const std::string& event, const AnalyticsParameters& parameters = {});
    void BeginTimedEvent(const std::string& event, const AnalyticsParameters& parameters);
    // Writes the event with its "seconds".
    bool EndTimedEvent(const std::string& event);

    bool available() const { return file_.open(); }
    bool collectionEnabled = true;
    const std::string& path() const { return file_.path(); }

  private:
    std::string sink_;
    engine::CappedLineFile file_;
    std::map<std::string, std::pair<std::chrono::steady_clock::time_point, AnalyticsParameters>>
        timed_;
};

// The first analytics service: a level's first start and first completion (once per
// installation, marked by "Level" + n and "LC" + n) and every failure.
class FlurryHandler {
  public:
    FlurryHandler(AnalyticsSink& sdk, const ServicesConfig& config);
    ~FlurryHandler();
    static FlurryHandler* Instance() { return instance_; }

    void Start();
    void SetGameAnalyticsEvent(int CurrentPage, int LvlNo, int score);
    void SetCloseAppEvent();

  private:
    static inline FlurryHandler* instance_ = nullptr;
    AnalyticsSink& sdk_;
    const ServicesConfig& config_;
};

// The second analytics service: every level start, completion and failure as its standard
// level event.
class Firebasesetup {
  public:
    Firebasesetup(AnalyticsSink& sdk, const ServicesConfig& config);
    ~Firebasesetup();
    static Firebasesetup* Instance() { return instance_; }

    std::string dependencyStatus;
    bool firebaseInitialized = false;
    static inline std::string Appname;

    void Start();
    void SetGameAnalyticsEvent(int CurrentPage, int LvlNo);
    AnalyticsSink& sdk() { return sdk_; }

  private:
    void InitializeFirebase();
    static inline Firebasesetup* instance_ = nullptr;
    AnalyticsSink& sdk_;
    const ServicesConfig& config_;
};
