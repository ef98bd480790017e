#include "engine/KeyValueStore.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "engine/Log.h"

namespace sv {

// Number types are not converted into each other: after SetInt("n", 3), GetFloat("n", 1.5) gives
// 1.5.
int64_t KeyValueStore::GetInt(const std::string& key, int64_t fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || !std::holds_alternative<int64_t>(it->second)) return fallback;
  return std::get<int64_t>(it->second);
}
double KeyValueStore::GetFloat(const std::string& key, double fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || !std::holds_alternative<double>(it->second)) return fallback;
  return std::get<double>(it->second);
}
std::string KeyValueStore::GetString(const std::string& key, const std::string& fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || !std::holds_alternative<std::string>(it->second)) return fallback;
  return std::get<std::string>(it->second);
}
KeyValueStore::Type KeyValueStore::TypeOf(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return Type::None;
  if (std::holds_alternative<int64_t>(it->second)) return Type::Int;
  if (std::holds_alternative<double>(it->second)) return Type::Float;
  return Type::Text;
}
bool KeyValueStore::CopyKey(const std::string& from, const std::string& to) {
  auto it = values_.find(from);
  if (it == values_.end() || values_.count(to)) return false;
  Put(to, it->second);
  return true;
}
void KeyValueStore::Put(const std::string& key, Value v) {
  // Comes first, because the move on the next line may leave v empty.
  Write(key, v);
  values_[key] = std::move(v);
}
void KeyValueStore::DeleteKey(const std::string& key) {
  if (!values_.count(key)) return;
  Erase(key);
  values_.erase(key);
}
void KeyValueStore::DeleteAll() {
  EraseAll();
  values_.clear();
}

namespace {

// These numbers are stored in the kind column, so changing one would change the meaning of
// existing rows.
enum Kind : int { kInt = 0, kFloat = 1, kText = 2 };

class SqliteStore final : public KeyValueStore {
 public:
  using KeyValueStore::file_;
  SqliteStore(sqlite3* db, Log& log) : db_(db), log_(log) {}
  ~SqliteStore() override {
    // Statements go first, since sqlite3_close refuses a connection that still has some.
    // Finalizing null does nothing, which covers a Prepare that failed early.
    sqlite3_finalize(put_);
    sqlite3_finalize(del_);
    sqlite3_close(db_);
  }

