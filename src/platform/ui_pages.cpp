/*
 * Expands JSON page descriptions into trees of scene objects, filling in parameterised styles on
 * the way. A PageBuilder caches files by canonical path, gathers a file's colours and styles
 * together with those of the files it uses, then walks the page from parent to children. For each
 * element, Resolve applies the style chain, Describe turns the result into a description for the
 * scene manager, and the children are built under the new object. The ReadContext is shared by all
 * these steps and holds the place that errors name, so a step that moved it to another file must
 * set it back. Bad content leaves as a ContentError, which ShowUiFile turns into a clean-up and an
 * error text.
 */
#include "platform/ui_pages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/registry.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// A named partial element; `params` are the values a user of the style gives by name.
struct Style {
    std::string name;
    // Goes into error notes; style lookups go by name in the library and do not need it.
    std::string file;
    Json body;    // the element, without "params"
    Json params;  // name -> default (null: the user must give it)
};

// The colours and styles one file sees: those of the files it uses, then its own.
struct Library {
    std::map<std::string, Color> colors;
    std::map<std::string, Style> styles;
};

// Load refuses a top-level key that is not listed here; "comment" is accepted and has no effect.
constexpr const char* kFileKeys[] = {"uses", "colors", "styles", "page", "pages", "comment"};

// Component shorthands of an element, in the order they are added to its object.
struct Shorthand {
    const char* key;
    const char* type;
};
// Each key here must also stand in kElementKeys, or Resolve refuses it as an unknown field. The
// order matters: Describe adds the components in table order, whatever the order in the file.
constexpr Shorthand kShorthands[] = {
    {"canvas", "Canvas"}, {"group", "CanvasGroup"}, {"mask", "RectMask"}, {"safeArea", "SafeArea"},
    {"image", "Image"},   {"text", "Text"},         {"button", "Button"}, {"slider", "Slider"},
};

constexpr const char* kLayoutModes[] = {"at", "anchors", "fill"};
// These names are also closed to style parameters (see ReadStyles), so adding one here makes a
// style that already has a parameter of that name fail to load.
constexpr const char* kElementKeys[] = {
    "name",  "style", "active",   "rotation",   "scale",    "at",     "anchors", "fill",
    "pivot", "pos",   "size",     "components", "children", "slot",   "comment", "canvas",
    "group", "mask",  "safeArea", "image",      "text",     "button", "slider"};
// Set on the children a style brings, so what goes wrong in them names the style.
constexpr const char* kFromKey = "\x01from";

template <std::size_t N>
bool OneOf(const char* const (&list)[N], const std::string& key) {
    return std::any_of(std::begin(list), std::end(list), [&](const char* k) { return key == k; });
}
bool IsShorthand(const std::string& key) {
    return std::any_of(std::begin(kShorthands), std::end(kShorthands),
                       [&](const Shorthand& s) { return key == s.key; });
}
// The mark set by Substitute has to pass as a known field, since marked children go through
// Resolve like elements written by hand. Describe copies fields by name and so leaves the mark out
// of the object.
bool IsElementKey(const std::string& key) {
    return OneOf(kElementKeys, key) || key == kFromKey;
}

struct NamedPoint {
    const char* name;
    Vec2 point;
};
// Fractions of the rect with y growing upwards: "topLeft" is x 0, y 1. Both spellings of the
// centre are accepted.
constexpr NamedPoint kPoints[] = {
    {"topLeft", {0, 1}},     {"top", {0.5f, 1}},       {"topRight", {1, 1}},
    {"left", {0, 0.5f}},     {"centre", {0.5f, 0.5f}}, {"center", {0.5f, 0.5f}},
    {"right", {1, 0.5f}},    {"bottomLeft", {0, 0}},   {"bottom", {0.5f, 0}},
    {"bottomRight", {1, 0}},
};

// Accepts a name from kPoints or whatever the Vec2 reader takes. An unknown name ends in Fail and
// does not reach the reader below.
Vec2 ReadPoint(const Json& v, ReadContext& ctx) {
    if (v.is_string()) {
        for (const NamedPoint& p : kPoints)
            if (v.get_ref<const std::string&>() == p.name) return p.point;
        ctx.Fail(
            "expected [x, y] or one of topLeft, top, topRight, left, centre, right, "
            "bottomLeft, bottom, bottomRight, got " +
            JsonKind(v));
    }
    Vec2 out;
    FieldReader<Vec2>::Read(out, v, ctx);
    return out;
}

