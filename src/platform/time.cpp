/*
 * Measures real frame time on the steady clock, handing out 1/60 s while no earlier reading
 * exists.
 */
#include "platform/time.h"

namespace engine {

double RealClock::Tick() {
    const auto now = std::chrono::steady_clock::now();
    if (!started_) {
        started_ = true;
        last_ = now;
        return 1.0 / 60.0;
    }
    const double dt = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    return dt;
}

}  // namespace engine
