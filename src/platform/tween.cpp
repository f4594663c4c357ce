/*
 * Changes transforms, colours and plain values over time along easing curves. Each factory method
 * fills a TweenRecord with a begin function, which finds the distance to cover and reads any start
 * value still needed, and an apply function, which writes the value for an eased progress; Add
 * then stores it under a fresh id. A Tween handle looks its record up by that id on every call, so
 * a handle to an ended tween does nothing. AfterUpdate advances the records once per pass. Ending
 * a tween drops its id at once but only marks the record done, and the end of a pass frees it.
 */
#include "platform/tween.h"

#include <tweeny/easing.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "platform/registry.h"

namespace engine {

// ---------------------------------------------------------------- easing

namespace {

using E = tweeny::easing;

// Asks a tweeny curve for the span 0 to 1, so the result serves directly as a blend factor. Back
// and elastic curves leave that span on the way.
template <class Curve>
float Run(float t) {
    return Curve::run(t, 0.0f, 1.0f);
}

// Overshoots with a few shrinking wobbles before it settles.
float SpringCurve(float t) {
    // At t = 1 the power term is 0 and the last factor is 1, so the curve lands exactly on 1. The
    // base 1 - t must not be negative, or the fractional power gives NaN; EvaluateEase clamps t
    // before calling.
    return (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1.0f - t, 2.2f) + t) *
           (1.0f + 1.2f * (1.0f - t));
}

// Three swings that die away; the value ends where it began.
float PunchCurve(float t) {
    // The factor 6 pi gives three full sine periods; the first peak, near t = 1/12, reaches about
    // 0.92.
    return std::sin(t * kPi * 6.0f) * (1.0f - t);
}

// The order must match the Ease enum: EaseName indexes this table by enum value and ParseEase
// casts a table index back to Ease.
constexpr std::array<std::string_view, kEaseCount> kEaseNames = {
    "Linear",      "InSine",    "OutSine",    "InOutSine",    "InQuad",   "OutQuad",
    "InOutQuad",   "InCubic",   "OutCubic",   "InOutCubic",   "InQuart",  "OutQuart",
    "InOutQuart",  "InQuint",   "OutQuint",   "InOutQuint",   "InExpo",   "OutExpo",
    "InOutExpo",   "InCirc",    "OutCirc",    "InOutCirc",    "InBack",   "OutBack",
    "InOutBack",   "InElastic", "OutElastic", "InOutElastic", "InBounce", "OutBounce",
    "InOutBounce", "Spring",    "Punch",
};

}  // namespace

