#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class Log;

/// How open() went.
enum class OpenResult {
    Opened,     ///< The store file was opened (or created) and loaded.
    Recovered,  ///< The file or its write-ahead log was damaged and kept aside (the log says where); the
                ///< store holds what the file kept in full, or starts empty.
    Refused,    ///< Another instance holds the file; the store stays closed and never writes.
    Failed,     ///< The file could not be opened; the store lives in memory only and never writes.
};

/// The game's persistent key-value store: key -> one int, float or string.
///
/// Reads and writes go to memory and are visible at once; only save() (called by
/// tick(), close() and the destructor too) writes them to the database file. Main
/// thread only; no locking inside.
class Prefs {
public:
    /// Seconds of the engine's unscaled clock that tick() lets unsaved writes wait.
    static constexpr double kAutoSaveDelay = 5.0;

    /// `log` is not owned and must outlive the store. The store starts empty and
    /// in memory until open().
    explicit Prefs(Log& log);
    /// Saves pending writes and closes, like close().
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    /// Opens (creating it and its parent directories as needed) the database at
    /// `path` and loads every key into memory, replacing whatever the store held.
    /// The file stays locked against other instances until close(). Must not be
    /// called while a database is open; close() first.
    OpenResult open(const std::string& path);
    /// Saves pending writes, closes the file, releases its lock and empties the
    /// store. Safe to call when nothing is open.
    void close();

    /// `$XDG_DATA_HOME/dinohunt/prefs.db`, else `$HOME/.local/share/dinohunt/prefs.db`;
    /// a relative `XDG_DATA_HOME` is ignored. Empty when neither is usable.
    [[nodiscard]] static std::string default_path();
    /// The path given to the last open(); empty before.
    [[nodiscard]] const std::string& path() const { return path_; }

    /// The value of `key`, or `fallback` when it is missing or holds another type.
    [[nodiscard]] int get_int(std::string_view key, int fallback = 0) const;
    /// The value of `key`, or `fallback` when it is missing or holds another type.
    [[nodiscard]] float get_float(std::string_view key, float fallback = 0.0f) const;
    /// The value of `key`, or `fallback` when it is missing or holds another type.
    [[nodiscard]] std::string get_string(std::string_view key, std::string_view fallback = {}) const;
    using Value = std::variant<int, float, std::string>;
    /// Every key and its value, in key order (replays compare and restore whole stores).
    [[nodiscard]] const std::map<std::string, Value, std::less<>>& values() const { return values_; }
    /// True when `key` holds a value of any type.
    [[nodiscard]] bool has_key(std::string_view key) const;

    /// Sets `key` to `value`, replacing a value of any type; pending until save().
    void set_int(std::string_view key, int value);
    /// Sets `key` to `value`, replacing a value of any type; pending until save().
    void set_float(std::string_view key, float value);
    /// Sets `key` to `value`, replacing a value of any type; pending until save().
    void set_string(std::string_view key, std::string_view value);
    /// Removes `key`; pending until save() like a write. No-op when it is missing.
    void delete_key(std::string_view key);

    /// Told of every write that changes a value and of every delete (value null), as it
    /// happens; the script runner's trace listens. One listener; an empty one stops it.
    using WriteListener = std::function<void(std::string_view key, const std::variant<int, float, std::string>* value)>;
    void set_write_listener(WriteListener listener) { listener_ = std::move(listener); }

    /// True while some write or delete has not been saved.
    [[nodiscard]] bool has_unsaved() const { return !pending_.empty(); }
    /// Writes every pending write in one transaction. Returns true when nothing
    /// is pending or all of it was written; false (with an ERROR logged) when
    /// the write failed or no database is open, and the writes then stay pending.
    /// Never waits for a lock another program holds on the file.
    bool save();
    /// Auto-save; call once a frame with the engine's unscaled clock in seconds.
    /// Saves once kAutoSaveDelay has passed since the first tick that saw unsaved
    /// writes, so a burst of writes costs one save. After a failed save it waits
    /// another kAutoSaveDelay before trying again.
    void tick(double unscaled_time);

private:
    struct StatementDeleter {
        void operator()(sqlite3_stmt* statement) const;
    };
    using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

    template <class T>
    [[nodiscard]] const T* find(std::string_view key) const;
    void put(std::string_view key, Value value);
    /// Opens the database at path_ and loads it; returns an SQLite result code
    /// and, on failure, leaves no connection open and `message` describing it.
    int open_database(std::string& message);
    int prepare(const char* sql, Statement& out);
    /// SQLITE_CORRUPT, with `message` saying why, unless the file holds exactly the store's
    /// table and key index, or nothing yet; sets has_table_.
    int check_layout(std::string& message);
    /// Steps `select` into values_, skipping rows that do not fit; returns its result code
    /// (SQLITE_CORRUPT, with `message`, for a key stored twice).
    int load_rows(sqlite3_stmt* select, std::string& message);
    void close_database();
    /// A dated name beside the store that no earlier damage uses.
    [[nodiscard]] std::string aside_name() const;
    /// Moves the damaged write-ahead log aside with a copy of the store; false (logged) when it cannot.
    bool keep_damaged_wal(const std::string& damage);
    /// Moves the store file and its -wal/-shm companions aside; returns the new path, or
    /// nothing when the move failed.
    std::optional<std::string> move_aside();
    void release_lock();

    Log& log_;
    std::string path_;
    /// path_ with symlinks resolved: the file opened, locked and moved aside.
    std::string real_path_;
    /// Whether the opened file already held the table.
    bool has_table_ = false;
    std::map<std::string, Value, std::less<>> values_;
    /// Keys written or deleted since the last save.
    std::set<std::string, std::less<>> pending_;
    /// Clock of the first tick() that saw the current pending writes.
    std::optional<double> pending_since_;
    sqlite3* db_ = nullptr;
    Statement upsert_;
    Statement erase_;
    int lock_fd_ = -1;
    WriteListener listener_;
};

}  // namespace engine
