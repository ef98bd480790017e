// The team as the hub window sees it: who is in it and who leads it, members arriving and leaving, the
// team's end when its leader goes, and the start of a mission for every member through the remote call
// `LoadLevel` on the fixed view 1, which carries the mission's seed.
#pragma once

#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "net/NetworkClient.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class TeamHubPresenter : public Component, public net::RpcReceiver {
  SV_COMPONENT(TeamHubPresenter, Component)
 public:
  static constexpr int32_t hubViewId = 1;
  static constexpr int32_t leaderActorNumber = 1;
  // What the teams window says to the members of a team that ended because its leader left.
  static constexpr const char* leaderLeftText = "The team has ended: its leader left.";

  // Raised now, in the network phase of the frame the service reported it. The member is transient.
  Event<const net::Member&> OnPlayerConected;
  Event<const net::Member&> OnPlayerDisconected;
  // The leader left: this member has already left the team too.
  Event<> OnRoomClosing;
  // This device could not load the mission's location (now, or once its download ended): it has left the
  // team, so that the others play on without it. The line for the player.
  Event<const std::string&> OnLevelFailed;

  net::NetworkView* networkView = nullptr;  // on the same object

  // The team's members in the service's order (by actor number).
  const std::vector<net::Member>& players() const;
  // Whether this member created the team (actor number 1); the master client may be someone else.
  bool isLeader() const;

  // Closes the team (its visibility stays as chosen), draws the mission's seed, then sends
  // LoadLevel(levelName, seed) to every member, this one included.
  void StartGame(const std::string& levelName);
  // Back to the service's lobby; the connection stays.
  void LeaveTeam();

  // Seeds the mission from the team's name and `missionSeed` (MissionSeed.h), then loads the location.
  // Only the leader may send it; calls from anyone else are dropped and logged by every receiver. A
  // location this device must fetch first loads only if the member is still in the same team by then.
  void LoadLevel(const std::string& levelName, uint32_t missionSeed);

  void DeclareRpcs(net::RpcTable& t) override;
  void Awake() override;
  void OnDestroy() override;

 private:
  void MemberLeft(const net::Member& member);
  ListenerHandle entered_, left_;
};

}  // namespace sv::game
