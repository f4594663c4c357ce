// What a button of a level means: each click arrives as the button's name and is read
// together with the current phase, by the level controller's dispatcher or by LevelEnabler's.
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "level/catch_train_handler.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "level/level_economy.h"
#include "platform/audio.h"
#include "platform/log.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "train/train_movement_script.h"

ENGINE_REGISTER_COMPONENT(LevelEnabler, "LevelEnabler");
ENGINE_REGISTER_COMPONENT(ClickEventManager, "ClickEventManager");

namespace {

// A hint ends on its OK button, or on "Halt": the HUD's brake button is the halt, so a hint
// shown without an OK button (a station's, where the lesson is to brake) ends with the brake.
bool EndsInstruction(const std::string& name) {
    return name == "InsOkButton" || name == "Halt" || name == "BrakeButton";
}

using S = eGAME_STATE;
using I = e_INSTRUCTION_STATE;

void Click() {
    if (SoundController* sound = SoundController::Instance()) sound->OnButtonClick();
}

// A door button's own sound, when the scene gave it one.
void OwnSound(engine::GameObject* button) {
    if (!button) return;
    if (auto* source = button->GetComponent<engine::AudioSource>()) source->Play();
}

// The level number is read at the moment of the call, so the report names whichever level is
// current then. Without a level controller the points go out as 0.
void RunPage(PageType page) {
    const GamePlayManager* level = GamePlayManager::Instance();
    AdDirectorHooks::Current().RunActions(page, GlobalVariables::iCurrentLevel,
                                          level ? level->mi_XPPoint : 0);
}

void ToggleSound(GamePlayManager& level) {
    if (SoundController* sound = SoundController::Instance()) sound->ChangeSoundState();
    level.CheckSoundImage();
}

// The lesson steps "InsOkButton" moves through; anything else stays.
bool NextLesson(I now, I& next) {
    // From TimeForLevels, four OK presses lead through SpeedLimit, Speed and XpPoints to
    // Accelration. There OK stops being a step: ReadAccelerator moves on to Break once the slider
    // passes 0.5. The default case leaves next untouched, so use it only after a true return.
    switch (now) {
        case I::Speed:
            next = I::XpPoints;
            return true;
        case I::XpPoints:
            next = I::Accelration;
            return true;
        case I::TimeForLevels:
            next = I::SpeedLimit;
            return true;
        case I::SpeedLimit:
            next = I::Speed;
            return true;
        default:
            return false;
    }
}

// Undoes what SetInstructionVisibleOnTrigger set up. The time scale, the phase and the instruction
// flag have to change together: with the phase left at Instruction the driving buttons stay dead,
// and with the flag left on the accelerator is not read.
void AcknowledgeInstruction(GamePlayManager& level) {
    Click();
    level.world().time().timeScale = 1;
    GlobalVariables::mGameState = S::GamePlay;
    level.ChangeInstructionState(I::NoInstruction);
}

}  // namespace

// ---------------------------------------------------------------- the controller's table

void GamePlayManager::TutorialCameraStep() {
    // Runs before OnChangeCameraButtonClick, which adds one to the view. The else branch sets the
    // view to 3, so the increment makes 4 and wraps to 0, the free-hand view, whatever was on
    // before. The sub-state remembers that press: if the camera lesson comes up again, the next
    // press takes the first branch and the lesson stays on CameraButton.
    if (GlobalVariables::mInsSubState == I::CameraFreeHandMode) {
        GlobalVariables::mInsSubState = I::CameraDriverMode;
        ChangeInstructionState(I::CameraButton);
    } else {
        iCameraCurrentView = 3;
        GlobalVariables::mInsSubState = I::CameraFreeHandMode;
        ChangeInstructionState(I::TimeForLevels);
    }
}

