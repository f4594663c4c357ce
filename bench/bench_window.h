// The offscreen window the drawing benchmarks share: made once, on the software or real GL the
// machine has, and an exit with the reason when none can be made.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/window.h"

namespace bench {

inline engine::Window& OffscreenWindow(const char* program) {
    static std::unique_ptr<engine::Window> window = [program] {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        auto w = engine::Window::Create({}, &error);
        if (!w) {
            std::fprintf(stderr, "%s: %s\n", program, error.c_str());
            std::exit(1);
        }
        return w;
    }();
    return *window;
}

}  // namespace bench
