// Points, stars and coins; the level complete and level failed outcomes with their pages; the
// continue offer after a first crash; the rate and share pop-ups; leaving the level.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>

#include "core/game_manager.h"
#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "core/pref_keys.h"
#include "level/game_play_manager.h"
#include "level/game_timer_handler.h"
#include "level/level_data.h"
#include "level/level_economy.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"
#include "train/train_movement_script.h"

namespace {

const engine::Color kRed{1, 0, 0, 1};
const engine::Color kWhite{1, 1, 1, 1};

constexpr int kHornAward = 250;
constexpr int kHornMissed = 100;
constexpr int kSignalPenalty = 100;
// The continue ring empties in 500 frames of 60 a second, whatever the frame rate.
constexpr float kContinueRingSeconds = 500.0f / 60.0f;

bool IsRace() {
    return GlobalVariables::isMultiPlayerMode;
}

// A race's result pages say who won, over the title a level's pages carry.
void TitleTheRacePage(const engine::World& world, const char* page, const char* title) {
    if (!IsRace()) return;
    if (engine::GameObject* g =
            world.FindByPath(std::string(page) + "/SafeArea/Panel/Header/Title"))
        if (auto* text = g->GetComponent<engine::Text>()) text->text = title;
}

// The level's economy; a scene without one pays nothing beyond the stars.
const LevelEconomy& Economy() {
    static const LevelEconomy none;
    const LevelEconomy* economy = LevelEconomy::Instance();
    return economy ? *economy : none;
}

// Everything a completed level keeps, stored together the moment the level ends: a game closed
// while the page still counts up has been paid. Read inside the transaction, so another copy of
// the game on the same folder loses nothing.
struct Completion {
    int level = 0;       // the level driven: its best stars
    int stars = 0;       // stars earned, before the no-star rule
    int shownLevel = 0;  // the level of the complete page: its shown stars
    int shownStars = 0;  // stars on the complete page
    int nextToUnlock = 0;
    int coins = 0;
};

bool StoreCompletion(const Completion& c, bool& unlockedNow) {
    unlockedNow = false;
    const bool stored = PlayerPrefs::Update([&](PlayerPrefs::Transaction& tx) {
        const IntPref best = PrefKeys::StarsGainedInEachLevel(c.level);
        if (best.Get(tx) < c.stars) best.Set(tx, c.stars);
        PrefKeys::TotalStarsGainedInAllLevels.Set(tx, SumOfBestStars(tx));
        const int unlocked = PrefKeys::UnloackedLevelsCount.Get(tx);
        unlockedNow = unlocked < c.nextToUnlock && unlocked < 30;
        if (unlockedNow) PrefKeys::UnloackedLevelsCount.Set(tx, c.nextToUnlock);
        const IntPref& wallet = PrefKeys::sTotalCoinsAvaliable;
        wallet.Set(tx, static_cast<int>(std::clamp(static_cast<long long>(wallet.Get(tx)) + c.coins,
                                                   0LL, static_cast<long long>(INT_MAX))));
        const IntPref shown = PrefKeys::Kivra_StarLevel(c.shownLevel);
        if (shown.Get(tx) < c.shownStars) shown.Set(tx, c.shownStars);
    });
    if (stored)
        engine::Log().info("level {} outcome stored: {} stars, {} coins", c.level, c.stars,
                           c.coins);
    return stored;
}

}  // namespace

// ---------------------------------------------------------------- points and stars

void GamePlayManager::calculateStarsCountInUpdate() {
    if (_XPText) _XPText->text = std::to_string(mi_XPPoint);
    if (previousStarsCount == 3) return;
    const int stars = mi_XPPoint >= requiredXP3   ? 3
                      : mi_XPPoint >= requiredXP2 ? 2
                      : mi_XPPoint >= requiredXP1 ? 1
                                                  : 0;
    previousStarsCount = stars;
    unlockedStars = stars;
}

