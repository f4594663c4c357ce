// Cost of the frame itself: updates, timed calls and routines, and building a scene, from
// plain objects and from a UI page of styled elements.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui_pages.h"
#include "platform/world.h"

namespace {

// Update is overridden with an empty body, so a frame of these costs only what the world spends
// reaching the components; it is the floor to read Spinner against.
struct Empty : engine::Component {
    void Update() override {}
};

// Reads the world's clock and adds to a member, so its time above Empty's is the price of a very
// small real update.
struct Spinner : engine::Component {
    float angle = 0;
    void Update() override { angle += world().time().deltaTime; }
};

template <class C>
void FrameOfUpdates(benchmark::State& state) {
    engine::World world;
    for (int i = 0; i < state.range(0); ++i) world.CreateGameObject("Object").AddComponent<C>();
    // One step before the timed loop keeps anything the world does only on its first frame out of
    // the result.
    world.Step(0.001);
    for (auto _ : state) world.Step(0.001);  // no fixed step: Update and LateUpdate only
    state.counters["components"] = static_cast<double>(state.range(0));
}
// One iteration is one frame over 10000 components, so a result of 500 us would mean 50 ns a
// component.
BENCHMARK(FrameOfUpdates<Empty>)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameOfUpdates<Spinner>)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Overrides nothing: it is there because Invoke and StartCoroutine are called on a component, and
// it adds no update work of its own.
struct Host : engine::Component {};