// The key must be present: callers test with contains first, because at() would otherwise throw
// the JSON library's own exception and not a ContentError. A Vec2 may be given as one number, so
// "scale": 2 reads as (2, 2).
template <class T>
T ReadAt(const Json& e, const char* key, ReadContext& ctx) {
    ctx.PushField(key);
    T out{};
    if constexpr (std::is_same_v<T, Vec2>) {
        if (e.at(key).is_number()) {  // one number for both
            const float f = e.at(key).get<float>();
            out = {f, f};
        } else {
            FieldReader<Vec2>::Read(out, e.at(key), ctx);
        }
    } else {
        FieldReader<T>::Read(out, e.at(key), ctx);
    }
    ctx.PopField();
    return out;
}

Json Pair(Vec2 v) {
    return Json::array({v.x, v.y});
}

// Rethrows a content error with a note of where the failing part came from.
template <class Fn>
decltype(auto) Noting(const std::string& note, Fn&& fn) {
    try {
        return fn();
    } catch (const ContentError& e) {
        const std::string what = e.what();
        // Styles nest, so the same error can pass through several of these handlers. The innermost
        // note is the most exact one and is kept; outer handlers see its marker text and rethrow
        // unchanged. The marker strings must therefore match how the notes are worded in
        // Substitute, Resolve and BuildElement.
        if (note.empty() || what.find(" (from style '") != std::string::npos ||
            what.find(" (with style '") != std::string::npos)
            throw;
        throw ContentError(what + " (" + note + ")");
    }
}

class PageBuilder {
  public:
    PageBuilder(World& world, ReadContext& ctx, GameObject* parent = nullptr)
        : world_(world), ctx_(ctx), parent_(parent) {}

    // Builds one file, calling itself for the files under "pages". Files that are still open stand
    // in building_, so a file that reaches itself through its pages is refused, while the same
    // file listed twice in a row is simply built twice.
    void BuildFile(const std::string& path) {
        const std::string key = Key(path);
        if (std::find(building_.begin(), building_.end(), key) != building_.end())
            ctx_.Fail("lists itself among its pages");
        building_.push_back(key);
        // This reference stays good while nested calls load more files, because inserting into a
        // std::map does not move its existing entries.
        const Json& doc = Load(path);
        // Read for a "pages" file too, so mistakes in its colours and styles are reported, but the
        // result is not handed on: each listed page sees just its own library.
        const std::shared_ptr<const Library> library = LibraryOf(path, doc);
        // Loading the document and the files it uses may have left the context naming another
        // file, so it is set back before anything here can fail.
        ctx_.SetFile(path);
        ctx_.SetObject(nullptr);
        ctx_.SetComponent("");
        // Equal answers mean both keys are there or neither is; exactly one is required.
        if (doc.contains("pages") == doc.contains("page"))
            ctx_.Fail("needs \"page\" (an element) or \"pages\" (a list of UI files), not " +
                      std::string(doc.contains("page") ? "both" : "neither"));
        if (doc.contains("pages")) {
            const Json& pages = doc["pages"];
            if (!pages.is_array())
                ctx_.Fail("\"pages\" must be a list of UI files, got " + JsonKind(pages));
            for (std::size_t i = 0; i < pages.size(); ++i) {
                // The page built in the previous round left the context on its own file.
                ctx_.SetFile(path);
                ctx_.PushField("pages[" + std::to_string(i) + "]");
                if (!pages[i].is_string())
                    ctx_.Fail("expected a UI file name, got " + JsonKind(pages[i]));
                // Popped before going into the page, so errors there do not carry this list's
                // index in their field path.
                ctx_.PopField();
                BuildFile(Beside(path, pages[i].get<std::string>()));
            }
        } else {
            // The context holds a bare pointer into the library. The local shared pointer keeps
            // the colours alive for the whole build, and the palette is unset before it goes.
            ctx_.SetPalette(&library->colors);
            BuildElement(*library, doc["page"], parent_, "page");
            ctx_.SetPalette(nullptr);
        }
        building_.pop_back();
    }

