// The maker's other games: the full-screen house-ad page, the more-games panel with one tile at
// a time, single tiles placed on pages, and the web pages the Android component would show
// (opened in the system browser here).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "frontend/page_buttons.h"
#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class Image;
class Text;
}  // namespace engine

class MenuAdPageHandler : public engine::Component,
                          public engine::SceneInstance<MenuAdPageHandler> {
  public:
    static MenuAdPageHandler* instance;
    engine::Image* MenuAdImg = nullptr;
    engine::Image* MenuAdImgNew = nullptr;
    engine::GameObject* CloseBtn = nullptr;
    int OpenedMenuAdIndex = -1;
    void Awake() override;
    void OnDestroy() override;
    void SetPicture(const std::string& texture);
    void Open();
    void showMenuAd();
    void Close();
    void MenuAdClick();
    bool shown() const { return gameObject().activeSelf(); }
    static void Describe(engine::Fields<MenuAdPageHandler>& f);

  private:
    PageButtons buttons_;
    double closableAt_ = 0;
};

class MoreGamesHandler : public engine::Component, public engine::SceneInstance<MoreGamesHandler> {
  public:
    static MoreGamesHandler* instance;
    std::vector<engine::Image*> MGList;
    bool IsCreatedMGList = false;
    int MgListCount = 0;
    void Awake() override;
    void OnDestroy() override;
    void CreateMGList(int count);
    void Open();
    void Close();
    void SetMGList();
    void MGBtnClick(int index);
    int shownTile() const { return shownTile_; }
    static void Describe(engine::Fields<MoreGamesHandler>& f);

  private:
    PageButtons buttons_;
    int shownTile_ = -1;
};

// One more-games tile on a page.
class Internaladvertisement : public engine::Component {
  public:
    engine::Image* Gameimage = nullptr;
    int Advertisementgames = 0;
    std::array<std::string, 5> Gamenavigationlinks;
    int Gameindexvalue = 0;
    void OnEnable() override;
    void Advertisementgamesbuttonclicked();
    int clicksAttached() const { return attached_ ? 1 : 0; }
    static void Describe(engine::Fields<Internaladvertisement>& f);

  private:
    bool attached_ = false;
};

// The Android web-view component's bridge. Its pages (more games, exit) open in the system
// browser; its toasts are log lines and a short message on screen.
class WebViewController : public engine::Component,
                          public engine::SceneInstance<WebViewController> {
  public:
    static WebViewController* instance;
    bool showWebView = false;
    bool showExitView = false;
    engine::Text* _Toast = nullptr;
    engine::GameObject* _ToastBox = nullptr;
    float _ToastSeconds = 2.5f;
    void Awake() override;
    void OnDestroy() override;
    void Update() override;
    void LoadDummyUrls();
    void ShowToastMsg(const std::string& msg);
    void ShowMoreGames();
    void BackPressedAction();
    void OpenLink(const std::string& str);
    void ExitApp(const std::string& str);
    void onWebViewHidden(const std::string& str);
    const std::string& lastToast() const { return lastToast_; }
    static void Describe(engine::Fields<WebViewController>& f);

  private:
    std::string lastToast_;
    float toastLeft_ = 0;
};
