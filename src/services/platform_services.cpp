/*
 * Builds the service objects of one run and forwards the game's hook calls to the handler
 * concerned. The configuration is read first, then the analytics files are opened, the handlers
 * are created on top of both, and each is started. The object becomes the current ServiceHooks as
 * the last step, so no hook call can meet a handler that is still null. The handlers refer to
 * members of this same object, which is why the services and the configuration are declared before
 * them.
 */
#include "services/platform_services.h"

#include "platform/log.h"
#include "platform/scene.h"
#include "platform/world.h"

namespace {

// Called from the initialiser list because games_ is built from config_. A ContentError from here
// ends the construction before a file is opened or a hook installed.
ServicesConfig LoadConfig(engine::World& world, const PlatformServicesOptions& options) {
    return LoadServicesConfig(options.configPath.empty()
                                  ? world.scenes().ContentPath("services.json")
                                  : options.configPath);
}

// A sink that cannot be opened does not stop the game: the reason is logged and start-up goes on.
void OpenSink(AnalyticsSink& sink, const char* name, const std::string& path, std::uint64_t cap) {
    std::string why;
    if (!sink.Open(name, path, cap, &why))
        engine::Log().warn("analytics {}: cannot write {} ({}); its events are dropped", name, path,
                           why);
}

}  // namespace

std::string BuildDescription() {
#ifdef NDEBUG
    const char* kind = "optimised";
#else
    const char* kind = "debug";
#endif
    return std::string("Passenger Rail 1.0, ") + kind + ", " + __VERSION__;
}

PlatformServices::PlatformServices(engine::World& world, const PlatformServicesOptions& options)
    : world_(world),
      config_(LoadConfig(world, options)),
      games_(config_),
      notifications_(options.clock ? options.clock : WallClock(WallSecondsNow)) {
    // An empty data folder means the working directory, giving "./analytics-flurry.jsonl".
    const std::string folder = options.dataDir.empty() ? "." : options.dataDir;
    OpenSink(flurrySink_, "flurry", folder + "/analytics-flurry.jsonl", config_.analyticsCapBytes);
    OpenSink(firebaseSink_, "firebase", folder + "/analytics-firebase.jsonl",
             config_.analyticsCapBytes);

    facebook_ = std::make_unique<FacebookHandler>(social_, config_);
    play_ = std::make_unique<PlayServicesHandler>(games_, config_);
    flurry_ = std::make_unique<FlurryHandler>(flurrySink_, config_);
    firebase_ = std::make_unique<Firebasesetup>(firebaseSink_, config_);
    notify_ = std::make_unique<Notifynow>(notifications_, config_);

    facebook_->Awake();
    play_->Start();
    flurry_->Start();
    firebase_->Start();
    // Without the crash handler crash_ stays null, so crashReporter() can return null.
    if (options.crashHandler) {
        crash_ = std::make_unique<Firebasecrashlyticsinit>(
            folder + "/crashes", options.build.empty() ? BuildDescription() : options.build,
            firebaseSink_);
        crash_->Start();
        // The scene already active is handed over directly; the listener then covers scenes loaded
        // later.
        crash_->SetScene(world.scenes().activeScene());
        sceneListener_ = world.scenes().AddLoadedListener(
            [this](const std::string& scene) { crash_->SetScene(scene); });
    }
    notify_->Awake();
    ServiceHooks::Install(this);
}

PlatformServices::~PlatformServices() {
    // Hooks that a later instance has installed are left in place.
    if (&ServiceHooks::Current() == this) ServiceHooks::Install(nullptr);
    // The world's scenes, and this listener with them, are gone before its services.
}

// The score goes to flurry_ only; firebase_ gets the page and the level.
void PlatformServices::SetGameAnalyticsEvent(PageType page, int level, int score) {
    flurry_->SetGameAnalyticsEvent(static_cast<int>(page), level, score);
    firebase_->SetGameAnalyticsEvent(static_cast<int>(page), level);
}
void PlatformServices::SetCloseAppEvent() {
    flurry_->SetCloseAppEvent();
}
void PlatformServices::CheckAutoSignIn() {
    play_->CheckAutoSignIn();
}
void PlatformServices::Check_UnlockAchievement(int level) {
    play_->Check_UnlockAchievement(level);
}
void PlatformServices::SubmitScoreToLB(int score) {
    play_->SubmitScoreToLB(score);
}
void PlatformServices::ShowLeaderBoards() {
    play_->ShowLeaderBoards();
}
void PlatformServices::ShowAchievements() {
    play_->ShowAchievements();
}
void PlatformServices::FBLogIn() {
    facebook_->FBLogIn();
}
void PlatformServices::FBShare(const std::string& address) {
    facebook_->FBShare(address);
}
bool PlatformServices::ShowDueReminder() {
    engine::World* world = engine::World::Active();
    // False when no world is active, when nothing is due or when the page cannot be built.
    return world && notify_->ShowDueReminder(*world) != nullptr;
}

PlatformServices& InstallPlatformServices(engine::World& world,
                                          const PlatformServicesOptions& options) {
    return world.Provide(std::make_unique<PlatformServices>(world, options));
}
