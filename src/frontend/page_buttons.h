// The button convention of the menu pages: each button of a page reports its own name to the
// page's OnClick; the page plays the click sound, waits its navigation time, then acts on the
// name in OnClickComplete. Presses in quick succession each run their own wait.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/object.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

// Listens to every button under a root (hidden ones too) and hands on its name. The buttons
// live under the listener's own object and go with it, so nothing is unbound at the end.
class PageButtons {
  public:
    PageButtons() = default;
    PageButtons(const PageButtons&) {}  // a copied page listens afresh
    PageButtons& operator=(const PageButtons&) { return *this; }

    void Bind(engine::GameObject& root, std::function<void(const std::string&)> onClick);
    // While the buttons are alive.
    void Unbind();
    bool bound() const { return !listeners_.empty(); }

  private:
    std::vector<std::pair<engine::Button*, int>> listeners_;
};

// A menu page: its buttons reach OnClick by name.
class MenuPage : public engine::Component {
  public:
    // The click sound, then OnClickComplete after the wait.
    void OnClick(const std::string& name);
    virtual void OnClickComplete(const std::string& name) = 0;

    void Awake() override;

  protected:
    // Seconds between a press and its action: the menu's page switcher's, where there is one.
    virtual float ClickWait() const;
    // Shows the stored wallet in `text` when it differs.
    static void ShowCoins(engine::Text* text);

  private:
    PageButtons buttons_;
    int pressSerial_ = 0;
};

// The button-click sound of the scene's sound controller, when it has one.
void PlayClick();
void PlayClick2();
