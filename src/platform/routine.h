// Waiting routines as C++20 coroutines:
//
//   engine::Routine Blink(Image& img) {
//       for (;;) { img.SetEnabled(!img.enabled()); co_await engine::Wait(0.5f); }
//   }
//   StartCoroutine(Blink(image));
//
// A routine runs at once until its first wait; afterwards the scheduler resumes it, after the
// frame's Update, once its wait is over. Waits never end in the frame they began.
#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <utility>

namespace engine {

class Scheduler;
using RoutineId = std::uint64_t;

enum class WaitKind { None, GameSeconds, RealSeconds, Until, NextFrame, Child };

class Routine {
  public:
    struct promise_type {
        WaitKind wait = WaitKind::None;
        double until = 0;                 // end time of a timed wait
        std::function<bool()> predicate;  // WaitUntil
        RoutineId child = 0;              // awaited sub-routine
        int suspendedFrame = 0;
        Scheduler* scheduler = nullptr;
        RoutineId id = 0;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    Handle Release() { return std::exchange(handle_, {}); }
    bool valid() const { return static_cast<bool>(handle_); }

    // Awaiting a routine runs it as a child; the parent resumes when the child ends.
    struct ChildAwaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{Release()}; }

  private:
    Handle handle_;
};

struct TimedWait {
    float seconds;
    bool realtime;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

struct UntilWait {
    std::function<bool()> predicate;
    bool await_ready() const { return false; }
    void await_suspend(Routine::Handle h);
    void await_resume() const noexcept {}
};

struct FrameWait {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) const;
    void await_resume() const noexcept {}
};

// Waits `seconds` of game time; stands still while the time scale is 0.
inline TimedWait Wait(float seconds) {
    return {seconds, false};
}
// Waits `seconds` of real time, whatever the time scale.
inline TimedWait WaitRealtime(float seconds) {
    return {seconds, true};
}
// Waits until `predicate` is true, checked once per frame.
inline UntilWait WaitUntil(std::function<bool()> predicate) {
    return {std::move(predicate)};
}
// Waits until the next frame.
inline FrameWait NextFrame() {
    return {};
}

}  // namespace engine
