/*
 * Runs the train selection page and the small helpers of its depot. The shown train is the global
 * `i_CurrentTrainSelected`; the arrows change it, then OnButtonClickForTrainChange redraws the
 * labels and buttons, sends the camera over and looks at the video offer. GameManager is the store
 * that decides on ownership and purchases, and the page attaches itself to it as a view while it
 * lives. Presses arrive at OnClick, which starts a few jobs at once and passes the name on to
 * OnClickComplete a quarter of a second later.
 */
#include "frontend/train_selection.h"

#include "core/ad_director_hooks.h"
#include "core/game_states.h"
#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "core/train_list.h"
#include "frontend/front_end_cameras.h"
#include "frontend/scene_flow.h"
#include "platform/log.h"
#include "platform/render/particles.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "train/train_movement_script.h"
#include "train/train_template.h"

ENGINE_REGISTER_COMPONENT(SelectionTrainScript, "SelectionTrainScript");
ENGINE_REGISTER_COMPONENT(CenterBaseRotation, "CenterBaseRotation");
ENGINE_REGISTER_COMPONENT(VideoRewardCars, "VideoRewardCars");
ENGINE_REGISTER_COMPONENT(TrainSelectionHandler, "TrainSelectionHandler");

namespace {

constexpr int kTrains = GlobalVariables::iTotalTrainsAvalaiable;

// Only the trains at index 2, 3 and 4 can be unlocked by watching videos, each with its own stored
// counter. Null means the train has no such offer, and callers must test for it.
const IntPref* CounterOf(int train) {
    switch (train) {
        case 2:
            return &PrefKeys::videosWatched;
        case 3:
            return &PrefKeys::videosWatched2;
        case 4:
            return &PrefKeys::videosWatched3;
        default:
            return nullptr;
    }
}

std::string VideoCaption(int count) {
    return "Watch " + std::to_string(count) + " videos \n to unlock";
}

// Accepts null, so a scene may leave out optional parts of the page. An object already in the
// wanted state is not touched.
void Show(engine::GameObject* g, bool on) {
    if (g && g->activeSelf() != on) g->SetActive(on);
}

}  // namespace

// ---------------------------------------------------------------- the depot's helpers

void SelectionTrainScript::Describe(engine::Fields<SelectionTrainScript>& f) {
    f("TrainFrontViewCameraPos", &SelectionTrainScript::TrainFrontViewCameraPos)(
        "TrainEngineTarget", &SelectionTrainScript::TrainEngineTarget);
}

void SelectionTrainScript::Awake() {
    _startRotation = transform().rotation();
    // Remembers where the scene placed the camera point, because touch may move it;
    // ResetToOriginalPos puts it back there.
    if (TrainFrontViewCameraPos) _startPos = TrainFrontViewCameraPos->localPosition();
    // A train on show stands: no level drives it.
    if (auto* driver = gameObject().GetComponentInChildren<TrainMovementScript>(true)) {
        driver->SetLights(false);
        driver->SetEnabled(false);
    }
}

void SelectionTrainScript::ResetToOriginalPos() {
    if (TrainFrontViewCameraPos) TrainFrontViewCameraPos->SetLocalPosition(_startPos);
}

void CenterBaseRotation::Describe(engine::Fields<CenterBaseRotation>& f) {
    f("f_RotationSpeed", &CenterBaseRotation::f_RotationSpeed);
}

void CenterBaseRotation::Update() {
    engine::Vec3 e = transform().localEulerAngles();
    // Scaled by the frame's time, so the turn has the same speed at any frame rate, and stands
    // still when game time does.
    e.y += world().time().deltaTime * f_RotationSpeed;
    transform().SetLocalEulerAngles(e);
}

void VideoRewardCars::Describe(engine::Fields<VideoRewardCars>& f) {
    f("carToShow", &VideoRewardCars::carToShow)("_particles", &VideoRewardCars::_particles);
}

// Moves `carToShow` on from where it stands to the first train not owned, and returns whether
// there is one. With trains 0 and 1 owned and 2 not, a start at 0 ends at 2. If all from there on
// are owned, it stays on the last train and the result is false.
bool VideoRewardCars::ShowRewardCar() {
    const std::vector<std::string> trains = ParseTrainList(PrefKeys::TRAINS.Get(), kTrains).entries;
    const int last = static_cast<int>(trains.size()) - 1;
    if (carToShow < 0) carToShow = 0;
    // Never past the last train: with every later train owned there is no offer to make.
    while (carToShow <= last && trains[static_cast<std::size_t>(carToShow)] == kTrainOwned)
        ++carToShow;
    if (carToShow > last) {
        carToShow = last;
        return false;
    }
    return true;
}

