// The coins and seconds a level pays out, authored in content/economy.json: what a rewarded
// video is worth, and what the outcome pays when the stars pay nothing. A level scene builds
// it with {"builder": "economy", "file": "economy.json"} into the object "Economy".
#pragma once

#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class SceneManager;
}

class LevelEconomy : public engine::Component {
  public:
    // The scene's economy, found on demand; null when the scene has none (it then pays 0).
    static LevelEconomy* Instance();

    int rewardVideoCoins = 0;              // the complete page's video: coins when watched
    int freeTimeSeconds = 0;               // the free-time video: seconds added to the level's time
    int coinsPerLevelWithoutStars = 0;     // a level completed with no star pays its number x this
    int coinsWhenNothingIsPaid = 0;        // the complete page's reward when nothing else was paid
    int coinsForAFailureWithoutStars = 0;  // a final failure with no star

    void Awake() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<LevelEconomy>& f);

  private:
    static inline LevelEconomy* instance_ = nullptr;
};

// Registers the scene builder "economy".
void RegisterEconomyBuilder(engine::SceneManager& scenes);
