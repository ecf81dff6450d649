/*
 * Runs the key-value preference store against real SQLite files in a temporary folder, covering
 * typed reads, the ways a save can happen, recovery from damage, locking and failed saves. Most
 * tests change a store or its file, open it again and check what was kept and what was logged.
 * Outside events come from a second SQLite connection, from raw byte edits, or from a forked child
 * that kills itself. Closing a store folds its write-ahead log into the main file, so code that
 * edits the file closes the store first, and code that wants a leftover log copies it while the
 * store is open or dies before closing.
 */
#include "platform/engine/system/system.h"

#include "platform/engine/core/core.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A missing file reads as "", because the failed stream yields no characters. Callers rely on that
// when they read a "-wal" file that may not exist.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces any earlier content. The temporary stream closes at the end of its statement, so the
// bytes are in the file before the caller opens it.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

/// Runs `sql` on the store file through a separate connection, as another program
/// would, and returns the first column of its first row ("" when there is none).
std::string run_sql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    std::string first;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // Only the first statement in `sql` is compiled, so callers make one call per statement.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) {
        // The text pointer is null for an SQL NULL and goes stale at the next step, so it is
        // checked and copied before the remaining rows are stepped through.
        if (const unsigned char* text = sqlite3_column_text(statement, 0)) first = reinterpret_cast<const char*>(text);
        while (rc == SQLITE_ROW) rc = sqlite3_step(statement);
    }
    EXPECT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return first;
}

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so it needs a writable buffer; afterwards
        // `pattern` holds the real folder.
        std::string pattern = (fs::temp_directory_path() / "prefs_test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        path_ = (dir_ / "save" / "prefs.db").string();  // "save" does not exist yet: open() must create it.
        log_.add_sink(capture_);
    }
    // Stores are locals of the test bodies, so their destructors have saved and closed before the
    // folder is removed.
    void TearDown() override { fs::remove_all(dir_); }

    // True when a single line has the level, the prefix and all the parts, in any order. Parts
    // spread over two lines do not count.
    [[nodiscard]] bool logged(LogLevel level, const std::vector<std::string>& parts) const {
        for (const LogLine& line : capture_->lines()) {
            if (line.level != level || !line.text.starts_with("PREFS: ")) continue;
            bool all = true;
            for (const std::string& part : parts) all = all && line.text.find(part) != std::string::npos;
            if (all) return true;
        }
        return false;
    }

    /// The moved-aside database files, without their -wal/-shm companions.
    [[nodiscard]] std::vector<fs::path> moved_aside_files() const {
        // The folder must exist, or the iterator throws, so call this after the store has been
        // created. Directory order is unspecified, hence the sort.
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
            const std::string name = entry.path().string();
            if (name.starts_with(path_ + ".corrupt-") && !name.ends_with("-wal") && !name.ends_with("-shm"))
                found.push_back(entry.path());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir_;
    std::string path_;
    Log log_;
    // Held here as well as handed to the log, so that tests can read the captured lines.
    std::shared_ptr<CaptureSink> capture_ = std::make_shared<CaptureSink>();
};

TEST_F(PrefsTest, ReadsFallBackWhenTheKeyIsMissingOrHoldsAnotherType) {
    Prefs prefs(log_);
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);

    EXPECT_EQ(prefs.get_int("missing"), 0);
    EXPECT_EQ(prefs.get_float("missing"), 0.0f);
    EXPECT_EQ(prefs.get_string("missing"), "");
    EXPECT_EQ(prefs.get_int("missing", 7), 7);
    EXPECT_EQ(prefs.get_float("missing", 2.5f), 2.5f);
    EXPECT_EQ(prefs.get_string("missing", "raptor"), "raptor");
    EXPECT_FALSE(prefs.has_key("missing"));

    prefs.set_int("int", 3);
    prefs.set_float("float", 1.0f);  // Integral, so a converting read would return 1.
    // Digits on purpose: a read that parsed the text would return 12 below instead of the
    // fallback.
    prefs.set_string("string", "12");
    EXPECT_EQ(prefs.get_int("int", -1), 3);
    EXPECT_EQ(prefs.get_float("int", 9.5f), 9.5f);
    EXPECT_EQ(prefs.get_string("int", "fb"), "fb");
    EXPECT_EQ(prefs.get_int("float", -1), -1);
    EXPECT_EQ(prefs.get_string("float", "fb"), "fb");
    EXPECT_EQ(prefs.get_int("string", -1), -1);
    EXPECT_EQ(prefs.get_float("string", 9.5f), 9.5f);

    // Setting a key with another type replaces the old value, so a key has one type at a time.
    prefs.set_string("int", "now a string");
    EXPECT_EQ(prefs.get_int("int", -1), -1);
    EXPECT_EQ(prefs.get_string("int"), "now a string");
}

