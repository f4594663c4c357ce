// Component registry: type name -> factory, copier and field binder, so scenes and templates
// described in JSON become components with their authored fields.
//
// A component (or a plain record used inside one) lists its authored fields once:
//
//   struct LevelInfo { int _LevelNo = 0; static void Describe(engine::Fields<LevelInfo>& f) {
//       f("_LevelNo", &LevelInfo::_LevelNo); } };
//
// Supported field types: bool, integers, float, double, enums (as integers, or by name with
// ENGINE_NAMED_ENUM_FIELD), std::string, Color ("#RRGGBB[AA]", [r,g,b(,a)] or a palette name),
// Vec2/Vec3/Vec4 ([x,y,z]), Quat (Euler degrees), GameObject*, Transform* and pointers to
// components (object paths, resolved after the whole scene exists), PrefabRef (template
// names), std::vector and std::array of any of these, and records with their own Describe.
#pragma once

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"

namespace engine {

using Json = nlohmann::json;

// A content file that cannot be used; the message names the file, the item and what was wrong.
class ContentError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Deepest nesting of arrays and objects a content file may use.
inline constexpr int kMaxJsonDepth = 64;

// Parses JSON that may hold // and /* */ comments; a syntax error names the file, line and column.
// Nesting past kMaxJsonDepth is refused the same way.
Json ParseJsonText(const std::string& text, const std::string& fileForErrors);
Json LoadJsonFile(const std::string& path);
// Describes a JSON value's kind for messages ("a string", "a number", ...).
std::string JsonKind(const Json& v);

struct Prefab;
struct PrefabRef {
    std::string name;
    const Prefab* prefab = nullptr;  // resolved when the scene is built
    explicit operator bool() const { return prefab != nullptr; }
};

// Where a value is being read, for error messages, and the references that wait for the
// whole scene to exist.
class ReadContext {
  public:
    ReadContext(std::string file, World& world) : file_(std::move(file)), world_(world) {}

    [[noreturn]] void Fail(const std::string& what) const;
    std::string Where() const;
    const std::string& file() const { return file_; }
    // A builder reading another file (a UI page) names that file in what it reports.
    void SetFile(std::string file) { file_ = std::move(file); }
    World& world() const { return world_; }

    void SetObject(GameObject* object) {
        object_ = object;
        item_.clear();
    }
    GameObject* object() const { return object_; }
    // What is being read when it is no object of the world ("train 'Train_3'"), or an object
    // still to be made ("object 'Page/Panel/Resume'"); cleared by SetObject.
    void SetItem(std::string item) { item_ = std::move(item); }
    const std::string& item() const { return item_; }
    // Named colours that colour fields may give instead of a value; unknown names are refused.
    void SetPalette(const std::map<std::string, Color>* palette) { palette_ = palette; }
    const std::map<std::string, Color>* palette() const { return palette_; }
    void SetComponent(std::string name) { component_ = std::move(name); }
    void PushField(std::string name) { fields_.push_back(std::move(name)); }
    void PopField() { fields_.pop_back(); }

    // Objects of the tree being built, searched before the rest of the world.
    void SetRoots(std::vector<GameObject*> roots) { roots_ = std::move(roots); }
    // "./Child" is relative to `from` (the object whose field named the path).
    GameObject* ResolvePath(const std::string& path, GameObject* from) const;
    void SetPrefabs(const std::map<std::string, std::shared_ptr<Prefab>>* prefabs) {
        prefabs_ = prefabs;
    }
    const Prefab* ResolvePrefab(const std::string& name) const;

    // Deferred reference: `resolve` returns false when the target is missing or of the wrong
    // kind; the error names the place where it was authored.
    void Defer(std::function<bool(std::string& why)> resolve);
    void ResolveDeferred();

