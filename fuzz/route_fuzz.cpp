// Route files: whatever the text, a route is either built into a scene or refused with a
// message; it never crashes or takes unbounded time.
#include <cstdint>
#include <string>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool scene_written = [] {
        const std::string scene =
            R"({"builders": [{"builder": "route", "file": "routes/fuzz.json"}]})";
        fuzz::WriteFile(fuzz::Content() + "/scenes/Route.json",
                        reinterpret_cast<const std::uint8_t*>(scene.data()), scene.size());
        return true;
    }();
    (void)scene_written;
    fuzz::LoadOrRefuse("Route", "routes/fuzz.json", data, size);
    return 0;
}
