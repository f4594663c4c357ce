/*
 * Keeps settings in an SQLite table and in a memory copy that answers plain reads. Opening judges
 * an existing file through a read-only connection, moves a damaged one aside, and then connects
 * for writing; if that fails the store carries on from memory. A single write is committed first
 * and reaches the memory copy afterwards, while Update groups changes into one transaction over
 * values read under the write lock. After a failed write the memory copy is brought back in line
 * with the file where it can be read. Writing calls return true only when the change was committed
 * to the file.
 */
#include "platform/prefs.h"

#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/log.h"

namespace engine {

namespace fs = std::filesystem;

namespace {

constexpr int kSchemaVersion = 1;
// Another copy of the game may hold the file for a moment (its start-up, a write); waiting that
// out is better than running a session without saving.
constexpr int kBusyTimeoutMs = 15000;

// STRICT with ANY keeps each value's type exactly as written ("42" stays text). Copies of the
// game starting together may both get here, so creating is a no-op when the table exists.
constexpr const char* kCreateSchema =
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, value ANY NOT NULL) "
    "STRICT, WITHOUT ROWID;";

// The database and the files that travel with it when it is moved aside: SQLite would
// otherwise replay or delete a leftover WAL or journal when the fresh file is made.
constexpr const char* kFileSuffixes[] = {"", "-wal", "-shm", "-journal"};

using Values = std::unordered_map<std::string, std::variant<std::int64_t, double, std::string>>;

// The flags decide what opening does next: damaged moves the file aside, locked tries again, newer
// leaves it alone. With none set the file is merely unavailable, and the session goes on in
// memory.
struct Failure {
    bool damaged = false;
    bool locked = false;  // another process holds the file; it is not at fault
    std::string why;
    int code = SQLITE_ERROR;
    bool newer = false;  // written by a newer version of the game: not ours to change
};

// The helpers fill Failure by position, so a member added to it belongs at the end.
Failure Damaged(std::string why) {
    return {true, false, std::move(why), SQLITE_ERROR};
}
Failure Unavailable(std::string why) {
    return {false, false, std::move(why), SQLITE_ERROR};
}
Failure Newer(std::string why) {
    return {false, false, std::move(why), SQLITE_ERROR, true};
}

// Extended result codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and
// 267 & 0xff gives 11, SQLITE_CORRUPT.
bool IsDamageCode(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

// Call it straight after the failing call and before closing: sqlite3_errmsg describes the
// connection's latest error in memory the connection owns, and `why` takes a copy. Without a
// connection the text comes from the code alone.
Failure SqliteFailure(sqlite3* db, int rc) {
    const int primary = rc & 0xff;
    return {IsDamageCode(rc), primary == SQLITE_BUSY || primary == SQLITE_LOCKED,
            db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc};
}

// Finalizes on every way out of a function. It has to be gone before the connection is closed,
// because sqlite3_close refuses while a statement is still open.
class Statement {
  public:
    Statement() = default;
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    int Prepare(sqlite3* db, const char* sql) {
        // Finalizing null does nothing, so the first use needs no special case.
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
    // The byte count is asked for after the text, so it counts the UTF-8 form, and it keeps text
    // with embedded zero bytes whole. SQL NULL becomes an empty string.
    return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column)))
                : std::string();
}

// The column's stored type picks the alternative, so the integer 42 and the text "42" stay
// different values. For a blob or NULL `out` is left alone.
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
    // Getting no row counts as a failure too; the code is then SQLITE_DONE, which sets none of the
    // flags.
    if (rc == SQLITE_ROW) {
        out = sqlite3_column_int(stmt.get(), 0);
        return true;
    }
    failure = SqliteFailure(db, rc);
    return false;
}

// A sound database answers with the single row "ok", so the first row is enough; otherwise it
// names the first problem. A file that is not a database fails at the prepare or step instead, and
// its code marks it as damaged.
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
    // The report can span several lines; this keeps the log entry on one.
    std::replace(verdict.begin(), verdict.end(), '\n', ' ');
    failure = Damaged("integrity check: " + verdict);
    return false;
}

