#include "platform/prefs.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 1000;

// STRICT with ANY keeps each value's type exactly as written ("42" stays text).
constexpr const char* kCreateSchema =
    "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) STRICT, WITHOUT ROWID;"
    "PRAGMA user_version = 1;";

// The database and the files that travel with it when it is moved aside: SQLite would
// otherwise replay or delete a leftover WAL or journal when the fresh file is made.
constexpr const char* kFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

using Values = std::unordered_map<std::string, std::variant<std::int64_t, double, std::string>>;

struct Failure {
    bool damaged = false;
    bool locked = false;  // another process holds the file; it is not at fault
    std::string why;
    int code = SQLITE_ERROR;
};

Failure Damaged(std::string why) {
    return {true, false, std::move(why), SQLITE_ERROR};
}
Failure Unavailable(std::string why) {
    return {false, false, std::move(why), SQLITE_ERROR};
}

bool IsDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

Failure SqliteFailure(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    return {IsDamageCode(rc), primary == SQLITE_BUSY || primary == SQLITE_LOCKED,
            db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc};
}

class Statement {
  public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const char* sql) {
        sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr);
    }
    sqlite3_stmt* get() const { return stmt_; }

  private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string ColumnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

bool ReadValue(sqlite3_stmt* stmt, int column, Values::mapped_type& out) {
    switch (sqlite3_column_type(stmt, column)) {
        case SQLITE_INTEGER:
            out = static_cast<std::int64_t>(sqlite3_column_int64(stmt, column));
            return true;
        case SQLITE_FLOAT:
            out = sqlite3_column_double(stmt, column);
            return true;
        case SQLITE_TEXT:
            out = ColumnText(stmt, column);
            return true;
        default:
            return false;  // never written by the game
    }
}

// Runs a statement that returns at most one integer.
bool QueryInt(sqlite3* db, const char* sql, int& out, Failure& failure) {
    Statement stmt;
    int rc = stmt.Prepare(db, sql);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        out = sqlite3_column_int(stmt.get(), 0);
        return true;
    }
    failure = SqliteFailure(db, rc);
    return false;
}

bool CheckIntegrity(sqlite3* db, Failure& failure) {
    Statement stmt;
    int rc = stmt.Prepare(db, "PRAGMA integrity_check");
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) {
        failure = SqliteFailure(db, rc);
        return false;
    }
    std::string verdict = ColumnText(stmt.get(), 0);
    if (verdict == "ok") return true;
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');
    failure = Damaged("integrity check: " + verdict);
    return false;
}

bool HasExpectedSchema(sqlite3* db, Failure& failure) {
    int version = 0;
    if (!QueryInt(db, "PRAGMA user_version", version, failure)) return false;
    if (version != kSchemaVersion) {
        failure = Damaged("unknown schema version " + std::to_string(version));
        return false;
    }
    Statement stmt;
    int rc = stmt.Prepare(db, "SELECT name, pk FROM pragma_table_info('prefs') ORDER BY cid");
    std::string columns;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(stmt.get())) != SQLITE_ROW) break;
        columns += ColumnText(stmt.get(), 0) + (sqlite3_column_int(stmt.get(), 1) ? "*," : ",");
    }
    if (rc != SQLITE_DONE) {
        failure = SqliteFailure(db, rc);
        return false;
    }
    if (columns != "key*,value,") {
        failure = Damaged("unexpected schema");
        return false;
    }
    return true;
}

bool Exec(sqlite3* db, const char* sql, Failure& failure) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK) return true;
    failure = SqliteFailure(db, rc);
    return false;
}

bool CreateSchema(sqlite3* db, Failure& failure) {
    if (!Exec(db, "BEGIN IMMEDIATE", failure)) return false;
    if (Exec(db, kCreateSchema, failure) && Exec(db, "COMMIT", failure)) return true;
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
}

bool SetWriteMode(sqlite3* db, Failure& failure) {
    Statement stmt;
    int rc = stmt.Prepare(db, "PRAGMA journal_mode = WAL");
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW) {
        failure = SqliteFailure(db, rc);
        return false;
    }
    const std::string mode = ColumnText(stmt.get(), 0);
    if (mode != "wal") {
        failure = Unavailable("cannot switch to WAL (journal mode is " + mode + ")");
        return false;
    }
    return Exec(db, "PRAGMA synchronous = FULL", failure);
}

// A file:-URI for paths that must be opened with query parameters.
std::string FileUri(const std::string& path, const char* query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri + "?" + query;
}

std::string Timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

bool AnyFileExists(const std::string& base) {
    std::error_code ec;
    for (const char* suffix : kFileSuffixes) {
        if (fs::exists(base + suffix, ec)) return true;
    }
    return false;
}

// A WAL or journal with no database beside it holds pages of a file that is gone.
bool HasOrphanLog(const std::string& path) {
    std::error_code ec;
    return !fs::exists(path, ec) &&
           (fs::exists(path + "-wal", ec) || fs::exists(path + "-journal", ec));
}