void VideoRewardCars::ShowEffect() {
    if (_particles) _particles->Play();
}

// ---------------------------------------------------------------- the page

void TrainSelectionHandler::Describe(engine::Fields<TrainSelectionHandler>& f) {
    f("sharepopup", &TrainSelectionHandler::sharepopup)(
        "_selectionTrainScrs", &TrainSelectionHandler::_selectionTrainScrs)(
        "TrainCost", &TrainSelectionHandler::TrainCost)("BTN_LEFT_ARROW",
                                                        &TrainSelectionHandler::BTN_LEFT_ARROW)(
        "BTN_RIGHT_ARROW", &TrainSelectionHandler::BTN_RIGHT_ARROW)(
        "BTN_BUY", &TrainSelectionHandler::BTN_BUY)("BTN_PLAY", &TrainSelectionHandler::BTN_PLAY)(
        "BTN_VideoUnlock", &TrainSelectionHandler::BTN_VideoUnlock)(
        "BTN_SHARE_UNLOCK", &TrainSelectionHandler::BTN_SHARE_UNLOCK)(
        "TEX_LOCK", &TrainSelectionHandler::TEX_LOCK)("_totalCoins",
                                                      &TrainSelectionHandler::_totalCoins)(
        "_trainCost", &TrainSelectionHandler::_trainCost)("_trainName",
                                                          &TrainSelectionHandler::_trainName)(
        "Giftbox", &TrainSelectionHandler::Giftbox)("notEnoughMoneyText",
                                                    &TrainSelectionHandler::notEnoughMoneyText)(
        "_raceNotice", &TrainSelectionHandler::_raceNotice)("_racePage",
                                                            &TrainSelectionHandler::_racePage)(
        "raceScene", &TrainSelectionHandler::raceScene)("_trainNames",
                                                        &TrainSelectionHandler::_trainNames);
}

// -1 says that the train has no video offer, while 0 says that its videos are used up.
int TrainSelectionHandler::VideosLeft(int train) {
    const IntPref* counter = CounterOf(train);
    return counter ? counter->Get() : -1;
}

int TrainSelectionHandler::shownTrain() const {
    return GlobalVariables::i_CurrentTrainSelected;
}

void TrainSelectionHandler::Awake() {
    // The store comes with the menu scene; a run that starts here makes it.
    if (!GameManager::Instance())
        world().CreateGameObject("GameManager").AddComponent<GameManager>();
    if (GameManager* store = GameManager::Instance()) store->AttachView(this);
    // Prices and names live in the trains file, once.
    if (TrainCost.empty() || _trainNames.empty()) {
        try {
            const std::vector<TrainTemplate> trains =
                LoadTrainTemplates(world().scenes().ContentPath("trains.json"), world());
            if (TrainCost.empty())
                for (const TrainTemplate& t : trains) TrainCost.push_back(t.TrainCost);
            if (_trainNames.empty())
                for (const TrainTemplate& t : trains) _trainNames.push_back(t.displayName);
        } catch (const engine::ContentError& e) {
            // An unreadable trains file does not stop the page: it is logged, and the labels that
            // lack data stay blank.
            engine::Log().error("train page: {}", e.what());
        }
    }
    buttons_.Bind(gameObject(), [this](const std::string& name) { OnClick(name); });
    MenuPageCoins(_totalCoins);
    Show(sharepopup, false);
}

void TrainSelectionHandler::OnDestroy() {
    // Pairs with the AttachView in Awake, so the store does not go on holding a page that is gone.
    if (GameManager* store = GameManager::Instance()) store->DetachView(this);
}

void TrainSelectionHandler::OnEnable() {
    MenuPageCoins(_totalCoins);
    GlobalVariables::mCurrentScene = eCURRENT_SCENE::TrainSelection;
    GameStates::SetCurrentStateTO(GAME_STATE::TRAIN_SELECTION);
    // Must come before OnButtonClickForTrainChange below, which draws whatever train this global
    // names.
    GlobalVariables::i_CurrentTrainSelected = 0;  // every visit starts at the first train
    Show(notEnoughMoneyText, false);
    Show(_raceNotice, false);
    // The gift is claimed once; a player who has it is not offered it again.
    if (PrefKeys::UnlockTrain3.Get() == "true") Show(Giftbox, false);
    OnButtonClickForTrainChange();
}

