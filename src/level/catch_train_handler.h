// The first station's doors and passengers, and the small scene glue that puts passengers
// and their walk points where the route placed the stations.
#pragma once

#include <string>
#include <vector>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

// Holds the door buttons the door sequence shows and hides: element 0 opens the doors
// ("DoorOpen"), element 1 closes them ("DoorClose"). With boardOnStart the first station's
// whole sequence runs by itself when the level starts, without the buttons.
class CatchTrainHandler : public engine::Component,
                          public engine::SceneInstance<CatchTrainHandler> {
  public:
    std::vector<engine::GameObject*> btnDoor;  // found by name when not authored
    bool boardOnStart = false;

    // The scene's handler (cached; searched for when none is cached), or null.

    engine::GameObject* openButton() const { return btnDoor.size() > 0 ? btnDoor[0] : nullptr; }
    engine::GameObject* closeButton() const { return btnDoor.size() > 1 ? btnDoor[1] : nullptr; }

    void Awake() override;
    void Start() override;

    static void Describe(engine::Fields<CatchTrainHandler>& f);

  private:
};

// Moves its object under another one, keeping its authored local pose: a station's waiting
// passengers and walk points under the station the route made, or the leaving passengers' end
// points under a coach of the player's train (which exists only once the level has started).
class AttachToObject : public engine::Component {
  public:
    engine::GameObject* _target = nullptr;  // a scene object, or
    std::string targetName;                 // one found by name when the level wakes
    bool playerTrain = false;               // or the player's train ...
    std::string part;                       // ... or its part of this name ("Compartment1")

    bool attached() const { return attached_; }

    void Awake() override;
    void Start() override;

    static void Describe(engine::Fields<AttachToObject>& f);

  private:
    void AttachUnder(engine::Transform& parent);
    bool attached_ = false;
};
