// The one component of its kind that the rest of the game reaches by `T::Instance()`: the
// cached one while it lives in the running world; otherwise the first one found there (hidden
// objects included), which is then cached; null when the world has none. A component derives
// from SceneInstance<T>; one that must be the instance whatever else the scene holds (the train
// the spawner placed, the store that kept itself across scenes) calls MakeInstance().
#pragma once

#include "platform/world.h"

namespace engine {

template <class T>
class SceneInstance {
  public:
    static T* Instance() {
        World* active = World::Active();
        if (cached_ && !cached_->destroyed() && &cached_->world() == active) return cached_;
        Forget();
        if (!active) return nullptr;
        if (T* found = active->FindObjectOfType<T>(true); found && !found->destroyed()) {
            cached_ = found;
            holder_ = found;
        }
        return cached_;
    }

  protected:
    SceneInstance() = default;
    SceneInstance(const SceneInstance&) {}
    SceneInstance& operator=(const SceneInstance&) { return *this; }
    ~SceneInstance() {
        if (holder_ == this) Forget();
    }

    void MakeInstance() {
        cached_ = static_cast<T*>(this);
        holder_ = this;
    }
    bool IsInstance() const { return holder_ == this; }

  private:
    static void Forget() {
        cached_ = nullptr;
        holder_ = nullptr;
    }
    static inline T* cached_ = nullptr;
    // The same object as cached_, as this base; compared in the destructor, where the derived
    // part is already gone.
    static inline const SceneInstance* holder_ = nullptr;
};

}  // namespace engine
