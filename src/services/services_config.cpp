/*
 * Turns the services file into a ServicesConfig, checking each value as it is read. Reader does
 * the checks, and LoadServicesConfig walks the sections in a fixed order. The first mistake throws
 * a ContentError with the file and the field's full path, so a caller gets a complete
 * configuration or none.
 */
#include "services/services_config.h"

#include "platform/registry.h"
#include "platform/web_page.h"

namespace {

using engine::Json;

// Keeps a reference to the file name, so it must not outlive the path given to LoadServicesConfig.
struct Reader {
    const std::string& file;

    [[noreturn]] void Fail(const std::string& field, const std::string& what) const {
        throw engine::ContentError(file + ": field '" + field + "': " + what);
    }
    const Json* Find(const Json& obj, const std::string& key) const {
        auto it = obj.find(key);
        // Points into obj and is valid only as long as obj lives.
        return it == obj.end() ? nullptr : &*it;
    }
    // Every field is required: nothing the file leaves out is made up here.
    const Json* Get(const Json& obj, const std::string& key, const std::string& where = "") const {
        const Json* v = Find(obj, key);
        if (!v) Fail(where + key, "is required");
        return v;
    }
    void String(const Json& obj, const std::string& key, const std::string& where,
                std::string& out) const {
        if (const Json* v = Get(obj, key, where)) {
            // An empty text is refused like a wrong type, so a field read through here is never
            // empty.
            if (!v->is_string() || v->get<std::string>().empty())
                Fail(where + key, "expected a text that is not empty, got " + engine::JsonKind(*v));
            out = v->get<std::string>();
        }
    }
    void Strings(const Json& obj, const std::string& key, const std::string& where,
                 std::vector<std::string>& out) const {
        const Json* v = Get(obj, key, where);
        if (!v->is_array()) Fail(where + key, "expected a list of texts");
        out.clear();
        // Entries may be empty texts, unlike in String. A wrong one is named with its index, as in
        // "social.perms[1]".
        for (std::size_t i = 0; i < v->size(); ++i) {
            if (!(*v)[i].is_string())
                Fail(where + key + "[" + std::to_string(i) + "]",
                     "expected a text, got " + engine::JsonKind((*v)[i]));
            out.push_back((*v)[i].get<std::string>());
        }
    }
    void Ints(const Json& obj, const std::string& key, const std::string& where, int lo, int hi,
              std::vector<int>& out) const {
        const Json* v = Get(obj, key, where);
        if (!v->is_array()) Fail(where + key, "expected a list of whole numbers");
        out.clear();
        for (std::size_t i = 0; i < v->size(); ++i) {
            const Json& n = (*v)[i];
            // Compared as long long so that a large number is caught before it is narrowed:
            // 4294967297 cut to 32 bits would pass as 1.
            if (!n.is_number_integer() || n.get<long long>() < lo || n.get<long long>() > hi)
                Fail(where + key + "[" + std::to_string(i) + "]", "expected a whole number from " +
                                                                      std::to_string(lo) + " to " +
                                                                      std::to_string(hi));
            out.push_back(n.get<int>());
        }
    }
    const Json& Section(const Json& root, const std::string& key) const {
        const Json* v = Get(root, key);
        if (!v->is_object()) Fail(key, "expected an object, got " + engine::JsonKind(*v));
        return *v;
    }
};

}  // namespace

ServicesConfig LoadServicesConfig(const std::string& path) {
    // The sections below are references into this value, so it has to live until the end of the
    // function.
    const Json root = engine::LoadJsonFile(path);
    const Reader r{path};
    if (!root.is_object()) r.Fail("(top)", "expected an object");
    ServicesConfig c;
    r.String(root, "appName", "", c.appName);
    r.String(root, "appVersion", "", c.appVersion);

    const Json& social = r.Section(root, "social");
    r.Strings(social, "perms", "social.", c.perms);
    r.String(social, "shareUrl", "social.", c.shareUrl);
    std::string why;
    // Checked at load, so an address that cannot be shared stops the start and not the player's
    // first share.
    if (!c.shareUrl.empty() && !engine::SafeWebAddress(c.shareUrl, &why))
        r.Fail("social.shareUrl", why);

    const Json& games = r.Section(root, "gamesService");
    r.String(games, "leaderboardId", "gamesService.", c.leaderboardId);
    r.String(games, "leaderboardTitle", "gamesService.", c.leaderboardTitle);
    if (const Json* list = r.Get(games, "achievements", "gamesService.")) {
        if (!list->is_array() || list->size() != 10)
            r.Fail("gamesService.achievements", "expected a list of ten achievements");
        for (std::size_t i = 0; i < list->size(); ++i) {
            // Ends with a dot so that the field name can follow directly:
            // "gamesService.achievements[0].id".
            const std::string where = "gamesService.achievements[" + std::to_string(i) + "].";
            if (!(*list)[i].is_object()) r.Fail(where, "expected an object");
            AchievementInfo a;
            r.String((*list)[i], "id", where, a.id);
            r.String((*list)[i], "title", where, a.title);
            r.String((*list)[i], "description", where, a.description);
            if (a.id.empty()) r.Fail(where + "id", "every achievement needs an id");
            // Compares with the entries accepted so far, so the error names the second use of an
            // id.
            for (const AchievementInfo& other : c.achievements)
                if (other.id == a.id) r.Fail(where + "id", "'" + a.id + "' is given twice");
            c.achievements.push_back(std::move(a));
        }
    }
    // The values must lie from 1 to 30; the length of the list is not checked against the ten
    // achievements.
    r.Ints(games, "UnlockAchievementsInLvls", "gamesService.", 1, 30, c.UnlockAchievementsInLvls);

    const Json& analytics = r.Section(root, "analytics");
    r.String(analytics, "flurryKey", "analytics.", c.flurryKey);
    if (const Json* cap = r.Get(analytics, "capBytes", "analytics.")) {
        // The range is checked on the signed value, since a negative number converted to uint64_t
        // would become a huge cap.
        if (!cap->is_number_integer() || cap->get<long long>() < 4096 ||
            cap->get<long long>() > (1ll << 30))
            r.Fail("analytics.capBytes", "expected a whole number from 4096 to 1073741824");
        c.analyticsCapBytes = cap->get<std::uint64_t>();
    }

    const Json& reminders = r.Section(root, "reminders");
    r.Strings(reminders, "Allnotificaiontexts", "reminders.", c.Allnotificaiontexts);
    // From 0, due at once, to 87600 hours, ten years of 365 days. The list may differ in length
    // from the texts; Notifynow uses the shorter of the two.
    r.Ints(reminders, "AllTimervalueinhrs", "reminders.", 0, 24 * 365 * 10, c.AllTimervalueinhrs);
    return c;
}
