// The controller of a running level: start-up, the phase machine, the driving controls, the
// HUD, pause, the reverse manoeuvre after a crash, and the hooks stations, scoring and
// outcome hang on. Other components reach it through Instance(). Its implementation is split
// by concern: game_play_manager.cpp (start-up, phases, frame loop, junctions, cameras, pause,
// reverse), hud_binding.cpp (the HUD by name and its display), stations.cpp, level_outcome.cpp
// (points, stars, outcome and result pages) and button_commands.cpp (buttons by name).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/ad_director_hooks.h"
#include "core/game_enums.h"
#include "platform/instance.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "presentation/popup_animator.h"
#include "sound/sound_controller.h"
#include "train/train_level.h"

namespace engine {
class Image;
class Text;
class Slider;
class Canvas;
class Rigidbody;
}  // namespace engine

class LevelData;
class ButtonAnims;

class GamePlayManager : public engine::Component,
                        public TrainLevel,
                        public engine::SceneInstance<GamePlayManager> {
  public:
    GamePlayManager() = default;
    GamePlayManager(const GamePlayManager&) = default;
    ~GamePlayManager() override;

    // ----- authored in the level scene
    engine::Image* colorround = nullptr;
    engine::GameObject* freetimepopup = nullptr;
    engine::GameObject* prelvlfail = nullptr;
    std::vector<std::string> _SoundImgs{"fa-volume-up", "fa-volume-off"};  // on, off
    engine::Color _cColorForNormalText = engine::Color::White();
    engine::Color _cColorForWaringText{1.0f, 0.25f, 0.2f, 1};
    engine::GameObject* NewTutorialUI = nullptr;

    // ----- state, in the order of the level's records
    // The throttle and brake values, the reverse and crash flags, the tutorial flags and the
    // accelerator are the TrainLevel fields the trains read.
    bool prelvlfailactive = false;
    engine::Text* _gSpeed = nullptr;                    // "SpeedText"
    engine::Text* _WarningText = nullptr;               // "WarningText"
    engine::Text* _SpeedLimitText = nullptr;            // "MaxSpeedText"
    engine::Text* crashResetAlertText = nullptr;        // "CrashResetAlert", optional
    engine::Slider* _gDirectionChangeSlider = nullptr;  // "DirectionChangeSlider"
    LevelData* _scrLevelData = nullptr;                 // "LevelData"
    bool mb_IsStationLeftSide = true;
    engine::Transform* _currentTraget = nullptr;
    bool isLightsOn = false;
    engine::Image* _SoundBtn = nullptr;  // "Sound"
    int InGameCoins = 0;
    float InGameDistance = 0;
    engine::GameObject* SnowEffect = nullptr;  // "Snow"
    engine::GameObject* RainEffect = nullptr;  // "Rain_Drop"
    bool isTutorialCompletePopUpShow = false;
    int iCameraCurrentView = 0;
    float OnWarningTextYPosition = 0;
    bool mb_HornEnabled = false;
    eDIRECTION_TO_CHANGE mDirectionToChange = eDIRECTION_TO_CHANGE::None;
    int mi_DirectionChangeArrayVal = 0;
    bool isStaticCamera = false;
    bool isTrainOnTunnel = false;
    int _iCurrentStationIndex = 0;
    int cameraOldTag = 0;
    float mf_TimerToCalculateXP = 0;
    float mf_TimerTargetToCalculateXP = 1;
    int mi_XPPoint = 0;
    engine::Text* _XPText = nullptr;  // "XPGained"
    int requiredXP1 = 0, requiredXP2 = 0, requiredXP3 = 0;
    int unlockedStars = 0;
    int previousStarsCount = 0;
    engine::Canvas* _GamePlayUI = nullptr;    // "GamePlayUICanvas"
    engine::Canvas* _CatchTrainUI = nullptr;  // "Catch-LeaveTrain"
    engine::Canvas* _HUDUI = nullptr;         // "HUD-Display"
    // Pop-up pages: shown and hidden through their Canvas, animated by their PopUpAnimator.
    engine::GameObject* _TutorialComplete = nullptr;  // NewTutorialUI
    engine::GameObject* _LevelComplete = nullptr;     // "LevelComplete"
    engine::GameObject* _LevelFailed = nullptr;       // "LevelFailed"
    engine::GameObject* _Pause = nullptr;             // "PausePopUp"
    engine::GameObject* _ExitPopUp = nullptr;         // "ExitCanvas"
    engine::GameObject* _RatePopUp = nullptr;         // "RateCanvas"
    engine::GameObject* _SharePopUp = nullptr;        // "ShareCanvas"
    bool mb_isTimeUp = false;
    bool IsGameResult = false;  // a race's finish was reached
    std::vector<engine::Rigidbody*> selectedBodies;
    eGAME_STATE _ExitState = eGAME_STATE::Pause;

    // The train sound loop and the station crowd: the sound controller's flags.
    static inline bool& goingSlow = SoundController::goingSlow;
    static inline bool& goingSpeed = SoundController::goingSpeed;
    static inline bool& crowdSnd = SoundController::crowdSnd;
    static inline int coinsColledted = 0;

    // ----- operations of the level
    void DoorAfterInitialCameraPos();
    void StartGamePlayAfterInitialCameraPos();
    void ChangeInstructionState(e_INSTRUCTION_STATE state) override;
    void SetInstructionVisibleOnTrigger(e_INSTRUCTION_STATE state);
    void OnInstructionOkButtonClick(e_INSTRUCTION_STATE next);
    void ContinueLevelAfterTutorial();
    void SetSpeedLimit(int limit) override;
    void SetWarningText(const std::string& text, const engine::Color& color, int delay);
    void RequestToSwipe();
    void CalculateDirectionChange(eDIRECTION_TO_CHANGE swiped, bool fromOpponent = false);
    void ChangeAIDirection(eDIRECTION_TO_CHANGE direction);
    void RequestToResetDirectionChangeValue();
    void OnStaticCameraEntry(e_CAMERA_MODE mode, engine::Transform* target);
    void OnStaticCameraExit();
    void OnTunnelEnterTrain(bool inside);
    void SetCameraBasedOnTag(int tag);
    void OnChangeCameraButtonClick();
    void OnLightClick();
    void EnablePausePopUp();
    void OnPauseClick() { EnablePausePopUp(); }
    void ClosePausePopUp();
    void CloseExit();
    void ShowFailRef();
    void OnPlayOnClick();
    void StopTrainImediatly();
    void TakeReverseDirection();
    void ChangeToNormalDirection();
    void CheckSoundImage();
    void SetToVisibleLayer(engine::Canvas* layer);
    void SetToInVisibleLayer(engine::Canvas* layer);
    void SetToVisibleLayer(engine::GameObject* page);
    void SetToInVisibleLayer(engine::GameObject* page);

    // ----- stations, doors and passengers
    void OnStationCatchTrain();  // the first station's passengers board
    void OnStationReached();     // this intermediate station's passengers board
    void OnStationLeaveTrain();  // passengers step off; the timer stops
    void OnStationStopLevelBase() override;
    bool TimerRunning() const override;
    void CheckForLevelComplete();
    void RequestToHideStationObject(int stationIndex);
    void GoAgain();
    void doorclose();
    // Hides the open button, then after `wait` seconds shows the close button (or hides it
    // when `finish`); finishing starts driving at the first station or ends a stop.
    void DoorSequence(float wait, bool finish, eGAME_STATE phase);

    // ----- points, stars and outcome
    void OnHornClick();
    void OnResetHornBool(bool enable);
    void OnSignalBroke();
    void OnSignalBrokeMP();
    void calculateStarsCountInUpdate();
    void OnLevelCompleted();
    void LevelCompleteMultiplayer();
    void OnLevelFailed() override;
    void VWatchedContinue();        // continues the open offer
    void ContinueOffer(int offer);  // continues `offer` only if it is still the open one
    void EnableLevelFailedPopUp();
    void OnRetryClick();
    void OnHomeClick();
    void OnNextLevelClick();
    void OnShowRatePopUp();
    void OnRateClick();
    void OnCancelRateClick();
    void OnLaterClick();
    void CloseRatePopUp();
    void OnSharePopUp();
    void OnShareCancelClick();
    void OnShareButtonInPopUpClick();
    void setRewardTxt(int coins);
    // Coins a result of `stars` pays: the level's reward for 1 to 3 stars, 0 otherwise.
    int CoinRewardForStars(int stars) const;
    // The complete page 0.9 s after completion: points, reward, stars; the wallet is paid.
    void FillLevelCompletePage();
    // The continue offer after a first crash is up and can still be taken.
    bool continueOffered() const { return continueOffer_ != 0; }
    // The open continue offer's number, 0 when none is open.
    int continueOffer() const { return continueOffer_; }
    // The level has ended (completed or finally failed); nothing changes its outcome again.
    bool outcomeFinal() const { return outcomeFinal_; }

    // ----- button commands by name, for the current phase
    void OnButtonClick(const std::string& buttonName);
    // The tutorial's camera lesson, run by "CameraButton" while an instruction is active.
    void TutorialCameraStep();

    // Result-page objects, by name at start.
    engine::GameObject* LC_Star1 = nullptr;
    engine::GameObject* LC_Star2 = nullptr;
    engine::GameObject* LC_Star3 = nullptr;
    engine::Text* LC_XPEarned = nullptr;
    engine::Text* LC_XP1 = nullptr;
    engine::Text* LC_XP2 = nullptr;
    engine::Text* LC_XP3 = nullptr;
    engine::Text* LC_RewardEarned = nullptr;
    engine::Text* LF_Coins = nullptr;
    engine::Text* LF_Distance = nullptr;

    // The store page "Rate" opens.
    static inline std::string rateAddress =
        "https://play.google.com/store/apps/details?id=com.passengerrail.game";

    // The camera rig, tutorial and ad director connect here; each may be empty.
    std::function<void()> onCameraRetarget;  // after the view index changed
    std::function<void(e_CAMERA_MODE, engine::Transform*)> onStaticCamera;
    std::function<void(bool inside)> onTunnelEffect;  // the track pattern's tunnel look
    std::function<void(e_INSTRUCTION_STATE)> onInstructionState;

    // The frame loop's steps, callable on their own.
    void UpdateSpeedDisplay();
    void ReadAccelerator();
    void UpdateExperienceClock();
    void CheckDirectionSlider();

    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<GamePlayManager>& f);

  private:
    void BindHud();  // finds the HUD and the pages by name (start-up, step 3)
    void FreezeBodies(float drag);
    void StartBoardingWalk(const std::vector<engine::GameObject*>& figures,
                           const std::vector<bool>& leftSide, bool stopPathMovers);
    void PlayStars();
    void UpdateContinueCountdown(float dt);
    void PayToWallet(int coins);
    void ClickSound() const;
    void StartTimer(bool run) const;
    // Retry, home and next level: through the loading page when the game has one.
    void LeaveLevel(int levelToPlay, const char* why);
    void ReleaseBodies();
    // Shows or hides a page; `animate` plays its entrance (show) or its reverse (hide).
    void ShowPage(engine::GameObject* page, bool show, bool animate);
    engine::GameObject* Named(const char* name, bool required) const;
    template <class T>
    T* NamedComponent(const char* name, bool required) const;
    float warningRestY_ = 0;
    int warningSerial_ = 0;
    int continueOffer_ = 0;  // number of the open continue offer
    int offerSerial_ = 0;
    bool outcomeFinal_ = false;
    bool gaveUp_ = false;  // left through the exit page: no continue is offered
    float continueFill_ = 1;
    int doorSerial_ = 0;
};

