#include "game/agreement/Agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/App.h"
#include "game/composition/LocationIniter.h"
#include "game/core/GameEvents.h"
#include "game/core/GhostProfile.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostSync.h"
#include "game/interactables/Door.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"
#include "game/loot/ItemCart.h"
#include "game/loot/WeightedItem.h"
#include "game/player/PlayerBehaviour.h"
#include "game/tools/PhotoCamera.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

namespace {

std::string RoomOf(App& app, Vector3 p) {
  Room* room = RoomManager::GetRoom(app, p);
  return room ? room->gameObject().name() : "outside";
}

// A dead player's hands are empty on every member, however far its own drop has travelled.
std::string Holder(const ToolItem& t) {
  // An empty result means nobody living holds the tool, and the digest then falls back to the cart
  // or a room.
  PlayerBehaviour* p = t.holder();
  return p && !p->isDead ? "held by " + std::to_string(p->ownerActor()) : std::string();
}

// Cuts at the first ": ", so "Note 12: Kitchen off" gives "Note 12". A line without a separator is
// its own key.
std::string Key(const std::string& line) {
  size_t colon = line.find(": ");
  return colon == std::string::npos ? line : line.substr(0, colon);
}

}  // namespace

// Order counts: the same lines in another order give another hash, so lists whose order may differ
// between members are sorted before they get here.
uint64_t SharedStateDigest::Hash() const {
  uint64_t h = 14695981039346656037ull;
  auto add = [&h](std::string_view s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ull;
    }
    // Without it the lines "ab", "c" and "a", "bc" would feed the same bytes and hash alike.
    h ^= 0xff;  // a separator no UTF-8 text holds
    h *= 1099511628211ull;
  };
  for (auto& g : groups) {
    add(g.name);
    for (auto& l : g.lines) add(l);
  }
  return h;
}

std::string SharedStateDigest::HashText(uint64_t hash) {
  // Sixteen digits and the terminator; leading zeros are kept so that each text has the same
  // length.
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(hash));
  return buf;
}

// Pairs the groups by name and their lines by key, so one added or removed line does not make the
// lines after it look changed.
std::vector<std::string> DigestDifferences(const SharedStateDigest& a, const SharedStateDigest& b,
                                           size_t limit) {
  std::vector<std::string> out;
  auto push = [&](std::string s) {
    // Differences beyond the limit are dropped without a note.
    if (out.size() < limit) out.push_back(std::move(s));
  };
  std::map<std::string, const SharedStateDigest::Group*> bGroups;
  for (auto& g : b.groups) bGroups[g.name] = &g;
  for (auto& ga : a.groups) {
    auto it = bGroups.find(ga.name);
    if (it == bGroups.end()) {
      push(ga.name + ": missing on one side");
      continue;
    }
    const auto& gb = *it->second;
    if (ga.lines == gb.lines) continue;
    // Lines are "key: value"; keys appear once per group.
    std::map<std::string, std::string> av, bv;
    for (auto& l : ga.lines) av[Key(l)] = l;
    for (auto& l : gb.lines) bv[Key(l)] = l;
    // A line under the same key with another value prints both: "Hall: open" against "Hall: shut"
    // becomes "doors: Hall: open / shut". The second value starts two characters after the key,
    // past the ": ". The bound by the line's length matters for a line without a separator, where
    // substr would otherwise start past the end and throw.
    for (auto& [k, line] : av) {
      auto other = bv.find(k);
      if (other == bv.end())
        push(ga.name + ": " + line + " / (none)");
      else if (other->second != line)
        push(ga.name + ": " + line + " / " +
             other->second.substr(std::min(other->second.size(), k.size() + 2)));
    }
    // Changed lines were reported in the pass above; only keys that the first digest lacks remain.
    for (auto& [k, line] : bv)
      if (!av.count(k)) push(ga.name + ": (none) / " + line);
  }
  return out;
}

