/*
 * Exercises the preference store and its data-directory lookup against real files in temporary
 * directories. Most tests follow one path: open a store, write through it, let it close, then open
 * a second store on the same file, so that what is checked comes from disk and not from memory.
 * Other tests damage the file, alter it through plain SQLite, or take away permissions or space
 * before opening it. Work that changes process-wide state or has to be killed runs in forked
 * children, which report back through pipes and exit codes. The fixture gives each of its tests a
 * fresh directory and a log capture, because the number of warnings and errors is part of what is
 * checked.
 */
#include "platform/prefs.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/log.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Serves as both user and group id when a root test process drops its rights, and as the owner of
// the directories that process must then write to.
constexpr uid_t kNobody = 65534;

std::string TestRoot() {
#ifdef PR_TEST_BINARY_DIR
    return PR_TEST_BINARY_DIR;
#else
    return "/tmp";
#endif
}

// Owns one uniquely named directory for its lifetime. It cannot be copied, since two owners would
// each delete the same tree.
class ScratchDir {
  public:
    ScratchDir() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and is the real path only after the call.
        std::string pattern = TestRoot() + "/prefs-XXXXXX";
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ec;
        // An ordinary user cannot remove entries from a directory without write permission, so the
        // owner's rights are added back first, on the top directory only. The error_code overloads
        // keep the destructor from throwing.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// A file that is missing or cannot be opened reads as an empty string with no failure raised. The
// unwritable-directory test relies on this to compare "no file" before and after.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // bytes are in the file before the caller opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The game's log lines at warn and above while a test runs.
class LogCapture {
  public:
    // The ring keeps the latest 64 messages and drops older ones, so counts stop growing once it
    // is full.
    LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64)) {
        Log().sinks().push_back(sink_);
    }
    ~LogCapture() {
        auto& sinks = Log().sinks();
        // Removes by pointer, so a capture nested inside another one takes out its own sink and
        // leaves the outer one attached.
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    // Counts messages of exactly this level since construction, not that level and above. Tests
    // that expect new messages therefore note the count first and compare against it.
    int Count(spdlog::level::level_enum level) const {
        int n = 0;
        for (const auto& msg : sink_->last_raw()) n += msg.level == level;
        return n;
    }

  private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// Runs `body` in a forked child, as an unprivileged user when asked and we are root (root
// ignores file permissions). Returns the child's complaints; empty when all its checks held.
std::string RunInChild(const std::function<std::string()>& body, bool unprivileged) {
    int fds[2];
    if (pipe(fds) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        // From here on the child must leave through _exit. Returning or calling exit would run
        // cleanup on its copy of the parent's objects, and a copied ScratchDir would delete the
        // directory the parent still uses.
        close(fds[0]);
        std::string report;
        // The group has to go first: once the user id is no longer root, the process may not
        // change its group. If either call fails, the body is skipped, because as root its
        // permission checks would mean nothing.
        if (unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
            report = "cannot drop root";
        }
        if (report.empty()) report = body();
        if (write(fds[1], report.data(), report.size()) < 0) _exit(3);
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or the read loop below would never see
    // end of file after the child exits.
    close(fds[1]);
    std::string report;
    char buffer[512];
    // The pipe is drained before waitpid. In the other order, a report larger than the pipe's
    // buffer would block the child in write while the parent waits for it to exit.
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child that crashed may have written nothing, so its exit status is added to the report; an
    // empty report then really means success.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) report += "child did not exit cleanly";
    return report;
}

// Child-side checks, reported as text.
struct Checks {
    std::string failures;
    void operator()(bool ok, const std::string& what) {
        if (!ok) failures += what + "\n";
    }
};

class PrefsTest : public ::testing::Test {
  protected:
    // Nested, so Open has to create the directories.
    std::string DbPath() const { return dir_.path() + "/share/passenger-rail/prefs.db"; }

    ScratchDir dir_;
    LogCapture log_;
};

// Holds both kinds of quote and a statement end, so it would break an SQL statement it was pasted
// into and survives only if handled as data.
const std::string kQuoteKey = "it's \"quoted\"'); DROP TABLE prefs;--";
// Mixes ASCII with UTF-8 sequences of two, three and four bytes.
const std::string kUnicodeKey = "Fahrplan \xC3\xBC \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x9A\x82";
// The length is given because a plain literal would stop at the NUL: 6 bytes, the NUL and 5 more
// make 12.
const std::string kNulKey = std::string("before\0after", 12);

TEST_F(PrefsTest, EveryTypeSurvivesReopen) {
    struct IntCase {
        std::string key;
        int value;
    };
    struct FloatCase {
        std::string key;
        float value;
    };
    struct StringCase {
        std::string key;
        std::string value;
    };
    // The limits of int and an empty key are included as edge cases. No stored value equals the 99
    // used as the default below, so a lost key cannot pass for a stored one.
    const std::vector<IntCase> ints = {{"level", 12},
                                       {"min", std::numeric_limits<int>::min()},
                                       {"max", std::numeric_limits<int>::max()},
                                       {kQuoteKey, -1},
                                       {"", 5}};
    const std::vector<FloatCase> floats = {{"volume", 0.1f},
                                           {"tiny", -3.5e-20f},
                                           {"far", std::numeric_limits<float>::infinity()},
                                           {kUnicodeKey, 2.75f}};
    const std::vector<StringCase> strings = {
        {"name", "Driver"},
        {"empty", ""},
        {"quotes", "it's \"fine\" ' OR 1=1; --"},
        {"unicode", "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \xF0\x9F\x9A\x86"},
        {"numeric text", "42"},
        {kNulKey, std::string("a\0b", 3)}};

    {
        // This store lives in its own scope so that it is closed before the next one opens; the
        // values checked afterwards come from the file.
        PreferenceStore store;
        ASSERT_TRUE(store.Open(DbPath()));
        EXPECT_TRUE(store.persistent());
        EXPECT_EQ(store.path(), DbPath());
        for (const auto& c : ints) EXPECT_TRUE(store.SetInt(c.key, c.value)) << c.key;
        for (const auto& c : floats) EXPECT_TRUE(store.SetFloat(c.key, c.value)) << c.key;
        for (const auto& c : strings) EXPECT_TRUE(store.SetString(c.key, c.value)) << c.key;
        store.Save();
    }
    PreferenceStore store;
    ASSERT_TRUE(store.Open(DbPath()));
    EXPECT_TRUE(store.movedAsidePath().empty());
    for (const auto& c : ints) EXPECT_EQ(store.GetInt(c.key, 99), c.value) << c.key;
    // Floats are compared exactly, so storing and reading back must not change the value at all,
    // including a tiny negative one and infinity.
    for (const auto& c : floats) EXPECT_EQ(store.GetFloat(c.key, 99.0f), c.value) << c.key;
    for (const auto& c : strings) EXPECT_EQ(store.GetString(c.key, "?"), c.value) << c.key;
    EXPECT_FALSE(store.HasKey("before"));  // the NUL key is not cut short
    // Each value is read with the type it was written with, so no conversion warning may appear
    // either.
    EXPECT_EQ(log_.Count(spdlog::level::warn) + log_.Count(spdlog::level::err), 0);
}

// Runs SQL on a store file as another program would, outside the store.
void RawSql(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // ASSERT returns from this helper only; the calling test carries on after a failed open.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
        << (error ? error : "");
    // SQLite allocates the message, so SQLite has to free it; freeing null does nothing.
    sqlite3_free(error);
    sqlite3_close(db);
}

// A number kept in another form (another program, an older game) is still that number; text
// that is no number, and whole-number reads of fractions, give the default.
TEST_F(PrefsTest, NumbersStoredInAnotherFormReadAsTheirValue) {
    constexpr int kMax = std::numeric_limits<int>::max();
    constexpr int kMin = std::numeric_limits<int>::min();
    struct Case {
        const char* sqlValue;
        int asInt;  // -1: the default
        float asFloat;
        const char* asString;  // nullptr: the default
    };
    // Whole numbers outside the range of int stop at its limits: 1000000000000 reads as
    // 2147483647. Likewise 1e300 reads as the largest float, not infinity. Values without SQL
    // quotes are stored as numbers, and reading those as a string gives the default.
    const std::vector<Case> cases = {
        {"500", 500, 500.0f, nullptr},
        {"'500'", 500, 500.0f, "500"},
        {"' 500 '", 500, 500.0f, " 500 "},
        {"500.0", 500, 500.0f, nullptr},
        {"'500.0'", 500, 500.0f, "500.0"},
        {"'5e2'", 500, 500.0f, "5e2"},
        {"1.5", -1, 1.5f, nullptr},
        {"'abc'", -1, -1.0f, "abc"},
        {"'0x10'", -1, -1.0f, "0x10"},
        {"'inf'", -1, -1.0f, "inf"},
        {"''", -1, -1.0f, ""},
        {"1000000000000", kMax, 1e12f, nullptr},
        {"-1000000000000", kMin, -1e12f, nullptr},
        {"1e300", kMax, std::numeric_limits<float>::max(), nullptr},
        {"'99999999999999999999'", kMax, 1e20f, "99999999999999999999"},
    };
    {
        // Opening and closing an empty store creates the prefs table that the raw inserts below
        // need.
        PreferenceStore store;
        ASSERT_TRUE(store.Open(DbPath()));
    }
    std::string sql = "BEGIN;";
    for (size_t i = 0; i < cases.size(); ++i)
        sql +=
            "INSERT INTO prefs VALUES ('k" + std::to_string(i) + "', " + cases[i].sqlValue + ");";
    RawSql(DbPath(), sql + "COMMIT;");

    PreferenceStore store;
    ASSERT_TRUE(store.Open(DbPath()));
    // The count is taken after Open, so the comparison below covers the reads alone.
    const int warningsBefore = log_.Count(spdlog::level::warn);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string key = "k" + std::to_string(i);
        SCOPED_TRACE(c.sqlValue);
        EXPECT_EQ(store.GetInt(key, -1), c.asInt);
        EXPECT_FLOAT_EQ(store.GetFloat(key, -1.0f), c.asFloat);
        EXPECT_EQ(store.GetString(key, "default"), c.asString ? c.asString : "default");
    }
    EXPECT_GT(log_.Count(spdlog::level::warn), warningsBefore) << "a converted read is logged";
    EXPECT_EQ(store.GetInt("missing", 8), 8);
    // NaN is refused outright: the call returns false and the key does not appear even in memory.
    // Infinity, by contrast, is stored by the reopen test above.
    EXPECT_FALSE(store.SetFloat("nan", std::nanf("")));
    EXPECT_FALSE(store.HasKey("nan"));

    // The wallet that was kept as text pays onto its value, and is an integer from then on.
    ASSERT_TRUE(store.AddInt("k1", 250, 0, kMax));
    EXPECT_EQ(store.GetInt("k1"), 750);
    PreferenceStore reopened;
    ASSERT_TRUE(reopened.Open(DbPath()));
    EXPECT_EQ(reopened.GetInt("k1"), 750);
    EXPECT_EQ(reopened.GetString("k1", "int now"), "int now");
}

// A newer game's progress is not ours to judge: it stays as it is and nothing is saved.
TEST_F(PrefsTest, NewerFormatIsLeftUntouchedAndNothingIsSaved) {
    {
        PreferenceStore store;
        ASSERT_TRUE(store.Open(DbPath()));
        ASSERT_TRUE(store.SetInt("sTotalCoinsAvaliable", 900));
    }
    RawSql(DbPath(), "PRAGMA user_version = 2;");
    // Read after the version change, so the later comparison shows whether opening and writing
    // through the store altered a single byte.
    const std::string before = ReadFile(DbPath());
    const int errorsBefore = log_.Count(spdlog::level::err);
    {
        PreferenceStore store;
        EXPECT_FALSE(store.Open(DbPath()));
        EXPECT_TRUE(store.newerFormat());
        EXPECT_FALSE(store.persistent());
        EXPECT_TRUE(store.movedAsidePath().empty());
        EXPECT_GT(log_.Count(spdlog::level::err), errorsBefore) << "the player is told";
        EXPECT_FALSE(store.SetInt("sTotalCoinsAvaliable", 100));
        EXPECT_FALSE(store.AddInt("sTotalCoinsAvaliable", 100, 0, 1000));
        // The 900 in the file is not taken over. SetInt puts 100 in memory although it returns
        // false, and AddInt then adds 100 to that.
        EXPECT_EQ(store.GetInt("sTotalCoinsAvaliable"), 200) << "the session still counts";
    }
    EXPECT_EQ(ReadFile(DbPath()), before);
    int files = 0;
    // Refusing a newer file must not be treated as damage, so no renamed copy may appear beside
    // it.
    for (const auto& entry : fs::directory_iterator(fs::path(DbPath()).parent_path()))
        files += entry.path().filename().string().find(".damaged-") != std::string::npos;
    EXPECT_EQ(files, 0);
}

// Several values change together or not at all, and reads inside see the file as it is now,
// not as it was when this copy of the game started.
TEST_F(PrefsTest, UpdateIsOneTransactionOnTheFileAsItIsNow) {
    // Two stores in one process stand for two running copies of the game: they share the file, but
    // each has its own memory, loaded while the wallet was still unset.
    PreferenceStore mine, theirs;
    ASSERT_TRUE(mine.Open(DbPath()));
    ASSERT_TRUE(theirs.Open(DbPath()));
    ASSERT_TRUE(mine.SetInt("wallet", 100));
    ASSERT_TRUE(theirs.AddInt("wallet", 500, 0, 1 << 30));
    EXPECT_EQ(theirs.GetInt("wallet"), 600) << "read inside the transaction, not from start-up";
    EXPECT_EQ(mine.GetInt("wallet"), 100) << "a plain read is the memory copy";
    ASSERT_TRUE(mine.Update([](PreferenceStore::Transaction& tx) {
        // The transaction reads 600 from the file, not the 100 this store remembers, so the result
        // is 550 and the other store's 500 is not lost.
        tx.SetInt("wallet", tx.GetInt("wallet") - 50);
        tx.SetString("TRAINS", "1#1");
        tx.DeleteKey("gone");
        EXPECT_EQ(tx.GetInt("wallet"), 550) << "reads see the writes made so far";
    }));
    EXPECT_EQ(mine.GetInt("wallet"), 550);
    EXPECT_EQ(mine.GetString("TRAINS"), "1#1");

    // An abandoned change writes nothing.
    EXPECT_FALSE(mine.Update([](PreferenceStore::Transaction& tx) {
        tx.SetInt("wallet", 0);
        tx.Abandon();
    }));
    // The sum stops at its bounds.
    EXPECT_TRUE(mine.AddInt("wallet", -10000, 0, 1000));
    EXPECT_EQ(mine.GetInt("wallet"), 0);
    // The amount is wider than int. Cut to 32 bits, 2^40 would be 0 and the wallet would stay at
    // 0; added in full it stops at 1000.
    EXPECT_TRUE(mine.AddInt("wallet", 1LL << 40, 0, 1000));
    EXPECT_EQ(mine.GetInt("wallet"), 1000);
    PreferenceStore reopened;
    ASSERT_TRUE(reopened.Open(DbPath()));
    EXPECT_EQ(reopened.GetInt("wallet"), 1000);
    EXPECT_EQ(reopened.GetString("TRAINS"), "1#1");
}

TEST_F(PrefsTest, DeletesAreDurable) {
    {
        PreferenceStore store;
        ASSERT_TRUE(store.Open(DbPath()));
        for (const char* key : {"a", "b", "c"}) ASSERT_TRUE(store.SetInt(key, 1));
        ASSERT_TRUE(store.SetString(kQuoteKey, "x"));
        EXPECT_TRUE(store.DeleteKey("b"));
        EXPECT_TRUE(store.DeleteKey(kQuoteKey));
        // Deleting a key that does not exist counts as success, since the wanted state already
        // holds.
        EXPECT_TRUE(store.DeleteKey("never set"));
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_TRUE(store.HasKey("a"));
    }
    {
        PreferenceStore store;
        ASSERT_TRUE(store.Open(DbPath()));
        EXPECT_TRUE(store.HasKey("a"));
        EXPECT_FALSE(store.HasKey("b"));
        EXPECT_TRUE(store.HasKey("c"));
        EXPECT_FALSE(store.HasKey(kQuoteKey));
        EXPECT_TRUE(store.DeleteAll());
        EXPECT_FALSE(store.HasKey("a"));
        // Written after DeleteAll to show that the store remains usable and that the clearing does
        // not swallow later writes.
        EXPECT_TRUE(store.SetInt("after", 2));
    }
    PreferenceStore store;
    ASSERT_TRUE(store.Open(DbPath()));
    EXPECT_FALSE(store.HasKey("a"));
    EXPECT_FALSE(store.HasKey("c"));
    EXPECT_EQ(store.GetInt("after"), 2);
}

// A store with enough data to span several pages.
std::string MakeRealDatabase(const std::string& path) {
    {
        PreferenceStore store;
        EXPECT_TRUE(store.Open(path));
        for (int i = 0; i < 300; ++i) {
            store.SetString("route " + std::to_string(i), std::string(100, 'a' + i % 26));
        }
    }
    return ReadFile(path);
}

// The same seed gives the same bytes on each run, so a failure can be repeated.
std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    return bytes;
}

