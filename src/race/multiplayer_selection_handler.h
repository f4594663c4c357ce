// The race page of the menu: its buttons lead into the race scene or back to the play page,
// and its coin text shows the wallet.
#pragma once

#include <string>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Text;
}

class MultiplayerSelectionHandler : public engine::Component,
                                    public engine::SceneInstance<MultiplayerSelectionHandler> {
  public:
    engine::Text* _totalCoins = nullptr;
    int tempTotalCoins = -1;       // the balance shown last
    float navigationTime = 0.25f;  // between a press and its action (the menu's)

    void OnClick(const std::string& click);
    // Shows the wallet when it differs from what is shown. A display only: it never writes the
    // wallet.
    void TotalCoinInfo();
    // Loads the race scene after `lTime` seconds.
    void RequestToLoadNextScene(float lTime);

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    static void Describe(engine::Fields<MultiplayerSelectionHandler>& f);

  private:
    void OnClickComplete(const std::string& click);
};
