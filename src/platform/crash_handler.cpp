/*
 * Leaves a short text report behind when one of five fatal signals hits the process, and lets a
 * caller list such reports later and mark them as listed. Installing fixes the report's path and
 * build text in one static state block and hooks the signals; while the program runs, a log sink
 * and the scene setter keep that block current. The signal handler only reads the prepared text,
 * writes it with raw system calls and passes the signal on. Listing parses the same "name: value"
 * lines the handler wrote, so the two must change together.
 */
#include "platform/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <spdlog/sinks/base_sink.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/log.h"

namespace engine {

namespace {

// The index into this array also picks the entry in gCrash.previous, so each saved action stays
// paired with its signal.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
constexpr int kLines = 8;
// Includes the terminating zero, so a longer log line is cut to 239 characters.
constexpr int kLineBytes = 240;

// Everything the handler reads is here, written before a crash can happen, so the handler
// needs no allocation, no lock and no library call that is not async-signal-safe.
struct CrashState {
    char path[1024] = {};
    char build[160] = {};
    char scene[2][128] = {};
    // Index of the finished scene text; the other slot is the one free for writing.
    volatile sig_atomic_t sceneSlot = 0;
    char lines[kLines][kLineBytes] = {};
    // Counts all lines ever stored, not a position; modulo kLines gives the slot.
    std::atomic<unsigned> nextLine{0};
    volatile sig_atomic_t handling = 0;
    bool installed = false;
    struct sigaction previous[kSignalCount] = {};
};
CrashState gCrash;
alignas(16) char gAltStack[64 * 1024];

// Cuts to size - 1 characters and always terminates, so size must be at least 1. Trailing line
// breaks go and inner ones become spaces, which keeps each value on one report line for Field to
// find.
void Copy(char* out, std::size_t size, const char* text, std::size_t length) {
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    const std::size_t n = std::min(length, size - 1);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = (text[i] == '\n' || text[i] == '\r') ? ' ' : text[i];
    out[n] = 0;
}

// ----- async-signal-safe writing

std::size_t Length(const char* s, std::size_t max) {
    std::size_t n = 0;
    while (n < max && s[n]) ++n;
    return n;
}
// write may accept only part of the text, so it loops over the rest; an error or zero ends the
// attempt quietly, since a crashing process has nobody to tell.
void Put(int fd, const char* s, std::size_t max = 4096) {
    std::size_t left = Length(s, max);
    while (left > 0) {
        const ssize_t w = write(fd, s, left);
        if (w <= 0) return;
        s += w;
        left -= static_cast<std::size_t>(w);
    }
}
// Digits come out lowest first and are then reversed: 139 is collected as 9, 3, 1 and written as
// "139". The do-while makes zero print as "0".
void PutNumber(int fd, unsigned long long value, unsigned base = 10) {
    char digits[32];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0 && n < 31);
    char out[33];
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    out[n] = 0;
    Put(fd, out);
}
const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        case SIGABRT:
            return "SIGABRT";
        default:
            return "signal";
    }
}

// The handling flag lets one report through per installation: a different fatal signal raised
// while writing skips straight to the handover instead of starting again.
void OnFatalSignal(int sig, siginfo_t* info, void*) {
    if (!gCrash.handling) {
        gCrash.handling = 1;
        const int fd = open(gCrash.path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            Put(fd, "Passenger Rail crash report\nsignal: ");
            Put(fd, SignalName(sig));
            Put(fd, " (");
            PutNumber(fd, static_cast<unsigned>(sig));
            Put(fd, ")\n");
            // Only a fault the kernel raised has an address; a sent signal has a sender.
            if (info && info->si_code > 0 && (sig == SIGSEGV || sig == SIGBUS)) {
                Put(fd, "address: 0x");
                PutNumber(fd, reinterpret_cast<unsigned long long>(info->si_addr), 16);
                Put(fd, "\n");
            }
            Put(fd, "time: ");
            PutNumber(fd, static_cast<unsigned long long>(time(nullptr)));
            Put(fd, "\nbuild: ");
            Put(fd, gCrash.build, sizeof gCrash.build);
            Put(fd, "\nscene: ");
            Put(fd, gCrash.scene[gCrash.sceneSlot & 1], sizeof gCrash.scene[0]);
            Put(fd, "\nlast log lines:\n");
            const unsigned next = gCrash.nextLine.load(std::memory_order_relaxed);
            // Oldest line first: with next = 11 it runs from 3 to 10, reading slots 3 to 7 and
            // then 0 to 2. With next = 5 it starts at 0.
            for (unsigned i = next > kLines ? next - kLines : 0; i < next; ++i) {
                // The indent also keeps a log line from looking like a field to Field, which wants
                // the name right after a line break.
                Put(fd, "  ");
                Put(fd, gCrash.lines[i % kLines], kLineBytes);
                Put(fd, "\n");
            }
            fsync(fd);
            close(fd);
        }
    }
    // The handler that was there before sees the signal as if this one never ran.
    for (int i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == sig) sigaction(sig, &gCrash.previous[i], nullptr);
    // The signal is blocked while its own handler runs, so this one stays pending until the return
    // and then reaches the restored action.
    raise(sig);
}

