/*
 * Promotes other games through a delayed full-screen page, a rotating tile panel and single tiles,
 * and tracks which web page counts as open. Links, pictures and the current ad index come from
 * AdManager::instance, which is checked for null before use, and presses go back through its
 * OpenLink. The page and the panel start inactive and outlive scene changes. MoreGamesHandler
 * needs CreateMGList before Open, since the tile count set there limits the rotation. ShowExitPage
 * reads and changes the WebViewController flags, and Update clears them once the exit pop-up is
 * gone.
 */
#include "ads/house_ads.h"

#include "ads/ad_manager.h"
#include "ads/ad_settings.h"
#include "ads/engagement_popups.h"
#include "core/pref_keys.h"
#include "frontend/menu_pages.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/net/http.h"
#include "platform/tween.h"
#include "platform/ui.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(MenuAdPageHandler, "MenuAdPageHandler");
ENGINE_REGISTER_COMPONENT(MoreGamesHandler, "MoreGamesHandler");
ENGINE_REGISTER_COMPONENT(Internaladvertisement, "Internaladvertisement");
ENGINE_REGISTER_COMPONENT(WebViewController, "WebViewController");

MenuAdPageHandler* MenuAdPageHandler::instance = nullptr;
MoreGamesHandler* MoreGamesHandler::instance = nullptr;
WebViewController* WebViewController::instance = nullptr;

// ---------------------------------------------------------------- house-ad page

void MenuAdPageHandler::Describe(engine::Fields<MenuAdPageHandler>& f) {
    f("MenuAdImg", &MenuAdPageHandler::MenuAdImg)("MenuAdImgNew", &MenuAdPageHandler::MenuAdImgNew)(
        "CloseBtn", &MenuAdPageHandler::CloseBtn);
}

void MenuAdPageHandler::Awake() {
    instance = this;
    MakeInstance();
    // The click sounds even while Close is still refused. MenuAdImgNew and Install skip the wait,
    // so following the ad can close the page at once.
    buttons_.Bind(gameObject(), [this](const std::string& name) {
        PlayClick();
        // The close button grows in from 2.5 s to 2.9 s; its key may not close the page before.
        if (name == "Close" && world().time().unscaledTime >= closableAt_) Close();
        if (name == "MenuAdImgNew" || name == "Install") MenuAdClick();
    });
    world().DontDestroyOnLoad(gameObject());
    gameObject().SetActive(false);
}

void MenuAdPageHandler::OnDestroy() {
    // A newer copy may have taken the pointer in its own Awake; the check keeps this one's end
    // from clearing it.
    if (instance == this) instance = nullptr;
}

void MenuAdPageHandler::SetPicture(const std::string& texture) {
    if (MenuAdImgNew) MenuAdImgNew->sprite = texture;
}

void MenuAdPageHandler::Open() {
    AdManager* ads = AdManager::instance;
    if (!ads) return;
    // The index is fixed now, so a press opens this ad's link even if the director's current index
    // moves during the delay or while the page is up.
    OpenedMenuAdIndex = ads->CurrentMenuAdIndex;
    // Set from the request on, not from the moment the page appears, and cleared in Close.
    ads->IsMenuadloaded = true;
    Invoke("showMenuAd", ads->menuAdDelay, [this] { showMenuAd(); });
}

void MenuAdPageHandler::showMenuAd() {
    gameObject().SetActive(true);
    // Real time, like the tweens below: a page shown at 10.0 s can be closed from 12.9 s, even
    // while the game's time scale is 0.
    closableAt_ = world().time().unscaledTime + 2.5 + 0.4;  // once the button has grown in
    auto& tweens = engine::TweenSystem::Of(world());
    if (MenuAdImg) {
        engine::Image* img = MenuAdImg;
        img->color.a = 0;
        tweens
            .FadeTo(
                {[img] { return img->color; }, [img](const engine::Color& c) { img->color = c; }},
                1, 1)
            .SetIgnoreTimeScale();
    }
    if (CloseBtn) {
        // Shrunk to nothing before the delay starts; otherwise the button would stand at full size
        // through the 2.5 s wait while its press is refused.
        CloseBtn->transform().SetLocalScale({0, 0, 1});
        tweens.ScaleTo(CloseBtn->transform(), {1, 1, 1}, 0.4f)
            .SetDelay(2.5f)
            .SetEase(engine::Ease::Spring)
            .SetIgnoreTimeScale();
    }
}

void MenuAdPageHandler::Close() {
    AdManager* ads = AdManager::instance;
    if (ads) {
        ads->SetCurrentMenuAdIndex();
        ads->IsMenuadloaded = false;
    }
    gameObject().SetActive(false);
}

void MenuAdPageHandler::MenuAdClick() {
    AdManager* ads = AdManager::instance;
    // OpenedMenuAdIndex is -1 until Open, and the link list may be too short for it; in both cases
    // no link opens but the page still closes.
    if (ads && OpenedMenuAdIndex >= 0 &&
        OpenedMenuAdIndex < static_cast<int>(ads->MenuAdLinkTo.size())) {
        const std::string& target = ads->MenuAdLinkTo[static_cast<std::size_t>(OpenedMenuAdIndex)];
        engine::Log().info("MenuAdLink={}", engine::RedactedAddress(target));
        ads->OpenLink(target);
    }
    Close();
}

