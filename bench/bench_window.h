// What the drawing benchmarks share: one offscreen window, made once on the software or real
// GL the machine has (an exit with the reason when none can be made), and a world drawing to it.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/render/renderer.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"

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

// Gives `world` input, pages and a renderer on the shared window; without a renderer the
// benchmark is skipped with the reason and null comes back.
inline engine::Renderer* ProvideRenderer(engine::World& world, benchmark::State& state,
                                         const char* program) {
    engine::Window& window = OffscreenWindow(program);
    world.Provide(std::make_unique<engine::InputSystem>());
    world.Provide(std::make_unique<engine::UISystem>());
    std::string error;
    auto made = engine::Renderer::Create(window, {}, &error);
    if (!made) {
        state.SkipWithError(error.c_str());
        return nullptr;
    }
    return &world.Provide(std::move(made));
}

}  // namespace bench
