// Scene files: whatever the text, loading either builds the scene or refuses it with a
// message; it never crashes, and a refused file leaves the running scene as it was.
#include <cstdint>
#include <string>

#include "frontend/game_services.h"
#include "fuzz_support.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

const std::string& Content() {
    static const std::string dir = fuzz::CopyOfContent();
    return dir;
}

engine::World& FuzzWorld() {
    static engine::World* world = [] {
        fuzz::QuietLog();
        fuzz::WriteFile(Content() + "/scenes/Home.json",
                        reinterpret_cast<const std::uint8_t*>(R"({"objects": [{"name": "Home"}]})"),
                        31);
        auto* w = new engine::World;
        w->MakeActive();
        InstallGameServices(*w, GameServicesOptions{"", false, Content()});
        w->scenes().SetBuildList({"Home", "Fuzz"});
        return w;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::World& world = FuzzWorld();
    if (!world.scenes().LoadSceneNow("Home")) __builtin_trap();
    fuzz::WriteFile(Content() + "/scenes/Fuzz.json", data, size);
    std::string error;
    if (world.scenes().LoadSceneNow("Fuzz", &error)) {
        world.Step(0.02);
    } else if (error.empty() || world.scenes().activeScene() != "Home" || !world.Find("Home")) {
        __builtin_trap();
    }
    return 0;
}
