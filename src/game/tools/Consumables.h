// The two one-shot tools. The incense smokes for five seconds of real time, falls from the hand and is
// spent for good. The sedative is drunk: each use lowers the ghost's fear on the master client and drops
// the bottle; it is locked once its uses are gone (an advert sedative always is).
#pragma once

#include <cstdint>
#include <limits>

#include "engine/Routine.h"
#include "engine/render/ParticleSystem.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

class Incense : public ToolItem {
  SV_COMPONENT(Incense, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::Incense;
  ToolKind kind() const override { return kKind; }
  static constexpr double kSmokeTime = 5;   // real seconds
  static constexpr double kBeforeDrop = 1;  // real seconds after the smoke

  Ref<ParticleSystem> smoke;
  bool isActive = false;  // smoking now

  bool isLocked() const override { return isUsed; }
  std::string objectName() const override { return isLocked() ? "Incense locked" : "Incense"; }
  void Use() override;

  void Reflect(Reflector& r) override;
  void Awake() override;

 private:
  Routine ISmoke();
};

class Sedative : public ToolItem {
  SV_COMPONENT(Sedative, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::Sedative;
  ToolKind kind() const override { return kKind; }
  static constexpr int32_t kFearChange = -40;
  static constexpr double kBeforeDrop = 1;  // real seconds

  bool isAdItem = false;
  int32_t usageCount = 1;

  bool isLocked() const override { return usageCount <= 0 || isAdItem; }
  std::string objectName() const override { return isLocked() ? "Sedative locked" : "Sedative"; }
  void Use() override;
  // The master client's last change to the ghost's fear (before and after), for logs; NaN elsewhere.
  float fearBefore = std::numeric_limits<float>::quiet_NaN();
  float fearAfter = std::numeric_limits<float>::quiet_NaN();

  void Reflect(Reflector& r) override;

 private:
  Routine IUse();
};

}  // namespace sv::game
