// The event-log lines for what happens to one member's mission as a whole: where the set-up laid the
// tools and the loot, the windows it opens, the players the ghost catches and, on the member that runs
// the ghost, the ghost's state switches.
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
#include "engine/Object.h"
#include "engine/Ref.h"

namespace sv {
class App;
}

namespace sv::runner {

class MissionWatch {
 public:
  using Emit = std::function<void(const std::string& event, nlohmann::json fields)>;
  explicit MissionWatch(App& app);

  // Where the set-up put each tool and each piece of loot since the last call, in the order it did. Read
  // before the frame's physics step, so before anything has fallen or settled.
  void ReportPlaced(const Emit& emit);
  // Forgets what was placed and not reported (the play began: the log's set-up part is over).
  void ForgetPlaced() { placed_.clear(); }
  // The windows opened since the last call that are open still, in the order they opened.
  void ReportWindows(App& app, const Emit& emit);
  // The players caught since the last call that are dead still, in the order they stand in the scene.
  void ReportDeaths(App& app, const Emit& emit);
  // The ghost's state, when it switched since the last call and differs from the last one written.
  void ReportGhostState(App& app, const Emit& emit);

 private:
  struct Placed {
    Ref<GameObject> item;
    bool loot;
    std::string templatePath;
  };
  std::vector<Placed> placed_;
  std::set<uint64_t> opened_;  // windows, by instance id
  std::set<uint64_t> caught_;  // players, by instance id
  bool ghostSwitched_ = false;
  std::string ghostState_ = "None";
  std::vector<Subscription> subscriptions_;
};

}  // namespace sv::runner
