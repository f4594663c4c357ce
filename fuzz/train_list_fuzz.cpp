// The stored train list: any text repairs to exactly the asked number of "1"/"0" entries, with
// the first train owned, never fewer owned trains than the text's 1s allow, and a repaired
// list reads back unchanged.
#include <cstdint>
#include <string_view>

#include "core/train_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int count = data[0] % 40;
    const std::string_view stored(reinterpret_cast<const char*>(data + 1), size - 1);
    const ParsedTrainList parsed = ParseTrainList(stored, count);
    if (parsed.entries.size() != static_cast<std::size_t>(count)) __builtin_trap();
    std::size_t owned = 0;
    for (const std::string& e : parsed.entries) {
        if (e != kTrainOwned && e != kTrainLocked) __builtin_trap();
        owned += e == kTrainOwned;
    }
    if (count > 0 && parsed.entries[0] != kTrainOwned) __builtin_trap();
    std::size_t ones = 0;
    for (char c : stored) ones += c == '1';
    if (owned < std::min<std::size_t>(ones, static_cast<std::size_t>(count))) __builtin_trap();
    const ParsedTrainList again = ParseTrainList(JoinTrainList(parsed.entries), count);
    if (again.repaired || again.entries != parsed.entries) __builtin_trap();
    return 0;
}