TEST_F(PrefsTest, ValuesSurviveAReopenWithTheirTypes) {
    // The `s` suffix keeps the length of the literal. Built from a plain char pointer, the string
    // would end at the embedded nul and the test would miss a store that cuts text there.
    const std::string odd_string = "T. rex \xF0\x9F\xA6\x96\0after nul"s;
    {
        Prefs prefs(log_);
        ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
        // The smallest 32-bit int, written as a subtraction because 2147483648 does not fit an int
        // literal.
        prefs.set_int("int", -2147483647 - 1);
        prefs.set_float("float", 0.1f);
        // A float with no fraction must still come back as a float, which is why reading it as an
        // int further down gives the fallback.
        prefs.set_float("whole", 1.0f);
        prefs.set_string("string", odd_string);
        prefs.set_string("empty", "");
        prefs.set_int("doomed", 5);
        ASSERT_TRUE(prefs.save());
        EXPECT_FALSE(prefs.has_unsaved());

        // The key is already on disk here, so the deletion must itself count as an unsaved change
        // and remove the stored row.
        prefs.delete_key("doomed");
        EXPECT_TRUE(prefs.has_unsaved());
        ASSERT_TRUE(prefs.save());
        prefs.set_int("unsaved", 8);  // Left for the destructor to save.
    }
    Prefs prefs(log_);
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    EXPECT_EQ(prefs.get_int("int"), -2147483647 - 1);
    EXPECT_EQ(prefs.get_float("float"), 0.1f);
    EXPECT_EQ(prefs.get_float("whole"), 1.0f);
    EXPECT_EQ(prefs.get_int("whole", -1), -1);
    EXPECT_EQ(prefs.get_string("string"), odd_string);
    // An empty string is a stored value, not a missing key, so the fallback must not be used.
    EXPECT_TRUE(prefs.has_key("empty"));
    EXPECT_EQ(prefs.get_string("empty", "fb"), "");
    EXPECT_FALSE(prefs.has_key("doomed"));
    EXPECT_EQ(prefs.get_int("unsaved"), 8);
    // Loading rows from the file must not mark them as changes.
    EXPECT_FALSE(prefs.has_unsaved());
}

TEST_F(PrefsTest, TickSavesFiveSecondsAfterItFirstSeesUnsavedWrites) {
    Prefs prefs(log_);
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    prefs.tick(0.0);  // Nothing pending: must not start the wait.

    prefs.set_int("score", 1);
    // The wait counts from the first tick that sees the change, not from the set: seen at 10.0, it
    // is still pending at 14.9 and saved at 15.0.
    prefs.tick(10.0);
    prefs.tick(14.9);
    EXPECT_TRUE(prefs.has_unsaved());
    prefs.tick(15.0);
    EXPECT_FALSE(prefs.has_unsaved());

    prefs.set_int("score", 2);  // The wait starts over after a save.
    prefs.tick(16.0);
    prefs.tick(20.9);
    EXPECT_TRUE(prefs.has_unsaved());
    prefs.tick(21.0);
    EXPECT_FALSE(prefs.has_unsaved());
}

// `after_writes` runs in the child once "score" and "name" are set; `saved` says whether those two
// should then be on disk.
struct KilledCase {
    const char* name;
    std::function<void(Prefs&)> after_writes;
    bool saved;
};

// GoogleTest finds this by argument lookup and prints the case name in failures instead of the raw
// bytes of the struct.
void PrintTo(const KilledCase& c, std::ostream* out) { *out << c.name; }

