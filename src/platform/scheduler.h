// Timed calls (Invoke) and waiting routines, both owned by a component.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/routine.h"
#include "platform/time.h"

namespace engine {

class Component;

class Scheduler {
  public:
    explicit Scheduler(const Time& time) : time_(time) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // rate < 0: a single call.
    void Invoke(Component* owner, const std::string& name, float delay, float rate,
                std::function<void()> fn, bool realtime);
    void CancelInvoke(Component* owner, const std::string& name);
    void CancelInvokes(Component* owner);
    bool IsInvoking(const Component* owner, const std::string& name) const;

    RoutineId Start(Component* owner, Routine routine);
    void Stop(RoutineId id);
    void StopAll(Component* owner);
    bool IsRunning(RoutineId id) const;

    // Runs every due call and resumes every routine whose wait is over.
    void Tick();
    void ForgetOwner(Component* owner);  // the owner is being destroyed

    std::size_t pendingInvokes() const { return invokes_.size(); }
    std::size_t runningRoutines() const;

    // Used by the awaiters.
    double Now(bool realtime) const { return realtime ? time_.unscaledTime : time_.time; }
    int frame() const { return time_.frameCount; }
    bool AdoptChild(Routine::Handle parent, Routine::Handle child);

  private:
    struct InvokeEntry {
        Component* owner;
        std::string name;
        double due;
        float rate;
        bool realtime;
        std::function<void()> fn;
        bool cancelled = false;
        std::uint64_t serial;
    };
    struct RoutineEntry {
        Component* owner;
        Routine::Handle handle;
        RoutineId id;
        bool finished = false;
    };
    bool Ready(const RoutineEntry& entry) const;
    void Resume(RoutineEntry& entry);
    RoutineEntry* FindEntry(RoutineId id);
    const RoutineEntry* FindEntry(RoutineId id) const;
    void Compact();

    const Time& time_;
    std::vector<InvokeEntry> invokes_;
    std::vector<RoutineEntry> routines_;
    RoutineId nextId_ = 1;
    std::uint64_t nextSerial_ = 1;
    int busy_ = 0;  // > 0 while calls or routines run: compaction waits
};

}  // namespace engine