  private:
    // Two spellings of one path must give one key, or the caches would hold duplicates and the
    // loop checks could miss a file that comes back under another name. If the path cannot be
    // resolved, the text is used as given.
    static std::string Key(const std::string& path) {
        std::error_code ec;
        const fs::path p = fs::weakly_canonical(path, ec);
        return ec ? path : p.string();
    }
    // Names in a file are relative to that file's own folder: "../look.json" in
    // "ui/menus/main.json" gives "ui/look.json".
    static std::string Beside(const std::string& file, const std::string& relative) {
        return (fs::path(file).parent_path() / relative).lexically_normal().string();
    }

    const Json& Load(const std::string& path) {
        const std::string key = Key(path);
        if (auto it = docs_.find(key); it != docs_.end()) return it->second;
        Json doc = LoadJsonFile(path);
        ctx_.SetFile(path);
        ctx_.SetObject(nullptr);
        ctx_.SetComponent("");
        if (!doc.is_object()) ctx_.Fail("expected a UI file {\"page\": ...}, got " + JsonKind(doc));
        // Checked before the document is cached, so a cached document is known to be an object
        // with just the accepted keys.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (!OneOf(kFileKeys, it.key()))
                ctx_.Fail("unknown key '" + it.key() +
                          "' (a UI file has uses, colors, styles, and page or pages)");
        return docs_[key] = std::move(doc);
    }

    // The colours and styles of a file, with those of the files it uses.
    std::shared_ptr<const Library> LibraryOf(const std::string& path, const Json& doc) {
        const std::string key = Key(path);
        if (auto it = libraries_.find(key); it != libraries_.end()) {
            // A null entry means this file's library is still being gathered further up the call
            // stack, so arriving here again is a loop in "uses".
            if (!it->second) {
                ctx_.SetFile(path);
                ctx_.Fail("uses itself, through \"uses\"");
            }
            return it->second;
        }
        libraries_[key] = nullptr;  // being read
        auto library = std::make_shared<Library>();
        if (doc.contains("uses")) {
            const Json& uses = doc["uses"];
            ctx_.SetFile(path);
            if (!uses.is_array()) ctx_.Fail("\"uses\" must be a list of UI files");
            for (std::size_t i = 0; i < uses.size(); ++i) {
                ctx_.SetFile(path);
                ctx_.PushField("uses[" + std::to_string(i) + "]");
                if (!uses[i].is_string())
                    ctx_.Fail("expected a UI file name, got " + JsonKind(uses[i]));
                ctx_.PopField();
                // The used file's library already includes what that file uses, so one level of
                // copying here brings in the whole chain.
                const std::string used = Beside(path, uses[i].get<std::string>());
                auto cached = libraries_.find(Key(used));
                const std::shared_ptr<const Library> other =
                    cached != libraries_.end() && cached->second ? cached->second
                                                                 : LibraryOf(used, Load(used));
                // Later entries win: if both files of "uses": ["a.json", "b.json"] define
                // "accent", the value from b.json stays. The file's own definitions are read after
                // this loop and win over both.
                for (const auto& [name, color] : other->colors) library->colors[name] = color;
                for (const auto& [name, style] : other->styles) library->styles[name] = style;
            }
        }
        ctx_.SetFile(path);
        ctx_.SetObject(nullptr);
        ctx_.SetComponent("");
        // Comes after the imports so that a colour of this file can name one from a used file.
        if (doc.contains("colors")) ReadColors(doc["colors"], *library);
        if (doc.contains("styles")) ReadStyles(doc["styles"], path, *library);
        // Replaces the null marker, which ends the "being read" state; from here on other files
        // share this library.
        libraries_[key] = library;
        return library;
    }

