// Stations of a career level: the first station's doors and boarding, the stop at every
// later station (passengers off and on, the timer held), and the departure or the end.
#include <limits>

#include "core/game_manager.h"
#include "core/global_variables.h"
#include "level/catch_train_handler.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "platform/log.h"
#include "platform/path_mover.h"
#include "platform/physics/collider.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "presentation/character_anim_selector.h"
#include "sound/sound_controller.h"
#include "train/train_movement_script.h"

// Runs a station stop as a chain of timed steps shared between the button handler and the level
// manager. The manager's methods open the train's doors, send figures walking to or from door
// points with path tweens, and leave the rest to DoorSequence, whose delayed callback either
// starts play or calls CheckForLevelComplete. That method reads the remaining stop count, which
// OnStationStopLevelBase has already lowered, and either sends the train on or ends the level. The
// station index moves on only in GoAgain, after the current station's objects have been hidden by
// that same index.
ENGINE_REGISTER_COMPONENT(CatchTrainHandler, "CatchTrainHandler");
ENGINE_REGISTER_COMPONENT(AttachToObject, "AttachToObject");

namespace {

constexpr float kNoDoorPoint = 1000;      // a door point this far or farther is never walked to
constexpr float kSecondsPerMetre = 0.5f;  // walking pace of the passengers
// Counted with the walking pace against kBoardedAfter: a 4 m walk takes 2 s and ends 2.1 s after
// the call, inside the 3 s. A walk longer than 5.8 m is still running when the figure is hidden.
constexpr float kBoardingDelay = 0.1f;
constexpr float kBoardedAfter = 3;  // boarding figures are hidden this long after the call

const engine::Color kGreen{0, 1, 0, 1};

// Gives null for a figure without a selector; callers then skip the pose but still move the
// figure.
CharacterAnimSelector* SelectorOf(engine::GameObject& figure) {
    return figure.GetComponentInChildren<CharacterAnimSelector>(true);
}

// A figure that reached its point stops its walking pose and stands.
void StandStill(engine::GameObject& figure) {
    engine::Log().info("OnTargetComplete");
    if (CharacterAnimSelector* pose = SelectorOf(figure)) {
        pose->SetAllStateFalse();
        pose->idle = true;
        pose->_changeState = true;
    }
}

// Duration comes from the straight distance at the moment of the call, so every figure keeps the
// same pace: 6 m takes 3 s. The delay is added on top of that.
void WalkTo(engine::GameObject& figure, const engine::Vec3& to, float delay) {
    const float distance = glm::length(to - figure.transform().position());
    // The callback runs after this function has returned, so it keeps its own pointer and asks
    // whether the figure has been destroyed in the meantime before posing it.
    engine::GameObject* walker = &figure;
    engine::TweenSystem::Of(figure.world())
        .MovePath(figure.transform(), {to}, distance * kSecondsPerMetre)
        .SetDelay(delay)
        .SetEase(engine::Ease::Linear)
        .SetOrientToPath()
        .OnComplete([walker] {
            if (!walker->destroyed()) StandStill(*walker);
        });
}

// Depth-first search by exact name: a child's whole subtree is searched before its next sibling,
// and the first match wins. The root's own name is not tested, and null means no descendant has
// the name.
engine::Transform* FindPart(engine::Transform& root, const std::string& name) {
    for (int i = 0; i < root.childCount(); ++i) {
        engine::Transform* child = root.GetChild(i);
        if (child->gameObject().name() == name) return child;
        if (engine::Transform* deeper = FindPart(*child, name)) return deeper;
    }
    return nullptr;
}

int gBoardings = 0;  // names the timed hides of boarding figures apart

}  // namespace

// ---------------------------------------------------------------- CatchTrainHandler

void CatchTrainHandler::Describe(engine::Fields<CatchTrainHandler>& f) {
    f("btnDoor", &CatchTrainHandler::btnDoor)("boardOnStart", &CatchTrainHandler::boardOnStart);
}

// Slot 0 is the open button and slot 1 the close button. Entries already set are kept and only
// empty slots are looked up by name, inactive objects included, because a button may be hidden at
// that moment.
void CatchTrainHandler::Awake() {
    MakeInstance();
    const char* names[2] = {"DoorOpen", "DoorClose"};
    btnDoor.resize(2, nullptr);
    for (std::size_t i = 0; i < 2; ++i)
        if (!btnDoor[i]) btnDoor[i] = world().FindIncludingInactive(names[i]);
}

