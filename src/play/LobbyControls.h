// The lobby's controls: how a member gets from the start screen into a team and where it stands, by the
// lobby's own buttons.
#pragma once

#include <string>
#include <string_view>

#include "engine/App.h"

namespace sv::play {

struct LobbyPlan {
  enum class Way { None, Create, CreatePrivate, Random, Join } way = Way::None;
  std::string code;  // Join: the team code as typed
  bool creates() const { return way == Way::Create || way == Way::CreatePrivate; }
};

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

}  // namespace sv::play
