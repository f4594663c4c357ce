/*
 * Runs a level from start-up through the guided tour, the drive, pauses and the reverse after a
 * crash. The phase lives in GlobalVariables::mGameState and the lesson in mInsState; the button
 * tables read both, so changing them here also changes which buttons work. Pause and instruction
 * begin in two steps: the coming phase is parked in _ExitState, then a short timer stops time and
 * enters it, and whoever leaves has to set the time scale back to 1. Each frame the sliders become
 * a throttle value in f_DiffInSpeed and junction requests.
 */
#include "level/game_play_manager.h"

#include <algorithm>
#include <cmath>

#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "core/pref_keys.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "platform/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "traffic/computer_traffic.h"
#include "train/train_movement_script.h"
#include "tutorial/instruction_handler.h"

ENGINE_REGISTER_COMPONENT(GamePlayManager, "GamePlayManager");

// ---------------------------------------------------------------- fields

GamePlayManager::~GamePlayManager() = default;

void GamePlayManager::Describe(engine::Fields<GamePlayManager>& f) {
    f("colorround", &GamePlayManager::colorround)("freetimepopup", &GamePlayManager::freetimepopup)(
        "prelvlfail", &GamePlayManager::prelvlfail)("_SoundImgs", &GamePlayManager::_SoundImgs)(
        "_cColorForNormalText", &GamePlayManager::_cColorForNormalText)(
        "_cColorForWaringText", &GamePlayManager::_cColorForWaringText)(
        "NewTutorialUI", &GamePlayManager::NewTutorialUI)(
        "isTutorialMode", static_cast<bool GamePlayManager::*>(&GamePlayManager::isTutorialMode));
}

// ---------------------------------------------------------------- start-up

void GamePlayManager::Awake() {
    MakeInstance();
}

void GamePlayManager::OnDestroy() {}

// Several fields start out stale or unset, so each step puts its own part into a known state. For
// a scene whose _LevelNo is 0, the clamp keeps the saved choice between 1 and iTotalLevels: a
// saved 0 is played as level 1.
void GamePlayManager::Start() {
    // 1. Continue panel and weather.
    if (prelvlfail) prelvlfail->SetActive(false);
    prelvlfailactive = false;
    SnowEffect = Named("Snow", false);
    RainEffect = Named("Rain_Drop", false);
    if (SnowEffect) SnowEffect->SetActive(false);
    if (RainEffect) RainEffect->SetActive(false);

    // 2. Return flag, instruction and scene kind.
    LevelSelectionReturn::FromComplete = false;
    ChangeInstructionState(e_INSTRUCTION_STATE::NoInstruction);
    GlobalVariables::mCurrentScene = eCURRENT_SCENE::GamePlay;

    // 3. The HUD by name; result texts cleared; layers and pages hidden.
    BindHud();

    // 4. Level number and time limit.
    LevelInfo* info = _scrLevelData ? _scrLevelData->levelInfo() : nullptr;
    // A career level is its own number; a scene that is no career level (the race, number 0)
    // keeps the level the player chose last, which a won race then completes.
    if (info && info->_LevelNo > 0)
        GlobalVariables::iCurrentLevel = info->_LevelNo;
    else if (info)
        GlobalVariables::iCurrentLevel =
            std::clamp(PrefKeys::CurrentLevel_Playerpref.Get(), 1, GlobalVariables::iTotalLevels);
    // Endless mode sets no time limit, and without level data the timer keeps what it had.
    if (!GlobalVariables::isEndlessMode && info)
        if (GameTimerHandler* timer = GameTimerHandler::Instance())
            timer->UpdateTime(info->_LevelSec);

    // 5. Star thresholds, lights, sound icon.
    if (_scrLevelData) {
        requiredXP1 = _scrLevelData->XPRequiredFor(1);
        requiredXP2 = _scrLevelData->XPRequiredFor(2);
        requiredXP3 = _scrLevelData->XPRequiredFor(3);
    }
    isLightsOn = false;
    CheckSoundImage();

    // 6. Free time offer, counters, floating message.
    if (freetimepopup) freetimepopup->SetActive(false);
    f_DiffInSpeed = 0;
    InGameCoins = 0;
    InGameDistance = 0;
    if (_WarningText) _WarningText->text.clear();

    // 7-9. Crowd sound, the page report, single-track play.
    if (SoundController* sound = SoundController::Instance()) sound->playTrainCrowd();
    AdDirectorHooks::Current().RunActions(PageType::InGame, 1, 0);
    GlobalVariables::isMultiPlayerMode = false;
}