void GamePlayManager::OnResetHornBool(bool enable) {
    if (enable) {
        mb_HornEnabled = true;
        return;
    }
    if (mb_HornEnabled) {
        SetWarningText("- 100XP", kRed, 0);
        mi_XPPoint = std::max(0, mi_XPPoint - kHornMissed);
        calculateStarsCountInUpdate();
    }
    mb_HornEnabled = false;
}

void GamePlayManager::OnHornClick() {
    if (!mb_HornEnabled) return;
    mb_HornEnabled = false;
    mi_XPPoint += kHornAward;
    calculateStarsCountInUpdate();
    SetWarningText("250XP", kWhite, 0);
}

void GamePlayManager::OnSignalBroke() {
    SetWarningText("Signal broke -100xp", kRed, 0);
    mi_XPPoint = std::max(0, mi_XPPoint - kSignalPenalty);
    calculateStarsCountInUpdate();
}

void GamePlayManager::OnSignalBrokeMP() {
    SetWarningText("Signal broke.", kRed, 0);
}

int GamePlayManager::CoinRewardForStars(int stars) const {
    return _scrLevelData ? _scrLevelData->CoinRewardFor(stars) : 0;
}

void GamePlayManager::PayToWallet(int coins) {
    // A damaged wallet (below 0) counts as empty; the sum stops at the largest count. Added to
    // the stored wallet as it is now, so another copy of the game on the folder loses nothing.
    PrefKeys::sTotalCoinsAvaliable.Add(coins);
}

void GamePlayManager::ClickSound() const {
    if (SoundController* sound = SoundController::Instance()) sound->OnButtonClick();
}

// ---------------------------------------------------------------- level complete

void GamePlayManager::OnLevelCompleted() {
    // One outcome per level: a level that already failed or completed stays as it ended.
    if (outcomeFinal_) return;
    outcomeFinal_ = true;
    StartTimer(false);
    Completion outcome;
    outcome.level = GlobalVariables::iCurrentLevel;
    outcome.stars = unlockedStars;

    coinsColledted = CoinRewardForStars(unlockedStars);

    Invoke("SubmitScore", 1.1f, [] {
        const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
        engine::Log().info("{}Score", wallet);
        AdDirectorHooks::Current().SubmitScore(wallet);
    });
    Invoke("FillLevelCompletePage", 0.9f, [this] { FillLevelCompletePage(); });

    // The level played is the level scored: its own number, which the level selection page
    // (and --level) also stored as the player's choice. A stale stored choice never moves the
    // result to another level.
    PrefKeys::CurrentLevel_Playerpref.Set(GlobalVariables::iCurrentLevel);
    GlobalVariables::iNextLevelToUnlock =
        std::min(GlobalVariables::iCurrentLevel + 1, GlobalVariables::iTotalLevels);

    if (coinsColledted == 0) {
        coinsColledted = GlobalVariables::iCurrentLevel * Economy().coinsPerLevelWithoutStars;
        unlockedStars = 2;
    }
    // The complete page's own fallback, settled now so the page only shows what was paid.
    if (coinsColledted == 0) {
        coinsColledted = Economy().coinsWhenNothingIsPaid;
        unlockedStars = 2;
    }
    outcome.shownLevel = GlobalVariables::iCurrentLevel;
    outcome.shownStars = unlockedStars;
    outcome.nextToUnlock = GlobalVariables::iNextLevelToUnlock;
    outcome.coins = coinsColledted;
    bool unlockedNow = false;
    StoreCompletion(outcome, unlockedNow);
    if (unlockedNow) engine::Log().info("Unlocked{}", GlobalVariables::iNextLevelToUnlock);

    ShowPage(_LevelComplete, true, true);
    SetToInVisibleLayer(_GamePlayUI);
    GlobalVariables::mGameState = eGAME_STATE::LevelComplete;
}

