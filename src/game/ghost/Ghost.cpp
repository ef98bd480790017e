#include "game/ghost/Ghost.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/App.h"
#include "game/ghost/EMFBrokenZone.h"
#include "game/ghost/GhostAnswerers.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/HuntState.h"
#include "game/ghost/IdleState.h"
#include "game/ghost/ParanormalActivityState.h"
#include "game/ghost/PreHuntState.h"
#include "game/ghost/Room.h"
#include "game/ghost/RoomManager.h"
#include "game/ghost/ScreamerScene.h"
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
  t.Add("SyncSetUpGhost", &Ghost::SyncSetUpGhost, net::Sender::MasterClient);
  t.Add("SyncFinalInit", &Ghost::SyncFinalInit, net::Sender::MasterClient);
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
  players.clear();
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>()) {
    players.emplace_back(p);
    Ref<Ghost> self(this);
    phraseListeners_.push_back(p->onPlayerSaidPhrase.AddListener([self](Phrase phrase, Vector3 pos) {
      if (self) self->OnPlayerSayPhrase(phrase, pos);
    }));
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

GhostProfileList Ghost::GetAvailableGhosts(bool tutorial) const {
  return game::GetAvailableGhosts(app(), tutorial);
}

void Ghost::SyncSetUpGhost(int32_t skin, int32_t roomID, Vector3 spawnPoint, int32_t profileID,
                           std::string profileName) {
  skinID = skin;
  startRoom = RoomManager::FindRoomById(app(), roomID);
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
  presenter->Init(*this, profile->speed, ghostWalkingController);
  ghostSync = GetComponent<GhostSync>();
  if (ghostSync) ghostSync->Init();
  onInitComplete.Invoke();
  bool master = IsMasterClient();
  if (emfBrokenZone) emfBrokenZone->Init(master);
  if (!master) {
    // The logic lives on the master client only. Leaving before the state
    // machine starts also keeps this member from acting on shared things (the
    // EMF reader's repair, the shared random generator).
    app().Destroy(*this);
    return;
  }
  StartUpdateRoutine();
  SetState<IdleState>();
  roomCheck_ = StartRoutine(IRoomCheck());
}

// ---- state machine ----

void Ghost::StartUpdateRoutine() {
  StopRoutine(iGhostUpdate);
  iGhostUpdate = StartRoutine(GhostUpdate());
}

Routine Ghost::GhostUpdate() {
  float period = state ? state->updatePeriod() : 1.0f;
  co_await WaitForSeconds(period);
  uint64_t switches = stateSwitches_;
  if (std::shared_ptr<IGhostState> current = state) current->Update(*this);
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
  next->Start(*this);
  StartUpdateRoutine();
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
  if (r < GetValueByFear(profile->huntChance))
    SetState<PreHuntState>();
  else
    SetState<ParanormalActivityState>();
  activity = 0;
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

void Ghost::OnDestroy() {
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
