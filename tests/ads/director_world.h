// The start-up scene online (with a server that has no files, so the compiled-in values hold),
// its director, front and stand-in networks, and presses on the real pages.
#pragma once

#include <algorithm>

#include "ads/engagement_popups.h"
#include "ads/house_ads.h"
#include "ads/stand_in_networks.h"
#include "ads_world.h"
#include "core/pref_keys.h"
#include "platform/ui.h"

// Clicks a button by its path, as a press would.
inline bool Click(engine::World& world, const std::string& path) {
    engine::GameObject* o = world.FindByPath(path);
    auto* b = o ? o->GetComponent<engine::Button>() : nullptr;
    return b && o->activeInHierarchy() && b->Click();
}
inline bool Shown(engine::World& world, const std::string& name) {
    return world.Find(name) != nullptr;
}

class Director : public AdsWorld {
  protected:
    // Online (so interstitials may be asked for) with a server that has no files: the
    // compiled-in values hold.
    void LaunchOnlineWithoutFiles(const std::function<void()>& tune = {}) {
        ReturningPlayer();
        AdSettings::configUrl = server.Url("files/none/");
        Launch(tune);
        UntilDownloadsEnd();
        ads = AdManager::instance;
        front = AllAdsHandler::instance;
        nets = front->standIns();
    }
    void Seconds(double s) {
        const double until = world->time().time + s;
        while (world->time().time < until) Frame();
    }
    // A returning player at the menu, online or offline, the daily reward put away.
    void AtTheMenu(bool online) {
        if (online) {
            LaunchOnlineWithoutFiles();
        } else {
            ReturningPlayer();
            Launch();
            ads = AdManager::instance;
        }
        Seconds(1.5);
        Dailyrewardscript::Obj->Hide();
    }
    int Shows(const std::string& kind) const {
        return static_cast<int>(std::count(nets->shown.begin(), nets->shown.end(), kind));
    }
    AdManager* ads = nullptr;
    AllAdsHandler* front = nullptr;
    StandInNetworks* nets = nullptr;
};
