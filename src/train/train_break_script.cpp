/*
 * Turns presses and releases of a held button into brake, throttle and direction state on the
 * current TrainLevel, which the trains read in their physics step. Awake connects the control on
 * the same object to UseBreak and PostBreak, and isReverse picks whether a press brakes or flips
 * the direction. waitForbreak is static and so shared by all buttons: while it is set, a release
 * leaves the brake on until pickup clears both.
 */
#include "train/train_break_script.h"

#include "core/global_variables.h"
#include "platform/ui.h"
#include "sound/sound_controller.h"
#include "train/train_level.h"

bool TrainBreakScript::waitForbreak = false;

void TrainBreakScript::OnDestroy() {
    if (auto* control = GetComponent<engine::Selectable>()) {
        control->onPointerDown.Remove(downListener_);
        control->onPointerUp.Remove(upListener_);
    }
}

void TrainBreakScript::Awake() {
    if (auto* control = GetComponent<engine::Selectable>()) {
        downListener_ = control->onPointerDown.Add([this] { UseBreak(); });
        upListener_ = control->onPointerUp.Add([this] { PostBreak(); });
    }
}

void TrainBreakScript::Start() {
    // Static values outlive a scene, so they are reset here; otherwise a level left while backing
    // would hand direction -1 to the next one.
    waitForbreak = false;
    TrainLevel::TrainDirection = 1;
    ShowReverseButton(1);
}

void TrainBreakScript::ShowReverseButton(int index) {
    if (!isReverse || index < 0 || index >= static_cast<int>(ReverseButtons.size())) return;
    // The picture may sit on an icon inside the button: the image showing one of ours.
    engine::Image* picture = nullptr;
    for (auto* image : gameObject().GetComponentsInChildren<engine::Image>(true)) {
        for (const std::string& sprite : ReverseButtons)
            if (image->sprite == sprite) picture = image;
        if (picture) break;
    }
    // Fallback for when no image in the hierarchy currently shows one of the listed sprites.
    if (!picture) picture = GetComponent<engine::Image>();
    if (picture) picture->sprite = ReverseButtons[index];
}

namespace {

void MoveAcceleratorToZero(TrainLevel& gm) {
    if (gm._gAccelSlider) gm._gAccelSlider->SetValue(0);
}

void PlayBrakeSound() {
    if (SoundController* sound = SoundController::Instance()) sound->PlayBreakSound();
}

void StopBrakeSound() {
    if (SoundController* sound = SoundController::Instance()) sound->StopBreakSound();
}

}  // namespace

void TrainBreakScript::UseBreak() {
    TrainLevel* gm = TrainLevel::Current();
    if (!gm) return;
    if (GlobalVariables::mGameState != eGAME_STATE::GamePlay || gm->levelCrashed) return;
    if (!isReverse) {
        if (gm->IsInstructionAvlaiable) {
            // During instructions the brake answers only at the Break step, and an accepted press
            // asks the level to go on to Horn.
            if (GlobalVariables::mInsState != e_INSTRUCTION_STATE::Break) return;
            gm->ChangeInstructionState(e_INSTRUCTION_STATE::Horn);
            gm->f_DiffInSpeed = 0;
        } else {
            // A throttle of -1 makes the speed ceiling 0, and as the speed reading is never below
            // 0, no forward torque acts while it lasts.
            gm->f_DiffInSpeed = -1;
        }
        MoveAcceleratorToZero(*gm);
        gm->mb_IsBreak = true;
        PlayBrakeSound();
        return;
    }
    if (!gm->TimerRunning()) return;
    // Cleared with each flip, so a new backing run starts as one that has not yet stood still.
    TrainLevel::ReverseDone = false;
    TrainLevel::TrainDirection = -TrainLevel::TrainDirection;
    if (TrainLevel::TrainDirection == -1) {
        MoveAcceleratorToZero(*gm);
        gm->mb_IsBreak = true;
        PlayBrakeSound();
        ShowReverseButton(0);
        if (reverseIndication) reverseIndication->SetActive(true);
    } else {
        if (reverseIndication) reverseIndication->SetActive(false);
        // Set so that PostBreak does not lift the brake: even a quick tap then brakes until pickup
        // runs 0.5 s later.
        waitForbreak = true;
        gm->mb_IsBreak = true;
        MoveAcceleratorToZero(*gm);
        ShowReverseButton(1);
        Invoke("pickup", 0.5f, [this] { pickup(); });
    }
}

void TrainBreakScript::PostBreak() {
    TrainLevel* gm = TrainLevel::Current();
    if (gm && !waitForbreak) gm->mb_IsBreak = false;
    StopBrakeSound();
}

void TrainBreakScript::pickup() {
    if (TrainLevel* gm = TrainLevel::Current()) gm->mb_IsBreak = false;
    waitForbreak = false;
}

void TrainBreakScript::UseAIBreak() {
    TrainLevel* gm = TrainLevel::Current();
    if (!gm) return;
    if (GlobalVariables::mGameState != eGAME_STATE::GamePlay || isReverse) return;
    // On level 3 the instruction flag is dropped first, so the test below cannot refuse the
    // opponent's brake.
    if (GlobalVariables::iCurrentLevel == 3) gm->IsInstructionAvlaiable = false;
    if (gm->IsInstructionAvlaiable) {
        if (GlobalVariables::mInsState != e_INSTRUCTION_STATE::Break) return;
        gm->ChangeInstructionState(e_INSTRUCTION_STATE::Horn);
    }
    // The zero throttle remains after PostAIBreak lifts the brake; ApplySpeetoAI has to supply a
    // new value before the opponent drives on.
    gm->f_DiffInSpeed_AI = 0;
    gm->mb_IsAIBreak = true;
    PlayBrakeSound();
}

void TrainBreakScript::PostAIBreak() {
    TrainLevel* gm = TrainLevel::Current();
    if (gm && !waitForbreak) gm->mb_IsAIBreak = false;
    StopBrakeSound();
}

void TrainBreakScript::Describe(engine::Fields<TrainBreakScript>& f) {
    f("isReverse", &TrainBreakScript::isReverse)(
        "ReverseButtons", &TrainBreakScript::ReverseButtons)("reverseIndication",
                                                             &TrainBreakScript::reverseIndication);
}

ENGINE_REGISTER_COMPONENT(TrainBreakScript, "TrainBreakScript");