// Maps linear progress to eased progress. Input outside 0..1 is clamped, but the result may
// overshoot (back, elastic, spring) or return to 0 (punch), so apply functions must accept values
// beyond the ends.
float EvaluateEase(Ease ease, float t) {
    t = Clamp01(t);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return Run<E::sinusoidalInEasing>(t);
        case Ease::OutSine:
            return Run<E::sinusoidalOutEasing>(t);
        case Ease::InOutSine:
            return Run<E::sinusoidalInOutEasing>(t);
        case Ease::InQuad:
            return Run<E::quadraticInEasing>(t);
        case Ease::OutQuad:
            return Run<E::quadraticOutEasing>(t);
        case Ease::InOutQuad:
            return Run<E::quadraticInOutEasing>(t);
        case Ease::InCubic:
            return Run<E::cubicInEasing>(t);
        case Ease::OutCubic:
            return Run<E::cubicOutEasing>(t);
        case Ease::InOutCubic:
            return Run<E::cubicInOutEasing>(t);
        case Ease::InQuart:
            return Run<E::quarticInEasing>(t);
        case Ease::OutQuart:
            return Run<E::quarticOutEasing>(t);
        case Ease::InOutQuart:
            return Run<E::quarticInOutEasing>(t);
        case Ease::InQuint:
            return Run<E::quinticInEasing>(t);
        case Ease::OutQuint:
            return Run<E::quinticOutEasing>(t);
        case Ease::InOutQuint:
            return Run<E::quinticInOutEasing>(t);
        // The exponential curves only approach their ends (2^-10 short); a tween must land.
        case Ease::InExpo:
            return t <= 0 ? 0.0f : Run<E::exponentialInEasing>(t);
        case Ease::OutExpo:
            return t >= 1 ? 1.0f : Run<E::exponentialOutEasing>(t);
        case Ease::InOutExpo:
            return t <= 0 ? 0.0f : t >= 1 ? 1.0f : Run<E::exponentialInOutEasing>(t);
        case Ease::InCirc:
            return Run<E::circularInEasing>(t);
        case Ease::OutCirc:
            return Run<E::circularOutEasing>(t);
        case Ease::InOutCirc:
            return Run<E::circularInOutEasing>(t);
        case Ease::InBack:
            return Run<E::backInEasing>(t);
        case Ease::OutBack:
            return Run<E::backOutEasing>(t);
        case Ease::InOutBack:
            return Run<E::backInOutEasing>(t);
        case Ease::InElastic:
            return Run<E::elasticInEasing>(t);
        case Ease::OutElastic:
            return Run<E::elasticOutEasing>(t);
        case Ease::InOutElastic:
            return Run<E::elasticInOutEasing>(t);
        case Ease::InBounce:
            return Run<E::bounceInEasing>(t);
        case Ease::OutBounce:
            return Run<E::bounceOutEasing>(t);
        case Ease::InOutBounce:
            return Run<E::bounceInOutEasing>(t);
        case Ease::Spring:
            return SpringCurve(t);
        case Ease::Punch:
            return PunchCurve(t);
    }
    // Reached only by a value that matches no case; it then behaves as Linear, which is also the
    // name EaseName gives an index past the table.
    return t;
}

std::string_view EaseName(Ease ease) {
    const auto i = static_cast<std::size_t>(ease);
    return i < kEaseNames.size() ? kEaseNames[i] : std::string_view("Linear");
}

