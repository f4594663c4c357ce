// Cold start: the game's own binary started offscreen until its main menu takes input (the
// first frame a press on Play would land), on a new player's empty data folder and on a
// returning player's, as a multiple of a bare start of the same binary (--help). Then the
// loading page's bar between the menu and the train page, as a player sees it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/global_variables.h"
#include "frontend/game_services.h"
#include "frontend/scene_flow.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/world.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Wall milliseconds from the spawn until a line of the child's output starts with `marker`
// (or, with no marker, until it ends); negative when it ended without saying it.
double Spawn(const std::vector<std::string>& args, const std::string& marker) {
    // args[0] must be a path to the binary, since posix_spawn does not search PATH. The child's
    // standard output comes back through this pipe.
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&files, out[0]);
    // Whatever the child writes to stderr is dropped, so a failed start shows only as a missing
    // marker or a bad exit status.
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The two fixed settings go in first and inherited ones of the same name are skipped, so the
    // child sees a single value for each.
    std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null"};
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("SDL_VIDEODRIVER=", 0) != 0 &&
            std::string(*e).rfind("ALSOFT_DRIVERS=", 0) != 0)
            env.emplace_back(*e);
    // These arrays point into the strings of args and env. Both are complete by now; adding to env
    // later could move its strings and leave the pointers dangling.
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // The clock starts before the spawn, so creating the process is part of the measured time.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    // The parent has to give up its copy of the write end, or the read loop below would wait for
    // an end of file that cannot come.
    close(out[1]);
    double ms = -1;
    auto since = [&] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    if (spawned == 0) {
        FILE* child = fdopen(out[0], "r");
        char line[4096];
        // Reading goes on after the marker until the child closes its output, so the child is not
        // held up by a full pipe. The test on ms keeps the time of the first matching line.
        while (child && std::fgets(line, sizeof line, child)) {
            if (!marker.empty() && std::string(line).rfind(marker, 0) == 0 && ms < 0) ms = since();
        }
        if (child) std::fclose(child);
        int status = 0;
        waitpid(pid, &status, 0);
        // Without a marker only a normal exit with status 0 gives a time. With one, the exit
        // status is not looked at.
        if (marker.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0) ms = since();
    } else {
        close(out[0]);
    }
    return ms;
}

// Samples by benchmark name. The library may call a benchmark function several times while it
// settles on an iteration count, and the samples of all those calls are gathered here for main to
// print.
std::map<std::string, std::vector<double>> g_times;

// Takes a copy because sorting reorders it. With an even count it returns the upper of the middle
// two: 3 for {1, 2, 3, 4}.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const std::string kGame = PR_GAME_BINARY;
const fs::path kScratch = fs::temp_directory_path() / "passenger_rail_cold_start";

void Measure(benchmark::State& state, const std::string& name, const std::vector<std::string>& args,
             const std::string& marker, bool freshData) {
    for (auto _ : state) {
        // Clearing the folder falls outside the measurement, since only the time Spawn returns is
        // reported.
        if (freshData) fs::remove_all(kScratch);
        const double ms = Spawn(args, marker);
        if (ms < 0) {
            // SkipWithError does not leave the loop by itself, hence the return.
            state.SkipWithError("the game did not get there");
            return;
        }
        g_times[name].push_back(ms);
        state.SetIterationTime(ms / 1000);
    }
}

