/*
 * Builds one shared logger on first use, writing coloured lines to standard error. InitLogging
 * sets its level, then adds a file as a second sink beside the first; if the file cannot be
 * opened, the first sink carries on alone.
 */
#include "platform/log.h"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <memory>
#include <mutex>

namespace engine {

namespace {
std::shared_ptr<spdlog::logger>& Instance() {
    static std::shared_ptr<spdlog::logger> logger = [] {
        auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
        auto l = std::make_shared<spdlog::logger>("game", sink);
        l->set_pattern("[%H:%M:%S.%e] [%^%l%$] %v");
        l->set_level(spdlog::level::info);
        return l;
    }();
    return logger;
}
}  // namespace

spdlog::logger& Log() {
    return *Instance();
}

bool SetLogLevel(const std::string& level) {
    const auto parsed = spdlog::level::from_str(level);
    // spdlog turns an unknown name into off, so off counts only when it was asked for by name.
    if (parsed == spdlog::level::off && level != "off") return false;
    Log().set_level(parsed);
    return true;
}

bool InitLogging(const std::string& level, const std::string& filePath) {
    if (!SetLogLevel(level)) Log().warn("unknown log level '{}', keeping info", level);
    if (filePath.empty()) return true;
    try {
        auto file = std::make_shared<spdlog::sinks::basic_file_sink_mt>(filePath, true);
        file->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
        Log().sinks().push_back(file);
        // Lines below warn may wait in the file's buffer; a warn or worse flushes them out at
        // once.
        Log().flush_on(spdlog::level::warn);
        return true;
    } catch (const spdlog::spdlog_ex& e) {
        Log().warn("cannot open log file {}: {}", filePath, e.what());
        return false;
    }
}

}  // namespace engine
