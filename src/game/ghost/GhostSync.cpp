/*
 * Carries the ghost's decisions and the mission's turning points to every member and applies them
 * on arrival. Init hooks the Ghost's and its view's events to the operations; an operation only
 * packs its arguments for Send, and the handler of the same call changes the local scene, the
 * sender's included. The lists loaded in Init turn indexes from the wire into sounds and effects.
 * A death runs through IKillGhost, with deathStarted_ marking its beginning and isDead_ its end.
 * WriteState and ReadState hand the fear and the death to a member that did not get the calls
 * themselves.
 */
#include "game/ghost/GhostSync.h"

#include <climits>
#include <string>

#include "engine/App.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/render/ParticleSystem.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameEvents.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostView.h"
#include "game/ghost/IdleState.h"
#include "game/ghost/PreHuntState.h"
#include "game/interactables/Door.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/WindowsManager.h"
#include "game/tools/ToolItem.h"
#include "net/NetworkClient.h"

namespace sv::game {

// Init loads the sound lists from these two paths once, so a path changed after Init has no
// effect.
void GhostSync::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("huntSoundsPath", huntSoundsPath);
  r.Field("preHuntSoundsPath", preHuntSoundsPath);
}

// Ties each call name to its handler, to who may send it and to the range of its arguments. The
// strings have to equal those the operations pass to Send; the compiler does not link the two, so
// rename both together.
void GhostSync::DeclareRpcs(net::RpcTable& t) {
  using net::Sender;
  t.Add("SetHuntConditions", &GhostSync::SetHuntConditions, Sender::MasterClient);
  using net::ArgRange;
  // Gives a callable that holds the list by reference and reads its size when asked. A plain
  // number taken here would miss whatever Init loads into the list afterwards.
  auto listSize = [](const auto& list) { return [&list] { return static_cast<int32_t>(list.size()); }; };
  // Fear is capped at 100 but not floored: kinds with negative modifiers drive it below 0.
  t.Add("SyncSetFearValue", &GhostSync::SyncSetFearValue, Sender::MasterClient,
        {ArgRange::Int("fear", INT32_MIN, 100)});
  t.Add("SyncSetGhostVisibility", &GhostSync::SyncSetGhostVisibility, Sender::MasterClient);
  t.Add("SyncKill", &GhostSync::SyncKill, Sender::MasterClient, {ArgRange::ViewId("target")});
  t.Add("SyncTryDoPanic", &GhostSync::SyncTryDoPanic, Sender::MasterClient);
  t.Add("SyncStopPanic", &GhostSync::SyncStopPanic, Sender::MasterClient);
  t.Add("SyncStopSound", &GhostSync::SyncStopSound, Sender::MasterClient);
  t.Add("SyncSetHandPrint", &GhostSync::SyncSetHandPrint, Sender::MasterClient);
  // The photographer may be any member.
  t.Add("SyncKillGhost", &GhostSync::SyncKillGhost, Sender::Any,
        {ArgRange::Index("death effect", listSize(deathEffects))});
  // The check takes the actor from the call's own sender information, not from an argument, so a
  // member can answer only for its own player. An empty answer means there is no objection.
  t.Vet("SyncKillGhost", [this](const std::vector<net::RpcArg>&, const net::RpcInfo& info) {
    return WhyNotPhotographer(info.senderActor);
  });
  t.Add("SyncEndGame", &GhostSync::SyncEndGame, Sender::MasterClient);
  t.Add("SyncPlayHuntSound", &GhostSync::SyncPlayHuntSound, Sender::MasterClient,
        {ArgRange::Index("hunt sound", listSize(ghostHuntSounds))});
  t.Add("SyncPlayPreHuntSound", &GhostSync::SyncPlayPreHuntSound, Sender::MasterClient,
        {ArgRange::Index("pre-hunt sound", listSize(ghostPreHuntSounds))});
}

// Asked afresh each time and not stored, because the role can pass to another member during the
// mission.
bool GhostSync::IsMasterClient() const {
  return app().Service<net::NetworkClient>().IsMasterClient();
}

namespace {
// A photo kills at up to 7 units from the lens to the ghost's aim point; the master's copy of the
// photographer may trail the photographer's own position by a few frames of walking.
constexpr float kPhotoReach = 7.0f + 2.0f;

// Either the component's type name or its object's name is enough, so a camera built from another
// tool class still counts if its object bears the name.
bool IsPhotoCamera(const ToolItem& tool) {
  return tool.TypeName() == "PhotoCamera" || tool.gameObject().name() == "PhotoCamera";
}
}  // namespace