void GamePlayManager::FillLevelCompletePage() {
    TitleTheRacePage(world(), "LevelComplete", "You won the race!");
    for (engine::Text* t : {LC_XP1, LC_XP2, LC_XP3})
        if (t) t->text.clear();
    if (LC_XPEarned) {
        LC_XPEarned->text = "0";
        LC_XPEarned->text = std::to_string(mi_XPPoint);  // under the caption "Points"
    }
    // Coins and stars were stored when the level ended; the page shows them.
    if (LC_RewardEarned) LC_RewardEarned->text = std::to_string(coinsColledted);
    PlayStars();
    LevelSelectionReturn::FromComplete = true;
    // The page is open: achievements, the first-visit marker and its house ad follow from
    // here, not from a station on the way. The rate offer belongs to the station stop.
    AdDirectorHooks::Current().RunActions(PageType::LCPage, GlobalVariables::iCurrentLevel, 0);
}

void GamePlayManager::PlayStars() {
    engine::GameObject* stars[3] = {LC_Star1, LC_Star2, LC_Star3};
    const int count = std::clamp(unlockedStars, 0, 3);
    for (int i = count; i < 3; ++i)
        if (stars[i]) stars[i]->SetActive(false);
    // Each star grows in when the one before it has landed.
    auto grow = std::make_shared<std::function<void(int)>>();
    std::weak_ptr<std::function<void(int)>> self = grow;
    *grow = [this, stars, count, self](int i) {
        if (i >= count || !stars[i] || stars[i]->destroyed()) return;
        engine::GameObject& star = *stars[i];
        star.SetActive(true);
        engine::Transform& t = star.transform();
        const engine::Vec3 size = t.localScale();
        t.SetLocalScale({2, 2, 1});
        auto next = self.lock();
        engine::TweenSystem::Of(world())
            .ScaleTo(t, size, 0.1f)
            .SetEase(engine::Ease::Linear)
            .OnComplete([next, i] {
                if (next) (*next)(i + 1);
            });
    };
    (*grow)(0);
}

void GamePlayManager::LevelCompleteMultiplayer() {
    if (TrainMovementScript* train = TrainMovementScript::Instance()) train->RequestToRigiDrag(0);
    if (SoundController* sound = SoundController::Instance()) sound->PlayLevelComplete();
    OnLevelCompleted();
}

// The video's coins were paid by the ad director's reward path; the page shows them.
void GamePlayManager::setRewardTxt(int coins) {
    engine::Log().info("reward of {} coins", coins);
    if (LC_RewardEarned) LC_RewardEarned->text = std::to_string(coins);
}

// ---------------------------------------------------------------- level failed

void GamePlayManager::OnLevelFailed() {
    if (outcomeFinal_) return;
    continueFill_ = 1;
    if (colorround) colorround->SetFillAmount(1);
    if (prelvlfail) prelvlfail->SetActive(false);
    prelvlfailactive = false;
    continueOffer_ = 0;

    if (outcomeFinal_) return;  // the level already ended; nothing fails it again
    // The second-chance page is reported only where a second chance can be offered.
    if (!IsRace() && !levelCrashed && !mb_isTimeUp && !gaveUp_)
        AdDirectorHooks::Current().RunActions(PageType::PreLF, GlobalVariables::iCurrentLevel, 0);
    engine::Log().info(" show fail {}", static_cast<int>(GlobalVariables::mGameState));
    if (GlobalVariables::mGameState != eGAME_STATE::LevelFailed) return;

    if (mb_isTimeUp)
        if (engine::GameObject* timesUp = Named("TimesUpText", false)) timesUp->SetActive(true);

    if (IsRace() || levelCrashed || mb_isTimeUp || gaveUp_) {
        outcomeFinal_ = true;
        continueOffer_ = 0;
        SetCameraBasedOnTag(10);
        if (SoundController* sound = SoundController::Instance()) sound->PlayLevelFailed();
        GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
        // The clock stops with the level, so it cannot fail it a second time.
        StartTimer(false);
        coinsColledted = unlockedStars > 0 ? CoinRewardForStars(unlockedStars)
                                           : Economy().coinsForAFailureWithoutStars;
        PayToWallet(coinsColledted);
        Invoke("EnableLevelFailedPopUp", 0.5f, [this] { EnableLevelFailedPopUp(); });
        mb_IsBreak = true;
        return;
    }

    // A first crash: the train stands and the player may back up and carry on.
    StopTrainImediatly();
    if (prelvlfail) prelvlfail->SetActive(true);
    prelvlfailactive = true;
    continueOffer_ = ++offerSerial_;
    levelCrashed = true;
    engine::Log().info("--OnLevelCrashed");
}

