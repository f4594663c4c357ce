/*
 * Keeps the list of owned trains in step between memory and the preference store, and sells trains
 * for wallet coins. Awake lets one instance survive, stores first-start defaults, then loads or
 * creates the list. Free unlocks merge in the stored list, mark the train and write the whole list
 * back. Purchases change list and wallet inside one PlayerPrefs transaction and copy the result to
 * the members only once the store shows the train as owned. Both paths then tell the attached
 * view, if there is one, to redraw.
 */
#include "core/game_manager.h"

#include "core/game_states.h"
#include "core/global_variables.h"
#include "core/player_prefs.h"
#include "core/pref_keys.h"
#include "core/train_list.h"
#include "platform/log.h"
#include "platform/world.h"

ENGINE_REGISTER_COMPONENT(GameManager, "GameManager");

namespace {

// A function-local static is built on first use, so a reporter can be set however early the caller
// runs.
GameManager::MenuPageReporter& Reporter() {
    static GameManager::MenuPageReporter reporter;
    return reporter;
}

constexpr int kTrainCount = GlobalVariables::iTotalTrainsAvalaiable;

// The index is used unchecked, so callers must first have tested it against 0 to kTrainCount - 1.
bool IsOwnedIn(const std::string& stored, int trainIndex) {
    const ParsedTrainList list = ParseTrainList(stored, kTrainCount);
    return list.entries[static_cast<std::size_t>(trainIndex)] == kTrainOwned;
}

}  // namespace

void GameManager::Describe(engine::Fields<GameManager>& f) {
    f("BGSoundTransform", &GameManager::BGSoundTransform);
    f("isMusicPause", &GameManager::isMusicPause);
    f("isSoundPause", &GameManager::isSoundPause);
}

void GameManager::SetMenuPageReporter(MenuPageReporter reporter) {
    Reporter() = std::move(reporter);
}

void GameManager::Awake() {
    if (Reporter()) Reporter()(1, 0);

    // A later copy leaves here, before it can register a state or touch the preferences.
    if (GameManager* kept = Instance(); kept && kept != this) {
        world().Destroy(gameObject());
        return;
    }
    world().DontDestroyOnLoad(gameObject());
    MakeInstance();

    myTransform = &transform();
    // The main-menu callback does nothing; a plain function never outlives its owner.
    GameStates::RegisterStates(GAME_STATE::MAIN_MENU, [] {});

    // Comes before the reads below, so on a first start bestDistance is read after its 0 is
    // stored.
    StoreFirstStartDefaults();
    LoadOrCreateTrainList();
    totalCoins = PrefKeys::sTotalCoinsAvaliable.Get();
    bestDistance = PrefKeys::bestDistance.Get();
    // The desktop window already keeps the screen awake while the game runs.
}

void GameManager::StoreFirstStartDefaults() {
    if (PrefKeys::PlayerPref.Get() != 0) return;
    PrefKeys::TutorialComplete.Set(0);
    PrefKeys::bestDistance.Set(0);
    // The marker goes last: if the process stops before this line, the next start still finds 0
    // and stores the defaults again.
    PrefKeys::PlayerPref.Set(-1);
}

void GameManager::LoadOrCreateTrainList() {
    if (PrefKeys::TRAINS.Exists()) {
        GetCurrentValueFromDB();
        return;
    }
    TRAINS = FreshTrainList(kTrainCount);
    currentTrainIDs = TRAINS;
    StoreTrainList();
}

void GameManager::GetCurrentValueFromDB() {
    const std::string stored = PrefKeys::TRAINS.Get();
    ParsedTrainList parsed = ParseTrainList(stored, kTrainCount);
    TRAINS = std::move(parsed.entries);
    currentTrainIDs = TRAINS;
    if (parsed.repaired) {
        // A long damaged text is shown by its start: the log is for people.
        const std::string shown =
            stored.size() <= 120
                ? stored
                : fmt::format("{}... ({} characters)", stored.substr(0, 120), stored.size());
        engine::Log().warn("stored train list \"{}\" was damaged; repaired to \"{}\"", shown,
                           JoinTrainList(TRAINS));
        StoreTrainList();
    } else {
        allTrainIDs = stored;
    }
}

