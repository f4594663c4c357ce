/*
 * Moves the traffic around the player's line. Computer trains step from waypoint to waypoint in
 * FixedUpdate once mb_IsStart is set, by a starter or by RestartCrashedComputerTrain, while the
 * shuttle runs from its own FixedUpdate without a starter or a game state check. The other
 * starters set path movers going for cars and figures, and PathHandler hands its object to the
 * tween system. The two crash functions find the struck train through a static collider in
 * TrainCollisionHandler; the reset has to come before the restart, because the restart clears that
 * collider.
 */
#include "traffic/computer_traffic.h"

#include <algorithm>

#include "core/global_variables.h"
#include "platform/log.h"
#include "platform/path_mover.h"
#include "platform/physics/collider.h"
#include "platform/tween.h"
#include "platform/world.h"
#include "presentation/character_anim_selector.h"
#include "train/train_collision_handler.h"

ENGINE_REGISTER_COMPONENT(AIWayPointMovement, "AIWayPointMovement");
ENGINE_REGISTER_COMPONENT(TrainMoveForthAndBack, "TrainMoveForthAndBack");
ENGINE_REGISTER_COMPONENT(TrainAIEnableOnTrigger, "TrainAIEnableOnTrigger");
ENGINE_REGISTER_COMPONENT(CarAIEnableOnTrigger, "CarAIEnableOnTrigger");
ENGINE_REGISTER_COMPONENT(CharAIEnableOnTrigger, "CharAIEnableOnTrigger");
ENGINE_REGISTER_COMPONENT(PathHandler, "PathHandler");