TEST_F(PrefsTest, DamagedFileIsMovedAsideAndTheGameStartsOnDefaults) {
    ScratchDir source;
    const std::string real = MakeRealDatabase(source.path() + "/real.db");
    // The overwritten-page case needs this size: it writes 3000 bytes from offset 2 * 4096 + 50 =
    // 8242, which must lie inside the file and past its first two pages.
    ASSERT_GT(real.size(), 8u * 4096);

    struct Case {
        const char* name;
        std::function<std::string()> bytes;
    };
    const std::vector<Case> cases = {
        {"random bytes", [] { return RandomBytes(8192, 1); }},
        {"a few bytes", [] { return std::string("prefs\n"); }},
        {"corrupted header",
         [&] {
             std::string b = real;
             // The first 16 bytes are the signature by which SQLite recognises a database.
             std::fill_n(b.begin(), 16, 'X');
             return b;
         }},
        {"truncated", [&] { return real.substr(0, real.size() / 2 + 100); }},
        {"overwritten page",
         [&] {
             std::string b = real;
             const std::string noise = RandomBytes(3000, 2);
             std::copy(noise.begin(), noise.end(), b.begin() + 2 * 4096 + 50);
             return b;
         }},
        {"negative schema version",
         [&] {
             std::string b = real;
             // Setting the highest byte to 0xff sets the sign bit. A negative version is handled
             // as damage, whereas a version that is too high leaves the file where it is.
             b[60] = static_cast<char>(0xff);  // user_version, big-endian at offset 60
             return b;
         }},
        {"other table layout",
         [&] {
             // Same length, so the file stays valid SQLite with a column we do not know.
             std::string b = real;
             const size_t at = b.find("value ANY");
             // ASSERT cannot be used in a lambda that returns a string, so the check is repeated
             // as an if; replace would throw when given npos.
             EXPECT_NE(at, std::string::npos);
             if (at != std::string::npos) b.replace(at, 5, "score");
             return b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own directory, because the count at the end expects exactly one
        // damaged file in it.
        ScratchDir dir;
        const std::string path = dir.path() + "/prefs.db";
        const std::string original = c.bytes();
        WriteFile(path, original);
        const int warningsBefore = log_.Count(spdlog::level::warn);
        {
            PreferenceStore store;
            // Open still succeeds, as the store now works on a fresh file. The old one must lie in
            // the same directory with its bytes unchanged, so nothing of the player's data is
            // destroyed.
            ASSERT_TRUE(store.Open(path));
            const std::string aside = store.movedAsidePath();
            ASSERT_FALSE(aside.empty());
            EXPECT_EQ(fs::path(aside).parent_path(), fs::path(path).parent_path());
            EXPECT_EQ(ReadFile(aside), original);
            EXPECT_GT(log_.Count(spdlog::level::warn), warningsBefore);
            EXPECT_FALSE(store.HasKey("route 1"));
            EXPECT_EQ(store.GetInt("level", 1), 1);
            EXPECT_TRUE(store.SetInt("level", 4));
        }
        // The second Open proves that the replacement is a sound database: nothing is moved aside
        // again and the new value is there.
        PreferenceStore store;
        ASSERT_TRUE(store.Open(path));
        EXPECT_TRUE(store.movedAsidePath().empty());
        EXPECT_EQ(store.GetInt("level"), 4);
        int damagedFiles = 0;  // its -wal and -shm travel along
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            damagedFiles += name.find(".damaged-") != std::string::npos &&
                            !name.ends_with("-wal") && !name.ends_with("-shm");
        }
        EXPECT_EQ(damagedFiles, 1);
    }
}

// A leftover WAL belongs to the old file: it moves aside with it rather than being replayed
// into, or deleted by, the fresh one.
TEST_F(PrefsTest, LeftoverWalTravelsWithTheDamagedFile) {
    ScratchDir source;
    const std::string live = source.path() + "/live.db";
    // The store is closed when this returns, so the update below is the one thing the new WAL
    // holds.
    MakeRealDatabase(live);
    std::string wal;
    {
        // Only a later update is in the WAL; the rest of the pages are in the main file.
        PreferenceStore store;
        ASSERT_TRUE(store.Open(live));
        ASSERT_TRUE(store.SetString("route 1", "changed"));
        wal = ReadFile(live + "-wal");  // copied while open, before the checkpoint at close
    }
    ASSERT_FALSE(wal.empty());

    struct Case {
        const char* name;
        std::optional<std::string> database;  // none: the WAL is alone
    };
    for (const Case& c : {Case{"beside a damaged file", RandomBytes(4096, 3)},
                          Case{"without its database", std::nullopt}}) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string path = dir.path() + "/prefs.db";
        if (c.database) WriteFile(path, *c.database);
        WriteFile(path + "-wal", wal);

        PreferenceStore store;
        ASSERT_TRUE(store.Open(path));
        const std::string aside = store.movedAsidePath();
        ASSERT_FALSE(aside.empty());
        // The moved WAL is named after the moved database with "-wal" added. The reported path has
        // this form even when there was no database, in which case no file exists at that path
        // itself.
        EXPECT_EQ(ReadFile(aside + "-wal"), wal);
        EXPECT_EQ(fs::exists(aside), c.database.has_value());
        if (c.database) {
            EXPECT_EQ(ReadFile(aside), *c.database);
        }
        // Had the WAL been replayed into the new database, its pages could have brought this key
        // back.
        EXPECT_FALSE(store.HasKey("route 1"));
        EXPECT_TRUE(store.SetInt("level", 1));
    }
}

