// The platform services on a real data folder: what the analytics files hold, the games
// service's sign-in, achievements and leaderboard, the social login and share, the reminder
// series, crash reports of an earlier run, and the services file's mistakes.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ad_director_hooks.h"
#include "core/service_hooks.h"
#include "platform/crash_handler.h"
#include "platform/prefs.h"
#include "platform/ui.h"
#include "services_world.h"

namespace {

using Names = std::vector<std::string>;

// The level and page events, without the lines each service writes at start.
Names LevelEvents(const Names& all) {
    // Order and repeats are kept, so a comparison with the result also checks how often and in
    // what sequence the events came.
    Names out;
    for (const std::string& e : all)
        if (e != "SessionStart" && e != "SessionStartTimed" && e != "user_properties")
            out.push_back(e);
    return out;
}

// "2026-12-24T09:39:48.213Z": UTC to the millisecond.
bool UtcTime(const std::string& t) {
    // A 'd' stands for any digit and every other character must match itself. Only the shape is
    // checked, so a month of 99 would pass. The cast is needed because isdigit is undefined for
    // negative char values.
    const std::string shape = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (t.size() != shape.size()) return false;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i])
            return false;
    return true;
}

// Gives null when the path leads nowhere. Callers read the text at once, so a path used here has
// to match the page's object names exactly.
engine::Text* TextAt(engine::GameObject& page, const std::string& path) {
    engine::Transform* t = page.transform().Find(path);
    return t ? t->gameObject().GetComponent<engine::Text>() : nullptr;
}

// ---------------------------------------------------------------- analytics

class Analytics : public ServicesWorld {};