void TrainSelectionHandler::Start() {
    AdDirectorHooks::Current().RunActions(PageType::Upgrade, GlobalVariables::iCurrentLevel, 0);
}

void TrainSelectionHandler::Update() {
    // Looked at each frame, so coins that come from elsewhere, such as a video reward, show up
    // without anyone telling the page.
    MenuPageCoins(_totalCoins);
}

void TrainSelectionHandler::MenuPageCoins(engine::Text* text) {
    if (!text) return;
    std::string coins = std::to_string(PrefKeys::sTotalCoinsAvaliable.Get());
    // The text is replaced only when it differs, which keeps an unchanged label from being set
    // again each frame.
    if (text->text != coins) text->text = std::move(coins);
}

void TrainSelectionHandler::ShowNotEnoughMoney(bool show) {
    Show(notEnoughMoneyText, show);
}

// Redraws everything that depends on the shown train and on whether it is owned. `isPlayBtnEnable`
// is worked out here and is what BTN_PLAY tests later, so this has to run again after either of
// them changes.
void TrainSelectionHandler::ResetData() {
    const int t = shownTrain();
    const int n = static_cast<int>(_selectionTrainScrs.size());
    GameManager* store = GameManager::Instance();
    if (store && _totalCoins) _totalCoins->text = std::to_string(store->totalCoins);
    isPlayBtnEnable = store && store->IsTrainOwned(t);
    // The lock comes back a moment later, so it never flashes over an owned train.
    Show(TEX_LOCK, false);
    // Reads `isPlayBtnEnable` when the delay ends, so after quick changes the lock follows the
    // latest train and not the one that started the timer.
    Invoke("LockPicture", 0.1f, [this] { Show(TEX_LOCK, !isPlayBtnEnable); });
    Show(BTN_PLAY, isPlayBtnEnable);
    // The first train is never offered for sale, even when the store does not list it as owned.
    Show(BTN_BUY, !isPlayBtnEnable && t != 0);
    // Sharing is offered for any train not owned, until the player has shared once.
    Show(BTN_SHARE_UNLOCK, !isPlayBtnEnable && PrefKeys::IsFBShared.Get() != "true");
    // The price list may be shorter than the row of trains; an index outside it gives an empty
    // label instead of a bad read.
    if (_trainCost)
        _trainCost->text =
            t >= 0 && t < static_cast<int>(TrainCost.size()) ? std::to_string(TrainCost[t]) : "";
    if (_trainName)
        _trainName->text = t >= 0 && t < static_cast<int>(_trainNames.size()) ? _trainNames[t] : "";
    Show(BTN_LEFT_ARROW, t > 0);
    // With 6 trains the right arrow shows for indexes 0 to 4 and is hidden at 5; the left arrow is
    // hidden only at 0.
    Show(BTN_RIGHT_ARROW, t <= n - 2);
}

void TrainSelectionHandler::OnButtonClickForTrainChange() {
    ResetData();
    mb_IsCameraRotationEnable = false;
    // Numbers this change of train, so its timers have names of their own and the touch timer can
    // tell whether it is out of date. If changes 1 and 2 come at 0 s and 0.6 s, the timer of
    // change 1 fires at 1 s, finds the serial at 2 and does nothing; touch comes back at 1.6 s.
    const int serial = ++showSerial_;
    // The camera goes on the next frame, when the page has settled.
    Invoke("ShowTrain" + std::to_string(serial), 0, [this] {
        mb_IsCameraRotationEnable = false;
        // Read when the call runs, so several changes before the next frame all send the camera to
        // the final train.
        const int t = shownTrain();
        if (TrainCameraView* camera = FindTrainCamera(world()))
            if (t >= 0 && t < static_cast<int>(_selectionTrainScrs.size()) &&
                _selectionTrainScrs[t])
                camera->ChangeTrainCamera(_selectionTrainScrs[t]->TrainFrontViewCameraPos,
                                          _selectionTrainScrs[t]->TrainEngineTarget);
        // The neighbours' camera points go back only now, after the camera has been given its new
        // target.
        ResetToOriginalPos();
    });
    // Touch moves the camera again only once it has had a second to arrive; a later change of
    // train restarts the wait.
    Invoke("CameraTouch" + std::to_string(serial), 1, [this, serial] {
        if (serial == showSerial_) mb_IsCameraRotationEnable = true;
    });
    // Separate from ResetData because the video offer depends on the stored counter and not on
    // ownership.
    CheckForVideoAvailablity();
}