void CatchTrainHandler::Start() {
    // The close button comes up once the passengers have had time to board.
    if (engine::GameObject* close = closeButton()) close->SetActive(false);
    // Without boardOnStart, or without a level manager, nothing below runs and the close button
    // just stays hidden.
    if (!boardOnStart) return;
    GamePlayManager* level = GamePlayManager::Instance();
    if (!level) return;
    if (TrainMovementScript* train = TrainMovementScript::Instance()) train->OpenDoor();
    level->OnStationCatchTrain();
    level->doorclose();
}

// ---------------------------------------------------------------- AttachToObject

void AttachToObject::Describe(engine::Fields<AttachToObject>& f) {
    f("_target", &AttachToObject::_target)("targetName", &AttachToObject::targetName)(
        "playerTrain", &AttachToObject::playerTrain)("part", &AttachToObject::part);
}

// Both attach paths end here, so attached_ is set whichever of them found the parent.
void AttachToObject::AttachUnder(engine::Transform& parent) {
    transform().SetParent(&parent, false);
    attached_ = true;
}

void AttachToObject::Awake() {
    // The player's train is looked up in Start instead. For other targets an explicit _target wins
    // over targetName.
    if (playerTrain) return;
    engine::GameObject* target = _target;
    if (!target && !targetName.empty()) target = world().FindIncludingInactive(targetName);
    if (target)
        AttachUnder(target->transform());
    else
        engine::Log().warn("{}: nothing to attach to", gameObject().path());
}

void AttachToObject::Start() {
    if (!playerTrain || attached_) return;
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (!train) return;
    engine::Transform* parent = &train->transform();
    // An empty part attaches to the train's root. A named part that is not found leaves parent
    // null, and the object stays where it was.
    if (!part.empty()) parent = FindPart(*parent, part);
    if (parent) AttachUnder(*parent);
}

// ---------------------------------------------------------------- door sequence

void GamePlayManager::DoorSequence(float wait, bool finish, eGAME_STATE phase) {
    CatchTrainHandler* doors = CatchTrainHandler::Instance();
    if (doors && doors->openButton()) doors->openButton()->SetActive(false);
    // A newer sequence replaces one still waiting.
    const int serial = ++doorSerial_;
    // Each sequence has its own timer name and captures its serial by value. If sequence 4 is
    // waiting when sequence 5 starts, the callback of 4 finds doorSerial_ at 5 and returns before
    // touching buttons or game state.
    Invoke("DoorSequence" + std::to_string(serial), wait, [this, finish, phase, serial] {
        if (serial != doorSerial_) return;
        if (CatchTrainHandler* d = CatchTrainHandler::Instance())
            if (engine::GameObject* close = d->closeButton()) close->SetActive(!finish);
        // With finish false the sequence only brings up the close button; with finish true that
        // button is kept hidden and the phase picks what follows.
        if (!finish) return;
        if (phase == eGAME_STATE::StartStation) {
            StartGamePlayAfterInitialCameraPos();
            SetToInVisibleLayer(_CatchTrainUI);
            // The mode is set before the retarget callback is called, so whoever listens reads the
            // new mode.
            GlobalVariables::mCameraMode = e_CAMERA_MODE::FreeHandView;
            if (onCameraRetarget) onCameraRetarget();
        } else if (phase == eGAME_STATE::MiddleStation || phase == eGAME_STATE::LastStation) {
            // Middle and last stations share this branch because CheckForLevelComplete decides
            // from the remaining stop count, not from the phase passed in.
            CheckForLevelComplete();
        }
    });
}

void GamePlayManager::doorclose() {
    if (TrainMovementScript* train = TrainMovementScript::Instance()) train->CloseDoor();
    DoorSequence(1, true, eGAME_STATE::StartStation);
}

// ---------------------------------------------------------------- passengers

