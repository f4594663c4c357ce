/*
 * Moves the game from one front-end scene to the next. The start-up scene opens the menu once
 * nothing is awaited or its patience runs out, the title card hands over on a timer, and the
 * loading page loads the scene named in the global `sSceneToBeLoaded` while its bar fills. Whoever
 * opens the loading page must set that global before the page's wait is over. When the load fails,
 * the page shows the reason and then moves to a scene the player can use.
 */
#include "frontend/scene_flow.h"

#include <filesystem>

#include "core/ad_director_hooks.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(StartUpHandler, "StartUpHandler");
ENGINE_REGISTER_COMPONENT(TitlePageHandler, "TitlePageHandler");
ENGINE_REGISTER_COMPONENT(LoadingPage, "LoadingPage");
ENGINE_REGISTER_COMPONENT(DontDestroy, "DontDestroy");

// The index test covers the build list and the path test the content itself. Passing an error code
// makes a file system error count as "not there" instead of throwing.
bool SceneHasContent(engine::World& world, const std::string& scene) {
    engine::SceneManager& scenes = world.scenes();
    std::error_code ec;
    return scenes.IndexOf(scene) >= 0 &&
           std::filesystem::exists(scenes.ContentPath("scenes/" + scene + ".json"), ec);
}

// ---------------------------------------------------------------- start-up

void StartUpHandler::Describe(engine::Fields<StartUpHandler>& f) {
    f("_MaxWait", &StartUpHandler::_MaxWait);
}

void StartUpHandler::Start() {
    PrefKeys::SessionCount.Set(PrefKeys::SessionCount.Get() + 1);
    SessionCount = PrefKeys::SessionCount.Get();
    engine::Log().info("start number {}", SessionCount);
    if (!AdDirectorHooks::Current().AwaitingBeforeMenu()) OpenMenuScene();
}

void StartUpHandler::Update() {
    if (IsMenuLoaded) return;
    // Time spent while the director holds the start-up is not counted, so `_MaxWait` limits only
    // the rest of the wait.
    if (!AdDirectorHooks::Current().HoldsStartUp()) waited_ += world().time().unscaledDeltaTime;
    if (!AdDirectorHooks::Current().AwaitingBeforeMenu() || waited_ >= _MaxWait) OpenMenuScene();
}

void StartUpHandler::OpenMenuScene() {
    // Start and Update can both get here; the flag is set before the load, so the menu is asked
    // for once.
    if (IsMenuLoaded) return;
    IsMenuLoaded = true;
    world().scenes().LoadScene(1);
}

// ---------------------------------------------------------------- title card

void TitlePageHandler::Describe(engine::Fields<TitlePageHandler>& f) {
    f("loadTime", &TitlePageHandler::loadTime)("sceneName", &TitlePageHandler::sceneName);
}

void TitlePageHandler::Start() {
    RequestToLoadNextScene(loadTime);
}

void TitlePageHandler::RequestToLoadNextScene(float lTime) {
    // `sceneName` is read when the timer fires, so a change made during the wait still counts.
    Invoke("TitleHandOver", lTime, [this] { world().scenes().LoadScene(sceneName); });
}

// ---------------------------------------------------------------- loading

void LoadingPage::Describe(engine::Fields<LoadingPage>& f) {
    f("_ProgressBarSlider", &LoadingPage::_ProgressBarSlider)("_Message", &LoadingPage::_Message)(
        "_Wait", &LoadingPage::_Wait)("_FallbackWait", &LoadingPage::_FallbackWait)(
        "_FallbackScene", &LoadingPage::_FallbackScene);
}

void LoadingPage::Start() {
    if (_ProgressBarSlider) _ProgressBarSlider->SetFillAmount(0);
    if (_Message) _Message->text.clear();
    Invoke("RequestToLoadNextScene", _Wait, [this] { RequestToLoadNextScene(); });
}

void LoadingPage::RequestToLoadNextScene() {
    const std::string scene = GlobalVariables::sSceneToBeLoaded;
    if (scene.empty()) return;  // the bar stays empty
    _async = world().scenes().LoadSceneAsync(scene);
    // The new scene takes over once the bar has shown it ready, so the bar is never skipped.
    _async->allowSceneActivation = false;
    // A built scene is held at 0.9, so the added 0.1 shows it as a full bar.
    if (_ProgressBarSlider) _ProgressBarSlider->SetFillAmount(_async->progress + 0.1f);
}

float LoadingPage::progressShown() const {
    return _ProgressBarSlider ? _ProgressBarSlider->fillAmount() : 0;
}

void LoadingPage::Update() {
    // There is no load to follow until `_Wait` has passed and a scene was named.
    if (!_async) return;
    if (_ProgressBarSlider) _ProgressBarSlider->SetFillAmount(_async->progress + 0.1f);
    // Built: the loader holds it at 0.9 (give or take its rounding) until let through.
    if (_async->progress >= 0.9f - 1e-4f) _async->allowSceneActivation = true;
    // Update keeps running after a failure; `failed_` keeps it from starting the fallback again on
    // each frame.
    if (!_async->failed || failed_) return;
    // A broken scene file: say which and why, and go where the player can carry on.
    failed_ = true;
    std::string next = _FallbackScene;
    // The fallback scene is no use if it is the one that just failed or has no content; the main
    // menu takes its place.
    if (_async->scene == next || !SceneHasContent(world(), next)) next = "GameUI";
    engine::Log().error("cannot open '{}': {}; going to {}", _async->scene, _async->error, next);
    if (_Message) _Message->text = "Could not open " + _async->scene + ": " + _async->error;
    // `next` is captured by value because the choice is a local that is gone by the time the wait
    // ends.
    Invoke("Fallback", _FallbackWait, [this, next] {
        GlobalVariables::iMenuEnableIndex = 0;
        world().scenes().LoadScene(next);
    });
}

// ---------------------------------------------------------------- kept objects

void DontDestroy::Awake() {
    // Done in Awake so that the object is already marked before a later load can remove it.
    world().DontDestroyOnLoad(gameObject());
}
