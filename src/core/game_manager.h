// The train store: which trains the player owns (kept under "TRAINS"), a cached copy of the
// coin wallet and the first-start defaults. One lives from the first menu scene to the end of
// the process; copies made by reloading that scene remove themselves.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/game_enums.h"
#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

// What the train selection page offers the store while it is loaded.
class TrainStoreView {
  public:
    virtual ~TrainStoreView() = default;
    // The owned list changed; redraw the page from it.
    virtual void ResetData() = 0;
    // Show or hide the text that warns of too few coins.
    virtual void ShowNotEnoughMoney(bool show) = 0;
};

class GameManager : public engine::Component, public engine::SceneInstance<GameManager> {
  public:
    engine::Transform* BGSoundTransform = nullptr;
    bool isMusicPause = false;
    bool isSoundPause = false;
    bool isCharaterAnimationEnable = false;
    int totalCoins = 0;  // wallet as of start-up or the last purchase; pages read the stored one
    int bestDistance = 0;
    engine::Transform* myTransform = nullptr;
    std::vector<std::string> TRAINS;           // index = train index; "1" owned, "0" locked
    std::string allTrainIDs;                   // last joined form of TRAINS
    std::vector<std::string> currentTrainIDs;  // last split form of the stored text

    static void Describe(engine::Fields<GameManager>& f);

    // Instance(): the live store, the one that kept itself across scenes.

    // Told when a store is created (also for a copy that then removes itself), with the level
    // number 1 and score 0, so the ad director can run its actions for the menu page.
    using MenuPageReporter = std::function<void(int level, int score)>;
    static void SetMenuPageReporter(MenuPageReporter reporter);

    // Buys with wallet coins. Nothing changes (and false) when the wallet holds less than
    // `cost`, the state is not TRAIN_SELECTION, the index is outside the list, the cost is
    // negative or the train is already owned.
    bool RequestToBuyTrain(int cost, int trainIndex, GAME_STATE state);
    // Owned without paying (video, share and gift unlocks).
    bool RequestToUnlockTrain(int trainIndex, GAME_STATE state);
    // Marks owned and stores the list; only for state TRAIN_SELECTION and an index in range.
    bool SetCurrentValueToDB(int trainIndex, GAME_STATE state);
    // Reloads TRAINS from the store, repairing damage (the repaired list is stored again).
    void GetCurrentValueFromDB();
    bool IsTrainOwned(int trainIndex) const;

    void enableEnoughMoney();
    void disableEnoughMoney();
    // The train selection page attaches itself while it is loaded.
    void AttachView(TrainStoreView* view) { view_ = view; }
    void DetachView(TrainStoreView* view) {
        if (view_ == view) view_ = nullptr;
    }

    void MainMenu() {}

    void Awake() override;

  private:
    void StoreFirstStartDefaults();
    void LoadOrCreateTrainList();
    // Takes in trains that others stored directly (the watch-video unlock writes "TRAINS").
    void MergeStoredList();
    void StoreTrainList();

    TrainStoreView* view_ = nullptr;
};