// The first case shows how the two files differ: two rounds of start and completion give flurry
// one event of each kind but firebase all four. Failures are written every time to both.
TEST_F(Analytics, OnlyLevelStartCompleteAndFailPagesMakeEventsInEachFile) {
    const struct {
        const char* name;
        std::vector<std::pair<PageType, int>> pages;
        Names flurry, firebase;
    } cases[] = {
        {"level 3 completed twice",
         {{PageType::InGame, 1}, {PageType::LC, 3}, {PageType::InGame, 1}, {PageType::LC, 3}},
         {"1-Start", "3-Complete"},
         {"level_start Level1 Level Start", "level_start Level3 Level Complete",
          "level_start Level1 Level Start", "level_start Level3 Level Complete"}},
        {"every failure counts",
         {{PageType::LF, 2}, {PageType::LF, 2}},
         {"2-Fail", "2-Fail"},
         {"level_start Level2 Level Fail", "level_start Level2 Level Fail"}},
        {"other pages make nothing",
         {{PageType::Menu, 0},
          {PageType::LvlSelection, 4},
          {PageType::Upgrade, 4},
          {PageType::PreLF, 4},
          {PageType::LCPage, 4},
          {PageType::LFPage, 4},
          {PageType::PLFToLF, 4},
          {PageType::PLFToGame, 4},
          {PageType::PauseReset, 4}},
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old world goes before its folder is deleted, because its services and preferences
        // work in that folder. The empty folder also drops the first-time markers, which would
        // otherwise hold back the next case's events.
        world.reset();
        std::filesystem::remove_all(data);
        Start();
        for (const auto& [page, level] : c.pages)
            ServiceHooks::Current().SetGameAnalyticsEvent(page, level, 1234);
        EXPECT_EQ(LevelEvents(EventNames("flurry")), c.flurry);
        EXPECT_EQ(LevelEvents(EventNames("firebase")), c.firebase);
    }
}

// Restart keeps the data folder, so the markers in the preferences outlive the first run. Flurry
// therefore gets nothing new in the second run, while firebase gets both events again.
TEST_F(Analytics, FirstStartAndFirstCompletionAreReportedOncePerInstallation) {
    Start();
    // The level reports its start through the ad director, offline here.
    AdDirectorHooks::Current().RunActions(PageType::InGame, 1, 0);
    ServiceHooks::Current().SetGameAnalyticsEvent(PageType::LC, 4, 0);
    Restart();
    AdDirectorHooks::Current().RunActions(PageType::InGame, 1, 0);
    ServiceHooks::Current().SetGameAnalyticsEvent(PageType::LC, 4, 0);
    EXPECT_EQ(LevelEvents(EventNames("flurry")), (Names{"1-Start", "4-Complete"}));
    // Two runs with one start and one completion each.
    EXPECT_EQ(LevelEvents(EventNames("firebase")).size(), 4u);
    EXPECT_EQ(PlayerPrefs::GetInt("Level1"), 1);
    // The marker is named after the completed level and also holds its number, so completing level
    // 4 leaves LC1 unset.
    EXPECT_EQ(PlayerPrefs::GetInt("LC4"), 4);
    EXPECT_FALSE(PlayerPrefs::HasKey("LC1"));
}

// Two worlds in one process play the two copies. MakeActive decides which world the static
// preferences and hooks work on, so it has to be called before each copy acts.
TEST_F(Analytics, TwoCopiesOnOneFolderReportTheFirstStartOnce) {
    auto other = std::make_unique<engine::World>();
    other->MakeActive();
    InstallGameServices(*other, GameServicesOptions{data + "/prefs.db", false, ""});
    PlatformServicesOptions options;
    options.dataDir = data;
    options.configPath = configPath;
    // Signal handlers belong to the whole process, so the second world installs none.
    options.crashHandler = false;
    PlatformServices& second = InstallPlatformServices(*other, options);
    Start();  // this copy's store has not seen the other's marker
    ServiceHooks::Current().SetGameAnalyticsEvent(PageType::InGame, 1, 0);
    other->MakeActive();
    second.SetGameAnalyticsEvent(PageType::InGame, 1, 0);
    // The second world is taken down while it is still the active one. The fixture's own world is
    // then made active again for what follows.
    other.reset();
    world->MakeActive();
    EXPECT_EQ(LevelEvents(EventNames("flurry")), (Names{"1-Start"}));
}

TEST_F(Analytics, AMarkerWhoseEventCouldNotBeWrittenIsGivenBack) {
    // A directory under the log's name makes opening it for writing fail, even for a user whom
    // file permissions would not stop. It must be there before the services start.
    std::filesystem::create_directories(data + "/analytics-flurry.jsonl");  // not a file
    Start();
    ServiceHooks::Current().SetGameAnalyticsEvent(PageType::InGame, 1, 0);
    ServiceHooks::Current().SetGameAnalyticsEvent(PageType::LC, 2, 0);
    // With the marker gone, a later start or completion can still be reported as the first.
    // Keeping it would lose the event for good.
    EXPECT_FALSE(PlayerPrefs::HasKey("Level1"));
    EXPECT_FALSE(PlayerPrefs::HasKey("LC2"));
    // The other sink goes on.
    EXPECT_EQ(LevelEvents(EventNames("firebase")).size(), 2u);
}

// The key comparison depends on order: time, sink, event, parameters is the order in the line, not
// the alphabetical one that a plain nlohmann::json object would give.
TEST_F(Analytics, EveryLineIsOneObjectOfTimeSinkEventAndParametersAndNoLocation) {
    Start();
    ServiceHooks::Current().SetGameAnalyticsEvent(PageType::InGame, 1, 0);
    ServiceHooks::Current().SetCloseAppEvent();
    for (const char* sink : {"flurry", "firebase"}) {
        const auto events = Events(sink);
        ASSERT_FALSE(events.empty()) << sink;
        for (const auto& e : events) {
            Names keys;
            for (const auto& [key, value] : e.items()) keys.push_back(key);
            EXPECT_EQ(keys, (Names{"time", "sink", "event", "parameters"})) << e.dump();
            EXPECT_TRUE(UtcTime(e["time"].get<std::string>())) << e.dump();
            EXPECT_EQ(e["sink"], sink);
            for (const auto& [key, value] : e["parameters"].items()) {
                EXPECT_TRUE(value.is_string()) << e.dump();
                // These are searched for anywhere inside a key, so even a harmless new parameter
                // such as "description" would fail here, because it contains "ip".
                for (const char* place : {"location", "latitude", "longitude", "city", "ip"})
                    EXPECT_EQ(key.find(place), std::string::npos) << e.dump();
            }
        }
    }
    EXPECT_EQ(EventNames("flurry").back(), "CloseApp");
    // The first firebase line is the user_properties one written at start, and it carries the user
    // id.
    EXPECT_EQ(Events("firebase").front()["parameters"]["user_id"], "Passenger RailAndroid");
}

TEST_F(Analytics, FilesKeepToTheirCapWithOneRotatedFile) {
    // A line takes more than 80 bytes, so the 200 events below come to over 16,000 bytes for each
    // sink. That is about four times this cap, enough to rotate more than once.
    WriteConfig([](nlohmann::json& c) { c["analytics"]["capBytes"] = 4096; });
    Start();
    // Failures are used because each one is written to both files, whereas a repeated start or
    // completion would add nothing to flurry. The levels run from 1 to 30 and round again.
    for (int i = 0; i < 200; ++i)
        ServiceHooks::Current().SetGameAnalyticsEvent(PageType::LF, i % 30 + 1, 0);
    for (const char* sink : {"flurry", "firebase"}) {
        const std::string file = data + "/analytics-" + sink + ".jsonl";
        EXPECT_LE(std::filesystem::file_size(file), 4096u) << sink;
        // file_size throws when the file is missing, so this line also proves that a rotation took
        // place.
        EXPECT_LE(std::filesystem::file_size(file + ".1"), 4096u) << sink;
        EXPECT_FALSE(std::filesystem::exists(file + ".2")) << sink;
    }
    // The newest event is in the file itself.
    EXPECT_EQ(EventNames("flurry").back(), std::to_string(199 % 30 + 1) + "-Fail");
}

// ---------------------------------------------------------------- the services file

TEST_F(ServicesWorld, MistakesInTheServicesFileNameTheField) {
    // The path the error message must quote. Each change spoils just this one field: a wrong
    // scheme, a missing entry, a repeated id, a number out of range, a wrong type, an empty name
    // or a missing section.
    const struct {
        const char* field;
        std::function<void(nlohmann::json&)> change;
    } cases[] = {
        {"social.shareUrl", [](auto& c) { c["social"]["shareUrl"] = "http://example.com/"; }},
        {"social.shareUrl", [](auto& c) { c["social"]["shareUrl"] = "javascript:alert(1)"; }},
        {"gamesService.achievements", [](auto& c) { c["gamesService"]["achievements"].erase(0); }},
        {"gamesService.achievements[3].id",
         [](auto& c) { c["gamesService"]["achievements"][3]["id"] = "first_drive"; }},
        {"gamesService.UnlockAchievementsInLvls[1]",
         [](auto& c) { c["gamesService"]["UnlockAchievementsInLvls"][1] = 31; }},
        {"analytics.capBytes", [](auto& c) { c["analytics"]["capBytes"] = 100; }},
        {"reminders.Allnotificaiontexts[0]",
         [](auto& c) { c["reminders"]["Allnotificaiontexts"][0] = 5; }},
        {"reminders.AllTimervalueinhrs[2]",
         [](auto& c) { c["reminders"]["AllTimervalueinhrs"][2] = -3; }},
        {"appName", [](auto& c) { c["appName"] = ""; }},
        {"gamesService.leaderboardId", [](auto& c) { c["gamesService"].erase("leaderboardId"); }},
        {"reminders", [](auto& c) { c.erase("reminders"); }},
    };
    for (const auto& c : cases) {
        // Every case starts again from the fixture file, so the mistake of one case is not carried
        // into the next.
        configPath = std::string(PR_TEST_FIXTURES) + "/services/services.json";
        WriteConfig(c.change);
        try {
            LoadServicesConfig(configPath);
            // Reaching this line means the mistake was accepted. The failure is noted and the
            // remaining cases still run.
            ADD_FAILURE() << c.field << " was taken";
        } catch (const engine::ContentError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("services.json"), std::string::npos) << what;
            // The quotes around the field make the match exact at both ends: 'reminders' is not
            // satisfied by a message about 'reminders.AllTimervalueinhrs[2]'.
            EXPECT_NE(what.find("'" + std::string(c.field) + "'"), std::string::npos) << what;
        }
    }
}

