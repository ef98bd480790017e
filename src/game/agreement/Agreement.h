// Proof that every member of a team sees the same house. At fixed points of a mission that every member
// passes in the same order (the set-up's end, each hunt's start and end, each death, the ghost's death,
// the end), each member writes down the state that all members must share and hashes it:
//
//   ghost    kind, skin, start room, dead or not
//   doors    each door open or shut, locked or not; how often the truck's panel was used
//   lights   the lights on or off, each switch locked or not
//   tools    each tool's holder or the room it rests in, on or off, the EMF reader broken, the note's sign,
//            the thermometer's shown reading
//   loot     each piece's price (whole dollars) and place (its holder, the cart, or the room it lies in:
//            physics runs on every member, so a room is the tolerance a position is compared with)
//   cart     the pieces counted in it, its value, reached, sold
//   players  each player's life
//   photos   how many this device holds and which show the ghost
//
// The hash covers the readable lines of every group, so two members whose hashes differ can be told what
// differs ("doors: FrontDoor open / shut").
//
// A member back from a dropped link adds a point "back N": on the others when they hear it is back, on
// it once it has read the master's shared state (the points it missed while away are not taken there).
//
// A point is taken right after the call that marks it has run on this member, or as soon as its handler
// makes a call of its own (which the others apply later, as a call apart): a call's sender has applied
// everything it sent before, and every receiver has applied the same calls of that sender by then.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/App.h"
#include "engine/Event.h"
#include "net/NetworkClient.h"

namespace sv::game {

struct SharedStateDigest {
  struct Group {
    std::string name;
    std::vector<std::string> lines;  // "FrontDoor open unlocked"; sorted where order is not shared
  };
  std::vector<Group> groups;  // always the same groups, in the order above

  // FNV-1a 64 over every group's name and lines.
  uint64_t Hash() const;
  static std::string HashText(uint64_t hash);  // 16 hex digits
};

// What differs between two digests, one line per difference ("doors: FrontDoor: open / shut"), at most
// `limit` of them.
std::vector<std::string> DigestDifferences(const SharedStateDigest& a, const SharedStateDigest& b,
                                           size_t limit = 8);

// One fixed point of this member's mission.
struct AgreementPoint {
  int index = 0;     // 1 for the first point of the mission
  std::string name;  // "setup", "hunt 1", "hunt 1 over", "death 1", "ghost death", "back 1", "end"
  SharedStateDigest digest;
  uint64_t hash = 0;
  // Every hash this member's state had from the point until the settling time after it, the point's own
  // first. A member's own acts reach the others a network delay later, and some effects follow their call
  // by a fixed time on each member's clock (a note's drawing, a second after the ghost's answer): two
  // members agree at a point when their states met within that time.
  std::vector<uint64_t> window;
  bool settled = false;
};

// One per device (App service). Listens to the device's game events that mark points (the set-up's end, a
// hunt's start and end, a death, the ghost's death, the end) and takes each point once the call that
// raised it has run; a scene load starts a new mission's list.
class AgreementLog : public AppService {
 public:
  explicit AgreementLog(App& app);
  ~AgreementLog() override;
  AgreementLog(const AgreementLog&) = delete;
  AgreementLog& operator=(const AgreementLog&) = delete;

  // Starts listening; once is enough (later calls do nothing).
  void Attach();
  // Real seconds a point's window stays open.
  static constexpr double kSettleSeconds = 3;

  // Takes a point now, under a name the caller gives (what the runner's end of play is).
  const AgreementPoint& Mark(const std::string& name);
  // Closes every open window now (the end of a run).
  void Flush();
  const std::vector<AgreementPoint>& points() const { return points_; }

  // Raised for every point taken, and again once its window has closed.
  Event<const AgreementPoint&> onPoint;
  Event<const AgreementPoint&> onPointSettled;

 private:
  void OnCall(const net::NetworkClient::RpcTrace& t);
  // A point to take once the call running now is over.
  void Pend(std::string name);
  void TakePending();
  void Sample();
  std::vector<size_t> open_;  // points whose window is open
  std::vector<double> openUntil_;

  App& app_;
  bool attached_ = false;
  std::vector<AgreementPoint> points_;
  std::string pending_;   // a point whose call is running now
  int depth_ = 0;         // calls running now, one inside another
  int pendingDepth_ = 0;  // the depth of the call that marks the pending point
  int hunts_ = 0, deaths_ = 0, backs_ = 0;
  bool hunting_ = false;
  bool setupSeen_ = false;
  // From the ghost's set-up call, which every member applies: the ghost component itself lives on the
  // master client only.
  int32_t ghostSkin_ = -1, ghostRoom_ = -1;
  ListenerHandle trace_, handled_, phase_, scene_, back_, caughtUp_;
  std::vector<Subscription> events_;
};

// The members' points side by side, each compared with the first member's.
struct AgreementReport {
  bool agreed = true;
  int compared = 0;                      // points that every member took
  int firstIndex = 0;                    // the first point where a member differs (0: none)
  std::string firstPoint;                // its name on the first member
  std::vector<int> members;              // the members (by position in the input) that differ there
  std::vector<std::string> differences;  // "member 2: doors: FrontDoor: open / shut"
};
AgreementReport CompareAgreement(const std::vector<const std::vector<AgreementPoint>*>& perMember);

// The digest of this device's shared state now (read only).
SharedStateDigest DigestSharedState(App& app, int32_t ghostSkin = -1, int32_t ghostRoom = -1);

}  // namespace sv::game
