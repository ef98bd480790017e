#include "game/ghost/Ghost.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/App.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/core/GameEvents.h"
#include "game/ghost/EMFBrokenZone.h"
#include "game/ghost/GhostAnswerers.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"
#include "game/ghost/ParanormalActivityState.h"
#include "game/ghost/PreHuntState.h"
#include "game/ghost/ScreamerScene.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"
#include "game/player/PlayerBehaviour.h"
#include "net/NetworkClient.h"

namespace sv::game {

namespace {

// The chance of the first slot whose evidence is of `type`; a kind without one
// answers with chance 0, which still passes a draw of 0 (the tools then refuse,
// since the kind lacks their evidence).
int32_t ChanceOf(const GhostProfile& profile, EvidenceType type) {
  for (auto& slot : profile.evidences)
    if (slot.evidence && slot.evidence->evidenceType() == type) return slot.chance;
  return 0;
}

// A state update is a few dozen bytes (a hunt adds four per player); anything near this is not one.
constexpr size_t kMaxStateBytes = 1024;
constexpr uint8_t kStateVersion = 1;

using StateKind = GhostStateKind;

StateKind KindOf(const IGhostState* s) {
  return s ? s->kind() : StateKind::None;
}

std::shared_ptr<IGhostState> MakeState(StateKind kind) {
  switch (kind) {
    case StateKind::Idle:
      return std::make_shared<IdleState>();
    case StateKind::Paranormal:
      return std::make_shared<ParanormalActivityState>();
    case StateKind::PreHunt:
      return std::make_shared<PreHuntState>();
    case StateKind::Hunt:
      return std::make_shared<HuntState>();
    case StateKind::None:
      break;
  }
  return nullptr;
}

net::Vec3 ToWire(Vector3 v) {
  return {v.x, v.y, v.z};
}
Vector3 FromWire(net::Vec3 v) {
  return {v.x, v.y, v.z};
}

}  // namespace

void Ghost::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("ghostWalkingController", ghostWalkingController);
  r.Field("screamer", screamer);
  r.Field("screamerScene", screamerScene);
  r.Field("EMFBrokenZone", emfBrokenZone);
  r.Field("isRandomProfile", isRandomProfile);
  r.Field("presenter", presenter);
  r.Field("profile", profile);
}

void Ghost::DeclareRpcs(net::RpcTable& t) {
  t.Add("SyncSetUpGhost", &Ghost::SyncSetUpGhost, net::Sender::MasterClient,
        {net::ArgRange::Index("skin", [this] { return static_cast<int32_t>(allSkins.size()); })});
  t.Add("SyncFinalInit", &Ghost::SyncFinalInit, net::Sender::MasterClient);
  t.Add("SyncGhostState", &Ghost::SyncGhostState, net::Sender::MasterClient,
        {net::ArgRange::Bytes("state", kMaxStateBytes)});
}

bool Ghost::IsMasterClient() const {
  return app().Service<net::NetworkClient>().IsMasterClient();
}

bool Ghost::hasEMFEvidence() const {
  return profile && profile->HasEvidenceType(EvidenceType::EMFReader);
}

Vector3 Ghost::position() const {
  return presenter ? presenter->transform().position() : transform().position();
}

bool Ghost::IsInHouse(Vector3 point) const {
  if (roomManager) return roomManager->IsInHouse(point);
  return RoomManager::GetRoom(app(), point) != nullptr;
}

bool Ghost::IsInOneRoom(Vector3 a, Vector3 b) const {
  if (roomManager) return roomManager->IsInOneRoom(a, b);
  Room* ra = RoomManager::GetRoom(app(), a);
  return ra && ra == RoomManager::GetRoom(app(), b);
}

// ---- set-up ----

