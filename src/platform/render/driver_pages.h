#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace engine::gl {

// Software GL maps its shader compiler (some hundred megabytes of code) into the process and
// touches tens of megabytes of it while it builds programs; once they are built those pages
// sit in the resident set unused. This unmaps the resident pages of the named libraries' code
// (private, read-only and executable: the file's bytes as they are), which stay in the page
// cache, so a later compile faults what it needs back in without reading the disk while the
// system keeps them cached. Returns how far the resident set shrank, in bytes.
std::size_t ReleaseLibraryCode(const std::vector<std::string>& libraryNames);

// The resident set of this process, in bytes (0 where it cannot be read).
std::size_t ResidentBytes();

}  // namespace engine::gl
