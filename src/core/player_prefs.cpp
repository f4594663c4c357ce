#include "core/player_prefs.h"

#include <unordered_map>
#include <variant>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/world.h"

namespace {

using Value = std::variant<int, float, std::string>;

// Stands in for the store when the game runs without one (tools, tests of single pages), so
// callers never need to check.
std::unordered_map<std::string, Value>& Fallback() {
    static std::unordered_map<std::string, Value> values;
    static bool warned = false;
    if (!warned) {
        warned = true;
        engine::Log().warn(
            "no preference store in the running world; progress is kept in memory only");
    }
    return values;
}

template <class T>
T FallbackGet(const std::string& key, const T& def) {
    auto& values = Fallback();
    auto it = values.find(key);
    if (it == values.end()) return def;
    if (const T* v = std::get_if<T>(&it->second)) return *v;
    return def;
}

}  // namespace

engine::PreferenceStore* PlayerPrefs::Store() {
    engine::World* world = engine::World::Active();
    return world ? world->Get<engine::PreferenceStore>() : nullptr;
}

int PlayerPrefs::GetInt(const std::string& key, int def) {
    if (auto* s = Store()) return s->GetInt(key, def);
    return FallbackGet<int>(key, def);
}

float PlayerPrefs::GetFloat(const std::string& key, float def) {
    if (auto* s = Store()) return s->GetFloat(key, def);
    return FallbackGet<float>(key, def);
}

std::string PlayerPrefs::GetString(const std::string& key, const std::string& def) {
    if (auto* s = Store()) return s->GetString(key, def);
    return FallbackGet<std::string>(key, def);
}

bool PlayerPrefs::HasKey(const std::string& key) {
    if (auto* s = Store()) return s->HasKey(key);
    return Fallback().count(key) > 0;
}

bool PlayerPrefs::SetInt(const std::string& key, int value) {
    if (auto* s = Store()) return s->SetInt(key, value);
    Fallback()[key] = value;
    return false;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value) {
    if (auto* s = Store()) return s->SetFloat(key, value);
    if (value != value) return false;  // NaN is refused, as the store does
    Fallback()[key] = value;
    return false;
}

bool PlayerPrefs::SetString(const std::string& key, const std::string& value) {
    if (auto* s = Store()) return s->SetString(key, value);
    Fallback()[key] = value;
    return false;
}

bool PlayerPrefs::DeleteKey(const std::string& key) {
    if (auto* s = Store()) return s->DeleteKey(key);
    Fallback().erase(key);
    return false;
}
