// The leader's bot hunters: extra headless members in the leader's process, each with its own App and
// network client, that join the leader's team by its code through their own start screen and teams
// window, as any joiner does, over the same relay (or in-process hub) as the leader. In a mission each
// plays with a BotHunter (BotLines.h) through the member machinery the runner uses (Member.h); bots of one
// crew share what they find (one BotTeamTalk a mission). The owner steps them once per frame of the leader's
// device, on its fixed clock: the desktop game at the end of each of the leader's frames (FollowFrames), the
// headless runner from its own loop (Step). They leave when the leader leaves the team or the crew goes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/App.h"
#include "play/Member.h"

namespace sv::play {

struct CrewOptions {
  MemberSetup device;  // content, cache, difficulty, pictures; the index is each bot's spot
  // Runs on each bot's member as it is made (the runner writes what it does into its event log).
  std::function<void(Member&)> made;
  // Runs after each step of a bot's device.
  std::function<void(Member&)> stepped;
  // What the bots do: their actions and tasks, and each bot's arrival in the team and its leaving.
  PlayReports reports;
  std::function<void(const Member&, const std::string& team)> joined;
  std::function<void(const Member&, const std::string& why)> left;
  double joinSeconds = 60;       // seconds of a bot's clock to stand in the hub, or it gives up
  double leaderGoneSeconds = 3;  // seconds the leader may be out of the team (a rejoin) before bots go
};

class BotCrew {
 public:
  BotCrew(App& leader, CrewOptions options = {});
  ~BotCrew();
  BotCrew(const BotCrew&) = delete;
  BotCrew& operator=(const BotCrew&) = delete;

  // Starts `count` bots (at most the team's free spots beyond those already coming) that join the team
  // of that code; returns how many were started. The leader's hub asks through game::BotHost.
  int Add(const std::string& teamCode, int count);
  // One fixed frame of every bot: its lines, its device's step, its way through the lobby.
  void Step();
  // Steps the crew at the end of every frame of the leader's device, until the crew goes.
  void FollowFrames();

  // Bots started that do not stand in the team's hub yet.
  int arriving() const;
  // Every bot now, in the order started.
  std::vector<Member*> members() const;
  size_t size() const { return bots_.size(); }

 private:
  enum class Stage { Starting, Teams, Joining, Hub, Loading, Playing, Gone };
  struct Bot {
    std::unique_ptr<Member> member;
    Stage stage = Stage::Starting;
    double since = 0;      // the bot's real seconds when the stage began
    double playStart = 0;  // the bot's real seconds when its set-up finished
    std::string code;
  };

  void Advance(Bot& bot);
  void Enter(Bot& bot, Stage stage);
  void Leave(Bot& bot, const std::string& why);
  static double Clock(const Member& m);
  int NextSpot() const;

  App& leader_;
  CrewOptions options_;
  MemberPlayer player_;
  std::vector<std::unique_ptr<Bot>> bots_;
  double leaderGoneSince_ = -1;
  ListenerHandle frameHook_;
  bool following_ = false;
};

}  // namespace sv::play