// ---------------------------------------------------------------- more-games panel

void MoreGamesHandler::Describe(engine::Fields<MoreGamesHandler>& f) {
    f("MGList", &MoreGamesHandler::MGList);
}

void MoreGamesHandler::Awake() {
    instance = this;
    MakeInstance();
    buttons_.Bind(gameObject(), [this](const std::string& name) {
        PlayClick();
        if (name == "Close") Close();
        // The button's name does not tell which game it stands for, so the press goes to the tile
        // SetMGList chose last.
        if (name == "Tile" || name == "Install") MGBtnClick(shownTile_);
    });
    world().DontDestroyOnLoad(gameObject());
    gameObject().SetActive(false);
}

void MoreGamesHandler::OnDestroy() {
    if (instance == this) instance = nullptr;
}

// With a count of 6, 4 tile slots and 3 pictures, MgListCount becomes 3. The links are not part of
// this limit, so MGBtnClick checks its index against them itself. A null slot still counts but
// gets no picture.
void MoreGamesHandler::CreateMGList(int count) {
    AdManager* ads = AdManager::instance;
    if (!ads) return;
    // As many tiles as there are both tile slots and pictures.
    MgListCount =
        std::min({count, static_cast<int>(MGList.size()), static_cast<int>(ads->MgImgList.size())});
    IsCreatedMGList = true;
    for (int i = 0; i < MgListCount; ++i)
        if (engine::Image* tile = MGList[static_cast<std::size_t>(i)])
            tile->sprite = ads->MgImgList[static_cast<std::size_t>(i)];
}

void MoreGamesHandler::Open() {
    AdManager* ads = AdManager::instance;
    if (!ads || ads->MgImgList.empty()) return;
    gameObject().SetActive(true);
    // Hides the tile of the last opening, since SetMGList turns one tile on and none off.
    for (engine::Image* tile : MGList)
        if (tile) tile->gameObject().SetActive(false);
    SetMGList();
}

void MoreGamesHandler::SetMGList() {
    if (MgListCount <= 0) return;
    // Steps on from the stored index: with 3 tiles, a stored 1 shows tile 2, and a stored 2 gives
    // 3, which wraps to 0. The range check also covers an index stored when the list was longer.
    int i = PrefKeys::LastShownMGIndex.Get() + 1;
    if (i < 0 || i >= MgListCount) i = 0;
    if (engine::Image* tile = MGList[static_cast<std::size_t>(i)])
        tile->gameObject().SetActive(true);
    shownTile_ = i;
    PrefKeys::LastShownMGIndex.Set(i);
}

void MoreGamesHandler::MGBtnClick(int index) {
    AdManager* ads = AdManager::instance;
    // Before the first tile is shown shownTile_ is -1, which is refused here.
    if (!ads || index < 0 || index >= static_cast<int>(ads->MgLinkToList.size())) return;
    ads->OpenLink(ads->MgLinkToList[static_cast<std::size_t>(index)]);
}

void MoreGamesHandler::Close() {
    gameObject().SetActive(false);
}

// ---------------------------------------------------------------- a tile on a page

void Internaladvertisement::Describe(engine::Fields<Internaladvertisement>& f) {
    f("Gameimage", &Internaladvertisement::Gameimage)("Advertisementgames",
                                                      &Internaladvertisement::Advertisementgames);
}

void Internaladvertisement::OnEnable() {
    AdManager* ads = AdManager::instance;
    if (!ads || ads->IsMoreGamesOn == 0 || ads->MgLinkToList.empty() || ads->MgImgList.empty()) {
        gameObject().SetActive(false);
        return;
    }
    const int links = static_cast<int>(ads->MgLinkToList.size());
    // Falls back to the first game when the configured number has no link: with 3 links, 2 stays
    // 2, while 3 or -1 becomes 0.
    Gameindexvalue = Advertisementgames < links && Advertisementgames >= 0 ? Advertisementgames : 0;
    // The link array has 5 fixed entries, so this must come before the copy, which would write
    // past the end for a sixth link.
    if (links > static_cast<int>(Gamenavigationlinks.size())) {
        engine::Log().warn("--------- Internal Advertisement Got Error ={} links, at most {}",
                           links, Gamenavigationlinks.size());
        return;
    }
    for (int i = 0; i < links; ++i)
        Gamenavigationlinks[static_cast<std::size_t>(i)] =
            ads->MgLinkToList[static_cast<std::size_t>(i)];
    // The picture list can be shorter than the link list or hold an empty name, so the index that
    // fitted the links is checked again.
    if (Gameindexvalue >= static_cast<int>(ads->MgImgList.size()) ||
        ads->MgImgList[static_cast<std::size_t>(Gameindexvalue)].empty()) {
        engine::Log().info("------ MoreGame Image not loaded yet");
        gameObject().SetActive(false);
        return;
    }
    if (Gameimage) Gameimage->sprite = ads->MgImgList[static_cast<std::size_t>(Gameindexvalue)];
    // OnEnable can run many times; without the flag a second run would add a second listener and
    // one press would open the link twice.
    if (!attached_) {
        attached_ = true;
        if (auto* button = GetComponent<engine::Button>())
            button->onClick.Add([this] { Advertisementgamesbuttonclicked(); });
    }
}