// Puts back the camera points of the trains next to the shown one, since those are the ones an
// arrow press can have just left. At index 2 these are 1 and 3; the first and last train have one
// neighbour each.
void TrainSelectionHandler::ResetToOriginalPos() {
    const int t = shownTrain();
    const int n = kTrains;
    auto reset = [this](int i) {
        // The row of trains in the scene may be shorter than `kTrains` or have gaps, so each index
        // is tested before use.
        if (i >= 0 && i < static_cast<int>(_selectionTrainScrs.size()) && _selectionTrainScrs[i])
            _selectionTrainScrs[i]->ResetToOriginalPos();
    };
    if (t > 0 && t < n - 1) {
        reset(t - 1);
        reset(t + 1);
    } else if (t == 0) {
        reset(1);
    } else if (t == n - 1) {
        reset(n - 2);
    }
}

void TrainSelectionHandler::CheckForVideoAvailablity() {
    const int t = shownTrain();
    const int left = VideosLeft(t);
    // A train without a counter gives -1 and leaves the caption alone.
    if (left >= 0 && BTN_VideoUnlock)
        if (auto* caption = BTN_VideoUnlock->GetComponentInChildren<engine::Text>(true))
            caption->text = VideoCaption(left);
    // Hidden first, so both -1 and 0 end with no button; only a positive count brings it back.
    Show(BTN_VideoUnlock, false);
    // Ownership plays no part: a video train with videos left still offers them.
    if (left > 0) Show(BTN_VideoUnlock, true);
}

// Counts one watched video for the shown train. A counter at 3 goes to 2 and the caption follows;
// at 1 it goes to 0, the store unlocks the train and the button disappears. The counter is stored,
// so the progress lasts beyond this visit.
void TrainSelectionHandler::watchSuccess() {
    const int t = shownTrain();
    const IntPref* counter = CounterOf(t);
    // Trains without a video offer have nothing to count down.
    if (!counter) return;
    counter->Set(counter->Get() - 1);
    if (BTN_VideoUnlock)
        if (auto* caption = BTN_VideoUnlock->GetComponentInChildren<engine::Text>(true))
            caption->text = VideoCaption(counter->Get());
    if (counter->Get() <= 0) {
        if (GameManager* store = GameManager::Instance())
            store->RequestToUnlockTrain(t, GAME_STATE::TRAIN_SELECTION);
        Show(BTN_VideoUnlock, false);
    }
}

void TrainSelectionHandler::WatchVideoForShownTrain() {
    // The callback keeps this index and not the page pointer: the page may be gone when the video
    // ends, so it is looked up again then.
    const int t = shownTrain();
    AdDirectorHooks::Current().ShowRewardVideoWithCallback(
        0, RewardType::WatchVideoAgain, [t](bool watched) {
            TrainSelectionHandler* page = TrainSelectionHandler::Instance();
            // Counted for the train the video was asked for, if it is still the one shown.
            if (watched && page && page->shownTrain() == t) page->watchSuccess();
        });
}

void TrainSelectionHandler::openshareopup() {
    Show(sharepopup, true);
}

void TrainSelectionHandler::sharetounlock() {
    Invoke("ShareUnlock", 3, [this] {
        // ResetData reads this flag, and once it is "true" no longer offers the share button for
        // any train.
        PrefKeys::IsFBShared.Set("true");
        if (GameManager* store = GameManager::Instance())
            store->RequestToUnlockTrain(shownTrain(), GAME_STATE::TRAIN_SELECTION);
        Show(sharepopup, false);
    });
}

