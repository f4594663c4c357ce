/*
 * Turns JSON text into values and components, refusing bad content with a ContentError that says
 * where it stands. Text goes through ParseJsonText, which checks nesting before it parses; the
 * field readers then copy values out and report trouble through the ReadContext they share. Object
 * references are queued with Defer during reading, so ResolveDeferred must run once the tree
 * exists, or those fields stay null. ComponentRegistry keeps one table of types, indexed by name
 * and by C++ type.
 */
#include "platform/registry.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace engine {

// ---------------------------------------------------------------- JSON text

namespace {

// Line and column of a byte offset, for syntax errors a person can find in an editor.
std::pair<int, int> LineColumn(const std::string& text, std::size_t offset) {
    // Lines and columns start at 1, and columns count bytes, so a two-byte UTF-8 letter moves the
    // column by two. An offset past the end stops at the end of the text.
    int line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

// Offset of the first bracket that opens a value deeper than `limit`, or npos. Strings and
// comments are skipped; anything malformed is left to the parser. Content is checked before
// parsing because copying, comparing or printing a deeper value recurses once per level.
std::size_t TooDeep(const std::string& text, int limit) {
    int depth = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '"') {
            for (++i; i < n && text[i] != '"'; ++i)
                if (text[i] == '\\') ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            const std::size_t end = text.find("*/", i + 2);
            if (end == std::string::npos) return std::string::npos;
            i = end + 1;
        } else if (c == '[' || c == '{') {
            // With a limit of 2, "[[[1]]]" returns offset 2, the third bracket.
            if (++depth > limit) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return std::string::npos;
}

}  // namespace

Json ParseJsonText(const std::string& text, const std::string& fileForErrors) {
    if (const std::size_t at = TooDeep(text, kMaxJsonDepth); at != std::string::npos) {
        auto [line, column] = LineColumn(text, at);
        throw ContentError(fmt::format("{}:{}:{}: nested deeper than {} levels", fileForErrors,
                                       line, column, kMaxJsonDepth));
    }
    try {
        return Json::parse(text, nullptr, true, /*ignore_comments=*/true);
    } catch (const Json::parse_error& e) {
        // nlohmann counts bytes from 1 and LineColumn from 0, so byte 5 becomes offset 4. The type
        // is unsigned, so 0 is kept from wrapping round.
        const std::size_t at = e.byte > 0 ? e.byte - 1 : 0;
        auto [line, column] = LineColumn(text, at);
        std::string what = e.what();
        // nlohmann's message repeats the position; keep only the reason.
        if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
        throw ContentError(
            fmt::format("{}:{}:{}: not valid JSON: {}", fileForErrors, line, column, what));
    }
}

Json LoadJsonFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ContentError(path + ": cannot be opened");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) throw ContentError(path + ": cannot be read");
    return ParseJsonText(buffer.str(), path);
}

std::string JsonKind(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "the string \"" + v.get<std::string>() + "\"";
        case Json::value_t::boolean:
            return v.get<bool>() ? "true" : "false";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "the number " + v.dump();
        default:
            return "an unusable value";
    }
}

// ---------------------------------------------------------------- read context

std::string ReadContext::Where() const {
    std::string where = file_;
    // The item wins over the object: SetObject clears it, so one that is still set is the more
    // recent.
    if (!item_.empty())
        where += ": " + item_;
    else if (object_)
        where += ": object '" + object_->path() + "'";
    if (!component_.empty()) where += ", component " + component_;
    if (!fields_.empty()) {
        where += ", field ";
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            const std::string& f = fields_[i];
            // An index joins its array without a dot: "items", "[2]" and "color" read as
            // items[2].color.
            if (i > 0 && !(f.size() > 0 && f[0] == '[')) where += '.';
            where += f;
        }
    }
    return where;
}

void ReadContext::Fail(const std::string& what) const {
    throw ContentError(Where() + ": " + what);
}

// Tries the tree being built first, then the world. For "Page/Panel/Resume" a root must be named
// Page, and its Find gets "Panel/Resume". Null means not found; the deferred reader turns that
// into an error.
GameObject* ReadContext::ResolvePath(const std::string& path, GameObject* from) const {
    if (path == ".") return from;
    if (path.rfind("./", 0) == 0) {
        if (!from) return nullptr;
        Transform* t = from->transform().Find(path.substr(2));
        return t ? &t->gameObject() : nullptr;
    }
    const std::size_t slash = path.find('/');
    const std::string first = path.substr(0, slash);
    for (GameObject* root : roots_) {
        // Roots may share a name: when one lacks the child, the search goes on to the next.
        if (root->name() != first) continue;
        if (slash == std::string::npos) return root;
        if (Transform* t = root->transform().Find(path.substr(slash + 1))) return &t->gameObject();
    }
    // Objects kept from earlier scenes can be referenced too.
    return world_.FindByPath(path);
}

// Templates given to SetPrefabs hide those of the same name in the world. The result is a plain
// pointer, so the template's owner must outlive any PrefabRef that keeps it.
const Prefab* ReadContext::ResolvePrefab(const std::string& name) const {
    if (prefabs_)
        if (auto it = prefabs_->find(name); it != prefabs_->end()) return it->second.get();
    return world_.scenes().FindPrefab(name);
}

void ReadContext::Defer(std::function<bool(std::string& why)> resolve) {
    // The place is written down now, because the context will have moved on to other objects and
    // fields by the time the reference is resolved.
    pending_.push_back({Where(), std::move(resolve)});
}

