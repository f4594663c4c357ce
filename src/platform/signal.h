// Signals: a list of listeners that a source calls with its arguments.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace engine {

// Listeners called in the order they were added. Copies start empty, so a copied component
// does not call back into its original's listeners.
template <class... Args>
class Signal {
  public:
    Signal() = default;
    Signal(const Signal&) {}
    Signal& operator=(const Signal&) { return *this; }

    int Add(std::function<void(Args...)> fn) {
        listeners_.emplace_back(nextId_, std::move(fn));
        return nextId_++;
    }
    void Remove(int id) {
        for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
            if (it->first == id) {
                listeners_.erase(it);
                return;
            }
    }
    void Clear() { listeners_.clear(); }
    bool empty() const { return listeners_.empty(); }
    std::size_t size() const { return listeners_.size(); }
    // A listener may add or remove listeners; the ones present when the call began are called.
    void Invoke(Args... args) const {
        const auto snapshot = listeners_;
        for (auto& [id, fn] : snapshot)
            if (fn) fn(args...);
    }

  private:
    std::vector<std::pair<int, std::function<void(Args...)>>> listeners_;
    int nextId_ = 1;
};

}  // namespace engine
