// The start-up's splash clip. There is no video decoder here, so the game's own stand-in
// plays it: the title card on black, fading in and out, no controls, scaled to the screen
// like every page. A run that draws nothing (headless) shows nothing and spends nothing.
#pragma once

#include <string>

#include "platform/object.h"
#include "platform/registry.h"
#include "platform/video.h"

namespace engine {
class CanvasGroup;
class World;
}  // namespace engine

class TitleCardVideo : public engine::VideoPlayer {
  public:
    explicit TitleCardVideo(engine::World& world, std::string page = "ui/splash.json")
        : world_(world), page_(std::move(page)) {}
    bool Play(const std::string& file, const engine::VideoOptions& options) override;
    void Stop() override;
    bool playing() const override;

  private:
    engine::World& world_;
    std::string page_;
};

// The clip itself, on its page: `_Card` fades in over `_Fade` seconds, stays, and fades out
// to end `_Seconds` after the start, in real time; then the page goes.
class SplashCard : public engine::Component {
  public:
    static SplashCard* current;  // the clip playing, if one is
    engine::CanvasGroup* _Card = nullptr;
    float _Seconds = 3;
    float _Fade = 0.6f;
    float elapsed = 0;

    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    static void Describe(engine::Fields<SplashCard>& f);
};
