#include "platform/engine/system/internal/prefs.h"

#include "platform/engine/core/internal/log.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>
#include <vector>

namespace engine {

namespace fs = std::filesystem;

namespace {

// The value column has no declared type, so SQLite keeps each value exactly as
// bound (a declared type would convert, e.g. the string "12" to an integer). The
// primary key keeps each key to one row.
constexpr const char* kTableSql = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value)";
constexpr const char* kKeyIndex = "sqlite_autoindex_prefs_1";

constexpr const char* kSetupSql =
    "PRAGMA journal_mode = WAL;"
    // FULL syncs the WAL on every commit: a save that returned true survives a
    // killed process and a power cut. Saves are seconds apart, so the cost is small.
    "PRAGMA synchronous = FULL;";

// Indexed by Prefs::Value's alternative: int, float, string.
constexpr const char* kTypeNames[] = {"int", "float", "string"};

bool is_corruption(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string_view column_text(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column))};
}

std::string local_timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

bool exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

/// The file a store path names, symlinks resolved, so every name of one file shares one lock.
std::string resolved(const std::string& path) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : real.string();
}

std::uint32_t read_u32(const unsigned char* p, bool big_endian) {
    return big_endian ? (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3]
                      : (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

/// The write-ahead log's running checksum over `n` bytes (a multiple of 8).
void wal_checksum(const unsigned char* data, std::size_t n, bool big_endian, std::uint32_t sum[2]) {
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        sum[0] += read_u32(data + i, big_endian) + sum[1];
        sum[1] += read_u32(data + i + 4, big_endian) + sum[0];
    }
}

/// Why the write-ahead log beside a store is damaged, or nothing when it reads clean.
/// SQLite drops a log whose header fails and every frame from the first that fails its
/// checksum, silently; stale frames of an older log (other salts) and a torn last frame
/// are the normal leftovers and not damage.
std::optional<std::string> wal_damage(const std::string& wal_path) {
    std::error_code ec;
    if (!fs::exists(wal_path, ec) || fs::file_size(wal_path, ec) == 0) return std::nullopt;
    std::ifstream in(wal_path, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::size_t kHeader = 32;
    constexpr std::size_t kFrameHeader = 24;
    if (bytes.size() < kHeader) return "its header is cut short";
    const std::uint32_t magic = read_u32(bytes.data(), true);
    if (magic != 0x377f0682 && magic != 0x377f0683) return "its header is not a write-ahead log's";
    const bool big = magic == 0x377f0683;
    const std::uint32_t page_size = read_u32(bytes.data() + 8, true);
    std::uint32_t sum[2] = {0, 0};
    wal_checksum(bytes.data(), 24, big, sum);
    if (sum[0] != read_u32(bytes.data() + 24, true) || sum[1] != read_u32(bytes.data() + 28, true))
        return "its header fails its checksum";
    if (page_size < 512 || page_size > 65536 || (page_size & (page_size - 1)) != 0) return "its page size is wrong";
    const unsigned char* salts = bytes.data() + 16;
    int frame = 0;
    for (std::size_t at = kHeader; at + kFrameHeader + page_size <= bytes.size(); at += kFrameHeader + page_size) {
        const unsigned char* f = bytes.data() + at;
        if (std::memcmp(f + 8, salts, 8) != 0) break;
        wal_checksum(f, 8, big, sum);
        wal_checksum(f + kFrameHeader, page_size, big, sum);
        ++frame;
        if (sum[0] != read_u32(f + 16, true) || sum[1] != read_u32(f + 20, true))
            return "frame " + std::to_string(frame) + " fails its checksum";
    }
    return std::nullopt;
}

}  // namespace

void Prefs::StatementDeleter::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Prefs::Prefs(Log& log) : log_(log) {}

Prefs::~Prefs() { close(); }

std::string Prefs::default_path() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    if (data_home != nullptr && data_home[0] == '/') return std::string(data_home) + "/dinohunt/prefs.db";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share/dinohunt/prefs.db";
    return {};
}