namespace {

// The computer train an obstacle collider belongs to: the mover on the collider's parent.
AIWayPointMovement* ComputerTrainOf(engine::Collider* obstacle) {
    // Both callers pass a static pointer, which can outlast the collider's object.
    if (!obstacle || obstacle->destroyed()) return nullptr;
    engine::Transform* parent = obstacle->transform().parent();
    return parent ? parent->gameObject().GetComponent<AIWayPointMovement>() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------- computer train

void AIWayPointMovement::Describe(engine::Fields<AIWayPointMovement>& f) {
    f("mb_IsStart", &AIWayPointMovement::mb_IsStart)("mb_IsOrientToPath",
                                                     &AIWayPointMovement::mb_IsOrientToPath)(
        "_WayPoints", &AIWayPointMovement::_WayPoints)("mf_Speed", &AIWayPointMovement::mf_Speed)(
        "_fWayPointRadius", &AIWayPointMovement::_fWayPointRadius);
}

void AIWayPointMovement::Awake() {
    _transform = &transform();
    waypointID = 0;
    // The sensor asks whether a crash's obstacle is a computer train's vehicle.
    TrainCollisionHandler::isMovingAITrain = [](engine::GameObject& parent) {
        // Captures nothing, so the hook stays valid when this train is gone; each train's Awake
        // installs the same test.
        return parent.GetComponent<AIWayPointMovement>() != nullptr;
    };
}

bool AIWayPointMovement::atRest() const {
    if (_WayPoints.empty() || !_WayPoints.back()) return true;
    // An index on the last waypoint only means the train is heading there, so the position is
    // checked as well.
    if (waypointID < static_cast<int>(_WayPoints.size()) - 1) return false;
    return glm::length(_WayPoints.back()->position() - _transform->position()) < 1e-3f;
}

void AIWayPointMovement::FixedUpdate() {
    // Outside GamePlay the train holds its place and index, and goes on from there when play
    // resumes.
    if (!mb_IsStart || GlobalVariables::mGameState != eGAME_STATE::GamePlay) return;
    if (_WayPoints.empty()) return;
    const int last = static_cast<int>(_WayPoints.size()) - 1;
    waypointID = std::clamp(waypointID, 0, last);
    engine::Transform* target = _WayPoints[static_cast<std::size_t>(waypointID)];
    // A missing waypoint holds the train here, since the index does not advance past it.
    if (!target) return;
    const engine::Vec3 here = _transform->position();
    // One waypoint a frame at most: a radius wider than the spacing skips ahead gradually.
    if (glm::length(target->position() - here) <= _fWayPointRadius && waypointID < last) {
        ++waypointID;
        target = _WayPoints[static_cast<std::size_t>(waypointID)];
        if (!target) return;
    }
    const engine::Vec3 to = target->position() - here;
    const float distance = glm::length(to);
    const float step = world().time().deltaTime * mf_Speed;
    if (distance > 1e-6f) {
        // Landing exactly on the target when the step would reach it prevents overshoot and lets
        // atRest become true. At 2 m/s and a 0.02 s step the train moves 0.04 m; with 0.03 m left
        // it lands.
        _transform->SetPosition(distance <= step ? target->position()
                                                 : here + to * (step / distance));
        if (mb_IsOrientToPath) _transform->SetRotation(engine::LookRotation(to / distance));
    }
}

void AIWayPointMovement::OnRequestToSetInitialPosition() {
    // Without this the next start would head for the waypoint reached before the reset.
    waypointID = 0;
    if (!_WayPoints.empty() && _WayPoints.front())
        _transform->SetPosition(_WayPoints.front()->position());
    mb_IsStart = false;
}

// Keeps AiMovingTrainCollider, which RestartCrashedComputerTrain needs to find the same train.
void ResetCrashedComputerTrain() {
    if (AIWayPointMovement* train = ComputerTrainOf(TrainCollisionHandler::AiMovingTrainCollider))
        train->OnRequestToSetInitialPosition();
}

void RestartCrashedComputerTrain() {
    AIWayPointMovement* train = ComputerTrainOf(TrainCollisionHandler::AiMovingTrainCollider);
    if (!train) return;
    train->mb_IsStart = true;
    if (engine::Collider* vehicle = TrainCollisionHandler::disabledCollider)
        if (!vehicle->destroyed()) vehicle->SetEnabled(true);
    // Forgetting the collider makes a second call, or a later reset, do nothing until it is set
    // again.
    TrainCollisionHandler::AiMovingTrainCollider = nullptr;
}

// ---------------------------------------------------------------- shuttle

void TrainMoveForthAndBack::Describe(engine::Fields<TrainMoveForthAndBack>& f) {
    f("waypoint", &TrainMoveForthAndBack::waypoint)("speed", &TrainMoveForthAndBack::speed)(
        "currentWaypoint", &TrainMoveForthAndBack::currentWaypoint)(
        "loop", &TrainMoveForthAndBack::loop)("playerDistance",
                                              &TrainMoveForthAndBack::playerDistance);
}

void TrainMoveForthAndBack::Awake() {
    _myTransform = &transform();
}

void TrainMoveForthAndBack::FixedUpdate() {
    const int count = static_cast<int>(waypoint.size());
    if (currentWaypoint < count) {
        engine::Transform* next = waypoint[static_cast<std::size_t>(currentWaypoint)];
        if (!next) {
            ++currentWaypoint;
            return;
        }
        const engine::Vec3 here = _myTransform->position();
        engine::Vec3 target = next->position();
        // Flattening the target keeps the shuttle at its own height and makes distance and heading
        // purely horizontal.
        target.y = here.y;
        const engine::Vec3 to = target - here;
        // The shuttle moves along its own forward axis and may not hit the point exactly, so
        // coming within 1 m counts as arrival. At 20 m/s and 0.02 s steps it covers 0.4 m a step,
        // too little to jump over that zone.
        if (glm::length(to) < kSnapDistance) {
            _myTransform->SetPosition(target);
            ++currentWaypoint;
        } else {
            // While playerDistance is 15 or more the shuttle keeps its heading and runs straight
            // on. This branch is taken only at 1 m or farther, so normalize has a length to divide
            // by.
            if (IsPlayerInRegion(kFacingRegion))
                _myTransform->SetRotation(engine::LookRotation(glm::normalize(to)));
            _myTransform->SetPosition(here +
                                      _myTransform->forward() * speed * world().time().deltaTime);
        }
    } else if (loop) {
        currentWaypoint = 0;
    }
}

// ---------------------------------------------------------------- starters

void TrainAIEnableOnTrigger::Describe(engine::Fields<TrainAIEnableOnTrigger>& f) {
    f("TrainAIScript", &TrainAIEnableOnTrigger::TrainAIScript);
}

void TrainAIEnableOnTrigger::OnTriggerToEnableAIMovement() {
    // A train already resting at its last waypoint stays there, because the index is not reset.
    if (TrainAIScript) TrainAIScript->mb_IsStart = true;
}

void CarAIEnableOnTrigger::Describe(engine::Fields<CarAIEnableOnTrigger>& f) {
    f("CarsAIScript", &CarAIEnableOnTrigger::CarsAIScript);
}

void CarAIEnableOnTrigger::OnTriggerToEnableAIMovement() {
    for (engine::PathMover* car : CarsAIScript)
        if (car) car->StartMoving(0);
}

void CharAIEnableOnTrigger::Describe(engine::Fields<CharAIEnableOnTrigger>& f) {
    f("CharsAIScript", &CharAIEnableOnTrigger::CharsAIScript);
}

void CharAIEnableOnTrigger::OnTriggerToEnableAICharsMovement() {
    for (engine::GameObject* figure : CharsAIScript) {
        if (!figure) continue;
        auto* pose = figure->GetComponent<CharacterAnimSelector>();
        // The selector is optional: a figure without one still follows its path.
        if (pose) {
            pose->walk = true;
            pose->NormalWalk = true;
            pose->_changeState = true;
        }
        auto* mover = figure->GetComponent<engine::PathMover>();
        if (!mover) continue;
        // At the end of the path the figure stands rather than walk on the spot.
        if (pose)
            mover->onFinished = [pose] {
                pose->SetAllStateFalse();
                pose->idle = true;
                pose->_changeState = true;
            };
        // Started last, so the callback is in place before the path can end.
        mover->StartMoving(0);
    }
}

// ---------------------------------------------------------------- path follower

void PathHandler::Describe(engine::Fields<PathHandler>& f) {
    f("transformObject", &PathHandler::transformObject)("mSpeed", &PathHandler::mSpeed)(
        "path", &PathHandler::path)("_itweenEvent", &PathHandler::_itweenEvent);
}

void PathHandler::Start() {
    // The first point must be set; gaps further on are dropped when the path is built.
    if (!transformObject || path.empty() || !path.front()) return;
    transformObject->SetPosition(path.front()->position());
    SetToiTweenEffect(static_cast<int>(_itweenEvent));
}

void PathHandler::SetToiTweenEffect(int itweenEvent) {
    const auto event = static_cast<ITWEEN_EVENT>(itweenEvent);
    if (!transformObject || (event != ITWEEN_EVENT::LOOP && event != ITWEEN_EVENT::ON_COMPLETE))
        return;
    std::vector<engine::Vec3> points;
    for (engine::Transform* p : path)
        if (p) points.push_back(p->position());
    auto& tweens = engine::TweenSystem::Of(world());
    // mSpeed goes in as the time for the whole pass, so a longer path moves faster: 100 m in 10 s
    // is 10 m/s.
    engine::Tween tween = tweens.MovePath(*transformObject, std::move(points), mSpeed);
    tween.SetEase(engine::Ease::Linear).SetOrientToPath();
    if (event == ITWEEN_EVENT::LOOP)
        tween.SetLoops(-1, engine::LoopType::Loop);
    else
        tween.OnComplete([this] { OnPathComplete(); });
}

void PathHandler::OnPathComplete() {
    engine::Log().info("OnPathComplete");
}