// Runs one bound write outside any transaction, so it is its own transaction; with WAL and
// synchronous FULL it is on disk once this returns true.
bool Commit(sqlite3* db, sqlite3_stmt* stmt, std::string& error) {
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

// Returns the last SQLite result: SQLITE_DONE when every row was read.
int ReadAll(sqlite3* db, Values& values) {
    Statement stmt;
    int rc = stmt.Prepare(db, "SELECT key, value FROM prefs");
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(stmt.get())) != SQLITE_ROW) break;
        Values::mapped_type value;
        if (ReadValue(stmt.get(), 1, value)) values[ColumnText(stmt.get(), 0)] = std::move(value);
    }
    return rc;
}

// Opens a connection, checks it holds our preferences and reads every value.
class Loader {
  public:
    Loader(const std::string& path, bool writable) : path_(path), writable_(writable) {}

    // On success `values` holds the file's contents; on failure it is left alone.
    bool Run(sqlite3*& db, Values& values, Failure& failure, bool immutable = false) {
        int flags = writable_ ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        flags |= SQLITE_OPEN_NOMUTEX;
        std::string name = path_;
        if (immutable) {
            flags |= SQLITE_OPEN_URI;
            name = FileUri(path_, "immutable=1");
        }
        int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            // Closing must not checkpoint a WAL into a file we have not vouched for yet.
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        Values loaded;
        const bool ok = rc == SQLITE_OK ? Prepare(db, loaded, failure)
                                        : (failure = SqliteFailure(db, rc), false);
        if (!ok) {
            sqlite3_close(db);
            db = nullptr;
            return false;
        }
        if (writable_) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        values = std::move(loaded);
        return true;
    }

  private:
    bool Prepare(sqlite3* db, Values& values, Failure& failure) {
        if (!CheckIntegrity(db, failure)) return false;
        if (writable_ && sqlite3_db_readonly(db, "main") == 1) {
            failure = Unavailable("the file is read-only");
            return false;
        }
        if (writable_ && !SetWriteMode(db, failure)) return false;
        int objects = 0;
        int version = 0;
        if (!QueryInt(db, "SELECT count(*) FROM sqlite_schema", objects, failure) ||
            !QueryInt(db, "PRAGMA user_version", version, failure)) {
            return false;
        }
        if (objects == 0 && version == 0) return !writable_ || CreateSchema(db, failure);
        if (!HasExpectedSchema(db, failure)) return false;
        const int rc = ReadAll(db, values);
        if (rc == SQLITE_DONE) return true;
        failure = SqliteFailure(db, rc);
        return false;
    }

    std::string path_;
    bool writable_;
};

// Fills `values` from the file. A file that cannot be opened at all counts as damaged.
bool LoadReadOnly(const std::string& path, Values& values, Failure& failure) {
    sqlite3* db = nullptr;
    bool loaded = Loader(path, false).Run(db, values, failure);
    if (!loaded && !failure.damaged && !failure.locked) {
        // In a read-only directory a WAL file cannot get its shared-memory index.
        loaded = Loader(path, false).Run(db, values, failure, true);
        if (!loaded && (failure.code & 0xff) == SQLITE_CANTOPEN) failure.damaged = true;
    }
    sqlite3_close(db);
    return loaded;
}

}  // namespace

std::string DefaultDataDir() {
    // Relative XDG paths are invalid by the XDG rules and ignored.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / "passenger-rail").string();
    const char* home = std::getenv("HOME");
    if (home && home[0] != '\0') return (fs::path(home) / ".local/share/passenger-rail").string();
    return "./data";
}

std::string PrefsPath(const std::string& dataDir) {
    return (fs::path(dataDir) / kPrefsFileName).string();
}

PreferenceStore::PreferenceStore() = default;

PreferenceStore::~PreferenceStore() {
    Close();
}

void PreferenceStore::Close() {
    CloseDb();
    cache_.clear();
}

