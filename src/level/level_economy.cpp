/*
 * Loads the level's payout figures from a JSON file into a scene component and hands that
 * component out through a cached static pointer. The "economy" builder checks its arguments,
 * creates the object, fills the fields and then verifies them. Awake and OnDestroy keep the
 * pointer current, and Instance searches the active world when it is empty.
 */
#include "level/level_economy.h"

#include "platform/scene.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(LevelEconomy, "LevelEconomy");

LevelEconomy* LevelEconomy::Instance() {
    if (instance_) return instance_;
    engine::World* world = engine::World::Active();
    // A failed search is not remembered, so an economy built later is still found, at the price of
    // a search per call until then.
    instance_ = world ? world->FindObjectOfType<LevelEconomy>(true) : nullptr;
    return instance_;
}

void LevelEconomy::Awake() {
    instance_ = this;
}

void LevelEconomy::OnDestroy() {
    // The test keeps an old economy, destroyed after a newer one woke, from clearing the newer
    // one's pointer.
    if (instance_ == this) instance_ = nullptr;
}

void LevelEconomy::Describe(engine::Fields<LevelEconomy>& f) {
    f("rewardVideoCoins", &LevelEconomy::rewardVideoCoins)("freeTimeSeconds",
                                                           &LevelEconomy::freeTimeSeconds)(
        "coinsPerLevelWithoutStars", &LevelEconomy::coinsPerLevelWithoutStars)(
        "coinsWhenNothingIsPaid", &LevelEconomy::coinsWhenNothingIsPaid)(
        "coinsForAFailureWithoutStars", &LevelEconomy::coinsForAFailureWithoutStars);
}

void RegisterEconomyBuilder(engine::SceneManager& scenes) {
    scenes.RegisterBuilder(
        "economy", [&scenes](engine::World&, const engine::Json& args, engine::ReadContext& ctx) {
            for (auto it = args.begin(); it != args.end(); ++it)
                if (it.key() != "builder" && it.key() != "file" && it.key() != "comment")
                    ctx.Fail("economy: unknown key '" + it.key() + "' (it takes \"file\")");
            if (!args.contains("file") || !args["file"].is_string())
                ctx.Fail("economy: needs \"file\", the economy file under the content folder");
            const std::string file = scenes.ContentPath(args["file"].get<std::string>());
            const engine::Json doc = engine::LoadJsonFile(file);
            engine::GameObject& object =
                scenes.BuildObject(engine::Json{{"name", "Economy"}}, nullptr, ctx);
            auto& economy = object.AddComponent<LevelEconomy>();
            // A second context is opened on the economy file, so that problems in it are reported
            // there and not against the scene's entry.
            engine::ReadContext read(file, ctx.world());
            read.SetObject(&object);
            read.SetComponent("LevelEconomy");
            const auto& fields = engine::Fields<LevelEconomy>::Of();
            fields.ReadObject(economy, doc, read, {"comment"});
            // Every value is the file's: none is made up here.
            for (const auto& field : fields.all()) {
                // Every field listed in Describe is required, so adding one there means adding it
                // to the file too. The lookup below needs the key to exist.
                if (!doc.contains(field.name)) read.Fail("needs \"" + field.name + "\"");
                read.PushField(field.name);
                if (doc[field.name].get<long long>() < 0) read.Fail("must be 0 or more");
                read.PopField();
            }
        });
}
