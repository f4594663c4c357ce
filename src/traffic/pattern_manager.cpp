/*
 * Keeps the track going by reusing a fixed set of pieces. When the train's driver meets a trigger,
 * PatternController asks PatternManager for the next piece; the manager picks it in turn or at
 * random, moves it to the head of the piece before it, and has ResetPiece restore its junctions,
 * crossings, trains, station and figures. The manager's Start has to run before that, since it
 * parks the spare pieces and sets the ids from which the choice is made. A piece's trigger is
 * switched on when the piece is placed.
 */
#include "traffic/pattern_manager.h"

#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/random.h"
#include "platform/render/environment.h"
#include "platform/world.h"
#include "traffic/computer_traffic.h"
#include "traffic/crossing_barrier.h"
#include "traffic/train_signal_handler.h"
#include "train/track_change_handler.h"
#include "train/train_level.h"

ENGINE_REGISTER_COMPONENT(PatternScript, "PatternScript");
ENGINE_REGISTER_COMPONENT(PatternManager, "PatternManager");
ENGINE_REGISTER_COMPONENT(PatternController, "PatternController");

namespace {

void Activate(engine::GameObject* object) {
    if (object) object->SetActive(true);
}

void EnableVolumes(engine::GameObject* object, bool on) {
    if (!object) return;
    for (engine::Collider* c : object->GetComponents<engine::Collider>()) c->SetEnabled(on);
}

}  // namespace

// ---------------------------------------------------------------- one piece

void PatternScript::Describe(engine::Fields<PatternScript>& f) {
    f("head", &PatternScript::head)("tail", &PatternScript::tail)(
        "nextPatternGenerate", &PatternScript::nextPatternGenerate)(
        "_scrTrackChange", &PatternScript::_scrTrackChange)("_AIWayPointMovement",
                                                            &PatternScript::_AIWayPointMovement)(
        "_AISignalHandler", &PatternScript::_AISignalHandler)("_CrowdCrossingInfo",
                                                              &PatternScript::_CrowdCrossingInfo)(
        "_RoadCrossingInfo", &PatternScript::_RoadCrossingInfo)(
        "_stationInfo", &PatternScript::_stationInfo)("_characterInfo",
                                                      &PatternScript::_characterInfo);
}

void PatternScript::Start() {
    // Recorded once, so a later call cannot take a moved figure's place for its initial one.
    if (recorded_) return;
    recorded_ = true;
    // Local positions stay right when the whole piece is moved along the chain.
    for (CharacterInfo& c : _characterInfo)
        if (c._Character) c._InitialPosition = c._Character->transform().localPosition();
}

void PatternScript::EnableNextTrigger(bool on) {
    if (!nextPatternGenerate) return;
    // Active even when the argument is false, because PatternController switches only colliders
    // off, and the colliders decide whether the trigger fires.
    nextPatternGenerate->SetActive(true);
    EnableVolumes(nextPatternGenerate, on);
}

void PatternScript::ResetPiece() {
    for (TrackInfo& junction : _scrTrackChange) {
        if (junction.trackChanger)
            if (auto* handler = junction.trackChanger->GetComponent<TrackChangeHandler>())
                handler->OnResetChangeTrack();
        Activate(junction.startCollider);
    }
    for (CrowdCrossingInfo& crossing : _CrowdCrossingInfo) Activate(crossing.hornCollider);
    for (RoadCrossingInfo& crossing : _RoadCrossingInfo) {
        Activate(crossing.hornCollider);
        if (crossing.onTrigger)
            if (auto* barrier = crossing.onTrigger->GetComponent<OnTriggerFunctionalities>())
                barrier->OnHornReset();
    }
    // The trains take the present position of their first waypoint, so a piece has to be in its
    // new place before it is reset.
    for (AIWayPointMovement* train : _AIWayPointMovement)
        if (train) train->OnRequestToSetInitialPosition();
    for (TrainSignalHandler* signal : _AISignalHandler)
        if (signal) signal->AITrainSignalReset();
    EnableVolumes(_stationInfo._StationTrigger, true);
    Activate(_stationInfo._StationStopPoint);
    Activate(_stationInfo._StationRoadBlocker);
    for (CharacterInfo& c : _characterInfo) {
        if (!c._Character) continue;
        c._Character->transform().SetLocalPosition(c._InitialPosition);
        c._Character->SetActive(true);
    }
}

// ---------------------------------------------------------------- the chain

void PatternManager::Describe(engine::Fields<PatternManager>& f) {
    f("PatternsGeneration", &PatternManager::PatternsGeneration)(
        "Patterns", &PatternManager::Patterns)("skyboxes", &PatternManager::skyboxes)(
        "lights", &PatternManager::lights)("particles", &PatternManager::particles)(
        "randomSeed", &PatternManager::randomSeed);
}

void PatternManager::Awake() {
    MakeInstance();
    // A seed of 0 draws a fresh one; any other value repeats the same sequence of random draws.
    rng_.seed(randomSeed ? randomSeed : engine::DrawSeed());
}