// A frame while many calls and routines wait (none due): the scheduler's idle cost.
void FrameWithPendingInvokesAndRoutines(benchmark::State& state) {
    engine::World world;
    const int n = static_cast<int>(state.range(0));
    std::vector<Host*> hosts;
    for (int i = 0; i < 100; ++i)
        hosts.push_back(&world.CreateGameObject("H").AddComponent<Host>());
    // Calls and routines are dealt out in turn over the 100 hosts. Since i % 10 follows from i %
    // 100, a host gets the same name each time: i = 237 lands on host 37 as "Later7", and so does
    // i = 337. With n = 10000 a host holds 100 waiting calls of one name and 100 routines.
    for (int i = 0; i < n; ++i) {
        Host& h = *hosts[static_cast<std::size_t>(i) % hosts.size()];
        // A million seconds at 0.001 s a step is about a billion steps away, so none of these
        // comes due while the loop runs.
        h.Invoke("Later" + std::to_string(i % 10), 1e6f, [] {});
        // The lambda object is gone at the end of this statement while its routine still waits.
        // That works because it captures nothing; a captured value would be read after its lambda
        // had been destroyed.
        h.StartCoroutine([]() -> engine::Routine { co_await engine::Wait(1e6f); }());
    }
    world.Step(0.001);
    for (auto _ : state) world.Step(0.001);
    // Read after the timed frames: both counters should still equal n, which shows that the queue
    // stayed full throughout.
    state.counters["invokes"] = static_cast<double>(world.scheduler().pendingInvokes());
    state.counters["routines"] = static_cast<double>(world.scheduler().runningRoutines());
}
BENCHMARK(FrameWithPendingInvokesAndRoutines)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Calls that fall due every frame: the scheduler's busy cost.
void FrameOfDueInvokes(benchmark::State& state) {
    engine::World world;
    Host& h = world.CreateGameObject("H").AddComponent<Host>();
    int calls = 0;
    // The period, 0.0001 s, is shorter than the 0.001 s step, so a call is due again by the next
    // frame. The names differ, so 10000 separate repeating calls are kept.
    for (int i = 0; i < state.range(0); ++i)
        h.InvokeRepeating("Tick" + std::to_string(i), 0.0f, 0.0001f, [&] { ++calls; });
    for (auto _ : state) world.Step(0.001);
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(FrameOfDueInvokes)->Arg(10000)->Unit(benchmark::kMicrosecond);

struct Marker : engine::Component {
    float value = 0;
    engine::Vec3 offset{0};
    // The strings are the keys a scene file uses for these members. The scene written below sets
    // only "value" and leaves "offset" out.
    static void Describe(engine::Fields<Marker>& f) {
        f("value", &Marker::value);
        f("offset", &Marker::offset);
    }
};
// The registered name has to match the "type" written into the scene file below, not the name of
// the struct.
ENGINE_REGISTER_COMPONENT(Marker, "BenchMarker");

// The file is written once, outside the timing; a timed iteration then loads the scene again over
// the one before it.
void LoadSceneOfObjects(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / "passenger-rail-bench";
    std::filesystem::create_directories(dir / "scenes");
    {
        // Objects differ in place and turn: number 123 stands at x = 246, z = 23 * 3 = 69, turned
        // by 123 degrees.
        engine::Json objects = engine::Json::array();
        for (int i = 0; i < n; ++i)
            objects.push_back({{"name", "Tree" + std::to_string(i)},
                               {"position", {i * 2.0, 0.0, (i % 50) * 3.0}},
                               {"rotation", {0.0, i % 360, 0.0}},
                               {"components", {{{"type", "BenchMarker"}, {"value", i}}}}});
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the first load reads it.
        std::ofstream(dir / "scenes" / "Big.json") << engine::Json{{"objects", objects}}.dump();
    }
    engine::Log().set_level(spdlog::level::warn);
    engine::World world;
    world.scenes().SetContentDir(dir.string());
    world.scenes().SetBuildList({"Big"});
    for (auto _ : state) {
        std::string error;
        if (!world.scenes().LoadSceneNow("Big", &error)) state.SkipWithError(error.c_str());
        state.PauseTiming();
        world.Step(0.001);  // frees the previous scene's objects outside the timing
        state.ResumeTiming();
    }
    state.counters["objects"] = n;
}
BENCHMARK(LoadSceneOfObjects)->Arg(5000)->Unit(benchmark::kMillisecond);

// A page of buttons from one style (an image, a button and a label each) against the same
// objects written out plainly in a scene: the cost of styles, parameters and named colours.
void PageOfStyledButtons(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto dir = std::filesystem::temp_directory_path() / "passenger-rail-bench-pages";
    std::filesystem::create_directories(dir / "scenes");
    std::filesystem::create_directories(dir / "ui");
    {
        using engine::Json;
        // Both lists are filled in the same loop and must describe the same buttons; a change to
        // the style below needs the same change in the plain version, or the ratio compares
        // different pages.
        Json styled = Json::array(), plain = Json::array();
        for (int i = 0; i < n; ++i) {
            const std::string name = "Button" + std::to_string(i);
            // Twenty buttons to a row, with integer division giving the row: button 47 is in
            // column 7 of row 2, at (420, 100).
            const Json pos = {i % 20 * 60.0, i / 20 * 50.0};
            styled.push_back({{"name", name},
                              {"style", "button"},
                              {"pos", pos},
                              {"label", "Go " + std::to_string(i)}});
            // What the style yields, spelled out. The label's anchors span its parent and its size
            // is 8 less each way, so in a 56 x 44 button it measures 48 x 36, the same 4 on each
            // side as the style's "fill".
            plain.push_back(
                {{"name", name},
                 {"components",
                  {{{"type", "RectTransform"}, {"anchoredPosition", pos}, {"sizeDelta", {56, 44}}},
                   {{"type", "Image"}, {"color", "#2266BB"}, {"cornerRadius", 12}},
                   {{"type", "Button"}}}},
                 {"children",
                  {{{"name", "Label"},
                    {"components",
                     {{{"type", "RectTransform"},
                       {"anchorMin", {0, 0}},
                       {"anchorMax", {1, 1}},
                       {"sizeDelta", {-8, -8}}},
                      {{"type", "Text"},
                       {"text", "Go " + std::to_string(i)},
                       {"color", "#FFFFFF"},
                       {"fontSize", 20}}}}}}}});
        }
        // "label" is declared as a parameter here, each button passes its own value, and "$label"
        // marks where it goes.
        const Json styles = {
            {"button",
             {{"params", {{"label", nullptr}}},
              {"size", {56, 44}},
              {"image", {{"color", "blue"}, {"cornerRadius", 12}}},
              {"button", true},
              {"children",
               {{{"name", "Label"},
                 {"fill", 4},
                 {"text", {{"text", "$label"}, {"color", "white"}, {"fontSize", 20}}}}}}}}};
        std::ofstream(dir / "ui" / "page.json")
            << Json{{"colors", {{"blue", "#2266BB"}, {"white", "#FFFFFF"}}},
                    {"styles", styles},
                    {"page", {{"name", "Page"}, {"canvas", true}, {"children", styled}}}}
                   .dump();
        // This scene holds no objects itself, only the builder that makes them from the page file,
        // so loading it includes the work on styles.
        std::ofstream(dir / "scenes" / "Page.json")
            << Json{{"builders", {{{"builder", "ui_pages"}, {"file", "ui/page.json"}}}}}.dump();
        std::ofstream(dir / "scenes" / "Plain.json") << Json{
            {"objects",
             {{{"name", "Page"},
               {"components", {{{"type", "Canvas"}}}},
               {"children", plain}}}}}.dump();
    }
    engine::Log().set_level(spdlog::level::warn);
    engine::World world;
    // Must come before the loads, because the Page scene names this builder.
    engine::RegisterUiPageBuilder(world.scenes());
    world.scenes().SetContentDir(dir.string());
    world.scenes().SetBuildList({"Page", "Plain"});
    // The benchmark's own time covers both scenes together, so each scene's seconds are also
    // summed by hand.
    double page = 0, plainTime = 0;
    for (auto _ : state) {
        for (const char* scene : {"Page", "Plain"}) {
            const auto start = std::chrono::steady_clock::now();
            std::string error;
            if (!world.scenes().LoadSceneNow(scene, &error)) state.SkipWithError(error.c_str());
            // The two scenes are told apart by their second letter, 'a' in Page and 'l' in Plain;
            // renaming either one breaks the split.
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            (scene[1] == 'a' ? page : plainTime) += s;
            state.PauseTiming();
            world.Step(0.001);  // frees the previous scene's objects outside the timing
            state.ResumeTiming();
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["page_ms"] = page / runs * 1e3;
    state.counters["plain_ms"] = plainTime / runs * 1e3;
    state.counters["page_to_plain"] = page / plainTime;
    // A button and its label make two objects, so 200 buttons count as 400; the page's root is
    // left out.
    state.counters["objects"] = 2.0 * n;
}
BENCHMARK(PageOfStyledButtons)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