void GamePlayManager::UpdateContinueCountdown(float dt) {
    const float step = dt / kContinueRingSeconds;
    continueFill_ = std::max(0.0f, continueFill_ - step);
    if (colorround) colorround->SetFillAmount(continueFill_);
    if (continueFill_ > step * 0.5f) return;
    prelvlfailactive = false;
    if (TrainCollisionHandler* sensor = TrainCollisionHandler::mee) {
        sensor->lFailCall();
    } else {
        GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
        OnLevelFailed();
    }
}

void GamePlayManager::VWatchedContinue() {
    ContinueOffer(continueOffer_);
}

void GamePlayManager::ContinueOffer(int offer) {
    // Once per offer, and only the offer it was taken for: the timed continue and a watched
    // video do not both back the train up, and a late answer never takes a later crash's offer.
    if (offer == 0 || offer != continueOffer_) return;
    continueOffer_ = 0;
    GlobalVariables::mGameState = eGAME_STATE::GamePlay;
    continueFill_ = 1;
    if (colorround) colorround->SetFillAmount(1);
    if (prelvlfail) prelvlfail->SetActive(false);
    prelvlfailactive = false;
    StopTrainImediatly();
    TakeReverseDirection();
}

void GamePlayManager::EnableLevelFailedPopUp() {
    if (GlobalVariables::mGameState != eGAME_STATE::LevelFailed) return;
    engine::Log().info("EnableLevelFailedPopUp");
    TitleTheRacePage(world(), "LevelFailed", "Race lost");
    engine::TweenSystem& tweens = engine::TweenSystem::Of(world());
    tweens
        .ValueTo(0, static_cast<float>(InGameCoins), 1,
                 [this](float) {
                     if (LF_Coins) LF_Coins->text = std::to_string(coinsColledted);
                 })
        .SetOwner(gameObject())
        .SetEase(engine::Ease::Linear);
    tweens
        .ValueTo(0, InGameDistance, 1,
                 [this](float) {
                     if (LF_Distance) LF_Distance->text = std::to_string(mi_XPPoint);
                 })
        .SetOwner(gameObject())
        .SetDelay(0.5f)
        .SetEase(engine::Ease::Linear);
    const GameManager* store = GameManager::Instance();
    tweens.ValueTo(0, static_cast<float>(store ? store->totalCoins : 0), 1, [](float) {})
        .SetOwner(gameObject())
        .SetDelay(1)
        .SetEase(engine::Ease::Linear);
    SetToInVisibleLayer(_GamePlayUI);
    SetToInVisibleLayer(_CatchTrainUI);
    SetToInVisibleLayer(_HUDUI);
    GlobalVariables::mGameState = eGAME_STATE::LevelFailed;
    _ExitState = eGAME_STATE::LevelFailed;
    ShowPage(_LevelFailed, true, true);
    AdDirectorHooks::Current().RunActions(PageType::LFPage, GlobalVariables::iCurrentLevel, 0);
    GlobalVariables::mGameState = _ExitState;
}

// ---------------------------------------------------------------- leaving the level

