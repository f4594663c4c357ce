// The level as its trains see it. The level controller is one: it holds the throttle and brake
// the player's train and the race opponent's are driven by, shows the speed limit, and hears
// of station stops. The trains and their brake buttons reach it through Current(); with no
// level loaded a train gets no throttle and no brake and tells no one.
#pragma once

#include "core/game_enums.h"

namespace engine {
class Slider;
}

class TrainLevel {
  public:
    virtual ~TrainLevel() = default;

    // The level of the running scene, or null.
    static TrainLevel* Current();

    // Throttle: the accelerator value while driving forward, -1 from a brake press until the
    // next read-out of the slider, 1 during the reverse manoeuvre. Brake: held.
    float f_DiffInSpeed = 0;
    float f_DiffInSpeed_AI = 0;  // the race opponent's
    bool mb_IsBreak = false;
    bool mb_IsAIBreak = false;
    bool isReverse = false;     // the reverse manoeuvre after a crash is running
    bool levelCrashed = false;  // a first crash was taken; the brake does nothing
    bool IsInstructionAvlaiable = false;
    bool isTutorialMode = false;              // the first drive's guided tour (authored, then set)
    engine::Slider* _gAccelSlider = nullptr;  // the accelerator; a brake press drops it to 0

    // Throttle and brake of the player's train, or of the race opponent's.
    float ThrottleOf(bool opponent) const { return opponent ? f_DiffInSpeed_AI : f_DiffInSpeed; }
    bool BrakeOf(bool opponent) const { return opponent ? mb_IsAIBreak : mb_IsBreak; }
    void SetBrake(bool opponent, bool on) { (opponent ? mb_IsAIBreak : mb_IsBreak) = on; }

    virtual void SetSpeedLimit(int limit) = 0;
    virtual void OnStationStopLevelBase() = 0;
    // The player's train crashed or lost: the level's failure (or its continue offer).
    virtual void OnLevelFailed() = 0;
    virtual void ChangeInstructionState(e_INSTRUCTION_STATE state) = 0;
    // The level timer runs (the reverse button works only then).
    virtual bool TimerRunning() const = 0;

    // Which way the train runs, process-wide: +1 forward, -1 backwards; and whether it stood
    // still once while backing (the speed read 0).
    static inline int TrainDirection = 1;
    static inline bool ReverseDone = false;
};
