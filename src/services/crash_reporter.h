// The crash reporter: a handler that writes a short report into the data folder's "crashes"
// folder when the game dies of a fatal signal; at the next start the report is named in the
// log and listed once in the second analytics service's file.
#pragma once

#include <string>
#include <vector>

#include "platform/crash_handler.h"

class AnalyticsSink;

class Firebasecrashlyticsinit {
  public:
    Firebasecrashlyticsinit(std::string folder, std::string build, AnalyticsSink& listing);
    ~Firebasecrashlyticsinit();

    std::string dependencyStatus;
    // Reports of earlier runs listed by this start.
    std::vector<engine::CrashReport> listed;

    void Start();
    void SetScene(const std::string& scene) { engine::SetCrashScene(scene); }

  private:
    std::string folder_;
    std::string build_;
    AnalyticsSink& listing_;
};
