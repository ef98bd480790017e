/*
 * Follows the ghost's distance while the reader is on and shows it as a level through needle,
 * lights and beeps. Update asks LevelFor for the level and ChangeLevel stores it, raises the event
 * and restarts the beeper routine. A break is decided on the master client and arrives by remote
 * calls; from then on Update leaves both level and needle alone.
 */
#include "game/tools/EMFReader.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameEvents.h"
#include "game/ghost/GhostPresenter.h"
#include "game/interactables/RoomManager.h"
#include "game/player/PlayerBehaviour.h"
#include "game/tools/ToolParts.h"

namespace sv::game {

namespace {
// Halves go to the even neighbour (4.5 -> 4, 5.5 -> 6), as the level table is written for.
int32_t RoundedDistance(Vector3 a, Vector3 b) {
  // Needs the default rounding mode, to nearest even, for halves to behave as described.
  return static_cast<int32_t>(std::nearbyint(Vector3::Distance(a, b)));
}
}  // namespace

void EMFReader::InjectFields(InjectAttribute<EMFReader>& a) {
  a.Field(&EMFReader::roomManager, Access::Public);
}

std::string EMFReader::objectName() const {
  if (isBroken) return "EMF detector broken";
  return ToolItem::isLocked() ? "EMF detector locked" : "EMF detector";
}

void EMFReader::Awake() {
  ToolItem::Awake();
  HasPart(*this, static_cast<bool>(arrow), "arrow");
  HasPart(*this, static_cast<bool>(particlesWhenBroken), "particlesWhenBroken");
  HasPart(*this, static_cast<bool>(emfBrokenAudioSource), "emfBrokenAudioSource");
  // The handle is kept so that ChangeLevel can stop this routine alone and leave a pending drop
  // running.
  signal_ = StartRoutine(ISignal());
  if (particlesWhenBroken) particlesWhenBroken->Stop();
  SetNeedle(arrowAngle);
}

void EMFReader::Use() {
  if (isBroken) return;
  isUsed = !isUsed;
  int32_t was = EMFLevel;
  // Switching on starts at level 1; Update refines it from the ghost's distance afterwards.
  EMFLevel = isUsed ? 1 : 0;
  if (EMFLevel != was) app().events().Raise(EmfLevelChanged{*this, was, EMFLevel});
  if (audioSource)
    if (AudioManager* audio = AudioManager::instance(app()))
      audio->PlaySound(Sound::ToolSwitch, *audioSource);
  onToolEnabled.Invoke();
}

// Starts from `current` and changes it only where a rule applies. A rounded distance of 7 fits no
// rule, so the level holds there and does not flicker between 1 and 2. For a reader in the house,
// 5.5 units round to 6 and give level 2, while 7.5 round to 8 and give level 1.
int32_t EMFReader::LevelFor(Vector3 reader, Vector3 ghost, int32_t current) const {
  int32_t level = current;
  int32_t d = RoundedDistance(reader, ghost);
  if (d > 7) level = 1;
  RoomManager* rooms = roomManager ? roomManager : app().FindObjectOfType<RoomManager>();
  bool inHouse = rooms ? rooms->IsInHouse(reader) : RoomManager::GetRoom(app(), reader) != nullptr;
  if (inHouse && std::abs(reader.y - ghost.y) <= kMaxHeightGap) {
    // The evidence test must precede the plain near test, which would otherwise take every
    // distance up to 4. With checkRadius 3, a ghost 3 units away in the same room gives 4 if its
    // kind has the evidence; at 4 units the result is 3.
    if (d == 5 || d == 6)
      level = 2;
    else if (checkRadius >= static_cast<float>(d) && rooms && rooms->IsInOneRoom(reader, ghost) &&
             ghostHasEvidence())
      level = 4;
    else if (d <= 4)
      level = 3;
  }
  return level;
}

void EMFReader::Update() {
  if (isBroken) {
    ShowLights();
    return;
  }
  if (EMFLevel > 0 && ghostPresenter)
    ChangeLevel(LevelFor(transform().position(), ghostPresenter->position(), EMFLevel));
  float level = static_cast<float>(EMFLevel);
  double t = app().time().time;
  // The swing grows with the level and its speed with the level minus one. Level 1 rests at -50 +
  // 20 = -30 degrees, as the sine of 0 is 0; level 3 swings 9 degrees either side of 10.
  float target = startAngle + kLevelStep * level +
                 3 * level * static_cast<float>(std::sin(10 * t * std::max(EMFLevel - 1, 0)));
  // Closes a share of the gap each frame: half of it at 1/60 s. The clamp stops a frame longer
  // than 1/30 s from overshooting the target.
  arrowAngle += std::clamp(app().time().deltaTime * 30.0f, 0.0f, 1.0f) * (target - arrowAngle);
  SetNeedle(arrowAngle);
  ShowLights();
}

void EMFReader::SetNeedle(float degrees) {
  if (GameObject* needle = arrow.Get()) needle->transform().SetLocalEulerAngles({0, 0, degrees});
}

void EMFReader::ShowLights() {
  // Every way the level changes (switching, the ghost's distance, a break) is shown by the next frame.
  if (litLevel_ == EMFLevel) return;
  litLevel_ = EMFLevel;
  int32_t lit = EMFLevel >= 4 ? static_cast<int32_t>(lights.size()) : EMFLevel;
  for (size_t i = 0; i < lights.size(); ++i)
    if (GameObject* light = lights[i].Get()) light->SetActive(static_cast<int32_t>(i) < lit);
}

void EMFReader::ChangeLevel(int32_t level) {
  if (level == EMFLevel) return;
  int32_t was = EMFLevel;
  EMFLevel = level;
  app().events().Raise(EmfLevelChanged{*this, was, level});
  // Only the beeper restarts: a drop already counting down after a break must still happen.
  StopRoutine(signal_);
  // A fresh routine lets the new level's rhythm begin at once; the old one could still be waiting
  // out the 3 s of level 1.
  if (level != 0) signal_ = StartRoutine(ISignal());
}

Routine EMFReader::ISignal() {
  while (true) {
    // This wait keeps the loop from spinning forever inside one frame while the level is 0.
    co_await NextFrame{};
    if (EMFLevel <= 0) continue;
    AudioManager* audio = AudioManager::instance(app());
    double fraction = app().time().time - std::floor(app().time().time);
    // The long tone sounds only when a pass falls in the last tenth of a game second, so it mixes
    // with the short beeps.
    if (EMFLevel == 4 && fraction > 0.9) {
      if (audio && audioSource) audio->PlaySound(Sound::EMF_long, *audioSource);
      co_await WaitForSeconds(0.5);
    }
    co_await WaitForSeconds(BeepPeriod(EMFLevel));
    // Fetched again because the manager found before the waits may be gone by now.
    audio = AudioManager::instance(app());
    if (audio && audioSource) audio->PlaySound(Sound::EMF_short, *audioSource);
  }
}

void EMFReader::DigestState(std::string& line) const {
  if (isBroken) line += " broken";
}

void EMFReader::SetBrokenStatus(bool broken) {
  if (!networkView || !IsMasterClient(app())) return;
  if (broken)
    if (PlayerBehaviour* player = holder(); player && player->networkView)
      networkView->RPC("StartDropCoroutineForLocalPlayer", net::RemoteTarget::All,
                       player->networkView->viewId);
  // The angle is drawn once here and sent along, so the broken needle points the same way for
  // every member.
  networkView->RPC("SyncSetBrokenStatus", net::RemoteTarget::All, broken,
                   static_cast<int32_t>(app().random().RangeInt(-40, 34)));
}

void EMFReader::SyncSetBrokenStatus(bool broken, int32_t randomAngle) {
  bool was = isBroken;
  isBroken = broken;
  if (broken != was) app().events().Raise(EmfBrokenChanged{*this, broken});
  AudioManager* audio = AudioManager::instance(app());
  bool sfx = audio && audio->isSFXOn();
  if (broken) {
    if (sfx && emfBrokenAudioSource) emfBrokenAudioSource->Play();
    if (particlesWhenBroken) particlesWhenBroken->Play();
    // arrowAngle keeps its value from before the break, so after a repair Update moves the needle
    // on from there.
    SetNeedle(static_cast<float>(randomAngle));
  } else {
    if (sfx && emfBrokenAudioSource) emfBrokenAudioSource->Stop();
    if (particlesWhenBroken) particlesWhenBroken->Stop();
  }
}

void EMFReader::StartDropCoroutineForLocalPlayer(int32_t playerWithEMFViewID) {
  // The call reaches every member, but only the one whose local player has this view id starts the
  // drop.
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>(true))
    if (p->isLocal() && p->networkView && p->networkView->viewId == playerWithEMFViewID) {
      StartRoutine(IWaitToDrop());
      return;
    }
}

Routine EMFReader::IWaitToDrop() {
  co_await WaitForSeconds(kDropDelay);
  ForceDrop();
}

void EMFReader::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("checkRadius", checkRadius);
  r.Field("arrow", arrow);
  r.Field("lights", lights);
  r.Field("particlesWhenBroken", particlesWhenBroken);
  r.Field("emfBrokenAudioSource", emfBrokenAudioSource);
}

void EMFReader::DeclareRpcs(net::RpcTable& table) {
  Super::DeclareRpcs(table);
  table.Add("StartDropCoroutineForLocalPlayer", &EMFReader::StartDropCoroutineForLocalPlayer,
            net::Sender::MasterClient);
  table.Add("SyncSetBrokenStatus", &EMFReader::SyncSetBrokenStatus, net::Sender::MasterClient);
}

}  // namespace sv::game
