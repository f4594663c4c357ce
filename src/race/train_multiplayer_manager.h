// The race against the computer: a track variant is picked, an opponent is "searched for" for a
// few seconds, its train revealed, a 3-2-1-Go countdown runs, and the opponent is created and
// driven at the accelerator of its intelligence level. The race itself is decided by the race
// handlers on both trains.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"
#include "platform/routine.h"

namespace engine {
class Image;
class Text;
}  // namespace engine
class GamePlayManager;
class TrainManager;

class TrainMultiPlayerManager : public engine::Component,
                                public engine::SceneInstance<TrainMultiPlayerManager> {
  public:
    // ----- authored in the race scene
    std::vector<engine::PrefabRef> _DiffMultiPlayerTrains;  // the opponent's trains
    int InstantiateType = 0;
    engine::Transform* Player = nullptr;    // where the player's train stands
    engine::Transform* Opponent = nullptr;  // where the opponent's is created
    engine::GameObject* _smoothFollow = nullptr;
    GamePlayManager* _GamePlayManager = nullptr;
    TrainManager* _trainManager = nullptr;              // places the player's train at `Player`
    engine::GameObject* multiplayerUICanvas = nullptr;  // the search and countdown layer
    engine::Text* searchingTxt = nullptr;
    engine::Text* infoTxt = nullptr;  // the countdown
    engine::Image* player1 = nullptr;
    engine::Image* player2 = nullptr;
    engine::GameObject* searchPanel = nullptr;
    engine::GameObject* countDownPanel = nullptr;
    std::vector<std::string> playerRefImgs;   // a picture per train number
    std::vector<engine::GameObject*> levels;  // the track variants
    // Per variant: where the players' trains stand and where the race ends (by index).
    std::vector<engine::Transform*> playerStarts;
    std::vector<engine::Transform*> opponentStarts;
    std::vector<engine::Transform*> finishes;

    // ----- state
    engine::GameObject* newPlayerObject = nullptr;   // the player's train
    engine::GameObject* newPlayerObject2 = nullptr;  // the opponent's
    bool isMasterOnRoom = false;
    int searchingTime = 30;
    std::vector<float> inteligenceSpeeds{0.5f, 0.7f, 1, 1, 1};
    int inteligenceLevel = 0;
    bool isAIEnabled = false;
    int randomTrain = 0;
    int variant = -1;          // the track variant chosen
    std::string decidedBy;     // "the opponent reached the finish", once the race is decided
    int searchSeconds = 0;     // length of this race's search
    bool raceStarted = false;  // "Go" has gone

    // The opponent's accelerator for its intelligence level.
    float IntelligenceSpeed() const;

    void SetLevel(int index);
    engine::Routine SearchForAI();
    void InitAI();
    void ApplySpeedToAI();
    void InitialAIState();

    // Bindable; the live flow uses SearchForAI.
    void RequestToSearching();
    void searchingProgress();
    void RequestToStartRace();
    void RequestToStartGame();
    void RequestToDisconnect();
    void ShowAiInfo();
    void InitialState();
    void OnJoinedRoom() {}

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<TrainMultiPlayerManager>& f);

    // The searching text after one more second of search: " ." added, back to "Searching"
    // once it is longer than `limit` characters.
    static std::string GrowSearchText(const std::string& text, std::size_t limit);

  private:
    void TakePlayerTrain(engine::GameObject& train);
    int Draw(int lowest, int highest);  // a whole number from lowest to highest
    std::mt19937 rng_;
};