// The tests run from player to held tool to ghost to distance, since each later one needs what the
// earlier ones found; the first that fails supplies the answer.
std::string GhostSync::WhyNotPhotographer(int32_t actor) const {
  PlayerBehaviour* photographer = nullptr;
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>())
    if (p->ownerActor() == actor) photographer = p;
  if (!photographer) return "actor " + std::to_string(actor) + " has no player here";
  ToolItem* held = photographer->inventory ? photographer->inventory->currentTool() : nullptr;
  if (!held || !IsPhotoCamera(*held)) return "its player does not hold the photo camera";
  if (!ghostPresenter) return "there is no ghost to photograph";
  // Both points are raised by the same 1 unit, so the result equals the distance between the two
  // positions. A player at (0, 0, 0) and a ghost at (0, 0, 8) give 8, which the limit of 9 admits;
  // at 10 the photo is refused.
  Vector3 lens = photographer->transform().position() + Vector3(0, 1, 0);
  Vector3 aim = ghostPresenter->position() + Vector3(0, 1, 0);
  float distance = (aim - lens).Magnitude();
  if (distance > kPhotoReach)
    return "its player stands " + std::to_string(distance) +
           " units from the ghost, out of the camera's reach";
  return {};
}

// The NetworkView, presenter and windows manager are found before the Ghost is tested, so sending,
// sounds and windows have what they need even when the Ghost is missing. The listeners, local
// player, profiles and death effects are set up only after that test.
void GhostSync::Init() {
  if (AudioManager* audio = AudioManager::instance(app())) {
    ghostHuntSounds = audio->GetClipsList(huntSoundsPath);
    ghostPreHuntSounds = audio->GetClipsList(preHuntSoundsPath);
  } else {
    app().log().Warning(
        "GhostSync: no audio manager on this device; the "
        "ghost's hunt sounds stay silent");
  }
  windowsManager = app().FindObjectOfType<WindowsManager>();
  networkView = GetComponent<net::NetworkView>();
  ghostPresenter = gameObject().GetComponentInChildren<GhostPresenter>(true);
  ghost = GetComponent<Ghost>();
  if (!ghost) {
    app().log().Error("GhostSync: no Ghost beside it; put both on the ghost's object");
    return;
  }
  // The listeners hold this Ref and test it before use, so an event raised after the component has
  // gone does nothing.
  Ref<GhostSync> self(this);
  if (GhostView* view = ghost->ghostView.Get())
    visibilityListener_ = view->onVisibilityChanged.AddListener([self](bool visible) {
      // Only the member that runs the ghost tells; once the ghost's logic is gone its view may still
      // finish a walk, and nobody is to be told.
      if (self && self->ghost && self->ghost->running()) self->SetGhostVisibility(visible);
    });
  // Stays null when none of the ghost's players belongs to this member; the panic handlers then do
  // nothing.
  localPlayer = nullptr;
  for (auto& p : ghost->players)
    if (p && p->networkView && p->networkView->IsMine()) {
      localPlayer = p;
      break;
    }
  killListener_ = ghost->onWantToKill.AddListener([self](PlayerBehaviour* target) {
    if (self) self->Kill(target);
  });
  // Only the member that runs the ghost raises it, and that may become any member.
  fearListener_ = ghost->onFearChanged.AddListener([self](int32_t value) {
    if (self) self->SetFearValue(value);
  });
  availableGhostProfiles = ghost->GetAvailableGhosts(false);
  availableGhostProfilesWithTutorial = ghost->GetAvailableGhosts(true);
  // Shared ownership keeps the profile readable after the death has destroyed the Ghost it came
  // from.
  currentProfile = ghost->profile.shared();
  deathEffects = app().resources().LoadAll<Template>(kDeathEffectsFolder);
}

// Once the Ghost is gone this whole block is skipped. A listener still on the view then has no
// effect, as it checks both the component and the Ghost before it sends.
void GhostSync::OnDestroy() {
  if (ghost) {
    ghost->onWantToKill.RemoveListener(killListener_);
    ghost->onFearChanged.RemoveListener(fearListener_);
    if (GhostView* view = ghost->ghostView.Get())
      view->onVisibilityChanged.RemoveListener(visibilityListener_);
  }
}

// ---- operations ----