// ---------------------------------------------------------------- games service

class GamesService : public ServicesWorld {
  protected:
    // Looked up on each call, so that after a Restart the tests reach the new run's service and
    // not the old one.
    LocalGamesService& service() { return services->gamesService(); }
    // The number is the achievement's place counted from zero. Place 0 has the id first_drive
    // instead, so this is for 1 to 9.
    bool Unlocked(int i) { return service().IsUnlocked("ach_" + std::to_string(i)); }
};

// A level's place in the list picks the achievement: level 10 stands at place 1 of {5, 10, 15}, so
// ach_1 unlocks while first_drive (level 5) and ach_2 (level 15) stay locked. Level 7 is not in
// the list and changes nothing.
TEST_F(GamesService, ALevelOfTheListCompletedWhileSignedInUnlocksItsAchievement) {
    WriteConfig([](auto& c) { c["gamesService"]["UnlockAchievementsInLvls"] = {5, 10, 15}; });
    Start();
    ServiceHooks::Current().CheckAutoSignIn();
    ASSERT_TRUE(service().IsAuthenticated());
    // The complete page, as the level reports it through the (offline) ad director.
    AdDirectorHooks::Current().RunActions(PageType::LCPage, 10, 900);
    EXPECT_TRUE(Unlocked(1));
    EXPECT_FALSE(service().IsUnlocked("first_drive"));
    EXPECT_FALSE(Unlocked(2));
    AdDirectorHooks::Current().RunActions(PageType::LCPage, 7, 900);  // not in the list
    for (int i = 2; i < 10; ++i) EXPECT_FALSE(Unlocked(i)) << i;
}

