// A hunter played by the computer. It decides from what its member's player can perceive (the tool in
// its hand and its readings, a note's drawing and a radio's reply in the room it stands in, a hand print
// under its lamp, the ghost when it shows itself, the locked front door and flickering lights of a hunt,
// the journal's kinds) and never from the ghost's hidden state. What it decides comes out as the actions
// a script's lines hold (Walk, Look, Key F, MarkEvidence...), so it plays through exactly the controls a
// script or a person uses.
//
// Bots in one process talk as a team would over voice (BotTeamTalk): where the ghost seems to be, what
// evidence was found, which kind was chosen. A bot's choices draw from its own generator, seeded from
// the team name and its actor number, so a run replays.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/Random.h"
#include "game/core/EvidenceType.h"
#include "play/Actions.h"

namespace sv {
class App;
}

namespace sv::game {
class PlayerBehaviour;
}

namespace sv::play {

// What the bots of one process have told each other.
struct BotTeamTalk {
  std::string ghostRoom;                  // empty: not settled yet
  std::map<std::string, int> roomScore;   // how strongly each room's readings spoke of the ghost
  std::set<std::string> searched;         // rooms walked with a reader on
  std::set<game::EvidenceType> evidence;  // found
  std::string kind;                       // chosen from the journal; empty: not yet
  float amplitude = 0, frequency = 0;     // the chosen kind's tuning, as the journal's kind page gives it
  bool ghostDead = false;
  std::set<std::string> ruledOut;  // kinds the ghost outlived a photo tuned to
  std::string photographed;        // the kind the camera was tuned to when it caught the ghost this hunt
  double judgeAt = -1;             // when a photographed ghost still about counts as outliving it
  std::set<int> deadSeats;         // the journal passes to the living hunter with the lowest seat
  // The seats of the bots that share this talk. Team-mates in other processes (or people) share nothing
  // with them: a bot alone here opens the truck, searches and decides by itself.
  std::set<int> seats;
};

class BotHunter {
 public:
  // `seat`: the bot's place in the team (0 to 3), which decides the tools it carries first.
  BotHunter(const std::string& teamName, int32_t actor, int seat, std::shared_ptr<BotTeamTalk> talk);

  // The next actions to play when the member is idle (time: seconds of play). Empty: nothing to do now;
  // ask again next frame.
  std::vector<Action> Next(App& app, double time);
  // True once the bot has nothing left to do this mission (its results are closed, or it is dead and
  // the mission is over for it).
  bool finished() const { return finished_; }
  // Once per frame: what the bot's player sees and hears now (an EMF reader's needle jumps for a moment).
  void Watch(App& app, double time);
  const std::string& task() const { return task_; }

 private:
  enum class Phase { Truck, Equip, Search, Work, Camera, Loot, Leave, Windows, Done };

  void Perceive(App& app, game::PlayerBehaviour& me, double time);
  std::vector<Action> Decide(App& app, game::PlayerBehaviour& me, double time);
  std::vector<Action> TakeFromTruck(App& app, const std::string& tool);
  std::vector<Action> JournalUpdate(App& app);
  std::vector<Action> Hide(App& app, game::PlayerBehaviour& me);
  std::vector<Action> LootRun(App& app, game::PlayerBehaviour& me);
  Action RoomPoint(App& app, const std::string& room);
  std::string HeldName(game::PlayerBehaviour& me) const;
  bool KeepsJournal() const;
  // The bot's place among the bots it talks with: the first opens the truck.
  int Rank() const;
  bool Alone() const { return talk_->seats.size() <= 1; }
  // A bot alone carries a reader the team has not taken yet, so that it can search by itself.
  void ChooseLoneTool(App& app, game::PlayerBehaviour& me);

  std::shared_ptr<BotTeamTalk> talk_;
  Random random_;
  int seat_ = 0;
  Phase phase_ = Phase::Truck;
  std::string task_;
  std::string tool_;  // the tool this bot means to carry
  std::vector<std::string> roomsToSearch_;
  std::set<game::EvidenceType> marked_;  // in this member's journal
  std::string chosen_;                   // the kind marked in this member's journal
  bool tuned_ = false;
  std::string tunedTo_;  // the kind the camera in hand was tuned for
  bool radioPlaced_ = false;
  std::map<std::string, int> roomVisits_;  // points of a room walked while searching it
  std::map<int32_t, int> lootTries_;       // fetches of each piece, by view id
  Vector3 lastPosition_;
  bool hidden_ = false;         // shut in a hiding place for this hunt
  bool journalFilled_ = false;  // the kind's whole evidence marked for the results
  int stillCount_ = 0;          // calls in a row that found it where it was
  std::string room_;            // the room it stands in
  double roomSince_ = 0;        // since when
  int tries_ = 0;
  int phrases_ = 0;
  double phaseSince_ = 0;
  double now_ = -100;
  bool finished_ = false;
};

}  // namespace sv::play