void Internaladvertisement::Advertisementgamesbuttonclicked() {
    if (AdManager* ads = AdManager::instance)
        ads->OpenLink(Gamenavigationlinks[static_cast<std::size_t>(Gameindexvalue)]);
}

// ---------------------------------------------------------------- web views

void WebViewController::Describe(engine::Fields<WebViewController>& f) {
    f("_Toast", &WebViewController::_Toast)("_ToastBox", &WebViewController::_ToastBox)(
        "_ToastSeconds", &WebViewController::_ToastSeconds);
}

void WebViewController::Awake() {
    instance = this;
    MakeInstance();
    world().DontDestroyOnLoad(gameObject());
    if (_ToastBox) _ToastBox->SetActive(false);
}

void WebViewController::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void WebViewController::Update() {
    // The exit page opens with the game's own exit pop-up beside it, as one way out: when the
    // pop-up closes (its Stay, or the back key), the page is closed with it.
    if (showExitView) {
        // Stands before the toast's early return so that it also runs with no toast up. A missing
        // exit pop-up counts as closed.
        const ExitPopHandler* exit = ExitPopHandler::Instance();
        if (!exit || !exit->isNativeExtiOpened) onWebViewHidden("");
    }
    if (toastLeft_ <= 0) return;
    toastLeft_ -= static_cast<float>(world().time().unscaledDeltaTime);
    if (toastLeft_ <= 0 && _ToastBox) _ToastBox->SetActive(false);
}

// Logs both addresses in redacted form; it loads nothing and changes no state.
void WebViewController::LoadDummyUrls() {
    AdManager* ads = AdManager::instance;
    if (!ads) return;
    engine::Log().info("web pages: exit {}, more games {}", engine::RedactedAddress(ads->ExitLink),
                       engine::RedactedAddress(ads->MgLink));
}

void WebViewController::ShowToastMsg(const std::string& msg) {
    engine::Log().info("----------- callToShowToastMsg");
    lastToast_ = msg;
    if (_Toast) _Toast->text = msg;
    if (_ToastBox) _ToastBox->SetActive(true);
    // A new message replaces the old text and starts the full time again instead of adding to what
    // is left.
    toastLeft_ = _ToastSeconds;
}

void WebViewController::ShowMoreGames() {
    AdManager* ads = AdManager::instance;
    if (!ads) return;
    // The flag takes OpenLink's result, so after a false one the next back press is not spent on
    // closing this page.
    showWebView = ads->OpenLink(ads->MgLink);
}

void WebViewController::BackPressedAction() {
    AdManager* ads = AdManager::instance;
    // One press has one effect: the more-games page goes first, then the exit page, and with
    // neither open the exit page is opened. Closing just clears the flag; nothing here reaches the
    // browser.
    if (showWebView) {
        showWebView = false;
    } else if (showExitView) {
        showExitView = false;
    } else if (ads) {
        showExitView = ads->OpenLink(ads->ExitLink);
    }
}

void WebViewController::OpenLink(const std::string& str) {
    engine::Log().info("---------- OpenLink={}", str.size() > 60 ? str.substr(0, 60) : str);
    AdManager* ads = AdManager::instance;
    // Only a package identifier becomes a store address.
    if (!AdSettings::IsPackageId(str)) {
        engine::Log().warn("OpenLink refused: not a package identifier");
        return;
    }
    // The text is joined on unescaped, so the identifier check has to stay ahead of this line.
    if (ads) ads->OpenLink("market://details?id=" + str);
}

void WebViewController::ExitApp(const std::string&) {
    engine::Log().info("----------ExitApp---");
    world().RequestQuit();
}

// The argument is ignored, so both flags are cleared whichever page was open.
void WebViewController::onWebViewHidden(const std::string&) {
    showWebView = false;
    showExitView = false;
}

// ---------------------------------------------------------------- the exit button

// With a network (or a web page open) the press goes to the web pages: it closes the one that
// is open, or opens the exit page. A page in the browser cannot answer back as the Android
// component does, so the game's own exit pop-up opens beside it: the way out stays in the game.
bool AdManager::ShowExitPage() {
    WebViewController* web = WebViewController::instance;
    ExitPopHandler* exit = ExitPopHandler::Instance();
    if (!web || ExitLink.empty() || (exit && exit->isNativeExtiOpened)) return false;
    // Read before BackPressedAction changes the flags; read afterwards, opening the exit page
    // would look like closing one.
    const bool pageOpen = web->showWebView || web->showExitView;
    // Without a network an open page can still be closed, but no new one is opened.
    if (!isWifi_OR_Data_Availble() && !pageOpen) return false;
    web->BackPressedAction();
    // True when the press closed a page, false when it tried to open the exit page. After false
    // the exit pop-up has to be open by the next Update, or showExitView is cleared again.
    return pageOpen;
}
