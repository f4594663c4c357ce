/*
 * Keeps the scheduled reminders as one JSON text in the preference store and edits them inside
 * preference transactions. At start Awake adds what is left of the series, each entry with its due
 * time already worked out. Later ShowDueReminder collects the entries whose time has passed, shows
 * the latest of them and marks them shown. The keys Notificationtimerindex and Stopnotification
 * record how far the series has got; they are written in the same transaction as the list, so the
 * two cannot disagree.
 */
#include "services/reminders.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <nlohmann/json.hpp>

#include "platform/log.h"
#include "platform/random.h"
#include "platform/world.h"
#include "services/service_pages.h"

namespace {

const std::string kScheduleKey = "NotificationSchedule";

// Parse demands Id, Delay, Title, Message and due. Renaming one of these keys here alone would
// make the schedule read as damaged.
nlohmann::json ToJson(const ScheduledNotification& n) {
    const NotificationParams& p = n.params;
    return {{"Id", p.Id},
            {"Delay", p.Delay},
            {"Title", p.Title},
            {"Message", p.Message},
            {"Ticker", p.Ticker},
            {"Sound", p.Sound},
            {"Vibrate", p.Vibrate},
            {"Light", p.Light},
            {"SmallIcon", p.SmallIcon},
            {"SmallIconColor",
             {p.SmallIconColor[0], p.SmallIconColor[1], p.SmallIconColor[2], p.SmallIconColor[3]}},
            {"LargeIcon", p.LargeIcon},
            {"due", n.dueSeconds},
            {"shown", n.shown}};
}

// The stored schedule; a damaged one reads as empty and is kept aside by the next write.
std::vector<ScheduledNotification> Parse(const std::string& text, bool* damaged = nullptr) {
    std::vector<ScheduledNotification> out;
    if (damaged) *damaged = false;
    // No text means nothing has been stored yet. Parsing it would throw and be taken for damage.
    if (text.empty()) return out;
    try {
        for (const nlohmann::json& j : nlohmann::json::parse(text)) {
            ScheduledNotification n;
            // at() throws when the key is missing, while value() falls back to its default. Either
            // throws on a wrong type, which the handler below treats as damage.
            n.params.Id = j.at("Id").get<int>();
            n.params.Delay = j.at("Delay").get<std::int64_t>();
            n.params.Title = j.at("Title").get<std::string>();
            n.params.Message = j.at("Message").get<std::string>();
            n.params.Ticker = j.value("Ticker", "");
            n.params.Sound = j.value("Sound", false);
            n.params.Vibrate = j.value("Vibrate", false);
            n.params.Light = j.value("Light", false);
            n.params.SmallIcon = j.value("SmallIcon", "");
            n.params.LargeIcon = j.value("LargeIcon", "");
            n.dueSeconds = j.at("due").get<std::int64_t>();
            n.shown = j.value("shown", false);
            out.push_back(std::move(n));
        }
    } catch (const nlohmann::json::exception& e) {
        engine::Log().warn("the stored reminder schedule is damaged ({}); it is kept aside",
                           e.what());
        if (damaged) *damaged = true;
        // Entries read before the fault are dropped too, so the result is the whole schedule or
        // nothing.
        out.clear();
    }
    return out;
}

std::string Dump(const std::vector<ScheduledNotification>& list) {
    nlohmann::json all = nlohmann::json::array();
    for (const ScheduledNotification& n : list) all.push_back(ToJson(n));
    // Bytes that are not valid UTF-8 are replaced; the default handler would throw in the middle
    // of the transaction.
    return all.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

using Change = std::function<void(std::vector<ScheduledNotification>&, PlayerPrefs::Transaction&)>;

// Reads the schedule inside a transaction, lets `change` edit it and writes it back.
bool Rewrite(const Change& change) {
    return PlayerPrefs::Update([&](PlayerPrefs::Transaction& t) {
        bool damaged = false;
        const std::string stored = t.GetString(kScheduleKey);
        auto list = Parse(stored, &damaged);
        // The raw text must be saved before the key is overwritten below. A later damaged text
        // replaces this copy.
        if (damaged) t.SetString(kScheduleKey + ".damaged", stored);
        change(list, t);
        t.SetString(kScheduleKey, Dump(list));
    });
}

}  // namespace

std::int64_t WallSecondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// ----- the local notification service

bool NotificationManager::SendCustom(
    const NotificationParams& params,
    const std::function<void(PlayerPrefs::Transaction&)>& alsoStore) {
    const bool ok =
        Rewrite([&](std::vector<ScheduledNotification>& list, PlayerPrefs::Transaction& t) {
            list.push_back(Schedule(params));
            if (alsoStore) alsoStore(t);
        });
    engine::Log().info("reminder {} scheduled in {} h", params.Id, params.Delay / 3600000);
    return ok;
}

bool NotificationManager::CancelAll() {
    // The two series keys stay as they are, so a finished series is not scheduled again by the
    // next Awake.
    return Rewrite([](std::vector<ScheduledNotification>& list, auto&) { list.clear(); });
}

bool NotificationManager::Edit(const Change& change) {
    return Rewrite(change);
}

std::vector<ScheduledNotification> NotificationManager::Scheduled() const {
    // Reads outside a transaction and writes nothing, so a damaged text only gives an empty list
    // here.
    return Parse(PlayerPrefs::GetString(kScheduleKey));
}

std::vector<ScheduledNotification> NotificationManager::TakeDue(bool markShown) {
    std::vector<ScheduledNotification> due;
    // One clock reading serves the whole pass, so the entries are all judged against the same
    // moment.
    const std::int64_t t = now();
    auto take = [&](std::vector<ScheduledNotification>& list, auto&...) {
        // Emptied on entry so that running the edit again could not collect an entry twice.
        due.clear();
        for (ScheduledNotification& n : list)
            if (!n.shown && n.dueSeconds <= t) {
                // Copied before the mark is set, so the returned entries still have shown false.
                due.push_back(n);
                n.shown = true;
            }
    };
    if (markShown) {
        Rewrite(take);
    } else {
        // Marks only a local copy; the stored entries stay unshown.
        auto list = Scheduled();
        take(list);
    }
    // Entries due in the same second keep the order in which they were scheduled.
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.dueSeconds < b.dueSeconds; });
    return due;
}