void GamePlayManager::LeaveLevel(int levelToPlay, const char* why) {
    world().time().timeScale = 1;
    GlobalVariables::sSceneToBeLoaded = "TrainSelectionPage";
    engine::SceneManager& scenes = world().scenes();
    auto exists = [&scenes](const std::string& scene) {
        return scenes.IndexOf(scene) >= 0 &&
               std::filesystem::exists(scenes.ContentPath("scenes/" + scene + ".json"));
    };
    // Leaving a race opens the menu on the mode page; without a menu, another race.
    if (GlobalVariables::isMultiPlayerMode) {
        GlobalVariables::iMenuEnableIndex = 3;
        const std::string to = exists("GameUI") ? "GameUI" : scenes.activeScene();
        engine::Log().info("{}: leaving the race for {}", why, to);
        GlobalVariables::sSceneToBeLoaded = to;
        scenes.LoadScene(to);
        return;
    }
    if (exists("LoadingPage")) {
        scenes.LoadScene("LoadingPage");
        return;
    }
    // Without the front end the player goes straight back on the line.
    std::string level = "Level" + std::to_string(levelToPlay);
    if (!exists(level)) level = "Level" + std::to_string(GlobalVariables::iCurrentLevel);
    engine::Log().info("{}: no loading page, loading {} directly", why, level);
    GlobalVariables::sSceneToBeLoaded = level;
    scenes.LoadScene(level);
}

void GamePlayManager::OnRetryClick() {
    LeaveLevel(GlobalVariables::iCurrentLevel, "retry");
}

void GamePlayManager::OnHomeClick() {
    engine::Log().info("OnHomeClick");
    LeaveLevel(GlobalVariables::iCurrentLevel, "home");
}

void GamePlayManager::OnNextLevelClick() {
    int level = PrefKeys::CurrentLevel_Playerpref.Exists() ? PrefKeys::CurrentLevel_Playerpref.Get()
                                                           : GlobalVariables::iCurrentLevel;
    if (level > GlobalVariables::iTotalLevels) level = 1;
    GlobalVariables::iCurrentLevel = level;
    engine::Log().info(" current level : {}", level);
    const int next = level + 1;
    const std::string nextScene = "Level" + std::to_string(next);
    // Straight into the next level when there is no level selection page to choose it on.
    engine::SceneManager& scenes = world().scenes();
    if (!std::filesystem::exists(scenes.ContentPath("scenes/LoadingPage.json")) &&
        scenes.IndexOf(nextScene) >= 0 &&
        std::filesystem::exists(scenes.ContentPath("scenes/" + nextScene + ".json"))) {
        GlobalVariables::iCurrentLevel = next;
        PrefKeys::CurrentLevel_Playerpref.Set(next);
    }
    LeaveLevel(GlobalVariables::iCurrentLevel, "next level");
}

// ---------------------------------------------------------------- rate and share pop-ups

void GamePlayManager::OnShowRatePopUp() {
    if (PrefKeys::DoneWithRating.Get() == 1 || PrefKeys::CanclRatingForCurrentGame.Get() == 1)
        return;
    if (GlobalVariables::mGameState != eGAME_STATE::LevelComplete) return;
    ShowPage(_RatePopUp, true, true);
    ShowPage(_LevelComplete, false, false);
    GlobalVariables::mGameState = eGAME_STATE::Rate;
}

void GamePlayManager::OnRateClick() {
    PrefKeys::DoneWithRating.Set(1);
    AdDirectorHooks::Current().OpenStorePage(rateAddress);
    CloseRatePopUp();
}

void GamePlayManager::OnCancelRateClick() {
    PrefKeys::CanclRatingForCurrentGame.Set(1);
    CloseRatePopUp();
}

void GamePlayManager::OnLaterClick() {
    CloseRatePopUp();
}

void GamePlayManager::CloseRatePopUp() {
    ShowPage(_LevelComplete, true, false);
    ShowPage(_RatePopUp, false, true);
    GlobalVariables::mGameState = eGAME_STATE::LevelComplete;
}

void GamePlayManager::OnSharePopUp() {
    ShowPage(_SharePopUp, true, true);
    ShowPage(_LevelComplete, false, false);
    GlobalVariables::mGameState = eGAME_STATE::Share;
}

void GamePlayManager::OnShareCancelClick() {
    ShowPage(_LevelComplete, true, false);
    ShowPage(_SharePopUp, false, true);
    GlobalVariables::mGameState = eGAME_STATE::LevelComplete;
}

void GamePlayManager::OnShareButtonInPopUpClick() {
    OnShareCancelClick();
}
