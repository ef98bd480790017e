/*
 * Keeps log entries in memory and passes each new one to the sinks in the order they were added.
 * Write trims, stores, then calls the sinks with the stored entry; AddSink replays the kept
 * entries before it registers the sink. Count searches only what trimming has left.
 */
#include "engine/Log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace sv {

const char* ToString(LogLevel level) {
  switch (level) {
    case LogLevel::Info:
      return "info";
    case LogLevel::Warning:
      return "warning";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}

void Log::Write(LogLevel level, std::string text) {
  if (capacity_ && entries_.size() >= capacity_) {
    // Dropping half at once makes the costly shift of the vector rare: with a capacity of 100, the
    // 101st write drops 50 entries and leaves 51.
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<long>(entries_.size() / 2));
  }
  entries_.push_back({level, std::move(text)});
  for (auto& sink : sinks_) sink(entries_.back());
}

void Log::AddSink(Sink sink) {
  for (auto& e : entries_) sink(e);
  sinks_.push_back(std::move(sink));
}

int Log::Count(std::string_view fragment, LogLevel level) const {
  int n = 0;
  for (auto& e : entries_) n += (e.level == level && e.text.find(fragment) != std::string::npos);
  return n;
}

int Log::Count(std::string_view fragment) const {
  int n = 0;
  for (auto& e : entries_) n += e.text.find(fragment) != std::string::npos;
  return n;
}

Log::Sink Log::StderrSink(std::string prefix) {
  return [prefix = std::move(prefix)](const LogEntry& e) {
    if (e.level == LogLevel::Info)
      std::fprintf(stderr, "%s%s\n", prefix.c_str(), e.text.c_str());
    else
      std::fprintf(stderr, "%s%s: %s\n", prefix.c_str(), ToString(e.level), e.text.c_str());
  };
}

Log::Sink Log::FileSink(const std::string& path, std::string& error) {
  // Copies of the sink share one FILE, closed with the last copy. shared_ptr runs its deleter for
  // a null pointer too, hence the test.
  std::shared_ptr<std::FILE> file(std::fopen(path.c_str(), "a"), [](std::FILE* f) {
    if (f) std::fclose(f);
  });
  if (!file) {
    error = std::strerror(errno);
    // Calling an empty std::function throws, so test the result before handing it to AddSink.
    return nullptr;
  }
  return [file](const LogEntry& e) {
    if (e.level == LogLevel::Info)
      std::fprintf(file.get(), "%s\n", e.text.c_str());
    else
      std::fprintf(file.get(), "%s: %s\n", ToString(e.level), e.text.c_str());
    std::fflush(file.get());
  };
}

}  // namespace sv
