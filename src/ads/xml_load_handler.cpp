/*
 * Downloads two XML configuration files and the pictures they name, and writes the results into
 * AdManager and AllAdsHandler. Start requests both files independently, so either may arrive
 * first; each answer is parsed and passed to a reader function that stops at the first problem and
 * says where. The category file then sets off the picture downloads, whose stored texture names
 * fill lists that run parallel to the link lists, with an empty string for a picture not there.
 * All requests go through Fetch, which drops answers meant for a handler that is gone.
 */
#include "ads/xml_load_handler.h"

#include <fmt/format.h>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "ads/ad_manager.h"
#include "ads/ad_settings.h"
#include "ads/all_ads_handler.h"
#include "ads/engagement_popups.h"
#include "ads/house_ads.h"
#include "core/pref_keys.h"
#include "platform/log.h"
#include "platform/net/http.h"
#include "platform/net/xml.h"
#include "platform/render/image.h"
#include "platform/render/texture.h"
#include "platform/world.h"

// Registers the component under this name.
ENGINE_REGISTER_COMPONENT(XMLLoadHandler, "XMLLoadHandler");

XMLLoadHandler* XMLLoadHandler::Instance_ = nullptr;

// ---------------------------------------------------------------- values

bool ParseIntList(const std::string& text, std::vector<int>& out) {
    // Values are gathered here and moved to out only at the end, so a bad list leaves the caller's
    // old one untouched.
    std::vector<int> values;
    // An empty text is a valid empty list, not an error; ParseInt has to exclude it for itself.
    if (text.empty()) {
        out.clear();
        return true;
    }
    // "3_7_12" is cut into 3, 7 and 12. A doubled or trailing underscore, as in "3__7" or "3_",
    // yields an empty part and fails the whole list.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('_', start);
        const std::string part = text.substr(start, end == std::string::npos ? end : end - start);
        // Ten characters are enough for 2147483647. A part such as 9999999999 passes this length
        // test and is stopped by the range test below.
        if (part.empty() || part.size() > 10) return false;
        char* stop = nullptr;
        errno = 0;
        const long v = std::strtol(part.c_str(), &stop, 10);
        // strtol skips leading blanks and stops quietly at the first odd character, so " 5" and
        // "5x" need their own tests. ERANGE covers platforms where long is no wider than int.
        if (*stop != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX ||
            std::isspace(static_cast<unsigned char>(part[0])))
            return false;
        values.push_back(static_cast<int>(v));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    out = std::move(values);
    return true;
}