OpenResult Prefs::open(const std::string& path) {
    assert(db_ == nullptr && "Prefs::open called while a store is open; close() it first");
    values_.clear();
    pending_.clear();
    pending_since_.reset();
    path_ = path;
    if (path_.empty()) {
        log_.error("PREFS: no store path given; progress will not be saved");
        return OpenResult::Failed;
    }

    const fs::path parent = fs::path(path_).parent_path();
    std::error_code ec;
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) {
        log_.error("PREFS: cannot create directory " + parent.string() + " for " + path_ + ": " + ec.message() +
                   "; progress will not be saved");
        return OpenResult::Failed;
    }

    real_path_ = resolved(path_);
    if (fs::is_directory(real_path_, ec)) {
        log_.error("PREFS: " + path_ + " is a folder, not a store file; progress will not be saved");
        return OpenResult::Failed;
    }
    // flock locks belong to the open file description, so a second Prefs in this
    // same process is refused as well as another process.
    const std::string lock_path = real_path_ + ".lock";
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd_ < 0) {
        log_.error("PREFS: cannot open lock file " + lock_path + ": " + std::strerror(errno) +
                   "; progress will not be saved");
        return OpenResult::Failed;
    }
    if (flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        release_lock();
        if (error == EWOULDBLOCK) {
            log_.error("PREFS: " + path_ + " is in use by another running instance; progress will not be saved");
            return OpenResult::Refused;
        }
        log_.error("PREFS: cannot lock " + lock_path + ": " + std::strerror(error) + "; progress will not be saved");
        return OpenResult::Failed;
    }

    OpenResult result = OpenResult::Opened;
    if (const std::optional<std::string> damage = wal_damage(real_path_ + "-wal")) {
        if (!keep_damaged_wal(*damage)) {
            release_lock();
            return OpenResult::Failed;
        }
        result = OpenResult::Recovered;
    }
    std::string message;
    int rc = open_database(message);
    if (is_corruption(rc)) {
        const std::optional<std::string> aside = move_aside();
        if (!aside) {
            release_lock();
            return OpenResult::Failed;
        }
        log_.error("PREFS: " + path_ + " is damaged or not a database (" + message + "); moved it to " + *aside +
                   " and started an empty store");
        result = OpenResult::Recovered;
        rc = open_database(message);
    }
    if (rc != SQLITE_OK) {
        log_.error("PREFS: cannot open " + path_ + ": " + message + "; progress will not be saved");
        release_lock();
        return OpenResult::Failed;
    }
    log_.info("PREFS: opened " + path_ + " with " + std::to_string(values_.size()) + " keys");
    return result;
}

int Prefs::open_database(std::string& message) {
    message.clear();
    Statement check;
    Statement select;
    int rc = sqlite3_open_v2(real_path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 1) {
        message = "the file is read-only";
        rc = SQLITE_READONLY;
    }
    // SQLite reads lazily: without a full check a damaged page would only show up on
    // some later read or save. The full check also compares the key index with the rows,
    // which the quick one does not; the store is small, so it costs little.
    if (rc == SQLITE_OK) rc = prepare("PRAGMA integrity_check(1)", check);
    if (rc == SQLITE_OK) rc = sqlite3_step(check.get());
    if (rc == SQLITE_ROW) {
        const std::string_view verdict = column_text(check.get(), 0);
        rc = verdict == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        if (rc != SQLITE_OK) message = verdict;
        check.reset();  // Ends its read transaction, which would block the switch to WAL.
    }
    if (rc == SQLITE_OK) rc = check_layout(message);
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kSetupSql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK && !has_table_) rc = sqlite3_exec(db_, kTableSql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = prepare("INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)", upsert_);
    if (rc == SQLITE_OK) rc = prepare("DELETE FROM prefs WHERE key = ?1", erase_);
    if (rc == SQLITE_OK) rc = prepare("SELECT key, type, value FROM prefs", select);
    if (rc == SQLITE_OK) rc = load_rows(select.get(), message);
    if (rc != SQLITE_OK) {
        if (message.empty()) message = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        values_.clear();
        check.reset();
        select.reset();
        // Keep a damaged file's WAL as it is, so what is moved aside is what was on disk.
        if (db_ != nullptr) sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        close_database();
    }
    return rc;
}

