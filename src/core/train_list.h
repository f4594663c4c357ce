// The stored form of the train ownership list: one entry per train in index order, "1" owned
// or "0" locked, each followed by "#" with the trailing "#" removed ("1#0#0#...").
#pragma once

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kTrainOwned = "1";
inline constexpr const char* kTrainLocked = "0";

// A fresh list: only the first train owned.
std::vector<std::string> FreshTrainList(int trainCount);
std::string JoinTrainList(const std::vector<std::string>& entries);

struct ParsedTrainList {
    std::vector<std::string> entries;  // exactly trainCount entries, each "1" or "0"
    bool repaired = false;             // the stored text was not already in that form
};

// Reads a stored list and repairs whatever damage it finds without losing an owned train:
// whitespace and empty entries are dropped, the 0s and 1s between two "#" are entries in
// order (other characters are ignored; an entry with neither is kept as a locked one), a short
// list is filled with locked trains, surplus entries go unreadable ones first and then locked
// ones from the end, and the first train is always owned (every player starts with it).
ParsedTrainList ParseTrainList(std::string_view stored, int trainCount);
