// Player settings and progress, kept in one SQLite file in the user's data directory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

inline constexpr const char* kPrefsFileName = "prefs.db";

// $XDG_DATA_HOME/passenger-rail, else $HOME/.local/share/passenger-rail, else ./data.
std::string DefaultDataDir();
// The preference file inside a data directory.
std::string PrefsPath(const std::string& dataDir);

// Typed values by key. Everything is read into memory at Open and reads never touch the disk;
// each Set/Delete is one SQLite transaction that is on disk when it returns true, so a kill at
// any moment keeps every write that had returned. Update groups several reads and writes into
// one transaction against the file as it is now, so copies of the game sharing a folder never
// overwrite each other's changes. A lock held by another copy is waited for. A damaged file is
// renamed aside (never deleted) and the store starts empty; a file of a newer format is left
// untouched. When no file can be written the store runs in memory only: values last for the
// session and every write returns false. Use from one thread.
class PreferenceStore {
    using Value = std::variant<std::int64_t, double, std::string>;
    using Values = std::unordered_map<std::string, Value>;

  public:
    // The reads and writes of one Update. Reads see the file as of the transaction's start plus
    // the writes made so far; the writes reach the disk together or not at all.
    class Transaction {
      public:
        int GetInt(const std::string& key, int def = 0) const;
        float GetFloat(const std::string& key, float def = 0.0f) const;
        std::string GetString(const std::string& key, const std::string& def = "") const;
        bool HasKey(const std::string& key) const;
        void SetInt(const std::string& key, int value);
        void SetFloat(const std::string& key, float value);  // NaN is ignored
        void SetString(const std::string& key, const std::string& value);
        void DeleteKey(const std::string& key);
        // Gives the transaction up: nothing of it is written and Update returns false.
        void Abandon() { abandoned_ = true; }

      private:
        friend class PreferenceStore;
        Transaction(const PreferenceStore& store, const Values& base)
            : store_(store), base_(base) {}
        const Value* Find(const std::string& key) const;
        const PreferenceStore& store_;
        const Values& base_;
        std::unordered_map<std::string, std::optional<Value>> staged_;  // nullopt: deleted
        bool abandoned_ = false;
    };

    PreferenceStore();
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Creates missing directories. Returns true when backed by a writable file, false when
    // running in memory only (the store is usable either way).
    bool Open(const std::string& dbPath);
    void Close();

    // A number stored in another form (the text "500", the real 500.0) reads as its value;
    // an integer past the range of int reads as the nearest one. Anything else, or a key
    // holding another type, reads as the default.
    int GetInt(const std::string& key, int def = 0) const;
    float GetFloat(const std::string& key, float def = 0.0f) const;
    std::string GetString(const std::string& key, const std::string& def = "") const;
    bool HasKey(const std::string& key) const;

    // True only when the change is durable. After a failed write the in-memory value is what
    // the file holds.
    bool SetInt(const std::string& key, int value);
    bool SetFloat(const std::string& key, float value);  // NaN is refused
    bool SetString(const std::string& key, const std::string& value);
    bool DeleteKey(const std::string& key);
    bool DeleteAll();
    // Runs `body` inside one transaction on the file; true only when all of its writes are
    // durable. Without a file the writes change the memory copy and the result is false.
    bool Update(const std::function<void(Transaction&)>& body);
    // Adds `delta` to an integer key (absent: 0) within [lo, hi], as one transaction.
    bool AddInt(const std::string& key, long long delta, int lo, int hi);
    // Writes are already durable; kept so callers can mark a save point.
    void Save() {}

    const std::string& path() const { return path_; }
    bool persistent() const { return db_ != nullptr; }
    // Where a damaged file was moved at the last Open; empty when none was.
    const std::string& movedAsidePath() const { return movedAside_; }
    // The last Open found a file of a newer format and left it as it was.
    bool newerFormat() const { return newerFormat_; }

  private:
    enum class OpenResult { kOk, kDamaged, kNewer, kUnavailable };

    static std::optional<int> AsInt(const Value& value);
    static std::optional<float> AsFloat(const Value& value);
    // Logs, once per key, a value read in another form than the one asked for.
    void NoteConverted(const std::string& key, const Value& value, const char* as) const;
    bool Write(const std::string& key, Value value);
    OpenResult OpenWritable(std::string& why);
    bool MoveDamagedAside(const std::string& why);
    bool MoveAside(std::string& error);
    void RefreshKey(const std::string& key);
    bool ReloadAll();
    void CloseDb();

    std::string path_;
    std::string movedAside_;
    bool newerFormat_ = false;
    mutable std::set<std::string> noted_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    Values cache_;
};

}  // namespace engine