TEST_F(PrefsTest, UnwritablePlaceKeepsValuesForTheSessionAndWritesFail) {
    using fs::perms;
    struct Case {
        const char* name;
        std::optional<perms> fileMode;  // none: no file yet
        perms dirMode;
    };
    const perms rx = perms::owner_read | perms::owner_exec;
    const perms rwx = perms::owner_all;
    const perms r = perms::owner_read;
    const perms rw = perms::owner_read | perms::owner_write;
    const std::vector<Case> cases = {
        {"read-only directory, no file", std::nullopt, rx},
        {"read-only file in read-only directory", r, rx},
        {"writable file in read-only directory", rw, rx},
        {"read-only file", r, rwx},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        if (geteuid() == 0) {
            // The directory was created by root, but the child runs as another user and must be
            // able to create its data directory inside it.
            ASSERT_EQ(chown(dir.path().c_str(), kNobody, kNobody), 0);
        }
        const std::string report = RunInChild(
            [&] {
                Checks check;
                const std::string data = dir.path() + "/data";
                const std::string path = data + "/prefs.db";
                fs::create_directories(data);
                if (c.fileMode) {
                    PreferenceStore store;
                    check(store.Open(path) && store.SetInt("level", 3), "seeding the file");
                    // The seeding store is closed before the mode changes, so its last writes to
                    // the file and directory are still permitted.
                    store.Close();
                    fs::permissions(path, *c.fileMode);
                }
                const std::string before = ReadFile(path);
                fs::permissions(data, c.dirMode);
                // 3 is the seeded value; -1 is the default that the read below falls back on when
                // there is no file.
                const int expected = c.fileMode ? 3 : -1;
                {
                    // A capture made here starts empty, while the fixture's copy in this child
                    // still holds messages from seeding. Open and four changes fail below, yet one
                    // error is expected: the problem is logged once, not for each write.
                    LogCapture log;
                    PreferenceStore store;
                    check(!store.Open(path) && !store.persistent(), "Open reports memory only");
                    check(store.GetInt("level", -1) == expected, "values in the file are read");
                    check(!store.SetInt("level", 9), "SetInt returns false");
                    check(store.GetInt("level") == 9, "the session keeps the value");
                    check(!store.SetString("name", "x") && !store.DeleteKey("name"),
                          "SetString/DeleteKey return false");
                    check(!store.DeleteAll(), "DeleteAll returns false");
                    check(log.Count(spdlog::level::err) == 1, "exactly one error logged");
                    check(log.Count(spdlog::level::warn) == 0, "no warning about damage");
                }
                // Permissions are given back first, because the last part must open the same file
                // for writing and the directory must be removable afterwards.
                fs::permissions(data, rwx);
                if (c.fileMode) fs::permissions(path, rw);
                check(ReadFile(path) == before, "the file is untouched");
                PreferenceStore store;
                check(store.Open(path) && store.movedAsidePath().empty(), "reopens writable");
                // The session's 9 must be gone: it lived in memory only.
                check(store.GetInt("level", -1) == expected, "the file kept its value");
                return check.failures;
            },
            true);
        EXPECT_EQ(report, "") << c.name;
    }
}