// Keeps the last log lines for a report.
class RecentLinesSink : public spdlog::sinks::base_sink<std::mutex> {
  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t text;
        formatter_->format(msg, text);
        const unsigned slot = gCrash.nextLine.load(std::memory_order_relaxed) % kLines;
        Copy(gCrash.lines[slot], kLineBytes, text.data(), text.size());
        // Advanced only after the text is in place, so a line is not counted before it is
        // complete.
        gCrash.nextLine.fetch_add(1, std::memory_order_release);
    }
    void flush_() override {}
};

// Empty until the first installation, then kept for good, so reinstalling does not add a second
// sink to the log.
std::shared_ptr<RecentLinesSink>& RecentLines() {
    static std::shared_ptr<RecentLinesSink> sink;
    return sink;
}

std::string Field(const std::string& text, const std::string& name) {
    const auto at = text.find("\n" + name + ": ");
    if (at == std::string::npos) return {};
    // The 3 covers the line break, colon and space around the name. If no line break follows, the
    // oversized count makes substr take the rest.
    const auto start = at + name.size() + 3;
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace

bool InstallCrashHandler(const std::string& folder, const std::string& build, std::string* why) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (why) *why = ec.message();
        return false;
    }
    // Must come before the new actions are saved; otherwise previous would hold OnFatalSignal
    // itself and the handover would loop. A path that is too long therefore leaves no handler
    // installed, while a folder error above leaves an earlier one in place.
    UninstallCrashHandler();
    const std::string path = folder + "/crash-" + std::to_string(std::time(nullptr)) + "-" +
                             std::to_string(getpid()) + ".txt";
    if (path.size() >= sizeof gCrash.path) {
        if (why) *why = "the folder's path is too long";
        return false;
    }
    Copy(gCrash.path, sizeof gCrash.path, path.c_str(), path.size());
    Copy(gCrash.build, sizeof gCrash.build, build.c_str(), build.size());
    gCrash.handling = 0;

    stack_t stack{};
    stack.ss_sp = gAltStack;
    stack.ss_size = sizeof gAltStack;
    sigaltstack(&stack, nullptr);  // a stack overflow still gets its report
    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &action, &gCrash.previous[i]);
    gCrash.installed = true;

    if (!RecentLines()) {
        RecentLines() = std::make_shared<RecentLinesSink>();
        RecentLines()->set_pattern("[%H:%M:%S.%e] [%l] %v");
        Log().sinks().push_back(RecentLines());
    }
    return true;
}

void UninstallCrashHandler() {
    if (!gCrash.installed) return;
    for (int i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gCrash.previous[i], nullptr);
    gCrash.installed = false;
    gCrash.path[0] = 0;
}

std::string CrashReportPath() {
    return gCrash.installed ? std::string(gCrash.path) : std::string();
}

// Fills the slot not in use and then switches, so a crash during the copy still reports the
// previous scene whole.
void SetCrashScene(const std::string& scene) {
    const int next = (gCrash.sceneSlot + 1) & 1;
    Copy(gCrash.scene[next], sizeof gCrash.scene[next], scene.c_str(), scene.size());
    gCrash.sceneSlot = next;
}

// Returns unlisted reports, oldest first, with the path breaking ties. A folder that cannot be
// opened gives an empty list.
std::vector<CrashReport> PendingCrashReports(const std::string& folder) {
    std::vector<std::pair<std::filesystem::file_time_type, CrashReport>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        // Ten is the length of "crash-" plus ".txt", which also keeps the substr below within the
        // name.
        if (!entry.is_regular_file() || name.rfind("crash-", 0) != 0 || name.size() < 10 ||
            name.substr(name.size() - 4) != ".txt" || name.find(".listed.txt") != std::string::npos)
            continue;
        std::ifstream in(entry.path());
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CrashReport report;
        report.path = entry.path().string();
        const std::string signal = Field(text, "signal");
        // "SIGSEGV (11)" becomes "SIGSEGV".
        report.signal = signal.substr(0, signal.find(' '));
        report.scene = Field(text, "scene");
        report.build = Field(text, "build");
        found.emplace_back(entry.last_write_time(ec), std::move(report));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second.path < b.second.path;
    });
    std::vector<CrashReport> out;
    for (auto& [when, report] : found) out.push_back(std::move(report));
    return out;
}

bool MarkCrashReportListed(const CrashReport& report, std::string* why) {
    std::filesystem::path listed(report.path);
    // "crash-5-7.txt" becomes "crash-5-7.listed.txt", a name PendingCrashReports skips.
    listed.replace_extension(".listed.txt");
    std::error_code ec;
    std::filesystem::rename(report.path, listed, ec);
    if (ec && why) *why = ec.message();
    return !ec;
}

}  // namespace engine
