// The train page ("TrainSelectionPage"): the 25 trains of the store stand in the depot, one
// shown at a time with the camera in front of it. Arrows step through them; an owned train is
// taken into play, a locked one is bought with coins, unlocked by rewarded videos (trains 2, 3
// and 4), claimed once as the gift (train 2) or unlocked once by sharing.
#pragma once

#include <string>
#include <vector>

#include "core/game_manager.h"
#include "frontend/page_buttons.h"
#include "platform/instance.h"
#include "platform/math.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Image;
class Text;
class ParticleEmitter;
}  // namespace engine

// One train in the depot: where the camera stands in front of it and what it looks at. The
// camera drag moves the anchor; ResetToOriginalPos puts it back.
class SelectionTrainScript : public engine::Component {
  public:
    engine::Quat _startRotation{1, 0, 0, 0};
    engine::Vec3 _startPos{0, 0, 0};
    engine::Transform* TrainFrontViewCameraPos = nullptr;
    engine::Transform* TrainEngineTarget = nullptr;

    void ResetToOriginalPos();

    void Awake() override;
    static void Describe(engine::Fields<SelectionTrainScript>& f);
};

// A turntable: turns about its own y axis.
class CenterBaseRotation : public engine::Component {
  public:
    float f_RotationSpeed = 10;  // degrees per second

    void Update() override;
    static void Describe(engine::Fields<CenterBaseRotation>& f);
};

// The train a watch-video offer shows: the first locked train from `carToShow` on.
class VideoRewardCars : public engine::Component {
  public:
    int carToShow = 1;
    engine::ParticleEmitter* _particles = nullptr;

    // Moves `carToShow` to the first train not owned from where it stands, by the stored
    // "TRAINS"; false, with `carToShow` left at the last train, when every train from there to
    // the end is owned: then there is nothing to offer.
    bool ShowRewardCar();
    void ShowEffect();

    static void Describe(engine::Fields<VideoRewardCars>& f);
};

class TrainSelectionHandler : public engine::Component,
                              public engine::SceneInstance<TrainSelectionHandler>,
                              public TrainStoreView {
  public:
    engine::GameObject* sharepopup = nullptr;
    std::vector<SelectionTrainScript*> _selectionTrainScrs;  // one per train, in store order
    std::vector<int> TrainCost;  // by train index; the trains file's prices when not given
    bool mb_IsCameraRotationEnable = false;
    engine::GameObject* BTN_LEFT_ARROW = nullptr;
    engine::GameObject* BTN_RIGHT_ARROW = nullptr;
    engine::GameObject* BTN_BUY = nullptr;
    engine::GameObject* BTN_PLAY = nullptr;
    engine::GameObject* BTN_VideoUnlock = nullptr;   // its child text shows the count
    engine::GameObject* BTN_SHARE_UNLOCK = nullptr;  // opens the share panel
    engine::GameObject* TEX_LOCK = nullptr;
    engine::Text* _totalCoins = nullptr;
    engine::Text* _trainCost = nullptr;
    engine::Text* _trainName = nullptr;
    engine::GameObject* Giftbox = nullptr;
    engine::GameObject* notEnoughMoneyText = nullptr;
    engine::GameObject* _raceNotice = nullptr;  // while the race has no scene
    engine::GameObject* _racePage = nullptr;    // the race page, shown by Play in the race
    std::string raceScene = "Multiplayer_Scenes";
    std::vector<std::string> _trainNames;  // the trains file's names when not given

    static inline const std::string videosKey = "videosWatched";
    static inline const std::string videosKey2 = "videosWatched2";
    static inline const std::string videosKey3 = "videosWatched3";
    const int trainToUnlock = 2;
    const int trainToUnlock2 = 3;
    const int trainToUnlock3 = 4;
    bool isPlayBtnEnable = false;

    // Videos still to watch before train `train` opens, and its key; -1 for a train that no
    // video opens.
    static int VideosLeft(int train);
    int shownTrain() const;

    // ----- the page's operations
    void ResetData() override;
    void ShowNotEnoughMoney(bool show) override;
    void OnClick(const std::string& name);
    void OnClickComplete(const std::string& name);
    void watchSuccess();
    void openshareopup();
    void sharetounlock();
    void RequestToLoadNextScene(float lTime, const std::string& levelName,
                                const std::string& nextLevelLoad);
    void OnButtonClickForTrainChange();

    void Awake() override;
    void OnEnable() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    static void Describe(engine::Fields<TrainSelectionHandler>& f);

  private:
    void CheckForVideoAvailablity();
    void ResetToOriginalPos();
    static void MenuPageCoins(engine::Text* text);
    void WatchVideoForShownTrain();
    PageButtons buttons_;
    int pressSerial_ = 0;
    int showSerial_ = 0;
};