// ---------------------------------------------------------------- phases

void GamePlayManager::DoorAfterInitialCameraPos() {
    // In this phase the button tables answer only the door buttons, so the drive cannot be started
    // or paused yet.
    GlobalVariables::mGameState = eGAME_STATE::StartStation;
    SetToVisibleLayer(_CatchTrainUI);
}

void GamePlayManager::StartGamePlayAfterInitialCameraPos() {
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    SetToVisibleLayer(_HUDUI);
    SetToVisibleLayer(_GamePlayUI);
    // The guided tour needs its sequencer in the level; without one the drive starts at once.
    if (PlayerPrefs::GetInt("Kivra_TutorialDone", 0) != 1 && GlobalVariables::isSinglePlayerMode &&
        (InstructionHandler::Instance() || onInstructionState)) {
        // The level timer is not started on this branch, so the tour does not use up the level's
        // time; ContinueLevelAfterTutorial starts it. _TutorialComplete is the page the Horn
        // lesson's OK opens.
        ChangeInstructionState(e_INSTRUCTION_STATE::CameraButton);
        IsInstructionAvlaiable = true;
        isTutorialMode = true;
        _TutorialComplete = NewTutorialUI;
    } else {
        ChangeInstructionState(e_INSTRUCTION_STATE::NoInstruction);
        isTutorialMode = false;
        IsInstructionAvlaiable = false;
        if (GameTimerHandler* timer = GameTimerHandler::Instance()) timer->isTimmerUpdate = true;
    }
}

// The global is written first because the panel is told of the change without being given the
// state. IsInstructionAvlaiable comes last, so during both calls it still holds its old value.
void GamePlayManager::ChangeInstructionState(e_INSTRUCTION_STATE state) {
    GlobalVariables::mInsState = state;
    if (InstructionHandler* panel = InstructionHandler::Instance()) panel->ChangeInstructionState();
    if (onInstructionState) onInstructionState(state);
    IsInstructionAvlaiable = state != e_INSTRUCTION_STATE::NoInstruction;
}

void GamePlayManager::SetInstructionVisibleOnTrigger(e_INSTRUCTION_STATE state) {
    // The two sides share one lesson, ChangeDirection; which side it was is kept in mInsSubState.
    if (state == e_INSTRUCTION_STATE::ChangeDirection_Left ||
        state == e_INSTRUCTION_STATE::ChangeDirection_Right) {
        GlobalVariables::mInsSubState = state;
        state = e_INSTRUCTION_STATE::ChangeDirection;
    }
    // The phase changes 0.2 s later, together with the freeze, and until then the driving phase
    // goes on. The timer reads _ExitState when it fires, not when it is set.
    _ExitState = eGAME_STATE::Instruction;
    ChangeInstructionState(state);
    Invoke("FreezeForInstruction", 0.2f, [this] {
        world().time().timeScale = 0;
        GlobalVariables::mGameState = _ExitState;
    });
}

void GamePlayManager::OnInstructionOkButtonClick(e_INSTRUCTION_STATE next) {
    // Time restarts only when no further instruction follows, so a chain of hints stays frozen
    // between its steps.
    if (next == e_INSTRUCTION_STATE::NoInstruction) world().time().timeScale = 1;
    ChangeInstructionState(next);
}

void GamePlayManager::ContinueLevelAfterTutorial() {
    ChangeInstructionState(e_INSTRUCTION_STATE::NoInstruction);
    if (GameTimerHandler* timer = GameTimerHandler::Instance()) timer->isTimmerUpdate = true;
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    isTutorialMode = false;
    IsInstructionAvlaiable = false;
    // The saved 1 is what makes StartGamePlayAfterInitialCameraPos skip the tour next time.
    // Clearing the pop-up flag lets the sliders and the controller's buttons work again.
    PlayerPrefs::SetInt("Kivra_TutorialDone", 1);
    isTutorialCompletePopUpShow = false;
}

