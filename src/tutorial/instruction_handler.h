// The tutorial's instruction panel: a text on a background, an OK button and a pointing hand
// that shows the control being taught. It redraws whenever the level changes the instruction
// (GlobalVariables::mInsState); the guided tour of the first drive and the one-off hints of
// the track's prompt zones both speak through it.
//
// The component sits on the hand's image. Positions are canvas units measured from the
// corner the step anchors the hand to, and place the fingertip (the image's pivot).
#pragma once

#include <string>
#include <vector>

#include "core/game_enums.h"
#include "platform/instance.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Image;
class Text;
class RectTransform;
}  // namespace engine

class InstructionHandler : public engine::Component,
                           public engine::SceneInstance<InstructionHandler> {
  public:
    InstructionHandler() = default;
    InstructionHandler(const InstructionHandler&) = default;
    ~InstructionHandler() override;

    // ----- authored: where the hand points for each step
    engine::Vec3 AcclerationPos{0, 0, 0};
    engine::Vec3 BreakPos{0, 0, 0};
    engine::Vec3 CameraPos{0, 0, 0};
    engine::Vec3 HornPos{0, 0, 0};
    engine::Vec3 NoInstructionPos{-4000, -4000, 0};  // out of sight
    engine::Vec3 SpeedIndicatorPos{0, 0, 0};
    engine::Vec3 KMPos{0, 0, 0};
    engine::Vec3 TimePos{0, 0, 0};
    engine::Vec3 SpeedLimitPos{0, 0, 0};
    engine::Vec3 ChangeDirectionPos{0, 0, 0};
    engine::Vec3 ReversePos{0, 0, 0};
    float fDiffInMovementYDirection = 100;  // how far the accelerator lesson drags the hand up

    engine::Text* _insText = nullptr;          // "InstructionText"
    engine::Image* _insTexture = nullptr;      // "InsBG"
    engine::Image* _insOkButton = nullptr;     // "InsOkButton"
    engine::Image* _insHandTexture = nullptr;  // the hand itself
    engine::Image* _transpTexture = nullptr;   // the overlay over the game
    engine::RectTransform* _rectTransform = nullptr;
    std::vector<std::string> _handTexture{"fa-hand-pointer-o", "fa-hand-pointer-o"};

    // ----- the step texts
    static constexpr const char* AccelrationText =
        "Drag this slider up \n to accelerate the train.";
    static constexpr const char* BreakText = "Touch and hold this button \n to stop the train.";
    static constexpr const char* CameraText_freeHandView =
        "Tap this icon to change the Camera View.\n Touch and drag to change the angle.";
    static constexpr const char* CameraText_DriverView = "Tap again to change the camera view.";
    static constexpr const char* HornText =
        "Use this to blow the Horn at\nthe crossing and  earn 250 Coins.";
    static constexpr const char* NoIns = "";
    static constexpr const char* SpeedLimiterText =
        "Watch out for the speed limit and drive \n responsibly.";
    static constexpr const char* SpeedLimiterTriggerText = "Keep an eye on the speed always!";
    static constexpr const char* SpeedText =
        "Monitor the speed of the train and stay\nwithin the speed limit.";
    static constexpr const char* XPText = "You can check distance Traveled here.";
    static constexpr const char* ReverseText = "Use this button to Forward/Reverse";
    static constexpr const char* TimerText = "Reach the Station in time and get Coins.";
    static constexpr const char* DirectionLeftText = "Swipe Left to direct train to left direction";
    static constexpr const char* DirectionRightText =
        "Swipe Right to direct train to Right direction";
    static constexpr const char* SignalBreakText =
        "Watch out signals carefully and apply break to \n avoid crashing with other trains";

    engine::Vec3 movePos{0, 0, 0};  // where the junction hint's hand swipes to

    // The pulse on buttons: down to this scale and back, for ever.
    static constexpr float kPulseScale = 0.8f;

    // Redraws the panel for the current instruction.
    void ChangeInstructionState();
    void SetBGVisibility(bool isVisible);
    // Stops the hand's animations and puts it back to its rest pose.
    void DeleteAllItweenScript();

    // The control the current step waits for, by its object's name: "CameraButton",
    // "InsOkButton", "Accelerometer", "BrakeButton" (also the way out of a hint without an OK
    // button), "tutorialContinue" once the tour is complete (`completeShown`, the level's
    // tutorial-complete pop-up is up); empty when nothing is taught.
    static std::string AwaitedControl(bool completeShown);
    // Whether the OK button shows for `step` in game phase `phase`.
    static bool ShowsOkButton(e_INSTRUCTION_STATE step, eGAME_STATE phase);
    // The text the panel shows for `step` with the process-wide sub-step and trigger.
    static std::string TextFor(e_INSTRUCTION_STATE step);

    void Awake() override;
    void Start() override;

    static void Describe(engine::Fields<InstructionHandler>& f);

  private:
    void Place(int sprite, const engine::Vec2* anchor, const engine::Vec3& position);
    void Pulse();
    void AccelerateLesson();
    void SwipeLesson(bool right);
    engine::Image* Find(const char* name) const;
};
