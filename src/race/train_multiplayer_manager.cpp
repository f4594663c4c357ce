/*
 * Runs a race against a computer-driven train, from drawing the track variant to handing the drive
 * to the player. Awake draws the variant and its start places early enough for the spawner to use
 * them. Start takes over the player's train and launches SearchForAI, which plays a search and a
 * countdown, places the opponent through InitAI, gives it its speed and starts the level. Both
 * trains get a race handler on their engine, and those handlers decide the result once isAIEnabled
 * is true. The bindable operations at the end offer some of the same steps one at a time.
 */
#include "race/train_multiplayer_manager.h"

#include <algorithm>

#include "core/global_variables.h"
#include "level/game_play_manager.h"
#include "level/level_hud.h"
#include "platform/log.h"
#include "platform/physics/rigidbody.h"
#include "platform/random.h"
#include "platform/scene.h"
#include "platform/ui.h"
#include "platform/world.h"
#include "race/train_collision_multiplayer_handler.h"
#include "sound/sound_controller.h"
#include "train/train_collision_handler.h"
#include "train/train_movement_script.h"

ENGINE_REGISTER_COMPONENT(TrainMultiPlayerManager, "TrainMultiPlayerManager");

namespace {

// The train spawner hands every placed train to the race manager of the scene, if any.
const bool kListening = [] {
    // Registered once, when the program initialises. The race is looked up at each spawn rather
    // than captured, so the listener outlives scene changes and does nothing in scenes without a
    // race.
    TrainManager::SpawnListeners().push_back([](engine::GameObject& train) {
        if (TrainMultiPlayerManager* race = TrainMultiPlayerManager::Instance())
            race->newPlayerObject = &train;
    });
    return true;
}();

void Show(engine::GameObject* g, bool on) {
    if (g) g->SetActive(on);
}

void SetPicture(engine::Image* image, const std::vector<std::string>& pictures, int index) {
    if (!image) return;
    // An index outside the list leaves the picture already shown.
    if (index >= 0 && index < static_cast<int>(pictures.size()))
        image->sprite = pictures[static_cast<std::size_t>(index)];
}

// The race handler of a train's engine, made when the train has none.
TrainCollisionMultiPlayerHandler* RaceHandlerOf(engine::GameObject& train, bool opponent) {
    // The engine is the object that carries the ordinary sensor; a train without a movement script
    // or sensor gets the handler on its root. Inactive children are searched too.
    auto* movement = train.GetComponentInChildren<TrainMovementScript>(true);
    engine::GameObject* engine = movement && movement->_scrEngineColliderScript
                                     ? &movement->_scrEngineColliderScript->gameObject()
                                     : &train;
    auto* handler = engine->GetComponent<TrainCollisionMultiPlayerHandler>();
    // An existing handler is reused and its fields are set again, so calling this twice for one
    // train, as Start and RequestToStartGame can, adds no second handler.
    if (!handler) handler = &engine->AddComponent<TrainCollisionMultiPlayerHandler>();
    handler->isAI = opponent;
    handler->IsEngine = true;
    handler->_trainMovementScript = movement;
    // The crash effect is borrowed from the ordinary sensor, so a train needs it set up only
    // there.
    if (movement && movement->_scrEngineColliderScript)
        handler->_Particle = movement->_scrEngineColliderScript->_Particle;
    return handler;
}

}  // namespace

void TrainMultiPlayerManager::Describe(engine::Fields<TrainMultiPlayerManager>& f) {
    using M = TrainMultiPlayerManager;
    f("_DiffMultiPlayerTrains", &M::_DiffMultiPlayerTrains)("InstantiateType", &M::InstantiateType)(
        "Player", &M::Player)("Opponent", &M::Opponent)("_smoothFollow", &M::_smoothFollow)(
        "_GamePlayManager", &M::_GamePlayManager)("_trainManager", &M::_trainManager)(
        "multiplayerUICanvas", &M::multiplayerUICanvas)("searchingTxt", &M::searchingTxt)(
        "infoTxt", &M::infoTxt)("player1", &M::player1)("player2", &M::player2)(
        "searchPanel", &M::searchPanel)("countDownPanel", &M::countDownPanel)(
        "playerRefImgs", &M::playerRefImgs)("levels", &M::levels)("playerStarts", &M::playerStarts)(
        "opponentStarts", &M::opponentStarts)("finishes", &M::finishes)("searchingTime",
                                                                        &M::searchingTime);
}