void GamePlayManager::StartBoardingWalk(const std::vector<engine::GameObject*>& figures,
                                        const std::vector<bool>& leftSide, bool stopPathMovers) {
    // leftSide runs parallel to figures and is indexed without a bounds check, so it needs at
    // least as many entries. Without a train nobody walks, but the figures are still hidden later.
    TrainMovementScript* train = TrainMovementScript::Instance();
    for (std::size_t i = 0; i < figures.size(); ++i) {
        engine::GameObject* figure = figures[i];
        if (!figure || !train) continue;
        const auto& points = leftSide[i] ? train->_LeftSideDoorPoints : train->_RightSideDoorPoints;
        const engine::Vec3 at = figure->transform().position();
        // Starting at the limit and comparing with a strict less-than means a point exactly 1000 m
        // away is not chosen. If two points are equally near, the earlier one in the list is kept.
        float best = kNoDoorPoint;
        engine::GameObject* nearest = nullptr;
        for (engine::GameObject* point : points) {
            if (!point) continue;
            const float d = glm::length(point->transform().position() - at);
            if (d < best) {
                best = d;
                nearest = point;
            }
        }
        if (!nearest) continue;
        // A mover still running would go on driving the same transform as the walk tween, so it is
        // stopped before WalkTo.
        if (stopPathMovers)
            if (auto* mover = figure->GetComponent<engine::PathMover>()) mover->Stop();
        if (CharacterAnimSelector* pose = SelectorOf(*figure)) {
            pose->SetAllStateFalse();
            pose->walk = true;
            pose->NormalWalk = true;
            pose->_changeState = true;
        }
        WalkTo(*figure, nearest->transform().position(), kBoardingDelay);
    }
    if (GameManager* store = GameManager::Instance()) store->isCharaterAnimationEnable = false;
    // Whoever walked is aboard by then; whoever could not reach a door is gone too.
    std::vector<engine::GameObject*> boarded = figures;
    Invoke("HideBoarded" + std::to_string(++gBoardings), kBoardedAfter, [this, boarded] {
        for (engine::GameObject* figure : boarded) {
            if (!figure || figure->destroyed()) continue;
            // Walks still in progress are cancelled before the figure is switched off, so no tween
            // keeps moving a hidden figure.
            engine::TweenSystem::Of(world()).CancelAll(*figure);
            figure->SetActive(false);
        }
    });
}

void GamePlayManager::OnStationCatchTrain() {
    LevelManager* manager = LevelManager::Instance();
    if (!manager) return;
    std::vector<engine::GameObject*> figures;
    std::vector<bool> sides;
    for (const StationCharacter& c : manager->_characterInStation) {
        // Both lists grow together, including for null characters, so that index i means the same
        // person in each; StartBoardingWalk skips the nulls.
        figures.push_back(c._Character);
        sides.push_back(c.isStationObjectOnLeftSide);
    }
    StartBoardingWalk(figures, sides, true);
}

void GamePlayManager::OnStationReached() {
    LevelManager* manager = LevelManager::Instance();
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (!manager || !train) return;
    // The index can run past the list once GoAgain has counted beyond the last described station;
    // nobody boards there.
    if (_iCurrentStationIndex < 0 ||
        _iCurrentStationIndex >= static_cast<int>(manager->_stationCharacterInfo.size()))
        return;
    const auto& points =
        mb_IsStationLeftSide ? train->_LeftSideDoorPoints : train->_RightSideDoorPoints;
    const auto& station =
        manager->_stationCharacterInfo[static_cast<std::size_t>(_iCurrentStationIndex)];
    if (points.empty() || station._characterInStation.empty()) return;
    std::vector<engine::GameObject*> figures;
    for (const CharacterInfo& c : station._characterInStation) figures.push_back(c._Character);
    // Everyone at a later station waits on the platform side, so one side value is repeated for
    // each figure.
    StartBoardingWalk(figures, std::vector<bool>(figures.size(), mb_IsStationLeftSide), false);
}

void GamePlayManager::OnStationLeaveTrain() {
    engine::Log().info("OnStationLeaveTrain");
    // Stopped ahead of the checks below, so the clock is held even when there is no manager or
    // train.
    StartTimer(false);
    LevelManager* manager = LevelManager::Instance();
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (!manager || !train) return;
    for (std::size_t i = 0; i < manager->_Characters.size(); ++i) {
        const LeaveCharacters& entry = manager->_Characters[i];
        // Only the platform side: a passenger on the other side would step onto the line.
        if (entry.isLeftSide != mb_IsStationLeftSide) continue;
        const auto& points =
            entry.isLeftSide ? train->_LeftSideDoorPoints : train->_RightSideDoorPoints;
        // The door point is chosen by the entry's place in the whole list, not among its own side.
        // With entries left, right, left at a left platform, entries 0 and 2 use left points 0 and
        // 2. An entry without a matching point is skipped.
        if (i >= points.size() || !points[i] || !entry._Character) continue;
        const engine::Transform& door = points[i]->transform();
        // A copy gets off and the listed character stays untouched, so the same list can serve
        // again at the next stop.
        engine::GameObject& copy =
            world().Instantiate(*entry._Character, door.position(), door.rotation());
        copy.SetActive(true);
        if (!entry._EndPoint) continue;
        const engine::Vec3 end = entry._EndPoint->transform().position();
        // A passenger with an end point this far away, or with none, stays standing at the door.
        if (glm::length(end - copy.transform().position()) >= kNoDoorPoint) continue;
        if (CharacterAnimSelector* pose = SelectorOf(copy)) {
            pose->walk = true;
            pose->NormalWalk = true;
            pose->_changeState = true;
        }
        WalkTo(copy, end, 0);
    }
}