// A completion made while signed out is dropped, not queued. Signing in afterwards leaves the
// achievement locked until level 10 is completed again.
TEST_F(GamesService, ACompletionWhileSignedOutIsNotReportedLater) {
    WriteConfig([](auto& c) { c["gamesService"]["UnlockAchievementsInLvls"] = {5, 10, 15}; });
    Start();
    service().refuseSignIn = true;
    ServiceHooks::Current().CheckAutoSignIn();
    ServiceHooks::Current().Check_UnlockAchievement(10);
    service().refuseSignIn = false;
    // Signs in directly, because the automatic sign-in has already used its one attempt for this
    // run.
    services->playServices().SignIn();
    ASSERT_TRUE(service().IsAuthenticated());
    EXPECT_FALSE(Unlocked(1));
    ServiceHooks::Current().Check_UnlockAchievement(10);
    EXPECT_TRUE(Unlocked(1));
}

TEST_F(GamesService, TheMenuSignsInOnceARunThroughTheOfflineDirector) {
    Start();
    AdDirectorHooks::Current().RunActions(PageType::Menu, 0, 0);
    EXPECT_TRUE(service().IsAuthenticated());
    // This flag marks the run's automatic attempt as made. The preference below is what later runs
    // go by, and it holds the text "true", not a number.
    EXPECT_TRUE(services->playServices().IsCheckedSignIn);
    EXPECT_EQ(PlayerPrefs::GetString("IsGoogleAuthenticate"), "true");
}

// Three runs in turn: the first is refused and stores nothing, the second succeeds and stores the
// preference, and the third signs in from that preference although the dialog would refuse.
TEST_F(GamesService, AFailedSignInIsTriedAgainNextRunAndOneSuccessSignsInSilentlyAfter) {
    Start();
    service().refuseSignIn = true;
    ServiceHooks::Current().CheckAutoSignIn();
    EXPECT_FALSE(service().IsAuthenticated());
    EXPECT_FALSE(PlayerPrefs::HasKey("IsGoogleAuthenticate"));
    service().refuseSignIn = false;
    // The service would accept now, yet this second call in the same run makes no new attempt.
    ServiceHooks::Current().CheckAutoSignIn();  // once a run
    EXPECT_FALSE(service().IsAuthenticated());

    Restart();
    ServiceHooks::Current().CheckAutoSignIn();
    EXPECT_TRUE(service().IsAuthenticated());
    EXPECT_EQ(PlayerPrefs::GetString("IsGoogleAuthenticate"), "true");

    Restart();
    // The stored preference alone does not sign the player in at start; the menu's check still has
    // to run.
    EXPECT_FALSE(service().IsAuthenticated());
    service().refuseSignIn = true;  // no dialog is needed any more
    ServiceHooks::Current().CheckAutoSignIn();
    EXPECT_TRUE(service().IsAuthenticated());
}

TEST_F(GamesService, TheLeaderboardKeepsTheBestWalletSentWhileSignedIn) {
    Start();
    AdDirectorHooks::Current().SubmitScore(700);  // signed out: dropped
    // -1 means that the board holds no score, which keeps it apart from a real score of 0.
    EXPECT_EQ(service().BestScore("board"), -1);
    ServiceHooks::Current().CheckAutoSignIn();
    // 500 is the first score, 300 leaves it, 800 replaces it and 650 leaves it again, so neither
    // the last nor the first score sent is the one kept.
    for (int wallet : {500, 300, 800, 650}) AdDirectorHooks::Current().SubmitScore(wallet);
    EXPECT_EQ(service().BestScore("board"), 800);
    Restart();
    EXPECT_EQ(service().BestScore("board"), 800);
}

