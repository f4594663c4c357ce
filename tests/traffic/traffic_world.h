// The train tests' straight line with the traffic pieces the traffic tests need: a signal with
// its three zones, a computer train on waypoints, cars and figures on paths.
#pragma once

#include <string>
#include <vector>

#include "platform/path_mover.h"
#include "platform/physics/rigidbody.h"
#include "traffic/computer_traffic.h"
#include "traffic/train_signal_handler.h"
#include "train/train_world.h"

namespace traffic_world {

using engine::GameObject;
using engine::Vec3;

// A signal beside the line: its alert zone `alertAhead` metres ahead of the engine's nose, its
// exit zone further on, and the clearing zone well off the line.
struct Signal {
    TrainSignalHandler* handler = nullptr;
    GameObject* alert = nullptr;
    GameObject* exit = nullptr;
    GameObject* clear = nullptr;
    GameObject* redLamp = nullptr;
    GameObject* greenLamp = nullptr;
    GameObject* redGlow = nullptr;
    GameObject* greenGlow = nullptr;
};

inline GameObject& Child(engine::World& w, GameObject& parent, const char* name) {
    return w.CreateGameObject(name, &parent);
}

inline Signal AddSignal(train_world::TrainWorld& tw, e_TRAIN_SIGNAL aspect, float alertAhead = 3,
                        float exitAhead = 30, float raceSeconds = 0) {
    engine::World& w = tw.world;
    Signal s;
    s.alert = &tw.AddZone("Signal_Alert", eTRIGGER_STATE::TrainSignalAlert, alertAhead);
    s.exit = &tw.AddZone("Signal_Exit", eTRIGGER_STATE::TrainSignalAlertExit, exitAhead);
    GameObject& signal = w.CreateGameObject("Signal");
    signal.transform().SetPosition({4, 0, 1100});
    s.alert->GetComponent<TriggerPropertiesForTrain>()->_Signal = &signal;
    s.redLamp = &Child(w, signal, "RedLamp");
    s.greenLamp = &Child(w, signal, "GreenLamp");
    s.redGlow = &Child(w, signal, "RedGlow");
    s.greenGlow = &Child(w, signal, "GreenGlow");
    s.clear = &w.CreateGameObject("Signal_Clear");
    s.clear->transform().SetPosition({60, 2, 1100});
    auto& clearBox = s.clear->AddComponent<engine::BoxCollider>();
    clearBox.SetSize({6, 6, 6});
    clearBox.SetTrigger(true);
    auto& h = signal.AddComponent<TrainSignalHandler>();
    h.mCurrentSignal = aspect;
    h.SignalEffect = {s.redGlow, s.greenGlow};
    h.mg_signalRed = s.redLamp;
    h.mg_signalGreen = s.greenLamp;
    h._trainAlertEntryCollider = s.alert->GetComponent<engine::Collider>();
    h._trainAlertExitCollider = s.exit->GetComponent<engine::Collider>();
    h.AISignalCollider = &clearBox;
    h.multiplayerSignalTime = raceSeconds;
    s.clear->AddComponent<AITrainSignalHandler>()._trainSignalHandler = &h;
    s.handler = &h;
    return s;
}

// A computer train of one vehicle, moved by its transform: a kinematic body with a solid box
// tagged "Obstacle" on a child, as the route builds them.
struct ComputerTrain {
    AIWayPointMovement* mover = nullptr;
    GameObject* vehicle = nullptr;
    std::vector<GameObject*> waypoints;
};

inline ComputerTrain AddComputerTrain(engine::World& w, const std::vector<Vec3>& points,
                                      float speed, const char* name = "ComputerTrain") {
    ComputerTrain t;
    GameObject& path = w.CreateGameObject(std::string(name) + "_Path");
    std::vector<engine::Transform*> transforms;
    for (std::size_t i = 0; i < points.size(); ++i) {
        GameObject& p = w.CreateGameObject("P" + std::to_string(i), &path);
        p.transform().SetPosition(points[i]);
        t.waypoints.push_back(&p);
        transforms.push_back(&p.transform());
    }
    w.BeginBuild(w.currentSceneId());
    GameObject& train = w.CreateGameObject(name);
    train.transform().SetPosition(points.front());
    auto& body = train.AddComponent<engine::Rigidbody>();
    body.SetKinematic(true);
    body.SetUseGravity(false);
    auto& mover = train.AddComponent<AIWayPointMovement>();
    mover._WayPoints = transforms;
    mover.mf_Speed = speed;
    mover.mb_IsOrientToPath = true;
    GameObject& vehicle = w.CreateGameObject("Locomotive", &train);
    vehicle.SetTag("Obstacle");
    auto& box = vehicle.AddComponent<engine::BoxCollider>();
    box.SetSize({2.9f, 3.6f, 14});
    box.SetCenter({0, 1.9f, -7});
    w.EndBuild();
    w.ActivateBuiltTree(train);
    t.mover = &mover;
    t.vehicle = &vehicle;
    return t;
}

// Something walking or driving along `points` once started.
inline engine::PathMover& AddPathMover(engine::World& w, const char* name,
                                       const std::vector<Vec3>& points, float speed) {
    GameObject& g = w.CreateGameObject(name);
    g.transform().SetPosition(points.front());
    auto& mover = g.AddComponent<engine::PathMover>();
    mover.playOnStart = false;
    mover.points = points;
    mover.speed = speed;
    return mover;
}

}  // namespace traffic_world
