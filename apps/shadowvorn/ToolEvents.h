// The event-log lines for what a player sees or hears of each tool on one member (an EMF level, a thermometer
// reading as its label shows it, a radio reply, a sign, a photo, incense smoke, a sedative's fear change).
//
// The tools tell their changes as game events, in the middle of a frame; the log writes them at its own
// point of the frame, after the member's step, so the watch keeps what it heard until Report. A change
// that is undone before then (a level up and back down within one frame) is not written, and the lines
// come in the order the tools stand in the scene, whatever order they changed in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "engine/EventBus.h"
#include "engine/Ref.h"

namespace sv {
class App;
}
namespace sv::game {
class ToolItem;
}

namespace sv::runner {

class ToolWatch {
 public:
  using Emit = std::function<void(const std::string& event, nlohmann::json fields)>;
  // Starts listening to the tools of `app`.
  explicit ToolWatch(App& app);
  // Writes what changed on this member's tools since the last call.
  void Report(App& app, const Emit& emit);

 private:
  // In the order of a tool's lines (the EMF reader's level before its break).
  enum class Aspect : uint8_t { Level, Broken, Reading, Replies, Sign, Photos, Smoke, Uses };
  using Key = std::pair<uint64_t, Aspect>;  // the tool's instance id and what changed on it
  struct Heard {
    Ref<game::ToolItem> tool;
    nlohmann::json value;
  };
  void Hear(game::ToolItem& tool, Aspect aspect, nlohmann::json from, nlohmann::json to);
  void Line(game::ToolItem& tool, Aspect aspect, const nlohmann::json& value, const Emit& emit);

  std::map<Key, nlohmann::json> reported_;  // the last state written (or the one the tool began in)
  std::map<Key, Heard> heard_;              // the newest state of each aspect that changed since
  std::vector<Subscription> subscriptions_;
};

}  // namespace sv::runner
