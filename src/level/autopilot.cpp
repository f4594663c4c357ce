#include "level/autopilot.h"

#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "level/trigger_zones.h"
#include "platform/log.h"
#include "platform/physics/collider.h"
#include "platform/physics/consist.h"
#include "platform/physics/track.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "traffic/traffic_zone_reactions.h"
#include "traffic/train_signal_handler.h"
#include "train/train_movement_script.h"
#include "tutorial/instruction_handler.h"

ENGINE_REGISTER_COMPONENT(Autopilot, "Autopilot");

namespace {
double WallNow() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::string AutopilotResult::ToJson() const {
    return fmt::format(
        "{{\"level\": {}, \"outcome\": \"{}\", \"stars\": {}, \"coins\": {}, \"points\": {}, "
        "\"game_seconds\": {:.2f}, \"wall_seconds\": {:.3f}{}}}",
        level, outcome, stars, coins, points, gameSeconds, wallSeconds, extra);
}

void Autopilot::Describe(engine::Fields<Autopilot>& f) {
    f("cruiseMargin", &Autopilot::cruiseMargin)(
        "brakeUnitsPerMetre", &Autopilot::brakeUnitsPerMetre)("brakeTail", &Autopilot::brakeTail)(
        "stationCreep", &Autopilot::stationCreep)("pressResultButtons",
                                                  &Autopilot::pressResultButtons)(
        "takeContinueOffer", &Autopilot::takeContinueOffer)("reactionSeconds",
                                                            &Autopilot::reactionSeconds);
}

void Autopilot::Start() {
    startedWall_ = WallNow();
    controls_.emplace(world());
}

void Autopilot::Update() {
    // Real seconds: a lesson stops the game clock while it waits for its button.
    const float dt = world().time().unscaledDeltaTime;
    GamePlayManager* level = GamePlayManager::Instance();
    if (!controls_) return;
    PlayerControls& controls = *controls_;
    // A rating is left for later, also after the drive is over.
    if (GlobalVariables::mGameState == eGAME_STATE::Rate) {
        waited_ += dt;
        if (waited_ >= reactionSeconds && Press("Later")) waited_ = 0;
        return;
    }
    if (finished_) {
        // Then on, as a player would: the next level after a win, another go after a loss.
        if (!pressResultButtons || resultLeft_) return;
        waited_ += dt;
        if (waited_ < reactionSeconds) return;
        resultLeft_ = Press(GlobalVariables::mGameState == eGAME_STATE::LevelComplete ? "NextLevel"
                                                                                      : "Retry");
        return;
    }
    switch (GlobalVariables::mGameState) {
        case eGAME_STATE::StartStation:
            intent_ = "boarding";
            waited_ += dt;
            AtFirstStation();
            return;
        case eGAME_STATE::LevelComplete:
            // Done once the page shows what was earned (the wallet is paid then).
            if (level && level->LC_RewardEarned && level->LC_RewardEarned->text.empty()) return;
            Finish(true);
            return;
        case eGAME_STATE::LevelFailed:
            AfterCrash(dt);
            return;
        case eGAME_STATE::MiddleStation:
        case eGAME_STATE::LastStation:
            if (intent_ != "standing at a station")
                engine::Log().info("autopilot: stands at a station at frame {}",
                                   world().time().frameCount);
            intent_ = "standing at a station";
            controls.HoldBrake(false);
            return;
        case eGAME_STATE::Instruction:
            intent_ = "taking a lesson";
            waited_ += dt;
            FollowLesson();
            return;
        case eGAME_STATE::GamePlay:
            if (level && (level->IsInstructionAvlaiable || level->isTutorialCompletePopUpShow)) {
                intent_ = "taking a lesson";
                waited_ += dt;
                FollowLesson();
                return;
            }
            waited_ = 0;
            if (level && level->isReverse) {
                intent_ = "backing up";
                controls.HoldBrake(false);
                return;
            }
            Drive();
            return;
        default:
            intent_ = "waiting";
            controls.HoldBrake(false);
            return;
    }
}

engine::Button* Autopilot::FindButton(const std::string& name) const {
    for (engine::Button* button : world().FindObjectsOfType<engine::Button>()) {
        if (button->gameObject().name() != name || !button->IsInteractable()) continue;
        // On screen: every canvas above it is drawing.
        bool shown = true;
        for (engine::Transform* t = &button->transform(); t && shown; t = t->parent())
            if (auto* canvas = t->gameObject().GetComponent<engine::Canvas>())
                shown = canvas->enabled();
        if (shown) return button;
    }
    return nullptr;
}

bool Autopilot::CanPress(const std::string& name) const {
    return FindButton(name) != nullptr;
}

bool Autopilot::Press(const std::string& name) {
    engine::Button* button = FindButton(name);
    if (!button) return false;
    engine::Log().info("autopilot: presses {} at frame {}", name, world().time().frameCount);
    return button->Click();
}

void Autopilot::AtFirstStation() {
    // Each door button once: a second press would start its wait again.
    if (waited_ < reactionSeconds) return;
    if (!doorsOpened_ && Press("DoorOpen")) {
        doorsOpened_ = true;
        waited_ = 0;
    } else if (doorsOpened_ && !doorsClosed_ && Press("DoorClose")) {
        doorsClosed_ = true;
    }
}

// The guided tour and the track's hints: do what the instruction panel asks for.
void Autopilot::FollowLesson() {
    GamePlayManager* level = GamePlayManager::Instance();
    if (!level) return;
    const std::string awaited =
        InstructionHandler::AwaitedControl(level->isTutorialCompletePopUpShow);
    if (awaited.empty() || waited_ < reactionSeconds) return;
    if (awaited == "Accelerometer") {
        controls_->SetAccelerator(0.6f);
    } else if (awaited == "BrakeButton" && GlobalVariables::mGameState == eGAME_STATE::GamePlay) {
        controls_->TapBrake();
    } else {
        Press(awaited);  // a hint without an OK button is left with the brake button
    }
    waited_ = 0;
}

void Autopilot::AfterCrash(float dt) {
    GamePlayManager* level = GamePlayManager::Instance();
    controls_->HoldBrake(false);
    if (level && level->continueOffered()) {
        intent_ = "crashed";
        if (!takeContinueOffer || continueTaken_) return;  // the ring runs out
        waited_ += dt;
        if (waited_ >= reactionSeconds && Press("watchncontinue")) {
            continueTaken_ = true;
            waited_ = 0;
        }
        return;
    }
    // The final failure: done once the failed page is up.
    if (level && level->_LevelFailed)
        if (auto* page = level->_LevelFailed->GetComponent<engine::Canvas>())
            if (!page->enabled()) return;
    Finish(false);
}

// Calls `visit(zone, ahead)` for the zones of `kind` beside the line in front of the train (or
// up to `behind` metres behind it), `ahead` in metres along the train's heading.
template <class Visit>
void Autopilot::ForEachZoneAhead(eTRIGGER_STATE kind, float behind, Visit&& visit) const {
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (!train) return;
    const engine::Transform& t = train->transform();
    const engine::Vec3 forward = t.forward();
    const engine::Vec3 position = t.position();
    const int line = LineOfTrain(*train);
    // The zones as the world has them now, by kind (a level sets a zone's kind when it loads),
    // kept until objects change: asked several times a frame.
    if (zonesVersion_ != world().structureVersion()) {
        zones_.clear();
        for (TriggerPropertiesForTrain* zone :
             world().FindObjectsOfType<TriggerPropertiesForTrain>())
            zones_[zone->mTriggerState].push_back(zone);
        zonesVersion_ = world().structureVersion();
    }
    auto of = zones_.find(kind);
    if (of == zones_.end()) return;
    for (TriggerPropertiesForTrain* zone : of->second) {
        if (zone->mTriggerState != kind) continue;
        const engine::Vec3 to = zone->transform().position() - position;
        const float ahead = glm::dot(to, forward);
        if (ahead < -behind || glm::length(to - forward * ahead) > kZoneBeside) continue;
        // Zones of another line (a race's other train, a parallel track) are not ours.
        if (line >= 0 && LineOfZone(*zone, *train) != line) continue;
        visit(*zone, ahead);
    }
}

namespace {

// The first piece of the line `piece` lies on: lines are the track's parts joined to nothing.
int FirstPieceOfLine(const engine::Track& track, int piece) {
    for (int steps = 0; piece >= 0 && steps < track.pieceCount(); ++steps) {
        const std::vector<int>& before = track.piece(piece).prev;
        if (before.empty()) break;
        piece = *std::min_element(before.begin(), before.end());
    }
    return piece;
}

const engine::Track* TrackOf(TrainMovementScript& train) {
    auto* consist = train.GetComponent<engine::RailConsist>();
    return consist && consist->consist() ? &consist->consist()->track() : nullptr;
}

}  // namespace

int Autopilot::LineOfTrain(TrainMovementScript& train) const {
    const engine::Track* track = TrackOf(train);
    if (!track || !train._EngineRigidBody) return -1;
    const engine::TrackLocation at =
        train.GetComponent<engine::RailConsist>()->consist()->LocationOf(train._EngineRigidBody);
    if (at.piece < 0) return -1;
    // Lines do not change while a level runs, as for the zones' lines below.
    const auto key = std::make_pair(track, at.piece);
    auto it = pieceLines_.find(key);
    if (it == pieceLines_.end())
        it = pieceLines_.emplace(key, FirstPieceOfLine(*track, at.piece)).first;
    return it->second;
}

int Autopilot::LineOfZone(const TriggerPropertiesForTrain& zone, TrainMovementScript& train) const {
    auto it = zoneLines_.find(&zone);
    if (it != zoneLines_.end()) return it->second;
    const engine::Track* track = TrackOf(train);
    int line = -1;
    if (track) {
        const engine::TrackLocation at = track->Nearest(zone.transform().position());
        if (at.piece >= 0) line = FirstPieceOfLine(*track, at.piece);
    }
    zoneLines_.emplace(&zone, line);
    return line;
}

// Metres along the train's heading to the middle of the next station zone still enabled.
float Autopilot::DistanceToNextStop(float* zoneHalfLength) const {
    float best = 1e9f;
    ForEachZoneAhead(eTRIGGER_STATE::StationStop, 30,
                     [&](TriggerPropertiesForTrain& zone, float ahead) {
                         auto* box = zone.GetComponent<engine::BoxCollider>();
                         if ((box && !box->enabled()) || ahead >= best)
                             return;  // served already, or further
                         best = ahead;
                         if (zoneHalfLength) *zoneHalfLength = box ? box->size().z * 0.5f : 10;
                     });
    return best;
}

// The lowest speed the limits ahead allow now, so the train is under each new limit when it
// reaches its zone.
float Autopilot::LimitAhead() const {
    float allowed = 1e9f;
    ForEachZoneAhead(
        eTRIGGER_STATE::SpeedLimiter, 0, [&](TriggerPropertiesForTrain& zone, float ahead) {
            if (ahead > 400) return;
            const float limit = static_cast<float>(zone.SpeedLimit);
            allowed = std::min(allowed, limit + std::max(0.0f, ahead - 15) * brakeUnitsPerMetre);
        });
    return allowed;
}

// ---------------------------------------------------------------- signals

// A signal may not be passed while its exit zone is live: stop with the nose short of it.
float Autopilot::DistanceToClosedSignal() const {
    constexpr float kNose = 7;    // m from the train's origin to the engine's nose
    constexpr float kMargin = 6;  // m left before the zone
    float best = 1e9f;
    // A career signal's exit zone is live until its computer train has passed.
    ForEachZoneAhead(eTRIGGER_STATE::TrainSignalAlertExit, 0,
                     [&](TriggerPropertiesForTrain& zone, float ahead) {
                         auto* box = zone.GetComponent<engine::BoxCollider>();
                         if (!box || !box->isActiveAndEnabled()) return;  // cleared
                         best = std::min(best, ahead - box->size().z * 0.5f - kNose - kMargin);
                     });
    return best;
}

// A race signal turns red when the train meets its alert zone and stays red for its race
// time: arrive at it just after, and only stop when that can no longer be done.
bool Autopilot::PaceRaceSignals(float speed, float& allowed) {
    constexpr float kNose = 7;
    bool hold = false;
    const double now = world().time().time;
    ForEachZoneAhead(
        eTRIGGER_STATE::TrainSignalAlertExitMP, 0,
        [&](TriggerPropertiesForTrain& zone, float ahead) {
            auto* box = zone.GetComponent<engine::BoxCollider>();
            TrainSignalHandler* signal = nullptr;
            for (TrainSignalHandler* s : world().FindObjectsOfType<TrainSignalHandler>())
                if (s->_trainAlertExitCollider &&
                    &s->_trainAlertExitCollider->gameObject() == &zone.gameObject())
                    signal = s;
            if (!box || !signal) return;
            const float redFor = signal->multiplayerSignalTime;
            // Not yet met, the signal turns red for redFor once its alert zone is.
            float remaining = redFor + 2;
            if (signal->mCurrentSignal == e_TRAIN_SIGNAL::Red) {
                auto [it, fresh] = redSince_.try_emplace(signal, now);
                remaining = redFor - static_cast<float>(now - it->second);
            } else if (redSince_.count(signal)) {
                return;  // green again
            }
            if (remaining <= 0) return;
            const float toExit = ahead - box->size().z * 0.5f - kNose;
            const float metresPerSecond = std::max(0.0f, toExit) / (remaining + 1.5f);
            allowed = std::min(allowed, metresPerSecond * metresPerSecond / 5);
            if (signal->mCurrentSignal == e_TRAIN_SIGNAL::Red &&
                toExit <= speed / brakeUnitsPerMetre + brakeTail)
                hold = toExit < 12;  // too close to arrive late: stand
        });
    return hold;
}

// Brakes to a stand before a closed signal and holds there; slows the approach to one.
bool Autopilot::HoldAtSignal(float speed, float& allowed) const {
    const float toSignal = DistanceToClosedSignal();
    if (toSignal >= 1e8f) return false;
    if (toSignal <= speed / brakeUnitsPerMetre + brakeTail) return true;
    allowed =
        std::min(allowed, std::max(stationCreep, (toSignal - brakeTail) * brakeUnitsPerMetre));
    return false;
}

// ---------------------------------------------------------------- driving

void Autopilot::Drive() {
    GamePlayManager* level = GamePlayManager::Instance();
    TrainMovementScript* train = TrainMovementScript::Instance();
    if (!level || !train || !level->_gAccelSlider) return;
    PlayerControls& controls = *controls_;
    const float speed = train->m_fTrainSpeed;
    // In a race the limits cost points, the race is won on time: only the race signals hold
    // the train back.
    const bool racing = GlobalVariables::isMultiPlayerMode;
    const float limit = racing ? train->_fMaxSpeedOfTrain
                               : static_cast<float>(train->m_iSpeedLimiterValue) - cruiseMargin;

    // Horns: the horn button held while a horn window is open.
    controls.HoldHorn(level->mb_HornEnabled);

    // Junctions: take the branch the approach offers.
    if (level->mDirectionToChange == eDIRECTION_TO_CHANGE::Right)
        controls.SetDirection(1);
    else if (level->mDirectionToChange == eDIRECTION_TO_CHANGE::Left)
        controls.SetDirection(-1);
    else
        controls.SetDirection(0);

    // Stations: brake so the train comes to rest at the middle of the next stop zone. The
    // brake takes off about brakeUnitsPerMetre speed units per metre, then creeps brakeTail
    // metres before the train stands still.
    float half = 10;
    const float toStop = DistanceToNextStop(&half);
    float allowed = limit;
    bool stop = false;
    if (toStop < 1e8f) {
        const float needed = speed / brakeUnitsPerMetre + brakeTail;
        const bool shortOfZone = toStop > half * 0.8f;
        if (toStop <= needed && toStop > -half && !(speed <= 0 && shortOfZone)) stop = true;
        // Arrive slowly enough to stop inside the zone.
        const float approach = std::max(stationCreep, (toStop - brakeTail) * brakeUnitsPerMetre);
        allowed = std::min(allowed, approach);
    }
    if (!racing) allowed = std::min(allowed, LimitAhead() - cruiseMargin);
    if (PaceRaceSignals(speed, allowed) || HoldAtSignal(speed, allowed)) {
        intent_ = "waiting at the signal";
        controls.HoldBrake(true);
        controls.SetAccelerator(0);
        return;
    }
    if (stop) {
        intent_ = "stopping at the station";
        controls.HoldBrake(true);
        controls.SetAccelerator(0);
        return;
    }
    if (speed > allowed + 4) {
        intent_ = "braking";
        controls.HoldBrake(true);
        controls.SetAccelerator(0);
        return;
    }
    controls.HoldBrake(false);
    if (speed >= allowed) {
        intent_ = "coasting";
        controls.SetAccelerator(0);
        return;
    }
    intent_ = "driving";
    // The ceiling is accelerator x top speed: ask for just the speed we want.
    const float top = std::max(1.0f, train->_fMaxSpeedOfTrain);
    const float want = std::clamp((allowed + 2) / top, 0.05f, 1.0f);
    controls.SetAccelerator(want);
}

void Autopilot::Finish(bool complete) {
    finished_ = true;
    waited_ = 0;
    controls_->HoldBrake(false);
    controls_->HoldHorn(false);
    GamePlayManager* level = GamePlayManager::Instance();
    result_.level = GlobalVariables::iCurrentLevel;
    result_.outcome = complete ? "complete" : "failed";
    if (level) {
        result_.points = level->mi_XPPoint;
        result_.stars = level->unlockedStars;
        result_.coins = GamePlayManager::coinsColledted;
    }
    result_.gameSeconds = world().time().time;
    result_.wallSeconds = WallNow() - startedWall_;
    engine::Log().info("autopilot: level {} {}", result_.level, result_.outcome);
    if (onFinished) onFinished(result_);
}
