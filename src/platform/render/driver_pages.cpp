/*
 * Gives memory back by walking the process's own mapping list and telling the kernel to drop the
 * pages of chosen executable mappings. The gain is the resident set before the walk minus the one
 * after it, so whatever else the process did meanwhile counts too. Off Linux both functions return
 * 0.
 */
#include "platform/render/driver_pages.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace engine::gl {

namespace {

// Matches a prefix of the file name after the last slash, so "libfoo" accepts
// "/usr/lib/libfoo.so.1". An empty name would match every file and is skipped.
bool Named(const std::string& path, const std::vector<std::string>& names) {
    const std::string file = path.substr(path.find_last_of('/') + 1);
    for (const std::string& n : names)
        if (!n.empty() && file.compare(0, n.size(), n) == 0) return true;
    return false;
}

}  // namespace

std::size_t ResidentBytes() {
#if defined(__linux__)
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#else
    return 0;
#endif
}

std::size_t ReleaseLibraryCode(const std::vector<std::string>& libraryNames) {
#if defined(__linux__)
    std::ifstream maps("/proc/self/maps");
    if (!maps) return 0;
    const std::size_t before = ResidentBytes();
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long long begin = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%llx-%llx %7s", &begin, &end, perms) != 3) continue;
        // Code only: a read-only data mapping may hold relocated (written) pages, which
        // dropping would turn back into the file's bytes.
        if (std::string(perms) != "r-xp") continue;
        const auto slash = line.find('/');
        if (slash == std::string::npos || !Named(line.substr(slash), libraryNames)) continue;
        madvise(reinterpret_cast<void*>(static_cast<std::uintptr_t>(begin)),
                static_cast<std::size_t>(end - begin), MADV_DONTNEED);
    }
    const std::size_t after = ResidentBytes();
    // Memory touched meanwhile can leave the set larger, and the unsigned subtraction would then
    // wrap to a huge count.
    return before > after ? before - after : 0;
#else
    (void)libraryNames;
    return 0;
#endif
}

}  // namespace engine::gl
