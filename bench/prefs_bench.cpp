// Cost of one durable preference write and one cached read, next to a bare fsync on the same
// disk: each write waits for the WAL to reach the disk (synchronous FULL).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/train_list.h"
#include "platform/log.h"
#include "platform/prefs.h"

namespace {

namespace fs = std::filesystem;

class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "prefs-bench-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : "";
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

void BM_SetIntDurable(benchmark::State& state) {
    ScratchDir dir;
    engine::PreferenceStore store;
    if (!store.Open(dir.path() + "/prefs.db")) {
        state.SkipWithError("cannot open the store");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        if (!store.SetInt("laps", ++i)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetIntDurable)->UseRealTime();

void BM_GetInt(benchmark::State& state) {
    ScratchDir dir;
    engine::PreferenceStore store;
    store.Open(dir.path() + "/prefs.db");
    for (int i = 0; i < 1000; ++i) store.SetInt("route " + std::to_string(i), i);
    const std::string key = "route 500";
    for (auto _ : state) benchmark::DoNotOptimize(store.GetInt(key, -1));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GetInt);

// Startup: two integrity checks (read-only look, then the writable connection) and the load.
void BM_OpenWith1000Keys(benchmark::State& state) {
    ScratchDir dir;
    const std::string path = dir.path() + "/prefs.db";
    {
        engine::PreferenceStore store;
        store.Open(path);
        for (int i = 0; i < 1000; ++i) store.SetString("route " + std::to_string(i), "a stop");
    }
    for (auto _ : state) {
        engine::PreferenceStore store;
        benchmark::DoNotOptimize(store.Open(path));
    }
}
BENCHMARK(BM_OpenWith1000Keys)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The floor under every durable write: one small append and fdatasync on the same disk.
void BM_DiskAppendAndSync(benchmark::State& state) {
    ScratchDir dir;
    const int fd = open((dir.path() + "/sync.bin").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0) {
        state.SkipWithError("cannot create a file");
        return;
    }
    const char page[4096] = {};
    for (auto _ : state) {
        if (write(fd, page, sizeof page) != sizeof page || fdatasync(fd) != 0) {
            state.SkipWithError("write or sync failed");
            break;
        }
    }
    close(fd);
}
BENCHMARK(BM_DiskAppendAndSync)->UseRealTime();

// Repair of an over-long stored train list (a damaged or hostile file): the cost per character
// stays flat from 6,400 characters to 5 MB, so the fitted complexity is O(N).
void BM_RepairLongTrainList(benchmark::State& state) {
    std::string stored;
    const auto length = static_cast<std::size_t>(state.range(0));
    for (int i = 0; stored.size() < length; ++i) stored += i % 7 == 0 ? "1#" : i % 3 ? "0#" : "x#";
    for (auto _ : state) benchmark::DoNotOptimize(ParseTrainList(stored, 25));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(stored.size()));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RepairLongTrainList)
    ->RangeMultiplier(10)
    ->Range(6400, 6400000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

int main(int argc, char** argv) {
    engine::SetLogLevel("warn");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
