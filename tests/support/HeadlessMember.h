// A headless game process of a team test and its event log, read as it comes, one JSON object a line.
#pragma once

#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace sv::test {

struct HeadlessMember {
  using Json = nlohmann::json;
  std::unique_ptr<ChildProcess> process;
  std::vector<Json> events;
  size_t parsed = 0;

  void Read() {
    process->Pump();
    const auto& lines = process->lines();
    for (; parsed < lines.size(); ++parsed) {
      Json j = Json::parse(lines[parsed], nullptr, false);
      if (!j.is_discarded()) events.push_back(std::move(j));
    }
  }
  // Events named `event` (and matching `where`), in order.
  std::vector<Json> All(const std::string& event, const std::function<bool(const Json&)>& where = {}) const {
    std::vector<Json> out;
    for (auto& e : events)
      if (e.value("event", "") == event && (!where || where(e))) out.push_back(e);
    return out;
  }
  // The last `count` events, for a failure's message.
  std::string Tail(size_t count = 12) const {
    std::string s;
    for (size_t i = events.size() > count ? events.size() - count : 0; i < events.size(); ++i)
      s += events[i].dump() + "\n";
    return s;
  }
};

// Reads every member's log until `done` holds or `seconds` of wall time pass.
inline bool ReadUntil(const std::vector<std::unique_ptr<HeadlessMember>>& members,
                      const std::function<bool()>& done, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    for (auto& m : members) m->Read();
    if (done()) return true;
    ::usleep(5000);
  }
  return false;
}

}  // namespace sv::test