int TrainMultiPlayerManager::Draw(int lowest, int highest) {
    // Both ends can be drawn. The distribution requires lowest not to exceed highest, so an empty
    // or single-value range returns lowest without touching the generator.
    if (highest <= lowest) return lowest;
    return std::uniform_int_distribution<int>(lowest, highest)(rng_);
}

float TrainMultiPlayerManager::IntelligenceSpeed() const {
    // A level outside the table gives 0.
    if (inteligenceLevel < 0 || inteligenceLevel >= static_cast<int>(inteligenceSpeeds.size()))
        return 0;
    return inteligenceSpeeds[static_cast<std::size_t>(inteligenceLevel)];
}

std::string TrainMultiPlayerManager::GrowSearchText(const std::string& text, std::size_t limit) {
    // Each step adds two characters. With the limit of 16 used by SearchForAI, "Searching" grows
    // from 9 to 11, 13 and 15; the next step would make 17, so it falls back to the bare word
    // after three dots.
    std::string grown = text + " .";
    return grown.size() > limit ? std::string("Searching") : grown;
}

// ---------------------------------------------------------------- start

void TrainMultiPlayerManager::Awake() {
    // The spawn listener finds the race through Instance, so this must be in place before the
    // spawner places the player's train.
    MakeInstance();
    rng_.seed(engine::DrawSeed());
    // The race is set up on the track variant drawn as the scene loads, before the train
    // spawner (which comes after this object in the scene) places the player's train.
    if (!_trainManager) engine::Log().error("race: no _trainManager to place the player's train");
    if (!levels.empty()) SetLevel(Draw(0, static_cast<int>(levels.size()) - 1));
    // A static hook through which the ordinary sensor asks for the opponent's speed. It reads the
    // current race at each call, so it picks up the level that InitAI draws later, and gives 0
    // when there is no race.
    TrainCollisionHandler::opponentIntelligenceSpeed = [] {
        const TrainMultiPlayerManager* race = Instance();
        return race ? race->IntelligenceSpeed() : 0.0f;
    };
}

void TrainMultiPlayerManager::OnDestroy() {
    // The hook is static and would otherwise stay set after this race's scene is gone.
    TrainCollisionHandler::opponentIntelligenceSpeed = nullptr;
}

void TrainMultiPlayerManager::Start() {
    if (!_GamePlayManager) _GamePlayManager = GamePlayManager::Instance();
    // The spawn listener normally fills this in; the search covers a train it did not report. With
    // neither, the race goes on without a player train to track.
    if (!newPlayerObject)
        if (auto* spawner = world().FindObjectOfType<TrainManager>(true))
            newPlayerObject = spawner->_CurrentTrainObject;
    if (newPlayerObject) TakePlayerTrain(*newPlayerObject);
    StartCoroutine(SearchForAI());
}

void TrainMultiPlayerManager::TakePlayerTrain(engine::GameObject& train) {
    RaceHandlerOf(train, false);
    if (auto* pointer = level_hud::PointerHandler::Find()) {
        // The distance pointer gets the finish of the variant drawn. With no variant set, or no
        // finish listed for it, finalPosition stays as it was.
        if (variant >= 0 && variant < static_cast<int>(finishes.size()) && finishes[variant])
            pointer->finalPosition = finishes[static_cast<std::size_t>(variant)];
        auto* movement = train.GetComponentInChildren<TrainMovementScript>(true);
        // Tracking follows the engine's rigid body where there is one, since that is the part that
        // physics moves; the train's root is the fallback.
        engine::Transform& engineBody = movement && movement->_EngineRigidBody
                                            ? movement->_EngineRigidBody->transform()
                                            : train.transform();
        pointer->TrackPlayer(engineBody);
    }
}

void TrainMultiPlayerManager::SetLevel(int index) {
    // All variants are switched off first so that only one track can be active. An index out of
    // range therefore leaves none showing and keeps the previous variant and start places.
    for (engine::GameObject* level : levels) Show(level, false);
    if (index < 0 || index >= static_cast<int>(levels.size())) return;
    variant = index;
    Show(levels[static_cast<std::size_t>(index)], true);
    const auto at = static_cast<std::size_t>(index);
    // A variant without its own start keeps the Player or Opponent place set on the component.
    if (at < playerStarts.size() && playerStarts[at]) Player = playerStarts[at];
    if (at < opponentStarts.size() && opponentStarts[at]) Opponent = opponentStarts[at];
    // Told by reference: while the scene wakes, the spawner is not yet found by type.
    if (_trainManager && Player) _trainManager->_trainPos = Player;
    engine::Log().info("race on track variant {}", index + 1);
}

