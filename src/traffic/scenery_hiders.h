// Zones that hide a piece of scenery once the player's train has passed them: by any coach
// ("Compartment1" to "Compartment4") or by the engine (tagged "TrainDriver"). Each hides once
// and then switches its own box off.
#pragma once

#include <string_view>

#include "platform/object.h"
#include "platform/registry.h"

class CharDisableHandler : public engine::Component {
  public:
    engine::GameObject* disableObject = nullptr;

    static bool IsCoach(std::string_view objectName);

    void OnTriggerEnter(engine::Collider& other) override;

    static void Describe(engine::Fields<CharDisableHandler>& f);
};

class ObjectDisableHandler : public engine::Component {
  public:
    engine::GameObject* disableObject = nullptr;

    void OnTriggerEnter(engine::Collider& other) override;

    static void Describe(engine::Fields<ObjectDisableHandler>& f);
};
