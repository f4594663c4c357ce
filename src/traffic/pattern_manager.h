// An unending line made of prebuilt track pieces: PatternManager moves the next piece onto the
// head of the one before it, in turn (Queue) or at random (Random), and resets the piece to its
// initial state each time it is used again. It also keeps the per-piece sky, lights and weather
// effects. PatternController is the trigger near a piece's end that asks for the next one.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "traffic/route_records.h"

namespace engine {
class RenderSettings;
}
class AIWayPointMovement;
class TrainSignalHandler;

enum class ePATTERN_GENERATION : int { Random = 0, Queue = 1 };

// One prebuilt piece and what it holds.
class PatternScript : public engine::Component {
  public:
    engine::Transform* head = nullptr;  // where the next piece attaches
    engine::Transform* tail = nullptr;
    engine::GameObject* nextPatternGenerate = nullptr;  // trigger asking for the next piece
    std::vector<TrackInfo> _scrTrackChange;
    std::vector<AIWayPointMovement*> _AIWayPointMovement;
    std::vector<TrainSignalHandler*> _AISignalHandler;
    std::vector<CrowdCrossingInfo> _CrowdCrossingInfo;
    std::vector<RoadCrossingInfo> _RoadCrossingInfo;
    StationInfo _stationInfo;
    std::vector<CharacterInfo> _characterInfo;

    // Switches the next-piece trigger on or off.
    void EnableNextTrigger(bool on);
    // Everything back as it was when the piece was new.
    void ResetPiece();

    void Start() override;

    static void Describe(engine::Fields<PatternScript>& f);

  private:
    bool recorded_ = false;
};

class PatternManager : public engine::Component, public engine::SceneInstance<PatternManager> {
  public:
    ePATTERN_GENERATION PatternsGeneration = ePATTERN_GENERATION::Queue;
    std::vector<PatternScript*> Patterns;
    std::vector<engine::RenderSettings*> skyboxes;  // one per piece
    std::vector<engine::GameObject*> lights;        // one per piece
    int nextPatternId = 0;
    int currentPatternId = 0;
    int previousPatternId = 0;
    int startPatternID = 2;
    int randonNum = 0;
    std::vector<engine::GameObject*> particles;
    int LapCount = 0;
    // 0 draws from the run's seed (--seed); any other value repeats the same chain.
    std::uint32_t randomSeed = 0;

    static constexpr float kParkedX = 5000;  // where unused pieces wait

    void SetToNextPattern();
    void OnRequestToResetTrack();
    void RequestToEnableEffect(int currentPattern, bool isTunnelEnter);
    // A piece from 0 to size - 1 that is neither `previousPatternId` nor `currentPatternId`.
    int RequestToGenerateRandomNumber(int previousPatternId, int currentPatternId, int size);
    // The sky and the lights of `piece`; the others' lights off.
    void ApplyLook(int piece);

    void Awake() override;
    void Start() override;

    static void Describe(engine::Fields<PatternManager>& f);

  private:
    PatternScript* Piece(int id) const;
    void PlaceAfter(int piece, int before);
    int Draw(int below);
    std::mt19937 rng_;
};

// On a piece's next-piece trigger: the player's train asks for the next piece, once.
class PatternController : public engine::Component {
  public:
    void OnTriggerEnter(engine::Collider& other) override;

    static void Describe(engine::Fields<PatternController>&) {}
};