void GhostSync::Send(const char* name, std::vector<net::RpcArg> args) {
  // Without a NetworkView the call is logged and dropped, not kept for later.
  if (!networkView) {
    app().log().Error(std::string("GhostSync: cannot send ") + name +
                      " before Init found the ghost's NetworkView");
    return;
  }
  networkView->SendRpc(name, net::RemoteTarget::All, std::move(args));
}

void GhostSync::SetHunt(bool isHunt) {
  Send("SetHuntConditions", net::MakeArgs(isHunt));
}
void GhostSync::SetFearValue(int32_t value) {
  Send("SyncSetFearValue", net::MakeArgs(value));
}
void GhostSync::SetGhostVisibility(bool visibility) {
  // Repeating the last value tells nobody anything, unless something hid or showed the ghost here since
  // (a teleport hides it without a call): then the view no longer shows what was sent.
  const GhostView* view = ghost ? ghost->ghostView.Get() : nullptr;
  // The cast yields 0 or 1, so the initial -1 matches neither and the first request goes out.
  // During a walk the view asks in every frame, but while it shows what was last sent, only the
  // first request of each seen or unseen second becomes a call. With no view to compare against,
  // the value is sent again.
  if (sentVisibility_ == static_cast<int8_t>(visibility) && view && view->visibility() == visibility) return;
  sentVisibility_ = static_cast<int8_t>(visibility);
  Send("SyncSetGhostVisibility", net::MakeArgs(visibility));
}
void GhostSync::DoPlayersPanic() {
  Send("SyncTryDoPanic", {});
}
void GhostSync::StopPlayersPanic() {
  Send("SyncStopPanic", {});
}
void GhostSync::StopSound() {
  Send("SyncStopSound", {});
}
void GhostSync::SetHandPrint(Vector3 pos, Vector3 rot) {
  Send("SyncSetHandPrint", net::MakeArgs(pos, rot));
}
void GhostSync::PlayHuntSound(int32_t id) {
  Send("SyncPlayHuntSound", net::MakeArgs(id));
}
void GhostSync::PlayPreHuntSound(int32_t id) {
  Send("SyncPlayPreHuntSound", net::MakeArgs(id));
}

// A target without a NetworkView has no id the others could find it by, so nothing is sent and the
// ghost stays in its state.
void GhostSync::Kill(PlayerBehaviour* target) {
  if (!target || !target->networkView) return;
  int32_t viewId = target->networkView->viewId;  // read before the state switch touches anything
  // Switching first lets the hunt's Stop end its timers before the kill goes out. Otherwise the
  // hunt's own time limit could still act on a hunt that is already over.
  if (ghost) ghost->SetState<IdleState>();
  Send("SyncKill", net::MakeArgs(viewId));
}

// The effect is drawn once, here, and travels as an index into deathEffects, so all members show
// the same one instead of each drawing its own.
void GhostSync::KillGhost() {
  int32_t r = app().random().RangeInt(0, static_cast<int>(deathEffects.size()) - 1);
  Send("SyncKillGhost", net::MakeArgs(r));
}

void GhostSync::EndGame() {
  app().log().Info("GhostSync: EndGame called");
  Send("SyncEndGame", {});
}

void GhostSync::TutorialRevive() {
  StartRoutine(ITutorialRevive());
}

// ---- handlers ----

void GhostSync::SetHuntConditions(bool isHunt) {
  // HuntEnded can arrive with no hunt running, because the ghost's death sends SetHunt(false)
  // whatever state the ghost was in. Listeners have to cope with that and with repeats. They also
  // run before the lights and the door below are touched.
  if (isHunt)
    app().events().Raise(HuntStarted{});
  else
    app().events().Raise(HuntEnded{});
  auto* lights = app().FindObjectOfType<LightManager>();
  if (lights && lights->currentLightStatus())
    if (auto* firstSwitch = app().FindObjectOfType<LightSwitcher>()) firstSwitch->Action(isHunt);
  Door* frontDoor = nullptr;
  for (Door* d : app().FindObjectsOfType<Door>())
    if (d->isMain) {
      frontDoor = d;
      break;
    }
  if (frontDoor) {
    // The door is worked only when it stands open, and before the lock is set. The lock copies
    // isHunt and does not toggle, so a repeated SetHunt(false) leaves the door unlocked.
    if (frontDoor->isOpened) frontDoor->Action(true);
    frontDoor->locked = isHunt;
  } else {
    app().log().Warning(
        "GhostSync: the location has no front door (a Door "
        "with isMain) to lock for the hunt");
  }
  // Comes last, so when a hunt begins the switch above has acted before this call sets the block.
  if (lights) lights->SetBlockForAll(isHunt);
}