// The whole sequence takes 10 to 14 seconds: 5 to 9 of searching, 1 showing the opponent's picture
// and 4 for the countdown. The search is only for show, as the opponent's index is drawn at the
// beginning.
engine::Routine TrainMultiPlayerManager::SearchForAI() {
    Show(countDownPanel, false);
    searchSeconds = Draw(5, 9);
    if (searchingTxt) searchingTxt->text = "Searching";
    // With four templates this draws 0 to 3. An empty list gives 0, which InitAI then rejects with
    // an error.
    randomTrain = Draw(0, std::max(0, static_cast<int>(_DiffMultiPlayerTrains.size()) - 1));
    SetPicture(player1, playerRefImgs, GlobalVariables::i_CurrentTrainSelected);
    for (int i = 0; i < searchSeconds; ++i) {
        co_await engine::Wait(1);
        if (searchingTxt) searchingTxt->text = GrowSearchText(searchingTxt->text, 16);
    }
    SetPicture(player2, playerRefImgs, randomTrain);
    co_await engine::Wait(1);
    Show(searchPanel, false);
    Show(countDownPanel, true);
    // The opponent is placed before the count begins, while its speed is handed to the level only
    // after "Go" has been up for a second.
    InitAI();
    for (const char* shown : {"3", "2", "1", "Go"}) {
        if (infoTxt) infoTxt->text = shown;
        co_await engine::Wait(1);
    }
    Show(multiplayerUICanvas, false);
    ApplySpeedToAI();
    raceStarted = true;
    // The race has no boarding: the drive starts with "Go".
    if (GamePlayManager* level =
            _GamePlayManager ? _GamePlayManager : GamePlayManager::Instance()) {
        level->StartGamePlayAfterInitialCameraPos();
        level->SetCameraBasedOnTag(0);  // from the start view to behind the player's train
    }
}

void TrainMultiPlayerManager::InitAI() {
    inteligenceSpeeds = {0.5f, 0.6f, 0.8f, 1, 1};
    GlobalVariables::isMultiPlayerMode = true;
    // Levels 1 to 4 give 0.6, 0.8, 1 and 1, so full speed comes up in half of the draws and the
    // 0.5 at index 0 is not drawn here.
    inteligenceLevel = Draw(1, 4);
    // Without a usable template the method stops before isAIEnabled is set, and the race handlers
    // then stay idle because their Live check needs it.
    if (randomTrain < 0 || randomTrain >= static_cast<int>(_DiffMultiPlayerTrains.size()) ||
        !_DiffMultiPlayerTrains[static_cast<std::size_t>(randomTrain)]) {
        engine::Log().error("race: no opponent train {} ({} templates)", randomTrain,
                            _DiffMultiPlayerTrains.size());
        return;
    }
    engine::World& w = world();
    // The opponent is assembled between BeginBuild and ActivateBuiltTree. Its place, name, tag and
    // race handler are set before that last call, so keep any further setup ahead of it.
    w.BeginBuild(gameObject().sceneId());
    engine::GameObject* opponent =
        w.Instantiate(*_DiffMultiPlayerTrains[static_cast<std::size_t>(randomTrain)].prefab);
    if (opponent && Opponent) {
        opponent->transform().SetPosition(Opponent->position());
        opponent->transform().SetRotation(Opponent->rotation());
    }
    // Comes before the null check so that the build is closed even when the template could not be
    // instantiated.
    w.EndBuild();
    if (!opponent) return;
    opponent->SetName("AIPlayer");
    opponent->SetTag("TrainDriver");
    RaceHandlerOf(*opponent, true);
    w.ActivateBuiltTree(*opponent);
    newPlayerObject2 = opponent;
    // From here on the race handlers of both trains react to zones and collisions.
    isAIEnabled = true;
    // The opponent's sensors sit where the player's do, pair by pair, as far as both have them.
    if (newPlayerObject) {
        const auto mine = newPlayerObject->GetComponentsInChildren<TrainCollisionHandler>(true);
        // Pairs are matched by their order in each train's hierarchy. If the player's train has
        // three sensors and the opponent's two, the first two are aligned and the third is
        // ignored.
        const auto theirs = opponent->GetComponentsInChildren<TrainCollisionHandler>(true);
        for (std::size_t i = 0; i < std::min(mine.size(), theirs.size()); ++i)
            theirs[i]->transform().SetLocalPosition(mine[i]->transform().localPosition());
    }
    InitialAIState();
    engine::Log().info("race: opponent train {} at intelligence {}", randomTrain, inteligenceLevel);
}

