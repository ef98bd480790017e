// The device's key-value store (the player's record and settings), on SQLite.
//
// Values are typed: integer, float or text. Reading a key as another type than it was written gives the
// default. Every Set lands whole or not at all (one autocommitted statement in WAL mode with full
// synchronous writes), so a process killed mid-write leaves the old or the new value. Reads are served
// from memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/Event.h"

namespace sv {

class Log;

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;

  void SetInt(const std::string& key, int64_t value) { Put(key, Value(value)); }
  void SetFloat(const std::string& key, double value) { Put(key, Value(value)); }
  void SetString(const std::string& key, const std::string& value) { Put(key, Value(value)); }
  int64_t GetInt(const std::string& key, int64_t fallback = 0) const;
  double GetFloat(const std::string& key, double fallback = 0) const;
  std::string GetString(const std::string& key, const std::string& fallback = {}) const;
  bool HasKey(const std::string& key) const { return values_.count(key) != 0; }
  enum class Type { None, Int, Float, Text };
  Type TypeOf(const std::string& key) const;
  // Copies a value to a new key as it is, whatever its type; false (and nothing written) when `from` is
  // missing or `to` already exists, so a copy never overwrites.
  bool CopyKey(const std::string& from, const std::string& to);
  void DeleteKey(const std::string& key);
  void DeleteAll();
  size_t size() const { return values_.size(); }
  // The file behind the store; empty when it lives in memory only.
  const std::filesystem::path& file() const { return file_; }

  // A write that did not reach the file (the value stays in memory for this session): why, and whether
  // the disk is full. Raised for each failed write; writeFailed() says whether any has failed since the
  // store was opened.
  struct WriteFailure {
    std::string why;
    bool diskFull = false;
  };
  Event<const WriteFailure&> onWriteFailed;
  bool writeFailed() const { return writeFailed_; }

 protected:
  using Value = std::variant<int64_t, double, std::string>;
  virtual void Write(const std::string& key, const Value& v) = 0;
  virtual void Erase(const std::string& key) = 0;
  virtual void EraseAll() = 0;
  std::map<std::string, Value> values_;
  std::filesystem::path file_;
  void WriteFailed(const WriteFailure& f) {
    writeFailed_ = true;
    onWriteFailed.Invoke(f);
  }

 private:
  bool writeFailed_ = false;
  void Put(const std::string& key, Value v);
};

// Opens the store at `path`, or an in-memory one when `path` is empty. A damaged file (not a database, or
// failing its integrity check) is moved aside as "<path>.damaged-<UTC timestamp>" (with "-2", "-3", ...
// when that name is taken; a move never replaces a file) with an error naming both paths, and a fresh
// store is used instead. A path that cannot be opened at all (a folder, no permission, a file that can
// only be read, a full disk) is left alone and the store lives in memory, with an error; file() then is
// empty.
std::unique_ptr<KeyValueStore> OpenKeyValueStore(const std::filesystem::path& path, Log& log);

}  // namespace sv