    // A colour is a value or the name of another colour of the palette.
    void ReadColors(const Json& colors, Library& library) {
        if (!colors.is_object()) ctx_.Fail("\"colors\" must map names to colours");
        std::set<std::string> resolving;
        std::function<Color(const std::string&)> resolve = [&](const std::string& name) {
            // The file's own names come before imported ones. So "accent": "accent" does not pick
            // up an imported accent: it leads back to itself and is refused as a loop.
            if (!colors.contains(name)) {
                auto it = library.colors.find(name);
                if (it == library.colors.end()) ctx_.Fail("no colour named '" + name + "'");
                return it->second;
            }
            const Json& v = colors[name];
            // A non-empty string that does not start with '#' is taken as a colour name; any other
            // value goes to the colour reader.
            if (v.is_string() && !v.get_ref<const std::string&>().empty() &&
                v.get_ref<const std::string&>()[0] != '#') {
                // Holds the names on the current chain. With a = "b" and b = "a", resolving a
                // inserts a, then b, then meets a again and fails. The erase after the recursive
                // call lets a later chain pass through the same name.
                if (!resolving.insert(name).second)
                    ctx_.Fail("colour '" + name + "' names itself through other colours");
                const Color c = resolve(v.get<std::string>());
                resolving.erase(name);
                return c;
            }
            Color c;
            FieldReader<Color>::Read(c, v, ctx_);
            return c;
        };
        std::map<std::string, Color> own;
        for (auto it = colors.begin(); it != colors.end(); ++it) {
            ctx_.PushField("colors." + it.key());
            own[it.key()] = resolve(it.key());
            ctx_.PopField();
        }
        for (auto& [name, color] : own) library.colors[name] = color;
    }

    void ReadStyles(const Json& styles, const std::string& file, Library& library) {
        if (!styles.is_object()) ctx_.Fail("\"styles\" must map names to elements");
        for (auto it = styles.begin(); it != styles.end(); ++it) {
            ctx_.PushField("styles." + it.key());
            if (!it.value().is_object())
                ctx_.Fail("expected an element {...}, got " + JsonKind(it.value()));
            Style style;
            style.name = it.key();
            style.file = file;
            style.body = it.value();
            style.params = Json::object();
            if (style.body.contains("params")) {
                style.params = style.body["params"];
                // The parameters are kept apart from the body, because "params" is not an element
                // field and Resolve would refuse it when it checks the expanded body.
                style.body.erase("params");
                if (!style.params.is_object())
                    ctx_.Fail("\"params\" must map parameter names to their defaults");
                // An element using a style writes parameters and element fields side by side, and
                // Resolve tests for a parameter first. A parameter called "size" would thus take
                // the value meant for the element's own size, so such names are refused here.
                for (auto p = style.params.begin(); p != style.params.end(); ++p)
                    if (IsElementKey(p.key()) || p.key() == "if" || p.key() == "params")
                        ctx_.Fail("parameter '" + p.key() + "' has the name of an element field");
            }
            ctx_.PopField();
            library.styles[it.key()] = std::move(style);
        }
    }

    // ----- styles

    [[noreturn]] void Fail(const std::string& what) const { ctx_.Fail(what); }

    // Replaces "$name" in the style's body by the parameter's value; drops the children whose
    // "if" names a parameter that was not given.
    Json Substitute(const Json& v, const Json& params, const Style& style) const {
        if (v.is_string()) return SubstituteString(v.get<std::string>(), params, style);
        if (v.is_array()) {
            Json out = Json::array();
            for (const Json& item : v) out.push_back(Substitute(item, params, style));
            return out;
        }
        if (!v.is_object()) return v;
        Json out = Json::object();
        for (auto it = v.begin(); it != v.end(); ++it) {
            // A "children" given as a string such as "$rows" also takes this path, so the elements
            // that the parameter brings do not get the style's mark.
            if (it.key() != "children" || !it.value().is_array()) {
                out[it.key()] = Substitute(it.value(), params, style);
                continue;
            }
            Json children = Json::array();
            for (const Json& child : it.value()) {
                Json c = child;
                if (c.is_object() && c.contains("if")) {
                    const Json& cond = c["if"];
                    if (!cond.is_string() || !params.contains(cond.get<std::string>()))
                        Fail("\"if\" in style '" + style.name +
                             "' must name one of its parameters, got " + JsonKind(cond));
                    // Worked out before the erase below, since cond refers into the entry that is
                    // erased. Only null counts as not given: a parameter set to false, 0 or an
                    // empty text keeps the child.
                    const bool given = !params[cond.get<std::string>()].is_null();
                    c.erase("if");
                    // Dropped before substitution, so the child may use the missing parameter in
                    // its fields without causing a "needs" error.
                    if (!given) continue;
                }
                c = Substitute(c, params, style);
                // A mark that is already there is kept.
                if (c.is_object() && !c.contains(kFromKey))
                    c[kFromKey] = "from style '" + style.name + "' of " + style.file;
                children.push_back(std::move(c));
            }
            out["children"] = std::move(children);
        }
        return out;
    }

