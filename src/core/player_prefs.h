// The game's door to the preference store of the running world. Every read and write goes
// straight to the store; nothing is cached or batched here.
#pragma once

#include <string>

namespace engine {
class PreferenceStore;
}

class PlayerPrefs {
  public:
    PlayerPrefs() = delete;

    // A key never written, or holding another type, reads as `def`.
    static int GetInt(const std::string& key, int def = 0);
    static float GetFloat(const std::string& key, float def = 0.0f);
    static std::string GetString(const std::string& key, const std::string& def = "");
    static bool HasKey(const std::string& key);

    // True when the value is on disk. Without a store the value lasts for the session only
    // and the result is false.
    static bool SetInt(const std::string& key, int value);
    static bool SetFloat(const std::string& key, float value);
    static bool SetString(const std::string& key, const std::string& value);
    static bool DeleteKey(const std::string& key);

    // The active world's store, or null when there is none (values then live in memory).
    static engine::PreferenceStore* Store();
};
