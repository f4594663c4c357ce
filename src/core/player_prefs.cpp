/*
 * Forwards each preference call to the store of the active world, or to one in-memory store when
 * there is no world or the world has none. The choice is made anew on every call, so a store that
 * appears later is used from then on, and values written to the fallback before that are not
 * copied over.
 */
#include "core/player_prefs.h"

#include "platform/log.h"
#include "platform/world.h"

namespace {

// Stands in for the store when the game runs without one (tools, tests of single pages), so
// callers never need to check: a store never opened keeps its values in memory only.
engine::PreferenceStore& Fallback() {
    // One static store serves all calls, so a value set without a world can be read back later in
    // the same process.
    static engine::PreferenceStore values;
    // Limits the warning to the first use, since every preference call without a store comes
    // through here.
    static bool warned = false;
    if (!warned) {
        warned = true;
        engine::Log().warn(
            "no preference store in the running world; progress is kept in memory only");
    }
    return values;
}

engine::PreferenceStore& Current() {
    if (auto* s = PlayerPrefs::Store()) return *s;
    return Fallback();
}

}  // namespace

// World::Active may be null, which gives the same null result as a world without a store.
engine::PreferenceStore* PlayerPrefs::Store() {
    engine::World* world = engine::World::Active();
    return world ? world->Get<engine::PreferenceStore>() : nullptr;
}

int PlayerPrefs::GetInt(const std::string& key, int def) {
    return Current().GetInt(key, def);
}

float PlayerPrefs::GetFloat(const std::string& key, float def) {
    return Current().GetFloat(key, def);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
    return Current().GetString(key, def);
}

bool PlayerPrefs::HasKey(const std::string& key) {
    return Current().HasKey(key);
}

bool PlayerPrefs::SetInt(const std::string& key, int value) {
    return Current().SetInt(key, value);
}

bool PlayerPrefs::SetFloat(const std::string& key, float value) {
    return Current().SetFloat(key, value);
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    return Current().SetString(key, value);
}

bool PlayerPrefs::DeleteKey(const std::string& key) {
    return Current().DeleteKey(key);
}

bool PlayerPrefs::Update(const std::function<void(Transaction&)>& body) {
    return Current().Update(body);
}

bool PlayerPrefs::AddInt(const std::string& key, long long delta, int lo, int hi) {
    return Current().AddInt(key, delta, lo, hi);
}
