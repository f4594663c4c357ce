/*
 * Keeps an append-only file within a byte cap. Open readies the stream and takes the size already
 * on disk; Append then counts bytes itself and calls Rotate when the next line would not fit. A
 * null stream marks the closed state, which a failed Open or a failed reopening in Rotate leaves
 * behind, and Append tests for it first.
 */
#include "platform/line_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/log.h"

namespace engine {

CappedLineFile::~CappedLineFile() {
    if (file_) std::fclose(file_);
}

bool CappedLineFile::Open(const std::string& path, std::uint64_t capBytes, std::string* why) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    path_ = path;
    cap_ = capBytes;
    std::error_code ec;
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    file_ = std::fopen(path.c_str(), "ab");
    if (!file_) {
        if (why) *why = std::strerror(errno);
        return false;
    }
    const auto bytes = std::filesystem::file_size(path, ec);
    size_ = ec ? 0 : bytes;
    // A run killed inside a line left it unfinished: end it, so the next line stays whole.
    if (size_ > 0) {
        // The append stream cannot read, so a second handle looks at the last byte; if that fails,
        // the file counts as properly ended.
        std::FILE* in = std::fopen(path.c_str(), "rb");
        const bool open = in && std::fseek(in, -1, SEEK_END) == 0;
        const int last = open ? std::fgetc(in) : '\n';
        if (in) std::fclose(in);
        if (last != '\n' && std::fputc('\n', file_) != EOF && std::fflush(file_) == 0) ++size_;
    }
    return true;
}

bool CappedLineFile::Rotate() {
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::rename(path_, rotatedPath(), ec);
    if (ec) Log().warn("cannot move {} aside: {}", path_, ec.message());
    // After a failed rename the file is reopened for appending, since "wb" would wipe the lines
    // still in it.
    file_ = std::fopen(path_.c_str(), ec ? "ab" : "wb");
    const auto bytes = std::filesystem::file_size(path_, ec);
    size_ = ec ? 0 : bytes;
    return file_ != nullptr;
}

bool CappedLineFile::Append(const std::string& line) {
    if (!file_) return false;
    const std::uint64_t bytes = line.size() + 1;
    if (bytes > cap_) return false;
    // With a cap of 100 and 95 bytes held, a line of 9 characters needs 10, makes 105 and rotates
    // first.
    if (size_ + bytes > cap_ && !Rotate()) return false;
    // Once the rotation could not move the file the cap is kept by refusing the line.
    if (size_ + bytes > cap_) return false;
    const bool written = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                         std::fputc('\n', file_) != EOF && std::fflush(file_) == 0;
    if (written) size_ += bytes;
    return written;
}

}  // namespace engine
