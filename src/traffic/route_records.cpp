/*
 * Gives the fields of the shared route records text names, each paired with a member pointer, so
 * that code walking engine::Fields can reach them.
 */
#include "traffic/route_records.h"

// Name and member are paired by hand: a renamed field has to be changed in both places, and a
// field not listed here goes unseen.
void CharacterInfo::Describe(engine::Fields<CharacterInfo>& f) {
    f("_Character", &CharacterInfo::_Character);
    f("_InitialPosition", &CharacterInfo::_InitialPosition);
}

void StationInfo::Describe(engine::Fields<StationInfo>& f) {
    f("_StationTrigger", &StationInfo::_StationTrigger);
    f("_StationStopPoint", &StationInfo::_StationStopPoint);
    f("_StationRoadBlocker", &StationInfo::_StationRoadBlocker);
}

void RoadCrossingInfo::Describe(engine::Fields<RoadCrossingInfo>& f) {
    f("hornCollider", &RoadCrossingInfo::hornCollider);
    f("onTrigger", &RoadCrossingInfo::onTrigger);
}

void CrowdCrossingInfo::Describe(engine::Fields<CrowdCrossingInfo>& f) {
    f("hornCollider", &CrowdCrossingInfo::hornCollider);
}

void TrackInfo::Describe(engine::Fields<TrackInfo>& f) {
    f("trackChanger", &TrackInfo::trackChanger);
    f("startCollider", &TrackInfo::startCollider);
}