int Prefs::check_layout(std::string& message) {
    Statement schema;
    int rc = prepare("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY name", schema);
    if (rc != SQLITE_OK) return rc;
    has_table_ = false;
    bool has_index = false;
    int rows = 0;
    while ((rc = sqlite3_step(schema.get())) == SQLITE_ROW) {
        ++rows;
        const std::string_view type = column_text(schema.get(), 0);
        const std::string_view name = column_text(schema.get(), 1);
        const std::string_view sql = column_text(schema.get(), 3);
        const bool table = type == "table" && name == "prefs" && sql == kTableSql;
        const bool index = type == "index" && name == kKeyIndex && column_text(schema.get(), 2) == "prefs" &&
                           sqlite3_column_type(schema.get(), 3) == SQLITE_NULL;
        if (!table && !index) {
            message = "not the store's layout: " + std::string(type) + " '" + std::string(name) + "'" +
                      (sql.empty() ? "" : " is " + std::string(sql));
            return SQLITE_CORRUPT;
        }
        has_table_ = has_table_ || table;
        has_index = has_index || index;
    }
    if (rc != SQLITE_DONE) return rc;
    // Nothing at all is a new store; anything else must be the table with its key index.
    if (rows != 0 && !(has_table_ && has_index && rows == 2)) {
        message = "not the store's layout: the prefs table or its key index is missing";
        return SQLITE_CORRUPT;
    }
    return SQLITE_OK;
}

int Prefs::load_rows(sqlite3_stmt* select, std::string& message) {
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        std::string key(column_text(select, 0));
        // The key index forbids this; a second row means the file was changed behind it,
        // and either row could be the one saved last.
        if (values_.contains(key)) {
            message = "the key '" + key + "' is stored twice";
            return SQLITE_CORRUPT;
        }
        const std::string type(column_text(select, 1));
        const int storage = sqlite3_column_type(select, 2);
        if (type == "int" && storage == SQLITE_INTEGER) {
            const sqlite3_int64 value = sqlite3_column_int64(select, 2);
            if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max()) {
                values_.emplace(std::move(key), static_cast<int>(value));
                continue;
            }
        } else if (type == "float" && storage == SQLITE_FLOAT) {
            values_.emplace(std::move(key), static_cast<float>(sqlite3_column_double(select, 2)));
            continue;
        } else if (type == "string" && storage == SQLITE_TEXT) {
            values_.emplace(std::move(key), std::string(column_text(select, 2)));
            continue;
        }
        // Left in the file untouched, in case a later version knows what it is.
        log_.warning("PREFS: " + path_ + ": skipping key '" + key + "' whose value does not fit its type '" + type +
                     "'");
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int Prefs::prepare(const char* sql, Statement& out) {
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
    out.reset(statement);
    return rc;
}

void Prefs::close_database() {
    upsert_.reset();
    erase_.reset();
    sqlite3_close(db_);
    db_ = nullptr;
}

std::string Prefs::aside_name() const {
    const std::string base = real_path_ + ".corrupt-" + local_timestamp();
    std::string aside = base;
    for (int n = 1; exists(aside) || exists(aside + "-wal") || exists(aside + "-shm"); ++n)
        aside = base + "-" + std::to_string(n);
    return aside;
}

bool Prefs::keep_damaged_wal(const std::string& damage) {
    const std::string aside = aside_name();
    std::error_code ec;
    if (exists(real_path_)) fs::copy_file(real_path_, aside, ec);
    if (!ec) fs::rename(real_path_ + "-wal", aside + "-wal", ec);
    if (ec) {
        log_.error("PREFS: the write-ahead log of " + path_ + " is damaged (" + damage + ") but cannot be moved to " +
                   aside + "-wal: " + ec.message() + "; progress will not be saved");
        return false;
    }
    fs::remove(real_path_ + "-shm", ec);
    log_.error("PREFS: the write-ahead log of " + path_ + " is damaged (" + damage + "); kept it with a copy of the store at " +
               aside + " and opened the store as last saved in full");
    return true;
}

std::optional<std::string> Prefs::move_aside() {
    const std::string aside = aside_name();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string from = real_path_ + suffix;
        if (*suffix != '\0' && !exists(from)) continue;
        std::error_code ec;
        fs::rename(from, aside + suffix, ec);
        if (ec) {
            log_.error("PREFS: " + path_ + " is damaged but cannot be moved to " + aside + suffix + ": " +
                       ec.message() + "; progress will not be saved");
            return std::nullopt;
        }
    }
    return aside;
}