// `levelName` is the scene opened after `lTime`, and `nextLevelLoad` is left in the global for the
// loading page to pick up. For BTN_PLAY these are "LoadingPage" and "LevelSelectionPage": the
// first opens and then loads the second.
void TrainSelectionHandler::RequestToLoadNextScene(float lTime, const std::string& levelName,
                                                   const std::string& nextLevelLoad) {
    if (GameManager* store = GameManager::Instance()) store->isCharaterAnimationEnable = true;
    // Set before the scene change, because the loading page reads it only after it has opened.
    GlobalVariables::sSceneToBeLoaded = nextLevelLoad;
    Invoke("LoadNext", lTime, [this, levelName] { world().scenes().LoadScene(levelName); });
}

void TrainSelectionHandler::OnClick(const std::string& name) {
    PlayClick();
    // The page's wiring: these buttons start their own work at once.
    if (name == "BTN_VideoUnlock") WatchVideoForShownTrain();
    if (name == "BTN_SHARE_UNLOCK") openshareopup();
    if (name == "BTN_share_FB") {
        AdDirectorHooks::Current().ShareLink();
        sharetounlock();
    }
    // The running number gives each press a timer name of its own, so quick presses are all
    // carried out. The three names handled above also arrive in OnClickComplete, which has no
    // branch for them.
    Invoke("Click" + std::to_string(++pressSerial_), 0.25f,
           [this, name] { OnClickComplete(name); });
}

void TrainSelectionHandler::OnClickComplete(const std::string& name) {
    const int n = static_cast<int>(_selectionTrainScrs.size());
    // A reference to the global, so the arrow branches change the selection that the rest of the
    // page reads.
    int& t = GlobalVariables::i_CurrentTrainSelected;
    GameManager* store = GameManager::Instance();
    if (name == "BTN_LEFT_ARROW") {
        // At either end of the row the index stays put, but the page is still redrawn.
        if (t >= 1) --t;
        OnButtonClickForTrainChange();
    } else if (name == "BTN_RIGHT_ARROW") {
        if (t < n - 1) ++t;
        OnButtonClickForTrainChange();
    } else if (name == "BTN_BUY") {
        // An index without a price counts as 0 here, which keeps the read inside the list.
        const int cost = t >= 0 && t < static_cast<int>(TrainCost.size()) ? TrainCost[t] : 0;
        const bool bought = store && store->RequestToBuyTrain(cost, t, GAME_STATE::TRAIN_SELECTION);
        // The notice is for a refused purchase only; pressing buy on a train already owned does
        // not bring it up.
        if (!bought && store && !store->IsTrainOwned(t)) store->enableEnoughMoney();
        MenuPageCoins(_totalCoins);
    } else if (name == "BTN_PLAY") {
        // The press is acted on after a wait, in which the selection may have moved to a locked
        // train, so ownership is tested again here.
        if (!isPlayBtnEnable) return;
        if (GlobalVariables::isSinglePlayerMode) {
            RequestToLoadNextScene(0, "LoadingPage", "LevelSelectionPage");
        } else if (SceneHasContent(world(), raceScene)) {
            // The race page leads on into the race (or back to the play page).
            if (_racePage)
                _racePage->SetActive(true);
            else
                world().scenes().LoadScene(raceScene);
        } else {
            engine::Log().info("the race scene '{}' is not built yet", raceScene);
            Show(_raceNotice, true);
        }
    } else if (name == "BTN_BACK") {
        // Chooses which page the menu scene opens on, so it is set before that scene loads.
        GlobalVariables::iMenuEnableIndex = 0;
        RequestToLoadNextScene(0, "GameUI", "GameUI");
    } else if (name == "Claimtrain") {
        AdDirectorHooks::Current().ShowRewardVideoWithCallback(0, RewardType::WelcomeGift,
                                                               [](bool) {});
        // Indexes count from zero, so 2 is the third train, the one the pref's name counts as 3.
        if (store) store->RequestToUnlockTrain(2, GAME_STATE::TRAIN_SELECTION);
        // OnEnable hides the gift box on later visits once this reads "true".
        PrefKeys::UnlockTrain3.Set("true");
        Show(Giftbox, false);
    } else if (name == "Closeclaim") {
        // Closing leaves the pref as it was, so it does not count as a claim.
        Show(Giftbox, false);
    } else if (name == "BTN_FACEBOOK") {
        if (store) store->RequestToBuyTrain(0, t, GAME_STATE::TRAIN_SELECTION);
    } else if (name == "BTN_close_FB") {
        Show(sharepopup, false);
    }
}
