// The game's log: console and, once opened, a log file.
#pragma once

#include <spdlog/spdlog.h>

#include <string>

namespace engine {

spdlog::logger& Log();

// level: trace, debug, info, warn, error, critical or off. An empty file path logs to the
// console only. Returns false (and keeps logging to the console) when the file cannot be opened.
bool InitLogging(const std::string& level, const std::string& filePath);
bool SetLogLevel(const std::string& level);

}  // namespace engine