void Prefs::release_lock() {
    if (lock_fd_ >= 0) ::close(lock_fd_);
    lock_fd_ = -1;
}

void Prefs::close() {
    if (db_ != nullptr) {
        if (!save())
            log_.error("PREFS: closing " + path_ + " loses " + std::to_string(pending_.size()) + " unsaved writes");
        close_database();
    }
    // Only after the database is closed, so the next instance cannot overlap our writes.
    release_lock();
    values_.clear();
    pending_.clear();
    pending_since_.reset();
}

template <class T>
const T* Prefs::find(std::string_view key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? nullptr : std::get_if<T>(&it->second);
}

int Prefs::get_int(std::string_view key, int fallback) const {
    const int* value = find<int>(key);
    return value != nullptr ? *value : fallback;
}

float Prefs::get_float(std::string_view key, float fallback) const {
    const float* value = find<float>(key);
    return value != nullptr ? *value : fallback;
}

std::string Prefs::get_string(std::string_view key, std::string_view fallback) const {
    const std::string* value = find<std::string>(key);
    return value != nullptr ? *value : std::string(fallback);
}

bool Prefs::has_key(std::string_view key) const { return values_.find(key) != values_.end(); }

void Prefs::put(std::string_view key, Value value) {
    const auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(value));
    } else if (it->second != value) {
        it->second = std::move(value);
    } else {
        return;  // Unchanged: a game that sets a value every frame should not cause saves.
    }
    pending_.emplace(key);
    if (listener_) listener_(key, &values_.find(key)->second);
}

void Prefs::set_int(std::string_view key, int value) { put(key, value); }

void Prefs::set_float(std::string_view key, float value) { put(key, value); }

void Prefs::set_string(std::string_view key, std::string_view value) { put(key, std::string(value)); }

void Prefs::delete_key(std::string_view key) {
    const auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    pending_.emplace(key);
    if (listener_) listener_(key, nullptr);
}

bool Prefs::save() {
    if (db_ == nullptr) return false;  // open() already said why.
    if (pending_.empty()) return true;

    // No busy timeout: if another program holds the file, fail now and keep the
    // writes pending rather than stall a frame.
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto key = pending_.begin(); rc == SQLITE_OK && key != pending_.end(); ++key) {
        const auto it = values_.find(*key);
        sqlite3_stmt* statement = it == values_.end() ? erase_.get() : upsert_.get();
        sqlite3_bind_text(statement, 1, key->data(), static_cast<int>(key->size()), SQLITE_STATIC);
        if (it != values_.end()) {
            const Value& value = it->second;
            sqlite3_bind_text(statement, 2, kTypeNames[value.index()], -1, SQLITE_STATIC);
            if (const int* i = std::get_if<int>(&value)) sqlite3_bind_int(statement, 3, *i);
            if (const float* f = std::get_if<float>(&value)) sqlite3_bind_double(statement, 3, *f);
            if (const std::string* s = std::get_if<std::string>(&value))
                sqlite3_bind_text(statement, 3, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
        }
        rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db_);
        if (sqlite3_get_autocommit(db_) == 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        log_.error("PREFS: saving " + path_ + " failed: " + message + "; " + std::to_string(pending_.size()) +
                   " writes stay pending");
        return false;
    }
    pending_.clear();
    pending_since_.reset();
    // Copy the commit into the database file now, so what was saved never rests on the
    // write-ahead log alone. A checkpoint that cannot finish leaves the commit safe in the log.
    if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) != SQLITE_OK)
        log_.warning("PREFS: " + path_ + ": the save stays in the write-ahead log for now: " + sqlite3_errmsg(db_));
    return true;
}

void Prefs::tick(double unscaled_time) {
    if (db_ == nullptr || pending_.empty()) return;
    if (!pending_since_) pending_since_ = unscaled_time;
    if (unscaled_time - *pending_since_ < kAutoSaveDelay) return;
    if (!save()) pending_since_ = unscaled_time;
}

}  // namespace engine