// Finds an ease by name, ignoring case and an optional "ease" prefix: "easeOutQuad" becomes
// "OutQuad", entry 5 of the table. On an unknown name `out` keeps its old value.
bool ParseEase(std::string_view name, Ease& out) {
    auto equalsNoCase = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // std::tolower is undefined for negative values other than EOF, so a plain char
                   // has to pass through unsigned char first.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    // The size test leaves the bare word "ease" whole instead of cutting it down to an empty name.
    if (name.size() > 4 && equalsNoCase(name.substr(0, 4), "ease")) name.remove_prefix(4);
    for (std::size_t i = 0; i < kEaseNames.size(); ++i)
        if (equalsNoCase(name, kEaseNames[i])) {
            out = static_cast<Ease>(i);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------- paths

namespace {

// A path resampled into short straight pieces, so a tween can move along it by distance at
// an even speed whatever the spacing of its points.
struct SampledPath {
    std::vector<Vec3> points;
    // Same size as `points` and never decreasing, which the binary search in At relies on.
    std::vector<float> distance;  // from the start to each point

    float length() const { return distance.empty() ? 0.0f : distance.back(); }

    // Turns the points into pieces and measures them. Linear paths and those with fewer than three
    // points are kept as they are; others become a Catmull-Rom curve that passes through every
    // given point. Three points give 2 segments of 16 samples plus the end point, 33 in all.
    void Build(const std::vector<Vec3>& through, PathType type) {
        points.clear();
        if (type == PathType::Linear || through.size() < 3) {
            points = through;
        } else {
            constexpr int kSamplesPerSegment = 16;
            const std::size_t n = through.size();
            auto at = [&](long i) -> Vec3 {
                // Mirrored end points keep the curve heading straight out of its ends.
                if (i < 0) return 2.0f * through[0] - through[1];
                // The index reaches one past either end, because each segment needs a neighbour on
                // both sides.
                if (i >= static_cast<long>(n)) return 2.0f * through[n - 1] - through[n - 2];
                return through[static_cast<std::size_t>(i)];
            };
            for (std::size_t s = 0; s + 1 < n; ++s) {
                const long i = static_cast<long>(s);
                const Vec3 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
                // k stops short of u = 1, since that point is the next segment's first sample. The
                // path's very last point is therefore added after the loops.
                for (int k = 0; k < kSamplesPerSegment; ++k) {
                    const float u = static_cast<float>(k) / kSamplesPerSegment;
                    const float u2 = u * u, u3 = u2 * u;
                    points.push_back(0.5f * (2.0f * p1 + (p2 - p0) * u +
                                             (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * u2 +
                                             (3.0f * p1 - p0 - 3.0f * p2 + p3) * u3));
                }
            }
            points.push_back(through.back());
        }
        distance.assign(points.size(), 0.0f);
        for (std::size_t i = 1; i < points.size(); ++i)
            distance[i] = distance[i - 1] + glm::length(points[i] - points[i - 1]);
    }

    // Position at `d` metres along, and the direction of travel there.
    Vec3 At(float d, Vec3& direction) const {
        direction = Vec3(0, 0, 0);
        if (points.empty()) return Vec3(0, 0, 0);
        if (points.size() == 1) return points[0];
        // Easing that overshoots asks for distances outside the path; the object then waits at the
        // end instead of leaving the curve.
        d = std::clamp(d, 0.0f, length());
        // Finds the first point lying beyond d, so the piece runs from i - 1 to i. With distances
        // 0, 2, 5 and d = 3 that is i = 2, and f = (3 - 2) / 3 places the object a third of the
        // way along the piece.
        auto it = std::upper_bound(distance.begin(), distance.end(), d);
        std::size_t i = static_cast<std::size_t>(it - distance.begin());
        // At the full length the search returns the end iterator; the clamp brings it back to the
        // last piece, where f comes out as 1.
        i = std::clamp<std::size_t>(i, 1, points.size() - 1);
        // Zero-length pieces (repeated points) have no direction; look further along.
        for (std::size_t j = i; j < points.size(); ++j)
            if (distance[j] > distance[j - 1]) {
                direction = (points[j] - points[j - 1]) / (distance[j] - distance[j - 1]);
                break;
            }
        const float piece = distance[i] - distance[i - 1];
        const float f = piece > 0 ? (d - distance[i - 1]) / piece : 1.0f;
        return glm::mix(points[i - 1], points[i], f);
    }
};

// Serves as the "distance" of a colour tween, so a speed means channel units per second for the
// channel that changes most.
float MaxChannelDifference(const Color& a, const Color& b) {
    return std::max(
        {std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b), std::fabs(a.a - b.a)});
}

// Degrees between two rotations along the shorter way round.
float AngleBetween(const Quat& a, const Quat& b) {
    // q and -q are the same rotation, so the sign of the dot product is dropped. The cap at 1
    // keeps rounding from pushing acos into NaN. A dot of 0.7071 gives 45 degrees, doubled to 90.
    const float d = std::min(1.0f, std::fabs(glm::dot(a, b)));
    return 2.0f * std::acos(d) * kRad2Deg;
}

}  // namespace

// ---------------------------------------------------------------- records

// Marks an object whose tweens must end with it: its destruction reaches the system through
// OnComponentDestroyed before the object's memory is freed.
class TweenGuard : public Component {};
ENGINE_REGISTER_COMPONENT(TweenGuard, "TweenGuard");

// State of one tween. Waiting, it has `started` false and counts down delayLeft; running, it
// counts `elapsed` within play number `play`; once `done` is set it is skipped until the pass
// frees it.
struct TweenRecord {
    TweenId id = 0;
    // Decides what CancelAll and IsTweening match. It starts out equal to `target` and SetOwner
    // changes only this one, while the destruction of either object ends the tween.
    GameObject* owner = nullptr;
    GameObject* target = nullptr;  // the object whose transform is written, if any
    float duration = 1;
    // Units per second; above 0 it replaces `duration` when the tween starts, as the distance is
    // not known earlier.
    float speed = 0;
    float delayLeft = 0;
    Ease ease = Ease::OutQuad;
    LoopType loopType = LoopType::None;
    int loops = 1;
    bool realtime = false;
    bool orient = false;
    std::function<void()> onStart, onUpdate, onComplete;
    std::function<float()> begin;      // reads the start values; returns the distance to cover
    std::function<void(float)> apply;  // eased progress -> target

    float elapsed = 0;  // within the current play
    int play = 0;
    bool started = false;
    bool done = false;

    bool endless() const { return loopType != LoopType::None && loops < 0; }
    // A loop count without a loop type is ignored, so such a tween plays once.
    int plays() const { return loopType == LoopType::None ? 1 : std::max(1, loops); }
    // Progress of the last play's end: ping-pong with an even count ends back at the start.
    float endProgress() const {
        // Four ping-pong plays go out, back, out, back and end at 0; three end at 1. Endless
        // tweens have no last play and use 1, which matters when Complete is called on them.
        return loopType == LoopType::PingPong && !endless() && plays() % 2 == 0 ? 0.0f : 1.0f;
    }
};

// ---------------------------------------------------------------- handle

TweenRecord* Tween::record() const {
    return system_ ? system_->Find(id_) : nullptr;
}

bool Tween::active() const {
    return record() != nullptr;
}

Tween& Tween::SetEase(Ease ease) {
    if (auto* r = record()) r->ease = ease;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    // Ignored after the start, because Advance reads the delay only before it.
    if (auto* r = record(); r && !r->started) r->delayLeft = std::max(0.0f, seconds);
    return *this;
}

Tween& Tween::SetDuration(float seconds) {
    if (auto* r = record()) {
        r->duration = std::max(0.0f, seconds);
        // Clearing the speed lets this duration win over an earlier SetSpeed. Unlike the speed, a
        // duration may also change mid-run; `elapsed` is kept, so the progress jumps to match.
        r->speed = 0;
    }
    return *this;
}

Tween& Tween::SetSpeed(float unitsPerSecond) {
    // Only useful before the start, when Advance turns it into a duration. Zero and negative
    // speeds are ignored, which also keeps that division valid.
    if (auto* r = record(); r && !r->started && unitsPerSecond > 0) r->speed = unitsPerSecond;
    return *this;
}

Tween& Tween::SetLoops(int count, LoopType type) {
    if (auto* r = record()) {
        // Any negative count means endless and is stored as -1; 0 is raised to a single play.
        r->loops = count < 0 ? -1 : std::max(1, count);
        r->loopType = type;
    }
    return *this;
}

Tween& Tween::SetIgnoreTimeScale(bool ignore) {
    if (auto* r = record()) r->realtime = ignore;
    return *this;
}

// Ties the tween's life to another object as well as its target. An owner already destroyed would
// never report its end again, so the tween is cancelled instead.
Tween& Tween::SetOwner(GameObject& owner) {
    if (auto* r = record()) {
        if (owner.destroyed()) {
            system_->Cancel(id_);
        } else {
            r->owner = &owner;
            system_->Guard(owner);
        }
    }
    return *this;
}

Tween& Tween::SetOrientToPath(bool orient) {
    if (auto* r = record()) r->orient = orient;
    return *this;
}

Tween& Tween::OnStart(std::function<void()> fn) {
    if (auto* r = record()) r->onStart = std::move(fn);
    return *this;
}

Tween& Tween::OnUpdate(std::function<void()> fn) {
    if (auto* r = record()) r->onUpdate = std::move(fn);
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> fn) {
    if (auto* r = record()) r->onComplete = std::move(fn);
    return *this;
}

void Tween::Cancel() {
    if (system_) system_->Cancel(id_);
}

void Tween::Complete() {
    if (system_) system_->Complete(id_);
}

// ---------------------------------------------------------------- system

TweenSystem::TweenSystem() = default;
// Defined here because destroying the owned records needs the full TweenRecord type, which exists
// only in this file.
TweenSystem::~TweenSystem() = default;

// Returns the world's one tween system, creating it on first use.
TweenSystem& TweenSystem::Of(World& world) {
    if (auto* existing = world.Get<TweenSystem>()) return *existing;
    return world.Provide(std::make_unique<TweenSystem>());
}

TweenRecord* TweenSystem::Find(TweenId id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

// Makes sure the object's destruction will be noticed. The two maps mirror each other: guards_
// leads from the component to its object, guardOf_ keeps a second tween on that object from adding
// another guard.
void TweenSystem::Guard(GameObject& object) {
    if (guardOf_.count(&object)) return;
    // A copied object may carry a guard from its original; adopt it.
    const Component* guard = object.GetComponent<TweenGuard>();
    if (!guard) guard = &object.AddComponent<TweenGuard>();
    guards_[guard] = &object;
    guardOf_[&object] = guard;
}

Tween TweenSystem::Add(std::unique_ptr<TweenRecord> record, GameObject* target) {
    // An object already torn down would never report its end; it gets no tween.
    if (target && target->destroyed()) return {};
    record->id = nextId_++;
    // Ids skip 0 on wrapping around, as 0 is what a record holds before it is added.
    if (nextId_ == 0) nextId_ = 1;
    record->target = target;
    record->owner = target;
    if (target) Guard(*target);
    TweenRecord* r = record.get();
    // The raw pointer stays valid while records_ grows, since the vector moves only the
    // unique_ptrs and not the records.
    byId_[r->id] = r;
    records_.push_back(std::move(record));
    return Tween(this, r->id);
}

Tween TweenSystem::MoveTo(Transform& target, const Vec3& to, float duration, TweenSpace space) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    // Shared by both functions: begin fills it when the tween starts, not when it is created, so a
    // delayed tween sets off from wherever the object is by then. The other factories that read a
    // start value work the same way.
    auto from = std::make_shared<Vec3>();
    Transform* t = &target;
    const bool local = space == TweenSpace::Local;
    r->begin = [t, from, to, local] {
        *from = local ? t->localPosition() : t->position();
        // This distance is used only with SetSpeed: 10 units at speed 5 become a duration of 2
        // seconds.
        return glm::length(to - *from);
    };
    r->apply = [t, from, to, local](float e) {
        const Vec3 p = glm::mix(*from, to, e);
        local ? t->SetLocalPosition(p) : t->SetPosition(p);
    };
    return Add(std::move(r), &target.gameObject());
}

Tween TweenSystem::MoveBy(Transform& target, const Vec3& delta, float duration, TweenSpace space) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    auto from = std::make_shared<Vec3>();
    Transform* t = &target;
    const bool local = space == TweenSpace::Local;
    r->begin = [t, from, delta, local] {
        *from = local ? t->localPosition() : t->position();
        return glm::length(delta);
    };
    r->apply = [t, from, delta, local](float e) {
        // Written as an absolute position from the stored start, not as a step per frame. Two
        // overlapping MoveBy tweens on one object therefore overwrite each other instead of adding
        // up.
        const Vec3 p = *from + delta * e;
        local ? t->SetLocalPosition(p) : t->SetPosition(p);
    };
    return Add(std::move(r), &target.gameObject());
}

Tween TweenSystem::ScaleTo(Transform& target, const Vec3& to, float duration) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    auto from = std::make_shared<Vec3>();
    Transform* t = &target;
    r->begin = [t, from, to] {
        *from = t->localScale();
        return glm::length(to - *from);
    };
    r->apply = [t, from, to](float e) { t->SetLocalScale(glm::mix(*from, to, e)); };
    return Add(std::move(r), &target.gameObject());
}