// ---------------------------------------------------------------- frame loop

// What counts time toward an outcome (the continue offer, the points clock) runs per physics
// step, so it repeats exactly at any frame rate; the controls and the display per frame.
void GamePlayManager::FixedUpdate() {
    if (prelvlfailactive) UpdateContinueCountdown(world().time().deltaTime);
    UpdateExperienceClock();
}

void GamePlayManager::Update() {
    UpdateSpeedDisplay();
    ReadAccelerator();
    CheckDirectionSlider();
}

void GamePlayManager::ReadAccelerator() {
    // While backing up, the throttle has to keep the 1 that TakeReverseDirection stored; reading
    // the slider would overwrite it.
    if (isTutorialCompletePopUpShow || !_gAccelSlider || isReverse) return;
    if (IsInstructionAvlaiable && GlobalVariables::mInsState != e_INSTRUCTION_STATE::Accelration)
        return;
    f_DiffInSpeed = _gAccelSlider->value();
    if (LevelEnabler::TrainDirection == -1 && f_DiffInSpeed <= 0) f_DiffInSpeed = 0;
    // A slider at 0.6 stores 0.6 and moves the lesson on to Break. From the next frame the check
    // above returns early, so the throttle keeps 0.6 while the player learns to brake.
    if (IsInstructionAvlaiable && f_DiffInSpeed > 0.5f)
        ChangeInstructionState(e_INSTRUCTION_STATE::Break);
}

void GamePlayManager::UpdateExperienceClock() {
    // Points for driving within the limit. Outside the band the clock is not reset, so the
    // award comes in the first frame the speed is back in it.
    mf_TimerToCalculateXP += world().time().deltaTime;
    if (mf_TimerToCalculateXP < mf_TimerTargetToCalculateXP) return;
    TrainMovementScript* train = TrainMovementScript::Instance();
    // The speed must be above 10 and at most the limit: with a limit of 60, speeds of 11 and 60
    // earn the 5 points, while 10 and 61 do not. Time waited beyond the target is not carried
    // over, so a long wait still pays once.
    if (!train || train->m_fTrainSpeed <= 10) return;
    if (train->m_fTrainSpeed > static_cast<float>(train->m_iSpeedLimiterValue)) return;
    mi_XPPoint += 5;
    mf_TimerToCalculateXP = 0;
    calculateStarsCountInUpdate();
}

void GamePlayManager::CheckDirectionSlider() {
    if (isTutorialCompletePopUpShow || mDirectionToChange == eDIRECTION_TO_CHANGE::None ||
        !_gDirectionChangeSlider)
        return;
    // Within 0.1 of the centre the slider counts as untouched, and a push to the side not offered
    // does nothing. RequestToSwipe clears the offer, so a slider held over takes one junction, not
    // one per frame.
    const float v = _gDirectionChangeSlider->value();
    if ((v > 0.1f && mDirectionToChange == eDIRECTION_TO_CHANGE::Right) ||
        (v < -0.1f && mDirectionToChange == eDIRECTION_TO_CHANGE::Left))
        RequestToSwipe();
}

// ---------------------------------------------------------------- junctions

void GamePlayManager::RequestToSwipe() {
    // Junctions are taken in list order, with mi_DirectionChangeArrayVal pointing at the next. The
    // offer is cleared and the index moves on even when the entry has no changer, so one empty
    // entry does not block those after it.
    LevelManager* manager = LevelManager::Instance();
    if (manager && mi_DirectionChangeArrayVal < static_cast<int>(manager->_scrTrackChange.size())) {
        engine::GameObject* changer =
            manager->_scrTrackChange[static_cast<std::size_t>(mi_DirectionChangeArrayVal)]
                .trackChanger;
        if (changer) {
            if (auto* handler = changer->GetComponent<TrackChangeHandler>())
                handler->OnChangeTrackClick();
            if (changer->transform().childCount() > 0)
                changer->transform().GetChild(0)->gameObject().SetActive(false);
        }
    }
    mDirectionToChange = eDIRECTION_TO_CHANGE::None;
    ++mi_DirectionChangeArrayVal;
}