    // With n = 3 and max = "10", "Level $n/$max" becomes "Level 3/10". A '$' that is not followed
    // by a letter stays as it is, so "$5" is plain text. There is no closing mark: a name runs as
    // far as letters, digits and underscores go, so "$nth" asks for "nth", not "n".
    Json SubstituteString(const std::string& s, const Json& params, const Style& style) const {
        if (s.find('$') == std::string::npos) return s;
        auto valueOf = [&](const std::string& name) -> const Json& {
            if (!params.contains(name))
                Fail("style '" + style.name + "' uses $" + name + ", which is not one of its " +
                     "parameters");
            const Json& value = params[name];
            if (value.is_null()) Fail("style '" + style.name + "' needs '" + name + "'");
            return value;
        };
        auto identifierEnd = [&](std::size_t from) {
            std::size_t end = from;
            while (end < s.size() &&
                   (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '_'))
                ++end;
            return end;
        };
        // The whole string is one parameter: its value, whatever its kind.
        if (s[0] == '$' && s.size() > 1 && std::isalpha(static_cast<unsigned char>(s[1])) &&
            identifierEnd(1) == s.size())
            return valueOf(s.substr(1));
        // Here the result is text, so only strings and numbers can be put in. An inserted value is
        // not searched for further '$' names.
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '$' || i + 1 >= s.size() ||
                !std::isalpha(static_cast<unsigned char>(s[i + 1]))) {
                out += s[i];
                continue;
            }
            const std::size_t end = identifierEnd(i + 1);
            const Json& value = valueOf(s.substr(i + 1, end - i - 1));
            if (value.is_string())
                out += value.get<std::string>();
            else if (value.is_number())
                out += value.dump();
            else
                Fail("style '" + style.name + "' puts $" + s.substr(i + 1, end - i - 1) +
                     " into a text, so it must be a text or a number, got " + JsonKind(value));
            // The loop's own increment then lands on the first character after the name.
            i = end - 1;
        }
        return out;
    }

    // Depth first, testing an element before its children, so on any branch the outermost slot is
    // found. The pointer leads into the given element and lasts only until that tree is changed
    // around it.
    static Json* FindSlot(Json& element) {
        if (element.value("slot", false)) return &element;
        if (!element.contains("children") || !element["children"].is_array()) return nullptr;
        for (Json& child : element["children"])
            if (child.is_object())
                if (Json* slot = FindSlot(child)) return slot;
        return nullptr;
    }

    // Brings the short forms to an object so that they can be merged: true becomes {}, and for
    // "text" a string becomes {"text": string}. Other values come back unchanged, and Describe
    // refuses those that are not objects.
    static Json AsComponentFields(const Json& v, const char* key) {
        if (v.is_boolean() && v.get<bool>()) return Json::object();
        if (v.is_string() && std::string(key) == "text") return Json{{"text", v}};
        return v;
    }

    // The style's element, with the user's own fields over it.
    static Json Merge(Json base, const Json& over) {
        for (auto it = over.begin(); it != over.end(); ++it) {
            const std::string& key = it.key();
            if (key == "children") {
                Json* slot = FindSlot(base);
                // Without a slot the user's children follow the style's own. In both cases they
                // are added to the list and do not replace it.
                Json& into = slot ? (*slot)["children"] : base["children"];
                if (!into.is_array()) into = Json::array();
                for (const Json& child : it.value()) into.push_back(child);
            } else if (key == "components" && base.contains(key) && base[key].is_array() &&
                       it.value().is_array()) {
                for (const Json& c : it.value()) base[key].push_back(c);
            } else if (IsShorthand(key) && it.value().is_boolean() && !it.value().get<bool>()) {
                base.erase(key);  // the style's component, not wanted here
            } else if (IsShorthand(key) && base.contains(key)) {
                Json merged = AsComponentFields(base[key], key.c_str());
                const Json mine = AsComponentFields(it.value(), key.c_str());
                if (merged.is_object() && mine.is_object())
                    for (auto f = mine.begin(); f != mine.end(); ++f) merged[f.key()] = f.value();
                else
                    merged = it.value();
                base[key] = std::move(merged);
            } else {
                // The three modes exclude each other, so a user's "fill" must remove the style's
                // "at", or Layout would refuse the pair. The style's "pivot", "pos" and "size"
                // stay unless they are given too.
                if (OneOf(kLayoutModes, key))
                    for (const char* mode : kLayoutModes) base.erase(mode);
                base[key] = it.value();
            }
        }
        return base;
    }

    // An element with its styles applied, all the way down; `applied` learns the first.
    Json Resolve(const Library& library, const Json& element, int depth,
                 const Style** applied = nullptr) {
        if (!element.is_object())
            Fail("expected an element {\"name\": ...}, got " + JsonKind(element));
        // The element itself is depth 0 and each style adds one, so a chain of 32 styles passes
        // and a style based on itself ends here.
        if (depth > 32) Fail("too many styles based on each other (a loop?)");
        if (!element.contains("style")) {
            for (auto it = element.begin(); it != element.end(); ++it) {
                if (it.key() == "if")
                    Fail("\"if\" belongs to the children of a style (it names a parameter)");
                if (!IsElementKey(it.key())) Fail("unknown field '" + it.key() + "'");
            }
            return element;
        }
        ctx_.PushField("style");
        const Json& named = element["style"];
        if (!named.is_string()) Fail("expected a style name, got " + JsonKind(named));
        auto found = library.styles.find(named.get<std::string>());
        if (found == library.styles.end())
            Fail("no style named '" + named.get<std::string>() + "'");
        ctx_.PopField();
        const Style& style = found->second;
        // The recursive call below does not pass this on, so the caller learns the style the
        // element names and not the ones that style is based on.
        if (applied) *applied = &style;
        Json params = style.params;
        Json own = Json::object();
        for (auto it = element.begin(); it != element.end(); ++it) {
            if (it.key() == "style") continue;
            // Passing null sets a parameter back to "not given", even when the style has a default
            // for it.
            if (params.contains(it.key()))
                params[it.key()] = it.value();
            else if (IsElementKey(it.key()))
                own[it.key()] = it.value();
            else
                Fail("unknown field '" + it.key() + "' (not an element field, nor a parameter " +
                     "of style '" + style.name + "')");
        }
        const std::string note = "from style '" + style.name + "' of " + style.file;
        Json base = Noting(note, [&] {
            return Resolve(library, Substitute(style.body, params, style), depth + 1);
        });
        return Merge(std::move(base), own);
    }

    // ----- objects

    GameObject& BuildElement(const Library& library, const Json& raw, GameObject* parent,
                             const std::string& where) {
        std::string label = raw.is_object() && raw.contains("name") && raw["name"].is_string()
                                ? raw["name"].get<std::string>()
                                : where;
        if (parent) label = parent->path() + "/" + label;
        ctx_.SetObject(parent);
        ctx_.SetComponent("");
        ctx_.SetItem("object '" + label + "'");
        // Only this element: its children note where they come from themselves.
        std::string note =
            raw.is_object() && raw.contains(kFromKey) ? raw[kFromKey].get<std::string>() : "";
        Json e;
        const Style* style = nullptr;
        Noting(note, [&] { return e = Resolve(library, raw, 0, &style); });
        // An element that a style brought keeps its "from" note; this wording is for an element
        // written in the page that names a style itself.
        if (note.empty() && style) note = "with style '" + style->name + "' of " + style->file;
        // The explicit return type makes Noting pass on a reference to the built object; a plain
        // lambda would return by value.
        GameObject& object = Noting(note, [&]() -> GameObject& {
            return world_.scenes().BuildObject(Describe(e), parent, ctx_);
        });
        if (e.contains("children")) {
            const Json& children = e["children"];
            ctx_.SetObject(&object);
            if (!children.is_array())
                Fail("\"children\" must be a list of elements, got " + JsonKind(children));
            for (std::size_t i = 0; i < children.size(); ++i)
                BuildElement(library, children[i], &object, "children[" + std::to_string(i) + "]");
        }
        ctx_.SetObject(parent);
        return object;
    }

    // The element as a scene object description, for the scene loader to build.
    Json Describe(const Json& e) {
        // Only the fields handled below reach the scene manager; "children" are built separately,
        // while "slot" and "comment" end here.
        Json desc = Json::object();
        if (e.contains("name")) desc["name"] = e["name"];
        if (e.contains("active")) desc["active"] = e["active"];
        if (e.contains("rotation")) {  // degrees about the view axis
            const Json& r = e["rotation"];
            desc["rotation"] = r.is_number() ? Json::array({0, 0, r}) : r;
        }
        if (e.contains("scale")) {
            const Vec2 s = ReadAt<Vec2>(e, "scale", ctx_);
            desc["scale"] = Json::array({s.x, s.y, 1});
        }
        Json components = Json::array();
        // An element with none of these fields gets no RectTransform from here. The rect comes
        // first in the list, then the shorthands, then the "components" written out.
        if (std::any_of(std::begin(kLayoutModes), std::end(kLayoutModes),
                        [&](const char* k) { return e.contains(k); }) ||
            e.contains("pivot") || e.contains("pos") || e.contains("size"))
            components.push_back(Layout(e));
        for (const Shorthand& s : kShorthands) {
            if (!e.contains(s.key) || e[s.key] == Json(false)) continue;
            ctx_.PushField(s.key);
            Json fields = AsComponentFields(e[s.key], s.key);
            if (!fields.is_object())
                Fail(std::string("expected the fields of a ") + s.type + " {...} or true, got " +
                     JsonKind(e[s.key]));
            // The type is fixed by the shorthand and set below, so one given by the user would be
            // overwritten without a word.
            if (fields.contains("type")) Fail("unknown field 'type'");
            ctx_.PopField();
            fields["type"] = s.type;
            components.push_back(std::move(fields));
        }
        if (e.contains("components")) {
            const Json& list = e["components"];
            if (!list.is_array()) Fail("\"components\" must be a list, got " + JsonKind(list));
            for (const Json& c : list) components.push_back(c);
        }
        if (!components.empty()) desc["components"] = std::move(components);
        return desc;
    }

    // The rect: placed from one anchor point ("at"), stretched between two ("anchors") or
    // filling the parent less an inset ("fill"); "pos" and "size" as a RectTransform has them.
    Json Layout(const Json& e) {
        int modes = 0;
        for (const char* mode : kLayoutModes) modes += e.contains(mode) ? 1 : 0;
        if (modes > 1) Fail("give one of \"at\", \"anchors\" and \"fill\"");
        // With no mode given, the rect is 100 by 100 around the parent's centre.
        Vec2 anchorMin{0.5f, 0.5f}, anchorMax{0.5f, 0.5f}, pivot{0.5f, 0.5f};
        Vec2 position{0, 0}, size{100, 100};
        if (e.contains("at")) {
            ctx_.PushField("at");
            // The pivot follows the anchor, so "topLeft" sets all three to (0, 1) and the rect's
            // own top left corner sits on the parent's. An explicit "pivot" is read afterwards and
            // wins.
            anchorMin = anchorMax = pivot = ReadPoint(e["at"], ctx_);
            ctx_.PopField();
        } else if (e.contains("anchors")) {
            ctx_.PushField("anchors");
            const Json& a = e["anchors"];
            if (!a.is_array() || a.size() != 2)
                Fail("expected [[x, y], [x, y]] (the lower left and upper right anchors), got " +
                     JsonKind(a));
            anchorMin = ReadPoint(a[0], ctx_);
            anchorMax = ReadPoint(a[1], ctx_);
            ctx_.PopField();
            // A sizeDelta of zero makes the rect match the area between its anchors.
            size = {0, 0};
        } else if (e.contains("fill")) {
            const Vec2 inset = ReadAt<Vec2>(e, "fill", ctx_);
            anchorMin = {0, 0};
            anchorMax = {1, 1};
            // The inset is taken off both sides of each axis: "fill": 10 gives a sizeDelta of
            // (-20, -20). A "size" given as well replaces this value.
            size = -2.0f * inset;
        }
        if (e.contains("pivot")) {
            ctx_.PushField("pivot");
            pivot = ReadPoint(e["pivot"], ctx_);
            ctx_.PopField();
        }
        if (e.contains("pos")) position = ReadAt<Vec2>(e, "pos", ctx_);
        if (e.contains("size")) size = ReadAt<Vec2>(e, "size", ctx_);
        return Json{{"type", "RectTransform"},
                    {"anchorMin", Pair(anchorMin)},
                    {"anchorMax", Pair(anchorMax)},
                    {"pivot", Pair(pivot)},
                    {"anchoredPosition", Pair(position)},
                    {"sizeDelta", Pair(size)}};
    }

    World& world_;
    ReadContext& ctx_;
    GameObject* parent_ = nullptr;  // the pages' parent, or none: each page a root
    // Keyed by Key(path). BuildFile keeps references to these documents while more are added, so
    // entries must not be erased during a build.
    std::map<std::string, Json> docs_;
    std::map<std::string, std::shared_ptr<const Library>> libraries_;
    // The files being built, outermost first; BuildFile adds on entry and removes on a normal
    // exit.
    std::vector<std::string> building_;
};

}  // namespace