TEST_F(GamesService, TheScreensAskForASignInFirstThenShowTheBoardAndTheAchievements) {
    Start();
    // Asked for while signed out, this only signs in and opens no page. The same call further
    // down, now signed in, opens the leaderboard.
    ServiceHooks::Current().ShowLeaderBoards();
    EXPECT_EQ(world->FindIncludingInactive("LeaderboardPage"), nullptr);
    ASSERT_TRUE(service().IsAuthenticated());
    AdDirectorHooks::Current().SubmitScore(2450);
    ServiceHooks::Current().Check_UnlockAchievement(1);

    ServiceHooks::Current().ShowLeaderBoards();
    engine::GameObject* board = world->FindIncludingInactive("LeaderboardPage");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(TextAt(*board, "SafeArea/Panel/Board/Row1/Score")->text, "2450");
    EXPECT_EQ(TextAt(*board, "SafeArea/Panel/Board/Row1/Rank")->text, "1");
    EXPECT_EQ(TextAt(*board, "SafeArea/Panel/Header/Title")->text, "Richest drivers");
    auto* close = board->transform().Find("SafeArea/Panel/Close");
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->gameObject().GetComponent<engine::Button>()->Click());
    // One frame passes before the page is looked for, so a page removed at the end of the frame
    // counts as closed.
    world->Step(1.0 / 60);
    EXPECT_EQ(world->FindIncludingInactive("LeaderboardPage"), nullptr);

    ServiceHooks::Current().ShowAchievements();
    engine::GameObject* list = world->FindIncludingInactive("AchievementsPage");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(TextAt(*list, "SafeArea/Panel/Count")->text, "1 of 10 unlocked");
    EXPECT_EQ(TextAt(*list, "SafeArea/Panel/List/Row1/Title")->text, "First drive");
    // Takes the row as the page numbers it, from 1, and reads the sprite name that tells a trophy
    // from a lock.
    auto icon = [&](int row) {
        return list->transform()
            .Find("SafeArea/Panel/List/Row" + std::to_string(row) + "/Icon")
            ->gameObject()
            .GetComponent<engine::Image>()
            ->sprite;
    };
    EXPECT_EQ(icon(1), "fa-trophy");
    for (int row = 2; row <= 10; ++row) EXPECT_EQ(icon(row), "fa-lock") << row;
}

// ---------------------------------------------------------------- social network

TEST_F(ServicesWorld, TheLoginButtonTogglesAndTheStateSurvivesARestart) {
    Start();
    // This reference is good only until the Restart below, after which the social network is
    // fetched from services again.
    LocalSocialNetwork& social = services->socialNetwork();
    EXPECT_GE(social.activations, 1);
    social.refuseLogin = true;
    ServiceHooks::Current().FBLogIn();
    EXPECT_FALSE(social.IsLoggedIn());
    social.refuseLogin = false;
    ServiceHooks::Current().FBLogIn();
    EXPECT_TRUE(social.IsLoggedIn());
    Restart();
    EXPECT_TRUE(services->socialNetwork().IsLoggedIn());
    // Logged in: the button logs out, and no login dialog opens even if it would refuse.
    services->socialNetwork().refuseLogin = true;
    ServiceHooks::Current().FBLogIn();
    EXPECT_FALSE(services->socialNetwork().IsLoggedIn());
}

// The share button's address comes from the services file. Of the other three only the https one
// is opened, with its host in lower case and its path and query untouched; http and file addresses
// are dropped without an entry.
TEST_F(ServicesWorld, ASharePassesOnlyAnHttpsAddressToTheBrowser) {
    Start();
    AdDirectorHooks::Current().ShareLink();  // the level's share button, director offline
    ServiceHooks::Current().FBShare("https://Example.com/run?level=3");
    ServiceHooks::Current().FBShare("http://example.com/");
    ServiceHooks::Current().FBShare("file:///home/player/.ssh/id_rsa");
    EXPECT_EQ(opened,
              (Names{"https://passenger-rail.example/share", "https://example.com/run?level=3"}));
}

// ---------------------------------------------------------------- reminders