  private:
    std::string file_;
    World& world_;
    GameObject* object_ = nullptr;
    std::string item_;
    const std::map<std::string, Color>* palette_ = nullptr;
    std::string component_;
    std::vector<std::string> fields_;
    std::vector<GameObject*> roots_;
    const std::map<std::string, std::shared_ptr<Prefab>>* prefabs_ = nullptr;
    struct Pending {
        std::string where;
        std::function<bool(std::string&)> resolve;
    };
    std::vector<Pending> pending_;
};

// Maps references inside a copied tree from the original to the copy.
struct RefRemap {
    std::unordered_map<const GameObject*, GameObject*> objects;
    std::unordered_map<const Component*, Component*> components;
    template <class T>
    void Apply(T*& ref) const {
        if (!ref) return;
        if constexpr (std::is_same_v<T, GameObject>) {
            auto it = objects.find(ref);
            if (it != objects.end()) ref = it->second;
        } else if constexpr (std::is_same_v<T, Transform>) {
            auto it = objects.find(&ref->gameObject());
            if (it != objects.end()) ref = &it->second->transform();
        } else {
            auto it = components.find(ref);
            if (it != components.end()) ref = static_cast<T*>(it->second);
        }
    }
};

template <class T>
struct FieldReader;

template <class T>
concept Described = requires {
    T::Describe;
};

// The authored fields of one type.
template <class Owner>
class Fields {
  public:
    struct Field {
        std::string name;
        std::function<void(Owner&, const Json&, ReadContext&)> read;
        std::function<void(Owner&, const RefRemap&)> remap;
    };

    template <class U, class M>
    Fields& operator()(const char* name, M U::*member) {
        static_assert(std::is_base_of_v<U, Owner>, "field of another type");
        fields_.push_back(Field{name,
                                [member](Owner& o, const Json& v, ReadContext& ctx) {
                                    FieldReader<M>::Read(static_cast<U&>(o).*member, v, ctx);
                                },
                                [member](Owner& o, const RefRemap& m) {
                                    FieldReader<M>::Remap(static_cast<U&>(o).*member, m);
                                }});
        return *this;
    }

    const std::vector<Field>& all() const { return fields_; }
    const Field* find(std::string_view name) const {
        for (auto& f : fields_)
            if (f.name == name) return &f;
        return nullptr;
    }

    // Reads every key of `object` into `target`; unknown keys are errors (they are typos).
    void ReadObject(Owner& target, const Json& object, ReadContext& ctx,
                    std::initializer_list<std::string_view> ignored = {}) const {
        if (!object.is_object()) ctx.Fail("expected an object, got " + JsonKind(object));
        for (auto it = object.begin(); it != object.end(); ++it) {
            bool skip = false;
            for (auto k : ignored) skip = skip || it.key() == k;
            if (skip) continue;
            const Field* f = find(it.key());
            if (!f) ctx.Fail("unknown field '" + it.key() + "'");
            ctx.PushField(it.key());
            f->read(target, it.value(), ctx);
            ctx.PopField();
        }
    }
    void RemapAll(Owner& target, const RefRemap& m) const {
        for (auto& f : fields_) f.remap(target, m);
    }

    static const Fields& Of() {
        static const Fields instance = [] {
            Fields f;
            if constexpr (Described<Owner>) Owner::Describe(f);
            return f;
        }();
        return instance;
    }

  private:
    std::vector<Field> fields_;
};

// ----- readers for the supported field types

// An integer that fits T; anything else is refused with its value.
template <class T>
T ReadInteger(const Json& v, ReadContext& ctx) {
    if (!v.is_number_integer()) ctx.Fail("expected an integer, got " + JsonKind(v));
    using Limits = std::numeric_limits<T>;
    const auto max = static_cast<unsigned long long>(Limits::max());
    long long value = 0;
    bool fits = false;
    if (v.is_number_unsigned()) {
        const unsigned long long u = v.get<unsigned long long>();
        fits = u <= max;
        value = static_cast<long long>(u);
    } else {
        value = v.get<long long>();
        fits = value >= static_cast<long long>(Limits::min()) &&
               (value < 0 || static_cast<unsigned long long>(value) <= max);
    }
    if (!fits)
        ctx.Fail(fmt::format("the number {} is out of range ({} to {})", v.dump(), +Limits::min(),
                             +Limits::max()));
    return static_cast<T>(value);
}

template <class T>
struct FieldReader {
    static void Read(T& out, const Json& v, ReadContext& ctx) {
        if constexpr (std::is_same_v<T, bool>) {
            if (!v.is_boolean()) ctx.Fail("expected true or false, got " + JsonKind(v));
            out = v.get<bool>();
        } else if constexpr (std::is_enum_v<T>) {
            out = static_cast<T>(ReadInteger<std::underlying_type_t<T>>(v, ctx));
        } else if constexpr (std::is_integral_v<T>) {
            out = ReadInteger<T>(v, ctx);
        } else if constexpr (std::is_floating_point_v<T>) {
            if (!v.is_number()) ctx.Fail("expected a number, got " + JsonKind(v));
            const double d = v.get<double>();
            // Past the type's range the conversion is undefined.
            if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max())))
                ctx.Fail("the number " + v.dump() + " is out of range");
            out = static_cast<T>(d);
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!v.is_string()) ctx.Fail("expected a string, got " + JsonKind(v));
            out = v.get<std::string>();
        } else if constexpr (Described<T>) {
            Fields<T>::Of().ReadObject(out, v, ctx);
        } else {
            static_assert(sizeof(T) == 0, "no reader for this field type");
        }
    }
    static void Remap(T& value, const RefRemap& m) {
        if constexpr (Described<T>) Fields<T>::Of().RemapAll(value, m);
        (void)value;
        (void)m;
    }
};