// ---------------------------------------------------------------- the stop

void GamePlayManager::OnStationStopLevelBase() {
    // Saved before the station view is chosen, since CheckForLevelComplete returns to this view on
    // departure.
    cameraOldTag = iCameraCurrentView;
    SetWarningText("Station Reached", kGreen, 0);
    SetCameraBasedOnTag(4);
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (train) train->RequestToRigiDrag(100);
    LevelInfo* info = _scrLevelData ? _scrLevelData->levelInfo() : nullptr;
    int stopsLeft = 0;
    // Lowered once per stop, before the state is chosen: 2 becomes 1 and this is a middle station,
    // 1 becomes 0 and it is the last. Missing level data counts as 0, so the level ends here.
    if (info) stopsLeft = --info->_LevelStop;
    GlobalVariables::mGameState =
        stopsLeft > 0 ? eGAME_STATE::MiddleStation : eGAME_STATE::LastStation;
    SetToInVisibleLayer(_GamePlayUI);
    SetToVisibleLayer(_CatchTrainUI);
    if (train) train->OpenDoor();
    OnStationLeaveTrain();
    // The people waiting here get on while the others get off.
    if (GlobalVariables::mGameState == eGAME_STATE::MiddleStation) OnStationReached();
    DoorSequence(3, true, eGAME_STATE::LastStation);
}

void GamePlayManager::CheckForLevelComplete() {
    // Everything after the stop waits in this callback, so the train, the level data and the stop
    // count are looked up when it runs rather than when it is handed over.
    AdDirectorHooks::Current().ShowRatePopWithCallback(GlobalVariables::iCurrentLevel, [this] {
        TrainMovementScript* train = TrainMovementScript::Instance();
        // Takes back the drag of 100 requested at the stop, whether the train goes on or the level
        // ends.
        if (train) train->RequestToRigiDrag(0);
        LevelInfo* info = _scrLevelData ? _scrLevelData->levelInfo() : nullptr;
        if (info && info->_LevelStop > 0) {
            // The doors opened for the stop close before the train leaves.
            if (train) train->CloseDoor();
            // Must come before GoAgain, which runs a second later and moves the index to the next
            // station.
            RequestToHideStationObject(_iCurrentStationIndex);
            SetCameraBasedOnTag(cameraOldTag);
            SetToVisibleLayer(_GamePlayUI);
            SetToInVisibleLayer(_CatchTrainUI);
            StartTimer(true);
            GlobalVariables::mGameState = eGAME_STATE::GamePlay;
            Invoke("GoAgain", 1, [this] { GoAgain(); });
            return;
        }
        if (SoundController* sound = SoundController::Instance()) sound->PlayLevelComplete();
        OnLevelCompleted();
    });
}

void GamePlayManager::RequestToHideStationObject(int stationIndex) {
    LevelManager* manager = LevelManager::Instance();
    if (!manager || stationIndex < 0 ||
        stationIndex >= static_cast<int>(manager->_stationCharacterInfo.size()))
        return;
    const StationCharacterInfo& station =
        manager->_stationCharacterInfo[static_cast<std::size_t>(stationIndex)];
    // Only the colliders are disabled, so the trigger object itself stays active but no longer
    // reacts to the train. Each of the three objects is optional.
    if (station._StationTrigger)
        for (engine::Collider* c : station._StationTrigger->GetComponents<engine::Collider>())
            c->SetEnabled(false);
    if (station._StationStopPoint) station._StationStopPoint->SetActive(false);
    if (station._StationRoadBlocker) station._StationRoadBlocker->SetActive(false);
}

void GamePlayManager::GoAgain() {
    ++_iCurrentStationIndex;
    SetWarningText("Go Ahead for Next Station", engine::Color::White(), 3);
    engine::Log().info("GoAgain");
}

void GamePlayManager::StartTimer(bool run) const {
    if (GameTimerHandler* timer = GameTimerHandler::Instance()) timer->isTimmerUpdate = run;
}
