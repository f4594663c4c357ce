// What software GL (Mesa's llvmpipe on a build machine) costs the game besides the frame on
// the screen, at 1280 x 720 offscreen:
// - raster work: the engine's test scene (2,000 objects, fog, UI) with its flat-coloured
//   meshes drawn as they are against the same meshes each given a plain white picture, which
//   is how every untextured mesh used to be drawn (through the painted meshes' program). The
//   figure is CPU time of every thread of the process per frame, which a busy shared machine
//   disturbs much less than wall time; printed with the ratio of the two in the same run.
// - memory: the resident set before and after the GL's shader compiler code is unmapped once
//   a scene's programs are built.
#include <benchmark/benchmark.h>

#include <ctime>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_window.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/render/driver_pages.h"
#include "platform/render/environment.h"
#include "platform/render/gl.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/renderer.h"
#include "platform/render/test_scene.h"
#include "platform/render/texture.h"
#include "platform/ui.h"
#include "platform/window.h"
#include "platform/world.h"

namespace {

constexpr int kWarmUpFrames = 30;

engine::Window& SharedWindow() {
    return bench::OffscreenWindow("software_gl_bench");
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct RasterRun {
    double cpuMs = 0, wallMs = 0;
};
RasterRun plainRun, whiteRun;

void DrawScene(benchmark::State& state, bool whitePictures) {
    engine::SetLogLevel("warn");
    engine::Window& window = SharedWindow();
    engine::World world;
    engine::Renderer* drawing = bench::ProvideRenderer(world, state, "software_gl_bench");
    if (!drawing) return;
    engine::Renderer& renderer = *drawing;
    engine::EngineTestSceneOptions options;
    options.extraProps = 1800;
    engine::BuildEngineTestScene(world, options);
    if (whitePictures) {
        auto white = std::make_shared<engine::Texture>(engine::Bitmap(2, 2, engine::Color::White()),
                                                       "white");
        for (engine::MeshRenderer* r : engine::RenderScene::Of(world).meshRenderers)
            if (!r->material.ResolveTexture()) r->material.textureImage = white;
    }
    auto frame = [&] {
        window.PollEvents(world);
        world.Step(1.0 / 60.0);
        renderer.Finish();
    };
    for (int i = 0; i < kWarmUpFrames; ++i) frame();
    double cpu = 0, wall = 0;
    int frames = 0;
    for (auto _ : state) {
        const double c0 = ProcessCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        frame();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += ProcessCpuSeconds() - c0;
        wall += seconds;
        ++frames;
        state.SetIterationTime(seconds);
    }
    if (frames == 0) return;
    RasterRun& run = whitePictures ? whiteRun : plainRun;
    run.cpuMs = cpu * 1000 / frames;
    run.wallMs = wall * 1000 / frames;
    state.counters["cpu_ms"] = run.cpuMs;
    state.counters["wall_ms"] = run.wallMs;
    std::printf("%s: %.2f ms of CPU (all threads) and %.2f ms wall a frame over %d frames\n",
                whitePictures ? "flat meshes through the painted program" : "flat meshes as drawn",
                run.cpuMs, run.wallMs, frames);
    if (plainRun.cpuMs > 0 && whiteRun.cpuMs > 0)
        std::printf("drawn as they are, flat meshes cost %.2fx less CPU (%.2fx less wall time)\n",
                    whiteRun.cpuMs / plainRun.cpuMs, whiteRun.wallMs / plainRun.wallMs);
}

void FlatMeshesThroughThePaintedProgram(benchmark::State& state) {
    DrawScene(state, true);
}
void FlatMeshesAsDrawn(benchmark::State& state) {
    DrawScene(state, false);
}

void CompilerCodeUnmapped(benchmark::State& state) {
    static int programs = 0;
    engine::SetLogLevel("warn");
    for (auto _ : state) {
        engine::World world;
        engine::Renderer* drawing = bench::ProvideRenderer(world, state, "software_gl_bench");
        if (!drawing) return;
        engine::Renderer& renderer = *drawing;
        engine::BuildEngineTestScene(world);
        world.Step(1.0 / 60.0);
        renderer.Finish();
        // The renderer has unmapped the compiler's code after the scene's first frame; a
        // program the driver has not built yet brings it back, as a new state in a drive would.
        const double settled = static_cast<double>(engine::gl::ResidentBytes()) / (1 << 20);
        std::string error;
        const std::string fs =
            "#version 300 es\nprecision mediump float;\nout vec4 o;\nvoid main() "
            "{ o = vec4(" +
            std::to_string(0.001 * ++programs) + "); }";
        const GLuint program = engine::gl::BuildProgram(
            "bench", "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }", fs.c_str(),
            &error);
        glUseProgram(program);
        glDrawArrays(GL_POINTS, 0, 1);
        renderer.Finish();
        glDeleteProgram(program);
        const double before = static_cast<double>(engine::gl::ResidentBytes()) / (1 << 20);
        const double freed =
            static_cast<double>(engine::gl::ReleaseLibraryCode({"libLLVM"})) / (1 << 20);
        state.counters["resident_mb"] = before;
        state.counters["unmapped_mb"] = freed;
        std::printf(
            "resident %.1f MB after the scene's first frame, %.1f MB once one more "
            "program is built; %.1f MB of the GL's compiler code unmapped then (%.1f MB "
            "left)\n",
            settled, before, freed, before - freed);
    }
}

BENCHMARK(FlatMeshesThroughThePaintedProgram)
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FlatMeshesAsDrawn)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CompilerCodeUnmapped)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