bool HasExpectedSchema(sqlite3* db, Failure& failure) {
    int version = 0;
    if (!QueryInt(db, "PRAGMA user_version", version, failure)) return false;
    // A higher version is told apart from damage so that opening leaves the file in place; other
    // unexpected versions count as damage.
    if (version > kSchemaVersion) {
        failure = Newer("format version " + std::to_string(version) +
                        " is newer than this game's " + std::to_string(kSchemaVersion));
        return false;
    }
    if (version != kSchemaVersion) {
        failure = Damaged("unknown schema version " + std::to_string(version));
        return false;
    }
    Statement stmt;
    int rc = stmt.Prepare(db, "SELECT name, pk FROM pragma_table_info('prefs') ORDER BY cid");
    std::string columns;
    // rc is SQLITE_OK after the prepare and SQLITE_ROW after a row, so a failed prepare skips the
    // loop and is reported below with its own code.
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        if ((rc = sqlite3_step(stmt.get())) != SQLITE_ROW) break;
        columns += ColumnText(stmt.get(), 0) + (sqlite3_column_int(stmt.get(), 1) ? "*," : ",");
    }
    if (rc != SQLITE_DONE) {
        failure = SqliteFailure(db, rc);
        return false;
    }
    // Names and primary key marks are gathered in column order: key has pk 1 and adds "key*,",
    // value has pk 0 and adds "value,". A missing, extra, renamed or reordered column changes the
    // text.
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

// Creates the table unless another copy of the game did it first; a file that another copy
// already gave its version keeps it (the schema check that follows judges it).
bool CreateSchema(sqlite3* db, Failure& failure) {
    // IMMEDIATE takes the write lock at once, so no other copy can set a version between reading
    // it and writing it here.
    if (!Exec(db, "BEGIN IMMEDIATE", failure)) return false;
    int version = 0;
    bool ok = Exec(db, kCreateSchema, failure) &&
              QueryInt(db, "PRAGMA user_version", version, failure) &&
              (version != 0 || Exec(db, "PRAGMA user_version = 1", failure));
    if (ok && Exec(db, "COMMIT", failure)) return true;
    // Run directly instead of through Exec, so `failure` keeps the reason of the step that went
    // wrong.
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
    // This setting belongs to the connection and is not stored in the file, so each writable open
    // sets it again.
    return Exec(db, "PRAGMA synchronous = FULL", failure);
}

// A file:-URI for paths that must be opened with query parameters.
std::string FileUri(const std::string& path, const char* query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // Bytes outside the plain set are percent-encoded, as '?', '#' or '%' in a path would be read
    // as URI syntax. A space is 32: 32 >> 4 is 2 and 32 & 15 is 0, giving "%20". The byte has to
    // be unsigned, or those above 127 would index kHex with a negative number.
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

// Local time to the second, so two calls can give the same text; MoveAside adds a number when the
// name is taken.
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
    // The log first: SQLite makes the database before its log, so a copy starting at the same
    // moment can be caught between the two only when the database is asked about first.
    const bool log = fs::exists(path + "-wal", ec) || fs::exists(path + "-journal", ec);
    return log && !fs::exists(path, ec);
}

