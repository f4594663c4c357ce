/*
 * Runs timed calls and coroutines for components, driven by one Tick per frame. Awaiters record in
 * the coroutine's promise what it waits for, and Tick resumes those for which Ready says the wait
 * is over. Since calls and routines may start, stop or cancel others while running, entries are
 * only flagged at such times; Compact removes them and destroys coroutine frames once busy_ is
 * back to 0. Entries may move in their vectors whenever user code runs, so they are found again by
 * id or index afterwards.
 */
#include "platform/scheduler.h"

#include <algorithm>
#include <exception>

#include "platform/log.h"

namespace engine {

// Rethrowing inside the handler is how the current exception's type is found. Nothing escapes, so
// resume() returns normally to the scheduler, which sees the routine done and keeps busy_
// balanced.
void Routine::promise_type::unhandled_exception() {
    // A failing routine ends; the game goes on.
    try {
        throw;
    } catch (const std::exception& e) {
        Log().error("routine {} stopped by an exception: {}", id, e.what());
    } catch (...) {
        Log().error("routine {} stopped by an unknown exception", id);
    }
}

bool Routine::ChildAwaiter::await_suspend(Handle parent) {
    Scheduler* scheduler = parent.promise().scheduler;
    if (!scheduler) {
        // Awaited outside a scheduler: run the child to completion of its first step only.
        child.resume();
        child.destroy();
        return false;
    }
    // The exchange empties the awaiter's handle, since the scheduler's entry owns the child from
    // here on. A result of true leaves the parent suspended; false lets it run on at once.
    return scheduler->AdoptChild(parent, std::exchange(child, {}));
}

void TimedWait::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    if (!p.scheduler) return;
    p.wait = realtime ? WaitKind::RealSeconds : WaitKind::GameSeconds;
    // The end time is taken from the same clock that Ready later compares with: unscaled time for
    // realtime waits, game time otherwise.
    p.until = p.scheduler->Now(realtime) + static_cast<double>(seconds);
    // Ready refuses a routine in the frame it was suspended, so even a wait of 0 seconds lasts
    // until a later frame.
    p.suspendedFrame = p.scheduler->frame();
}

void UntilWait::await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    if (!p.scheduler) return;
    p.wait = WaitKind::Until;
    p.predicate = std::move(predicate);
    p.suspendedFrame = p.scheduler->frame();
}

void FrameWait::await_suspend(Routine::Handle h) const {
    auto& p = h.promise();
    if (!p.scheduler) return;
    p.wait = WaitKind::NextFrame;
    p.suspendedFrame = p.scheduler->frame();
}

Scheduler::~Scheduler() {
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
}

void Scheduler::Invoke(Component* owner, const std::string& name, float delay, float rate,
                       std::function<void()> fn, bool realtime) {
    if (!fn) return;
    // A negative delay counts as 0. The serial records the order of registration, which decides
    // between calls due at the same moment.
    invokes_.push_back(InvokeEntry{owner, name, Now(realtime) + std::max(0.0f, delay), rate,
                                   realtime, std::move(fn), false, nextSerial_++});
}

void Scheduler::CancelInvoke(Component* owner, const std::string& name) {
    for (auto& e : invokes_)
        if (e.owner == owner && e.name == name) e.cancelled = true;
    // While something runs, Tick may hold indexes into invokes_, so the entry is only flagged and
    // Tick compacts later.
    if (!busy_) Compact();
}

void Scheduler::CancelInvokes(Component* owner) {
    for (auto& e : invokes_)
        if (e.owner == owner) e.cancelled = true;
    if (!busy_) Compact();
}

bool Scheduler::IsInvoking(const Component* owner, const std::string& name) const {
    return std::any_of(invokes_.begin(), invokes_.end(), [&](const InvokeEntry& e) {
        return !e.cancelled && e.owner == owner && e.name == name;
    });
}

RoutineId Scheduler::Start(Component* owner, Routine routine) {
    Routine::Handle h = routine.Release();
    // An empty routine gives 0, which no real routine has because ids start at 1.
    if (!h) return 0;
    const RoutineId id = nextId_++;
    h.promise().scheduler = this;
    h.promise().id = id;
    routines_.push_back(RoutineEntry{owner, h, id});
    ++busy_;
    // Runs the routine up to its first wait before Start returns. The raised busy_ keeps its frame
    // from being destroyed under it, even if it stops itself.
    h.resume();
    --busy_;
    if (h.done())
        if (RoutineEntry* e = FindEntry(id)) e->finished = true;
    if (!busy_) Compact();
    return id;
}

bool Scheduler::AdoptChild(Routine::Handle parent, Routine::Handle child) {
    auto& pp = parent.promise();
    const RoutineId id = nextId_++;
    child.promise().scheduler = this;
    child.promise().id = id;
    Component* owner = nullptr;
    // The child takes over its parent's owner, so StopAll reaches both.
    if (const RoutineEntry* pe = FindEntry(pp.id)) owner = pe->owner;
    routines_.push_back(RoutineEntry{owner, child, id});
    ++busy_;
    child.resume();
    --busy_;
    if (child.done()) {
        if (RoutineEntry* e = FindEntry(id)) e->finished = true;
        return false;  // the parent goes straight on
    }
    // Set only when the child is still waiting; Ready then holds the parent back until the child's
    // id is no longer running.
    pp.wait = WaitKind::Child;
    pp.child = id;
    pp.suspendedFrame = frame();
    return true;
}

