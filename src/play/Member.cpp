#include "play/Member.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioSystem.h"
#include "engine/physics/Collider.h"
#include "engine/ui/UI.h"
#include "game/Registration.h"
#include "game/audio/AudioManager.h"
#include "game/composition/GameIniter.h"
#include "game/ghost/GhostPresenter.h"
#include "game/interactables/Door.h"
#include "game/interactables/InteractableObject.h"
#include "game/persistence/SaveManager.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/tools/PhraseContainer.h"
#include "game/tools/ToolItem.h"
#include "game/voice/VoiceInput.h"
#include "net/Registration.h"
#include "play/Aim.h"
#include "play/JournalControls.h"
#include "play/LobbyControls.h"
#include "play/LootNames.h"
#include "play/ToolControls.h"
#include "play/TutorialControls.h"

namespace sv::play {

using game::Phrase;
using nlohmann::json;

namespace {

constexpr const char* kSetupDoneCall = "DestroyWeightedItemRigidBodies";
constexpr double kSayEvery = 2.0;        // seconds between phrases of "say ... until hunt"
constexpr float kArrived = 0.25f;        // metres from a path corner that count as reaching it
constexpr double kStuckAfter = 1.5;      // seconds without progress that end a walk
constexpr float kProgress = 0.05f;       // metres that count as progress
constexpr double kWalkLimit = 90;        // seconds any one walk may take
constexpr float kFinalStepReach = 2.0f;  // metres past the mesh's end a walk still goes straight
constexpr float kStraightStep = 1.5f;    // walks shorter than this ignore the mesh
// Metres from the asked point (across the floor) within which a walk has arrived: its last corner is
// reached within kArrived, and that corner lies within kArrived of the point.
constexpr float kArriveTolerance = 2 * kArrived;
constexpr float kFarthestLook = 10000;  // metres from a point off the mesh that are searched for the mesh
// Seconds a tosser stands turned before throwing: the turn must reach the other members' copies first,
// since every member throws from its own copy of the player.
constexpr double kTossTurnSettle = 0.3;
// Seconds at most that a walker stands before a door it has pressed F on: the door moves only once the
// master client passes the interaction back, and walking on meanwhile would carry it into the swing.
constexpr double kDoorAnswerWait = 1.0;
// Metres a walker keeps from an open door's leaf as it goes round it: a body's half width and a little.
constexpr float kLeafClearance = 0.4f;
constexpr float kDoorReach = 1.2f;  // metres from a shut door's leaf middle within which a walker opens it

double Round(double v) {
  return std::round(v * 1000) / 1000;
}

// A point to aim at or walk to: the middle of the object's solid parts, or its place.
Vector3 AimPoint(GameObject& o) {
  bool any = false;
  Bounds box;
  for (Collider* c : o.GetComponentsInChildren<Collider>(true)) {
    if (c->isTrigger || !c->enabled()) continue;
    Bounds b = c->bounds();
    box = any ? Bounds::FromMinMax(Vector3::Min(box.Min(), b.Min()), Vector3::Max(box.Max(), b.Max())) : b;
    any = true;
  }
  return any ? box.center : o.transform().position();
}

GameObject* FindTarget(Member& m, const std::string& name) {
  if (name == "ghost") {
    auto* body = m.app->FindObjectOfType<game::GhostPresenter>(true);
    return body ? &body->gameObject() : nullptr;
  }
  if (IsLootName(name)) return FindLoot(*m.app, name);
  return m.app->FindObject(name, true);
}

Button* HudButton(game::PlayerBehaviour& p, const std::string& name) {
  for (Button* b : p.gameObject().GetComponentsInChildren<Button>(true))
    if (b->gameObject().name() == name) return b;
  return nullptr;
}

// The middle of a door's leaf, at the height of its handle.
Vector3 LeafMiddle(game::Door& door) {
  auto* box = door.gameObject().GetComponent<BoxCollider>();
  return door.transform().TransformPoint(box ? Vector3(box->center.x, 1.0f, box->center.z)
                                             : Vector3(0.7f, 1, 0));
}

// A shut door this walk has not opened, whose leaf stands within reach between the walker and its next
// corner; null when there is none.
game::Door* ShutDoorAhead(Member& m, Vector3 here) {
  if (m.corner >= m.path.corners.size()) return nullptr;
  Vector3 next = m.path.corners[m.corner];
  Vector3 way{next.x - here.x, 0, next.z - here.z};
  for (game::Door* d : m.app->FindObjectsOfType<game::Door>()) {
    if (d->isOpened || d->locked || d->isWardrobe || m.doorsOpened.count(d->gameObject().instanceId()))
      continue;
    Vector3 mid = LeafMiddle(*d);
    Vector3 to{mid.x - here.x, 0, mid.z - here.z};
    if (to.Magnitude() < kDoorReach && to.x * way.x + to.z * way.z > 0) return d;
  }
  return nullptr;
}

// Puts two corners round the free end of an open door's leaf before the walk's next corner, which lies
// past the leaf, and drops the corners that lie against it; false when the walk is not held up by it.
bool RoundTheLeaf(Member& m, game::Door& door, Vector3 here) {
  if (m.corner >= m.path.corners.size()) return false;
  auto* box = door.gameObject().GetComponent<BoxCollider>();
  float length = box ? std::abs(box->center.x) * 2 : 0;
  if (length < 0.2f) return false;
  Vector3 hinge = door.transform().position();
  Vector3 end = door.transform().TransformPoint({box->center.x * 2, 0, 0});
  Vector3 along{end.x - hinge.x, 0, end.z - hinge.z};
  along = along * (1.0f / along.Magnitude());
  Vector3 normal{-along.z, 0, along.x};
  auto side = [&](Vector3 v) { return (v.x - hinge.x) * normal.x + (v.z - hinge.z) * normal.z; };
  auto fromLeaf = [&](Vector3 v) {
    float t = std::clamp((v.x - hinge.x) * along.x + (v.z - hinge.z) * along.z, 0.0f, length);
    return Vector3(v.x - (hinge.x + along.x * t), 0, v.z - (hinge.z + along.z * t)).Magnitude();
  };
  Vector3 next = m.path.corners[m.corner];
  float mine = side(here) >= 0 ? 1.0f : -1.0f;
  if (side(next) * mine > 0 && fromLeaf(next) > kLeafClearance) return false;  // the leaf is not between
  std::vector<Vector3> rest;
  for (size_t k = m.corner; k < m.path.corners.size(); ++k)
    if (k + 1 == m.path.corners.size() || fromLeaf(m.path.corners[k]) > kLeafClearance)
      rest.push_back(m.path.corners[k]);
  Vector3 beyond{end.x + along.x * kLeafClearance * 2, here.y, end.z + along.z * kLeafClearance * 2};
  std::vector<Vector3> corners = {beyond + normal * (mine * kLeafClearance),
                                  beyond - normal * (mine * kLeafClearance * 1.5f)};
  corners.insert(corners.end(), rest.begin(), rest.end());
  m.path.corners = std::move(corners);
  m.corner = 0;
  return true;
}

}  // namespace

json PointJson(Vector3 v) {
  return json::array({Round(v.x), Round(v.y), Round(v.z)});
}

std::string MemberNickName(int index) {
  return "Bot" + std::to_string(index);
}

const char* SkinVoice(int32_t skinID) {
  return skinID == 0 || skinID == 3 ? "Female" : "Male";
}

void DressMember(Member& m, int32_t skinID) {
  game::SaveManager save(*m.app);
  game::PlayerData record = save.GetPlayerData();
  record.skinID = skinID;
  record.sex = SkinVoice(skinID);
  save.SetPlayerData(record, true);
}

void Member::ResetLines() {
  next = 0;
  busy = Busy::None;
  until = nullptr;
  current = nullptr;
  bot.reset();
  botLines.clear();
  botNext = 0;
}

std::unique_ptr<Member> MakeMember(const MemberSetup& setup) {
  auto m = std::make_unique<Member>();
  m->index = setup.index;
  AppConfig cfg;
  cfg.name = "member" + std::to_string(setup.index);
  cfg.contentRoot = setup.content;
  cfg.storePath = setup.profile;
  cfg.cacheFolder = setup.cacheFolder;
  m->app = std::make_unique<App>(cfg);
  App& app = *m->app;
  net::RegisterNetComponents(app.registry());
  game::RegisterGame(app);
  if (setup.prepareApp) setup.prepareApp(app);
  {
    App::Scope scope(app);
    if (!game::AudioManager::instance(app)) app.Instantiate(game::GameIniter::audioManagerTemplate);
  }
  (void)app.Service<AudioSystem>();
  m->client = &app.Service<net::NetworkClient>();
  Member* self = m.get();
  m->client->onRpcTraced.AddListener([self](const net::NetworkClient::RpcTrace& t) {
    if (t.sent || t.dropped) return;  // a forged or refused call releases nobody
    if (t.name == "SetHuntConditions" && t.args && !t.args->empty() && std::get_if<bool>(&(*t.args)[0]) &&
        std::get<bool>((*t.args)[0]))
      self->huntSeen = true;
    if (t.name == kSetupDoneCall) self->setupDone = true;
  });
  // A profile that already holds a player plays as that player.
  if (game::SaveManager save(app); !setup.profile.empty() && save.playerDataExists()) {
    save.SetPlayerData(save.GetPlayerData(), false);
    return m;
  }
  game::PlayerData record;
  record.nickName = MemberNickName(setup.index);
  record.skinID = kMemberSkins[setup.index % 4];
  record.sex = SkinVoice(record.skinID);
  record.difficulty = setup.difficulty;
  game::SaveManager(app).SetPlayerData(record, true);
  return m;
}

game::PlayerBehaviour* LocalPlayer(Member& m) {
  for (game::PlayerBehaviour* p : m.app->FindObjectsOfType<game::PlayerBehaviour>(true))
    if (p->isLocal()) return p;
  return nullptr;
}

void MemberPlayer::Start(Member& m, const Action& a) {
  json f = {{"line", a.line}, {"action", ToString(a.kind)}};
  if (!a.target.empty()) f["target"] = a.target;
  if (!a.argument.empty()) f["argument"] = a.argument;
  if (a.point) f["point"] = PointJson(*a.point);
  game::PlayerBehaviour* p = LocalPlayer(m);
  Emit(m, "action", f);
  auto failed = [&](const std::string& why) {
    Emit(m, "action_failed", {{"line", a.line}, {"reason", why}});
  };
  if (!p && a.kind != ActionKind::Wait && a.kind != ActionKind::Journal && a.kind != ActionKind::Screenshot &&
      a.kind != ActionKind::Tutorial && a.kind != ActionKind::Hub)
    return failed("this member has no player");
  switch (a.kind) {
    case ActionKind::Walk: {
      Vector3 to;
      if (a.point) {
        to = *a.point;
      } else if (GameObject* o = FindTarget(m, a.target)) {
        to = AimPoint(*o);
      } else {
        return failed("no object \"" + a.target + "\" here now");
      }
      Vector3 from = p->transform().position();
      NavMesh& mesh = m.app->scene().Service<NavMesh>();
      m.path.Clear();
      m.walkGoal = to;
      m.walkNearest.reset();
      // A short step goes straight, as into a wardrobe, where the mesh (kept a body's width from every
      // wall) does not reach.
      Vector3 flat{to.x - from.x, 0, to.z - from.z};
      bool straight = flat.Magnitude() < kStraightStep;
      bool found = !straight && mesh.CalculatePath(from, to, m.path) && !m.path.corners.empty();
      if (!straight && !found) {
        // A point off the mesh (above the floor, beyond the house): the walk goes as near as anyone can.
        float reach = std::min(Vector3::Distance(from, to) + kFinalStepReach, kFarthestLook);
        if (Vector3 nearest; mesh.SamplePosition(to, reach, nearest))
          found = mesh.CalculatePath(from, nearest, m.path) && !m.path.corners.empty();
        if (found) m.path.status = NavMeshPathStatus::Partial;
      }
      if (!found) m.path.corners = {from};
      if (found && m.path.status == NavMeshPathStatus::Partial) m.walkNearest = m.path.corners.back();
      // A short step is not looked up; should it end short of the point, the floor under it is the
      // nearest anyone gets.
      if (Vector3 under;
          straight &&
          mesh.SamplePosition(to, std::min(std::abs(to.y - from.y) + kFinalStepReach, kFarthestLook), under))
        m.walkNearest = under;
      Vector3 end = m.path.corners.back();
      Vector3 flatGap{to.x - end.x, 0, to.z - end.z};
      if (flatGap.Magnitude() > kArrived && flatGap.Magnitude() < kFinalStepReach)
        m.path.corners.push_back({to.x, end.y, to.z});
      m.corner = 0;
      m.doorsOpened.clear();
      m.doorsRounded.clear();
      m.doorAsked.Reset();
      m.busy = Member::Busy::Walk;
      m.lastPosition = from;
      m.lastProgress = PlayTime(m);
      m.walkDeadline = PlayTime(m) + kWalkLimit;
      return;
    }
    case ActionKind::Look: {
      GameObject* o = FindTarget(m, a.target);
      if (!o) return failed("no object \"" + a.target + "\" here now");
      Face(*p, AimPoint(*o), true);
      return;
    }
    case ActionKind::Press: {
      Button* b = HudButton(*p, a.target);
      if (!b) return failed("no button \"" + a.target + "\" on this HUD");
      if (!b->Press()) failed("button \"" + a.target + "\" is hidden or blocked");
      return;
    }
    case ActionKind::Take: {
      GameObject* o = FindTarget(m, a.target);
      if (!o) return failed("no object \"" + a.target + "\" here now");
      Face(*p, AimPoint(*o), true);
      m.app->input().PressKey(KeyCode::F);
      m.keyLine = a.line;
      return;
    }
    case ActionKind::Toss: {
      Vector3 aim;
      if (a.point) {
        aim = *a.point;
      } else if (GameObject* o = FindTarget(m, a.target)) {
        aim = AimPoint(*o);
      } else {
        return failed("no object \"" + a.target + "\" here now");
      }
      // A toss leaves level: every member's copy of this player throws the same way, whatever the
      // head's pitch on this machine. The throw waits for the turn to reach the other members.
      aim.y = p->camera ? p->camera->transform().position().y : aim.y;
      Face(*p, aim, true);
      m.busy = Member::Busy::Toss;
      m.busyUntil = PlayTime(m) + kTossTurnSettle;
      return;
    }
    case ActionKind::Key:
      m.app->input().PressKey(a.target == "F" ? KeyCode::F : KeyCode::Q);
      // The HUD reads the key in the next frame, with whatever the crosshair rests on then.
      m.keyLine = a.line;
      return;
    case ActionKind::Say:
      Say(m, *p, a);
      if (a.untilHunt && !m.huntSeen) {
        m.busy = Member::Busy::Say;
        m.nextSay = PlayTime(m) + kSayEvery;
      }
      return;
    case ActionKind::Wait:
      m.busy = Member::Busy::Wait;
      m.busyUntil = PlayTime(m) + a.seconds;
      return;
    case ActionKind::Use:
    case ActionKind::Drop:
      if (std::string why = ToolAction(*p, a.kind); !why.empty()) failed(why);
      return;
    case ActionKind::Journal:
      if (std::string why = RunJournalAction(*m.app, a); !why.empty()) failed(why);
      return;
    case ActionKind::Screenshot: {
      std::string error = "this build draws no pictures";
      if (!run.takeScreenshot || !run.takeScreenshot(*m.app, a.target, error)) return failed(error);
      Emit(m, "screenshot", {{"line", a.line}, {"file", a.target}});
      return;
    }
    case ActionKind::SayAudio:
      if (!m.app->Service<game::VoiceInput>().SayFile(a.target))
        return failed("cannot say \"" + a.target + "\": not a WAV file this game reads");
      return;
    case ActionKind::Tutorial: {
      std::string why;
      m.until = StartTutorialAction(*m.app, a, why);
      if (!why.empty()) return failed(why);
      if (m.until) m.busy = Member::Busy::Until;
      return;
    }
    case ActionKind::Hub:
      if (std::string why = TapButton(*m.app, "AddBotsButton", "add-bots button"); !why.empty()) failed(why);
      return;
  }
}

void MemberPlayer::Say(Member& m, game::PlayerBehaviour& p, const Action& a) {
  game::Phrase phrase = a.target == "GiveMeASign" ? Phrase::GiveMeASign : Phrase::AreYouAngry;
  game::PhraseButton* b = p.phraseContainer ? p.phraseContainer->ButtonFor(phrase) : nullptr;
  if (!b || !b->button || !b->button->Press())
    Emit(m, "action_failed", {{"line", a.line}, {"reason", "the phrase button is hidden or blocked"}});
}

// Advances a running walk, wait or repeated phrase; true while it still holds the member.
bool MemberPlayer::Continue(Member& m) {
  const Action* a = m.current;
  game::PlayerBehaviour* p = LocalPlayer(m);
  switch (m.busy) {
    case Member::Busy::None:
      return false;
    case Member::Busy::Until:
      if (!m.until || m.until()) break;
      return true;
    case Member::Busy::Wait:
      if (a->untilHunt ? m.huntSeen : PlayTime(m) >= m.busyUntil) break;
      return true;
    case Member::Busy::Toss:
      if (PlayTime(m) < m.busyUntil) return true;
      m.app->input().PressKey(KeyCode::Q);
      m.keyLine = a->line;
      break;
    case Member::Busy::Say:
      if (m.huntSeen || !p) break;
      if (PlayTime(m) >= m.nextSay) {
        Say(m, *p, *a);
        m.nextSay = PlayTime(m) + kSayEvery;
      }
      return true;
    case Member::Busy::Walk: {
      if (!p) break;
      if (game::Door* door = m.doorAsked.Get()) {
        if (!door->isOpened && PlayTime(m) < m.doorAskedUntil) {
          m.lastProgress = PlayTime(m);
          return true;
        }
        m.doorAsked.Reset();
      }
      Vector3 here = p->transform().position();
      while (m.corner < m.path.corners.size()) {
        Vector3 c = m.path.corners[m.corner];
        if (Vector3(c.x - here.x, 0, c.z - here.z).Magnitude() > kArrived) break;
        ++m.corner;
      }
      std::string outcome;
      if (m.corner >= m.path.corners.size()) {
        // The end of the path is not the point unless the hunter stands there: a point nobody can reach
        // says so, with the nearest one that can be.
        Vector3 gap = m.walkGoal - here;
        bool there = Vector3(gap.x, 0, gap.z).Magnitude() <= kArriveTolerance &&
                     std::abs(gap.y) <= NavMesh::kSearchHalfHeight;
        outcome = there ? "arrived" : "unreachable";
      } else if (PlayTime(m) > m.walkDeadline)
        outcome = "gave up";
      if (Vector3::Distance(here, m.lastPosition) > kProgress) {
        m.lastPosition = here;
        m.lastProgress = PlayTime(m);
      } else if (outcome.empty() && PlayTime(m) - m.lastProgress > kStuckAfter) {
        outcome = "stuck";
        // Held up by an open door's leaf (the mesh runs through the leaves of open doors as through
        // doorways): a person goes round the leaf's free end.
        if (game::PlayerUI* ui = p->playerUI())
          if (auto* door = dynamic_cast<game::Door*>(ui->focusedInteractable());
              door && door->isOpened && m.doorsRounded.insert(door->gameObject().instanceId()).second &&
              RoundTheLeaf(m, *door, here)) {
            Emit(m, "action",
                 {{"line", a->line}, {"action", "round_door"}, {"target", door->gameObject().name()}});
            m.lastProgress = PlayTime(m);
            outcome.clear();
          }
        // Pressed against a shut door that the crosshair, aimed past it at the next corner, does not rest
        // on (a door swung shut in the walker's face): a person looks at the door and opens it.
        if (game::Door* door = !outcome.empty() ? ShutDoorAhead(m, here) : nullptr) {
          Emit(m, "action",
               {{"line", a->line}, {"action", "open_door"}, {"target", door->gameObject().name()}});
          Face(*p, LeafMiddle(*door), true);
          m.app->input().PressKey(KeyCode::F);
          m.app->input().SetJoystick({0, 0});
          m.doorsOpened.insert(door->gameObject().instanceId());
          m.doorAsked = Ref<game::Door>(door);
          m.doorAskedUntil = PlayTime(m) + kDoorAnswerWait;
          m.lastProgress = PlayTime(m);
          outcome.clear();
        }
      }
      if (!outcome.empty()) {
        m.app->input().SetJoystick({0, 0});
        json done = {{"line", a->line}, {"outcome", outcome}, {"position", PointJson(here)}};
        if (outcome == "unreachable")
          done["nearest"] = m.walkNearest ? PointJson(*m.walkNearest) : json(nullptr);
        Emit(m, "walk_done", std::move(done));
        break;
      }
      // Face the next corner and push the stick forward, as a player would, opening the shut doors
      // that the path leads through (the mesh runs through doorways whether their doors are open or not).
      Face(*p, m.path.corners[m.corner] + Vector3(0, 1.6f, 0), false);
      m.app->input().SetJoystick({0, 1});
      if (game::PlayerUI* ui = p->playerUI())
        if (auto* door = dynamic_cast<game::Door*>(ui->focusedInteractable()))
          if (!door->isOpened && !door->locked &&
              m.doorsOpened.insert(door->gameObject().instanceId()).second) {
            Emit(m, "action",
                 {{"line", a->line}, {"action", "open_door"}, {"target", door->gameObject().name()}});
            m.app->input().PressKey(KeyCode::F);
            m.app->input().SetJoystick({0, 0});
            m.doorAsked = Ref<game::Door>(door);
            m.doorAskedUntil = PlayTime(m) + kDoorAnswerWait;
          }
      return true;
    }
  }
  m.busy = Member::Busy::None;
  m.until = nullptr;
  m.current = nullptr;
  return false;
}

// A bot's next lines, read as a script's: the bot plays through the same actions.
void MemberPlayer::AskBot(Member& m) {
  if (!m.bot) {
    m.bot = std::make_unique<game::BotHunter>(run.teamName, m.client->LocalActorNumber(),
                                              m.seat >= 0 ? m.seat : m.index, run.talk);
  }
  std::vector<std::string> lines = m.bot->Next(*m.app, PlayTime(m));
  if (m.bot->task() != m.botTask) {
    m.botTask = m.bot->task();
    Emit(m, "bot", {{"task", m.botTask}});
  }
  for (auto& l : lines) {
    Action one;
    std::string error = "nothing here reads a bot's lines";
    if (!run.readBotLine || !run.readBotLine(m.app->scene().name(), m.index, l, one, error)) {
      Emit(m, "action_failed", {{"line", m.botLine}, {"reason", "the bot said \"" + l + "\": " + error}});
      continue;
    }
    one.line = ++m.botLine;
    m.botLines.push_back(one);
  }
}

void MemberPlayer::ActBot(Member& m) {
  if (Continue(m)) return;
  if (m.botNext >= m.botLines.size()) AskBot(m);
  while (m.botNext < m.botLines.size()) {
    m.current = &m.botLines[m.botNext++];
    Start(m, *m.current);
    if (m.busy != Member::Busy::None) return;
    m.current = nullptr;
  }
}

void MemberPlayer::Act(Member& m) {
  if (m.isBot) return ActBot(m);
  if (Continue(m)) return;
  while (m.next < m.lines.size() && m.lines[m.next]->time <= PlayTime(m) + 1e-9) {
    m.current = m.lines[m.next++];
    Start(m, *m.current);
    if (m.busy != Member::Busy::None) return;
    m.current = nullptr;
  }
}

bool MemberPlayer::Done(const Member& m) const {
  if (m.isBot) return m.bot && m.bot->finished() && m.busy == Member::Busy::None;
  return m.next >= m.lines.size() && m.busy == Member::Busy::None;
}

void MemberPlayer::Watch(Member& m) {
  if (m.bot) m.bot->Watch(*m.app, PlayTime(m));
}

}  // namespace sv::play