Tween TweenSystem::RotateTo(Transform& target, const Vec3& eulerDegrees, float duration,
                            TweenSpace space) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    auto from = std::make_shared<Quat>();
    const Quat to = EulerDegrees(eulerDegrees);
    Transform* t = &target;
    const bool local = space == TweenSpace::Local;
    r->begin = [t, from, to, local] {
        *from = local ? t->localRotation() : t->rotation();
        return AngleBetween(*from, to);
    };
    r->apply = [t, from, to, local](float e) {
        // slerp takes the shorter way round, matching the angle begin reports, so a turn of 270
        // degrees runs as 90 the other way. RotateBy is the one for longer turns.
        const Quat q = glm::normalize(glm::slerp(*from, to, e));
        local ? t->SetLocalRotation(q) : t->SetRotation(q);
    };
    return Add(std::move(r), &target.gameObject());
}

Tween TweenSystem::RotateBy(Transform& target, const Vec3& eulerDegrees, float duration,
                            TweenSpace space) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    auto from = std::make_shared<Quat>();
    Transform* t = &target;
    const bool local = space == TweenSpace::Local;
    r->begin = [t, from, eulerDegrees, local] {
        *from = local ? t->localRotation() : t->rotation();
        // In degrees, so for a turn about one axis a speed is degrees per second: 720 at speed 360
        // takes 2 seconds.
        return glm::length(eulerDegrees);
    };
    // The turn is rebuilt from scaled angles each frame, so it can go past a full turn.
    r->apply = [t, from, eulerDegrees, local](float e) {
        const Quat turn = EulerDegrees(eulerDegrees * e);
        // Multiplying on the right turns about the object's own starting axes; on the left, about
        // the axes of the world.
        local ? t->SetLocalRotation(glm::normalize(*from * turn))
              : t->SetRotation(glm::normalize(turn * *from));
    };
    return Add(std::move(r), &target.gameObject());
}

