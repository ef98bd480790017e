// The headless runner's lobby: the way into a team it is asked for (played by play/LobbyControls.h), and
// the event-log lines that show the team's code, who stands in the hub and each scene that loads. Kept
// apart from the runner's core.
//
//   --lobby create | create-private | random | join:CODE
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/EventBus.h"

#include "engine/App.h"
#include "play/LobbyControls.h"

namespace sv::runner {

using play::LobbyPlan;

// Reads "create", "create-private", "random" or "join:CODE"; false with the reason otherwise.
bool ParseLobbyPlan(const std::string& text, LobbyPlan& plan, std::string& error);

// Reports, once each change: "scene_loaded" for every scene, "team_code" when the hub shows a code,
// "hub_members" when the avatars change (nicknames and spots) and "member_left" for a member who goes.
class LobbyWatch {
 public:
  using EmitFn = std::function<void(const std::string& event, nlohmann::json fields)>;
  // Starts listening: the scenes' loads are written at once, the hub's changes at each Report.
  void Attach(App& app, EmitFn emit);
  // The hub's team code and members, when they changed since the last call.
  void Report(App& app);

 private:
  EmitFn emit_;
  bool changed_ = false;
  std::vector<Subscription> subscriptions_;
  std::string lastCode_;
  std::string lastMembers_;
};

}  // namespace sv::runner