// Only stored: fearValue() serves it to readers here and WriteState passes it to other members.
void GhostSync::SyncSetFearValue(int32_t value) {
  fearValue_ = value;
}

// After the death the Ghost is gone but the presenter remains, so the skin is then reached through
// it.
void GhostSync::SyncSetGhostVisibility(bool visibility) {
  if (ghost && ghost->ghostView) {
    ghost->ghostView->SetVisibility(visibility);
  } else if (ghostPresenter && ghostPresenter->ghostView) {
    ghostPresenter->ghostView->SetVisibility(visibility);
  }
}

void GhostSync::SyncKill(int32_t targetViewID) {
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>()) {
    if (!p->networkView || p->networkView->viewId != targetViewID) continue;
    // The old value is kept so that PlayerDied is raised once per death even if the call repeats.
    // isDead is set before the event, so listeners already see the player as dead.
    bool wasDead = p->isDead;
    p->isDead = true;
    if (!wasDead) app().events().Raise(PlayerDied{*p});
    if (p->networkView->IsMine())
      p->LocalDeath();
    else
      p->SyncDeath();
    return;
  }
}

// The call reaches every member, and each one acts only on its own player.
void GhostSync::SyncTryDoPanic() {
  if (localPlayer) localPlayer->TryDoPanic();
}

void GhostSync::SyncStopPanic() {
  if (localPlayer) localPlayer->StopPanic();
}

void GhostSync::SyncStopSound() {
  if (ghostPresenter)
    if (AudioSource* source = ghostPresenter->audioSource()) source->Stop();
}

void GhostSync::SyncSetHandPrint(Vector3 pos, Vector3 rot) {
  auto clue = app().resources().Load<Template>(kHandPrintTemplate);
  if (!clue) return;  // the loader has logged why
  // The rotation travels as Euler angles in a vector and becomes a quaternion only here.
  app().Instantiate(*clue, pos, Quaternion::Euler(rot));
}

void GhostSync::SyncKillGhost(int32_t randomEffectID) {
  // Raised for each call that arrives, unlike GhostDied below: two photos in the same moment give
  // two GhostCaught and one GhostDied.
  app().events().Raise(GhostCaught{});
  // Two photographers can catch the ghost in the same moment; it dies once.
  if (deathStarted_) return;
  // isDead_ cannot serve as this guard, because it turns true only when the routine ends, 0.05 + 5
  // = 5.05 game seconds later.
  deathStarted_ = true;
  app().events().Raise(GhostDied{});
  StartRoutine(IKillGhost(randomEffectID));
}

void GhostSync::SyncEndGame() {
  app().events().Raise(MissionEnded{});
  StartRoutine(IEndGame());
}

void GhostSync::PlayOnPresenter(const std::vector<std::shared_ptr<const AudioClip>>& list, int32_t soundID,
                                const char* what) {
  // With three clips, ids 0 to 2 play, while -1 and 3 are logged and dropped before the list is
  // indexed. A member without an audio manager has empty lists, so every id ends here.
  if (soundID < 0 || soundID >= static_cast<int32_t>(list.size())) {
    app().log().Warning(std::string("GhostSync: ") + what + " sound " + std::to_string(soundID) +
                        " is not in this member's list of " + std::to_string(list.size()) +
                        "; the members' sound folders differ");
    return;
  }
  AudioManager* audio = AudioManager::instance(app());
  AudioSource* source = ghostPresenter ? ghostPresenter->audioSource() : nullptr;
  if (audio && source) audio->PlaySound(list[soundID], *source);
}

void GhostSync::SyncPlayHuntSound(int32_t id) {
  PlayOnPresenter(ghostHuntSounds, id, "hunt");
}
void GhostSync::SyncPlayPreHuntSound(int32_t id) {
  PlayOnPresenter(ghostPreHuntSounds, id, "pre-hunt");
}

// ---- shared state ----

void GhostSync::WriteState(net::Writer& w) const {
  // ReadState takes the values in this same order, fear first; change both together.
  w.I32(fearValue_);
  w.Bool(isDead_);
}