// On success returns the new root objects. On bad content returns an empty list and, when error is
// not null, writes the message there.
std::vector<GameObject*> ShowUiFile(World& world, const std::string& file, std::string* error) {
    const std::string path = world.scenes().ContentPath(file);
    const int scene = world.currentSceneId();
    ReadContext ctx(path, world);
    world.BeginBuild(scene);
    try {
        BuildUiFile(world, path, ctx);
        // References can point to objects built later, so they are resolved once the whole tree
        // stands, and the roots are set first.
        ctx.SetRoots(world.BuildingRoots(scene));
        ctx.ResolveDeferred();
    } catch (const ContentError& e) {
        world.EndBuild();
        for (GameObject* root : world.BuildingRoots(scene)) world.DestroyImmediate(*root);
        if (error) *error = e.what();
        return {};
    }
    world.EndBuild();
    std::vector<GameObject*> roots = world.BuildingRoots(scene);
    // Waking comes last, when the references are resolved and the build is closed, so a refused
    // file does not get as far as waking its objects.
    for (GameObject* root : roots) world.ActivateBuiltTree(*root);
    return roots;
}

void BuildUiFile(World& world, const std::string& path, ReadContext& ctx, GameObject* parent) {
    // What the caller's context named before, back once the pages are built.
    struct Restore {
        ReadContext& ctx;
        std::string file;
        GameObject* object;
        const std::map<std::string, Color>* palette;
        ~Restore() {
            ctx.SetFile(file);
            ctx.SetObject(object);
            ctx.SetPalette(palette);
            ctx.SetComponent("");
        }
    } restore{ctx, ctx.file(), ctx.object(), ctx.palette()};
    // The builder and its caches live for this one call, so a later call reads the files again.
    PageBuilder(world, ctx, parent).BuildFile(path);
}

