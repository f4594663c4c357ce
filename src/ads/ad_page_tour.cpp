/*
 * Builds the list of ad pages for the page tour, each entry pairing a name with a function that
 * brings a world into that state. Such a function loads the Startup scene afresh, opens its page
 * through a handler's shared instance or waits for it to come up, then steps the world until the
 * page has settled. It returns false with a reason when the scene or a network page can't be had.
 */
#include "ads/ad_page_tour.h"

#include <memory>

#include "ads/ad_manager.h"
#include "ads/engagement_popups.h"
#include "ads/house_ads.h"
#include "ads/stand_in_networks.h"
#include "core/pref_keys.h"
#include "platform/render/image.h"
#include "platform/render/texture.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

using engine::World;

// Runs the world in fixed steps of a 60th of a second, so a wait is game time and does not depend
// on the machine's speed. 0.5 seconds makes about 30 steps; zero or less makes none.
void Settle(World& world, double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60.0) world.Step(1.0 / 60.0);
}

// The start-up scene for a returning player, handed over to the menu, with the once-per-run
// pop-up already had unless `daily`.
bool Menu(World& world, std::string* why, bool daily = false) {
    PrefKeys::IsGotWelcomeGift.Set("true");
    std::string error;
    if (!world.scenes().LoadSceneNow("Startup", &error)) {
        if (why) *why = error;
        return false;
    }
    // Set before the first step below. Marked as had, the session pop-up doesn't come up over the
    // page a state wants to show; with `daily` it is still due.
    if (AdManager* ads = AdManager::instance) ads->Sessionpopupopened = !daily;
    Settle(world, 0.5);
    return true;
}

// A picture as a server would send one: a sky, hills and a train's stripe, named `name`.
std::string Picture(const std::string& name, engine::Color top, engine::Color hill) {
    engine::Bitmap b(640, 320);
    for (int y = 0; y < b.height; ++y)
        for (int x = 0; x < b.width; ++x) {
            // The hill line swings between rows 170 and 230. At x = 0 the sine is 0, so rows 0 to
            // 199 are sky and row 200 starts the hill.
            const float h = 200 + 30 * std::sin(x / 60.0f);
            engine::Color c = y < h ? top : hill;
            // Row 231 is just past the furthest point of the hill line, so the stripe lies wholly
            // on the hill colour.
            if (y > 230 && y < 262 && x > 120 && x < 520) c = engine::Color(0.9f, 0.2f, 0.15f, 1);
            b.Set(x, y, c);
        }
    auto t = std::make_shared<engine::Texture>(std::move(b), name);
    t->repeat = false;
    // The ad lists hold texture names, not textures, so a picture must be registered under its
    // name before a page looks it up.
    engine::textures::RegisterNamed(name, t);
    return name;
}