void Ghost::Init() {
  networkView = GetComponent<net::NetworkView>();
  allSkins = app().resources().LoadAll<Template>("GhostSkins");
  for (size_t i = 0; i < players.size() && i < phraseListeners_.size(); ++i)
    if (players[i]) players[i]->onPlayerSaidPhrase.RemoveListener(phraseListeners_[i]);
  players.clear();
  phraseListeners_.clear();
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>()) AddPlayer(*p);
  {
    Ref<Ghost> self(this);
    auto& client = app().Service<net::NetworkClient>();
    client.onMasterClientChanged.RemoveListener(masterListener_);
    masterListener_ = client.onMasterClientChanged.AddListener([self](const net::Member&) {
      if (self && self->IsMasterClient()) self->TakeOver();
    });
  }
  if (!IsMasterClient()) return;

  if (!networkView) {
    app().log().Error(
        "Ghost: the ghost's object has no NetworkView; add one "
        "so that its set-up reaches the team");
    return;
  }
  std::vector<Room*> spawnRooms;
  for (Room* room : app().FindObjectsOfType<Room>())
    if (room->allowGhostSpawn && !room->navigationPoints.empty()) spawnRooms.push_back(room);
  GhostProfileList available = GetAvailableGhosts(false);
  if (!allSkins.empty() && !spawnRooms.empty() && available.empty()) {
    // The team's lowest level of play is below every kind on offer: nothing can be drawn.
    setupProblem = "no ghost kind fits the team's difficulty (" +
                   std::string(EnumName(TeamDifficulty(app().Service<net::NetworkClient>()))) + ")";
    app().log().Error("Ghost: cannot set up the ghost: " + setupProblem);
    return;
  }
  if (allSkins.empty() || spawnRooms.empty() || available.empty()) {
    app().log().Error(
        "Ghost: cannot set up the ghost: it needs a skin in \"GhostSkins\", a "
        "room with allowGhostSpawn and "
        "navigation points, and a ghost kind for the team's difficulty");
    return;
  }
  Random& random = app().random();
  int32_t skin = random.RangeInt(0, static_cast<int>(allSkins.size()) - 1);
  Room* room = spawnRooms[random.RangeInt(0, static_cast<int>(spawnRooms.size()) - 1)];
  const auto& point =
      room->navigationPoints[random.RangeInt(0, static_cast<int>(room->navigationPoints.size()) - 1)];
  Vector3 spawnPosition = point ? point->transform().position() : room->transform().position();
  int32_t kind = random.RangeInt(0, static_cast<int>(available.size()) - 1);
  networkView->RPC("SyncSetUpGhost", net::RemoteTarget::All, skin, room->id(), spawnPosition, kind,
                   available[static_cast<size_t>(kind)]->name);
  networkView->RPC("SyncFinalInit", net::RemoteTarget::All);
}

