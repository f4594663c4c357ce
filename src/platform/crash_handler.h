// The crash handler: on a fatal signal it writes a short report (signal, build, scene, the
// last log lines) into a folder, using only calls that are safe inside a signal handler,
// then lets the signal go on to whatever handled it before (the default: the process ends).
// The next start finds the report and says so.
#pragma once

#include <string>
#include <vector>

namespace engine {

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT; this run's report
// would be `folder`/crash-<seconds>-<pid>.txt. Also keeps the last log lines for the report.
// False, with the reason, when the folder cannot be made.
bool InstallCrashHandler(const std::string& folder, const std::string& build,
                         std::string* why = nullptr);
// Puts the handlers that were there before back.
void UninstallCrashHandler();
// The report this run would write; empty when no handler is installed.
std::string CrashReportPath();
// The scene named in a report written from now on.
void SetCrashScene(const std::string& scene);

// A report left by an earlier run and not yet listed.
struct CrashReport {
    std::string path;
    std::string signal;  // "SIGSEGV"
    std::string scene;
    std::string build;
};
// Unlisted reports in `folder`, oldest first.
std::vector<CrashReport> PendingCrashReports(const std::string& folder);
// Marks a report as listed (crash-X.txt becomes crash-X.listed.txt), so it is listed once.
bool MarkCrashReportListed(const CrashReport& report, std::string* why = nullptr);

}  // namespace engine