void ReadFloats(float* out, int minCount, int maxCount, const Json& v, ReadContext& ctx,
                const char* what);

template <>
struct FieldReader<Vec2> {
    static void Read(Vec2& out, const Json& v, ReadContext& ctx) {
        ReadFloats(&out.x, 2, 2, v, ctx, "[x, y]");
    }
    static void Remap(Vec2&, const RefRemap&) {}
};
template <>
struct FieldReader<Vec3> {
    static void Read(Vec3& out, const Json& v, ReadContext& ctx) {
        ReadFloats(&out.x, 3, 3, v, ctx, "[x, y, z]");
    }
    static void Remap(Vec3&, const RefRemap&) {}
};
template <>
struct FieldReader<Vec4> {
    static void Read(Vec4& out, const Json& v, ReadContext& ctx) {
        ReadFloats(&out.x, 4, 4, v, ctx, "[x, y, z, w]");
    }
    static void Remap(Vec4&, const RefRemap&) {}
};
template <>
struct FieldReader<Quat> {
    static void Read(Quat& out, const Json& v, ReadContext& ctx) {
        Vec3 e;
        ReadFloats(&e.x, 3, 3, v, ctx, "Euler angles [x, y, z] in degrees");
        out = EulerDegrees(e);
    }
    static void Remap(Quat&, const RefRemap&) {}
};
template <>
struct FieldReader<Color> {
    static void Read(Color& out, const Json& v, ReadContext& ctx);
    static void Remap(Color&, const RefRemap&) {}
};
template <>
struct FieldReader<PrefabRef> {
    static void Read(PrefabRef& out, const Json& v, ReadContext& ctx);
    static void Remap(PrefabRef&, const RefRemap&) {}
};

template <class E>
struct FieldReader<std::vector<E>> {
    static void Read(std::vector<E>& out, const Json& v, ReadContext& ctx) {
        if (!v.is_array()) ctx.Fail("expected an array, got " + JsonKind(v));
        out.clear();
        out.resize(v.size());  // sized first: deferred references keep pointing at the elements
        for (std::size_t i = 0; i < v.size(); ++i) {
            ctx.PushField("[" + std::to_string(i) + "]");
            FieldReader<E>::Read(out[i], v[i], ctx);
            ctx.PopField();
        }
    }
    static void Remap(std::vector<E>& value, const RefRemap& m) {
        for (auto& e : value) FieldReader<E>::Remap(e, m);
    }
};
// A fixed number of values, as many as the array holds.
template <class E, std::size_t N>
struct FieldReader<std::array<E, N>> {
    static void Read(std::array<E, N>& out, const Json& v, ReadContext& ctx) {
        if (!v.is_array() || v.size() != N)
            ctx.Fail("expected an array of " + std::to_string(N) + ", got " + JsonKind(v));
        for (std::size_t i = 0; i < N; ++i) {
            ctx.PushField("[" + std::to_string(i) + "]");
            FieldReader<E>::Read(out[i], v[i], ctx);
            ctx.PopField();
        }
    }
    static void Remap(std::array<E, N>& value, const RefRemap& m) {
        for (auto& e : value) FieldReader<E>::Remap(e, m);
    }
};
template <>
struct FieldReader<std::vector<bool>> {
    static void Read(std::vector<bool>& out, const Json& v, ReadContext& ctx) {
        if (!v.is_array()) ctx.Fail("expected an array, got " + JsonKind(v));
        out.clear();
        for (std::size_t i = 0; i < v.size(); ++i) {
            ctx.PushField("[" + std::to_string(i) + "]");
            bool b = false;
            FieldReader<bool>::Read(b, v[i], ctx);
            out.push_back(b);
            ctx.PopField();
        }
    }
    static void Remap(std::vector<bool>&, const RefRemap&) {}
};

