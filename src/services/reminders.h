// Reminder notifications: a fixed series scheduled once per installation at the first start.
// No system notification service can be relied on here, so a local one stands in: the
// schedule is kept in the preference store, and a reminder that fell due while the game was
// closed shows as a notice on the main menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/player_prefs.h"
#include "services/services_config.h"

namespace engine {
class GameObject;
class World;
}  // namespace engine

struct NotificationParams {
    int Id = 0;
    std::int64_t Delay = 0;  // milliseconds from scheduling
    std::string Title;
    std::string Message;
    std::string Ticker;
    bool Sound = false;
    bool Vibrate = false;
    bool Light = false;
    std::string SmallIcon;  // by name, "anp_" + the icon: "anp_Heart"
    float SmallIconColor[4] = {0, 0, 0, 0};
    std::string LargeIcon;
};

struct ScheduledNotification {
    NotificationParams params;
    std::int64_t dueSeconds = 0;  // wall clock, seconds since 1970
    bool shown = false;
};

// Seconds since 1970 on the wall clock; tests give their own.
using WallClock = std::function<std::int64_t()>;
std::int64_t WallSecondsNow();

class NotificationManager {
  public:
    explicit NotificationManager(WallClock clock) : clock_(std::move(clock)) {}

    // Schedules the request; `alsoStore` writes in the same transaction, so a schedule and
    // the marks that go with it are on disk together or not at all.
    bool SendCustom(const NotificationParams& params,
                    const std::function<void(PlayerPrefs::Transaction&)>& alsoStore = {});
    bool CancelAll();
    // Reads the schedule in one transaction with the other keys `change` reads and writes,
    // so copies of the game starting together on one folder never undo each other.
    bool Edit(const std::function<void(std::vector<ScheduledNotification>&,
                                       PlayerPrefs::Transaction&)>& change);
    ScheduledNotification Schedule(const NotificationParams& params) const {
        return {params, now() + params.Delay / 1000, false};
    }
    std::vector<ScheduledNotification> Scheduled() const;
    // Due and not yet shown, oldest first; marked shown when `markShown`.
    std::vector<ScheduledNotification> TakeDue(bool markShown = true);

    std::int64_t now() const { return clock_(); }

  private:
    WallClock clock_;
};

class Notifynow {
  public:
    Notifynow(NotificationManager& manager, const ServicesConfig& config);
    ~Notifynow();
    static Notifynow* Instance;

    std::string title;
    std::string content;
    std::vector<std::string> Allnotificaiontexts;
    std::vector<int> AllTimervalueinhrs;
    int Timervalueinhrs = 10;
    int Notificationindexvalue = 0;

    // At start: schedules what is left of the series, all of it in one transaction.
    void Awake();
    void CheckNotificationsnow();
    // The notice over the running scene (the main menu) for the reminders due; null when
    // none is due or the page cannot be built.
    engine::GameObject* ShowDueReminder(engine::World& world);

  private:
    int SeriesLength() const;
    NotificationParams Request() const;  // from `content` and `Timervalueinhrs`
    NotificationManager& manager_;
    const ServicesConfig& config_;
};
