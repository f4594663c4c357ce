#include "core/pref_keys.h"

#include "core/global_variables.h"
#include "core/player_prefs.h"

int IntPref::Get() const {
    return PlayerPrefs::GetInt(key, absent);
}
bool IntPref::Set(int value) const {
    return PlayerPrefs::SetInt(key, value);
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
    return {GlobalVariables::sStarsGainedInEachLevel + std::to_string(level), 0};
}
IntPref Kivra_StarLevel(int level) {
    return {"Kivra_StarLevel" + std::to_string(level), 0};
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
    for (int n = 1; n <= GlobalVariables::iTotalLevels; ++n)
        total += PrefKeys::StarsGainedInEachLevel(n).Get();
    return total;
}
