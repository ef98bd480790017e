// The event-log lines for what happens to one member's mission as a whole: the windows it opens, the
// players the ghost catches and, on the member that runs the ghost, the ghost's state switches.
//
// As with the tools, the game tells these as events in the middle of a frame and the log writes them at
// its own points after the member's step: the watch keeps what it heard until each Report.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "engine/EventBus.h"

namespace sv {
class App;
}

namespace sv::runner {

class MissionWatch {
 public:
  using Emit = std::function<void(const std::string& event, nlohmann::json fields)>;
  explicit MissionWatch(App& app);

  // The windows opened since the last call that are open still, in the order they opened.
  void ReportWindows(App& app, const Emit& emit);
  // The players caught since the last call that are dead still, in the order they stand in the scene.
  void ReportDeaths(App& app, const Emit& emit);
  // The ghost's state, when it switched since the last call and differs from the last one written.
  void ReportGhostState(App& app, const Emit& emit);

 private:
  std::set<uint64_t> opened_;  // windows, by instance id
  std::set<uint64_t> caught_;  // players, by instance id
  bool ghostSwitched_ = false;
  std::string ghostState_ = "None";
  std::vector<Subscription> subscriptions_;
};

}  // namespace sv::runner
