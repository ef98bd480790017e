// The team as this member knows it: the team's name and options, its members in actor order with their
// nicknames and properties, who is local and who is master client, and the local member's own nickname
// and properties, which exist before any team and go with every request to enter one. Plain state: the
// client decides when it changes and raises the events that say so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/core/Types.h"
#include "net/core/Wire.h"

namespace sv::net {

struct TeamOptions {
  bool isOpen = true;            // others may join
  bool isVisible = true;         // random joins may pick it
  int maxMembers = kMaxMembers;  // 1..4; 0 means 4
};

struct TeamInfo {
  std::string name;
  bool isOpen = true;
  bool isVisible = true;
  int maxMembers = kMaxMembers;
  bool isOffline = false;
};

struct Member {
  int32_t actorNumber = 0;  // 1 for the team's creator (its leader), rising with each join
  std::string nickName;
  Properties properties;
  bool isLocal = false;
  bool isAway = false;  // its link dropped; it may rejoin in place

  bool Has(std::string_view key) const { return properties.find(key) != properties.end(); }
  // Typed reads; the fallback when the property is missing or of another type.
  bool GetBool(std::string_view key, bool fallback = false) const;
  int32_t GetInt(std::string_view key, int32_t fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0) const;
  std::string GetText(std::string_view key, std::string fallback = {}) const;
};

class Roster {
 public:
  // ---- the local member ----
  std::string nickName;
  Properties properties;

  // ---- the team ----
  bool InTeam() const { return team_.has_value(); }
  const std::optional<TeamInfo>& team() const { return team_; }
  TeamInfo& teamInfo() { return *team_; }
  // In the service's order: by actor number.
  const std::vector<Member>& members() const { return members_; }
  const Member* Find(int32_t actor) const;
  Member* FindMutable(int32_t actor);
  int32_t localActor() const { return localActor_; }
  int32_t masterActor() const { return masterActor_; }
  void SetMaster(int32_t actor) { masterActor_ = actor; }

  // The team as the relay answered an entry (a create, a join or a rejoin): its options and every member
  // it lists, this one marked local.
  void Enter(const msg::TeamEntered& m, bool offline);
  // A one-member team of this device alone, its leader and master.
  void EnterOffline(const std::string& name, const TeamOptions& options);
  // Adds a member in actor order; the member there already if it is known.
  Member& Insert(Member m);
  // Takes the member out; false when there is none of that actor.
  bool Remove(int32_t actor, Member& gone);
  // The team ends here: InTeam() is false from now, while the members are still listed for whatever
  // their objects' removal asks; Clear() follows.
  void EndTeam() { team_.reset(); }
  // No team: members, actors and options go (the local member's nickname and properties stay).
  void Clear();

 private:
  std::optional<TeamInfo> team_;
  std::vector<Member> members_;
  int32_t localActor_ = 0;
  int32_t masterActor_ = 0;
};

}  // namespace sv::net
