// A driver that plays a level through the controls a player uses: the accelerator and
// direction sliders, the brake and horn, the door, lesson, continue and result buttons. It
// keeps under the limits, sounds every horn, takes the junctions the route offers, waits at red
// signals, stops inside every station zone, follows the first drive's lessons, backs up once
// after a first crash and leaves a rating for later.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/game_enums.h"
#include "level/player_controls.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Button;
class Track;
}  // namespace engine
class TrainSignalHandler;
class TrainMovementScript;
class TriggerPropertiesForTrain;

struct AutopilotResult {
    int level = 0;
    std::string outcome;  // "complete" or "failed"
    int stars = 0;
    int coins = 0;
    int points = 0;
    double gameSeconds = 0;
    double wallSeconds = 0;
    std::string extra;  // more fields, written as `, "key": value` pairs, or empty
    std::string ToJson() const;
};

class Autopilot : public engine::Component {
  public:
    float cruiseMargin = 4;           // speed units kept under the limit
    float brakeUnitsPerMetre = 0.7f;  // speed units the brake takes off per metre
    float brakeTail = 22;             // metres a braked train creeps before it stands still
    float stationCreep = 10;          // speed units to roll into a station zone with
    bool pressResultButtons = false;  // leave the result page as a player would
    bool takeContinueOffer = true;    // back up once after a first crash
    float reactionSeconds = 0.6f;     // before pressing a button that came up

    // Called once when the level completes or fails.
    std::function<void(const AutopilotResult&)> onFinished;
    bool finished() const { return finished_; }
    const AutopilotResult& result() const { return result_; }

    // What the driver is doing, for the log and tests.
    const std::string& intent() const { return intent_; }

    static void Describe(engine::Fields<Autopilot>& f);
    void Start() override;
    void Update() override;

    // Clicks the named button as a player would: only while it is shown and can be pressed.
    bool Press(const std::string& buttonName);
    // The named button is on screen and can be pressed.
    bool CanPress(const std::string& buttonName) const;

  private:
    void Drive();
    void AtFirstStation();
    void FollowLesson();
    void AfterCrash(float dt);
    engine::Button* FindButton(const std::string& buttonName) const;
    void Finish(bool complete);
    static constexpr float kZoneBeside = 25;  // m off the line a zone of this line may stand
    template <class Visit>
    void ForEachZoneAhead(eTRIGGER_STATE kind, float behind, Visit&& visit) const;
    float DistanceToNextStop(float* zoneHalfLength) const;
    float LimitAhead() const;
    // Metres the nose may still run before a signal that may not be passed yet.
    float DistanceToClosedSignal() const;
    bool HoldAtSignal(float speed, float& allowed) const;
    bool PaceRaceSignals(float speed, float& allowed);
    int LineOfTrain(TrainMovementScript& train) const;
    int LineOfZone(const TriggerPropertiesForTrain& zone, TrainMovementScript& train) const;

    std::optional<PlayerControls> controls_;  // the player's controls, as a player holds them
    bool finished_ = false;
    bool continueTaken_ = false;
    bool doorsOpened_ = false;
    bool doorsClosed_ = false;
    bool resultLeft_ = false;
    float waited_ = 0;  // seconds the button now due has been up
    AutopilotResult result_;
    std::string intent_ = "waiting";
    double startedWall_ = 0;
    std::map<const TrainSignalHandler*, double> redSince_;  // when each race signal went red
    // The line each zone lies on (zones do not move).
    mutable std::map<const TriggerPropertiesForTrain*, int> zoneLines_;
    mutable std::map<std::pair<const engine::Track*, int>, int> pieceLines_;  // by piece
    mutable std::map<eTRIGGER_STATE, std::vector<TriggerPropertiesForTrain*>> zones_;
    mutable std::uint64_t zonesVersion_ = 0;
};