// Forms the union of both lists: with 1,0,0 in memory and 0,1,0 stored, TRAINS begins 1,1,0. A
// stored "0" never locks a train owned in memory. A TRAINS of another length, such as an empty
// one, is replaced first so that one index fits both.
void GameManager::MergeStoredList() {
    const ParsedTrainList stored = ParseTrainList(PrefKeys::TRAINS.Get(), kTrainCount);
    if (TRAINS.size() != stored.entries.size()) TRAINS = FreshTrainList(kTrainCount);
    for (std::size_t i = 0; i < TRAINS.size(); ++i)
        if (stored.entries[i] == kTrainOwned) TRAINS[i] = kTrainOwned;
}

void GameManager::StoreTrainList() {
    allTrainIDs = JoinTrainList(TRAINS);
    if (!PrefKeys::TRAINS.Set(allTrainIDs))
        engine::Log().warn("train list could not be stored; it lasts for this session");
}

bool GameManager::IsTrainOwned(int trainIndex) const {
    return trainIndex >= 0 && trainIndex < static_cast<int>(TRAINS.size()) &&
           TRAINS[static_cast<std::size_t>(trainIndex)] == kTrainOwned;
}

bool GameManager::SetCurrentValueToDB(int trainIndex, GAME_STATE state) {
    if (state != GAME_STATE::TRAIN_SELECTION) return false;
    if (trainIndex < 0 || trainIndex >= kTrainCount) {
        engine::Log().error("train index {} is outside the {} trains", trainIndex, kTrainCount);
        return false;
    }
    // StoreTrainList writes every entry, so without this merge a train stored directly by other
    // code would go back to locked.
    MergeStoredList();
    TRAINS[static_cast<std::size_t>(trainIndex)] = kTrainOwned;
    StoreTrainList();
    if (view_) view_->ResetData();
    return true;
}

bool GameManager::RequestToUnlockTrain(int trainIndex, GAME_STATE state) {
    return SetCurrentValueToDB(trainIndex, state);
}

bool GameManager::RequestToBuyTrain(int cost, int trainIndex, GAME_STATE state) {
    // Checked before any coin moves: a purchase that cannot mark the train must not charge.
    if (state != GAME_STATE::TRAIN_SELECTION) return false;
    if (trainIndex < 0 || trainIndex >= kTrainCount || cost < 0) {
        engine::Log().error("refused purchase of train {} for {} coins", trainIndex, cost);
        return false;
    }
    const auto index = static_cast<std::size_t>(trainIndex);
    // The train and the coins change together, against the stored wallet and list as they are
    // now (another copy of the game may have paid or bought since start-up).
    std::vector<std::string> trains;
    int wallet = 0;
    bool buying = false;
    PlayerPrefs::Update([&](PlayerPrefs::Transaction& tx) {
        trains = ParseTrainList(PrefKeys::TRAINS.Get(tx), kTrainCount).entries;
        // Carries over trains owned only in memory, for example after a failed write, so the list
        // stored below does not drop them.
        for (std::size_t i = 0; i < TRAINS.size() && i < trains.size(); ++i)
            if (TRAINS[i] == kTrainOwned) trains[i] = kTrainOwned;
        wallet = PrefKeys::sTotalCoinsAvaliable.Get(tx);
        // An equal wallet is enough: 800 coins buy a train for 800 and leave 0, while 799 abandon
        // the transaction before anything is set.
        if (trains[index] == kTrainOwned || wallet < cost) {
            tx.Abandon();
            return;
        }
        trains[index] = kTrainOwned;
        wallet -= cost;
        PrefKeys::TRAINS.Set(tx, JoinTrainList(trains));
        PrefKeys::sTotalCoinsAvaliable.Set(tx, wallet);
        buying = true;
    });
    // A write that failed left the stored list as it was; without a file the change lasts for
    // the session.
    if (!buying || !IsOwnedIn(PrefKeys::TRAINS.Get(), trainIndex)) return false;
    engine::Log().info("Train buy Successful");
    // The members change only after the stored list was read back, so a refused or failed purchase
    // leaves TRAINS and totalCoins as they were.
    TRAINS = std::move(trains);
    allTrainIDs = JoinTrainList(TRAINS);
    totalCoins = wallet;
    if (view_) view_->ResetData();
    return true;
}

void GameManager::enableEnoughMoney() {
    if (view_) view_->ShowNotEnoughMoney(true);
}

void GameManager::disableEnoughMoney() {
    if (view_) view_->ShowNotEnoughMoney(false);
}
