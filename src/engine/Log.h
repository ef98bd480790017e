// The device's log: plain lines, warnings and errors, kept in memory so tests can assert on them and
// optionally echoed to sinks (standard error, a log file) by the desktop game and the tools.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sv {

enum class LogLevel : uint8_t { Info, Warning, Error };

struct LogEntry {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  using Sink = std::function<void(const LogEntry&)>;

  void Info(std::string text) { Write(LogLevel::Info, std::move(text)); }
  void Warning(std::string text) { Write(LogLevel::Warning, std::move(text)); }
  void Error(std::string text) { Write(LogLevel::Error, std::move(text)); }
  void Write(LogLevel level, std::string text);

  // Sinks run synchronously inside Write, on the writing thread; the entry is transient. A sink added
  // later first receives the entries kept so far, so that what the device said while it started (a
  // damaged store moved aside) reaches every output that is added once it exists.
  void AddSink(Sink sink);

  const std::vector<LogEntry>& Entries() const { return entries_; }
  // Number of entries of `level` whose text contains `fragment`.
  int Count(std::string_view fragment, LogLevel level) const;
  // Number of entries of any level whose text contains `fragment`.
  int Count(std::string_view fragment) const;
  bool Contains(std::string_view fragment) const { return Count(fragment) > 0; }
  void Clear() { entries_.clear(); }
  // Keeps memory bounded in long headless runs; 0 means unbounded. The oldest half is dropped when full.
  void SetCapacity(size_t maxEntries) { capacity_ = maxEntries; }

  static Sink StderrSink(std::string prefix = {});
  // Appends each entry as one line to the file (made if missing), flushed at once; null with `error`
  // set when the file cannot be opened for writing.
  static Sink FileSink(const std::string& path, std::string& error);

 private:
  std::vector<LogEntry> entries_;
  std::vector<Sink> sinks_;
  size_t capacity_ = 100000;
};

const char* ToString(LogLevel level);

}  // namespace sv
