// The barrier arms of a road crossing and what lowers and raises them.
#pragma once

#include <vector>

#include "core/game_enums.h"
#include "platform/object.h"
#include "platform/registry.h"

// The barrier controller of a road crossing. HornGateClose means armed: the next train
// through closes the barriers, and they stay closed until the crossing is reset.
class OnTriggerFunctionalities : public engine::Component {
  public:
    eTRIGGER_STATE mTriggerState = eTRIGGER_STATE::HornGateClose;
    std::vector<engine::GameObject*> _Barriers;  // the two arms

    static constexpr float kClosedAngle = 0;    // degrees about the arm's x axis
    static constexpr float kRaisedAngle = 310;  // where a reset puts the arms
    static constexpr float kCloseSeconds = 1;

    bool armed() const { return mTriggerState == eTRIGGER_STATE::HornGateClose; }

    // Lowers both arms to the closed angle over a second, evenly.
    void OnHornTriggerEnter();
    // The barrier zone met by the train: closes when armed, then disarms. True if it closed.
    bool OnHornGateClose();
    // Arms and raises both arms at once (a track pattern used again).
    void OnHornReset();
    // Arms only.
    void OnHornResetTrigger();

    static void Describe(engine::Fields<OnTriggerFunctionalities>& f);

  private:
    void TurnArms(float angle, float seconds);
};
