// The event-log lines for what a player sees or hears of each tool on one member (an EMF level, a thermometer
// reading as its label shows it, a radio reply, a sign, a photo, incense smoke, a sedative's fear change).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

namespace sv {
class App;
}

namespace sv::runner {

class ToolWatch {
 public:
  using Emit = std::function<void(const std::string& event, nlohmann::json fields)>;
  // With a folder, the member's own photos are saved there as JPEG files (photoN.jpg).
  explicit ToolWatch(std::filesystem::path photoFolder = {}) : photoFolder_(std::move(photoFolder)) {}
  // Reports what changed on this member's tools since the last call.
  void Observe(App& app, const Emit& emit);

 private:
  std::filesystem::path photoFolder_;
  std::map<std::string, nlohmann::json> seen_;  // the last reported state, by key
};

}  // namespace sv::runner
