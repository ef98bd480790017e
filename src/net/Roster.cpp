/*
 * Holds the team state in one vector of members searched by actor number. Entering a team rebuilds
 * that vector from the relay's answer, or from the local nickname and properties when offline;
 * later changes go through Insert, which keeps the order, and Remove. Pointers and references
 * handed out point into the vector, so they hold only until members are next added, removed or
 * cleared.
 */
#include "net/Roster.h"

#include <algorithm>

namespace sv::net {

namespace {
// No conversion between types: an int32_t stored under the key but read as float gives the
// fallback.
template <class T>
T Typed(const Properties& properties, std::string_view key, T fallback) {
  auto it = properties.find(key);
  if (it == properties.end()) return fallback;
  auto* v = std::get_if<T>(&it->second);
  return v ? *v : fallback;
}
}  // namespace

bool Member::GetBool(std::string_view key, bool fallback) const {
  return Typed<bool>(properties, key, fallback);
}
int32_t Member::GetInt(std::string_view key, int32_t fallback) const {
  return Typed<int32_t>(properties, key, fallback);
}
float Member::GetFloat(std::string_view key, float fallback) const {
  return Typed<float>(properties, key, fallback);
}
std::string Member::GetText(std::string_view key, std::string fallback) const {
  return Typed<std::string>(properties, key, std::move(fallback));
}

const Member* Roster::Find(int32_t actor) const {
  for (auto& m : members_)
    if (m.actorNumber == actor) return &m;
  return nullptr;
}

Member* Roster::FindMutable(int32_t actor) {
  for (auto& m : members_)
    if (m.actorNumber == actor) return &m;
  return nullptr;
}

void Roster::Enter(const msg::TeamEntered& m, bool offline) {
  // When a team is already set, only its options are refreshed; its name and offline flag stay.
  if (team_) {
    team_->isOpen = m.open;
    team_->isVisible = m.visible;
    team_->maxMembers = m.maxMembers;
  } else {
    team_ = TeamInfo{m.name, m.open, m.visible, m.maxMembers, offline};
  }
  localActor_ = m.localActor;
  masterActor_ = m.masterActor;
  members_.clear();
  // Taken in the order listed; Insert's binary search needs that to be ascending by actor.
  for (auto& s : m.members) members_.push_back({s.actor, s.nickName, s.properties, s.actor == m.localActor});
}

void Roster::EnterOffline(const std::string& name, const TeamOptions& o) {
  // Zero or less means the full size, and larger requests are cut to it: with a limit of 4, 9
  // becomes 4.
  team_ = TeamInfo{name, o.isOpen, o.isVisible,
                   o.maxMembers <= 0 ? kMaxMembers : std::min(o.maxMembers, kMaxMembers), true};
  localActor_ = 1;
  masterActor_ = 1;
  members_.clear();
  members_.push_back({1, nickName, properties, true});
}

// For a known actor the new nickname and properties in `m` are discarded. Otherwise actor 2
// joining 1 and 3 goes in before 3.
Member& Roster::Insert(Member m) {
  if (Member* known = FindMutable(m.actorNumber)) return *known;
  auto pos = std::lower_bound(members_.begin(), members_.end(), m.actorNumber,
                              [](const Member& a, int32_t actor) { return a.actorNumber < actor; });
  return *members_.insert(pos, std::move(m));
}

// `gone` is written only on success.
bool Roster::Remove(int32_t actor, Member& gone) {
  auto it = std::find_if(members_.begin(), members_.end(), [&](auto& x) { return x.actorNumber == actor; });
  if (it == members_.end()) return false;
  gone = std::move(*it);
  members_.erase(it);
  return true;
}

void Roster::Clear() {
  team_.reset();
  members_.clear();
  localActor_ = 0;
  masterActor_ = 0;
}

}  // namespace sv::net