  // Returns an error text, empty on success.
  std::string Prepare() {
    // The value column has no declared type, so SQLite keeps integers, floats and text as they
    // were bound instead of converting them.
    const char* schema =
        "CREATE TABLE IF NOT EXISTS kv (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value) WITHOUT "
        "ROWID;";
    char* err = nullptr;
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string e = err ? err : "unknown error";
      sqlite3_free(err);
      return e;
    }
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM kv", -1, &q, nullptr) != SQLITE_OK)
      return sqlite3_errmsg(db_);
    int rc;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
      const unsigned char* k = sqlite3_column_text(q, 0);
      std::string key(k ? reinterpret_cast<const char*>(k) : "",
                      static_cast<size_t>(sqlite3_column_bytes(q, 0)));
      int kind = sqlite3_column_int(q, 1);
      // The value is read as SQLite stored it, not as its kind says: a row whose value has another type
      // than its kind (written by hand, or damaged) keeps its bytes, and a reader of the expected type
      // sees it as missing or unreadable instead of as a converted 0 or "".
      int stored = sqlite3_column_type(q, 2);
      // A NULL has no type of its own, so its kind decides: kInt loads as 0, kFloat as 0.0 and any
      // other as an empty string. SQLite stores a NaN as NULL, so a NaN float comes back as 0.0.
      if (stored == SQLITE_INTEGER || (stored == SQLITE_NULL && kind == kInt)) {
        values_[key] = static_cast<int64_t>(sqlite3_column_int64(q, 2));
      } else if (stored == SQLITE_FLOAT || (stored == SQLITE_NULL && kind == kFloat)) {
        values_[key] = sqlite3_column_double(q, 2);
      } else {
        // Pointer first, then length, since fetching the value may convert it and change its size.
        // The explicit length keeps zero bytes inside the value.
        const void* b = sqlite3_column_blob(q, 2);
        int n = sqlite3_column_bytes(q, 2);
        values_[key] = std::string(b ? static_cast<const char*>(b) : "", static_cast<size_t>(n));
      }
    }
    sqlite3_finalize(q);
    // Any other code means the table was read in part, so the store is refused rather than served
    // with keys missing.
    if (rc != SQLITE_DONE) return sqlite3_errmsg(db_);
    if (sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO kv (key, kind, value) VALUES (?1, ?2, ?3)", -1, &put_,
                           nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db_, "DELETE FROM kv WHERE key = ?1", -1, &del_, nullptr) != SQLITE_OK)
      return sqlite3_errmsg(db_);
    return {};
  }

 protected:
  void Write(const std::string& key, const Value& v) override {
    // A statement that has been stepped must be reset before it can be bound again.
    sqlite3_reset(put_);
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    if (auto* i = std::get_if<int64_t>(&v)) {
      sqlite3_bind_int(put_, 2, kInt);
      sqlite3_bind_int64(put_, 3, *i);
    } else if (auto* f = std::get_if<double>(&v)) {
      sqlite3_bind_int(put_, 2, kFloat);
      sqlite3_bind_double(put_, 3, *f);
    } else {
      auto& s = std::get<std::string>(v);
      sqlite3_bind_int(put_, 2, kText);
      sqlite3_bind_text(put_, 3, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
    }
    Check(sqlite3_step(put_), "write");
  }
  void Erase(const std::string& key) override {
    sqlite3_reset(del_);
    sqlite3_bind_text(del_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(del_), "delete");
  }
  void EraseAll() override {
    // sqlite3_exec reports success as SQLITE_OK, but Check expects the SQLITE_DONE of a finished
    // step, so the result is translated.
    Check(sqlite3_exec(db_, "DELETE FROM kv", nullptr, nullptr, nullptr) == SQLITE_OK ? SQLITE_DONE
                                                                                      : SQLITE_ERROR,
          "clear");
  }

 private:
  void Check(int rc, const char* what) {
    // The value stays in memory for this session; the log says it did not reach the disk, and the game
    // tells the player.
    if (rc == SQLITE_DONE) return;
    std::string why = sqlite3_errmsg(db_);
    log_.Error(std::string("Key-value store ") + what + " failed: " + why);
    bool full = (sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_FULL || sqlite3_system_errno(db_) == ENOSPC;
    WriteFailed({why, full});
  }
  sqlite3* db_;
  Log& log_;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* del_ = nullptr;
};

// Opens and checks one file; returns null with `error` set when it is not a usable store, and `damaged`
// set when the file is there but is not a sound store (rather than a path that cannot be opened at all).
std::unique_ptr<SqliteStore> TryOpen(const std::string& path, Log& log, std::string& error, bool& damaged) {
  damaged = false;
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    error = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return nullptr;
  }
  // SQLite opens a file it may not write for reading only, and every later write would fail: that is a
  // store that cannot be opened.
  if (path != ":memory:" && sqlite3_db_readonly(db, "main") == 1) {
    error = "the file can only be read";
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  auto store = std::make_unique<SqliteStore>(db, log);
  auto noteDamage = [&] {
    int code = sqlite3_errcode(db) & 0xFF;
    damaged = code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
  };
  auto exec = [&](const char* sql) -> bool {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      error = err ? err : sqlite3_errmsg(db);
      sqlite3_free(err);
      noteDamage();
      return false;
    }
    return true;
  };
  if (path != ":memory:") {
    if (!exec("PRAGMA journal_mode=WAL;") || !exec("PRAGMA synchronous=FULL;")) return nullptr;
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &q, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(db);
      noteDamage();
      return nullptr;
    }
    bool ok = sqlite3_step(q) == SQLITE_ROW && sqlite3_column_text(q, 0) &&
              std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) == "ok";
    if (!ok) {
      error = "integrity check failed";
      damaged = true;
    }
    sqlite3_finalize(q);
    if (!ok) return nullptr;
  }
  error = store->Prepare();
  if (!error.empty()) {
    noteDamage();
    return nullptr;
  }
  return store;
}