// Runs one bound write outside any transaction, so it is its own transaction; with WAL and
// synchronous FULL it is on disk once this returns true.
bool Commit(sqlite3* db, sqlite3_stmt* stmt, std::string& error) {
    // Update calls this inside its own transaction as well; there a true result means the row was
    // accepted, and the later COMMIT decides.
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_DONE) error = sqlite3_errmsg(db);
    sqlite3_reset(stmt);
    // The strings were bound without copying, so the bindings are dropped before the caller's
    // strings go away.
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
        // A row whose value is neither a number nor text is passed over and does not make the load
        // fail.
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
        // SQLite then does no locking of its own for the connection, so two threads must not use
        // it at the same time.
        flags |= SQLITE_OPEN_NOMUTEX;
        std::string name = path_;
        if (immutable) {
            flags |= SQLITE_OPEN_URI;
            name = FileUri(path_, "immutable=1");
        }
        int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
        if (rc == SQLITE_OK) {
            // Codes now carry detail above the low byte, which is why comparisons elsewhere mask
            // with 0xff first.
            sqlite3_extended_result_codes(db, 1);
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            // Closing must not checkpoint a WAL into a file we have not vouched for yet.
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        Values loaded;
        const bool ok = rc == SQLITE_OK ? Prepare(db, loaded, failure)
                                        : (failure = SqliteFailure(db, rc), false);
        if (!ok) {
            // SQLite usually hands out a connection even when opening fails, so it is closed here
            // in both cases. Setting db to null afterwards makes a later close by the caller
            // harmless.
            sqlite3_close(db);
            db = nullptr;
            return false;
        }
        // The checks have passed, so a writable connection may again fold its WAL into the file
        // when it closes.
        if (writable_) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
        values = std::move(loaded);
        return true;
    }

  private:
    // The order protects the file: integrity is checked before anything that writes, and the
    // schema and values are read once the write mode is settled.
    bool Prepare(sqlite3* db, Values& values, Failure& failure) {
        if (!CheckIntegrity(db, failure)) return false;
        // Asked to read and write, SQLite silently falls back to reading when permissions allow no
        // more, so the result has to be asked for.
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
        // No objects and version 0 mean a new or empty file. Reading treats it as having no
        // values, and writing creates the table. An empty file with another version goes on to the
        // schema check.
        if (objects == 0 && version == 0) {
            if (!writable_) return true;
            if (!CreateSchema(db, failure)) return false;
        }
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
    // The second try is for failures with no flag set; damage, a lock or a newer format are
    // answers that another way of opening would not change.
    if (!loaded && !failure.damaged && !failure.locked && !failure.newer) {
        // In a read-only directory a WAL file cannot get its shared-memory index.
        loaded = Loader(path, false).Run(db, values, failure, true);
        if (!loaded && (failure.code & 0xff) == SQLITE_CANTOPEN) failure.damaged = true;
    }
    // A successful Run leaves the connection open, but the values are already copied, so it is
    // closed before anyone opens the file for writing.
    sqlite3_close(db);
    return loaded;
}

// Some steps of opening (switching a fresh file to WAL, turning a read into a write) report
// "locked" at once instead of waiting while another copy of the game starts on the same file;
// those are tried again until the busy timeout has passed.
template <class Attempt>
bool RetryWhileLocked(Failure& failure, Attempt attempt) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (int n = 0;; ++n) {
        // Starts each try with clean flags, so an earlier "locked" cannot colour the final result.
        failure = Failure{};
        if (attempt()) return true;
        // At least one attempt is made, and the clock is read after a failure. An attempt may
        // itself wait for the busy timeout, so the whole can last longer than that.
        if (!failure.locked || std::chrono::steady_clock::now() > deadline) return false;
        // Pauses grow from 1 to 16 ms and start over, which keeps several waiting copies from
        // retrying in a tight loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + n % 16));
    }
}

void LogNewer(const std::string& path, const std::string& why) {
    Log().error(
        "preferences: {} was written by a newer version of the game ({}); it is left untouched "
        "and this session's progress will not be saved",
        path, why);
}

}  // namespace

// Falls back from XDG_DATA_HOME to HOME and finally to a directory under the working directory.
// The result is just a name; Open creates the directory.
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

// Drops the memory copy along with the connection. CloseDb alone keeps it, which OpenWritable
// relies on when a statement cannot be prepared and the session goes on with the values already
// read.
void PreferenceStore::Close() {
    CloseDb();
    cache_.clear();
}

// Statements go first, since sqlite3_close refuses while one is open. The pointers are nulled so
// that a second call does nothing, and a null db_ is what tells the writing methods to work in
// memory.
void PreferenceStore::CloseDb() {
    for (sqlite3_stmt** stmt : {&upsert_, &select_, &delete_, &deleteAll_}) {
        sqlite3_finalize(*stmt);
        *stmt = nullptr;
    }
    sqlite3_close(db_);
    db_ = nullptr;
}

