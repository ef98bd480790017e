// A weighted item that shows its damage: intact, cracked, broken by the share of its price it has lost.
// Its own impact clip is the one a hard knock plays; past three quarters lost, every further damaging hit
// also plays the breaking clip. Its use turns it once in the hand for everyone to admire.
#pragma once

#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/loot/WeightedItem.h"

namespace sv::game {

class GlassVase : public WeightedItem {
  SV_COMPONENT(GlassVase, WeightedItem)

 public:
  static constexpr float kCrackedFrom = 30;  // damage level (percent of the price lost)
  static constexpr float kBrokenFrom = 75;   // the model; the breaking clip only above it
  static constexpr double kShowOffSeconds = 1.5;

  // ---- designer fields; any may be missing ----
  Ref<GameObject> intactModel;
  Ref<GameObject> crackedModel;
  Ref<GameObject> brokenModel;
  Asset<AudioClip> impactSound;
  Asset<AudioClip> breakingSound;

  // 0..100: the percentage of the initial price lost.
  float damageLevel = 0;

  // Sends `DisplayVase` to every member instead of the base's `Use`.
  void SyncUse() override;

  // ---- remote-call handler ----
  void DisplayVase();

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;

 protected:
  void ApplyWeightedItemDamage(float damage) override;

 private:
  void ShowModel();
  Routine ShowOffVase();
  RoutineHandle showOff_;
  Quaternion showOffStart_;
  bool showingOff_ = false;
};

}  // namespace sv::game
