// The remote configuration: at every start the common file and the category file are fetched
// from the configuration server and their values copied into the director and the ad-network
// front. Nothing is kept on the device; without a server, or when a file cannot be had, the
// compiled-in values hold for the run. Downloads run on the HTTP client's threads; everything
// here runs on the main thread when their results arrive.
#pragma once

#include <string>

#include "platform/instance.h"
#include "platform/object.h"
#include "platform/registry.h"

namespace engine {
class XmlNode;
class HttpClient;
struct HttpResult;
}  // namespace engine

class AdManager;
class AllAdsHandler;

// Reading the files, apart from the downloads so that each rule can be checked on its own.
// Both stop at the first missing mandatory element or attribute, or a value that does not
// parse; what was read before stays. `why` says where the reading stopped.
struct ConfigReadContext {
    bool welcomePageShowing = false;
    std::string packageId;
};
// True when the whole common file was read.
bool ReadCommonFile(const engine::XmlNode& gameData, AdManager& ads, AllAdsHandler& networks,
                    const ConfigReadContext& ctx, std::string* why);
// True when the category file was read up to its end.
bool ReadCategoryFile(const engine::XmlNode& games, AdManager& ads, const ConfigReadContext& ctx,
                      std::string* why);
// "3_7_12" as 3, 7, 12; false on anything else (an empty text is an empty list).
bool ParseIntList(const std::string& text, std::vector<int>& out);

class XMLLoadHandler : public engine::Component, public engine::SceneInstance<XMLLoadHandler> {
  public:
    static XMLLoadHandler* Instance_;
    bool IsXmlDataLoaded = false;
    int NextMGIndex = 0;
    // Limits of one download.
    int _MaxFileBytes = 1 << 20;
    int _MaxPictureBytes = 4 << 20;
    float _TimeoutSeconds = 20;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void LoadAllCommonXML();
    void LoadMenuAdXML();
    bool IsFoundInList(const std::string& Url) const;
    int IsFoundMGLink(int Index) const;

    // No download of the start-up is still under way (all ended, well or not).
    bool downloadsOver() const { return inFlight_ == 0 && started_; }
    bool commonFileFailed() const { return commonFailed_; }
    bool categoryFileRead() const { return categoryRead_; }

    static void Describe(engine::Fields<XMLLoadHandler>& f);

  private:
    void Fetch(const std::string& url, int maxBytes,
               std::function<void(const engine::HttpResult&)> done);
    void OnCommonFile(const engine::HttpResult& r);
    void OnCategoryFile(const engine::HttpResult& r);
    void LoadMenuAd(int index);
    void LoadMoreGamesImage(int index);
    std::string StorePicture(const engine::HttpResult& r, const std::string& name,
                             const char* what);
    int inFlight_ = 0;
    bool started_ = false;
    bool commonFailed_ = false;
    bool categoryRead_ = false;
    bool mgListBuilt_ = false;
    std::uint64_t run_ = 0;  // texture names of this run
};