// A file size limit stands in for a full disk: writes past it fail the way a full disk does.
TEST_F(PrefsTest, FailedWriteLeavesMemoryMatchingTheFile) {
    // A write that fails on a store opened normally is taken back in memory too. This differs from
    // a store that could not be opened for writing, where the session keeps the new value.
    const std::string path = DbPath();
    const std::string report = RunInChild(
        [&] {
            Checks check;
            // Exceeding the limit raises SIGXFSZ, which ends the process by default. With the
            // signal ignored, the write call fails with an error that the store can handle.
            signal(SIGXFSZ, SIG_IGN);
            PreferenceStore store;
            check(store.Open(path), "open");
            check(store.SetString("profile", "small"), "first write");
            // The limit is 256 KiB and the value below 1 MiB, so it cannot fit. It is set in a
            // child because an ordinary process cannot raise a hard limit again, and later tests
            // would inherit it.
            const rlimit limit{256 * 1024, 256 * 1024};
            check(setrlimit(RLIMIT_FSIZE, &limit) == 0, "setrlimit");
            const std::string huge(1 << 20, 'x');
            check(!store.SetString("profile", huge), "oversized overwrite fails");
            check(store.GetString("profile") == "small", "the old value stays in memory");
            check(!store.SetString("replay", huge), "oversized new key fails");
            check(!store.HasKey("replay"), "the failed key is not in memory");
            check(store.SetInt("volume", 3), "a small write still works afterwards");
            return check.failures;
        },
        false);
    EXPECT_EQ(report, "");
    PreferenceStore store;
    ASSERT_TRUE(store.Open(path));
    EXPECT_TRUE(store.movedAsidePath().empty());
    EXPECT_EQ(store.GetString("profile"), "small");
    EXPECT_FALSE(store.HasKey("replay"));
    EXPECT_EQ(store.GetInt("volume"), 3);
}