// True means changes will be saved. After false the store still works from memory, holding what
// could be read: a sound file in a read-only place keeps its values for the session.
bool PreferenceStore::Open(const std::string& dbPath) {
    Close();
    path_ = dbPath;
    movedAside_.clear();
    newerFormat_ = false;

    std::error_code ec;
    const fs::path parent = fs::path(dbPath).parent_path();
    if (!parent.empty()) fs::create_directories(parent, ec);  // a failure shows when opening

    // An existing file is judged through a read-only connection first, so a damaged one (and
    // its WAL) is moved aside exactly as it was found.
    if (HasOrphanLog(path_) && !MoveDamagedAside("a log without its database")) return false;
    // With no file there is nothing to judge, and OpenWritable creates one.
    if (fs::is_regular_file(path_, ec)) {
        Failure failure;
        if (!RetryWhileLocked(failure, [&] { return LoadReadOnly(path_, cache_, failure); })) {
            // A lock says nothing about the contents, so the file is neither moved nor opened for
            // writing.
            if (failure.locked) {
                Log().error("preferences: {} is locked ({}); settings last only for this session",
                            path_, failure.why);
                return false;
            }
            if (failure.newer) {
                newerFormat_ = true;
                cache_.clear();
                LogNewer(path_, failure.why);
                return false;
            }
            // A failure that is not damage falls through, and the writable attempt below has the
            // last word.
            if (failure.damaged && !MoveDamagedAside(failure.why)) return false;
        }
    }
    std::string why;
    OpenResult result = OpenWritable(why);
    // Damage can also show up when opening for writing. An empty movedAside_ means nothing was
    // moved during this call, so the file is set aside and tried afresh at most once.
    if (result == OpenResult::kDamaged && movedAside_.empty()) {
        // These values came from the file now being given up; the fresh one starts with defaults.
        cache_.clear();
        if (!MoveDamagedAside(why)) return false;
        result = OpenWritable(why);
    }
    if (result == OpenResult::kOk) return true;
    if (result == OpenResult::kNewer) {
        newerFormat_ = true;
        cache_.clear();
        LogNewer(path_, why);
        return false;
    }
    Log().error("preferences: cannot write {} ({}); settings last only for this session", path_,
                why);
    return false;
}

// On false the caller stops, so a damaged file that could not be moved is not opened for writing.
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

// Loads the file again through the writable connection, replacing what the read-only pass put in
// cache_, because another copy may have written in between. On failure db_ is null and `why` holds
// the reason.
PreferenceStore::OpenResult PreferenceStore::OpenWritable(std::string& why) {
    Failure failure;
    const bool opened =
        RetryWhileLocked(failure, [&] { return Loader(path_, true).Run(db_, cache_, failure); });
    if (!opened) {
        why = failure.why;
        return failure.newer     ? OpenResult::kNewer
               : failure.damaged ? OpenResult::kDamaged
                                 : OpenResult::kUnavailable;
    }
    // Updates the row in place when the key exists, so one statement serves both new and known
    // keys.
    const char* upsert =
        "INSERT INTO prefs (key, value) VALUES (?1, ?2) "
        "ON CONFLICT (key) DO UPDATE SET value = excluded.value";
    const std::pair<sqlite3_stmt**, const char*> statements[] = {
        {&upsert_, upsert},
        {&select_, "SELECT value FROM prefs WHERE key = ?1"},
        {&delete_, "DELETE FROM prefs WHERE key = ?1"},
        {&deleteAll_, "DELETE FROM prefs"},
    };
    // Prepared once and kept until CloseDb; the persistent flag tells SQLite to expect a long
    // life.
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
    // The name has to be free for the database and its companions together, so one leftover "-wal"
    // is enough to move on from the base name to "-1", then "-2".
    for (int n = 1; AnyFileExists(aside); ++n) aside = base + "-" + std::to_string(n);

    std::error_code ec;
    for (const char* suffix : kFileSuffixes) {
        const std::string from = path_ + suffix;
        if (!fs::exists(from, ec)) continue;
        // The suffix is kept behind the new name, so SQLite can still pair the moved database with
        // its log.
        fs::rename(from, aside + suffix, ec);
        if (ec) {
            error = from + ": " + ec.message();
            return false;
        }
        // Recorded after each rename, so the name is known even when a later companion cannot be
        // moved.
        movedAside_ = aside;
    }
    return true;
}

