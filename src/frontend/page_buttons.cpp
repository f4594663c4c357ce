/*
 * Connects button presses to page code. Bind attaches one handler to the buttons under a root, and
 * MenuPage uses it to play the click sound at once and run OnClickComplete after the wait.
 * Listener ids are kept so that Unbind can remove exactly what Bind added.
 */
#include "frontend/page_buttons.h"

#include "core/pref_keys.h"
#include "frontend/menu_pages.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "sound/sound_controller.h"

void PageButtons::Bind(engine::GameObject& root, std::function<void(const std::string&)> onClick) {
    // Dropping the old listeners first keeps a repeated Bind from answering one press twice.
    Unbind();
    auto shared = std::make_shared<std::function<void(const std::string&)>>(std::move(onClick));
    for (engine::Button* button : root.GetComponentsInChildren<engine::Button>(true)) {
        engine::Button* b = button;
        const int id = b->onClick.Add([b, shared] { (*shared)(b->name()); });
        listeners_.emplace_back(b, id);
    }
}

void PageButtons::Unbind() {
    for (auto& [button, id] : listeners_) button->onClick.Remove(id);
    listeners_.clear();
}

void PlayClick() {
    if (SoundController* sound = SoundController::Instance()) sound->OnButtonClick();
}

void PlayClick2() {
    if (SoundController* sound = SoundController::Instance()) sound->OnButtonClick2();
}

void MenuPage::Awake() {
    buttons_.Bind(gameObject(), [this](const std::string& name) { OnClick(name); });
}

float MenuPage::ClickWait() const {
    const UIHandler* pages = UIHandler::Instance();
    return pages ? pages->navigationTime : 0.15f;
}

void MenuPage::OnClick(const std::string& name) {
    PlayClick();
    // Each press waits on its own: a second press does not cancel the first.
    Invoke("Click" + std::to_string(++pressSerial_), ClickWait(),
           [this, name] { OnClickComplete(name); });
}

void MenuPage::ShowCoins(engine::Text* text) {
    if (!text) return;
    std::string coins = std::to_string(PrefKeys::sTotalCoinsAvaliable.Get());
    // The text is assigned only when the amount differs, which suits callers that run every frame.
    if (text->text != coins) text->text = std::move(coins);
}
