// The level's countdown, shown as minutes and seconds on the HUD's timer text. It runs while
// isTimmerUpdate is set; running out fails the level once.
#pragma once

#include <string>

#include "platform/instance.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Text;
}

class GameTimerHandler : public engine::Component, public engine::SceneInstance<GameTimerHandler> {
  public:
    // The scene's timer, or null when the scene has none.

    float mf_LevelCompleteTimer = 0;  // seconds left
    bool isTimmerUpdate = false;      // the count goes down only while set
    bool isColorChange = false;       // 5 s or less left
    int colorVal = 0;                 // 0: the alert colour comes next, 1: the base colour
    float _fColorChnageTime = 1;      // blink period, seconds
    float _fColorChnageTimeCu = 1;    // since the last blink step; 1 so the first one is at once
    engine::Color BaseColor = engine::Color::White();
    engine::Color AlertColor{1.0f, 0.25f, 0.2f, 1};
    int min = 0;
    int sec = 0;

    // Sets the time left to whole seconds and shows it at once; the run flag is left alone.
    void UpdateTime(int seconds);
    // One step of the countdown, as FixedUpdate runs it.
    void Tick(float deltaTime);

    // "MM:SS" of the time left rounded up, at least two digits each.
    static std::string FormatTime(float secondsLeft);

    engine::Text* text() const;

    void Start() override;
    void FixedUpdate() override;  // counts down per physics step

    static void Describe(engine::Fields<GameTimerHandler>& f);

  private:
    void RefreshText();
};

// On the free-time offer pop-up; no behaviour of its own.
class moretime : public engine::Component {
  public:
    engine::GameObject* closebtn = nullptr;

    static void Describe(engine::Fields<moretime>& f) { f("closebtn", &moretime::closebtn); }
};