// Write number n of the crash burst. Every fourth write overwrites one key, so only the newest
// of those may survive.
bool BurstWrite(PreferenceStore& store, int n) {
    const std::string id = std::to_string(n);
    switch (n % 4) {
        case 0:
            return store.SetInt("k" + id, n);
        case 1:
            return store.SetString("s" + id, "value '" + id + "' \xC3\xBC");
        case 2:
            return store.SetFloat("f" + id, n * 0.5f);
        default:
            return store.SetInt("progress", n);
    }
}

// The default of -1 cannot match, as n is never negative. For the "progress" key this holds only
// while n is the newest such write.
bool BurstWriteLanded(const PreferenceStore& store, int n) {
    const std::string id = std::to_string(n);
    switch (n % 4) {
        case 0:
            return store.GetInt("k" + id, -1) == n;
        case 1:
            return store.GetString("s" + id) == "value '" + id + "' \xC3\xBC";
        case 2:
            return store.GetFloat("f" + id, -1.0f) == n * 0.5f;
        default:
            return store.GetInt("progress", -1) == n;
    }
}

TEST(PrefsCrashTest, KillAtAnyMomentKeepsEveryFinishedWrite) {
    constexpr int kRuns = 40;
    std::mt19937 rng(7321);
    std::uniform_int_distribution<int> delayUs(0, 80000);
    int runsWithWrites = 0;
    for (int run = 0; run < kRuns; ++run) {
        ScratchDir dir;
        const std::string path = dir.path() + "/prefs.db";
        const bool existing = run % 2 == 1;  // odd runs start on a file that already has data
        if (existing) {
            PreferenceStore store;
            ASSERT_TRUE(store.Open(path) && store.SetInt("before", 1));
        }
        // Runs 0 to 2 wait 0, 500 and 1000 microseconds from the fork; later runs wait up to 80
        // milliseconds.
        const int delay = run < 3 ? run * 500 : delayUs(rng);  // the first few hit Open
        SCOPED_TRACE("run " + std::to_string(run) + ", kill after " + std::to_string(delay) +
                     " us");

        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            PreferenceStore store;
            if (!store.Open(path)) _exit(2);
            // -1 marks the store as open and cannot be confused with a write number. The parent
            // filters it out when it collects the reports.
            const int ready = -1;
            if (write(fds[1], &ready, sizeof ready) != sizeof ready) _exit(4);
            for (int n = 0;; ++n) {
                // The number is sent only after the write has returned true, so each number in the
                // pipe stands for a change that must survive the kill.
                if (!BurstWrite(store, n)) _exit(3);
                if (write(fds[1], &n, sizeof n) != sizeof n) _exit(4);
            }
        }
        close(fds[1]);
        // After the first few runs the clock starts once the store is open, so the kills land
        // in the burst of writes however slow the machine is.
        std::vector<int> reported;
        if (run >= 3) {
            int ready = 0;
            ASSERT_EQ(read(fds[0], &ready, sizeof ready), static_cast<ssize_t>(sizeof ready));
        }
        usleep(delay);
        // SIGKILL cannot be caught, so the child's store gets no chance to close or tidy its
        // files.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child that ended by itself failed before the kill: code 2 is Open, 3 a write to the
        // store, 4 a write to the pipe.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
        // What the child wrote stays in the pipe after its death. The loop ends at end of file,
        // because the parent has closed its own write end.
        for (int n; read(fds[0], &n, sizeof n) == sizeof n;)
            if (n >= 0) reported.push_back(n);
        close(fds[0]);

        PreferenceStore store;
        ASSERT_TRUE(store.Open(path));
        EXPECT_TRUE(store.movedAsidePath().empty());
        if (existing) {
            EXPECT_EQ(store.GetInt("before"), 1);
        }
        const int last = reported.empty() ? -1 : reported.back();
        int lastProgress = -1;
        for (int n : reported) {
            if (n % 4 == 3) {
                lastProgress = n;
            } else {
                EXPECT_TRUE(BurstWriteLanded(store, n)) << "write " << n;
            }
        }
        // The write after the last report may have finished unreported; none later started.
        const int next = last + 1;
        const int progress = store.GetInt("progress", -1);
        // If 6 was the last report, the next write is 7, so "progress" may be 3 or 7. If 7 was the
        // last, it must be 7, since write 8 uses another key.
        EXPECT_TRUE(progress == lastProgress || (next % 4 == 3 && progress == next))
            << "progress " << progress << ", last reported " << lastProgress;
        // With 6 as the last report this checks 8, 9 and 10; 11 would go to "progress", which is
        // already covered above.
        for (int n = next + 1; n <= next + 4; ++n) {
            if (n % 4 != 3) {
                EXPECT_FALSE(BurstWriteLanded(store, n)) << "write " << n;
            }
        }
        runsWithWrites += !reported.empty();
    }
    EXPECT_GT(runsWithWrites, kRuns / 2);  // the kills spread over the burst, not only Open
}

