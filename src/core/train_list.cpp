#include "core/train_list.h"

#include <algorithm>

std::vector<std::string> FreshTrainList(int trainCount) {
    std::vector<std::string> entries(static_cast<std::size_t>(std::max(trainCount, 0)),
                                     kTrainLocked);
    if (!entries.empty()) entries[0] = kTrainOwned;
    return entries;
}

std::string JoinTrainList(const std::vector<std::string>& entries) {
    std::string joined;
    for (const std::string& e : entries) {
        joined += e;
        joined += '#';
    }
    if (!joined.empty()) joined.pop_back();
    return joined;
}

namespace {

enum class Entry { Owned, Locked, Unreadable };

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == '\0';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The 0s and 1s of a token are its entries (a lost separator leaves "10"; another separator
// leaves "1,0"); a token with none keeps its place as an unreadable, locked entry.
void AppendEntries(std::string_view token, std::vector<Entry>& out) {
    bool any = false;
    for (char c : token) {
        if (c == '1' || c == '0') {
            out.push_back(c == '1' ? Entry::Owned : Entry::Locked);
            any = true;
        }
    }
    if (!any) out.push_back(Entry::Unreadable);
}

// Drops up to `count` entries of `kind`, the last ones first; returns how many it dropped.
std::size_t DropLast(const std::vector<Entry>& entries, std::vector<bool>& dropped, Entry kind,
                     std::size_t count) {
    std::size_t done = 0;
    for (std::size_t i = entries.size(); i-- > 0 && done < count;) {
        if (!dropped[i] && entries[i] == kind) {
            dropped[i] = true;
            ++done;
        }
    }
    return done;
}

}  // namespace

ParsedTrainList ParseTrainList(std::string_view stored, int trainCount) {
    ParsedTrainList out;
    if (trainCount <= 0) {
        out.repaired = !stored.empty();
        return out;
    }

    std::vector<Entry> entries;
    std::size_t start = 0;
    while (start <= stored.size()) {
        std::size_t end = stored.find('#', start);
        if (end == std::string_view::npos) end = stored.size();
        const std::string_view token = Trim(stored.substr(start, end - start));
        // Empty tokens come from stray or doubled separators, not from lost entries.
        if (!token.empty()) AppendEntries(token, entries);
        start = end + 1;
    }

    // Surplus entries: unreadable ones are the likeliest strays, then locked ones; an owned
    // train goes only when every entry is owned. Each kind goes from the end, in one pass.
    const auto wanted = static_cast<std::size_t>(trainCount);
    if (entries.size() > wanted) {
        std::vector<bool> dropped(entries.size(), false);
        std::size_t surplus = entries.size() - wanted;
        for (Entry kind : {Entry::Unreadable, Entry::Locked, Entry::Owned})
            surplus -= DropLast(entries, dropped, kind, surplus);
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (!dropped[i]) entries[kept++] = entries[i];
        entries.resize(kept);
    }
    entries.resize(wanted, Entry::Locked);

    out.entries.reserve(entries.size());
    for (Entry e : entries) out.entries.push_back(e == Entry::Owned ? kTrainOwned : kTrainLocked);
    out.entries[0] = kTrainOwned;
    out.repaired = JoinTrainList(out.entries) != stored;
    return out;
}