void ReadContext::ResolveDeferred() {
    // Resolving may defer more (a reference inside a template built late); drain until empty.
    while (!pending_.empty()) {
        std::vector<Pending> batch;
        // Swapped out first: a resolver that calls Defer grows pending_, which could move the
        // entries under this loop. The first failure throws and drops the rest of the batch.
        batch.swap(pending_);
        for (auto& p : batch) {
            std::string why;
            if (!p.resolve(why)) throw ContentError(p.where + ": " + why);
        }
    }
}

// ---------------------------------------------------------------- field readers

void ReadFloats(float* out, int minCount, int maxCount, const Json& v, ReadContext& ctx,
                const char* what) {
    if (!v.is_array()) ctx.Fail(std::string("expected ") + what + ", got " + JsonKind(v));
    const int n = static_cast<int>(v.size());
    // Items past n are left as the caller set them, which is how a colour of three numbers keeps
    // its alpha of 1.
    if (n < minCount || n > maxCount)
        ctx.Fail(fmt::format("expected {}, got an array of {} numbers", what, n));
    for (int i = 0; i < n; ++i) {
        if (!v[i].is_number())
            ctx.Fail(fmt::format("expected {}, item {} is {}", what, i, JsonKind(v[i])));
        const double d = v[i].get<double>();
        // Negated so that NaN fails too. 1e39 fits a double but not a float, whose largest value
        // is about 3.4e38, and converting it would be undefined.
        if (!(std::fabs(d) <= std::numeric_limits<float>::max()))
            ctx.Fail(
                fmt::format("expected {}, item {} ({}) is out of range", what, i, v[i].dump()));
        out[i] = static_cast<float>(d);
    }
}

void FieldReader<Color>::Read(Color& out, const Json& v, ReadContext& ctx) {
    if (v.is_string()) {
        const std::string& text = v.get_ref<const std::string&>();
        // With a palette set, text without a leading # must be one of its names; with none set, it
        // goes straight to the hex reader.
        if (const auto* palette = ctx.palette(); palette && !text.empty() && text[0] != '#') {
            auto it = palette->find(text);
            if (it == palette->end()) ctx.Fail("no colour named '" + text + "'");
            out = it->second;
            return;
        }
        if (!Color::FromHex(text, out))
            ctx.Fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got " + JsonKind(v));
        return;
    }
    float rgba[4] = {0, 0, 0, 1};
    ReadFloats(rgba, 3, 4, v, ctx, "a colour \"#RRGGBB\" or [r, g, b(, a)] from 0 to 1");
    out = Color{rgba[0], rgba[1], rgba[2], rgba[3]};
}

int ReadEnumName(const char* const* names, std::size_t count, const Json& v, ReadContext& ctx) {
    if (v.is_number_integer()) {
        const long long i = v.get<long long>();
        if (i < 0 || i >= static_cast<long long>(count))
            ctx.Fail("expected a value from 0 to " + std::to_string(count - 1) + ", got " +
                     v.dump());
        return static_cast<int>(i);
    }
    std::string options;
    for (std::size_t i = 0; i < count; ++i) {
        if (v.is_string() && v.get<std::string>() == names[i]) return static_cast<int>(i);
        options += (i ? ", " : "") + std::string(names[i]);
    }
    ctx.Fail("expected one of " + options + ", got " + v.dump());
}

void FieldReader<PrefabRef>::Read(PrefabRef& out, const Json& v, ReadContext& ctx) {
    // Cleared first, so null in a file gives an empty reference. Unlike object paths, the name is
    // looked up at once, so the template must already be known when the field is read.
    out = PrefabRef{};
    if (v.is_null()) return;
    if (!v.is_string()) ctx.Fail("expected a template name, got " + JsonKind(v));
    out.name = v.get<std::string>();
    out.prefab = ctx.ResolvePrefab(out.name);
    if (!out.prefab) ctx.Fail("no template named '" + out.name + "'");
}

// ---------------------------------------------------------------- registry

ComponentRegistry& ComponentRegistry::Global() {
    // Built on the first call, because the registration macro runs in static initialisers whose
    // order across source files is not fixed.
    static ComponentRegistry registry;
    return registry;
}

void ComponentRegistry::Add(ComponentType type) {
    if (auto it = byName_.find(type.name); it != byName_.end()) {
        Log().warn("component type '{}' registered twice; the later one is used", type.name);
        // The new entry takes the old slot, so the index held in byName_ stays right.
        types_[it->second] = std::move(type);
        byType_[types_[it->second].type] = it->second;
        return;
    }
    const std::size_t index = types_.size();
    byName_[type.name] = index;
    // emplace keeps an earlier entry: a C++ type registered under two names is found by type under
    // the first.
    byType_.emplace(type.type, index);
    types_.push_back(std::move(type));
}

// The pointer leads into types_, so a later Add may leave it dangling; do not keep it across
// registrations.
const ComponentType* ComponentRegistry::Find(std::string_view name) const {
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : &types_[it->second];
}

const ComponentType* ComponentRegistry::Find(std::type_index type) const {
    auto it = byType_.find(type);
    return it == byType_.end() ? nullptr : &types_[it->second];
}

// Null when the type is not registered. This only copies; moving the listed references from the
// original tree to the copied one is the job of the entry's remap.
std::unique_ptr<Component> ComponentRegistry::Clone(const Component& original) const {
    const ComponentType* type = Find(std::type_index(typeid(original)));
    return type ? type->clone(original) : nullptr;
}

std::vector<std::string> ComponentRegistry::names() const {
    std::vector<std::string> out;
    for (auto& t : types_) out.push_back(t.name);
    return out;
}

}  // namespace engine