void GhostSync::ReadState(net::Reader& r) {
  int32_t fear = r.I32();
  bool dead = r.Bool();
  // Both values are read before this test, so a message cut short changes nothing.
  if (!r.ok()) return;
  fearValue_ = fear;
  // A state that says alive never revives a ghost that is dead here, and a second report of the
  // death does not repeat the removal.
  if (!dead || isDead_) return;
  // Brings the scene straight to where IKillGhost ends, without its effect, its sound or
  // GhostDied. Setting deathStarted_ too keeps a later SyncKillGhost from starting the death
  // again.
  isDead_ = true;
  deathStarted_ = true;
  if (Ghost* g = ghost.Get()) {
    g->StopAllRoutines();
    app().Destroy(*g);
  }
  GhostView* view = ghostPresenter ? ghostPresenter->ghostView.Get() : nullptr;
  if (view) view->gameObject().SetActive(false);
  if (ghostPresenter) ghostPresenter->TeleportTo(Vector3::Zero());
}

// ---- routines ----

Routine GhostSync::IKillGhost(int32_t randomEffectID) {
  // Every member runs this routine, so without the test each of them would send its own
  // SetHunt(false).
  if (IsMasterClient()) {
    SetHunt(false);
    if (Ghost* g = ghost.Get()) {
      // Its pre-hunt's timer goes with it, and that timer is what would have ended the panic.
      if (auto* pre = dynamic_cast<PreHuntState*>(g->state.get()); pre && pre->panicking())
        StopPlayersPanic();
      // Nothing here switches the ghost's state, so the zone is turned off directly and not left
      // to a state's Stop.
      g->SetEMFZoneEnabled(false);
      // Its removal waits for the frame's end; nothing of its logic may run in
      // between.
      g->StopAllRoutines();
      app().Destroy(*g);
    }
    // The presenter outlives the Ghost, and its agent would walk on to its last destination if it
    // were not halted.
    if (ghostPresenter && ghostPresenter->hasAgent()) {
      NavMeshAgent& agent = ghostPresenter->agent();
      agent.isStopped = true;
      agent.ResetPath();
    }
  } else if (Ghost* g = ghost.Get()) {
    // Every member keeps the ghost ready to take over until it dies; a dead one has nothing to take.
    g->StopAllRoutines();
    app().Destroy(*g);
  }
  if (ghostPresenter)
    if (AudioSource* source = ghostPresenter->audioSource()) source->Stop();
  GhostView* view = ghost && ghost->ghostView ? ghost->ghostView.Get()
                                              : (ghostPresenter ? ghostPresenter->ghostView.Get() : nullptr);
  if (view) view->gameObject().SetActive(false);
  co_await WaitForSeconds(kDeathVanishDelay);

  // Objects may disappear during a wait, so the references are tested again after each one.
  Ref<GameObject> effect;
  if (randomEffectID >= 0 && randomEffectID < static_cast<int32_t>(deathEffects.size())) {
    // The presenter still stands where the ghost died, since it is moved away only after the
    // effect has played.
    Vector3 at = ghostPresenter ? ghostPresenter->transform().position() : transform().position();
    effect = app().Instantiate(*deathEffects[randomEffectID], at, Quaternion::Identity());
  } else {
    app().log().Warning("GhostSync: death effect " + std::to_string(randomEffectID) +
                        " is not in this member's list of " + std::to_string(deathEffects.size()));
  }
  if (ghostPresenter)
    if (AudioSource* source = ghostPresenter->audioSource())
      if (AudioManager* audio = AudioManager::instance(app())) audio->PlaySound(Sound::GhostDeath, *source);
  if (effect)
    if (auto* particles = effect->GetComponentInChildren<ParticleSystem>(true)) particles->Play();
  co_await WaitForSeconds(kDeathEffectTime);

  // Cuts off a death sound that outlasts the effect.
  if (ghostPresenter)
    if (AudioSource* source = ghostPresenter->audioSource()) source->Stop();
  if (effect) app().Destroy(*effect);
  if (ghostPresenter) ghostPresenter->TeleportTo(Vector3::Zero());
  isDead_ = true;
}

// Waits in real time, so a paused or slowed game clock does not hold the gallery back.
Routine GhostSync::IEndGame() {
  co_await WaitForSecondsRealtime(kEndGameDelay);
  if (windowsManager)
    windowsManager->Open(WindowType::Gallery);
  else
    app().log().Error("GhostSync: no WindowsManager in the scene to open the gallery");
}

// Runs only on the member that called TutorialRevive; no remote call is involved.
Routine GhostSync::ITutorialRevive() {
  co_await WaitForSecondsRealtime(kTutorialReviveDelay);
  if (windowsManager)
    windowsManager->Open(WindowType::TutorialRevive);
  else
    app().log().Error("GhostSync: no WindowsManager in the scene to open the revive offer");
}

}  // namespace sv::game
