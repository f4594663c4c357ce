/*
 * Reads and writes typed preference keys, holding integers to their bounds on the way out, and
 * builds the keys that carry a level number or page name. Plain reads also write a repaired value
 * back, while reads in a transaction only return it. The star sums are built on these reads.
 */
#include "core/pref_keys.h"

#include <algorithm>

#include "core/global_variables.h"
#include "platform/log.h"

namespace {

// With bounds 0 to 3, a stored 7 gives 3 and a stored -2 gives 0, each with a warning; a value in
// range passes silently.
int Clamped(const IntPref& pref, int stored) {
    const int value = std::clamp(stored, pref.min, pref.max);
    if (value != stored)
        engine::Log().warn("stored '{}' = {} is outside {} to {}; repaired to {}", pref.key, stored,
                           pref.min, pref.max, value);
    return value;
}

}  // namespace

int IntPref::Get() const {
    const int stored = PlayerPrefs::GetInt(key, absent);
    const int value = Clamped(*this, stored);
    // Storing the repair means the next read finds a value in range and does not warn again. Set
    // itself does not clamp, so callers must pass a value within the bounds.
    if (value != stored) PlayerPrefs::SetInt(key, value);
    return value;
}
bool IntPref::Set(int value) const {
    return PlayerPrefs::SetInt(key, value);
}
int IntPref::Get(const PlayerPrefs::Transaction& tx) const {
    return Clamped(*this, tx.GetInt(key, absent));
}
void IntPref::Set(PlayerPrefs::Transaction& tx, int value) const {
    tx.SetInt(key, value);
}
bool IntPref::Add(long long delta) const {
    return PlayerPrefs::Update([&](PlayerPrefs::Transaction& tx) {
        // The sum is made in long long because INT_MAX + 1 would overflow an int; the clamp then
        // brings it back into range before the cast.
        const long long sum = static_cast<long long>(Get(tx)) + delta;
        Set(tx, static_cast<int>(std::clamp<long long>(sum, min, max)));
    });
}
bool IntPref::Exists() const {
    return PlayerPrefs::HasKey(key);
}

std::string StringPref::Get() const {
    return PlayerPrefs::GetString(key, absent);
}
bool StringPref::Set(const std::string& value) const {
    return PlayerPrefs::SetString(key, value);
}
bool StringPref::Exists() const {
    return PlayerPrefs::HasKey(key);
}

namespace PrefKeys {

// Level numbers are written in decimal without leading zeros.
IntPref StarsGainedInEachLevel(int level) {
    // The last three values are absent, min and max: an unplayed level reads 0 and none counts
    // above 3.
    return {GlobalVariables::sStarsGainedInEachLevel + std::to_string(level), 0, 0, 3};
}
IntPref Kivra_StarLevel(int level) {
    return {"Kivra_StarLevel" + std::to_string(level), 0, 0, 3};
}
IntPref LevelStartEvent(int level) {
    return {std::to_string(level) + "_Start", 0};
}
IntPref LevelCompleteEvent(int level) {
    return {std::to_string(level) + "_Complete", 0};
}
IntPref LevelFailEvent(int level) {
    return {std::to_string(level) + "_Fail", 0};
}
IntPref Admob_Normal(const std::string& pageName) {
    return {"Admob_Normal_" + pageName, 0};
}
IntPref LevelStarted(int level) {
    return {"Level" + std::to_string(level), 0};
}
IntPref LC(int level) {
    return {"LC" + std::to_string(level), 0};
}

}  // namespace PrefKeys

int SumOfBestStars() {
    int total = 0;
    // Thirty levels of at most 3 stars give at most 90, the upper bound of
    // TotalStarsGainedInAllLevels.
    for (int n = 1; n <= GlobalVariables::iTotalLevels; ++n)
        total += PrefKeys::StarsGainedInEachLevel(n).Get();
    return total;
}

int SumOfBestStars(const PlayerPrefs::Transaction& tx) {
    int total = 0;
    for (int n = 1; n <= GlobalVariables::iTotalLevels; ++n)
        total += PrefKeys::StarsGainedInEachLevel(n).Get(tx);
    return total;
}