Tween TweenSystem::MovePath(Transform& target, std::vector<Vec3> points, float duration,
                            PathType type, TweenSpace space) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    auto path = std::make_shared<SampledPath>();
    Transform* t = &target;
    // apply reads `orient` through this pointer because SetOrientToPath is called after the
    // factory returns. The record owns the lambda, so it outlives each call.
    TweenRecord* self = r.get();
    const bool local = space == TweenSpace::Local;
    // The path starts at the object's position at that moment, followed by the given points. A
    // point practically equal to the one before it is dropped; with none left the path is a single
    // point and the object stays put.
    r->begin = [t, path, points = std::move(points), type, local] {
        std::vector<Vec3> through;
        through.reserve(points.size() + 1);
        through.push_back(local ? t->localPosition() : t->position());
        for (const Vec3& p : points)
            if (glm::length(p - through.back()) > 1e-5f) through.push_back(p);
        path->Build(through, type);
        return path->length();
    };
    r->apply = [t, path, self, local](float e) {
        Vec3 direction;
        const Vec3 p = path->At(e * path->length(), direction);
        local ? t->SetLocalPosition(p) : t->SetPosition(p);
        // A path without length yields a zero direction, from which no rotation can be built, so
        // the old one is kept.
        if (self->orient && glm::length(direction) > 0) {
            const Quat q = LookRotation(direction);
            local ? t->SetLocalRotation(q) : t->SetRotation(q);
        }
    };
    return Add(std::move(r), &target.gameObject());
}

