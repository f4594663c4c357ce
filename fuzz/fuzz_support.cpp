/*
 * Feeds fuzz inputs to one long-lived game world as files in a private copy of the content.
 * LoadOrRefuse() gets the world from GameWorld(), whose first call silences the log, makes the
 * copy through Content() and installs the services over it. Later inputs reuse that world and
 * folder.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frontend/game_services.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace fuzz {

namespace fs = std::filesystem;

const std::string& ScratchDir() {
    // Never freed: the exit handler below still needs it after static objects are gone.
    static const std::string* dir = [] {
        std::error_code ec;
        fs::path base =
            fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        // The process id keeps fuzzers running side by side out of each other's files.
        fs::path path = base / ("passenger-rail-fuzz-" + std::to_string(getpid()));
        fs::create_directories(path, ec);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(ScratchDir(), ignored);
        });
        return new std::string(path.string());
    }();
    return *dir;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string CopyOfContent() {
    const fs::path dir = fs::path(ScratchDir()) / "content";
    std::error_code ec;
    // The copy below reports an error for a file that already exists, so leftovers would end in
    // the trap.
    fs::remove_all(dir, ec);
    fs::copy(PR_CONTENT_DIR, dir, fs::copy_options::recursive, ec);
    if (ec) __builtin_trap();
    return dir.string();
}

void QuietLog() {
    engine::InitLogging(std::getenv("FUZZ_LOG") ? std::getenv("FUZZ_LOG") : "off", "");
}

const std::string& Content() {
    // Copied once per process: another CopyOfContent() would wipe the files added since.
    static const std::string dir = CopyOfContent();
    return dir;
}

engine::World& GameWorld(const std::string& scene) {
    // Only the first call's scene name reaches the build list; a later call with another name gets
    // the same world.
    static engine::World* world = [&scene] {
        QuietLog();
        const std::string home = R"({"objects": [{"name": "Home"}]})";
        WriteFile(Content() + "/scenes/Home.json",
                  reinterpret_cast<const std::uint8_t*>(home.data()), home.size());
        auto* w = new engine::World;
        w->MakeActive();
        InstallGameServices(*w, GameServicesOptions{"", false, Content()});
        w->scenes().SetBuildList({"Home", scene});
        return w;
    }();
    return *world;
}

void LoadOrRefuse(const std::string& scene, const std::string& file, const std::uint8_t* data,
                  std::size_t size) {
    engine::World& world = GameWorld(scene);
    // Each input starts from Home, which is what the refusal check below expects to find still
    // active.
    if (!world.scenes().LoadSceneNow("Home")) __builtin_trap();
    WriteFile(Content() + "/" + file, data, size);
    std::string error;
    // A refusal has to pass three tests: a message is set, Home is still the active scene, and its
    // object can be found.
    if (world.scenes().LoadSceneNow(scene, &error)) {
        world.Step(0.02);
    } else if (error.empty() || world.scenes().activeScene() != "Home" || !world.Find("Home")) {
        __builtin_trap();
    }
}

}  // namespace fuzz
