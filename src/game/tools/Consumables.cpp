/*
 * Both tools work the same way: Use checks that something is left to spend and starts a routine,
 * which applies the effect, raises the event, waits in real time and ends with ForceDrop. The
 * state that locks the tool is changed at the start of the routine, ahead of the waits.
 */
#include "game/tools/Consumables.h"

#include "engine/App.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameEvents.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/tools/ToolParts.h"

namespace sv::game {

void Incense::Awake() {
  if (smoke) smoke->Stop();
  ToolItem::Awake();
  HasPart(*this, static_cast<bool>(smoke), "smoke");
}

void Incense::Use() {
  if (isUsed) return;
  StartRoutine(ISmoke());
}

Routine Incense::ISmoke() {
  isUsed = true;
  isActive = true;
  app().events().Raise(IncenseSmoked{*this, true});
  if (smoke) smoke->Play();
  // Real time: a paused or slowed game does not make the stick burn longer.
  co_await WaitForSecondsRealtime(kSmokeTime);
  if (smoke) smoke->Stop();
  isActive = false;
  app().events().Raise(IncenseSmoked{*this, false});
  co_await WaitForSecondsRealtime(kBeforeDrop);
  ForceDrop();
}

void Incense::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("smoke", smoke);
}

void Sedative::Use() {
  if (usageCount <= 0) return;
  StartRoutine(IUse());
}

Routine Sedative::IUse() {
  // Counted down first, so the event below carries the uses left: a bottle with 1 use reports 0
  // and already reads as locked during the wait.
  --usageCount;
  if (IsMasterClient(app()) && ghostPresenter)
    if (Ghost* ghost = ghostPresenter->gameObject().GetComponentInParent<Ghost>(true)) {
      // Read on both sides of ChangeFear, so the pair records the change that really took effect.
      fearBefore = ghost->fear;
      ghost->ChangeFear(kFearChange);
      fearAfter = ghost->fear;
    }
  app().events().Raise(SedativeUsed{*this, usageCount});
  if (audioSource)
    if (AudioManager* audio = AudioManager::instance(app())) audio->PlaySound(Sound::Drinking, *audioSource);
  co_await WaitForSecondsRealtime(kBeforeDrop);
  ForceDrop();
}

void Sedative::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("isAdItem", isAdItem);
  r.Field("usageCount", usageCount);
}

}  // namespace sv::game