// The level scene's second component: the process-wide train direction, and the second
// button dispatcher for the buttons the scene gives it.
class LevelEnabler : public engine::Component {
  public:
    // The train's direction, process-wide: +1 forward, -1 backwards (the trains' own).
    static inline int& TrainDirection = TrainLevel::TrainDirection;
    static inline bool& ReverseDone = TrainLevel::ReverseDone;
    static inline bool SharedDone = false;
    static inline LevelEnabler* mee = nullptr;

    // Authored: the names of the buttons this dispatcher hears (all others go to the level
    // controller's).
    std::vector<std::string> _buttons;

    void OnButtonClick(const std::string& buttonName);
    void AutoShare();
    bool Hears(const std::string& buttonName) const;

    void Awake() override;
    void OnDestroy() override;
    static void Describe(engine::Fields<LevelEnabler>& f);

  private:
    int listener_ = 0;
};

// Routes button clicks of a scene: every click the UI reports reaches CheckGUIClick, except
// the names the level's LevelEnabler hears itself.
class ClickEventManager : public engine::Component {
  public:
    // The level selection page's dispatcher, installed while that page is loaded.
    static inline std::function<void(const std::string&)> levelSelectionDispatcher;

    static void CheckGUIClick(const std::string& buttonName, engine::GameObject* button);

    void Awake() override;
    void OnDestroy() override;
    static void Describe(engine::Fields<ClickEventManager>&) {}

  private:
    int listener_ = 0;
};