// Copies of the game started together on one fresh folder: every one of them saves (none
// trips over another creating the table or holding the lock) and no payment is lost.
TEST(PrefsParallelTest, CopiesOnOneFolderAllSaveAndLoseNoCoins) {
    constexpr int kRounds = 20;
    constexpr int kCopies = 8;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ScratchDir dir;
        const std::string path = dir.path() + "/data/prefs.db";
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kCopies; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                // Each child must close its inherited write end, or the gate would never reach end
                // of file and all copies would wait forever.
                close(gate[1]);
                char c;
                if (read(gate[0], &c, 1) < 0) _exit(5);  // returns 0 once the parent lets go
                PreferenceStore store;
                if (!store.Open(path)) _exit(2);
                const int wallet = store.GetInt("sTotalCoinsAvaliable");
                // All copies add to the same key, and the upper bound is far above the 4000 they
                // reach together, so clamping cannot hide a lost payment.
                if (!store.AddInt("sTotalCoinsAvaliable", 500, 0, 1 << 30)) _exit(3);
                // What a copy read at start-up is stale by now; paying from it would lose coins.
                if (store.GetInt("sTotalCoinsAvaliable") < wallet + 500) _exit(4);
                _exit(0);
            }
            children.push_back(pid);
        }
        close(gate[0]);
        // Closing the last write end releases all waiting children at once, which makes them
        // compete to create the directory, the file and the table.
        close(gate[1]);
        int saved = 0;
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "a copy exited with " << WEXITSTATUS(status);
            saved += WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        EXPECT_EQ(saved, kCopies);
        PreferenceStore store;
        ASSERT_TRUE(store.Open(path));
        EXPECT_TRUE(store.movedAsidePath().empty());
        // 8 copies paying 500 each must give 4000; two copies adding to the same old value would
        // leave less.
        EXPECT_EQ(store.GetInt("sTotalCoinsAvaliable"), kCopies * 500);
    }
}

