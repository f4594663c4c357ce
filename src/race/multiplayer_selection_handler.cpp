/*
 * Turns presses on the race page's buttons into scene changes and keeps the coin text in step with
 * the stored wallet. Awake binds each button under the page to OnClick with its object's name.
 * OnClick plays the sound and waits navigationTime before OnClickComplete picks the target by that
 * name, so renaming a button object changes what it does.
 */
#include "race/multiplayer_selection_handler.h"

#include "core/global_variables.h"
#include "core/pref_keys.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"

ENGINE_REGISTER_COMPONENT(MultiplayerSelectionHandler, "MultiplayerSelectionHandler");

namespace {
// The race scene of the build list (the text names a scene "MultiplayerScene" that the build
// list does not have).
constexpr const char* kRaceScene = "Multiplayer_Scenes";
constexpr int kPlayPage = 3;
}  // namespace

void MultiplayerSelectionHandler::Describe(engine::Fields<MultiplayerSelectionHandler>& f) {
    f("_totalCoins", &MultiplayerSelectionHandler::_totalCoins)(
        "navigationTime", &MultiplayerSelectionHandler::navigationTime);
}

void MultiplayerSelectionHandler::Awake() {
    // The page's own buttons, which live and go with it.
    for (engine::Button* button : gameObject().GetComponentsInChildren<engine::Button>(true)) {
        const std::string name = button->gameObject().name();
        // The name is captured by value because the local ends with each pass of the loop.
        button->onClick.Add([this, name] { OnClick(name); });
    }
}

void MultiplayerSelectionHandler::OnEnable() {
    // A balance of -1 forces TotalCoinInfo to rewrite the text, even when the wallet is unchanged
    // since the page was last shown.
    tempTotalCoins = -1;
    TotalCoinInfo();
}

void MultiplayerSelectionHandler::Update() {
    TotalCoinInfo();
}

void MultiplayerSelectionHandler::TotalCoinInfo() {
    const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
    if (wallet == tempTotalCoins) return;
    tempTotalCoins = wallet;
    if (_totalCoins) _totalCoins->text = std::to_string(wallet);
}

void MultiplayerSelectionHandler::OnClick(const std::string& click) {
    if (SoundController* sound = SoundController::Instance()) sound->OnButtonClick();
    // The button name is part of the timer's name, so each button has its own.
    Invoke("OnClickComplete" + click, navigationTime, [this, click] { OnClickComplete(click); });
}

void MultiplayerSelectionHandler::OnClickComplete(const std::string& click) {
    // The three buttons lead to the same race; a name not listed here does nothing beyond the
    // click sound.
    if (click == "BTN_1" || click == "BTN_2" || click == "BTN_3") {
        RequestToLoadNextScene(0);
    } else if (click == "BTN_BACK") {
        // The menu's play page; a page switcher in this scene shows it.
        GlobalVariables::iMenuEnableIndex = kPlayPage;
        engine::Log().info("race page: back to page {}", kPlayPage);
        world().scenes().LoadScene("GameUI");
    }
}

void MultiplayerSelectionHandler::RequestToLoadNextScene(float lTime) {
    Invoke("RequestToLoadNextScene", lTime, [this] {
        GlobalVariables::isSinglePlayerMode = false;
        world().scenes().LoadScene(kRaceScene);
    });
}
