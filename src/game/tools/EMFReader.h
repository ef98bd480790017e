// The EMF reader: a needle and a beeper that tell how near the ghost is, in four levels. Every member
// works the level out from its own view of the positions; only switching, breaking and the drop that
// follows a break travel. Level 4 is the EMF evidence: the ghost's kind has it, the ghost is within
// checkRadius and in the reader's room.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Event.h"
#include "engine/Routine.h"
#include "engine/render/ParticleSystem.h"
#include "game/ghost/EMFBrokenZone.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

class RoomManager;

class EMFReader : public ToolItem, public EMFBreakable {
  SV_COMPONENT(EMFReader, ToolItem)
  SV_INJECTABLE(EMFReader, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::EMFReader;
  ToolKind kind() const override { return kKind; }
  static void InjectFields(InjectAttribute<EMFReader>& a);

  static constexpr float startAngle = -50;  // the needle at level 0; each level adds 20 degrees
  static constexpr float kLevelStep = 20;
  static constexpr float kMaxHeightGap = 2;  // units between reader and ghost for levels 2 to 4
  static constexpr double kDropDelay = 1;    // game seconds from a break to the drop
  // The beeper's period at a level (levels 1 to 4).
  static double BeepPeriod(int level) { return level <= 1 ? 3.0 : level == 2 ? 0.4 : 0.2; }

  RoomManager* roomManager = nullptr;
  Event<> onToolEnabled;  // every switch on or off
  float checkRadius = 3;
  Ref<GameObject> arrow;
  // The row of lights on the case, first to last: a level lights as many, and the evidence level (4)
  // lights the fifth as well, so that a glance tells it from 3.
  std::vector<Ref<GameObject>> lights;
  Ref<ParticleSystem> particlesWhenBroken;
  Ref<AudioSource> emfBrokenAudioSource;
  int32_t EMFLevel = 0;
  float arrowAngle = startAngle;
  bool isBroken = false;

  bool isLocked() const override { return ToolItem::isLocked() || isBroken; }
  std::string objectName() const override;
  void Use() override;
  // Master client: the breaking zone's verdict.
  void SetBrokenStatus(bool broken) override;
  // Broken or not: the break travels, the level each member works out for itself.
  void DigestState(std::string& line) const override;

  // The level the reader's and the ghost's places give, from `current` (the rounded-distance rules).
  int32_t LevelFor(Vector3 reader, Vector3 ghost, int32_t current) const;

  // ---- remote-call handlers ----
  void StartDropCoroutineForLocalPlayer(int32_t playerWithEMFViewID);
  void SyncSetBrokenStatus(bool broken, int32_t randomAngle);

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;
  void Update() override;

 private:
  void ChangeLevel(int32_t level);
  void SetNeedle(float degrees);
  void ShowLights();
  Routine ISignal();
  Routine IWaitToDrop();
  RoutineHandle signal_;
  int32_t litLevel_ = -1;  // the level the lights show, -1 before the first frame
};

}  // namespace sv::game
