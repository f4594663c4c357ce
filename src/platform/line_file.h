// A text file that grows by whole lines up to a size cap; a line that would pass the cap
// first moves the file to "<name>.1" (replacing the older one), so at most twice the cap is
// ever kept and the newest lines are always in the file itself.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace engine {

class CappedLineFile {
  public:
    CappedLineFile() = default;
    ~CappedLineFile();
    CappedLineFile(const CappedLineFile&) = delete;
    CappedLineFile& operator=(const CappedLineFile&) = delete;

    // Opens (creating it and its folder) for appending. False, with the reason, when the file
    // cannot be written; every Append then fails too.
    bool Open(const std::string& path, std::uint64_t capBytes, std::string* why = nullptr);
    // Adds `line` and a newline, written through to the file at once. A line is never split;
    // one longer than the cap is refused.
    bool Append(const std::string& line);

    const std::string& path() const { return path_; }
    std::string rotatedPath() const { return path_ + ".1"; }
    std::uint64_t size() const { return size_; }
    bool open() const { return file_ != nullptr; }

  private:
    bool Rotate();

    std::string path_;
    std::uint64_t cap_ = 0;
    std::uint64_t size_ = 0;
    std::FILE* file_ = nullptr;
};

}  // namespace engine
