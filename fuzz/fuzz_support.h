// What the fuzz targets share: a scratch folder of their own, a quiet log, and the game's world
// over a copy of the content for the targets that load scenes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {
class World;
}

namespace fuzz {

// A folder under /dev/shm (or the temp folder) for this process, removed at exit.
const std::string& ScratchDir();
// Writes `size` bytes to `path`, replacing the file.
void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size);
// A copy of the game's content folder in the scratch folder (the trains, themes and pages the
// game reads at start), where a target adds its own scenes and routes; returns its path.
std::string CopyOfContent();
// Logging off: a fuzzer runs millions of inputs, most of them refused with a message.
void QuietLog();

// The copy of the content the scene targets load from (made at the first call).
const std::string& Content();
// The game's services over Content(), with a scene "Home" of one object and `scene` after it in
// the build list; made at the first call, so every input of a process meets the same world.
engine::World& GameWorld(const std::string& scene);
// Loads "Home", writes the input to `file` (relative to Content()) and loads `scene`: it either
// builds and runs a step, or is refused with a message and "Home" goes on running with its
// object. Anything else is a fault, and traps.
void LoadOrRefuse(const std::string& scene, const std::string& file, const std::uint8_t* data,
                  std::size_t size);

}  // namespace fuzz
