// The brake and reverse hold buttons (one component, two roles) and the race opponent's brake.
// A press of the button control on the same object calls UseBreak, its release PostBreak.
#pragma once

#include <string>
#include <vector>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

class TrainBreakScript : public engine::Component, public engine::SceneInstance<TrainBreakScript> {
  public:
    bool isReverse = false;  // false: brake button; true: direction (reverse) button
    // Button pictures by name: element 0 while running in reverse, element 1 forward.
    std::vector<std::string> ReverseButtons;
    engine::GameObject* reverseIndication = nullptr;  // shown while running in reverse

    static bool waitForbreak;  // while set, releasing a button keeps the brake on
    // The first button found in the loaded scene, cached; null when the scene has none.

    void UseBreak();   // press
    void PostBreak();  // release
    void UseAIBreak();
    void PostAIBreak();
    void pickup();  // ends the short brake hold after a return to forward

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<TrainBreakScript>& f);

  private:
    void ShowReverseButton(int index);
    // The button control on this object reports press and release here.
    int downListener_ = 0;
    int upListener_ = 0;
};