void PreferenceStore::CloseDb() {
    for (sqlite3_stmt** stmt : {&upsert_, &select_, &delete_, &deleteAll_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

bool PreferenceStore::Open(const std::string& dbPath) {
    Close();
    path_ = dbPath;
    movedAside_.clear();

    std::error_code ec;
    const fs::path parent = fs::path(dbPath).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);  // a failure shows when opening

    // An existing file is judged through a read-only connection first, so a damaged one (and
    // its WAL) is moved aside exactly as it was found.
    if (HasOrphanLog(path_) && !MoveDamagedAside("a log without its database")) return false;
    if (fs::is_regular_file(path_, ec)) {
        Failure failure;
        if (!LoadReadOnly(path_, cache_, failure)) {
            if (failure.locked) {
                Log().error("preferences: {} is locked ({}); settings last only for this session",
                            path_, failure.why);
                return false;
            }
            if (failure.damaged && !MoveDamagedAside(failure.why)) return false;
        }
    }
    std::string why;
    OpenResult result = OpenWritable(why);
    if (result == OpenResult::kDamaged && movedAside_.empty()) {
        cache_.clear();
        if (!MoveDamagedAside(why)) return false;
        result = OpenWritable(why);
    }
    if (result == OpenResult::kOk) return true;
    Log().error("preferences: cannot write {} ({}); settings last only for this session", path_,
                why);
    return false;
}

bool PreferenceStore::MoveDamagedAside(const std::string& why) {
    std::string error;
    if (!MoveAside(error)) {
        Log().error(
            "preferences: {} is damaged or unreadable ({}) and cannot be moved aside ({}); "
            "settings last only for this session",
            path_, why, error);
        return false;
    }
    Log().warn(
        "preferences: {} is damaged or unreadable ({}); moved it to {} and starting with "
        "defaults",
        path_, why, movedAside_);
    return true;
}

PreferenceStore::OpenResult PreferenceStore::OpenWritable(std::string& why) {
    Failure failure;
    if (!Loader(path_, true).Run(db_, cache_, failure)) {
        why = failure.why;
        return failure.damaged ? OpenResult::kDamaged : OpenResult::kUnavailable;
    }
    const char* upsert =
        "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&upsert_, upsert},
        {&select_, "SELECT value FROM prefs WHERE key = ?1"},
        {&delete_, "DELETE FROM prefs WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM prefs"},
    };
    for (const auto& [stmt, sql] : statements) {
        const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr);
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db_);
            CloseDb();
            return IsDamageCode(rc) ? OpenResult::kDamaged : OpenResult::kUnavailable;
        }
    }
    return OpenResult::kOk;
}

// Renames the file and its companions to an unused name beside it; nothing is deleted.
bool PreferenceStore::MoveAside(std::string& error) {
    const std::string base = path_ + ".damaged-" + Timestamp();
    std::string aside = base;
    for (int n = 1; AnyFileExists(aside); ++n) aside = base + "-" + std::to_string(n);

    std::error_code ec;
    for (const char* suffix : kFileSuffixes) {
        const std::string from = path_ + suffix;
        if (!fs::exists(from, ec)) continue;
        fs::rename(from, aside + suffix, ec);
        if (ec) {
            error = from + ": " + ec.message();
            return false;
        }
        movedAside_ = aside;
    }
    return true;
}

int PreferenceStore::GetInt(const std::string& key, int def) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return def;
    const auto* value = std::get_if<std::int64_t>(&it->second);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        return def;
    }
    return static_cast<int>(*value);
}

float PreferenceStore::GetFloat(const std::string& key, float def) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return def;
    const auto* value = std::get_if<double>(&it->second);
    return value ? static_cast<float>(*value) : def;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& def) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return def;
    const auto* value = std::get_if<std::string>(&it->second);
    return value ? *value : def;
}

bool PreferenceStore::HasKey(const std::string& key) const {
    return cache_.count(key) != 0;
}

bool PreferenceStore::SetInt(const std::string& key, int value) {
    return Write(key, std::int64_t{value});
}

bool PreferenceStore::SetFloat(const std::string& key, float value) {
    if (std::isnan(value)) {
        Log().warn("preferences: refusing to store NaN for '{}'", key);
        return false;
    }
    return Write(key, double{value});
}

bool PreferenceStore::SetString(const std::string& key, const std::string& value) {
    return Write(key, value);
}

bool PreferenceStore::Write(const std::string& key, Value value) {
    if (!db_) {
        cache_[key] = std::move(value);
        return false;
    }
    sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(upsert_, 2, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        sqlite3_bind_double(upsert_, 2, *d);
    } else {
        const auto& s = std::get<std::string>(value);
        sqlite3_bind_text(upsert_, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
    std::string error;
    if (Commit(db_, upsert_, error)) {
        cache_[key] = std::move(value);
        return true;
    }
    Log().error("preferences: cannot save '{}' to {}: {}", key, path_, error);
    RefreshKey(key);
    return false;
}

bool PreferenceStore::DeleteKey(const std::string& key) {
    if (!db_) {
        cache_.erase(key);
        return false;
    }
    sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    std::string error;
    if (Commit(db_, delete_, error)) {
        cache_.erase(key);
        return true;
    }
    Log().error("preferences: cannot delete '{}' from {}: {}", key, path_, error);
    RefreshKey(key);
    return false;
}

bool PreferenceStore::DeleteAll() {
    if (!db_) {
        cache_.clear();
        return false;
    }
    std::string error;
    if (Commit(db_, deleteAll_, error)) {
        cache_.clear();
        return true;
    }
    Log().error("preferences: cannot clear {}: {}", path_, error);
    ReloadAll();
    return false;
}

// After a failed write the file decides what the key holds; if it cannot even be read, the
// value from before the write stays.
void PreferenceStore::RefreshKey(const std::string& key) {
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(select_);
    Value value;
    if (rc == SQLITE_ROW && ReadValue(select_, 0, value)) {
        cache_[key] = std::move(value);
    } else if (rc == SQLITE_DONE) {
        cache_.erase(key);
    }
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
}

bool PreferenceStore::ReloadAll() {
    Values values;
    if (ReadAll(db_, values) != SQLITE_DONE) return false;
    cache_ = std::move(values);
    return true;
}

}  // namespace engine