SharedStateDigest DigestSharedState(App& app, int32_t ghostSkin, int32_t ghostRoom) {
  SharedStateDigest d;
  d.groups.reserve(8);  // the groups below hand out references that must stay valid
  auto group = [&d](const char* name) -> std::vector<std::string>& {
    d.groups.push_back({name, {}});
    return d.groups.back().lines;
  };

  auto& ghost = group("ghost");
  GhostSync* sync = app.FindObjectOfType<GhostSync>(true);
  ghost.push_back(std::string("kind: ") +
                  (sync && sync->currentProfile ? sync->currentProfile->name : "none"));
  ghost.push_back("skin: " + std::to_string(ghostSkin));
  Room* start = ghostRoom >= 0 ? RoomManager::FindRoomById(app, ghostRoom) : nullptr;
  ghost.push_back("room: " + (start ? start->gameObject().name() : std::to_string(ghostRoom)));
  ghost.push_back(std::string("dead: ") + (sync && sync->isDead() ? "yes" : "no"));

  // Doors by their target angle: a swing under way ends where every member's copy ends.
  auto& doors = group("doors");
  for (Door* door : app.FindObjectsOfType<Door>(true))
    doors.push_back(door->gameObject().name() + ": " + (door->isOpened ? "open" : "shut") +
                    (door->locked ? " locked" : ""));
  // The truck's panel: its first use opens the truck's door, its second ends the mission.
  for (LeaveGame* panel : app.FindObjectsOfType<LeaveGame>(true))
    doors.push_back(panel->gameObject().name() + ": used " + std::to_string(panel->useCount));

  auto& lights = group("lights");
  if (auto* manager = app.FindObjectOfType<LightManager>(true))
    lights.push_back(std::string("lights: ") + (manager->currentLightStatus() ? "on" : "off"));
  for (LightSwitcher* s : app.FindObjectsOfType<LightSwitcher>(true))
    lights.push_back(s->gameObject().name() + ": " + (s->locked ? "locked" : "free"));

  auto& tools = group("tools");
  auto& loot = group("loot");
  ItemCart* cart = app.FindObjectOfType<ItemCart>(true);
  for (ToolItem* t : app.FindObjectsOfType<ToolItem>(true)) {
    std::string id =
        t->gameObject().name() + " " + std::to_string(t->networkView ? t->networkView->viewId : 0);
    std::string place = Holder(*t);
    if (auto* item = ItemAs<WeightedItem>(t)) {
      if (place.empty())
        place = cart && cart->IsCounted(item) ? "in cart" : RoomOf(app, t->transform().position());
      loot.push_back(id + ": $" + std::to_string(std::lround(item->CurrentPrice())) + " " + place);
      continue;
    }
    if (place.empty()) place = RoomOf(app, t->transform().position());
    std::string line = id + ": " + place + (t->isUsed ? " on" : " off");
    t->DigestState(line);
    tools.push_back(std::move(line));
  }

  // Objects that change parent (a tool taken into a hand) may change their place in the enumeration on
  // one member and not on another: these groups are compared as sets.
  std::sort(tools.begin(), tools.end());
  std::sort(loot.begin(), loot.end());

  auto& cartLines = group("cart");
  if (cart) {
    std::vector<int32_t> ids;
    for (auto& r : cart->itemsInCart)
      if (WeightedItem* item = r.Get()) ids.push_back(item->networkView ? item->networkView->viewId : 0);
    std::sort(ids.begin(), ids.end());
    std::string list;
    for (int32_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    cartLines.push_back("items: " + list);
    cartLines.push_back("value: " + std::to_string(std::lround(cart->currentCartValue)));
    cartLines.push_back(std::string("target: ") + (cart->targetReached ? "reached" : "not reached"));
    cartLines.push_back(std::string("sold: ") + (cart->sold() ? "yes" : "no"));
  }

  auto& players = group("players");
  for (PlayerBehaviour* p : app.FindObjectsOfType<PlayerBehaviour>(true))
    players.push_back("actor " + std::to_string(p->ownerActor()) + ": " + (p->isDead ? "dead" : "alive"));
  std::sort(players.begin(), players.end());

  auto& photos = group("photos");
  std::string flags;
  for (auto& photo : PhotoCamera::photos(app)) flags += photo.ghosted ? 'G' : '-';
  photos.push_back("photos: " + std::to_string(flags.size()) + " " + flags);
  return d;
}

// Compares point by point and stops after the first point with a difference, but checks every
// member at that point. No members at all count as agreed, with nothing compared.
AgreementReport CompareAgreement(const std::vector<const std::vector<AgreementPoint>*>& perMember) {
  AgreementReport r;
  if (perMember.empty()) return r;
  size_t common = perMember[0]->size();
  // Only the points that all lists reach are compared: lists of 5, 4 and 5 points give 4, and the
  // longer lists' extra points are no disagreement.
  for (auto* points : perMember) common = std::min(common, points->size());
  r.compared = static_cast<int>(common);
  for (size_t i = 0; i < common && r.agreed; ++i) {
    const AgreementPoint& first = (*perMember[0])[i];
    for (size_t m = 1; m < perMember.size(); ++m) {
      const AgreementPoint& other = (*perMember[m])[i];
      auto inWindow = [](const AgreementPoint& p, uint64_t h) {
        return p.hash == h || std::find(p.window.begin(), p.window.end(), h) != p.window.end();
      };
      // Two members agree when their windows share at least one hash: {A, B} and {B, C} meet at B,
      // though the points' own hashes differ.
      bool met = inWindow(other, first.hash);
      for (uint64_t h : first.window) met = met || inWindow(other, h);
      if (other.name == first.name && met) continue;
      r.agreed = false;
      r.firstIndex = first.index;
      r.firstPoint = first.name;
      r.members.push_back(static_cast<int>(m));
      std::string who = "member " + std::to_string(m) + ": ";
      // Differently named points describe different moments, so a line by line comparison would
      // say nothing useful.
      if (other.name != first.name) {
        r.differences.push_back(who + "took \"" + other.name + "\" here");
        continue;
      }
      // The lines come from the digests taken at the point itself; the windows hold only hashes.
      for (auto& line : DigestDifferences(first.digest, other.digest)) r.differences.push_back(who + line);
    }
  }
  return r;
}

// ---- the log of points ----

AgreementLog::AgreementLog(App& app) : app_(app) {}

// The listeners capture this object, so they must be gone before it is. Without Attach there are
// no handles to remove.
AgreementLog::~AgreementLog() {
  if (!attached_) return;
  if (auto* client = app_.FindService<net::NetworkClient>()) {
    client->onRpcTraced.RemoveListener(trace_);
    client->onRpcHandled.RemoveListener(handled_);
    client->onMemberBack.RemoveListener(back_);
    client->onSharedStateRead.RemoveListener(caughtUp_);
  }
  app_.RemovePhaseHook(FramePhase::Physics, phase_);
  app_.sceneLoaded().RemoveListener(scene_);
}

void AgreementLog::Attach() {
  if (attached_) return;
  attached_ = true;
  net::NetworkClient& client = app_.Service<net::NetworkClient>();
  trace_ = client.onRpcTraced.AddListener([this](const net::NetworkClient::RpcTrace& t) { OnCall(t); });
  handled_ = client.onRpcHandled.AddListener([this](std::string_view) {
    if (!pending_.empty() && depth_ == pendingDepth_) TakePending();
    if (depth_ > 0) --depth_;
  });
  // Never later than the frame's physics step, should a call's end go unreported.
  phase_ = app_.AddPhaseHook(FramePhase::Physics, [this] {
    TakePending();
    depth_ = 0;
    Sample();
  });
  // A member back from a dropped link and the others meet again once it has read the master's shared
  // state: the others take the point as they hear it is back (the master writes the block then), the
  // rejoiner as it has read the block.
  back_ = client.onMemberBack.AddListener([this](const net::Member&) {
    if (setupSeen_) Mark("back " + std::to_string(++backs_));
  });
  caughtUp_ = client.onSharedStateRead.AddListener([this](int32_t, size_t, bool) {
    // A member whose link was down through the set-up's last calls caught up on them from the block: it
    // takes what those calls would have told it.
    auto* setup = app_.FindObjectOfType<LocationIniter>();
    if (!setupSeen_ && setup && setup->setupFinished()) setupSeen_ = true;
    if (Ghost* g = app_.FindObjectOfType<Ghost>(true); g && ghostSkin_ < 0) {
      ghostSkin_ = g->skinID;
      ghostRoom_ = g->startRoom ? g->startRoom->id() : -1;
    }
    if (setupSeen_) Mark("back " + std::to_string(++backs_));
  });
  // The points' events come from inside the calls that mark them, which every member applies in the
  // same order; the point is taken as the call's handler is over (see onRpcHandled above).
  EventBus& events = app_.events();
  events_.push_back(events.Listen<GhostSetUp>([this](const GhostSetUp& e) {
    ghostSkin_ = e.skinId;
    ghostRoom_ = e.roomId;
  }));
  events_.push_back(events.Listen<SetUpFinished>([this](const SetUpFinished&) {
    if (!setupSeen_) Pend("setup");
    setupSeen_ = true;
  }));
  events_.push_back(events.Listen<HuntStarted>([this](const HuntStarted&) {
    if (hunting_) return;
    hunting_ = true;
    Pend("hunt " + std::to_string(++hunts_));
  }));
  events_.push_back(events.Listen<HuntEnded>([this](const HuntEnded&) {
    if (!hunting_) return;
    hunting_ = false;
    Pend("hunt " + std::to_string(hunts_) + " over");
  }));
  events_.push_back(
      events.Listen<PlayerDied>([this](const PlayerDied&) { Pend("death " + std::to_string(++deaths_)); }));
  events_.push_back(events.Listen<GhostCaught>([this](const GhostCaught&) { Pend("ghost death"); }));
  events_.push_back(events.Listen<MissionEnded>([this](const MissionEnded&) { Pend("end"); }));
  scene_ = app_.sceneLoaded().AddListener([this](Scene&) {
    Flush();
    points_.clear();
    pending_.clear();
    backs_ = 0;
    hunts_ = deaths_ = 0;
    hunting_ = false;
    setupSeen_ = false;
    ghostSkin_ = ghostRoom_ = -1;
  });
}

void AgreementLog::OnCall(const net::NetworkClient::RpcTrace& t) {
  // A call to All is traced again as it runs here; a dropped call changed nothing here.
  if (t.sent || t.dropped) return;
  // A call that the point's handler makes in turn reaches the other members as a call of its own, after
  // the point: the point is what the handler did before it.
  TakePending();
  ++depth_;
}

void AgreementLog::Pend(std::string name) {
  pending_ = std::move(name);
  pendingDepth_ = depth_;
}

void AgreementLog::TakePending() {
  if (pending_.empty()) return;
  // The name is moved out and cleared before Mark runs, so a call traced while onPoint's listeners
  // run cannot take the same point twice.
  std::string name = std::move(pending_);
  pending_.clear();
  Mark(name);
}

// The returned reference holds only until the next point is added or the list is cleared.
const AgreementPoint& AgreementLog::Mark(const std::string& name) {
  AgreementPoint p;
  p.index = static_cast<int>(points_.size()) + 1;
  p.name = name;
  p.digest = DigestSharedState(app_, ghostSkin_, ghostRoom_);
  p.hash = p.digest.Hash();
  p.window.push_back(p.hash);
  points_.push_back(std::move(p));
  // An index is stored because a growing points_ moves its elements. open_ and openUntil_ run in
  // parallel and must be changed together.
  open_.push_back(points_.size() - 1);
  openUntil_.push_back(app_.time().realtimeSinceStartup + kSettleSeconds);
  onPoint.Invoke(points_.back());
  return points_.back();
}

void AgreementLog::Sample() {
  // A digest searches the whole scene, so none is made while no window is open; otherwise one hash
  // serves all the open windows.
  if (open_.empty()) return;
  double now = app_.time().realtimeSinceStartup;
  uint64_t h = DigestSharedState(app_, ghostSkin_, ghostRoom_).Hash();
  for (size_t k = 0; k < open_.size();) {
    AgreementPoint& p = points_[open_[k]];
    // The last entry is tested first as the state is usually unchanged. The search keeps a state
    // that returns from being stored twice: A, B, A leaves {A, B}.
    if (p.window.back() != h && std::find(p.window.begin(), p.window.end(), h) == p.window.end())
      p.window.push_back(h);
    // The sample is added before the deadline is checked, so a point taken at 10.0 s still
    // receives the state of the first step at or after 13.0 s, and closes there.
    if (now < openUntil_[k]) {
      ++k;
      continue;
    }
    p.settled = true;
    // Erasing moves the next entry into position k, which is why k does not advance here.
    open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(k));
    openUntil_.erase(openUntil_.begin() + static_cast<std::ptrdiff_t>(k));
    onPointSettled.Invoke(p);
  }
}

// Closes the windows without a last sample; each point keeps the hashes gathered so far.
void AgreementLog::Flush() {
  for (size_t i : open_) {
    points_[i].settled = true;
    onPointSettled.Invoke(points_[i]);
  }
  open_.clear();
  openUntil_.clear();
}

}  // namespace sv::game