void RegisterUiPageBuilder(SceneManager& scenes) {
    // The lambda keeps a reference to the scene manager, which must therefore outlive any use of
    // the builder.
    scenes.RegisterBuilder("ui_pages", [&scenes](World& world, const Json& args, ReadContext& ctx) {
        // A misspelt key is refused and not ignored; "builder" is allowed because it stands in the
        // same object as the arguments.
        for (auto it = args.begin(); it != args.end(); ++it)
            if (it.key() != "builder" && it.key() != "file" && it.key() != "parent" &&
                it.key() != "comment")
                ctx.Fail("ui_pages: unknown key '" + it.key() +
                         "' (it takes \"file\" and \"parent\")");
        if (!args.contains("file") || !args["file"].is_string())
            ctx.Fail("ui_pages: needs \"file\", a UI file under the content folder");
        // Stays null without "parent", and each page then becomes a root object.
        GameObject* parent = nullptr;
        if (args.contains("parent")) {
            if (!args["parent"].is_string() || args["parent"].get<std::string>().empty())
                ctx.Fail("ui_pages: \"parent\" must name the object that holds the pages");
            // One object of the scene, made here, holds every page of the file in order.
            parent = &scenes.BuildObject(Json{{"name", args["parent"]}}, nullptr, ctx);
        }
        BuildUiFile(world, scenes.ContentPath(args["file"].get<std::string>()), ctx, parent);
    });
}

}  // namespace engine
