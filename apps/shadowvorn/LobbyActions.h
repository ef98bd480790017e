// The headless runner's lobby: how a bot member gets from the start screen into a team, starts the
// team's missions and leaves, by tapping the lobby's own buttons, and the event-log lines that show the
// team's code, who stands in the hub and each scene that loads. Kept apart from the runner's core.
//
//   --lobby create | create-private | random | join:CODE
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

#include "engine/App.h"

namespace sv::runner {

struct LobbyPlan {
  enum class Way { None, Create, CreatePrivate, Random, Join } way = Way::None;
  std::string code;  // Join: the team code as typed
  bool creates() const { return way == Way::Create || way == Way::CreatePrivate; }
};

// Reads "create", "create-private", "random" or "join:CODE"; false with the reason otherwise.
bool ParseLobbyPlan(const std::string& text, LobbyPlan& plan, std::string& error);

// Taps in the next frame's input phase, as a finger does. Empty, or why the button cannot be tapped.
std::string TapButton(App& app, std::string_view objectName, const char* what);

// Where the member stands in the lobby scene.
bool InTeamsWindow(App& app);
bool InTeamHub(App& app);
// The avatars the hub shows now (0 outside the hub).
int HubAvatars(App& app);
// Whether any member of the team is still marked as in a mission.
bool AnyMemberInGame(App& app);

// Presses the teams window's buttons for the plan (ticking the box to private first when asked).
std::string EnterTeam(App& app, const LobbyPlan& plan);

// Reports, once each change: "scene_loaded" for every scene, "team_code" when the hub shows a code,
// "hub_members" when the avatars change (nicknames and spots) and "member_left" for a member who goes.
class LobbyWatch {
 public:
  using EmitFn = std::function<void(const std::string& event, nlohmann::json fields)>;
  void Attach(App& app, EmitFn emit);
  void Observe(App& app);

 private:
  EmitFn emit_;
  std::string lastCode_;
  std::string lastMembers_;
};

}  // namespace sv::runner