PatternScript* PatternManager::Piece(int id) const {
    return id >= 0 && id < static_cast<int>(Patterns.size())
               ? Patterns[static_cast<std::size_t>(id)]
               : nullptr;
}

void PatternManager::Start() {
    // With five pieces the start is min(2, 4) = 2, and with two it is 1. With none, max(0, -1)
    // gives 0, for which Piece returns null.
    const int count = static_cast<int>(Patterns.size());
    // The chain starts on the third piece; a shorter one starts on its last.
    startPatternID = std::min(2, std::max(0, count - 1));
    ApplyLook(startPatternID);
    for (int i = 0; i < count; ++i)
        if (i != startPatternID)
            if (PatternScript* p = Piece(i)) p->transform().SetPosition({kParkedX, 0, 0});
    // Equal ids make the first random draw exclude just the start piece.
    nextPatternId = previousPatternId = currentPatternId = startPatternID;
    TrainLevel* level = TrainLevel::Current();
    const bool tutorial = level && level->isTutorialMode;
    if (PatternScript* start = Piece(startPatternID)) start->EnableNextTrigger(!tutorial);
}

// Skybox and light i belong to piece i; an index beyond a list switches that whole list off.
void PatternManager::ApplyLook(int piece) {
    for (std::size_t i = 0; i < skyboxes.size(); ++i)
        if (skyboxes[i]) skyboxes[i]->SetEnabled(static_cast<int>(i) == piece);
    for (std::size_t i = 0; i < lights.size(); ++i)
        if (lights[i]) lights[i]->SetActive(static_cast<int>(i) == piece);
}

void PatternManager::PlaceAfter(int piece, int before) {
    PatternScript* next = Piece(piece);
    PatternScript* previous = Piece(before);
    if (!next) return;
    // Without a head to join to, the piece stays where it is, but its trigger is still enabled.
    if (previous && previous->head) next->transform().SetPosition(previous->head->position());
    next->EnableNextTrigger(true);
}

void PatternManager::SetToNextPattern() {
    const int count = static_cast<int>(Patterns.size());
    if (count == 0) return;
    // With five pieces starting from 2, the queue places 3, 4, then 0 and counts a lap.
    // currentPatternId is not moved in this mode.
    if (PatternsGeneration == ePATTERN_GENERATION::Queue) {
        previousPatternId = nextPatternId;
        nextPatternId = nextPatternId + 1;
        if (nextPatternId >= count) {
            nextPatternId = 0;
            ++LapCount;
        }
        PlaceAfter(nextPatternId, previousPatternId);
        OnRequestToResetTrack();
        return;
    }
    // The three ids slide along by one: with current 2 and next 4, previous becomes 2, current 4,
    // and the new next is drawn from 0, 1 and 3 of five. The two in use are excluded because
    // placing a piece moves it.
    const int oldCurrent = currentPatternId;
    const int oldNext = nextPatternId;
    previousPatternId = oldCurrent;
    currentPatternId = oldNext;
    nextPatternId = RequestToGenerateRandomNumber(oldCurrent, oldNext, count);
    randonNum = nextPatternId;
    PlaceAfter(nextPatternId, currentPatternId);
    OnRequestToResetTrack();
    RequestToEnableEffect(currentPatternId, false);
}

int PatternManager::Draw(int below) {
    return std::uniform_int_distribution<int>(0, below - 1)(rng_);
}

int PatternManager::RequestToGenerateRandomNumber(int previous, int current, int size) {
    if (size <= 0) return 0;
    if (size < 3) {
        // No piece differs from both; take the next in turn rather than draw for ever.
        engine::Log().error("a random track chain needs three pieces or more, it has {}", size);
        return (current + 1) % size;
    }
    int n = Draw(size);
    while (n == previous || n == current) n = Draw(size);
    return n;
}

void PatternManager::OnRequestToResetTrack() {
    if (PatternScript* next = Piece(nextPatternId)) next->ResetPiece();
}

void PatternManager::RequestToEnableEffect(int currentPattern, bool isTunnelEnter) {
    for (engine::GameObject* p : particles)
        if (p) p->SetActive(false);
    if (isTunnelEnter) return;
    // Draws run from 0 to 99, so an effect shows for 51 to 99, 49 times in 100.
    if (Draw(100) <= 50) return;
    int effect = -1;
    if (currentPattern == 2) effect = 0;
    if (currentPattern == 0 || currentPattern == 1 || currentPattern == 3) effect = 1;
    if (effect >= 0 && effect < static_cast<int>(particles.size()) && particles[effect])
        particles[static_cast<std::size_t>(effect)]->SetActive(true);
}

// ---------------------------------------------------------------- next-piece trigger

void PatternController::OnTriggerEnter(engine::Collider& other) {
    // Other colliders crossing the zone must not extend the chain.
    if (!other.CompareTag("TrainDriver")) return;
    if (PatternManager* chain = PatternManager::Instance()) chain->SetToNextPattern();
    // Off after one hit, so one pass asks for one next piece.
    for (engine::Collider* c : gameObject().GetComponents<engine::Collider>()) c->SetEnabled(false);
}