// ----- the series

Notifynow* Notifynow::Instance = nullptr;

// The texts and hours are copied, but the manager and the configuration are held by reference and
// must outlive this object.
Notifynow::Notifynow(NotificationManager& manager, const ServicesConfig& config)
    : Allnotificaiontexts(config.Allnotificaiontexts),
      AllTimervalueinhrs(config.AllTimervalueinhrs),
      manager_(manager),
      config_(config) {}

Notifynow::~Notifynow() {
    if (Instance == this) Instance = nullptr;
}

int Notifynow::SeriesLength() const {
    // A text without its hour value (or an hour value without its text) has no reminder.
    return static_cast<int>(std::min(Allnotificaiontexts.size(), AllTimervalueinhrs.size()));
}

void Notifynow::Awake() {
    Instance = this;
    // Decided on the file as it is now: another copy may have scheduled the series since this
    // one read its preferences.
    manager_.Edit([&](std::vector<ScheduledNotification>& list, PlayerPrefs::Transaction& t) {
        // Stopnotification is 1 once the series is complete. With no texts the mark is not set, so
        // texts added to the configuration later can still be scheduled.
        if (t.GetInt("Stopnotification") == 1 || Allnotificaiontexts.empty()) {
            t.Abandon();
            return;
        }
        // Index of the first entry not yet scheduled. With 5 entries and a stored 2, entries 2, 3
        // and 4 are added and 5 is stored. A negative value is raised to 0, since the cast to
        // size_t below would turn it into a huge index.
        int i = std::max(0, t.GetInt("Notificationtimerindex"));
        // Only strays of no series are cancelled: what an earlier start of this installation
        // scheduled stays scheduled.
        if (i == 0) list.clear();
        for (const int length = SeriesLength(); i < length; ++i) {
            // Request() takes its input from these three fields, so they must be set before it is
            // called.
            Notificationindexvalue = i;
            Timervalueinhrs = AllTimervalueinhrs[static_cast<std::size_t>(i)];
            content = Allnotificaiontexts[static_cast<std::size_t>(i)];
            list.push_back(manager_.Schedule(Request()));
            engine::Log().info("reminder {} scheduled in {} h", list.back().params.Id,
                               Timervalueinhrs);
        }
        t.SetInt("Notificationtimerindex", i);
        t.SetInt("Stopnotification", 1);
    });
}