void TrainMultiPlayerManager::ApplySpeedToAI() {
    if (GamePlayManager* level = _GamePlayManager ? _GamePlayManager : GamePlayManager::Instance())
        level->f_DiffInSpeed_AI = IntelligenceSpeed();
}

void TrainMultiPlayerManager::InitialAIState() {
    if (!newPlayerObject2) return;
    auto* pointer = level_hud::PointerHandler::Find();
    if (!pointer) return;
    auto* movement = newPlayerObject2->GetComponentInChildren<TrainMovementScript>(true);
    engine::Transform& engineBody = movement && movement->_EngineRigidBody
                                        ? movement->_EngineRigidBody->transform()
                                        : newPlayerObject2->transform();
    // The opponent's marker is switched on only once there is a train for it to follow.
    if (pointer->opponentPointer) pointer->opponentPointer->gameObject().SetActive(true);
    pointer->TrackOpponent(engineBody);
}

// ---------------------------------------------------------------- bindable operations

void TrainMultiPlayerManager::RequestToSearching() {
    if (searchingTxt) searchingTxt->text = "Searching";
    // The repeat is named so that searchingProgress can cancel itself and RequestToStartGame can
    // stop it early.
    InvokeRepeating("searchingProgress", 1, 0.5f, [this] { searchingProgress(); });
}

void TrainMultiPlayerManager::searchingProgress() {
    --searchingTime;
    // The opponent comes on the tick that takes the count below zero, so a count of 10 lasts
    // eleven ticks. It is put back to 10 for the next search.
    if (searchingTime < 0) {
        searchingTime = 10;
        InitAI();
        CancelInvoke("searchingProgress");
    }
    if (searchingTxt) {
        std::string text = searchingTxt->text + ".";
        // One dot is added per tick: "Searching" reaches 12 characters with three dots, and a
        // fourth would make 13, so the text starts over.
        searchingTxt->text = text.size() > 12 ? std::string("Searching") : text;
    }
}

void TrainMultiPlayerManager::RequestToStartRace() {
    Invoke("RequestToStartGame", 1, [this] { RequestToStartGame(); });
}

void TrainMultiPlayerManager::RequestToStartGame() {
    CancelInvoke("searchingProgress");
    // The opponent's train is included only once InitAI has finished placing it. Movement scripts
    // are looked for on inactive children as well.
    for (engine::GameObject* train : {newPlayerObject, isAIEnabled ? newPlayerObject2 : nullptr})
        if (train)
            if (auto* movement = train->GetComponentInChildren<TrainMovementScript>(true))
                movement->SetEnabled(true);
    // The camera rig finds its anchors on the player's train by name.
    Show(_smoothFollow, true);
    if (_GamePlayManager) _GamePlayManager->gameObject().SetActive(true);
    // Taken again in case the train was placed after Start; the handler is reused and the pointer
    // simply set anew.
    if (newPlayerObject) TakePlayerTrain(*newPlayerObject);
}

void TrainMultiPlayerManager::RequestToDisconnect() {
    // Set before the load so that the menu scene finds it; 3 is the play page, the same one the
    // race page's back button asks for.
    GlobalVariables::iMenuEnableIndex = 3;
    world().scenes().LoadScene("GameUI");
}

void TrainMultiPlayerManager::ShowAiInfo() {
    GamePlayManager* level = _GamePlayManager ? _GamePlayManager : GamePlayManager::Instance();
    if (!level || !level->_gSpeed) return;
    engine::GameObject& speed = level->_gSpeed->gameObject();
    engine::Transform* parent = speed.transform().parent();
    // The copy goes under the same parent as the speed text, so it shares its layout space; a
    // speed text without a parent is copied to the top level.
    engine::GameObject& copy = world().Instantiate(speed, parent ? &parent->gameObject() : nullptr);
    copy.SetName("AiText");
    if (auto* text = copy.GetComponent<engine::Text>()) {
        text->text = "IsAI";
        text->color = {1, 0.92f, 0.016f, 1};
    }
}

void TrainMultiPlayerManager::InitialState() {
    auto* pointer = level_hud::PointerHandler::Find();
    for (engine::GameObject* train : {newPlayerObject, newPlayerObject2})
        if (train && pointer) pointer->TrackPlayer(train->transform());
    isMasterOnRoom = true;
}
