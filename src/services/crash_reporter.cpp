/*
 * Keeps a crash handler installed until this object is destroyed and passes on the reports of
 * earlier runs. Start installs the handler, then marks each pending report, sends it to the
 * analytics sink and keeps it in `listed`. The sink is held by reference and must still exist when
 * Start runs.
 */
#include "services/crash_reporter.h"

#include <filesystem>

#include "platform/log.h"
#include "services/analytics.h"

Firebasecrashlyticsinit::Firebasecrashlyticsinit(std::string folder, std::string build,
                                                 AnalyticsSink& listing)
    : folder_(std::move(folder)), build_(std::move(build)), listing_(listing) {}

Firebasecrashlyticsinit::~Firebasecrashlyticsinit() {
    engine::UninstallCrashHandler();
}

void Firebasecrashlyticsinit::Start() {
    std::string why;
    // Holds either "available" or the reason for the failure, so the same text serves the check
    // below and the log.
    dependencyStatus = engine::InstallCrashHandler(folder_, build_, &why) ? "available" : why;
    if (dependencyStatus != "available") {
        engine::Log().error("Could not resolve all Firebase dependencies: {}", dependencyStatus);
        return;
    }
    for (const engine::CrashReport& report : engine::PendingCrashReports(folder_)) {
        const std::string name = std::filesystem::path(report.path).filename().string();
        engine::Log().warn("a crash report of an earlier run waits in {} ({} in scene '{}')",
                           report.path, report.signal, report.scene);
        // Listed once: a report that cannot be marked is not listed again and again.
        if (!engine::MarkCrashReportListed(report, &why)) {
            engine::Log().warn("cannot mark the crash report {} as listed: {}", report.path, why);
            // One report that cannot be marked does not hold up the others.
            continue;
        }
        listing_.LogEvent("crash_report", {{"report", name},
                                           {"signal", report.signal},
                                           {"scene", report.scene},
                                           {"build", report.build}});
        listed.push_back(report);
    }
}