namespace {

// Whole text of a number, as another program or an older game might have stored it.
std::optional<double> ParseNumber(const std::string& text) {
    const char* begin = text.c_str();
    while (*begin == ' ' || *begin == '\t') ++begin;
    // strtod stops at a zero byte, so text with one inside would otherwise pass on its first part
    // alone.
    if (*begin == '\0' || text.find('\0') != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double d = std::strtod(begin, &end);
    while (*end == ' ' || *end == '\t') ++end;
    // What remains after the number and trailing blanks must be nothing: "12 coins" is refused,
    // and so is "abc", where strtod does not move at all.
    if (*end != '\0' || std::isnan(d)) return std::nullopt;
    // strtod also reads hex and "inf"; only plain decimal numbers count.
    for (const char* c = begin; c != end; ++c)
        if (!std::strchr("0123456789+-.eE ", *c)) return std::nullopt;
    // Text too large for a double, such as "1e400", arrives here as infinity; the callers turn it
    // into the limit of their type.
    return d;
}

// Compares before casting, because converting a double outside the range of int is undefined.
// Infinity ends at a limit; NaN matches neither test, so the caller has to rule it out, as AsInt
// does.
int ClampToInt(double d) {
    if (d <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    if (d >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(d);
}

}  // namespace

// Integers beyond int are clamped: 5000000000 reads as 2147483647. Reals and text must hold a
// whole number, so 3.0 and "3" give 3 while 2.5 and "2.5" give nothing.
std::optional<int> PreferenceStore::AsInt(const Value& value) {
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        return static_cast<int>(std::clamp<std::int64_t>(*i, std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::max()));
    }
    std::optional<double> d;
    if (const auto* real = std::get_if<double>(&value)) d = *real;
    if (const auto* text = std::get_if<std::string>(&value)) d = ParseNumber(*text);
    // Only whole numbers: 2.5 coins or stars is not a value the game ever stored.
    if (!d || std::isnan(*d) || std::trunc(*d) != *d) return std::nullopt;
    return ClampToInt(*d);
}

std::optional<float> PreferenceStore::AsFloat(const Value& value) {
    if (const auto* real = std::get_if<double>(&value)) return static_cast<float>(*real);
    // A float holds whole numbers exactly up to 16777216; larger ones may be rounded, 16777217 to
    // 16777216 for example.
    if (const auto* i = std::get_if<std::int64_t>(&value)) return static_cast<float>(*i);
    // Text is the one alternative left, so std::get cannot throw here. The clamp keeps the cast in
    // range: "1e39" becomes the largest float.
    if (const auto d = ParseNumber(std::get<std::string>(value))) {
        const double limit = std::numeric_limits<float>::max();
        return static_cast<float>(std::clamp(*d, -limit, limit));
    }
    return std::nullopt;
}

void PreferenceStore::NoteConverted(const std::string& key, const Value& value,
                                    const char* as) const {
    // One warning per key: insert reports false when the key is already there. Close does not
    // clear the set, so reopening does not repeat them.
    if (!noted_.insert(key).second) return;
    std::string stored;
    if (const auto* i = std::get_if<std::int64_t>(&value))
        stored = "the integer " + std::to_string(*i);
    if (const auto* d = std::get_if<double>(&value)) stored = fmt::format("the real {}", *d);
    if (const auto* t = std::get_if<std::string>(&value))
        stored = fmt::format("the text \"{}\"", t->substr(0, 40));
    Log().warn("preferences: '{}' holds {}; read as {}", key, stored, as);
}

// Answers from memory without touching the file, so writes by another copy of the game stay unseen
// until the cache is next refreshed.
int PreferenceStore::GetInt(const std::string& key, int def) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return def;
    const std::optional<int> value = AsInt(it->second);
    const auto* exact = std::get_if<std::int64_t>(&it->second);
    // Noted when the caller gets something other than the stored integer, either converted, like
    // the text "42", or clamped to int. A value that cannot be converted gives the default without
    // a note.
    if (value && (!exact || *value != *exact))
        NoteConverted(key, it->second, std::to_string(*value).c_str());
    return value.value_or(def);
}

float PreferenceStore::GetFloat(const std::string& key, float def) const {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return def;
    const std::optional<float> value = AsFloat(it->second);
    // A stored integer counts as converted here even when the float equals it.
    if (value && !std::holds_alternative<double>(it->second))
        NoteConverted(key, it->second, fmt::format("{}", *value).c_str());
    return value.value_or(def);
}

// Numbers are not turned into text; a key holding one gives the default.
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
    // SQLite stores a NaN as NULL, which the NOT NULL column would refuse.
    if (std::isnan(value)) {
        Log().warn("preferences: refusing to store NaN for '{}'", key);
        return false;
    }
    return Write(key, double{value});
}