std::vector<PageState> MakeStates() {
    std::vector<PageState> s;
    const std::string g = "ads";
    // The first start: the splash while the card is fully in, then the welcome page once the
    // splash is over.
    s.push_back({"splash", g, [](World& w, std::string* why) {
                     std::string error;
                     if (!w.scenes().LoadSceneNow("Startup", &error)) {
                         if (why) *why = error;
                         return false;
                     }
                     Settle(w, 1.5);
                     return true;
                 }});
    s.push_back({"ad-welcome", g, [](World& w, std::string* why) {
                     std::string error;
                     if (!w.scenes().LoadSceneNow("Startup", &error)) {
                         if (why) *why = error;
                         return false;
                     }
                     // Two seconds more than the splash state are all that separates the two.
                     // Neither clears the welcome marker that Menu sets, so both need preferences
                     // without it to show a first start.
                     Settle(w, 3.5);
                     return true;
                 }});
    s.push_back({"ad-rate", g, [](World& w, std::string* why) {
                     if (!Menu(w, why)) return false;
                     RatePopHandler::instance->Open();
                     RatePopHandler::instance->StarClick(5);
                     Settle(w, 1);
                     return true;
                 }});
    s.push_back({"ad-share", g, [](World& w, std::string* why) {
                     if (!Menu(w, why)) return false;
                     SharePopHandler::instance->Open();
                     Settle(w, 3.5);
                     return true;
                 }});
    s.push_back({"ad-social", g, [](World& w, std::string* why) {
                     if (!Menu(w, why)) return false;
                     SocialBtnsController::instance->Open();
                     Settle(w, 1);
                     return true;
                 }});
    s.push_back({"ad-like", g, [](World& w, std::string* why) {
                     if (!Menu(w, why)) return false;
                     FBLikeNewHandler::instance->Open();
                     Settle(w, 1);
                     return true;
                 }});
    s.push_back({"ad-daily", g, [](World& w, std::string* why) {
                     // Nothing opens this page by hand: Menu leaves the session pop-up due, and
                     // the five seconds give the director time to bring it up.
                     if (!Menu(w, why, true)) return false;
                     Settle(w, 5);
                     return true;
                 }});
    s.push_back({"ad-train-offer", g, [](World& w, std::string* why) {
                     if (!Menu(w, why)) return false;
                     Watchvideoupgradescript::Obj->Open(
                         Watchvideoupgradescript::Levelcompeltebased);
                     Settle(w, 4);
                     return true;
                 }});
    s.push_back({"ad-coins", g, [](World& w, std::string* why) {
                     if (!Menu(w, why)) return false;
                     CoinsClaimPopHandler::instance->Open(500, RewardDescType::WatchVideo);
                     Settle(w, 3.5);
                     return true;
                 }});
    s.push_back(
        {"ad-house", g, [](World& w, std::string* why) {
             if (!Menu(w, why)) return false;
             AdManager& ads = *AdManager::instance;
             // Takes the place of fetched configuration. The pictures and links are parallel
             // lists, so entry 0 must exist in both before CurrentMenuAdIndex points at it.
             ads.MenuAdTextures = {Picture("tour/house", engine::Color(0.45f, 0.7f, 0.95f, 1),
                                           engine::Color(0.3f, 0.6f, 0.3f, 1))};
             ads.MenuAdLinkTo = {"https://play.example.com/store/apps/details?id=com.maker.bus"};
             ads.CurrentMenuAdIndex = 0;
             MenuAdPageHandler::instance->SetPicture(ads.MenuAdTextures[0]);
             MenuAdPageHandler::instance->Open();
             Settle(w, 4.5);
             return true;
         }});
    s.push_back(
        {"ad-more-games", g, [](World& w, std::string* why) {
             if (!Menu(w, why)) return false;
             AdManager& ads = *AdManager::instance;
             ads.MgImgList = {Picture("tour/mg0", engine::Color(0.95f, 0.75f, 0.45f, 1),
                                      engine::Color(0.5f, 0.45f, 0.3f, 1)),
                              Picture("tour/mg1", engine::Color(0.6f, 0.8f, 0.95f, 1),
                                      engine::Color(0.9f, 0.95f, 1, 1))};
             ads.MgLinkToList = {"https://play.example.com/a", "https://play.example.com/b"};
             // The count matches the two pictures and two links set above, so the lists have to be
             // filled before this call.
             MoreGamesHandler::instance->CreateMGList(2);
             MoreGamesHandler::instance->Open();
             Settle(w, 1);
             return true;
         }});
    s.push_back({"ad-interstitial", g, [](World& w, std::string* why) {
                     if (!Menu(w, why)) return false;
                     if (!StandInNetworks::ShowInterstitialPage("2", {})) {
                         if (why) *why = "no interstitial page";
                         return false;
                     }
                     Settle(w, 3.6);
                     return true;
                 }});
    s.push_back({"ad-rewarded", g, [](World& w, std::string* why) {
                     if (!Menu(w, why)) return false;
                     // The callback drops the result, so the outcome of this video is not passed
                     // on to the director from here.
                     if (!StandInNetworks::ShowRewardedPage([](bool) {})) {
                         if (why) *why = "no rewarded page";
                         return false;
                     }
                     Settle(w, 2);
                     return true;
                 }});
    return s;
}

}  // namespace

const std::vector<PageState>& AdPageStates() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<PageState> states = MakeStates();
    return states;
}
