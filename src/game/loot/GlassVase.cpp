/*
 * Turns lost price into a visible state and runs the show-off turn. Damage lowers the price first,
 * then ShowModel derives damageLevel from it and switches the three models. Use travels
 * separately: SyncUse sends a remote call, and DisplayVase runs the turn as a routine on each
 * receiver, with showingOff_ and showOffStart_ letting a repeated use restart it.
 */
#include "game/loot/GlassVase.h"

#include "engine/App.h"

namespace sv::game {

void GlassVase::Awake() {
  Super::Awake();
  ShowModel();
  if (audioSource && impactSound) audioSource->SetClip(impactSound.shared());
}

void GlassVase::ShowModel() {
  // An initial price of 200 now at 120 gives 100 - 60 = 40, which is cracked. Without a positive
  // initial price the level is 0, so the intact model shows and nothing is divided by zero.
  damageLevel = _initialPrice > 0 ? 100 - _currentPrice / _initialPrice * 100 : 0;
  bool broken = damageLevel >= kBrokenFrom;
  bool cracked = !broken && damageLevel >= kCrackedFrom;
  if (GameObject* o = intactModel.Get()) o->SetActive(!broken && !cracked);
  if (GameObject* o = crackedModel.Get()) o->SetActive(cracked);
  if (GameObject* o = brokenModel.Get()) o->SetActive(broken);
}

void GlassVase::ApplyWeightedItemDamage(float damage) {
  LowerPrice(damage);
  ShowModel();
  // Uses the level ShowModel has just computed, so it must come after it. At exactly 75 the broken
  // model shows but the clip stays silent.
  if (damageLevel > kBrokenFrom && audioSource && breakingSound)
    audioSource->PlayOneShot(breakingSound.shared());
}

void GlassVase::SyncUse() {
  if (!networkView) {
    app().log().Warning("GlassVase: \"" + gameObject().name() +
                        "\" has no NetworkView; its use goes nowhere");
    return;
  }
  networkView->RPC("DisplayVase", net::RemoteTarget::All);
}

void GlassVase::DisplayVase() {
  app().log().Info("Displaying vase");
  // A second use while it turns starts the turn again from where the first one began, so the vase
  // always comes to rest the way it was held.
  if (showingOff_) {
    StopRoutine(showOff_);
    transform().SetLocalRotation(showOffStart_);
  }
  showOff_ = StartRoutine(ShowOffVase());
}

Routine GlassVase::ShowOffVase() {
  showingOff_ = true;
  showOffStart_ = transform().localRotation();
  double t = 0;
  while (t < kShowOffSeconds) {
    // The angle follows elapsed time, not frame count: 0.75 of 1.5 seconds gives 180 degrees.
    float degrees = static_cast<float>(360.0 * t / kShowOffSeconds);
    transform().SetLocalRotation(showOffStart_ * Quaternion::AngleAxis(degrees, Vector3::Up()));
    co_await NextFrame{};
    t += app().time().deltaTime;
  }
  // The last step drawn in the loop falls short of a full turn, so the starting rotation is put
  // back exactly.
  transform().SetLocalRotation(showOffStart_);
  showingOff_ = false;
}

void GlassVase::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("intactModel", intactModel);
  r.Field("crackedModel", crackedModel);
  r.Field("brokenModel", brokenModel);
  r.Field("impactSound", impactSound);
  r.Field("breakingSound", breakingSound);
}

void GlassVase::DeclareRpcs(net::RpcTable& table) {
  Super::DeclareRpcs(table);
  // Anyone holding it may show it off.
  table.Add("DisplayVase", &GlassVase::DisplayVase, net::Sender::Any);
}

}  // namespace sv::game
