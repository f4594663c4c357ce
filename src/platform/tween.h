// Tweens: timed changes of transforms, colours and plain values with easing, delay, loops and
// callbacks. The TweenSystem advances them after Update, timed calls and routines.
//
//   TweenSystem::Of(world()).MoveTo(transform(), {0, 2, 0}, 0.5f)
//       .SetEase(Ease::OutBack).SetDelay(0.2f).OnComplete([this] { Arrived(); });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/world.h"

namespace engine {

// clang-format off
enum class Ease : std::uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
    Spring,  // overshoots, wobbles and settles on the end
    Punch,   // kicks toward the end and dies away back at the start
};
// clang-format on
inline constexpr int kEaseCount = static_cast<int>(Ease::Punch) + 1;

// Eased progress for t in [0, 1] (clamped): 0 at t = 0 and 1 at t = 1, except Punch, which
// returns to 0. Back, elastic and spring leave [0, 1] on the way.
float EvaluateEase(Ease ease, float t);
std::string_view EaseName(Ease ease);
// Reads "outBack", "OutBack" or "easeOutBack" (case-insensitive); false if unknown.
bool ParseEase(std::string_view name, Ease& out);

// How a tween repeats: None plays once; Loop restarts from the start each time; PingPong runs
// forward, then back, and each direction counts as one play.
enum class LoopType : std::uint8_t { None, Loop, PingPong };
enum class PathType : std::uint8_t { Linear, CatmullRom };
// Whether a transform tween reads and writes world or parent-relative (local) values.
enum class TweenSpace : std::uint8_t { World, Local };

using TweenId = std::uint32_t;  // 0 is no tween

// A colour somewhere else (a UI image, a text, a material), reached without this file knowing it.
struct ColorTarget {
    std::function<Color()> get;
    std::function<void(const Color&)> set;
};

class TweenSystem;
struct TweenRecord;

// Handle to a running tween. It stays safe to use after the tween ends: setters then do nothing.
// Settings take effect when the tween begins (after its delay), so set them right away.
class Tween {
  public:
    Tween() = default;

    TweenId id() const { return id_; }
    bool active() const;
    explicit operator bool() const { return active(); }

    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    Tween& SetDuration(float seconds);
    // Units per second instead of a duration: metres for moves and paths, degrees for
    // rotations, value units for values; the duration follows from the distance at the start.
    Tween& SetSpeed(float unitsPerSecond);
    // `count` plays in all, -1 for ever.
    Tween& SetLoops(int count, LoopType type = LoopType::Loop);
    // Runs in real time: a paused game (time scale 0) does not stop it.
    Tween& SetIgnoreTimeScale(bool ignore = true);
    // The tween is cancelled when `owner` is destroyed and is found by CancelAll / IsTweening.
    Tween& SetOwner(GameObject& owner);
    // Path tweens only: the object turns to face along the path.
    Tween& SetOrientToPath(bool orient = true);
    // Once, when the delay is over and the start values have been read.
    Tween& OnStart(std::function<void()> fn);
    // Every frame after the new value has been applied.
    Tween& OnUpdate(std::function<void()> fn);
    // Once, after the last play; never for endless loops or cancelled tweens.
    Tween& OnComplete(std::function<void()> fn);

    void Cancel();
    // Jumps to the end value and runs the completion callback.
    void Complete();

  private:
    friend class TweenSystem;
    Tween(TweenSystem* system, TweenId id) : system_(system), id_(id) {}
    TweenRecord* record() const;

    TweenSystem* system_ = nullptr;
    TweenId id_ = 0;
};

class TweenSystem : public System {
  public:
    TweenSystem();
    ~TweenSystem() override;
    TweenSystem(const TweenSystem&) = delete;
    TweenSystem& operator=(const TweenSystem&) = delete;

    // The world's tween system, provided on first use.
    static TweenSystem& Of(World& world);

    // Transform tweens are owned by the transform's object unless SetOwner says otherwise;
    // they always end when that object is destroyed.
    Tween MoveTo(Transform& target, const Vec3& to, float duration,
                 TweenSpace space = TweenSpace::World);
    Tween MoveBy(Transform& target, const Vec3& delta, float duration,
                 TweenSpace space = TweenSpace::World);
    // Local scale.
    Tween ScaleTo(Transform& target, const Vec3& to, float duration);
    // Shortest turn to the Euler angles (degrees).
    Tween RotateTo(Transform& target, const Vec3& eulerDegrees, float duration,
                   TweenSpace space = TweenSpace::World);
    // Turns by the Euler angles, more than a full turn if asked: about the object's own axes
    // (Local) or the world's axes (World).
    Tween RotateBy(Transform& target, const Vec3& eulerDegrees, float duration,
                   TweenSpace space = TweenSpace::Local);
    // From where the object stands through every point in turn.
    Tween MovePath(Transform& target, std::vector<Vec3> points, float duration,
                   PathType type = PathType::Linear, TweenSpace space = TweenSpace::World);

    Tween ColorTo(ColorTarget target, const Color& to, float duration);
    Tween FadeTo(ColorTarget target, float alpha, float duration);
    Tween ValueTo(float from, float to, float duration, std::function<void(float)> onValue);
    Tween ValueTo(const Vec3& from, const Vec3& to, float duration,
                  std::function<void(const Vec3&)> onValue);

    void Cancel(TweenId id);
    void Complete(TweenId id);
    void CancelAll(const GameObject& owner);
    void CancelAll();
    bool IsActive(TweenId id) const;
    bool IsTweening(const GameObject& owner) const;
    std::size_t activeCount() const;

    void AfterUpdate(World& world) override;
    void OnComponentDestroyed(Component* component) override;

  private:
    friend class Tween;
    TweenRecord* Find(TweenId id) const;
    Tween Add(std::unique_ptr<TweenRecord> record, GameObject* target);
    void Guard(GameObject& object);
    void Advance(TweenRecord& r, float dt);
    void Finish(TweenRecord& r);

    std::vector<std::unique_ptr<TweenRecord>> records_;
    std::unordered_map<TweenId, TweenRecord*> byId_;
    // Marker component on each guarded object -> that object; its destruction ends the tweens.
    std::unordered_map<const Component*, GameObject*> guards_;
    std::unordered_map<const GameObject*, const Component*> guardOf_;
    TweenId nextId_ = 1;
};

// Scene and page files name easings as ParseEase reads them ("OutBack") or give their number.
template <>
struct FieldReader<Ease> {
    static void Read(Ease& out, const Json& v, ReadContext& ctx) {
        if (v.is_number_integer()) {
            const long long i = v.get<long long>();
            if (i < 0 || i >= kEaseCount)
                ctx.Fail("expected an easing from 0 to " + std::to_string(kEaseCount - 1));
            out = static_cast<Ease>(i);
            return;
        }
        if (!v.is_string() || !ParseEase(v.get<std::string>(), out))
            ctx.Fail("expected an easing name such as \"OutBack\", got " + v.dump());
    }
    static void Remap(Ease&, const RefRemap&) {}
};
ENGINE_NAMED_ENUM_FIELD(LoopType, "None", "Loop", "PingPong");

}  // namespace engine