class Reminders : public ServicesWorld {
  protected:
    // Turns due times back into hours after the first start: a reminder due 86,400 seconds later
    // gives 24. firstStart must therefore be set before Start schedules anything.
    std::vector<int> ScheduledHours() {
        std::vector<int> hours;
        for (const auto& n : services->notifications().Scheduled())
            hours.push_back(static_cast<int>((n.dueSeconds - firstStart) / 3600));
        return hours;
    }
    std::int64_t firstStart = 0;
};

// The shorter of the two lists sets the length: five texts with nine hours give five reminders,
// and so do nine texts with five hours.
TEST_F(Reminders, TheSeriesHasOneReminderForEachTextWithItsHourValue) {
    const std::vector<int> nine = {3, 24, 48, 72, 120, 168, 360, 528, 720};
    auto texts = [](int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back("reminder " + std::to_string(i + 1));
        return out;
    };
    const struct {
        const char* name;
        int texts;
        std::vector<int> hours;
        std::vector<int> scheduled;
        // Whether the series is marked as finished. Texts without hours schedule nothing but still
        // set the mark, while having no texts leaves it unset.
        bool stopped;
    } cases[] = {
        {"nine texts, the default hours", 9, nine, nine, true},
        {"five texts, nine hours", 5, nine, {3, 24, 48, 72, 120}, true},
        {"nine texts, five hours", 9, {3, 24, 48, 72, 120}, {3, 24, 48, 72, 120}, true},
        {"no texts", 0, nine, {}, false},
        {"texts without hours", 3, {}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        world.reset();
        std::filesystem::remove_all(data);
        std::filesystem::create_directories(data);
        configPath = std::string(PR_TEST_FIXTURES) + "/services/services.json";
        WriteConfig([&](auto& j) {
            j["reminders"]["Allnotificaiontexts"] = texts(c.texts);
            j["reminders"]["AllTimervalueinhrs"] = c.hours;
        });
        firstStart = now;
        Start();
        EXPECT_EQ(ScheduledHours(), c.scheduled);
        EXPECT_EQ(PlayerPrefs::HasKey("Stopnotification"), c.stopped);
        const auto scheduled = services->notifications().Scheduled();
        for (std::size_t i = 0; i < scheduled.size(); ++i) {
            // The scheduled message carries a space in front of the text from the services file.
            EXPECT_EQ(scheduled[i].params.Message, " reminder " + std::to_string(i + 1));
            EXPECT_EQ(scheduled[i].params.Title, "Passenger Rail");
            EXPECT_EQ(scheduled[i].params.SmallIcon, "anp_Heart");
            // The ids must be zero or more and differ within the series, so each new one is
            // compared with those before it.
            EXPECT_GE(scheduled[i].params.Id, 0);
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_NE(scheduled[i].params.Id, scheduled[j].params.Id);
        }
        // Later starts neither cancel nor add.
        for (int start = 0; start < 3; ++start) {
            // After three restarts an hour apart the first reminder's three hours are up, and it
            // is still in the list unchanged.
            now += 3600;
            Restart();
            EXPECT_EQ(ScheduledHours(), c.scheduled);
        }
        // Puts the clock back, so that the hours added above do not pile up from case to case.
        now = 1'800'000'000;
    }
}

TEST_F(Reminders, AStartThatStoppedPartWayGoesOnWhereItStopped) {
    {
        // The inner block closes this store before Start opens the same database.
        engine::PreferenceStore store;
        ASSERT_TRUE(store.Open(data + "/prefs.db"));
        // An index of 1 says that the first of the three reminders is already scheduled. Start
        // adds only those at 24 and 48 hours, moves the index to 3 and marks the series as
        // finished.
        store.SetInt("Notificationtimerindex", 1);
    }
    firstStart = now;
    Start();
    EXPECT_EQ(ScheduledHours(), (std::vector<int>{24, 48}));
    EXPECT_EQ(PlayerPrefs::GetInt("Notificationtimerindex"), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("Stopnotification"), 1);
}

TEST_F(Reminders, TwoCopiesStartingTogetherOnOneFolderScheduleTheSeriesOnce) {
    // The second copy has read its preferences before the first scheduled anything.
    auto other = std::make_unique<engine::World>();
    // This world opens its preferences while the schedule is still empty. Its services are
    // installed only after the first copy has scheduled, which is the moment when stale values
    // could lead to a second series.
    other->MakeActive();
    InstallGameServices(*other, GameServicesOptions{data + "/prefs.db", false, ""});
    firstStart = now;
    Start();
    ASSERT_EQ(ScheduledHours(), (std::vector<int>{3, 24, 48}));
    other->MakeActive();
    PlatformServicesOptions options;
    options.dataDir = data;
    options.configPath = configPath;
    // The second copy starts a minute later, so its due times would differ from the first copy's
    // if it scheduled any.
    options.clock = [this] { return now + 60; };
    InstallPlatformServices(*other, options);
    other.reset();
    world->MakeActive();
    // A fresh store reads what is really in the file, not what either world holds in memory. A
    // doubled series would show six entries here instead of three.
    engine::PreferenceStore file;
    ASSERT_TRUE(file.Open(data + "/prefs.db"));
    EXPECT_EQ(nlohmann::json::parse(file.GetString("NotificationSchedule")).size(), 3u);
    EXPECT_EQ(file.GetInt("Notificationtimerindex"), 3);
}

// The reminders fall due 3, 24 and 48 hours after the first start. The notice shows the latest one
// due, counts the others that are due and unseen, and then treats them all as shown.
TEST_F(Reminders, OneThatFellDueWhileTheGameWasClosedShowsOnceOnTheMenu) {
    Start();
    EXPECT_FALSE(ServiceHooks::Current().ShowDueReminder());
    // At 25 hours the first two are due: the second gives the message and the first is the one
    // counted as earlier.
    now += 25 * 3600;
    Restart();
    ASSERT_TRUE(ServiceHooks::Current().ShowDueReminder());
    engine::GameObject* notice = world->FindIncludingInactive("ReminderNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(TextAt(*notice, "SafeArea/Panel/Message")->text, "Second reminder");
    EXPECT_EQ(TextAt(*notice, "SafeArea/Panel/More")->text, "and 1 earlier reminders");
    EXPECT_EQ(TextAt(*notice, "SafeArea/Panel/Header/Title")->text, "Passenger Rail");
    world->Destroy(*notice);
    world->Step(1.0 / 60);
    EXPECT_FALSE(ServiceHooks::Current().ShowDueReminder());

    // Now 49 hours after the first start, so only the third is new. The two already shown are not
    // counted again, which leaves the line for earlier ones empty.
    now += 24 * 3600;
    Restart();
    ASSERT_TRUE(ServiceHooks::Current().ShowDueReminder());
    notice = world->FindIncludingInactive("ReminderNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(TextAt(*notice, "SafeArea/Panel/Message")->text, "Third reminder");
    EXPECT_EQ(TextAt(*notice, "SafeArea/Panel/More")->text, "");
}

// ---------------------------------------------------------------- crash reports

TEST_F(ServicesWorld, ACrashOfAnEarlierRunIsLoggedAndListedOnceAtTheNextStart) {
    const std::string folder = data + "/crashes";
    // The crash happens in a child process, so the handler and the abort leave the test process
    // untouched. The child shares only the folder with it.
    const pid_t pid = fork();
    if (pid == 0) {
        engine::InstallCrashHandler(folder, "crashed build");
        engine::SetCrashScene("Level1");
        std::abort();
    }
    int status = 0;
    // Waits for the child to end, so that its report is complete before the folder is looked at.
    waitpid(pid, &status, 0);
    ASSERT_EQ(engine::PendingCrashReports(folder).size(), 1u);

    // Asks Start to set up crash handling too, which is what gives the services a crash reporter
    // here.
    crashHandler = true;
    Start();
    ASSERT_NE(services->crashReporter(), nullptr);
    EXPECT_EQ(services->crashReporter()->dependencyStatus, "available");
    ASSERT_EQ(services->crashReporter()->listed.size(), 1u);
    // The second start must find the report already dealt with. The firebase file spans both
    // starts, so the count of one below covers them together.
    Restart();
    EXPECT_TRUE(services->crashReporter()->listed.empty());
    int listings = 0;
    for (const auto& e : Events("firebase"))
        if (e["event"] == "crash_report") {
            ++listings;
            EXPECT_EQ(e["parameters"]["signal"], "SIGABRT");
            EXPECT_EQ(e["parameters"]["scene"], "Level1");
            // The build is the one the crashed process gave to its handler, not that of the run
            // which lists the report.
            EXPECT_EQ(e["parameters"]["build"], "crashed build");
        }
    EXPECT_EQ(listings, 1);
    // This run's own handler would write its report beside the earlier one.
    EXPECT_EQ(std::filesystem::path(engine::CrashReportPath()).parent_path(),
              std::filesystem::path(folder));
}

}  // namespace
