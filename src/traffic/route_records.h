// Records that levels and the reusable track pieces share: passengers with their start
// positions, junctions, station parts and crossings.
#pragma once

#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

// A passenger at an intermediate station, or in a track pattern.
struct CharacterInfo {
    engine::GameObject* _Character = nullptr;
    engine::Vec3 _InitialPosition{0, 0, 0};  // restored when a track pattern is reused

    static void Describe(engine::Fields<CharacterInfo>& f);
};

// One junction the player switches.
struct TrackInfo {
    // Object carrying the junction switch; its first child is the on-screen hint.
    engine::GameObject* trackChanger = nullptr;
    engine::GameObject* startCollider = nullptr;  // entry zone of the junction

    static void Describe(engine::Fields<TrackInfo>& f);
};

// The three station parts of a pattern, without passengers.
struct StationInfo {
    engine::GameObject* _StationTrigger = nullptr;
    engine::GameObject* _StationStopPoint = nullptr;
    engine::GameObject* _StationRoadBlocker = nullptr;

    static void Describe(engine::Fields<StationInfo>& f);
};

struct RoadCrossingInfo {
    engine::GameObject* hornCollider = nullptr;  // horn zone of the crossing
    engine::GameObject* onTrigger = nullptr;     // object carrying the barrier controller

    static void Describe(engine::Fields<RoadCrossingInfo>& f);
};

struct CrowdCrossingInfo {
    engine::GameObject* hornCollider = nullptr;  // horn zone of the pedestrian crossing

    static void Describe(engine::Fields<CrowdCrossingInfo>& f);
};
