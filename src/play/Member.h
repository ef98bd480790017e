// One headless member of a team as the runner and the leader's bot crew play it: its device (an App with
// its own network client, no window, no audio device) and the lines it works through (a script's or its
// bot hunter's). MemberPlayer plays the lines through the controls a person uses: the stick, the look,
// the F and Q keys, the HUD's buttons.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Ref.h"
#include "engine/navigation/NavMesh.h"
#include "game/agreement/Agreement.h"
#include "game/bots/BotHunter.h"
#include "game/core/Difficulty.h"
#include "net/NetworkClient.h"
#include "play/Action.h"

namespace sv::game {
class Door;
class PlayerBehaviour;
}  // namespace sv::game

namespace sv::play {

// What the member's owner keeps beside it (the runner: what its event log has reported of it).
struct MemberNotes {
  virtual ~MemberNotes() = default;
};

struct Member {
  int index = 0;  // the member's place in the team: a script's WHO, a bot's seat
  std::unique_ptr<App> app;
  net::NetworkClient* client = nullptr;
  std::vector<const Action*> lines;
  std::vector<const Action*> hubLines;  // played in the team hub before the first mission
  size_t next = 0;
  enum class Busy { None, Walk, Wait, Say, Toss, Until } busy = Busy::None;
  std::function<bool()> until;  // Busy::Until: run once per frame, true when done
  const Action* current = nullptr;
  double busyUntil = 0;
  NavMeshPath path;
  size_t corner = 0;
  Vector3 walkGoal;                    // the point the walk was asked for
  std::optional<Vector3> walkNearest;  // a point off the mesh or cut off: the reachable point nearest it
  Vector3 lastPosition;
  double lastProgress = 0;
  double walkDeadline = 0;
  double nextSay = 0;
  bool huntSeen = false;
  bool setupDone = false;
  std::set<uint64_t> doorsOpened;   // by this walk
  std::set<uint64_t> doorsRounded;  // open doors whose leaves this walk went round
  int keyLine = 0;                  // a key pressed before the last frame, whose effect is reported
  // The door this walk last pressed F on, until it opens or the wait runs out.
  Ref<game::Door> doorAsked;
  double doorAskedUntil = 0;
  std::vector<game::AgreementPoint> agreement;  // this mission's points
  // A bot member: its hunter, and the lines it has asked for (kept whole: a running line is pointed at).
  bool isBot = false;
  int seat = -1;  // the bot's seat (which tools it carries first, who keeps the journal); -1: its index
  std::unique_ptr<game::BotHunter> bot;
  std::deque<Action> botLines;
  size_t botNext = 0;
  int botLine = 0;
  std::string botTask;
  std::unique_ptr<MemberNotes> notes;

  // A new mission: the lines from their first, a new hunter for a bot.
  void ResetLines();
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

// The member's own player in its location; null outside one.
game::PlayerBehaviour* LocalPlayer(Member& m);

// A point in the event log: metres to the millimetre.
nlohmann::json PointJson(Vector3 v);

// Reads one of a bot's lines, said in `scene` by the member of that index, as a script's line; false with
// the reason when it is not one.
using BotLineReader = std::function<bool(const std::string& scene, int member, const std::string& line,
                                         Action& out, std::string& error)>;

// What a member's actions need from the run they are part of.
struct MemberRun {
  std::function<double(const Member&)> playTime;  // seconds of play for the member's lines
  std::function<void(const Member&, const std::string& event, nlohmann::json fields)> emit;
  BotLineReader readBotLine;
  std::string teamName;                     // seeds the bots' generators
  std::shared_ptr<game::BotTeamTalk> talk;  // what the bots of this process tell each other
  std::function<bool(App&, const std::string& file, std::string& error)> takeScreenshot;
};

class MemberPlayer {
 public:
  MemberRun run;

  // Starts the lines that are due (a bot's: what its hunter says now) and advances the running one.
  void Act(Member& m);
  // Whether the member has nothing left to play this mission.
  bool Done(const Member& m) const;
  // Once per frame after the member's step: what a bot's player sees and hears now.
  void Watch(Member& m);
  void Start(Member& m, const Action& a);

 private:
  double PlayTime(const Member& m) const { return run.playTime(m); }
  void Emit(const Member& m, const std::string& event, nlohmann::json fields = nlohmann::json::object()) {
    if (run.emit) run.emit(m, event, std::move(fields));
  }
  bool Continue(Member& m);
  void Say(Member& m, game::PlayerBehaviour& p, const Action& a);
  void AskBot(Member& m);
  void ActBot(Member& m);
};

}  // namespace sv::play
