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
#include <filesystem>
#include <limits>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

// The value column has no declared type, so SQLite keeps each value exactly as
// bound (a declared type would convert, e.g. the string "12" to an integer).
constexpr const char* kSetupSql =
    "PRAGMA journal_mode = WAL;"
    // FULL syncs the WAL on every commit: a save that returned true survives a
    // killed process and a power cut. Saves are seconds apart, so the cost is small.
    "PRAGMA synchronous = FULL;"
    "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, type TEXT NOT NULL, value);";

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

    // flock locks belong to the open file description, so a second Prefs in this
    // same process is refused as well as another process.
    const std::string lock_path = path_ + ".lock";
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
    int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK && sqlite3_db_readonly(db_, "main") == 1) {
        message = "the file is read-only";
        rc = SQLITE_READONLY;
    }
    // SQLite reads lazily: without a full check a damaged page would only show
    // up on some later read or save.
    if (rc == SQLITE_OK) rc = prepare("PRAGMA quick_check(1)", check);
    if (rc == SQLITE_OK) rc = sqlite3_step(check.get());
    if (rc == SQLITE_ROW) {
        const std::string_view verdict = column_text(check.get(), 0);
        rc = verdict == "ok" ? SQLITE_OK : SQLITE_CORRUPT;
        if (rc != SQLITE_OK) message = verdict;
        check.reset();  // Ends its read transaction, which would block the switch to WAL.
    }
    if (rc == SQLITE_OK) rc = sqlite3_exec(db_, kSetupSql, nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = prepare("INSERT OR REPLACE INTO prefs (key, type, value) VALUES (?1, ?2, ?3)", upsert_);
    if (rc == SQLITE_OK) rc = prepare("DELETE FROM prefs WHERE key = ?1", erase_);
    if (rc == SQLITE_OK) rc = prepare("SELECT key, type, value FROM prefs", select);
    if (rc == SQLITE_OK) rc = load_rows(select.get());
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

int Prefs::load_rows(sqlite3_stmt* select) {
    int rc;
    while ((rc = sqlite3_step(select)) == SQLITE_ROW) {
        std::string key(column_text(select, 0));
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

std::optional<std::string> Prefs::move_aside() {
    const std::string base = path_ + ".corrupt-" + local_timestamp();
    std::string aside = base;
    for (int n = 1; exists(aside) || exists(aside + "-wal") || exists(aside + "-shm"); ++n)
        aside = base + "-" + std::to_string(n);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::string from = path_ + suffix;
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
    return true;
}

void Prefs::tick(double unscaled_time) {
    if (db_ == nullptr || pending_.empty()) return;
    if (!pending_since_) pending_since_ = unscaled_time;
    if (unscaled_time - *pending_since_ < kAutoSaveDelay) return;
    if (!save()) pending_since_ = unscaled_time;
}

}  // namespace engine