void Scheduler::Stop(RoutineId id) {
    RoutineEntry* e = FindEntry(id);
    if (!e || e->finished) return;
    e->finished = true;
    // Stopping a parent also stops the child it waits on, down the whole chain. Stopping only a
    // child has the opposite effect on its parent, which goes on because its wait is over.
    if (e->handle && !e->handle.done() && e->handle.promise().wait == WaitKind::Child)
        Stop(e->handle.promise().child);
    if (!busy_) Compact();
}

void Scheduler::StopAll(Component* owner) {
    for (auto& r : routines_)
        if (r.owner == owner) r.finished = true;
    if (!busy_) Compact();
}

bool Scheduler::IsRunning(RoutineId id) const {
    const RoutineEntry* e = FindEntry(id);
    return e && !e->finished;
}

std::size_t Scheduler::runningRoutines() const {
    return static_cast<std::size_t>(std::count_if(
        routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.finished; }));
}

// The owner pointer is only compared in this class, never followed, so flagged entries may outlast
// the component until Compact runs.
void Scheduler::ForgetOwner(Component* owner) {
    CancelInvokes(owner);
    StopAll(owner);
}

bool Scheduler::Ready(const RoutineEntry& entry) const {
    if (entry.finished || !entry.handle || entry.handle.done()) return false;
    const auto& p = entry.handle.promise();
    // A routine suspended in frame 10 is ready in frame 11 at the earliest, which stops one from
    // being resumed twice in the same frame.
    if (p.wait != WaitKind::None && p.suspendedFrame >= frame()) return false;
    switch (p.wait) {
        case WaitKind::None:
        case WaitKind::NextFrame:
            return true;
        case WaitKind::GameSeconds:
            return time_.time >= p.until;
        case WaitKind::RealSeconds:
            return time_.unscaledTime >= p.until;
        case WaitKind::Until:
            // The predicate is polled on each Tick from the frame after the wait began; a missing
            // one counts as true.
            return !p.predicate || p.predicate();
        case WaitKind::Child:
            return !IsRunning(p.child);
    }
    return false;
}

void Scheduler::Resume(RoutineEntry& entry) {
    const RoutineId id = entry.id;
    Routine::Handle h = entry.handle;
    // Cleared before resuming, because the routine may record its next wait while it runs, and
    // clearing afterwards would erase it.
    h.promise().wait = WaitKind::None;
    h.promise().predicate = nullptr;
    ++busy_;
    h.resume();  // may add entries and move the vector
    --busy_;
    if (h.done())
        if (RoutineEntry* e = FindEntry(id)) e->finished = true;
}

void Scheduler::Tick() {
    ++busy_;

    // Timed calls due now, in the order they fall due.
    std::vector<std::size_t> due;
    // Due calls are gathered as indexes before any runs. Calls added by them go to the end of the
    // vector and wait for the next Tick, and the indexes stay valid as nothing is removed
    // meanwhile.
    for (std::size_t i = 0; i < invokes_.size(); ++i) {
        const auto& e = invokes_[i];
        if (!e.cancelled && Now(e.realtime) >= e.due) due.push_back(i);
    }
    std::sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
        const auto &x = invokes_[a], &y = invokes_[b];
        return x.due != y.due ? x.due < y.due : x.serial < y.serial;
    });
    for (std::size_t i : due) {
        if (invokes_[i].cancelled) continue;  // cancelled by an earlier call this frame
        // A copy, because the call may add entries and move the one that holds the function.
        std::function<void()> fn = invokes_[i].fn;
        if (invokes_[i].rate < 0) {
            // Flagged before it runs, so inside the call IsInvoking no longer counts this entry.
            invokes_[i].cancelled = true;
        } else {
            auto& e = invokes_[i];
            // Keeps the rhythm but drops missed calls. With rate 0.5 and due 1.0, running at 1.02
            // gives 1.5, while running at 3.0 gives 3.0 and not a burst of calls. A rate of 0
            // lands just past the present, so it repeats once time has moved on.
            e.due = std::max(e.due + e.rate, Now(e.realtime) + (e.rate > 0 ? 0.0 : 1e-9));
        }
        fn();
    }

    // Routines started during this pass lie beyond count and wait for the next Tick. A child's
    // entry comes after its parent's, so when it runs to its end here, the parent goes on at the
    // next Tick.
    const std::size_t count = routines_.size();
    for (std::size_t i = 0; i < count && i < routines_.size(); ++i)
        if (Ready(routines_[i])) Resume(routines_[i]);

    --busy_;
    if (!busy_) Compact();
}

// Searched from the back: the routine asked for is usually the newest.
Scheduler::RoutineEntry* Scheduler::FindEntry(RoutineId id) {
    for (auto it = routines_.rbegin(); it != routines_.rend(); ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

const Scheduler::RoutineEntry* Scheduler::FindEntry(RoutineId id) const {
    for (auto it = routines_.rbegin(); it != routines_.rend(); ++it)
        if (it->id == id) return &*it;
    return nullptr;
}

void Scheduler::Compact() {
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                  [](const InvokeEntry& e) { return e.cancelled; }),
                   invokes_.end());
    // Must run only with busy_ at 0, since destroying the frame of a running coroutine is
    // undefined. Survivors keep their order, on which Tick's pass depends.
    auto it = std::remove_if(routines_.begin(), routines_.end(), [](RoutineEntry& r) {
        if (!r.finished) return false;
        if (r.handle) r.handle.destroy();
        r.handle = {};
        return true;
    });
    routines_.erase(it, routines_.end());
}

}  // namespace engine
