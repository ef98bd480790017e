// Bots decide typed actions and play them through the same controls; the crew that the desktop game's
// "Add bots" runs brings them into the leader's team by its code, with no headless runner about.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/App.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/composition/GameIniter.h"
#include "game/composition/StartScreenIniter.h"
#include "game/interactables/LeaveGame.h"
#include "game/persistence/SaveManager.h"
#include "net/NetworkClient.h"
#include "net/Registration.h"
#include "net/core/Hub.h"
#include "play/BotCrew.h"
#include "play/BotLines.h"
#include "play/HouseMember.h"
#include "play/LobbyControls.h"

namespace sv::play {
namespace {

TEST(Bots, ABotAloneOpensTheTruckWithTheControlsAPersonUses) {
  test::HouseMember h("BOT01");
  auto* truck = h.app().FindObjectOfType<game::LeaveGame>(true);
  ASSERT_NE(truck, nullptr);
  ASSERT_EQ(truck->useCount, 0);

  // What the first seat decides at the start: stand by the panel, look at it, press F.
  BotHunter hunter("BOT01", h.member().client->LocalActorNumber(), 0, std::make_shared<BotTeamTalk>());
  std::vector<Action> first = hunter.Next(h.app(), 0);
  EXPECT_EQ(hunter.task(), "open the truck");
  ASSERT_EQ(first.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<Walk>(first[0]));
  ASSERT_TRUE(std::holds_alternative<Look>(first[1]));
  EXPECT_EQ(std::get<Look>(first[1]).at, truck->gameObject().name());
  ASSERT_TRUE(std::holds_alternative<Key>(first[2]));
  EXPECT_EQ(std::get<Key>(first[2]).key, KeyCode::F);
  EXPECT_TRUE(std::holds_alternative<Wait>(first[3]));

  // Played as a member's lines, it gets there and the truck opens.
  h.member().lines = std::make_unique<BotLines>(0);
  double until = h.PlayTime() + 30;
  while (truck->useCount == 0 && h.PlayTime() < until) h.Frame();
  EXPECT_GE(truck->useCount, 1) << "the bot never opened the truck";
  ASSERT_FALSE(h.tasks.empty());
  EXPECT_EQ(h.tasks.front(), "open the truck");
  bool walked = false;
  for (auto& r : h.outcomes) {
    if (const auto* w = std::get_if<Walked>(&r.outcome)) walked = walked || w->end == WalkEnd::Arrived;
    EXPECT_FALSE(std::holds_alternative<Failed>(r.outcome)) << std::get<Failed>(r.outcome).why;
  }
  EXPECT_TRUE(walked) << "it walked to the panel";
}

// The leader's hub, as the desktop game's: its "Add bots" button fills the team with bots of a crew that
// follows the leader's frames, and once the leader starts they hunt beside it.
TEST(Bots, TheHubsAddBotsButtonBringsACrewThatHuntsBesideTheLeader) {
  net::Hub hub;
  AppConfig cfg;
  cfg.name = "leader";
  App leader(cfg);
  net::RegisterNetComponents(leader.registry());
  game::RegisterGame(leader);
  game::SaveManager(leader).SetPlayerData({"Leader", 0, game::Difficulty::Easy, "Female", false}, true);
  net::ConnectSettings& s = leader.Service<net::NetworkClient>().settings();
  s.carrier = net::Carrier::Hub;
  s.hub = &hub;
  std::vector<std::string> joined;
  std::map<int, std::string> tasks;  // by bot: the last it took up
  CrewOptions options;
  options.reports.botTask = [&](const Member& bot, const std::string& task) { tasks[bot.index] = task; };
  options.joined = [&](const Member& bot, const std::string& team) {
    joined.push_back(MemberNickName(bot.index) + " " + team);
  };
  BotCrew crew(leader, std::move(options));
  crew.FollowFrames();
  game::GameIniter::InitGame(leader);
  auto until = [&](const std::function<bool()>& done, double seconds) {
    double end = leader.time().realtimeSinceStartup + seconds;
    while (!done() && leader.time().realtimeSinceStartup < end) leader.Step();
    return done();
  };
  ASSERT_TRUE(until(
      [&] {
        auto* start = leader.FindObjectOfType<game::StartScreenIniter>();
        return start && start->initialized();
      },
      20));
  ASSERT_EQ(TapButton(leader, "MultiplayerButton", "Multiplayer button"), "");
  ASSERT_TRUE(until([&] { return InTeamsWindow(leader); }, 20));
  LobbyPlan create;
  create.way = LobbyPlan::Way::Create;
  ASSERT_EQ(EnterTeam(leader, create), "");
  ASSERT_TRUE(until([&] { return InTeamHub(leader); }, 20));
  ASSERT_TRUE(until([&] { return leader.FindObject("AddBotsButton") != nullptr; }, 5));

  ASSERT_EQ(TapButton(leader, "AddBotsButton", "add-bots button"), "");
  ASSERT_TRUE(until([&] { return crew.size() > 0 && crew.arriving() == 0 && HubAvatars(leader) == 4; }, 60))
      << HubAvatars(leader) << " in the hub";
  std::string code = leader.Service<net::NetworkClient>().CurrentTeam()->name;
  EXPECT_EQ(joined, (std::vector<std::string>{"Bot1 " + code, "Bot2 " + code, "Bot3 " + code}));
  for (Member* bot : crew.members()) EXPECT_TRUE(InTeamHub(*bot->app));

  auto startable = [&] {
    GameObject* start = leader.FindObject("StartButton");
    Button* button = start ? start->GetComponent<Button>() : nullptr;
    return button && button->IsInteractable();
  };
  ASSERT_TRUE(until(startable, 20)) << "the hub never let the leader start";
  ASSERT_EQ(TapButton(leader, "StartButton", "start button"), "");
  ASSERT_TRUE(until(
      [&] {
        if (crew.members().size() != 3) return false;
        for (Member* bot : crew.members())
          if (!bot->setupDone) return false;
        return true;
      },
      120))
      << "the bots never reached the mission";
  ASSERT_TRUE(until([&] { return tasks.size() == 3; }, 20)) << tasks.size() << " bots took up a task";
  for (Member* bot : crew.members()) EXPECT_EQ(bot->app->scene().name(), "ShadowVORN");
}

}  // namespace
}  // namespace sv::play