void BM_BareStart(benchmark::State& state) {
    Measure(state, "bare start (--help)", {kGame, "--help"}, "", false);
}
BENCHMARK(BM_BareStart)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_ColdStartNewPlayer(benchmark::State& state) {
    Measure(state, "main menu takes input, new player",
            {kGame, "--exit-when-ready", "--log-level", "warn", "--seed", "1", "--data-dir",
             kScratch.string()},
            "ready:", true);
}
BENCHMARK(BM_ColdStartNewPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Starts on the data folder that the last new-player run left behind, so it has to be registered
// after that benchmark.
void BM_ColdStartReturningPlayer(benchmark::State& state) {
    Measure(state, "main menu takes input, returning player",
            {kGame, "--exit-when-ready", "--log-level", "warn", "--seed", "1", "--data-dir",
             kScratch.string()},
            "ready:", false);
}
BENCHMARK(BM_ColdStartReturningPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// The bar between the menu and the train page, read after each frame's updates.
struct BarProbe : engine::Component {
    // Not owned: the list belongs to PrintLoadingBar. It takes pairs of game seconds since `start`
    // and the bar's fill; while it is null nothing is recorded.
    std::vector<std::pair<double, float>>* seen = nullptr;
    double start = 0;
    void LateUpdate() override {
        if (LoadingPage* page = LoadingPage::Instance(); page && seen)
            seen->emplace_back(world().time().time - start, page->progressShown());
    }
};

// Runs on game time in steps of 1/60 s without waiting, so the seconds it prints do not depend on
// the machine's speed.
void PrintLoadingBar() {
    GlobalVariables::RestoreStartValues();
    engine::World world;
    world.MakeActive();
    InstallGameServices(world, GameServicesOptions{});
    std::string error;
    if (!world.scenes().LoadSceneNow("GameUI", &error)) {
        std::printf("loading bar: %s\n", error.c_str());
        return;
    }
    // Both globals are set before the loading page is asked for; the second names the scene that
    // ends the loop below.
    GlobalVariables::isSinglePlayerMode = true;
    GlobalVariables::sSceneToBeLoaded = "TrainSelectionPage";
    world.scenes().LoadScene("LoadingPage");
    world.Step(1.0 / 60);
    std::vector<std::pair<double, float>> bar;
    engine::GameObject& probe = world.CreateGameObject("BarProbe");
    // The probe must outlive the scene change it is watching.
    world.DontDestroyOnLoad(probe);
    auto& p = probe.AddComponent<BarProbe>();
    p.seen = &bar;
    p.start = world.time().time;
    // Gives up after 600 frames, ten game seconds, if the train page does not come.
    for (int frame = 0; frame < 60 * 10 && world.scenes().activeScene() != "TrainSelectionPage";
         ++frame)
        world.Step(1.0 / 60);
    // Two seconds are 120 frames: the 120th still shows the empty bar.
    constexpr double kEmptyUntil = 2.0 + 1e-3;
    // Highest fill of the early part, lowest of the late part, highest of all. Samples of 0.00 at
    // 1.9 s, 0.40 at 2.1 s and 0.90 at 2.2 s give 0.00, 0.40 and 0.90. `after` starts at a full
    // bar so that any lower sample replaces it, and is printed as 0 when there was no late sample.
    float before = 0, after = 1, most = 0;
    std::string load;
    for (auto [t, fill] : bar) {
        if (t <= kEmptyUntil) before = std::max(before, fill);
        if (t > kEmptyUntil) {
            after = std::min(after, fill);
            load += fmt::format(" {:.3f} s {:.2f};", t, fill);
        }
        most = std::max(most, fill);
    }
    std::printf(
        "loading bar, menu to train page: at most %.2f until 2 s; then at least %.2f;%s never "
        "over %.2f\n",
        before, load.empty() ? 0.0f : after, load.c_str(), most);
}

}  // namespace

int main(int argc, char** argv) {
    engine::Log().set_level(spdlog::level::warn);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(kScratch);

    // Looked up with find because indexing would add an empty entry, which the loop below would
    // print. If the bare start was not run, bare is 0 and the multiples are left out.
    const auto found = g_times.find("bare start (--help)");
    const double bare = found == g_times.end() ? 0 : Median(found->second);
    for (const auto& [name, times] : g_times) {
        const double ms = Median(times);
        std::printf("%-42s median %7.1f ms over %zu runs", name.c_str(), ms, times.size());
        if (bare > 0) std::printf(" = %5.1f x a bare start", ms / bare);
        if (name.rfind("main menu", 0) == 0) std::printf(" (aim: at most 1000 ms)");
        std::printf("\n");
    }
    PrintLoadingBar();
    return 0;
}