std::string UtcStamp() {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  // Gives 16 characters without colons or spaces, fit for a file name. It is exact to the second,
  // so two moves within one second get the same stamp and MoveAside has to number them.
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Renames without ever replacing what is at `to`; 0 or the errno.
int MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two codes mean that the kernel or file system lacks the flag. Others, such as EEXIST,
  // are real answers and go to the caller.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a hard link also refuses an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  return ::unlink(from.c_str()) == 0 ? 0 : errno;
}

// Moves the damaged file and its journal files to the first free "<path>.damaged-<stamp>[-N]"; the name
// taken, or empty (with `error`) when the file cannot be moved.
std::string MoveAside(const std::filesystem::path& path, std::string& error) {
  std::string stamp = path.string() + ".damaged-" + UtcStamp();
  for (int n = 1; n < 1000; ++n) {
    std::string aside = n == 1 ? stamp : stamp + "-" + std::to_string(n);
    std::error_code ec;
    // A leftover journal file also makes a name count as taken. The main name is tested by the
    // move itself, which leaves no gap between test and rename.
    if (std::filesystem::exists(aside + "-wal", ec) || std::filesystem::exists(aside + "-shm", ec)) continue;
    int rc = MoveNoReplace(path, aside);
    if (rc == EEXIST) continue;
    if (rc != 0) {
      error = std::strerror(rc);
      return {};
    }
    // The journal files keep the same base name, so SQLite can still pair them with the moved
    // file, and they do not end up beside the fresh database.
    for (const char* suffix : {"-wal", "-shm"}) {
      std::filesystem::path side = path.string() + suffix;
      if (std::filesystem::exists(side, ec)) MoveNoReplace(side, aside + suffix);
    }
    return aside;
  }
  error = "no free name beside it";
  return {};
}

std::unique_ptr<KeyValueStore> InMemory(Log& log) {
  std::string error;
  bool damaged = false;
  auto s = TryOpen(":memory:", log, error, damaged);
  if (!s) throw std::runtime_error("in-memory key-value store failed: " + error);
  return s;
}

}  // namespace

std::unique_ptr<KeyValueStore> OpenKeyValueStore(const std::filesystem::path& path, Log& log) {
  if (path.empty()) return InMemory(log);
  std::string error;
  bool damaged = false;
  std::error_code ec;
  // The result is not tested here: without the folder, the open below fails and reports it.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
  auto opened = [&](std::unique_ptr<SqliteStore> s) {
    s->file_ = path;
    return s;
  };
  // A failed TryOpen has already closed its connection, so the file is no longer held open here
  // when it is moved.
  if (auto s = TryOpen(path.string(), log, error, damaged)) return opened(std::move(s));
  if (!damaged || !std::filesystem::is_regular_file(path, ec)) {
    log.Error("Key-value store " + path.string() + " cannot be opened (" + error +
              "); nothing is saved this session");
    return InMemory(log);
  }
  // Keep the damaged file (and its journal) for inspection; never delete a player's data.
  std::string moveError;
  std::string aside = MoveAside(path, moveError);
  if (aside.empty()) {
    log.Error("Key-value store " + path.string() + " is damaged (" + error + ") and cannot be moved aside (" +
              moveError + "); nothing is saved this session");
    return InMemory(log);
  }
  log.Error("Key-value store " + path.string() + " could not be opened (" + error + "); moved it to " +
            aside + " and started a fresh store");
  // The path is free now, so this creates a new database. There is no second move: another failure
  // ends in memory.
  if (auto s = TryOpen(path.string(), log, error, damaged)) return opened(std::move(s));
  log.Error("Key-value store " + path.string() + " still cannot be opened (" + error +
            "); nothing is saved this session");
  return InMemory(log);
}

}  // namespace sv
