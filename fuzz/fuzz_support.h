// What the fuzz targets share: a scratch folder of their own and a quiet log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

}  // namespace fuzz
