// Route files: whatever the text, a route is either built into a scene or refused with a
// message; it never crashes or takes unbounded time.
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

void Write(const std::string& relative, const std::string& text) {
    fuzz::WriteFile(Content() + "/" + relative, reinterpret_cast<const std::uint8_t*>(text.data()),
                    text.size());
}

engine::World& FuzzWorld() {
    static engine::World* world = [] {
        fuzz::QuietLog();
        Write("scenes/Home.json", R"({"objects": [{"name": "Home"}]})");
        Write("scenes/Route.json",
              R"({"builders": [{"builder": "route", "file": "routes/fuzz.json"}]})");
        auto* w = new engine::World;
        w->MakeActive();
        InstallGameServices(*w, GameServicesOptions{"", false, Content()});
        w->scenes().SetBuildList({"Home", "Route"});
        return w;
    }();
    return *world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::World& world = FuzzWorld();
    if (!world.scenes().LoadSceneNow("Home")) __builtin_trap();
    fuzz::WriteFile(Content() + "/routes/fuzz.json", data, size);
    std::string error;
    if (world.scenes().LoadSceneNow("Route", &error)) {
        world.Step(0.02);
    } else if (error.empty() || world.scenes().activeScene() != "Home") {
        __builtin_trap();
    }
    return 0;
}
