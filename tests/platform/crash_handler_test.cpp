// A fatal signal in a real process leaves a short report; the next start finds it once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/crash_handler.h"
#include "platform/log.h"

namespace {

std::string Folder(const std::string& name) {
    const auto dir = std::filesystem::path(PR_TEST_BINARY_DIR) / "crash_handler" / name;
    std::filesystem::remove_all(dir);
    return dir.string();
}

std::string Read(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs `fail` in a child process with the handler installed; the child's wait status.
template <class F>
int CrashInChild(const std::string& folder, F fail) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (!engine::InstallCrashHandler(folder, "test build 7")) _exit(3);
        engine::SetCrashScene("Level1");
        engine::Log().info("the train leaves the first station");
        engine::Log().info("about to fail");
        fail();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// A write to a page that may only be read: a real fault, which no sanitizer turns into a
// report of its own first.
void WriteToReadOnlyPage() {
    void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile char*>(page) = 1;
}

TEST(CrashHandler, AFatalSignalLeavesAReportWithSignalBuildSceneAndLastLogLines) {
    const struct {
        const char* name;
        const char* signal;
        void (*fail)();
        bool fault;  // raised by the processor, with the address it faulted at
    } cases[] = {
        {"abort", "SIGABRT", [] { std::abort(); }, false},
        {"read_only_write", "SIGSEGV", WriteToReadOnlyPage, true},
        {"raised_fpe", "SIGFPE", [] { std::raise(SIGFPE); }, false},
        {"sent_segv", "SIGSEGV", [] { kill(getpid(), SIGSEGV); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Folder(c.name);
        const int status = CrashInChild(folder, c.fail);
        // The signal goes on to the handler before ours: the process still dies of it.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        const auto reports = engine::PendingCrashReports(folder);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].signal, c.signal);
        EXPECT_EQ(reports[0].scene, "Level1");
        EXPECT_EQ(reports[0].build, "test build 7");
        const std::string text = Read(reports[0].path);
        EXPECT_NE(text.find("about to fail"), std::string::npos) << text;
        EXPECT_NE(text.find("the train leaves the first station"), std::string::npos) << text;
        EXPECT_LT(text.find("the train leaves"), text.find("about to fail"));
        EXPECT_EQ(text.find("address: ") != std::string::npos, c.fault) << text;
    }
}

TEST(CrashHandler, AReportIsPendingUntilListedAndTheHandlerCanBeTakenBack) {
    const std::string folder = Folder("listed");
    CrashInChild(folder, [] { std::abort(); });
    auto reports = engine::PendingCrashReports(folder);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(engine::MarkCrashReportListed(reports[0]));
    EXPECT_TRUE(engine::PendingCrashReports(folder).empty());
    // Kept for whoever wants to read it.
    std::filesystem::path listed(reports[0].path);
    listed.replace_extension(".listed.txt");
    EXPECT_TRUE(std::filesystem::exists(listed));

    ASSERT_TRUE(engine::InstallCrashHandler(folder, "b"));
    EXPECT_NE(engine::CrashReportPath().find(folder), std::string::npos);
    engine::UninstallCrashHandler();
    EXPECT_TRUE(engine::CrashReportPath().empty());
}

}  // namespace