bool PreferenceStore::SetString(const std::string& key, const std::string& value) {
    return Write(key, value);
}

namespace {

// SQLITE_STATIC means SQLite keeps the pointers and copies nothing, so key and value must stay
// unchanged until the statement has run and its bindings are cleared. Both callers see to that by
// calling Commit next.
void BindUpsert(sqlite3_stmt* upsert, const std::string& key,
                const std::variant<std::int64_t, double, std::string>& value) {
    sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        sqlite3_bind_int64(upsert, 2, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
        sqlite3_bind_double(upsert, 2, *d);
    } else {
        const auto& s = std::get<std::string>(value);
        sqlite3_bind_text(upsert, 2, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
    }
}

}  // namespace

bool PreferenceStore::Write(const std::string& key, Value value) {
    // Without a database the value lasts for the session in memory, and false tells the caller it
    // was not saved.
    if (!db_) {
        cache_[key] = std::move(value);
        return false;
    }
    BindUpsert(upsert_, key, value);
    std::string error;
    if (Commit(db_, upsert_, error)) {
        // Moved from after Commit, which has cleared the binding that pointed into it.
        cache_[key] = std::move(value);
        return true;
    }
    Log().error("preferences: cannot save '{}' to {}: {}", key, path_, error);
    RefreshKey(key);
    return false;
}

// Deleting a key that does not exist still succeeds, since a DELETE that matches no row ends
// normally.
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
    // A failed delete gives no word on single keys, so the whole table is read back.
    ReloadAll();
    return false;
}

// ---------------------------------------------------------------- transactions

const PreferenceStore::Value* PreferenceStore::Transaction::Find(const std::string& key) const {
    // Staged changes hide the values read at the start. A staged entry without a value is a
    // deletion and gives null, even though base_ may still hold the key.
    if (const auto it = staged_.find(key); it != staged_.end())
        return it->second ? &*it->second : nullptr;
    const auto it = base_.find(key);
    return it == base_.end() ? nullptr : &it->second;
}

int PreferenceStore::Transaction::GetInt(const std::string& key, int def) const {
    const Value* v = Find(key);
    if (!v) return def;
    const std::optional<int> value = AsInt(*v);
    const auto* exact = std::get_if<std::int64_t>(v);
    // The note goes to the store, so a key is reported once whether it was read through a
    // transaction or directly.
    if (value && (!exact || *value != *exact))
        store_.NoteConverted(key, *v, std::to_string(*value).c_str());
    return value.value_or(def);
}

float PreferenceStore::Transaction::GetFloat(const std::string& key, float def) const {
    const Value* v = Find(key);
    return v ? AsFloat(*v).value_or(def) : def;
}

std::string PreferenceStore::Transaction::GetString(const std::string& key,
                                                    const std::string& def) const {
    const Value* v = Find(key);
    const auto* text = v ? std::get_if<std::string>(v) : nullptr;
    return text ? *text : def;
}

bool PreferenceStore::Transaction::HasKey(const std::string& key) const {
    return Find(key) != nullptr;
}

void PreferenceStore::Transaction::SetInt(const std::string& key, int value) {
    // Setters just stage; nothing reaches the database until the body has returned.
    staged_[key] = Value{std::int64_t{value}};
}

void PreferenceStore::Transaction::SetFloat(const std::string& key, float value) {
    // NaN is dropped without a message, and an earlier staged value for the key stays.
    if (!std::isnan(value)) staged_[key] = Value{double{value}};
}

void PreferenceStore::Transaction::SetString(const std::string& key, const std::string& value) {
    staged_[key] = Value{value};
}

void PreferenceStore::Transaction::DeleteKey(const std::string& key) {
    // Stores a marker, because erasing the entry would bring the value from base_ back into view.
    staged_[key] = std::nullopt;
}

