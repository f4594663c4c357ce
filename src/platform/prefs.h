// Player settings and progress, kept in one SQLite file in the user's data directory.
#pragma once

#include <cstdint>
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
// any moment keeps every write that had returned. A damaged file is renamed aside (never
// deleted) and the store starts empty. When no file can be written at all the store runs in
// memory only: values last for the session and every write returns false.
// Use from one thread.
class PreferenceStore {
  public:
    PreferenceStore();
    ~PreferenceStore();
    PreferenceStore(const PreferenceStore&) = delete;
    PreferenceStore& operator=(const PreferenceStore&) = delete;

    // Creates missing directories. Returns true when backed by a writable file, false when
    // running in memory only (the store is usable either way).
    bool Open(const std::string& dbPath);
    void Close();

    // A key holding another type reads as the default.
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
    // Writes are already durable; kept so callers can mark a save point.
    void Save() {}

    const std::string& path() const { return path_; }
    bool persistent() const { return db_ != nullptr; }
    // Where a damaged file was moved at the last Open; empty when none was.
    const std::string& movedAsidePath() const { return movedAside_; }

  private:
    using Value = std::variant<std::int64_t, double, std::string>;
    enum class OpenResult { kOk, kDamaged, kUnavailable };

    bool Write(const std::string& key, Value value);
    OpenResult OpenWritable(std::string& why);
    bool MoveDamagedAside(const std::string& why);
    bool MoveAside(std::string& error);
    void RefreshKey(const std::string& key);
    bool ReloadAll();
    void CloseDb();

    std::string path_;
    std::string movedAside_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
    sqlite3_stmt* deleteAll_ = nullptr;
    std::unordered_map<std::string, Value> cache_;
};

}  // namespace engine
