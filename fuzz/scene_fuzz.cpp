// Scene files: whatever the text, loading either builds the scene or refuses it with a
// message; it never crashes, and a refused file leaves the running scene as it was.
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::LoadOrRefuse("Fuzz", "scenes/Fuzz.json", data, size);
    return 0;
}
