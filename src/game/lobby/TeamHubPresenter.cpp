#include "game/lobby/TeamHubPresenter.h"

#include "engine/App.h"
#include "game/core/MissionSeed.h"
#include "game/scene/SceneLoader.h"

namespace sv::game {

namespace {
constexpr const char* kLog = "TeamHubPresenter: ";
}

void TeamHubPresenter::DeclareRpcs(net::RpcTable& t) {
  // The name must match the one StartGame sends.
  t.Add("LoadLevel", &TeamHubPresenter::LoadLevel, net::Sender::Leader);
}

void TeamHubPresenter::Awake() {
  networkView = GetComponent<net::NetworkView>();
  // The same fixed number on every device lets the call find this object's counterpart there.
  if (networkView)
    networkView->viewId = hubViewId;
  else
    app().log().Error(std::string(kLog) + "no NetworkView on its object; the team cannot start a game");
  auto& client = app().Service<net::NetworkClient>();
  Ref<TeamHubPresenter> self(this);
  entered_ = client.onMemberEntered.AddListener([self](const net::Member& m) {
    if (TeamHubPresenter* me = self.Get()) me->OnPlayerConected.Invoke(m);
  });
  left_ = client.onMemberLeft.AddListener([self](const net::Member& m) {
    if (TeamHubPresenter* me = self.Get()) me->MemberLeft(m);
  });
}

void TeamHubPresenter::OnDestroy() {
  if (auto* client = app().FindService<net::NetworkClient>()) {
    client->onMemberEntered.RemoveListener(entered_);
    client->onMemberLeft.RemoveListener(left_);
  }
}

const std::vector<net::Member>& TeamHubPresenter::players() const {
  return app().Service<net::NetworkClient>().Members();
}

bool TeamHubPresenter::isLeader() const {
  return app().Service<net::NetworkClient>().LocalActorNumber() == leaderActorNumber;
}

void TeamHubPresenter::StartGame(const std::string& levelName) {
  auto& client = app().Service<net::NetworkClient>();
  if (!client.InTeam() || !networkView) {
    app().log().Error(std::string(kLog) + "cannot start \"" + levelName + "\": not in a team or no view");
    return;
  }
  // Nobody may join while the team is away on a mission. Closed is enough: a random join looks only at
  // open teams, so the team keeps the visibility its leader chose for when it is back in the hub.
  client.SetTeamOpen(false);
  // A new case each mission: the team's name alone would give the same ghost and loot every time.
  uint32_t seed = DrawMissionSeed(app());
  networkView->RPC("LoadLevel", net::RemoteTarget::All, levelName, static_cast<int32_t>(seed));
}

void TeamHubPresenter::LoadLevel(const std::string& levelName, uint32_t missionSeed) {
  auto& client = app().Service<net::NetworkClient>();
  const net::TeamInfo* team = client.CurrentTeam();
  std::string teamName = team ? team->name : std::string();
  // Every member seeds alike, so the mission's shared draws agree from its first frame.
  SeedMission(app(), teamName, missionSeed);
  app().log().Info(std::string(kLog) + "loading \"" + levelName + "\" for team " + teamName);
  App* a = &app();
  auto sameTeam = [a, teamName] {
    const net::TeamInfo* now = a->Service<net::NetworkClient>().CurrentTeam();
    return now && now->name == teamName;
  };
  SceneLoadRequest request;
  // A member that left while its download ran is not loaded into the location alone.
  request.stillWanted = sameTeam;
  Ref<TeamHubPresenter> self(this);
  request.onFailed = [a, self, sameTeam, levelName](const std::string& why) {
    if (!sameTeam()) return;
    // The others set the location up without this member: the set-up counts those present.
    std::string line = "You left the team: " + why + ".";
    a->log().Warning(std::string(kLog) + "cannot load \"" + levelName + "\"; leaving the team: " + why);
    a->Service<net::NetworkClient>().LeaveTeam();
    if (TeamHubPresenter* me = self.Get()) me->OnLevelFailed.Invoke(line);
  };
  SceneLoader::LoadScene(app(), levelName, std::move(request));
}

void TeamHubPresenter::MemberLeft(const net::Member& member) {
  // The leader's own departure raises OnRoomClosing and not OnPlayerDisconected.
  if (member.actorNumber != leaderActorNumber) {
    OnPlayerDisconected.Invoke(member);
    return;
  }
  // A team does not outlive its creator.
  app().log().Info(std::string(kLog) + "the team's leader " + member.nickName + " left; leaving the team");
  LeaveTeam();
  OnRoomClosing.Invoke();
}

void TeamHubPresenter::LeaveTeam() {
  auto& client = app().Service<net::NetworkClient>();
  if (client.InTeam()) client.LeaveTeam();
}

}  // namespace sv::game
