/*
 * Checks and loads the settings that point the game at its configuration server. ReadFile tests
 * every field name and type before it takes a value over, and passes the package identifier
 * through IsPackageId.
 */
#include "ads/ad_settings.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/net/http.h"

// Each dot opens a part that must begin with a letter: "com.maker.game" passes with three parts,
// while "com" has too few, "com..game" has an empty one and "com.1up" starts one with a digit. A
// trailing dot leaves partStart set and fails at the end.
bool AdSettings::IsPackageId(const std::string& id) {
    if (id.empty() || id.size() > 150) return false;
    int parts = 0;
    bool partStart = true;
    for (char c : id) {
        // The character functions are undefined for negative values, which a plain char can hold.
        const auto u = static_cast<unsigned char>(c);
        if (c == '.') {
            if (partStart) return false;
            partStart = true;
            continue;
        }
        if (partStart) {
            if (!std::isalpha(u)) return false;
            ++parts;
            partStart = false;
        } else if (!std::isalnum(u) && c != '_') {
            return false;
        }
    }
    return !partStart && parts >= 2;
}

bool AdSettings::ReadFile(const std::string& path, bool keepConfigUrl, bool keepPackageId,
                          std::string* error) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    const auto fail = [&](const std::string& why) {
        if (error) *error = path + ": " + why;
        return false;
    };
    nlohmann::json j = nlohmann::json::parse(text.str(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) return fail("expected a JSON object");
    for (const auto& [key, value] : j.items()) {
        if (key != "config_url" && key != "package_id") return fail("unknown field '" + key + "'");
        if (!value.is_string()) return fail("field " + key + ": expected a string");
    }
    if (j.contains("config_url")) {
        const std::string url = j["config_url"].get<std::string>();
        // Checked even when the current value is kept, so a bad address is reported either way; an
        // empty one is allowed and means offline.
        if (!url.empty() && !engine::IsWebAddress(url))
            return fail("field config_url: expected an http:// or https:// address");
        if (!keepConfigUrl) configUrl = url;
    }
    if (j.contains("package_id")) {
        const std::string id = j["package_id"].get<std::string>();
        if (!IsPackageId(id))
            return fail("field package_id: expected a package identifier such as com.maker.game");
        if (!keepPackageId) packageId = id;
    }
    return true;
}