class PrefsKilledTest : public PrefsTest, public ::testing::WithParamInterface<KilledCase> {};

TEST_P(PrefsKilledTest, KeepsExactlyWhatWasSavedBeforeSigkill) {
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        Log log;
        Prefs prefs(log);
        // _exit skips destructors and exit handlers, so the child neither saves through ~Prefs nor
        // runs the parent's test cleanup. The codes show where it stopped: 1 for a failed save, 2
        // for a failed open, 3 for surviving the kill.
        if (prefs.open(path_) != OpenResult::Opened) _exit(2);
        prefs.set_int("score", 42);
        prefs.set_string("name", "rex");
        GetParam().after_writes(prefs);
        prefs.set_int("unsaved", 1);
        // SIGKILL cannot be caught, so no destructor runs and "unsaved" has no way to reach the
        // disk.
        kill(getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child exited with " << WEXITSTATUS(status);

    Prefs prefs(log_);
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    EXPECT_EQ(prefs.get_int("score"), GetParam().saved ? 42 : 0);
    EXPECT_EQ(prefs.get_string("name"), GetParam().saved ? "rex" : "");
    EXPECT_FALSE(prefs.has_key("unsaved"));
}

// The first tick at 100.0 starts the wait, so 105.0 saves and 104.9 falls 0.1 s short. The last
// lambda turns the case name into the test name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Saves, PrefsKilledTest,
    ::testing::Values(KilledCase{"ExplicitSave", [](Prefs& p) { if (!p.save()) _exit(1); }, true},
                      KilledCase{"TickAfterFiveSeconds", [](Prefs& p) { p.tick(100.0); p.tick(105.0); }, true},
                      KilledCase{"TickBeforeFiveSeconds", [](Prefs& p) { p.tick(100.0); p.tick(104.9); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

/// A closed store holding key0..key9 and i0..i9 as ints.
void write_store(const std::string& path) {
    // There is no save() here: the destructor writes the rows as it closes the store, which leaves
    // them in the main file for the byte edits that follow.
    Log log;
    Prefs prefs(log);
    ASSERT_EQ(prefs.open(path), OpenResult::Opened);
    for (int i = 0; i < 10; ++i) {
        prefs.set_int("key" + std::to_string(i), i);
        prefs.set_int("i" + std::to_string(i), i);
    }
}

/// Overwrites the first `from` in the file with `to` (as long), in place.
void replace_bytes(const std::string& path, const std::string& from, const std::string& to) {
    std::string bytes = read_file(path);
    const std::size_t at = bytes.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    // Equal lengths keep the later bytes at their offsets. SQLite finds pages and cells by offset,
    // so a shift would damage far more than the chosen text.
    bytes.replace(at, from.size(), to);
    write_file(path, bytes);
}

struct CorruptCase {
    const char* name;
    /// Leaves a damaged file at `path`.
    std::function<void(const std::string& path)> damage;
};

void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.name; }

class PrefsCorruptTest : public PrefsTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(PrefsCorruptTest, MovesTheFileAsideAndStartsEmpty) {
    GetParam().damage(path_);
    // An ASSERT that fails inside the damage function returns only from that function, so the test
    // has to stop itself here.
    if (HasFatalFailure()) return;
    // Copies are taken before open(), which moves the damaged files away and puts a new store at
    // the same path.
    const std::string damaged = read_file(path_);
    const bool had_wal = fs::exists(path_ + "-wal");
    const std::string damaged_wal = read_file(path_ + "-wal");

    Prefs prefs(log_);
    ASSERT_EQ(prefs.open(path_), OpenResult::Recovered);
    EXPECT_FALSE(prefs.has_key("key0"));

    const std::vector<fs::path> aside = moved_aside_files();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(read_file(aside[0]), damaged);
    if (had_wal) {
        // SQLite pairs a log with its database by file name, so the log must move along under the
        // matching name.
        EXPECT_EQ(read_file(aside[0].string() + "-wal"), damaged_wal);
    }
    // The trailing space matters: the moved-aside name begins with the same path, so without it
    // that name alone would satisfy the first part.
    EXPECT_TRUE(logged(LogLevel::Error, {path_ + " ", aside[0].string()}));

    // The replacement must be a working store, and the next open must report Opened, or each start
    // would recover again.
    prefs.set_int("fresh", 1);
    ASSERT_TRUE(prefs.save());
    prefs.close();
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    EXPECT_EQ(prefs.get_int("fresh"), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PrefsCorruptTest,
    ::testing::Values(
        CorruptCase{"Garbage",
                    [](const std::string& path) {
                        std::string text;
                        for (int i = 0; i < 100; ++i) text += "this is a saved game, honest\n";
                        write_file(path, text);
                    }},
        CorruptCase{"GarbageUnderASavedWal",
                    [](const std::string& path) {
                        Log log;
                        std::string wal;
                        {
                            // Closing this store puts all 300 keys in the main file. The next
                            // block then adds one saved change, so that a log exists to be copied.
                            Prefs prefs(log);
                            ASSERT_EQ(prefs.open(path), OpenResult::Opened);
                            for (int i = 0; i < 300; ++i) prefs.set_int("key" + std::to_string(i), i);
                        }
                        {
                            Prefs prefs(log);
                            ASSERT_EQ(prefs.open(path), OpenResult::Opened);
                            prefs.set_int("key0", -1);
                            ASSERT_TRUE(prefs.save());
                            // Copied while the store is open, since closing would fold the log
                            // into the file.
                            wal = read_file(path + "-wal");  // As a killed process would leave it.
                        }
                        ASSERT_FALSE(wal.empty());
                        // Both stores are closed by now. The main file is overwritten at its old
                        // size and the valid log is put back beside it, so good frames lie over a
                        // ruined database.
                        write_file(path, std::string(fs::file_size(path), '\x5a'));
                        write_file(path + "-wal", wal);
                    }},
        // A plain scan of the rows never reads the key index, so only a full check
        // at open finds this before some later save trips over it.
        CorruptCase{"DamagedKeyIndex",
                    [](const std::string& path) {
                        {
                            Log log;
                            Prefs prefs(log);
                            ASSERT_EQ(prefs.open(path), OpenResult::Opened);
                            for (int i = 0; i < 300; ++i) prefs.set_int("key" + std::to_string(i), i);
                        }
                        const long page_size = std::stol(run_sql(path, "PRAGMA page_size"));
                        const long root = std::stol(
                            run_sql(path, "SELECT rootpage FROM sqlite_master WHERE type = 'index' AND tbl_name = 'prefs'"));
                        // Pages in a leftover log take precedence over those in the file, so
                        // damage written below them might never be read.
                        ASSERT_FALSE(fs::exists(path + "-wal")) << "closing should have folded the WAL into the file";
                        std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
                        // SQLite numbers pages from 1: with 4096-byte pages, root page 3 starts at
                        // byte 8192. Opening for both in and out keeps the rest of the file, where
                        // out alone would empty it.
                        file.seekp((root - 1) * page_size);
                        file << std::string(page_size, '\x5a');
                    }},
        CorruptCase{"WrongLayout",
                    [](const std::string& path) {
                        // SQLite accepts an empty file as an empty database, and write_file also
                        // creates the folder, which sqlite3_open would not do.
                        write_file(path, "");
                        run_sql(path, "CREATE TABLE prefs (key TEXT, value)");
                        run_sql(path, "INSERT INTO prefs VALUES ('key0', 1)");
                    }},
        CorruptCase{"AnotherTableBeside",
                    [](const std::string& path) {
                        // The store's own table stays intact; the additional table alone must be
                        // enough for the file to be rejected.
                        write_store(path);
                        run_sql(path, "CREATE TABLE extra (x)");
                    }},
        // Still valid SQL, so only a comparison with the store's own layout catches it.
        CorruptCase{"FlippedSchemaByte",
                    [](const std::string& path) {
                        write_store(path);
                        replace_bytes(path, "NOT NULL, value)", "NOT NULL, valuf)");
                    }},
        // The row's key changes under an index that still holds the old one: two rows of
        // "i3", and a plain load would keep whichever comes first.
        CorruptCase{"DuplicateRows",
                    [](const std::string& path) {
                        write_store(path);
                        // SQLite stores the columns of a row back to back, so key "i0" and type
                        // "int" appear as "i0int". The edit turns that row into a second "i3".
                        replace_bytes(path, "i0int", "i3int");
                    }},
        CorruptCase{"Truncated",
                    [](const std::string& path) {
                        {
                            Log log;
                            Prefs prefs(log);
                            ASSERT_EQ(prefs.open(path), OpenResult::Opened);
                            // 300 values of 200 characters make 60,000 bytes over many pages, so
                            // halving the file removes pages that its header still counts.
                            for (int i = 0; i < 300; ++i)
                                prefs.set_string("key" + std::to_string(i), std::string(200, 'a' + i % 26));
                        }
                        ASSERT_FALSE(fs::exists(path + "-wal")) << "closing should have folded the WAL into the file";
                        fs::resize_file(path, fs::file_size(path) / 2);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

/// Leaves the store as a process killed right after two saves does, its last commit in
/// the write-ahead log (unless saves fold it into the file), and returns that log.
std::string store_killed_after_saves(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        Log log;
        Prefs prefs(log);
        if (prefs.open(path) != OpenResult::Opened) _exit(2);
        // Two saves make two commits, so the damage test can hit the start of the log and still
        // ask whether the later value survived.
        prefs.set_int("first", 1);
        if (!prefs.save()) _exit(1);
        prefs.set_string("second", "kept");
        if (!prefs.save()) _exit(1);
        kill(getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
    return read_file(path + "-wal");
}

TEST_F(PrefsTest, ADamagedWriteAheadLogIsKeptAsideAndNoSaveIsLost) {
    std::string wal = store_killed_after_saves(path_);
    // More than the 56 bytes of headers means that page data follows. SQLite pages have at least
    // 512 bytes, so byte 156, changed below, lies inside the first page.
    ASSERT_GT(wal.size(), 32u + 24u);
    constexpr std::size_t kInFirstPage = 32 + 24 + 100;  // past the log's header and the frame's
    // Flipping one bit is sure to change the byte and so break the frame's checksum. SQLite treats
    // such a frame as the end of the log and raises no error, so the store has to notice the
    // damage itself.
    wal[kInFirstPage] = static_cast<char>(wal[kInFirstPage] ^ 0x40);
    write_file(path_ + "-wal", wal);

    Prefs prefs(log_);
    ASSERT_EQ(prefs.open(path_), OpenResult::Recovered);
    EXPECT_EQ(prefs.get_int("first"), 1);
    EXPECT_EQ(prefs.get_string("second"), "kept");
    const std::vector<fs::path> aside = moved_aside_files();
    ASSERT_EQ(aside.size(), 1u);
    // The log set aside must be the damaged one, byte for byte, although the store went on with
    // both values.
    EXPECT_EQ(read_file(aside[0].string() + "-wal"), wal);
    EXPECT_TRUE(logged(LogLevel::Error, {"write-ahead log of " + path_, "fails its checksum", aside[0].string()}));

    prefs.set_int("third", 3);
    ASSERT_TRUE(prefs.save());
    prefs.close();
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    EXPECT_EQ(prefs.get_int("third"), 3);
}

TEST_F(PrefsTest, AnIntactWriteAheadLogLeftByAKillIsNotDamage) {
    store_killed_after_saves(path_);
    Prefs prefs(log_);
    // A leftover log with good checksums is normal after a kill. Reporting Recovered here would
    // move a healthy store aside.
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    EXPECT_EQ(prefs.get_string("second"), "kept");
    EXPECT_TRUE(moved_aside_files().empty());
}

TEST_F(PrefsTest, TheLockHoldsForEveryNameOfOneFile) {
    Prefs first(log_);
    ASSERT_EQ(first.open(path_), OpenResult::Opened);
    const fs::path link = dir_ / "link.db";
    fs::create_symlink(path_, link);
    const fs::path folder_link = dir_ / "elsewhere";
    fs::create_directory_symlink(fs::path(path_).parent_path(), folder_link);
    // Three other spellings of one file: a link to it, a path through a linked folder, and a path
    // with "..". A lock keyed on the path text would let them all in while `first` is still open.
    for (const fs::path& other : {link, folder_link / "prefs.db", fs::path(path_).parent_path() / ".." / "save" / "prefs.db"}) {
        Prefs second(log_);
        EXPECT_EQ(second.open(other.string()), OpenResult::Refused) << other;
    }
}

TEST_F(PrefsTest, AFolderIsNoStore) {
    // This makes a folder at the database path itself. The result must be Failed, not Recovered,
    // so a folder is not treated as a damaged store.
    fs::create_directories(path_);
    Prefs prefs(log_);
    EXPECT_EQ(prefs.open(path_), OpenResult::Failed);
    EXPECT_TRUE(logged(LogLevel::Error, {path_ + " is a folder"}));
}

TEST_F(PrefsTest, ARecoveryNeverOverwritesAnEarlierMovedAsideFile) {
    for (const char* garbage : {"first garbage", "second garbage"}) {
        // On the second pass this overwrites the new store left by the first recovery. The
        // recoveries run back to back, so the moved-aside names must differ even when hardly any
        // time has passed.
        write_file(path_, std::string(garbage) + std::string(600, '!'));
        Prefs prefs(log_);
        ASSERT_EQ(prefs.open(path_), OpenResult::Recovered);
    }
    const std::vector<fs::path> aside = moved_aside_files();
    ASSERT_EQ(aside.size(), 2u);
    // Sorted by content, because the order of the file names need not match the order of the
    // recoveries.
    std::vector<std::string> contents{read_file(aside[0]).substr(0, 5), read_file(aside[1]).substr(0, 5)};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first", "secon"}));
}

TEST_F(PrefsTest, RowsThatDoNotFitTheirTypeAreSkippedButKept) {
    {
        Prefs prefs(log_);
        ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
        prefs.set_int("good", 1);
    }
    // 'bad' has a known type with a value that does not fit it; 'odd' has a type the store does
    // not know. Neither counts as damage, so the open below still reports Opened.
    run_sql(path_, "INSERT INTO prefs VALUES ('bad', 'int', 'not a number'), ('odd', 'colour', 3)");

    Prefs prefs(log_);
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    EXPECT_EQ(prefs.get_int("good"), 1);
    EXPECT_FALSE(prefs.has_key("bad"));
    EXPECT_FALSE(prefs.has_key("odd"));
    EXPECT_TRUE(logged(LogLevel::Warning, {path_, "'bad'"}));
    EXPECT_TRUE(logged(LogLevel::Warning, {path_, "'odd'"}));
    prefs.set_int("good", 2);
    ASSERT_TRUE(prefs.save());
    prefs.close();

    // A save that rewrote the whole table from memory would lose both skipped rows, since they
    // were never loaded.
    EXPECT_EQ(run_sql(path_, "SELECT count(*) FROM prefs WHERE key IN ('bad', 'odd')"), "2");
    EXPECT_EQ(run_sql(path_, "SELECT value FROM prefs WHERE key = 'good'"), "2");
}

TEST_F(PrefsTest, ASecondInstanceIsRefusedAndTouchesNothing) {
    Prefs first(log_);
    ASSERT_EQ(first.open(path_), OpenResult::Opened);
    first.set_int("score", 42);
    ASSERT_TRUE(first.save());
    const std::string db_before = read_file(path_);
    const std::string wal_before = read_file(path_ + "-wal");
    {
        // The inner scope ends before the files are compared, so whatever the refused store does
        // in its destructor is covered too.
        Prefs second(log_);
        EXPECT_EQ(second.open(path_), OpenResult::Refused);
        EXPECT_TRUE(logged(LogLevel::Error, {path_, "in use"}));
        EXPECT_FALSE(second.has_key("score"));
        second.set_int("score", 1);
        EXPECT_FALSE(second.save());
        // The two ticks lie further apart than the five-second wait, so an automatic save would be
        // due if a refused store made any.
        second.tick(0.0);
        second.tick(100.0);
    }
    EXPECT_EQ(read_file(path_), db_before);
    EXPECT_EQ(read_file(path_ + "-wal"), wal_before);

    first.set_int("level", 2);
    EXPECT_TRUE(first.save());
    first.close();
    Prefs third(log_);
    ASSERT_EQ(third.open(path_), OpenResult::Opened);
    EXPECT_EQ(third.get_int("score"), 42);
    EXPECT_EQ(third.get_int("level"), 2);
}

TEST_F(PrefsTest, AFailedSaveKeepsWritesPending) {
    Prefs prefs(log_);
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    prefs.set_int("score", 1);
    ASSERT_TRUE(prefs.save());

    // Another program holding the write lock makes the save fail at once.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock without changing a row.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

    prefs.set_int("score", 2);
    EXPECT_FALSE(prefs.save());
    EXPECT_TRUE(prefs.has_unsaved());
    // The failed save leaves the new value in memory, so reads are ahead of the file, which still
    // has 1.
    EXPECT_EQ(prefs.get_int("score"), 2);
    EXPECT_TRUE(logged(LogLevel::Error, {path_, sqlite3_errstr(SQLITE_BUSY)}));

    // The auto-save retries after another wait, not on every frame.
    prefs.tick(0.0);
    // The attempt due here fails and starts another wait, so the next one comes at 10.0. A failed
    // attempt logs an error, so an unchanged line count at 5.1 and 9.9 shows that none was made.
    prefs.tick(5.0);
    const std::size_t lines_after_failure = capture_->lines().size();
    prefs.tick(5.1);
    prefs.tick(9.9);
    EXPECT_EQ(capture_->lines().size(), lines_after_failure);

    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    prefs.tick(10.0);
    EXPECT_FALSE(prefs.has_unsaved());
    prefs.close();
    ASSERT_EQ(prefs.open(path_), OpenResult::Opened);
    EXPECT_EQ(prefs.get_int("score"), 2);
}

TEST_F(PrefsTest, AnUncreatableDirectoryLeavesAnInMemoryStore) {
    // A plain file in the path makes creating the folder fail even for root, which a folder
    // without write permission would not.
    write_file(dir_ / "blocker", "a file where a directory should be");
    Prefs prefs(log_);
    EXPECT_EQ(prefs.open((dir_ / "blocker" / "prefs.db").string()), OpenResult::Failed);
    EXPECT_TRUE(logged(LogLevel::Error, {(dir_ / "blocker").string()}));

    prefs.set_int("score", 3);
    EXPECT_EQ(prefs.get_int("score"), 3);
    EXPECT_FALSE(prefs.save());
    // The value stays readable but counts as unsaved, because nothing has stored it.
    EXPECT_TRUE(prefs.has_unsaved());
}

TEST(PrefsDefaultPath, FollowsTheDataHomeVariables) {
    struct Case {
        const char* data_home;
        const char* home;
        std::string expected;
    };
    // Only an absolute XDG_DATA_HOME counts; when it is unset, empty or relative, the path falls
    // back to .local/share under HOME. With neither variable there is no path, and the result is
    // "".
    const Case cases[] = {
        {"/data", "/home/ann", "/data/dinohunt/prefs.db"},
        {nullptr, "/home/ann", "/home/ann/.local/share/dinohunt/prefs.db"},
        {"", "/home/ann", "/home/ann/.local/share/dinohunt/prefs.db"},
        {"relative/data", "/home/ann", "/home/ann/.local/share/dinohunt/prefs.db"},
        {nullptr, nullptr, ""},
    };
    // Returns a copy, because a later setenv may invalidate the pointer from getenv. An unset
    // variable stays distinct from an empty one.
    const auto saved = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const auto put = [](const char* name, const char* value) {
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    };
    const std::optional<std::string> old_data_home = saved("XDG_DATA_HOME");
    const std::optional<std::string> old_home = saved("HOME");
    for (const Case& c : cases) {
        put("XDG_DATA_HOME", c.data_home);
        put("HOME", c.home);
        // EXPECT carries on after a mismatch, so the code below still restores the variables for
        // later tests in this process.
        EXPECT_EQ(Prefs::default_path(), c.expected)
            << "XDG_DATA_HOME=" << (c.data_home ? c.data_home : "(unset)") << " HOME=" << (c.home ? c.home : "(unset)");
    }
    put("XDG_DATA_HOME", old_data_home ? old_data_home->c_str() : nullptr);
    put("HOME", old_home ? old_home->c_str() : nullptr);
}

}  // namespace
}  // namespace engine
