// A player that goes through the front end as a new player would: the main menu's Play, the
// career on the mode page, the gift and the first train on the train page, level 1 on the map,
// the level driven by the level's autopilot, and its result button back to the train page. In
// the race: the mode page's race, the train page's Play, the race page, the race driven by the
// autopilot, and its result button back to the mode page.
// Every press is a pointer press at the control on screen, fed to the input as a mouse would
// be. It lives across the scenes it walks through.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "level/autopilot.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

class FrontEndPilot : public engine::Component {
  public:
    float reactionSeconds = 0.8f;  // before pressing what came up
    int levelToPlay = 1;
    bool race = false;  // the race from the mode page instead of the career
    // Asked for the race's facts when its drive ends, for the outcome's line.
    std::function<std::string()> onRaceFinished;

    // The scenes entered, in order, from the one running when the pilot was made.
    const std::vector<std::string>& scenes() const { return scenes_; }
    const AutopilotResult& result() const { return result_; }
    bool levelFinished() const { return levelFinished_; }
    // Back on the train page after the level: the walk is over.
    bool done() const { return done_; }
    std::function<void()> onDone;
    // What the pilot is doing, for the log.
    const std::string& intent() const { return intent_; }

    // Presses and lets go at a control's centre when it can be reached there; false otherwise.
    bool PressButton(const std::string& name);
    // Presses and lets go at a point of the window.
    void Tap(engine::Vec2 at);

    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    static void Describe(engine::Fields<FrontEndPilot>& f);

  private:
    void OnSceneLoaded(const std::string& scene);
    bool Waited();
    void Release();

    std::vector<std::string> scenes_;
    AutopilotResult result_;
    std::string intent_;
    int listener_ = 0;
    float waited_ = 0;
    bool pointerDown_ = false;
    bool giftSeen_ = false;
    bool levelFinished_ = false;
    bool done_ = false;
    bool modeChosen_ = false;
};
