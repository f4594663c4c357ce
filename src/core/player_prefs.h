// The game's door to the preference store of the running world. Every read and write goes
// straight to the store; nothing is cached or batched here.
#pragma once

#include <functional>
#include <string>

#include "platform/prefs.h"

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

    // Reads and writes that belong together (an outcome, a purchase), as one transaction on
    // the file as it is now: another copy of the game may have changed it since start-up.
    using Transaction = engine::PreferenceStore::Transaction;
    static bool Update(const std::function<void(Transaction&)>& body);
    // Adds `delta` to an integer key within [lo, hi], as one transaction.
    static bool AddInt(const std::string& key, long long delta, int lo, int hi);

    // The active world's store, or null when there is none (values then live in memory).
    static engine::PreferenceStore* Store();
};