Tween TweenSystem::ColorTo(ColorTarget target, const Color& to, float duration) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    auto from = std::make_shared<Color>();
    auto shared = std::make_shared<ColorTarget>(std::move(target));
    r->begin = [shared, from, to] {
        // Without a getter the start stays a default Color.
        if (shared->get) *from = shared->get();
        return MaxChannelDifference(*from, to);
    };
    r->apply = [shared, from, to](float e) {
        if (shared->set) shared->set(LerpColor(*from, to, e));
    };
    // No object is attached, so nothing ends this tween with the thing it colours unless SetOwner
    // is called. The same holds for FadeTo and both ValueTo forms.
    return Add(std::move(r), nullptr);
}

Tween TweenSystem::FadeTo(ColorTarget target, float alpha, float duration) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    auto from = std::make_shared<Color>();
    auto shared = std::make_shared<ColorTarget>(std::move(target));
    r->begin = [shared, from, alpha] {
        if (shared->get) *from = shared->get();
        return std::fabs(alpha - from->a);
    };
    r->apply = [shared, from, alpha](float e) {
        // Red, green and blue come from the colour read at the start and are written back each
        // frame, so other changes to them during the fade are overwritten.
        Color c = *from;
        c.a = Lerp(from->a, alpha, e);
        if (shared->set) shared->set(c);
    };
    return Add(std::move(r), nullptr);
}

