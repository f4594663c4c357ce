// Signals where a computer train crosses the player's line. The train approaching turns the
// signal red (its alert zone); the computer train passing a zone on its own track turns it green
// and releases the exit zone at the signal; entering the exit zone while it is live costs
// points. In a race the signal stays red for a set time instead. TrainSignalController is the
// mechanical kind with a turning arm and a timed return to green.
#pragma once

#include <vector>

#include "core/game_enums.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Collider;
}

class TrainSignalHandler : public engine::Component {
  public:
    e_TRAIN_SIGNAL mCurrentSignal = e_TRAIN_SIGNAL::Red;
    std::vector<engine::GameObject*> SignalEffect;  // 0: the red glow, 1: the green glow
    engine::GameObject* mg_signalRed = nullptr;     // the lamps
    engine::GameObject* mg_signalGreen = nullptr;
    engine::Collider* _trainAlertEntryCollider = nullptr;  // ahead of the signal: turns it red
    engine::Collider* _trainAlertExitCollider = nullptr;   // at the signal: live means no passing
    engine::Collider* AISignalCollider = nullptr;          // on the crossing track
    float multiplayerSignalTime = 0;                       // seconds a race signal stays red

    // How long a lamp's glow lasts after it turns green.
    static constexpr float kGreenGlowSeconds = 5;

    void SetSignalToRed();
    // Also switches the exit zone off: passing is no longer an offence.
    void SetSignalToGreen();
    // Dark and waiting again, every zone back on: its track piece is being used again.
    void AITrainSignalReset();
    // Race: red at once, `zone` (the race alert zone) off, green after multiplayerSignalTime.
    void OnRaceSignalAlert(engine::Collider* zone);

    // Whether passing the signal now costs points (the exit zone is on).
    bool exitZoneLive() const;
    bool dark() const;

    void Start() override;

    static void Describe(engine::Fields<TrainSignalHandler>& f);

  private:
    void ShowEffects(bool red, bool green);
    engine::Routine EffectsOffLater();
    engine::Routine GreenLater(float seconds);
};

// On the zone of the crossing track: the computer train (tagged "Obstacle") entering it clears
// the signal, once.
class AITrainSignalHandler : public engine::Component {
  public:
    TrainSignalHandler* _trainSignalHandler = nullptr;

    void OnTriggerEnter(engine::Collider& other) override;

    static void Describe(engine::Fields<AITrainSignalHandler>& f);
};

// A semaphore: an arm that turns to 0 degrees for red and 90 for green, back to green on its own
// after mf_TargetTime seconds of red.
class TrainSignalController : public engine::Component {
  public:
    engine::GameObject* mg_signalIndicator = nullptr;  // the arm
    e_TRAIN_SIGNAL mCurrentSignal = e_TRAIN_SIGNAL::Green;
    float mf_Timer = 0;
    float mf_TargetTime = 100;
    bool mb_IsEnableUpdate = false;
    std::vector<engine::GameObject*> SignalEffect;  // 0: red, 1: green
    std::vector<engine::Color> _Materials;
    float f_AngelRed = 0;
    float f_AngleGreen = 90;
    float f_AngleYellow = 45;
    engine::Collider* _trainAlertExitCollider = nullptr;

    static constexpr float kArmSeconds = 0.5f;
    static constexpr float kGlowSeconds = 5;

    void SetSignaltoRed();
    void SetSignaltoGreen();
    void disableEffect();

    void Start() override;
    void FixedUpdate() override;

    static void Describe(engine::Fields<TrainSignalController>& f);

  private:
    void TurnArm(float angle);
};