namespace {

// Builds on the list parser but first refuses the two things it would accept and a single number
// may not be: an empty text and several parts. After that one.front() is sure to exist.
bool ParseInt(const std::string& text, int& out) {
    std::vector<int> one;
    if (text.empty() || text.find('_') != std::string::npos || !ParseIntList(text, one))
        return false;
    out = one.front();
    return true;
}

// The blank test is needed because strtof skips leading space. isfinite turns away "inf" and
// "nan", and also "1e99", which overflows a float to infinity.
bool ParseNumber(const std::string& text, float& out) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
    char* stop = nullptr;
    const float v = std::strtof(text.c_str(), &stop);
    if (*stop != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// One file's reading: each step names where it stopped.
class Reader {
  public:
    // The methods return true on success, so calls can be chained with ||; the chain ends at the
    // first failure, and why then holds that one message.
    Reader(std::string file, std::string* why) : file_(std::move(file)), why_(why) {}

    // Always returns false, so a caller can record the reason and leave in one statement. A null
    // why only loses the message.
    bool Fail(const std::string& what) {
        if (why_) *why_ = file_ + ": " + what;
        return false;
    }
    // out is overwritten even when the element is missing, so it must not be used after a false
    // result.
    bool Element(const engine::XmlNode& parent, const std::string& name, engine::XmlNode& out) {
        out = parent.Child(name);
        return out ? true : Fail("element " + name + " is missing");
    }
    // Only a missing attribute is an error; one that is present but empty passes.
    bool Text(const engine::XmlNode& node, const std::string& attr, std::string& out) {
        auto v = node.Attribute(attr);
        if (!v) return Fail("element " + node.name() + ": attribute " + attr + " is missing");
        out = *v;
        return true;
    }
    // out is written only after the text has parsed, so a malformed attribute leaves the setting
    // as it was. Number and List below keep the same rule.
    bool Int(const engine::XmlNode& node, const std::string& attr, int& out) {
        std::string t;
        if (!Text(node, attr, t)) return false;
        int v = 0;
        if (!ParseInt(t, v))
            return Fail(fmt::format("element {}: attribute {}: '{}' is not a whole number",
                                    node.name(), attr, Short(t)));
        out = v;
        return true;
    }
    bool Number(const engine::XmlNode& node, const std::string& attr, float& out) {
        std::string t;
        if (!Text(node, attr, t)) return false;
        float v = 0;
        if (!ParseNumber(t, v))
            return Fail(fmt::format("element {}: attribute {}: '{}' is not a number", node.name(),
                                    attr, Short(t)));
        out = v;
        return true;
    }
    // A maxEntries of 0 means no limit. Callers that copy into a fixed set of slots pass its size,
    // which keeps their index loops in bounds.
    bool List(const engine::XmlNode& node, const std::string& attr, std::vector<int>& out,
              std::size_t maxEntries = 0) {
        std::string t;
        if (!Text(node, attr, t)) return false;
        std::vector<int> v;
        if (!ParseIntList(t, v))
            return Fail(fmt::format("element {}: attribute {}: '{}' is not a list such as 3_7_12",
                                    node.name(), attr, Short(t)));
        if (maxEntries && v.size() > maxEntries)
            return Fail(fmt::format("element {}: attribute {}: {} entries, at most {}", node.name(),
                                    attr, v.size(), maxEntries));
        out = std::move(v);
        return true;
    }

  private:
    // Keeps a long attribute from flooding the log: beyond 40 characters only the first 40 and
    // three dots remain.
    static std::string Short(const std::string& t) {
        return t.size() > 40 ? t.substr(0, 40) + "..." : t;
    }
    std::string file_;
    std::string* why_;
};

// Tells whether a link should be left out of the menu ads, either because it contains this game's
// own package id or because a link already listed contains it. The second test runs the other way
// round: the url is searched for inside each stored target.
bool IsFoundIn(const AdManager& ads, const std::string& packageId, const std::string& url) {
    if (!packageId.empty() && url.find(packageId) != std::string::npos) return true;
    for (const std::string& target : ads.MenuAdLinkTo)
        if (target.find(url) != std::string::npos) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------- the common file

bool ReadCommonFile(const engine::XmlNode& gameData, AdManager& ads, AllAdsHandler& networks,
                    const ConfigReadContext& ctx, std::string* why) {
    // Settings are written as they are read, not collected first. If a step fails, what came
    // before it already holds the new values and what follows keeps the old ones.
    Reader r("allcomman.xml", why);
    if (!gameData) return r.Fail("root element GameData is missing");
    engine::XmlNode e;
    if (!r.Element(gameData, "PopUpLvls", e) || !r.List(e, "RateInLvls", ads.RatingPopInLevels) ||
        !r.List(e, "ShareInLvls", ads.SharingPopInLevels) ||
        !r.List(e, "Unlockupgradevideo", ads.Watchvideoupgradelevelcomplete))
        return false;
    if (!r.Element(gameData, "Coins", e) || !r.Int(e, "RateCoins", ads.RateCoins) ||
        !r.Int(e, "ShareCoins", ads.ShareCoins))
        return false;
    // This block is optional, but once present it needs a valid On, and both ids when On is 1. It
    // must be read before AdType, whose lists are filtered by IsFBAdsOn.
    if (engine::XmlNode fb = gameData.Child("FBAds")) {
        if (!r.Int(fb, "On", networks.IsFBAdsOn)) return false;
        if (networks.IsFBAdsOn == 1) {
            // The placement ids are settings of the run: kept, never logged.
            if (!r.Text(fb, "Normal", networks.FBInterstitialID) ||
                !r.Text(fb, "Rewarded", networks.FBRewardedID))
                return false;
        }
    } else {
        // No FBAds element counts as switched on; the ids then keep the values they had.
        networks.IsFBAdsOn = 1;
    }
    if (!r.Element(gameData, "AdType", e)) return false;
    // Both rotation lists go through the same filter: code 4 stays only while IsFBAdsOn is 1. With
    // it off, "1_4_2" becomes 1, 2.
    for (auto [attr, list] : {std::pair{"RotationType", &ads.RotationAdsList},
                              std::pair{"RotationRewardType", &ads.RotationVideoAdsList}}) {
        // Read into a local first, so that a malformed attribute does not empty the rotation
        // already in place.
        std::vector<int> read;
        if (!r.List(e, attr, read)) return false;
        list->clear();
        for (int code : read)
            if (code != 4 || networks.IsFBAdsOn == 1) list->push_back(code);
    }
    if (!r.Element(gameData, "Desc", e) || !r.Text(e, "RateDesc", ads.RateDesc) ||
        !r.Text(e, "ShareDesc", ads.ShareDesc))
        return false;
    // One attribute feeds two delays, so it is read into a local and copied to both once the whole
    // group has been read.
    float upl = 0;
    if (!r.Element(gameData, "Addelay", e) || !r.Number(e, "lcaddelay", ads.LcAdDelay) ||
        !r.Number(e, "lfaddelay", ads.LfAdDelay) || !r.Number(e, "prelfdelay", ads.PreLfAdDelay) ||
        !r.Number(e, "upldelay", upl))
        return false;
    ads.LsAdDelay = ads.UpgradeAdDelay = upl;
    if (!r.Int(e, "Addelay", ads.AdDelay) || !r.Int(e, "AdStartdelay", ads.AdStartdelay))
        return false;
    // The first interstitial is held back only by the start delay.
    ads.LastAdShownTime = -static_cast<float>(ads.AdDelay);
    if (!r.Element(gameData, "shareLink", e) || !r.Text(e, "urlFB", ads.ShareUrl)) return false;
    if (!r.Element(gameData, "AdIn", e)) return false;
    std::vector<int> pages;
    // The size limit protects the loop below. A shorter list sets only the first slots: "1_0"
    // writes slots 0 and 1, and the others keep their values.
    if (!r.List(e, "pages", pages, ads.AdInPages.size())) return false;
    for (std::size_t i = 0; i < pages.size(); ++i) ads.AdInPages[i] = pages[i];
    // An absent attribute keeps the current menu pages, while a malformed one still fails the
    // file.
    if (e.HasAttribute("MenuAdInPages")) {
        std::vector<int> menu;
        if (!r.List(e, "MenuAdInPages", menu, ads.MenuAdInPages.size())) return false;
        for (std::size_t i = 0; i < menu.size(); ++i) ads.MenuAdInPages[i] = menu[i];
    }
    // Has to come after the AdIn lists, since it looks at the first menu slot. A 0 there opens the
    // menu page now, without waiting for a picture; a 1 is handled in LoadMenuAd once the first
    // picture is stored.
    if (!ctx.welcomePageShowing && PrefKeys::IsGotWelcomeGift.Get() == "true" &&
        ads.MenuAdInPages[0] == 0)
        ads.OpenMenuScene(0, true);
    if (!r.Int(e, "startFrom", ads.AdsStartFromSession)) return false;
    // Optional settings follow one pattern: absence is fine and keeps the value, but a value that
    // is present must be a whole number.
    if (e.HasAttribute("moregames") && !r.Int(e, "moregames", ads.IsMoreGamesOn)) return false;
    if (e.HasAttribute("IsMenuAdOnlyOnce") && !r.Int(e, "IsMenuAdOnlyOnce", ads.IsMenuAdOnlyOnce))
        return false;
    ads.SetInitialAdIndex(true);
    if (!r.Element(gameData, "Dialyreward", e) ||
        !r.Int(e, "startFrom", ads.DailyRewardStartFromSessionCount))
        return false;
    // Both the element and its attribute may be absent, and PlayServicesStartFrom then stays as it
    // is.
    if (engine::XmlNode ps = gameData.Child("PlayServices"); ps && ps.HasAttribute("startFrom"))
        if (!r.Int(ps, "startFrom", ads.PlayServicesStartFrom)) return false;
    return true;
}

// ---------------------------------------------------------------- the category file

bool ReadCategoryFile(const engine::XmlNode& games, AdManager& ads, const ConfigReadContext& ctx,
                      std::string* why) {
    Reader r(CategoryFileName(ads.Game_Category), why);
    if (!games) return r.Fail("root element games is missing");
    // The three menu lists share one index and are emptied together. MenuAdLinkTo must be empty
    // before the first IsFoundIn call, or links from an earlier read would count as duplicates.
    ads.MenuAdImgLink.clear();
    ads.MenuAdLinkTo.clear();
    ads.MenuAdTextures.clear();
    // The package id serves as an element name here, so it is looked up only if it passes as a
    // package id; otherwise the empty node leads to the common branch.
    engine::XmlNode links =
        AdSettings::IsPackageId(ctx.packageId) ? games.Child(ctx.packageId) : engine::XmlNode();
    // The game's own entry is pushed before the orientation entries, so when it is accepted it
    // takes index 0, the picture LoadMenuAd fetches first.
    if (links) {
        auto img = links.Attribute("mimg");
        auto to = links.Attribute("linkto").value_or("");
        if (img && !IsFoundIn(ads, ctx.packageId, to)) {
            ads.MenuAdImgLink.push_back(*img);
            ads.MenuAdLinkTo.push_back(to);
        }
    } else {
        engine::Log().info("bundle identifier node not found");
        // The common element supplies only MgLink and exitLink further down; its picture
        // attributes are not read.
        links = games.Child("common");
    }
    const std::string orientation =
        ads.Game_Resolution == GameResolution::LandScape ? "LandScape" : "Portrait";
    engine::XmlNode side;
    if (!r.Element(games, orientation, side)) return false;
    // Numbers may have gaps, and the lists close them: if only mimg1 and mimg3 exist, they land at
    // index 0 and 1 when no own entry came before.
    for (int n = 1; n <= 9; ++n) {
        auto img = side.Attribute("mimg" + std::to_string(n));
        if (!img) continue;
        const std::string to = side.Attribute("linkto" + std::to_string(n)).value_or("");
        // Entries accepted earlier are already in MenuAdLinkTo, so this also drops a repeated link
        // within the same file.
        if (IsFoundIn(ads, ctx.packageId, to)) continue;
        ads.MenuAdImgLink.push_back(*img);
        ads.MenuAdLinkTo.push_back(to);
    }
    if (links) {
        // A missing attribute falls back to the present value, so these links are replaced but
        // never blanked by omission.
        ads.MgLink = links.Attribute("MgLink").value_or(ads.MgLink);
        ads.ExitLink = links.Attribute("exitLink").value_or(ads.ExitLink);
    }
    if (engine::XmlNode mg = games.Child("moregames")) {
        ads.MgImgLinkList.clear();
        for (int n = 1; n <= 10; ++n)
            if (auto img = mg.Attribute("mgImgLink" + std::to_string(n)))
                ads.MgImgLinkList.push_back(*img);
        ads.MgLinkToList.clear();
        for (std::size_t n = 1; n <= ads.MgImgLinkList.size(); ++n)
            if (auto to = mg.Attribute("mgLinkto" + std::to_string(n)))
                ads.MgLinkToList.push_back(*to);
        // This game's own entry is no more-games tile.
        for (std::size_t i = 0; i < ads.MgLinkToList.size();) {
            // The empty id must be ruled out first, because an empty string is found in every link
            // and would remove all tiles.
            if (!ctx.packageId.empty() &&
                ads.MgLinkToList[i].find(ctx.packageId) != std::string::npos) {
                // Link and picture are erased at the same index so that the pairs stay aligned. i
                // does not advance here, since the next entry has just moved into this place.
                ads.MgLinkToList.erase(ads.MgLinkToList.begin() + static_cast<long>(i));
                if (i < ads.MgImgLinkList.size())
                    ads.MgImgLinkList.erase(ads.MgImgLinkList.begin() + static_cast<long>(i));
            } else {
                ++i;
            }
        }
        // One empty name per picture link means not loaded yet. It is sized after the erasing, so
        // its indexes match MgImgLinkList.
        ads.MgImgList.assign(ads.MgImgLinkList.size(), "");
    }
    // Sized last, when the number of ads is final; the answers in LoadMenuAd check their index
    // against this list.
    ads.MenuAdTextures.assign(ads.MenuAdImgLink.size(), "");
    return true;
}

// ---------------------------------------------------------------- downloads

void XMLLoadHandler::Describe(engine::Fields<XMLLoadHandler>& f) {
    f("_MaxFileBytes", &XMLLoadHandler::_MaxFileBytes)(
        "_MaxPictureBytes", &XMLLoadHandler::_MaxPictureBytes)("_TimeoutSeconds",
                                                               &XMLLoadHandler::_TimeoutSeconds);
}

void XMLLoadHandler::Awake() {
    Instance_ = this;
    // The counter is shared by all handlers and starts them at 1, so each gets its own run number.
    // It marks late answers as stale and keeps texture names of different handlers apart.
    static std::uint64_t runs = 0;
    run_ = ++runs;
}

void XMLLoadHandler::OnDestroy() {
    // If a newer handler has already taken over Instance_, the old one must not clear it.
    if (Instance_ == this) Instance_ = nullptr;
}

bool XMLLoadHandler::IsFoundInList(const std::string& Url) const {
    AdManager* ads = AdManager::instance;
    return ads && IsFoundIn(*ads, AdSettings::packageId, Url);
}

// Finds another tile with the same picture link whose picture is already stored, so it need not be
// downloaded twice. With links a, b, a and slot 0 filled, index 2 gives 0. An index out of range,
// or no match, gives -1.
int XMLLoadHandler::IsFoundMGLink(int Index) const {
    AdManager* ads = AdManager::instance;
    if (!ads || Index < 0 || Index >= static_cast<int>(ads->MgImgLinkList.size())) return -1;
    for (int i = 0; i < static_cast<int>(ads->MgImgLinkList.size()); ++i) {
        if (i == Index || i >= static_cast<int>(ads->MgImgList.size())) continue;
        if (ads->MgImgLinkList[static_cast<std::size_t>(i)] ==
                ads->MgImgLinkList[static_cast<std::size_t>(Index)] &&
            !ads->MgImgList[static_cast<std::size_t>(i)].empty())
            return i;
    }
    return -1;
}

void XMLLoadHandler::Start() {
    IsXmlDataLoaded = false;
    started_ = true;
    // With no server set nothing is requested, so IsXmlDataLoaded stays false and the current
    // settings remain in use.
    if (!AdSettings::Online()) {
        engine::Log().info("No Internet Connection to get XML data (no configuration server set)");
        return;
    }
    LoadAllCommonXML();
    LoadMenuAdXML();
}

void XMLLoadHandler::Fetch(const std::string& url, int maxBytes,
                           std::function<void(const engine::HttpResult&)> done) {
    // The client belongs to the world and is made on first use; later requests find the same one.
    engine::HttpClient* http = world().Get<engine::HttpClient>();
    if (!http) http = &world().Provide(std::make_unique<engine::HttpClient>());
    engine::HttpLimits limits;
    // At least one byte, because a negative setting cast to size_t would become an enormous limit.
    limits.maxBytes = static_cast<std::size_t>(std::max(1, maxBytes));
    // Seconds become milliseconds, and connecting may take at most 5000 of them: 8 seconds gives
    // 8000 in total and 5000 to connect, 3 seconds gives 3000 for both.
    limits.totalTimeoutMs = static_cast<long>(_TimeoutSeconds * 1000);
    limits.connectTimeoutMs = std::min(limits.totalTimeoutMs, 5000L);
    ++inFlight_;
    // The handler may be gone when the answer comes: the world's lookup decides.
    const std::uint64_t run = run_;
    http->Get(
        url,
        [run, done = std::move(done)](const engine::HttpResult& r) {
            XMLLoadHandler* self = XMLLoadHandler::Instance_;
            // This check is what allows the done closures to capture this: they run only if the
            // handler that asked is still the current one. Otherwise the answer is dropped before
            // any member is touched.
            if (!self || self->run_ != run) return;
            --self->inFlight_;
            done(r);
        },
        limits);
}

void XMLLoadHandler::LoadAllCommonXML() {
    AdManager* ads = AdManager::instance;
    if (!ads || !ads->isWifi_OR_Data_Availble()) {
        engine::Log().info("No Internet Connection to get XML data");
        return;
    }
    Fetch(ads->AllCommonUrl, _MaxFileBytes,
          [this](const engine::HttpResult& r) { OnCommonFile(r); });
}

void XMLLoadHandler::LoadMenuAdXML() {
    AdManager* ads = AdManager::instance;
    if (!ads || !ads->isWifi_OR_Data_Availble()) {
        engine::Log().info("No Internet Connection to get XML data");
        return;
    }
    Fetch(ads->MenuAdUrl, _MaxFileBytes,
          [this](const engine::HttpResult& r) { OnCategoryFile(r); });
}

void XMLLoadHandler::OnCommonFile(const engine::HttpResult& r) {
    AdManager* ads = AdManager::instance;
    AllAdsHandler* networks = AllAdsHandler::instance;
    if (!ads || !networks) return;
    if (!r.ok()) {
        // A failed download and a file that could not be read to its end set the same flag.
        commonFailed_ = true;
        engine::Log().warn("allcomman.xml from {}: {}; the compiled-in values hold",
                           engine::RedactedAddress(r.url), r.error);
        return;
    }
    engine::XmlDocument doc;
    std::string error;
    // A parse error is logged but does not end the function; the root lookup and the reader decide
    // whether anything usable is there.
    if (!doc.Parse(r.text(), &error)) engine::Log().warn("allcomman.xml: {}", error);
    ConfigReadContext ctx{WelcomePageHandler::IsShowing(), AdSettings::packageId};
    std::string why;
    if (ReadCommonFile(doc.Root("GameData"), *ads, *networks, ctx, &why)) {
        // Set only when the reader got through the whole file. A partial read counts as failed
        // even though its first settings are already in force.
        IsXmlDataLoaded = true;
        engine::Log().info("allcomman.xml read");
    } else {
        commonFailed_ = true;
        engine::Log().warn("{}; the rest keeps its values", why);
    }
}

void XMLLoadHandler::OnCategoryFile(const engine::HttpResult& r) {
    AdManager* ads = AdManager::instance;
    if (!ads) return;
    const std::string file = CategoryFileName(ads->Game_Category);
    if (!r.ok()) {
        engine::Log().warn("{} from {}: {}; no house ads", file, engine::RedactedAddress(r.url),
                           r.error);
        return;
    }
    engine::XmlDocument doc;
    std::string error;
    if (!doc.Parse(r.text(), &error)) engine::Log().warn("{}: {}", file, error);
    ConfigReadContext ctx{WelcomePageHandler::IsShowing(), AdSettings::packageId};
    std::string why;
    if (!ReadCategoryFile(doc.Root("games"), *ads, ctx, &why)) {
        engine::Log().warn("{}; no house ads", why);
        return;
    }
    categoryRead_ = true;
    if (!ads->MgImgList.empty()) {
        // Cleared so that the panel is built again for the new list; the chain started on the next
        // line sets it when it runs out of tiles.
        mgListBuilt_ = false;
        LoadMoreGamesImage(0);
    }
    if (WebViewController* web = WebViewController::instance) web->LoadDummyUrls();
    // Only the first menu picture is requested here; its arrival starts the others.
    if (!ads->MenuAdImgLink.empty() && !ads->MenuAdImgLink.front().empty()) LoadMenuAd(0);
}

// Decodes the body and registers it as a texture under name. The lists hold that name, not the
// texture, and an empty return means the picture could not be decoded, so callers leave or keep an
// empty slot.
std::string XMLLoadHandler::StorePicture(const engine::HttpResult& r, const std::string& name,
                                         const char* what) {
    engine::Bitmap picture;
    std::string error;
    if (!engine::DecodeImage(r.body.data(), r.body.size(), picture, &error)) {
        engine::Log().warn("{} not loaded={}", what, error);
        return "";
    }
    auto texture = std::make_shared<engine::Texture>(std::move(picture), name);
    texture->repeat = false;
    engine::textures::RegisterNamed(name, texture);
    return name;
}

// Index 0 is special: its success puts the picture on the page, picks the current ad and requests
// all the rest. If it fails, the remaining pictures are not asked for.
void XMLLoadHandler::LoadMenuAd(int index) {
    AdManager* ads = AdManager::instance;
    if (!ads || index < 0 || index >= static_cast<int>(ads->MenuAdImgLink.size())) return;
    engine::Log().info("---- LoadMenuAd Index={}", index);
    const std::uint64_t run = run_;
    Fetch(ads->MenuAdImgLink[static_cast<std::size_t>(index)], _MaxPictureBytes,
          [this, index, run](const engine::HttpResult& r) {
              AdManager* ads = AdManager::instance;
              // The lists may have been rebuilt between request and answer, so the index is
              // checked again before it is used.
              if (!ads || index >= static_cast<int>(ads->MenuAdTextures.size())) return;
              if (!r.ok()) {
                  engine::Log().warn("menuAd not loaded={}", r.error);
                  return;
              }
              // The run number makes the name unique per handler, for example remote/2/menuad0 for
              // the first picture of the second handler.
              const std::string name =
                  StorePicture(r, fmt::format("remote/{}/menuad{}", run, index), "menuAd");
              if (name.empty()) return;
              ads->MenuAdTextures[static_cast<std::size_t>(index)] = name;
              if (index != 0) return;
              if (MenuAdPageHandler* page = MenuAdPageHandler::instance) page->SetPicture(name);
              ads->SetCurrentMenuAdIndex();
              // The counterpart of the check in ReadCommonFile: a 1 in the first menu slot means
              // the page opens only now, with its picture in place.
              if (!WelcomePageHandler::IsShowing() && PrefKeys::IsGotWelcomeGift.Get() == "true" &&
                  ads->MenuAdInPages[0] == 1)
                  ads->OpenMenuScene(0, true);
              // These go out together, unlike the more-games pictures, which are fetched one by
              // one. Their answers stop at the index test above, so they start nothing further.
              for (int i = 1; i < static_cast<int>(ads->MenuAdImgLink.size()); ++i) LoadMenuAd(i);
          });
}

// Works through the tiles one at a time. For links a, b, a it fetches 0 and 1, copies slot 0 into
// slot 2, and then has the panel built with 3 tiles.
void XMLLoadHandler::LoadMoreGamesImage(int index) {
    AdManager* ads = AdManager::instance;
    if (!ads) return;
    // Tiles need a picture and a link each: the shorter list decides how many there are.
    const int count = static_cast<int>(std::min(ads->MgImgList.size(), ads->MgLinkToList.size()));
    NextMGIndex = index + 1;
    // Continues with the next tile or, after the last, builds the panel. mgListBuilt_ keeps a
    // second chain that ends later from building it again.
    auto next = [this, count] {
        AdManager* ads = AdManager::instance;
        if (!ads) return;
        if (NextMGIndex < count) {
            LoadMoreGamesImage(NextMGIndex);
        } else if (!mgListBuilt_) {
            mgListBuilt_ = true;
            if (MoreGamesHandler* panel = MoreGamesHandler::instance) panel->CreateMGList(count);
        }
    };
    // With no complete tile at all, count is 0 and this leads straight to building an empty panel.
    if (index >= count) return next();
    // Reuse works because the chain is sequential: by now each earlier slot has been tried, so a
    // shared picture that loaded is already there.
    if (const int same = IsFoundMGLink(index); same >= 0) {
        ads->MgImgList[static_cast<std::size_t>(index)] =
            ads->MgImgList[static_cast<std::size_t>(same)];
        return next();
    }
    const std::uint64_t run = run_;
    Fetch(ads->MgImgLinkList[static_cast<std::size_t>(index)], _MaxPictureBytes,
          [this, index, run, next](const engine::HttpResult& r) {
              AdManager* ads = AdManager::instance;
              // If the list has become shorter since the request, the chain ends here without
              // building the panel.
              if (!ads || index >= static_cast<int>(ads->MgImgList.size())) return;
              if (!r.ok()) {
                  engine::Log().warn("XMLLoadHandler DownloadImg error 1111={}", r.error);
              } else {
                  ads->MgImgList[static_cast<std::size_t>(index)] = StorePicture(
                      r, fmt::format("remote/{}/mg{}", run, index), "XMLLoadHandler DownloadImg");
              }
              // A picture that failed leaves its slot empty; the others still come.
              next();
          });
}
