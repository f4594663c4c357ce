// The chain of front-end scenes: the start-up scene that counts the start and hands over to the
// menu, a title card, the loading scene between the heavy scenes, and the marker that keeps an
// object alive across scene loads. The scene names and every way between them are in
// docs/architecture.md ("The front end").
#pragma once

#include <memory>
#include <string>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
struct AsyncLoad;
class Image;
class Text;
}  // namespace engine

// The scene has content the game can load: it is in the build list and its file exists.
bool SceneHasContent(engine::World& world, const std::string& scene);

// The start-up scene: counts the start in "SessionCount" and opens the menu scene (build index
// 1) at once when nothing is awaited, otherwise when the awaited thing has arrived, and at the
// latest `_MaxWait` seconds after the start.
class StartUpHandler : public engine::Component, public engine::SceneInstance<StartUpHandler> {
  public:
    float _MaxWait = 8;  // seconds
    int SessionCount = 0;
    bool IsMenuLoaded = false;

    void Start() override;
    void Update() override;

    static void Describe(engine::Fields<StartUpHandler>& f);

  private:
    void OpenMenuScene();
    float waited_ = 0;
};

// A title card that hands over to `sceneName` `loadTime` seconds after it starts.
class TitlePageHandler : public engine::Component, public engine::SceneInstance<TitlePageHandler> {
  public:
    float loadTime = 2;
    std::string sceneName = "GameUI";

    void Start() override;
    void RequestToLoadNextScene(float lTime);

    static void Describe(engine::Fields<TitlePageHandler>& f);
};

// The loading scene: the bar stays empty for `_Wait` seconds, then the scene named by the
// global `sSceneToBeLoaded` loads in the background and the bar follows its progress (plus 0.1,
// never over full). A scene that cannot be loaded is named on the page with the reason, and the
// player is taken to `_FallbackScene` (the main menu when it was that scene which failed).
class LoadingPage : public engine::Component, public engine::SceneInstance<LoadingPage> {
  public:
    engine::Image* _ProgressBarSlider = nullptr;
    engine::Text* _Message = nullptr;  // shows what went wrong
    float _Wait = 2;
    float _FallbackWait = 3;
    std::string _FallbackScene = "TrainSelectionPage";
    std::shared_ptr<engine::AsyncLoad> _async;

    void Start() override;
    void Update() override;
    void RequestToLoadNextScene();
    float progressShown() const;

    static void Describe(engine::Fields<LoadingPage>& f);

  private:
    bool failed_ = false;
};

// Marks its object, when it is made, to survive every later scene load.
class DontDestroy : public engine::Component {
  public:
    void Awake() override;
    static void Describe(engine::Fields<DontDestroy>&) {}
};