// Runs the body once and then saves its staged changes together or not at all. The body should go
// through the Transaction it is given: the store's own setters use the same connection and would
// run inside the open transaction.
bool PreferenceStore::Update(const std::function<void(Transaction&)>& body) {
    if (!db_) {
        // Without a database the changes are applied to memory, and the result is still false
        // because nothing was saved.
        Transaction tx(*this, cache_);
        body(tx);
        if (tx.abandoned_) return false;
        for (auto& [key, value] : tx.staged_) {
            if (value) {
                cache_[key] = std::move(*value);
            } else {
                cache_.erase(key);
            }
        }
        return false;
    }
    // IMMEDIATE takes the write lock first (waiting for another copy of the game), so what is
    // read below stays true until the commit.
    std::string error;
    Values fresh;
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // ReadAll ends with SQLITE_DONE; turning that into SQLITE_OK lets one test below cover both
    // the lock and the read.
    if (rc == SQLITE_OK && (rc = ReadAll(db_, fresh)) == SQLITE_DONE) rc = SQLITE_OK;
    if (rc != SQLITE_OK) {
        // Copied before the ROLLBACK, which would replace the connection's error message.
        error = sqlite3_errmsg(db_);
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        Log().error("preferences: cannot start a change of {}: {}", path_, error);
        return false;
    }
    Transaction tx(*this, fresh);
    body(tx);
    // An abandoned transaction skips the writes and the COMMIT and ends in the rollback below,
    // where it is not logged as an error.
    bool ok = !tx.abandoned_;
    // Stops at the first change that fails, so `error` still holds its reason when it is logged.
    for (auto it = tx.staged_.begin(); ok && it != tx.staged_.end(); ++it) {
        const auto& [key, value] = *it;
        if (value) {
            BindUpsert(upsert_, key, *value);
            ok = Commit(db_, upsert_, error);
        } else {
            sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
            ok = Commit(db_, delete_, error);
        }
    }
    if (ok && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        error = sqlite3_errmsg(db_);
        ok = false;
    }
    if (!ok) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        // The memory copy follows the file, which the other copies may have changed too.
        cache_ = std::move(fresh);
        if (!tx.abandoned_)
            Log().error("preferences: cannot save a change to {}: {}", path_, error);
        return false;
    }
    // The COMMIT has succeeded, so the staged changes are laid over the values read under the
    // lock, and the result replaces the cache. It thereby also picks up what other copies wrote
    // before.
    for (auto& [key, value] : tx.staged_) {
        if (value) {
            fresh[key] = std::move(*value);
        } else {
            fresh.erase(key);
        }
    }
    cache_ = std::move(fresh);
    return true;
}

// Adds within one transaction, so two copies of the game adding at once both count. A missing key
// starts from 0: adding 10 to 95 with limits 0 and 100 stores 100.
bool PreferenceStore::AddInt(const std::string& key, long long delta, int lo, int hi) {
    // std::clamp requires lo <= hi, so a reversed range is refused before anything is read.
    if (lo > hi) return false;
    return Update([&](Transaction& tx) {
        // Summed as long long, so a result beyond int is brought back by the clamp and does not
        // wrap.
        const long long sum = static_cast<long long>(tx.GetInt(key, 0)) + delta;
        tx.SetInt(key, static_cast<int>(std::clamp<long long>(sum, lo, hi)));
    });
}

// After a failed write the file decides what the key holds; if it cannot even be read, the
// value from before the write stays.
void PreferenceStore::RefreshKey(const std::string& key) {
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int rc = sqlite3_step(select_);
    Value value;
    // A row with a value of another type leaves the cached one alone, as does a failed read;
    // SQLITE_DONE means the key is not in the file.
    if (rc == SQLITE_ROW && ReadValue(select_, 0, value)) {
        cache_[key] = std::move(value);
    } else if (rc == SQLITE_DONE) {
        cache_.erase(key);
    }
    // Ends the read: a statement left on its row would keep a read transaction open. The value has
    // been copied out by now.
    sqlite3_reset(select_);
    sqlite3_clear_bindings(select_);
}

bool PreferenceStore::ReloadAll() {
    Values values;
    // Reads into a separate map, so a failure partway leaves the cache as it was.
    if (ReadAll(db_, values) != SQLITE_DONE) return false;
    cache_ = std::move(values);
    return true;
}

}  // namespace engine
