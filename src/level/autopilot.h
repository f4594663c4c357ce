// A driver that plays a level through the controls a player uses: the accelerator and
// direction sliders, the brake and horn, the door and result buttons. It keeps under the
// limits, sounds every horn, takes the junctions the route offers, waits at red signals and
// stops inside every station zone.
#pragma once

#include <functional>
#include <string>

#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Slider;
}
class TrainBreakScript;

struct AutopilotResult {
    int level = 0;
    std::string outcome;  // "complete" or "failed"
    int stars = 0;
    int coins = 0;
    int points = 0;
    double gameSeconds = 0;
    double wallSeconds = 0;
    std::string ToJson() const;
};

class Autopilot : public engine::Component {
  public:
    float cruiseMargin = 4;           // speed units kept under the limit
    float brakeUnitsPerMetre = 0.7f;  // speed units the brake takes off per metre
    float brakeTail = 22;             // metres a braked train creeps before it stands still
    float stationCreep = 10;          // speed units to roll into a station zone with
    bool pressResultButtons = false;  // leave the result page as a player would

    // Called once when the level completes or fails.
    std::function<void(const AutopilotResult&)> onFinished;
    bool finished() const { return finished_; }
    const AutopilotResult& result() const { return result_; }

    // What the driver is doing, for the log and tests.
    const std::string& intent() const { return intent_; }

    static void Describe(engine::Fields<Autopilot>& f);
    void Start() override;
    void Update() override;

  private:
    void Drive();
    void Finish(bool complete);
    void SetBrake(bool on);
    float DistanceToNextStop(float* zoneHalfLength) const;
    float LimitAhead() const;

    bool finished_ = false;
    bool braking_ = false;
    bool horning_ = false;
    AutopilotResult result_;
    std::string intent_ = "waiting";
    double startedWall_ = 0;
};