// Enums named in files by their names ("Filled", "Radial360"); integers work too. Use the
// macro inside namespace engine.
int ReadEnumName(const char* const* names, std::size_t count, const Json& v, ReadContext& ctx);
#define ENGINE_NAMED_ENUM_FIELD(E, ...)                                                    \
    template <>                                                                            \
    struct FieldReader<E> {                                                                \
        static void Read(E& out, const ::engine::Json& v, ::engine::ReadContext& ctx) {    \
            static constexpr const char* names[] = {__VA_ARGS__};                          \
            out = static_cast<E>(::engine::ReadEnumName(names, std::size(names), v, ctx)); \
        }                                                                                  \
        static void Remap(E&, const ::engine::RefRemap&) {}                                \
    }

// Object references: "Root/Child" from the scene's roots, "./Child" from the object itself.
template <class T>
struct FieldReader<T*> {
    static void Read(T*& out, const Json& v, ReadContext& ctx) {
        out = nullptr;
        if (v.is_null()) return;
        if (!v.is_string()) ctx.Fail("expected an object path, got " + JsonKind(v));
        std::string path = v.get<std::string>();
        T** slot = &out;
        ReadContext* c = &ctx;
        GameObject* from = ctx.object();
        ctx.Defer([slot, path, c, from](std::string& why) {
            GameObject* target = c->ResolvePath(path, from);
            if (!target) {
                why = "no object at path '" + path + "'";
                return false;
            }
            if constexpr (std::is_same_v<T, GameObject>) {
                *slot = target;
            } else if constexpr (std::is_same_v<T, Transform>) {
                *slot = &target->transform();
            } else {
                static_assert(std::is_base_of_v<Component, T>, "reference to a non-component");
                *slot = target->GetComponent<T>();
                if (!*slot) {
                    why = "object '" + path + "' has no component of the expected kind";
                    return false;
                }
            }
            return true;
        });
    }
    static void Remap(T*& value, const RefRemap& m) { m.Apply(value); }
};

// ----- the registry

struct ComponentType {
    std::string name;
    std::type_index type;
    std::function<std::unique_ptr<Component>()> create;
    std::function<std::unique_ptr<Component>(const Component&)> clone;
    std::function<void(Component&, const Json&, ReadContext&)> read;
    std::function<void(Component&, const RefRemap&)> remap;
};

class ComponentRegistry {
  public:
    static ComponentRegistry& Global();

    template <class T>
    void Register(std::string name) {
        static_assert(std::is_base_of_v<Component, T>);
        ComponentType type{
            std::move(name),
            std::type_index(typeid(T)),
            [] {
                auto made = std::make_unique<T>();
                made->template NoteInheritedCalls<T>();
                return made;
            },
            [](const Component& c) {
                auto copy = std::make_unique<T>(static_cast<const T&>(c));
                copy->template NoteInheritedCalls<T>();
                return copy;
            },
            [](Component& c, const Json& v, ReadContext& ctx) {
                Fields<T>::Of().ReadObject(static_cast<T&>(c), v, ctx, {"type", "enabled"});
            },
            [](Component& c, const RefRemap& m) {
                Fields<T>::Of().RemapAll(static_cast<T&>(c), m);
            }};
        Add(std::move(type));
    }

    const ComponentType* Find(std::string_view name) const;
    const ComponentType* Find(std::type_index type) const;
    std::unique_ptr<Component> Clone(const Component& original) const;
    std::vector<std::string> names() const;

  private:
    void Add(ComponentType type);
    std::vector<ComponentType> types_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::unordered_map<std::type_index, std::size_t> byType_;
};

}  // namespace engine

// Registers a component type under its scene-file name when the program starts:
//   ENGINE_REGISTER_COMPONENT(SoundController, "SoundController");
#define ENGINE_REGISTER_CONCAT2(a, b) a##b
#define ENGINE_REGISTER_CONCAT(a, b) ENGINE_REGISTER_CONCAT2(a, b)
#define ENGINE_REGISTER_COMPONENT(Type, Name)                                   \
    static const bool ENGINE_REGISTER_CONCAT(registered_component_, __LINE__) = \
        (::engine::ComponentRegistry::Global().Register<Type>(Name), true)