void GamePlayManager::CalculateDirectionChange(eDIRECTION_TO_CHANGE swiped, bool fromOpponent) {
    (void)fromOpponent;
    // None has to be ruled out, since it would equal mDirectionToChange whenever no junction is on
    // offer.
    if (swiped == mDirectionToChange && swiped != eDIRECTION_TO_CHANGE::None) RequestToSwipe();
}

void GamePlayManager::ChangeAIDirection(eDIRECTION_TO_CHANGE direction) {
    if (direction == mDirectionToChange && direction != eDIRECTION_TO_CHANGE::None)
        RequestToSwipe();
}

void GamePlayManager::RequestToResetDirectionChangeValue() {
    mi_DirectionChangeArrayVal = 0;
}

// ---------------------------------------------------------------- cameras

void GamePlayManager::OnChangeCameraButtonClick() {
    // A static camera keeps its view until OnStaticCameraExit; the button must not pull it away.
    if (isStaticCamera) return;
    // 0, 1, 2, then back to 0; an index at 3 (the tutorial's) also comes back to 0.
    if (++iCameraCurrentView >= 3) iCameraCurrentView = 0;
    GlobalVariables::mCameraMode = iCameraCurrentView == 1   ? e_CAMERA_MODE::FrontView
                                   : iCameraCurrentView == 2 ? e_CAMERA_MODE::TrainFullView
                                                             : e_CAMERA_MODE::FreeHandView;
    if (onCameraRetarget) onCameraRetarget();
}

void GamePlayManager::SetCameraBasedOnTag(int tag) {
    // Tags are not the button's view numbers: tag 2 gives FrontView, while the button's view 2
    // gives TrainFullView. The tag is stored as the view all the same, so after tag 4 or 10 the
    // next button press wraps to 0. An unknown tag keeps the camera mode but still calls the
    // retarget hook.
    iCameraCurrentView = tag;
    switch (tag) {
        case 0:
            GlobalVariables::mCameraMode = e_CAMERA_MODE::FreeHandView;
            break;
        case 1:
        case 2:
            GlobalVariables::mCameraMode = e_CAMERA_MODE::FrontView;
            break;
        case 3:
            GlobalVariables::mCameraMode = e_CAMERA_MODE::TrainFullView;
            break;
        case 4:
            GlobalVariables::mCameraMode = e_CAMERA_MODE::StationView;
            break;
        case 10:
            GlobalVariables::mCameraMode = e_CAMERA_MODE::CrashView;
            break;
        default:
            break;
    }
    if (onCameraRetarget) onCameraRetarget();
}

void GamePlayManager::OnStaticCameraEntry(e_CAMERA_MODE mode, engine::Transform* target) {
    cameraOldTag = iCameraCurrentView;
    isStaticCamera = true;
    _currentTraget = target;
    GlobalVariables::mCameraMode = mode;
    if (onStaticCamera) onStaticCamera(mode, target);
}

void GamePlayManager::OnStaticCameraExit() {
    // The flag is dropped so the camera button works again, and the view goes to the free-hand one
    // whatever was on before.
    isStaticCamera = false;
    SetCameraBasedOnTag(0);
}

void GamePlayManager::OnTunnelEnterTrain(bool inside) {
    engine::Log().debug("tunnel {} at frame {}", inside ? "entered" : "left",
                        world().time().frameCount);
    if (onTunnelEffect) onTunnelEffect(inside);
    isTrainOnTunnel = inside;
    // Only entering changes the view; on leaving, the player keeps the current one.
    if (inside) SetCameraBasedOnTag(0);
}

// ---------------------------------------------------------------- HUD

bool GamePlayManager::TimerRunning() const {
    GameTimerHandler* timer = GameTimerHandler::Instance();
    return timer && timer->isTimmerUpdate;
}

// ---------------------------------------------------------------- pause and exit