// Sends one reminder from the fields as they stand and moves the stored index on by one. With a
// series of 3 and a stored 2, the index becomes 3 and the series is marked complete.
void Notifynow::CheckNotificationsnow() {
    const int length = SeriesLength();
    manager_.SendCustom(Request(), [&](PlayerPrefs::Transaction& t) {
        const int next = t.GetInt("Notificationtimerindex") + 1;
        t.SetInt("Notificationtimerindex", next);
        if (next >= length) t.SetInt("Stopnotification", 1);
    });
}

NotificationParams Notifynow::Request() const {
    NotificationParams p;
    // A run repeats with its seed; the ids follow from it without drawing from the
    // sequence the game's other random choices use.
    std::uint64_t z = engine::RunSeed() + 0x9E3779B97F4A7C15ull * (Notificationindexvalue + 1);
    // The mixing steps of SplitMix64. The index enters as index + 1, so entry 0 is also moved away
    // from the bare seed, and the same seed and index give the same id.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    // The remainder lies between 0 and 2147483646, so it fits an int and is not negative.
    p.Id = static_cast<int>((z ^ (z >> 31)) % 2147483647ull);
    // Widened before multiplying: 10 hours are 36000000 ms, but from 597 hours on the product
    // would overflow a 32-bit int.
    p.Delay = static_cast<std::int64_t>(Timervalueinhrs) * 3600 * 1000;
    p.Title = config_.appName;
    // The leading space is taken off again in ShowDueReminder.
    p.Message = " " + content;
    p.Sound = p.Vibrate = p.Light = true;
    p.SmallIcon = "anp_Heart";
    p.SmallIconColor[1] = 0.5f;
    p.SmallIconColor[3] = 1;
    p.Ticker = "Ticker";
    p.LargeIcon = "app_icon";
    return p;
}

engine::GameObject* Notifynow::ShowDueReminder(engine::World& world) {
    // Only looks at first. The entries are marked after the page exists, so a page that cannot be
    // built leaves them due for the next call.
    const auto due = manager_.TakeDue(false);
    if (due.empty()) return nullptr;
    engine::GameObject* page = ShowServicePage(world, "ui/reminder_notice.json");
    if (!page) return nullptr;
    manager_.TakeDue(true);
    // The list is sorted by due time and not empty, so its last entry is the most recent.
    const ScheduledNotification& latest = due.back();
    std::string message = latest.params.Message;
    // A message of spaces alone becomes empty: find_first_not_of gives npos, and erase then
    // removes everything.
    message.erase(0, message.find_first_not_of(' '));
    SetPageText(*page, "SafeArea/Panel/Header/Title", latest.params.Title);
    SetPageText(*page, "SafeArea/Panel/Message", message);
    // Three due reminders give "and 2 earlier reminders"; with a single one the line is emptied.
    SetPageText(*page, "SafeArea/Panel/More",
                due.size() > 1 ? fmt::format("and {} earlier reminders", due.size() - 1) : "");
    engine::Log().info("reminder notice shown: {}", message);
    return page;
}