Tween TweenSystem::ValueTo(float from, float to, float duration,
                           std::function<void(float)> onValue) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    // Both ends are fixed at creation; begin has no start to read and only reports the distance.
    r->begin = [from, to] { return std::fabs(to - from); };
    r->apply = [from, to, onValue = std::move(onValue)](float e) {
        if (onValue) onValue(Lerp(from, to, e));
    };
    return Add(std::move(r), nullptr);
}

Tween TweenSystem::ValueTo(const Vec3& from, const Vec3& to, float duration,
                           std::function<void(const Vec3&)> onValue) {
    auto r = std::make_unique<TweenRecord>();
    r->duration = std::max(0.0f, duration);
    r->begin = [from, to] { return glm::length(to - from); };
    r->apply = [from, to, onValue = std::move(onValue)](float e) {
        if (onValue) onValue(glm::mix(from, to, e));
    };
    return Add(std::move(r), nullptr);
}

// Stops the tween where it stands, without onComplete. The record remains in records_ so that a
// callback can cancel during the pass without upsetting its loop.
void TweenSystem::Cancel(TweenId id) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return;
    it->second->done = true;
    byId_.erase(it);
}

// Jumps to the end value and runs onComplete; onStart and onUpdate are not called. A waiting tween
// still needs begin first, or apply would blend from an unread start value.
void TweenSystem::Complete(TweenId id) {
    TweenRecord* r = Find(id);
    if (!r) return;
    if (!r->started) {
        r->started = true;
        if (r->begin) r->begin();
    }
    if (r->apply) r->apply(EvaluateEase(r->ease, r->endProgress()));
    // The setter called by apply may itself have cancelled the tween, in which case onComplete
    // must not run.
    if (!r->done) Finish(*r);
}

void TweenSystem::CancelAll(const GameObject& owner) {
    // Cancel runs no callbacks and leaves records_ unchanged, so it can be called inside this
    // loop.
    for (auto& r : records_)
        if (!r->done && r->owner == &owner) Cancel(r->id);
}

void TweenSystem::CancelAll() {
    for (auto& r : records_)
        if (!r->done) Cancel(r->id);
}

bool TweenSystem::IsActive(TweenId id) const {
    return Find(id) != nullptr;
}

bool TweenSystem::IsTweening(const GameObject& owner) const {
    for (auto& r : records_)
        if (!r->done && r->owner == &owner) return true;
    return false;
}

std::size_t TweenSystem::activeCount() const {
    // Counts ids rather than records_, which may still hold ended tweens; those waiting out a
    // delay are included.
    return byId_.size();
}

// The id goes before the callback runs, so inside onComplete the handle already reports the tween
// as inactive.
void TweenSystem::Finish(TweenRecord& r) {
    r.done = true;
    byId_.erase(r.id);
    // Records are only freed after the frame's pass, so the callback may cancel or start
    // tweens, this one included.
    if (r.onComplete) r.onComplete();
}