void GamePlayManager::EnablePausePopUp() {
    ShowPage(_Pause, true, true);
    SetToInVisibleLayer(_GamePlayUI);
    // Neither button table has a case for Station, so clicks do nothing for the 0.8 s until time
    // stops and the phase becomes Pause. Resume therefore cannot run ahead of the freeze.
    GlobalVariables::mGameState = eGAME_STATE::Station;
    _ExitState = eGAME_STATE::Pause;
    Invoke("PauseAfterEntrance", 0.8f, [this] {
        world().time().timeScale = 0;
        GlobalVariables::mGameState = _ExitState;
    });
}

void GamePlayManager::ClosePausePopUp() {
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    world().time().timeScale = 1;
    SetToVisibleLayer(_GamePlayUI);
    ShowPage(_Pause, false, true);
}

void GamePlayManager::CloseExit() {
    ShowPage(_ExitPopUp, false, false);
    world().time().timeScale = 1;
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
}

void GamePlayManager::ShowFailRef() {
    world().time().timeScale = 1;
    ShowPage(_ExitPopUp, false, false);
    // Leaving on purpose is no crash: no continue is offered.
    gaveUp_ = true;
    GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
    OnLevelFailed();
}

void GamePlayManager::OnPlayOnClick() {
    ShowPage(_ExitPopUp, false, false);
    // Goes back to the result page the exit pop-up covered. With any other _ExitState only the
    // pop-up closes and the phase stays.
    if (_ExitState == eGAME_STATE::LevelFailed) {
        ShowPage(_LevelFailed, true, true);
        GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
    } else if (_ExitState == eGAME_STATE::LevelComplete) {
        ShowPage(_LevelComplete, true, true);
        GlobalVariables::mGameState = eGAME_STATE::LevelComplete;
    }
}

// ---------------------------------------------------------------- reverse manoeuvre

void GamePlayManager::FreezeBodies(float drag) {
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (!train) return;
    // The bodies are collected anew on each call. Zeroing the speeds stops them at once, and the
    // drag decides what follows: 1000 holds them nearly still, 0 lets them move.
    selectedBodies = train->gameObject().GetComponentsInChildren<engine::Rigidbody>(true);
    for (engine::Rigidbody* body : selectedBodies) {
        body->SetVelocity({0, 0, 0});
        body->SetAngularVelocity({0, 0, 0});
        body->SetDrag(drag);
        body->SetAngularDrag(drag);
    }
}

void GamePlayManager::ReleaseBodies() {
    // Releasing also stops the bodies, and it sets the drag to 0 rather than to a remembered
    // value.
    FreezeBodies(0);
}

void GamePlayManager::StopTrainImediatly() {
    if (TrainBreakScript* brake = TrainBreakScript::Instance()) {
        brake->UseBreak();
        brake->PostBreak();
    }
    FreezeBodies(1000);
}

void GamePlayManager::TakeReverseDirection() {
    // Has to come first when StopTrainImediatly has run, because its drag of 1000 would hold the
    // train against the reverse throttle.
    ReleaseBodies();
    isReverse = true;
    f_DiffInSpeed = 1;
    LevelEnabler::TrainDirection = -1;
    // The reverse lasts 12 seconds. Until then isReverse keeps the slider from being read and the
    // throttle stays at 1.
    Invoke("ChangeToNormalDirection", 12.0f, [this] { ChangeToNormalDirection(); });
    for (engine::GameObject* g : world().FindGameObjectsWithTag("Explosions")) world().Destroy(*g);
    ResetCrashedComputerTrain();
    if (crashResetAlertText) crashResetAlertText->gameObject().SetActive(true);
}

void GamePlayManager::ChangeToNormalDirection() {
    levelCrashed = false;
    if (TrainBreakScript* brake = TrainBreakScript::Instance()) {
        brake->UseBreak();
        brake->PostBreak();
    }
    // Freezing and then releasing leaves the train standing with no drag, so none of its backward
    // speed is left when the direction turns to 1 below.
    FreezeBodies(1000);
    ReleaseBodies();
    LevelEnabler::TrainDirection = 1;
    isReverse = false;
    // The sensor is switched on after the train has backed away and been stopped.
    if (TrainCollisionHandler* sensor = TrainCollisionHandler::mee) sensor->EnableCollider();
    RestartCrashedComputerTrain();
    if (crashResetAlertText) crashResetAlertText->gameObject().SetActive(false);
}