// Each phase answers only its own names, so one name can mean different things: Retry on the pause
// page first counts as a failure, while on the failed page it goes to OnRetryClick.
void GamePlayManager::OnButtonClick(const std::string& name) {
    // While the tour's closing page is up, clicks are dropped here in every phase. The page's own
    // button, tutorialContinue, is read by LevelEnabler::OnButtonClick, which clears this flag
    // through ContinueLevelAfterTutorial.
    if (isTutorialCompletePopUpShow) return;
    const bool noInstruction = !IsInstructionAvlaiable;
    const I lesson = GlobalVariables::mInsState;
    CatchTrainHandler* doors = CatchTrainHandler::Instance();
    TrainMovementScript* train = TrainMovementScript::Instance();

    switch (GlobalVariables::mGameState) {
        case S::StartStation:
            if (name == "DoorOpen") {
                OwnSound(doors ? doors->openButton() : nullptr);
                if (train) train->OpenDoor();
                OnStationCatchTrain();
                SetToVisibleLayer(_HUDUI);
                DoorSequence(3, false, S::StartStation);
            } else if (name == "DoorClose") {
                OwnSound(doors ? doors->closeButton() : nullptr);
                if (train) train->CloseDoor();
                DoorSequence(1, true, S::StartStation);
            }
            return;
        case S::MiddleStation:
            if (name == "DoorOpen") {
                Click();
                if (train) train->OpenDoor();
                OnStationReached();
                DoorSequence(3, false, S::MiddleStation);
            } else if (name == "DoorClose") {
                Click();
                if (train) train->CloseDoor();
                DoorSequence(1, true, S::MiddleStation);
            }
            return;
        case S::LastStation:
            if (name == "DoorOpen") {
                Click();
                if (train) train->OpenDoor();
                OnStationLeaveTrain();
                DoorSequence(3, true, S::LastStation);
            }
            return;
        case S::GamePlay:
            if (name == "CameraButton") {
                // During the tour the button works only in its own lesson. The first press moves
                // the lesson on to TimeForLevels, so a quick second press is refused here.
                if (!noInstruction && lesson != I::CameraButton) return;
                Click();
                if (!noInstruction) TutorialCameraStep();
                OnChangeCameraButtonClick();
            } else if (name == "Horn") {
                if (noInstruction || lesson == I::Horn) OnHornClick();
            } else if (name == "InsOkButton") {
                Click();
                I next{};
                // Horn ends the tour, so its OK does not go through NextLesson. Once the pop-up
                // flag is up, this table, the accelerator and the direction slider ignore the
                // player until tutorialContinue is pressed. NewTutorialUI stands in when
                // _TutorialComplete was not set.
                if (lesson == I::Horn) {
                    StartTimer(true);
                    isTutorialCompletePopUpShow = true;
                    PrefKeys::TutorialComplete.Set(1);
                    ChangeInstructionState(I::NoInstruction);
                    ShowPage(_TutorialComplete ? _TutorialComplete : NewTutorialUI, true, true);
                } else if (NextLesson(lesson, next)) {
                    ChangeInstructionState(next);
                }
            } else if (name == "PauseButton") {
                // Pausing writes _ExitState and the phase, which SetInstructionVisibleOnTrigger
                // may still be waiting to use, so an instruction has to be finished first.
                if (!noInstruction) return;
                EnablePausePopUp();
                Click();
            } else if (name == "Light") {
                if (!noInstruction) return;
                OnLightClick();
                Click();
            } else if (name == "ReverseBtn") {
                if (!noInstruction) return;
                Click();
                // The train is stopped and held by a drag of 1000 first, then TakeReverseDirection
                // drops the drag and backs up from standstill. In the other order the drag would
                // stay on and hold the reversing train.
                StopTrainImediatly();
                TakeReverseDirection();
            } else if (name == "freetime") {
                const LevelEconomy* economy = LevelEconomy::Instance();
                const int extra = economy ? economy->freeTimeSeconds : 0;
                AdDirectorHooks::Current().ShowRewardVideoWithCallback(
                    extra, RewardType::Resume, [extra](bool watched) {
                        // The level is looked up again instead of captured, because the answer may
                        // come after this level has gone. An unwatched video changes nothing and
                        // leaves the pop-up open.
                        GamePlayManager* level = GamePlayManager::Instance();
                        if (!watched || !level) return;
                        // The timer is given the whole level time plus the bonus, not the time
                        // left plus the bonus: with _LevelSec 120 and 30 extra seconds it gets
                        // 150. Without level data it gets just the 30.
                        LevelInfo* info =
                            level->_scrLevelData ? level->_scrLevelData->levelInfo() : nullptr;
                        if (GameTimerHandler* timer = GameTimerHandler::Instance())
                            timer->UpdateTime((info ? info->_LevelSec : 0) + extra);
                        if (level->freetimepopup) level->freetimepopup->SetActive(false);
                    });
            } else if (name == "closetime") {
                if (freetimepopup) freetimepopup->SetActive(false);
            }
            return;
        case S::LevelComplete:
            if (name == "NextLevel") {
                // Leaving for the next level waits for the hook to call back, while the click
                // sound is asked for straight away.
                AdDirectorHooks::Current().CheckLevelCompleteOffers(
                    GlobalVariables::iCurrentLevel, [] {
                        if (GamePlayManager* level = GamePlayManager::Instance()) {
                            // Reported for the level played: leaving may already name
                            // the next one.
                            RunPage(PageType::LC);
                            level->OnNextLevelClick();
                        }
                    });
                Click();
            } else if (name == "Retry" || name == "Home") {
                if (name == "Retry")
                    OnRetryClick();
                else
                    OnHomeClick();
                RunPage(PageType::LC);
                Click();
            } else if (name == "Share" || name == "Fshare") {
                Click();
                if (!AdDirectorHooks::Current().ShowSharePopUp()) OnSharePopUp();
            } else if (name == "RewardVideo") {
                Click();
                const LevelEconomy* economy = LevelEconomy::Instance();
                const int coins = economy ? economy->rewardVideoCoins : 0;
                AdDirectorHooks::Current().ShowRewardVideoWithCallback(
                    coins, RewardType::Coins, [coins](bool watched) {
                        if (!watched) return;
                        if (GamePlayManager* level = GamePlayManager::Instance())
                            level->setRewardTxt(coins);
                    });
            } else if (name == "MoreGames") {
                if (noInstruction) AdDirectorHooks::Current().OpenMoreGames();
            }
            return;
        case S::LevelFailed:
            // Retry and Home are tested before the instruction check, so the player can leave the
            // failed page even while an instruction is still marked as showing. The names below
            // that check are ignored then.
            if (name == "Retry") {
                Click();
                RunPage(PageType::LF);
                OnRetryClick();
            } else if (name == "Home") {
                OnHomeClick();
                Click();
                RunPage(PageType::LF);
            } else if (!noInstruction) {
                return;
            } else if (name == "MoreGames") {
                AdDirectorHooks::Current().OpenMoreGames();
            } else if (name == "ReverseBtn") {
                Click();
            } else if (name == "CloseCrash") {
                // Giving up after a first crash is the final failure.
                GlobalVariables::mGameState = S::LevelFailed;
                OnLevelFailed();
            } else if (name == "watchncontinue") {
                // The number is copied because continueOffer_ may have changed by the time the
                // two-second timer or the video's answer arrives; both then name the offer the
                // player took. Zero means no offer is open.
                const int offer = continueOffer_;
                if (offer == 0) return;
                // The player took the offer: the ring stops, the train backs up in 2 s.
                prelvlfailactive = false;
                Invoke("WatchedContinue", 2, [this, offer] { ContinueOffer(offer); });
                AdDirectorHooks::Current().ShowRewardVideoWithCallback(
                    0, RewardType::Resume, [offer](bool watched) {
                        if (!watched) return;
                        if (GamePlayManager* level = GamePlayManager::Instance())
                            level->ContinueOffer(offer);
                    });
            }
            return;
        case S::Pause:
            if (name == "Resume") {
                Click();
                ClosePausePopUp();
            } else if (name == "Retry") {
                // Leaving from the pause page is the level's one failure: paid once, the clock
                // stopped, the failed page opened by it (no second chance is offered).
                Click();
                // Pausing left the time scale at 0 and this way out does not pass through
                // ClosePausePopUp, so time is restarted here. gaveUp_ and the phase are set before
                // OnLevelFailed so that it finds them already in place.
                world().time().timeScale = 1;
                ShowPage(_Pause, false, true);
                gaveUp_ = true;
                GlobalVariables::mGameState = S::LevelFailed;
                OnLevelFailed();
            } else if (name == "Sound") {
                Click();
                ToggleSound(*this);
            } else if (name == "Home") {
                Click();
                OnHomeClick();
            } else if (name == "MoreGames") {
                Click();
                AdDirectorHooks::Current().OpenMoreGames();
            }
            return;
        case S::Instruction:
            // Time stands still in this phase, so any other name leaves the level frozen; pause,
            // camera and horn get no answer.
            if (EndsInstruction(name)) AcknowledgeInstruction(*this);
            return;
        case S::Share:
            // "Back" is the back key's name for the same close.
            if (name == "Share" || name == "Cancel" || name == "Back") {
                Click();
                if (name == "Share") AdDirectorHooks::Current().ShareLink();
                OnShareCancelClick();
            }
            return;
        case S::Rate:
            if (name == "Rate") {
                Click();
                OnRateClick();
            } else if (name == "Cancel") {
                Click();
                OnCancelRateClick();
            } else if (name == "Later") {
                Click();
                OnLaterClick();
            }
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------- LevelEnabler

void LevelEnabler::Describe(engine::Fields<LevelEnabler>& f) {
    // The names listed here decide which clicks this component takes over from the level
    // controller. With an empty list it takes none.
    f("_buttons", &LevelEnabler::_buttons);
}

void LevelEnabler::Awake() {
    mee = this;
    // The direction is shared, not kept per level: a level left while backing up would leave it at
    // -1 and the next one would start in reverse.
    TrainDirection = 1;
    ReverseDone = false;
    SharedDone = false;
    GlobalVariables::mCurrentScene = eCURRENT_SCENE::GamePlay;
    if (auto* ui = world().Get<engine::UISystem>())
        listener_ = ui->onButtonClicked.Add([this](const std::string& name) {
            if (Hears(name)) OnButtonClick(name);
        });
}

void LevelEnabler::OnDestroy() {
    // The listener holds this component's address, so it has to be removed before the component
    // goes, or the next click would call into a destroyed object. The UI system is looked up again
    // because it may already be gone.
    if (listener_)
        if (auto* ui = world().Get<engine::UISystem>()) ui->onButtonClicked.Remove(listener_);
    listener_ = 0;
    // Cleared only while it still points here: if another enabler woke before this one was
    // destroyed, its pointer must stay.
    if (mee == this) mee = nullptr;
}

bool LevelEnabler::Hears(const std::string& name) const {
    for (const std::string& own : _buttons)
        if (own == name) return true;
    return false;
}

void LevelEnabler::AutoShare() {
    if (GamePlayManager* level = GamePlayManager::Instance()) level->OnShareCancelClick();
}

// A shorter table than the controller's: it has no station phases, page reports or reward videos,
// and Retry on the pause page goes straight to OnRetryClick without counting as a failure. Adding
// a name to _buttons therefore changes what the button does, not just who answers it.
void LevelEnabler::OnButtonClick(const std::string& name) {
    GamePlayManager* level = GamePlayManager::Instance();
    if (!level) return;
    const bool noInstruction = !level->IsInstructionAvlaiable;
    const I lesson = GlobalVariables::mInsState;
    const S phase = GlobalVariables::mGameState;

    // With the closing page up, tutorialContinue is the one name let through. The controller's
    // table drops clicks meanwhile, so this name has to be in _buttons for the button to end the
    // tour.
    if (phase == S::GamePlay && level->isTutorialCompletePopUpShow) {
        if (name != "tutorialContinue") return;
        if (GameTimerHandler* timer = GameTimerHandler::Instance()) timer->isTimmerUpdate = true;
        if (level->NewTutorialUI)
            if (auto* canvas = level->NewTutorialUI->GetComponent<engine::Canvas>())
                canvas->SetEnabled(false);
        Click();
        level->ContinueLevelAfterTutorial();
        return;
    }
    switch (phase) {
        case S::GamePlay:
            if (name == "CameraButton") {
                if (!noInstruction && lesson != I::CameraButton) return;
                Click();
                if (!noInstruction) level->TutorialCameraStep();
                level->OnChangeCameraButtonClick();
            } else if (name == "Horn") {
                if (noInstruction || lesson == I::Horn) level->OnHornClick();
            } else if (name == "InsOkButton") {
                Click();
                I next{};
                if (NextLesson(lesson, next)) level->ChangeInstructionState(next);
            } else if (name == "PauseButton") {
                if (!noInstruction) return;
                level->EnablePausePopUp();
                Click();
            }
            return;
        case S::LevelComplete:
            if (name == "NextLevel" || name == "Retry" || name == "Home") {
                if (name == "NextLevel")
                    level->OnNextLevelClick();
                else if (name == "Retry")
                    level->OnRetryClick();
                else
                    level->OnHomeClick();
                Click();
            } else if (name == "MoreGames") {
                Click();
            } else if (name == "Share") {
                Click();
                level->OnShareCancelClick();
            }
            return;
        case S::LevelFailed:
            if (name == "Retry") {
                Click();
                level->OnRetryClick();
            } else if (name == "Home") {
                level->OnHomeClick();
                Click();
            } else if (name == "MoreGames") {
                Click();
            }
            return;
        case S::Pause:
            if (name == "Resume") {
                Click();
                level->ClosePausePopUp();
            } else if (name == "Retry") {
                Click();
                level->OnRetryClick();
            } else if (name == "Sound") {
                Click();
                ToggleSound(*level);
            } else if (name == "Home") {
                Click();
                level->OnHomeClick();
            } else if (name == "MoreGames") {
                Click();
            }
            return;
        case S::Instruction:
            if (EndsInstruction(name)) AcknowledgeInstruction(*level);
            return;
        case S::Share:
            // Both names just close the page here; the link is shared only by the controller's
            // table.
            if (name == "Share" || name == "Cancel") {
                Click();
                level->OnShareCancelClick();
            }
            return;
        case S::Rate:
            if (name == "Rate") {
                Click();
                level->OnRateClick();
            } else if (name == "Cancel") {
                Click();
                level->OnCancelRateClick();
            } else if (name == "Later") {
                Click();
                level->OnLaterClick();
            }
            return;
        default:
            return;
    }
}

// ---------------------------------------------------------------- ClickEventManager

void ClickEventManager::CheckGUIClick(const std::string& name, engine::GameObject* button) {
    (void)button;
    // The text is looked for anywhere in the name, so a longer name that contains MoreGames is
    // dropped as well.
    if (name.empty() || name.find("MoreGames") != std::string::npos) return;
    switch (GlobalVariables::mCurrentScene) {
        case eCURRENT_SCENE::LevelSelection:
            if (levelSelectionDispatcher) levelSelectionDispatcher(name);
            return;
        case eCURRENT_SCENE::GamePlay:
            if (GamePlayManager* level = GamePlayManager::Instance()) level->OnButtonClick(name);
            return;
        default:
            return;
    }
}

void ClickEventManager::Awake() {
    if (auto* ui = world().Get<engine::UISystem>())
        listener_ = ui->onButtonClicked.Add([this](const std::string& name) {
            // LevelEnabler listens to the same event, so a name it hears is skipped here. Without
            // this test one click would run both tables: a single CameraButton press would move
            // the view from 0 to 2 instead of 1.
            if (LevelEnabler::mee && LevelEnabler::mee->Hears(name)) return;
            CheckGUIClick(name, world().FindIncludingInactive(name));
        });
}

void ClickEventManager::OnDestroy() {
    // A zero listener_ means Awake found no UI system and nothing was added. Otherwise the
    // callback captures this and must not outlive it.
    if (listener_)
        if (auto* ui = world().Get<engine::UISystem>()) ui->onButtonClicked.Remove(listener_);
    listener_ = 0;
}