TEST(PrefsDataDirTest, FollowsXdgThenHome) {
    struct Case {
        const char* xdg;  // nullptr: unset
        const char* home;
        std::string expected;
    };
    // An empty or relative XDG_DATA_HOME is treated like an unset one and HOME is used instead.
    // With neither set, the result is relative to the working directory.
    const std::vector<Case> cases = {
        {"/xdg", "/home/p", "/xdg/passenger-rail"},
        {nullptr, "/home/p", "/home/p/.local/share/passenger-rail"},
        {"", "/home/p", "/home/p/.local/share/passenger-rail"},
        {"relative/share", "/home/p", "/home/p/.local/share/passenger-rail"},
        {nullptr, nullptr, "./data"},
    };
    // Returns a copy, because the pointer from getenv may become invalid once the variable is
    // changed. An unset variable stays distinct from an empty one.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    // Also used to set up each case, since no value means the variable is removed.
    const auto restore = [](const char* name, const std::optional<std::string>& value) {
        value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    };
    const auto savedXdg = saved("XDG_DATA_HOME");
    const auto savedHome = saved("HOME");
    for (const Case& c : cases) {
        restore("XDG_DATA_HOME", c.xdg ? std::optional<std::string>(c.xdg) : std::nullopt);
        restore("HOME", c.home ? std::optional<std::string>(c.home) : std::nullopt);
        EXPECT_EQ(DefaultDataDir(), c.expected) << (c.xdg ? c.xdg : "(unset)");
    }
    // The environment belongs to the whole process, so it is put back for the tests that run
    // later. The loop uses EXPECT, so a failed case still reaches this point.
    restore("XDG_DATA_HOME", savedXdg);
    restore("HOME", savedHome);
    EXPECT_EQ(PrefsPath("/x/passenger-rail"), "/x/passenger-rail/prefs.db");
}

}  // namespace
}  // namespace engine