// Moves one tween forward by dt seconds: delay, start, play counting, then the eased value and
// callbacks.
void TweenSystem::Advance(TweenRecord& r, float dt) {
    if (r.done) return;
    if (!r.started) {
        if (r.delayLeft > 0) {
            r.delayLeft -= dt;
            if (r.delayLeft > 0) return;
            // With 0.010 s of delay left and a frame of 0.016 s, delayLeft becomes -0.006 and the
            // tween starts with 0.006 s already to run.
            dt = -r.delayLeft;  // the part of the frame left after the delay
            r.delayLeft = 0;
        }
        r.started = true;
        const float distance = r.begin ? r.begin() : 0.0f;
        // A distance of 0 gives duration 0, so the tween finishes in this same step.
        if (r.speed > 0) r.duration = distance / r.speed;
        if (r.onStart) r.onStart();
        // onStart may have cancelled or completed the tween.
        if (r.done) return;
    }

    bool finished = false;
    if (r.duration <= 0) {
        // An endless tween without a duration cannot count plays; it stays active and writes its
        // end value every frame.
        finished = !r.endless();
    } else {
        r.elapsed += dt;
        if (r.elapsed >= r.duration) {
            // One long frame can span several plays. With duration 0.5 and elapsed 1.2, two plays
            // have passed: `play` grows by 2 and 0.2 s carries over, so no time is lost between
            // loops.
            const double passed = std::floor(static_cast<double>(r.elapsed) / r.duration);
            if (r.endless()) {
                // Only the direction matters for ever-running tweens.
                r.play = static_cast<int>((r.play + static_cast<long long>(passed)) % 2);
                r.elapsed -= static_cast<float>(passed) * r.duration;
            } else if (r.play + passed >= r.plays()) {
                finished = true;
            } else {
                r.play += static_cast<int>(passed);
                r.elapsed -= static_cast<float>(passed) * r.duration;
            }
        }
    }

    float t;
    if (finished) {
        t = r.endProgress();
    } else {
        t = r.duration > 0 ? std::min(1.0f, r.elapsed / r.duration) : 1.0f;
        // Mirrored before easing, so the way back runs through the same values in reverse order.
        if (r.loopType == LoopType::PingPong && r.play % 2 == 1) t = 1.0f - t;
    }
    if (r.apply) r.apply(EvaluateEase(r.ease, t));
    if (r.onUpdate) r.onUpdate();
    // apply or onUpdate may have ended the tween already; finishing it again would run onComplete
    // twice.
    if (finished && !r.done) Finish(r);
}

void TweenSystem::AfterUpdate(World& world) {
    const Time& time = world.time();
    // Tweens started by callbacks during this pass begin next frame.
    const std::size_t count = records_.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Fetched by index each time, because a callback that adds a tween can reallocate records_
        // and invalidate iterators.
        TweenRecord* r = records_[i].get();
        Advance(*r, r->realtime ? time.unscaledDeltaTime : time.deltaTime);
    }
    // Freeing waits until the loop is over, as a callback may end any record, even the one being
    // advanced.
    records_.erase(std::remove_if(records_.begin(), records_.end(),
                                  [](const std::unique_ptr<TweenRecord>& r) { return r->done; }),
                   records_.end());
}

// Ends every tween that writes to or belongs to the object losing its guard, without running
// callbacks. Components that are not guards are ignored.
void TweenSystem::OnComponentDestroyed(Component* component) {
    auto it = guards_.find(component);
    if (it == guards_.end()) return;
    GameObject* object = it->second;
    guards_.erase(it);
    // Both entries must go: a later object could reuse the address, and Guard would then take it
    // for already guarded.
    guardOf_.erase(object);
    for (auto& r : records_) {
        if (r->done || (r->owner != object && r->target != object)) continue;
        r->done = true;
        byId_.erase(r->id);
    }
}

}  // namespace engine
