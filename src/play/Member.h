// One headless member of a team as the runner and the leader's bot crew play it: its device (an App with
// its own network client, no window, no audio device) and where its lines come from (a script's, or its
// bot hunter's). MemberPlayer plays the lines through the controls a person uses: the stick, the look,
// the F and Q keys, the HUD's buttons; an action that takes time runs as a control of its own (a walk,
// a wait, a toss, a phrase said until a hunt) and reports its outcome when it ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/App.h"
#include "game/agreement/Agreement.h"
#include "game/core/Difficulty.h"
#include "net/NetworkClient.h"
#include "play/Actions.h"

namespace sv::game {
class PlayerBehaviour;
}

namespace sv::play {

struct BotTeamTalk;
struct Member;
struct MemberRun;
class MemberPlayer;

// What the member's owner keeps beside it (the runner: what its event log has reported of it).
struct MemberNotes {
  virtual ~MemberNotes() = default;
};

// Where a member's lines come from: a script's timed lines, or what its bot hunter decides.
class LineSource {
 public:
  virtual ~LineSource() = default;
  // Called when the member is free, before the lines due are taken (a bot decides here).
  virtual void Refill(Member& /*m*/, const MemberRun& /*run*/, double /*time*/) {}
  // The next line due at `time` (seconds of play), or none.
  virtual std::optional<Line> Next(double time) = 0;
  // Whether nothing is left to play this mission.
  virtual bool Finished() const = 0;
  // Once per frame after the member's step (a bot's player sees and hears).
  virtual void Watch(Member& /*m*/, double /*time*/) {}
  // A new mission: the lines from their first.
  virtual void Restart() = 0;
};

// A script's lines for one member, each started at its time, or later while the one before still runs.
class ScriptedLines : public LineSource {
 public:
  struct Timed {
    double time = 0;  // seconds of play
    Line line;
  };
  explicit ScriptedLines(std::vector<Timed> lines) : lines_(std::move(lines)) {}
  std::optional<Line> Next(double time) override;
  bool Finished() const override { return next_ >= lines_.size(); }
  void Restart() override { next_ = 0; }

 private:
  std::vector<Timed> lines_;
  size_t next_ = 0;
};

// An action under way: a walk, a wait, a toss about to leave the hand, a phrase said until a hunt.
class Control {
 public:
  explicit Control(int line) : line(line) {}
  virtual ~Control() = default;
  // One frame of the action; false once it has ended (its outcome reported).
  virtual bool Continue(MemberPlayer& player, Member& m) = 0;
  const int line;
};

struct Member {
  Member();
  ~Member();
  int index = 0;  // the member's place in the team: a script's WHO, a bot's seat
  std::unique_ptr<App> app;
  net::NetworkClient* client = nullptr;
  std::unique_ptr<LineSource> lines;  // null: it plays nothing
  std::unique_ptr<Control> running;   // the action under way; null: the member is free
  bool huntSeen = false;              // a hunt began (the call that starts it reached this member)
  bool setupDone = false;             // the location's set-up finished on this member
  int keyLine = 0;                    // a key pressed before the last frame, whose effect is reported
  std::vector<game::AgreementPoint> agreement;  // this mission's points
  std::unique_ptr<MemberNotes> notes;
  std::vector<Subscription> heard;  // the game events that set huntSeen and setupDone

  // A new mission: the lines from their first, nothing under way.
  void Restart();
};

// How a member's device is made.
struct MemberSetup {
  int index = 0;
  std::filesystem::path content;      // empty: the content folder the build was made from
  std::filesystem::path cacheFolder;  // built navigation meshes between runs; empty: none kept
  // The player's profile file the member plays with (its record, when it holds one, is kept); empty: a
  // fresh profile in memory.
  std::filesystem::path profile;
  game::Difficulty difficulty = game::Difficulty::Easy;
  std::function<void(App&)> prepareApp;  // runs on the App as it is made (real off-screen photos)
};

// The nickname a member of that index plays under ("Bot0".."Bot3"), its skin and voice taken in turn.
std::string MemberNickName(int index);
// The skins of "Skins/" (sorted by name) in the order members take them, and the voice of each.
inline constexpr int32_t kMemberSkins[] = {1, 0, 2, 3};
const char* SkinVoice(int32_t skinID);
// Dresses the member's player record in another skin (and its voice).
void DressMember(Member& m, int32_t skinID);

// A member's device with the game registered, the audio manager in place, silent headless audio and a
// player record of its own; its network client is not connected yet. The member sees the calls that
// end the set-up and start a hunt (setupDone, huntSeen).
std::unique_ptr<Member> MakeMember(const MemberSetup& setup);

// Whether the location's set-up is over on this member, and so `setupDone`: its last call reached the
// member, or the member caught up on it from the master's shared state (its link was down through that
// call, or it loaded after the call went), or the tutorial's welcome waits (the tutorial has no set-up
// calls).
bool SetUpOver(Member& m);

// The member's own player in its location; null outside one.
game::PlayerBehaviour* LocalPlayer(Member& m);

// What is told of a member's play, as it happens.
struct PlayReports {
  std::function<void(const Member&, const Line&)> started;  // before the action is tried
  // What came of a line: once when it ends (Done, Failed, Walked, Pictured); a phrase said until a hunt
  // also reports each refused press as it goes on.
  std::function<void(const Member&, int line, const Outcome&)> outcome;
  std::function<void(const Member&, int line, const DoorStep&)> door;   // a walk's own steps
  std::function<void(const Member&, const std::string& task)> botTask;  // a bot took up a new task
};

// What a member's actions need from the run they are part of.
struct MemberRun {
  std::function<double(const Member&)> playTime;  // seconds of play for the member's lines
  PlayReports reports;
  std::string teamName;               // seeds the bots' generators
  std::shared_ptr<BotTeamTalk> talk;  // what the bots of this process tell each other
  std::function<bool(App&, const std::string& file, std::string& error)> takeScreenshot;
};

class MemberPlayer {
 public:
  MemberRun run;

  // Starts the lines that are due (a bot's: what its hunter decides now) and advances the running one.
  void Act(Member& m);
  // Whether the member has nothing left to play this mission.
  bool Done(const Member& m) const;
  // Once per frame after the member's step: what a bot's player sees and hears now.
  void Watch(Member& m);
  // Starts one line now, whatever its time.
  void Start(Member& m, const Line& line);

  double PlayTime(const Member& m) const { return run.playTime(m); }
  void Report(const Member& m, int line, const Outcome& outcome) const {
    if (run.reports.outcome) run.reports.outcome(m, line, outcome);
  }
  void Report(const Member& m, int line, const DoorStep& step) const {
    if (run.reports.door) run.reports.door(m, line, step);
  }

 private:
  bool Continue(Member& m);
};

}  // namespace sv::play