void Ghost::AddPlayer(PlayerBehaviour& player) {
  for (auto& known : players)
    if (known.Get() == &player) return;
  // A member back from a dropped link has a new player object: the old one's entry is dropped with it.
  for (size_t i = players.size(); i-- > 0;)
    if (!players[i]) {
      players.erase(players.begin() + static_cast<std::ptrdiff_t>(i));
      if (i < phraseListeners_.size())
        phraseListeners_.erase(phraseListeners_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  players.emplace_back(&player);
  Ref<Ghost> self(this);
  phraseListeners_.push_back(player.onPlayerSaidPhrase.AddListener([self](Phrase phrase, Vector3 pos) {
    if (self) self->OnPlayerSayPhrase(phrase, pos);
  }));
}

GhostProfileList Ghost::GetAvailableGhosts(bool tutorial) const {
  return game::GetAvailableGhosts(app(), tutorial);
}

void Ghost::SyncSetUpGhost(int32_t skin, int32_t roomID, Vector3 spawnPoint, int32_t profileID,
                           std::string profileName) {
  skinID = skin;
  startRoom = RoomManager::FindRoomById(app(), roomID);
  app().events().Raise(GhostSetUp{skin, roomID});
  if (!startRoom) app().log().Error("Ghost: no room with id " + std::to_string(roomID) + " in this scene");
  spawn = spawnPoint;
  if (isRandomProfile) {
    GhostProfileList available = GetAvailableGhosts(false);
    std::shared_ptr<const GhostProfile> chosen;
    if (profileID >= 0 && profileID < static_cast<int32_t>(available.size()))
      chosen = available[static_cast<size_t>(profileID)];
    if (!chosen || chosen->name != profileName) {
      std::string here = chosen
                             ? "\"" + chosen->name + "\""
                             : "no kind (this member's list holds " + std::to_string(available.size()) + ")";
      chosen = nullptr;
      for (auto& p : LoadGhostProfiles(app()))
        if (p && p->name == profileName) chosen = p;
      app().log().Error("Ghost: the master client drew the kind \"" + profileName + "\" as number " +
                        std::to_string(profileID) + ", but here that number is " + here +
                        "; the members' lists of ghost kinds differ" +
                        (chosen ? ", so this member plays \"" + profileName + "\" by its name"
                                : " and this member has no kind of that name"));
    }
    if (chosen) profile = Asset<GhostProfile>(chosen);
  }
}

void Ghost::SyncFinalInit() {
  if (!presenter || !profile) {
    app().log().Error(
        "Ghost: the final set-up needs the presenter and a ghost "
        "kind; check the ghost's scene data");
    return;
  }
  if (screamerScene) screamerScene->Init(screamer, skinID);
  if (skinID >= 0 && skinID < static_cast<int32_t>(allSkins.size())) {
    if (GameObject* skin = app().Instantiate(*allSkins[skinID], &presenter->gameObject()))
      ghostView = &skin->AddComponent<GhostView>();
  } else {
    app().log().Error("Ghost: skin " + std::to_string(skinID) + " is not in this member's list of " +
                      std::to_string(allSkins.size()) + " skins");
  }
  setUp_ = true;
  presenter->Init(*this, profile->speed, ghostWalkingController);
  ghostSync = GetComponent<GhostSync>();
  if (ghostSync) ghostSync->Init();
  onInitComplete.Invoke();
  bool master = IsMasterClient();
  if (emfBrokenZone) emfBrokenZone->Init(master);
  if (!master) {
    // The logic runs on the master client only. Waiting before the state
    // machine starts also keeps this member from acting on shared things (the
    // EMF reader's repair, the shared random generator) until it takes over.
    return;
  }
  StartUpdateRoutine();
  SetState<IdleState>();
  roomCheck_ = StartRoutine(IRoomCheck());
}

// ---- state machine ----

void Ghost::StartUpdateRoutine(double firstWait) {
  StopRoutine(iGhostUpdate);
  iGhostUpdate = StartRoutine(GhostUpdate(firstWait));
}

Routine Ghost::GhostUpdate(double firstWait) {
  float period = firstWait >= 0 ? 0.0f : (state ? state->updatePeriod() : 1.0f);
  double wait = firstWait >= 0 ? firstWait : static_cast<double>(period);
  nextUpdateAt_ = app().time().time + wait;
  co_await WaitForSeconds(wait);
  uint64_t switches = stateSwitches_;
  if (std::shared_ptr<IGhostState> current = state) current->Update(*this);
  SendStateSoon();  // the walk's target
  // A switch inside Update (a kill) has already started the next routine.
  if (stateSwitches_ != switches) co_return;
  iGhostUpdate = StartRoutine(GhostUpdate());
}

void Ghost::SetState(std::shared_ptr<IGhostState> next) {
  // Both stay alive for this whole call: the old state's own routine may be
  // what called us, and a Start that switches again must not pull the ground
  // from under itself.
  std::shared_ptr<IGhostState> old = state;
  ++stateSwitches_;
  StopCurrectState();
  state = next;
  stateStartedAt_ = app().time().time;
  app().events().Raise(GhostStateChanged{*this, KindOf(old.get()), next->kind()});
  uint64_t switches = stateSwitches_;
  next->Start(*this);
  StartUpdateRoutine();
  // A Start that switched again has sent the newer state already.
  if (stateSwitches_ == switches) SendState();
}

void Ghost::StopCurrectState() {
  if (std::shared_ptr<IGhostState> old = state) {
    old->Stop(*this);
    if (state == old) state.reset();
  }
}

Routine Ghost::IRoomCheck() {
  while (true) {
    co_await WaitForSeconds(1);
    if (IsInState<PreHuntState>() || IsInState<HuntState>() || !profile) continue;
    Vector3 here = position();
    int32_t count = 0;
    for (auto& p : players)
      if (p && !p->isDead && IsInOneRoom(p->transform().position(), here)) ++count;
    if (count >= 1) ModifyLevel(profile->IdleEffect, count);
  }
}

// ---- fear and activity ----

size_t Ghost::FearBandIndex(size_t count) const {
  if (count == 0) return 0;
  // Worked in 32-bit floats in this order, so band edges fall where the
  // designers expect them.
  float scaled = (std::max(fear, 1.0f) / 100.0f) * static_cast<float>(count);
  auto index = static_cast<int64_t>(std::ceil(scaled)) - 1;
  return static_cast<size_t>(std::clamp<int64_t>(index, 0, static_cast<int64_t>(count) - 1));
}

void Ghost::ChangeFear(int32_t value) {
  fear = std::clamp(fear + static_cast<float>(value), 0.0f, 100.0f);
}

void Ghost::ModifyLevel(GhostProfile::LevelsModifier m, int32_t playersCountInRoom) {
  fear = std::min(fear + static_cast<float>(m.fear * playersCountInRoom), 100.0f);
  onFearChanged.Invoke(static_cast<int32_t>(std::nearbyint(fear)));  // halves go to the even neighbour
  activity += GetValueByFear(profile->fearMultipliyer) * static_cast<float>(m.activity * playersCountInRoom);
  MakeDecisionByActivity();
  SendStateSoon();
}

void Ghost::OnPlayerSayPhrase(Phrase phrase, Vector3 playerPos) {
  if (!profile || !state) return;  // the final set-up has not reached this ghost yet
  bool inHouse = IsInHouse(playerPos);
  bool inRoom = IsInOneRoom(position(), playerPos);
  if (!inHouse) return;
  if (IsInState<PreHuntState>() || IsInState<HuntState>()) return;
  GhostProfile::LevelsModifier m = profile->GetModifier(phrase, inRoom, inHouse);
  fear += static_cast<float>(m.fear);
  activity += static_cast<float>(m.activity);
  if (inRoom) AnswerThroughTools(phrase);
  if (fear > 100) fear = 100;
  MakeDecisionByActivity();
  SendStateSoon();
}

void Ghost::AnswerThroughTools(Phrase phrase) {
  Vector3 here = position();
  Random& random = app().random();
  if (auto* note = app().FindObjectOfType<GhostWritable>()) {
    auto* c = dynamic_cast<Component*>(note);
    if (c && !note->hasSign() && IsInOneRoom(here, c->transform().position()) &&
        phrase == Phrase::GiveMeASign && c->gameObject().parent() == nullptr) {
      int d = random.RangeInt(0, 99);
      if (d <= ChanceOf(*profile, note->answerEvidence())) note->TrySetSign();
    }
  }
  if (auto* radio = app().FindObjectOfType<GhostReplier>()) {
    auto* c = dynamic_cast<Component*>(radio);
    if (c && IsInOneRoom(c->transform().position(), here) && phrase == Phrase::GiveMeASign) {
      int d = random.RangeInt(0, 99);
      if (d <= ChanceOf(*profile, radio->answerEvidence())) radio->TryReply();
    }
  }
}

void Ghost::MakeDecisionByActivity() {
  if (activity < 100) return;
  activity = 100;
  if (IsInState<HuntState>()) return;
  if (canSetHandPrint && profile->HasEvidenceType(EvidenceType::HandPrints)) {
    canSetHandPrint = false;
    if (ghostSync && presenter) ghostSync->SetHandPrint(position(), presenter->transform().eulerAngles());
  }
  int r = app().random().RangeInt(0, 99);
  bool hunt = r < GetValueByFear(profile->huntChance);
  // Spent before the switch, so that the state the switch sends to the others has it spent too.
  activity = 0;
  if (hunt)
    SetState<PreHuntState>();
  else
    SetState<ParanormalActivityState>();
}

void Ghost::SetEMFZoneEnabled(bool enabled) {
  EMFBrokenZone* zone = emfBrokenZone.Get();
  if (!zone) return;
  if (enabled) {
    zone->gameObject().SetActive(true);
    zone->Activate();
  } else {
    zone->gameObject().SetActive(false);
    zone->Deactivate();
  }
}

// ---- taking over ----

void Ghost::WriteRunState(net::Writer& w) const {
  App& a = app();
  double now = a.time().time;
  w.U8(kStateVersion);
  w.U8(static_cast<uint8_t>(KindOf(state.get())));
  w.U32(static_cast<uint32_t>(stateSwitches_));
  w.F32(fear);
  w.F32(activity);
  w.Bool(canSetHandPrint);
  w.I32(startRoom ? startRoom->id() : -1);
  w.Vector(ToWire(spawn));
  w.F32(static_cast<float>(std::max(0.0, now - stateStartedAt_)));
  w.F32(static_cast<float>(std::max(0.0, nextUpdateAt_ - now)));
  for (uint32_t word : a.random().state()) w.U32(word);
  NavMeshAgent* agent = presenter && presenter->hasAgent() ? &presenter->agent() : nullptr;
  bool walking = agent && (agent->hasPath() || agent->pathPending()) && !agent->isStopped;
  w.Bool(walking);
  w.Vector(ToWire(walking ? agent->destination() : Vector3::Zero()));
  w.F32(agent ? agent->speed : 0.0f);
  net::Bytes own;
  net::Writer ow(own);
  if (state) state->WriteState(ow, *this);
  w.Blob(own);
}

void Ghost::ReadRunState(net::Reader& r) {
  Carried c;
  uint8_t version = r.U8();
  if (r.ok() && version != kStateVersion) r.Fail("ghost state version " + std::to_string(version));
  c.kind = r.U8();
  if (c.kind > static_cast<uint8_t>(StateKind::Hunt)) r.Fail("ghost state kind " + std::to_string(c.kind));
  c.serial = r.U32();
  c.fear = r.F32();
  c.activity = r.F32();
  c.canSetHandPrint = r.Bool();
  c.roomId = r.I32();
  c.spawn = FromWire(r.Vector());
  c.elapsed = r.F32();
  c.untilUpdate = r.F32();
  for (auto& word : c.random) word = r.U32();
  c.walking = r.Bool();
  c.destination = FromWire(r.Vector());
  c.speed = r.F32();
  auto own = r.Blob(kMaxStateBytes, "the state's own part");
  c.stateBytes.assign(own.begin(), own.end());
  if (!r.ok()) return;
  c.valid = true;
  c.arrivedAt = app().time().time;
  c.startedAt = c.arrivedAt - c.elapsed;
  if (carried_.valid && carried_.serial == c.serial && carried_.kind == c.kind)
    c.startedAt = std::min(c.startedAt, carried_.startedAt);
  carried_ = std::move(c);
}

void Ghost::WriteState(net::Writer& w) const {
  w.Bool(setUp_);
  if (setUp_) {
    w.I32(skinID);
    w.I32(startRoom ? startRoom->id() : -1);
    w.Vector(ToWire(spawn));
    w.Str(profile ? profile->name : std::string());
  }
  net::Bytes run;
  net::Writer rw(run);
  WriteRunState(rw);
  w.Blob(run);
}

void Ghost::ReadState(net::Reader& r) {
  bool setUp = r.Bool();
  int32_t skin = -1, room = -1;
  Vector3 at;
  std::string kind;
  if (setUp) {
    skin = r.I32();
    room = r.I32();
    at = FromWire(r.Vector());
    kind = std::string(r.Str(net::kMaxNameBytes, "ghost kind"));
  }
  auto run = r.Blob(net::kMaxMessageBytes, "the ghost's run state");
  if (!r.ok()) return;
  if (setUp && !setUp_) {
    // This member's link was down when the master set the ghost up: it does here what those two calls
    // would have done (SyncSetUpGhost, by the kind's name, and SyncFinalInit).
    app().log().Info("Ghost: catching up on the ghost's set-up (kind \"" + kind + "\")");
    if (!networkView) Init();
    skinID = skin;
    startRoom = RoomManager::FindRoomById(app(), room);
    spawn = at;
    if (isRandomProfile)
      for (auto& p : LoadGhostProfiles(app()))
        if (p && p->name == kind) profile = Asset<GhostProfile>(p);
    SyncFinalInit();
  }
  net::Reader rr(run);
  ReadRunState(rr);
  if (rr.ok()) rr.End();
  if (!rr.ok()) r.Fail("the ghost's run state: " + rr.error());
}

void Ghost::SyncGhostState(std::span<const uint8_t> bytes) {
  if (running()) return;  // a former master's last word, after this member took over
  net::Reader r(bytes);
  ReadRunState(r);
  if (r.ok()) r.End();
  if (!r.ok()) app().log().Warning("Ghost: a state update that does not read: " + r.error());
}

void Ghost::SendState() {
  stateDirty_ = false;
  if (!networkView || !IsMasterClient()) return;
  stateSentAt_ = app().time().time;
  net::Bytes bytes;
  net::Writer w(bytes);
  WriteRunState(w);
  networkView->RPC("SyncGhostState", net::RemoteTarget::Others, bytes);
}

void Ghost::Update() {
  if (!running()) return;
  // However the role went (this member's link dropped, the team ended here, the service moved it), the
  // ghost stops in the frame that tells, before any of its routines resumes.
  if (!IsMasterClient()) {
    StepDown();
    return;
  }
  if (stateDirty_ || stateSentAt_ < 0 || app().time().time - stateSentAt_ >= kStateSendPeriod) SendState();
}

void Ghost::TakeOver() {
  if (running() || !profile || !presenter || !ghostSync) return;
  App& a = app();
  if (!carried_.valid) {
    // The old master left before its first update reached this member: the ghost starts afresh.
    a.log().Info("Ghost: this member takes the ghost over with no state heard; it starts idling");
    StartUpdateRoutine();
    SetState<IdleState>();
    roomCheck_ = StartRoutine(IRoomCheck());
    return;
  }
  const Carried& c = carried_;
  double now = a.time().time;
  double late = std::max(0.0, now - c.arrivedAt);
  double elapsed = std::max(0.0, now - c.startedAt);
  fear = c.fear;
  activity = c.activity;
  canSetHandPrint = c.canSetHandPrint;
  if (c.roomId >= 0)
    if (Room* room = RoomManager::FindRoomById(a, c.roomId)) startRoom = room;
  spawn = c.spawn;
  a.random().SetState(c.random);
  if (presenter->hasAgent()) {
    NavMeshAgent& agent = presenter->agent();
    // The body stands where the old master's last pose put it; the agent walks on from there.
    agent.Warp(presenter->position());
    agent.isStopped = false;
    if (c.speed > 0) agent.speed = c.speed;
  }
  if (c.walking) presenter->GoTo(c.destination);
  auto kind = static_cast<StateKind>(c.kind);
  std::shared_ptr<IGhostState> next = MakeState(kind);
  a.log().Info("Ghost: this member takes the ghost over, " + std::to_string(elapsed) + " s into state " +
               std::to_string(c.kind));
  if (!next) {
    StartUpdateRoutine();
    SetState<IdleState>();
    roomCheck_ = StartRoutine(IRoomCheck());
    return;
  }
  // Counted on from the old master's count, so that the others never take this member's states for
  // one of its.
  stateSwitches_ = std::max<uint64_t>(stateSwitches_, c.serial) + 1;
  uint64_t switches = stateSwitches_;
  state = next;
  stateStartedAt_ = now - elapsed;
  a.events().Raise(GhostStateChanged{*this, StateKind::None, kind});
  if ((kind == StateKind::PreHunt || kind == StateKind::Hunt) && hasEMFEvidence()) SetEMFZoneEnabled(true);
  net::Reader r(c.stateBytes);
  next->Resume(*this, r, elapsed);
  if (!r.ok()) a.log().Warning("Ghost: the state's own part did not read: " + r.error());
  // A Resume whose timers ran out already has switched on, with its own update routine.
  if (stateSwitches_ == switches)
    StartUpdateRoutine(std::max(0.0, static_cast<double>(c.untilUpdate) - late));
  roomCheck_ = StartRoutine(IRoomCheck());
  SendState();
}

void Ghost::StepDown() {
  if (!running()) return;
  // What this member knew is where it would carry on from, should the role come back to it before
  // anyone else's state reaches it.
  net::Bytes own;
  net::Writer w(own);
  WriteRunState(w);
  net::Reader r(own);
  ReadRunState(r);
  // The update, the room check and the state's own timers: the state's Stop is not run, since its
  // effects (a hunt's end) are the next master's to decide and to send.
  StopAllRoutines();
  StateKind was = KindOf(state.get());
  state.reset();
  app().events().Raise(GhostStateChanged{*this, was, StateKind::None});
  if (presenter && presenter->hasAgent()) presenter->agent().isStopped = true;
  SetEMFZoneEnabled(false);
  app().log().Info("Ghost: this member no longer runs the ghost (it is not the master client now)");
}

void Ghost::OnDestroy() {
  if (auto* client = app().FindService<net::NetworkClient>())
    client->onMasterClientChanged.RemoveListener(masterListener_);
  for (size_t i = 0; i < players.size() && i < phraseListeners_.size(); ++i)
    if (players[i]) players[i]->onPlayerSaidPhrase.RemoveListener(phraseListeners_[i]);
  phraseListeners_.clear();
  if (state) {
    // The death or the end of the scene: nothing of the state may outlive the
    // component.
    state.reset();
  }
}

}  // namespace sv::game
