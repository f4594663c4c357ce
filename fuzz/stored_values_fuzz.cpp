// Stored values: whatever a preference file holds (any bytes, or any values of any type under
// the game's keys), the game starts on it, reads every value within its range, pays and buys
// without going out of range, and the file opens again afterwards.
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/game_manager.h"
#include "core/game_states.h"
#include "core/pref_keys.h"
#include "core/train_list.h"
#include "fuzz_support.h"
#include "platform/prefs.h"
#include "platform/world.h"

namespace {

namespace fs = std::filesystem;

// Reads the input front to back; past its end every read is 0.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    bool done() const { return at >= size; }
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Returns fewer than n bytes when the input runs short, down to an empty string at its end.
    // The inner min keeps the subtraction from wrapping below zero.
    std::string Bytes(std::size_t n) {
        n = std::min(n, size - std::min(at, size));
        std::string s(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return s;
    }
};

// The order matters: a record's first byte is an index into this list, so adding a key in the
// middle changes what saved inputs mean. There are 10 single keys, then 32 pairs, 74 in all.
std::vector<std::string> GameKeys() {
    std::vector<std::string> keys = {PrefKeys::sTotalCoinsAvaliable.key,
                                     PrefKeys::UnloackedLevelsCount.key,
                                     PrefKeys::CurrentLevel_Playerpref.key,
                                     PrefKeys::TotalStarsGainedInAllLevels.key,
                                     PrefKeys::TRAINS.key,
                                     PrefKeys::PlayerPref.key,
                                     PrefKeys::bestDistance.key,
                                     PrefKeys::TutorialComplete.key,
                                     PrefKeys::videosWatched.key,
                                     PrefKeys::SessionCount.key};
    // Runs one past each end of the levels 1 to 30 that PlayOn reads, so stray values for levels 0
    // and 31 are stored too.
    for (int n = 0; n <= 31; ++n) {
        keys.push_back(PrefKeys::StarsGainedInEachLevel(n).key);
        keys.push_back(PrefKeys::Kivra_StarLevel(n).key);
    }
    return keys;
}

// Writes the records of the input into a fresh store file, as another program could.
void WriteRecords(const std::string& path, Reader& in) {
    {
        // Opening the store first creates the prefs table that the INSERT below needs. The inner
        // scope ends the store before sqlite opens the same file directly.
        engine::PreferenceStore store;
        if (!store.Open(path)) __builtin_trap();
    }
    static const std::vector<std::string> keys = GameKeys();
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) __builtin_trap();
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs VALUES (?1, ?2)", -1, &insert, nullptr);
    for (int n = 0; n < 64 && !in.done(); ++n) {
        const std::uint8_t k = in.Byte();
        // Bytes 0 to 73 pick a game key. From 74 up, the next byte gives the length of a made-up
        // key: 80 then 18 takes 18 % 16 = 2 bytes as the key, and a length of 0 gives an empty
        // one.
        const std::string key = k < keys.size() ? keys[k] : in.Bytes(in.Byte() % 16);
        sqlite3_bind_text(insert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        const std::uint8_t type = in.Byte() % 4;
        if (type == 0 || type == 1) {
            // The padding keeps both copies of 8 bytes inside the string when the input ends
            // early. The same bytes serve as an integer or a double, so extreme counts and
            // infinities can come up.
            const std::string raw = in.Bytes(8) + std::string(8, '\0');
            std::int64_t i = 0;
            double d = 0;
            std::memcpy(&i, raw.data(), 8);
            std::memcpy(&d, raw.data(), 8);
            if (type == 0) {
                sqlite3_bind_int64(insert, 2, i);
            } else {
                sqlite3_bind_double(insert, 2, d);
            }
        } else {
            const std::string text = in.Bytes(in.Byte());
            if (type == 2) {
                sqlite3_bind_text(insert, 2, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_blob(insert, 2, text.data(), static_cast<int>(text.size()),
                                  SQLITE_TRANSIENT);
            }
        }
        // The result is ignored, so a record the table refuses is dropped and the next one still
        // goes in. A statement must be reset before it can be bound again.
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // Sometimes stamps the file with a format version from 0 to 3. An input that has run out reads
    // 0 here, so it takes this branch and writes version 0.
    if (in.Byte() % 8 == 0) {
        const std::string version = "PRAGMA user_version = " + std::to_string(in.Byte() % 4);
        sqlite3_exec(db, version.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_close(db);
}

// Traps rather than asserts, so a failed check also stops builds that define NDEBUG.
void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void PlayOn(const std::string& path) {
    engine::World world;
    world.MakeActive();
    auto& store = world.Provide(std::make_unique<engine::PreferenceStore>());
    store.Open(path);
    GameManager& gm = world.CreateGameObject("GameManager").AddComponent<GameManager>();
    Check(gm.TRAINS.size() == 25 && gm.TRAINS[0] == kTrainOwned);
    // The list in the store must already be the repaired one, not just the copy in memory. A store
    // that can't keep values is excused.
    Check(ParseTrainList(PrefKeys::TRAINS.Get(), 25).entries == gm.TRAINS || !store.persistent());
    const int stars = SumOfBestStars();
    Check(stars >= 0 && stars <= 90);
    for (int n = 1; n <= 30; ++n) {
        const int s = PrefKeys::Kivra_StarLevel(n).Get();
        Check(s >= 0 && s <= 3);
    }
    const int unlocked = PrefKeys::UnloackedLevelsCount.Get();
    Check(unlocked >= 0 && unlocked <= 30);
    const int wallet = PrefKeys::sTotalCoinsAvaliable.Get();
    Check(wallet >= 0);
    // With 2147483547 in the wallet, the check below works out 2147484047 in long long and expects
    // 2147483647; in int the sum would overflow.
    PrefKeys::sTotalCoinsAvaliable.Add(500);
    const int paid = PrefKeys::sTotalCoinsAvaliable.Get();
    // The sum stops at the largest count.
    Check(paid == std::min<long long>(static_cast<long long>(wallet) + 500, INT32_MAX));
    // A refusal is accepted. A sale must take exactly 700 coins and hand over train 3.
    if (gm.RequestToBuyTrain(700, 3, GAME_STATE::TRAIN_SELECTION)) {
        Check(PrefKeys::sTotalCoinsAvaliable.Get() == paid - 700);
        Check(gm.IsTrainOwned(3));
    }
    Check(PrefKeys::sTotalCoinsAvaliable.Get() >= 0);
    // Reads a count as a float and a star value as text. The results are dropped; what matters is
    // that the calls return.
    PlayerPrefs::GetFloat(PrefKeys::sTotalCoinsAvaliable.key);
    PlayerPrefs::GetString(PrefKeys::StarsGainedInEachLevel(1).key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (fuzz::QuietLog(), true);
    (void)quiet;
    const fs::path dir = fs::path(fuzz::ScratchDir()) / "store";
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    const std::string path = (dir / "prefs.db").string();
    Reader in{data, size};
    // An even first byte makes the rest the raw file, an odd one makes it records. Empty input
    // reads 0 and so takes the raw path with a length of 0.
    if (in.Byte() % 2 == 0) {
        fuzz::WriteFile(path, data + 1, size > 0 ? size - 1 : 0);  // the file's bytes themselves
    } else {
        WriteRecords(path, in);
    }
    PlayOn(path);
    // Whatever happened, the folder still gives a store to the next start.
    engine::PreferenceStore again;
    again.Open(path);
    // A file in a newer format may be left unopened, so that answer passes as well.
    Check(again.persistent() || again.newerFormat());
    // This state outlives the world, so it is cleared to keep one input from affecting the next.
    GameStates::Clear();
    return 0;
}
