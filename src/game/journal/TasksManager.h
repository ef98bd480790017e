// The journal's evidence-and-ghost page: the ghost's fear at the moment the journal opened, one slot per
// evidence kind and one per ghost kind on offer. Marking evidence rules out (blocks and unmarks) every
// kind that lacks it; at most one kind is marked at a time. The slots show the journal record when they
// are made and change only the page; the journal window writes the page back on closing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/ui/UI.h"
#include "game/core/GhostProfileList.h"
#include "game/core/Injector.h"
#include "game/ghost/GameDataCollector.h"
#include "game/ghost/GhostSync.h"

namespace sv::game {

// The parts a slot of either kind shows: its name, the marked and unmarked looks, and the block panel
// drawn over a ruled-out slot. selectButton sits on the marked look (a tap unmarks), unselectButton on
// the unmarked look (a tap marks).
struct SlotParts {
  Ref<Text> nameText;
  Ref<GameObject> blockPanel, selectedIcon, unselectedIcon, selectedPanel, unselectedPanel;
  Ref<Button> selectButton, unselectButton;
  void Reflect(Reflector& r, const char* nameField);
  void FindButtons();
  void Show(bool selected);
};

class EvidenceSlot : public Component {
  SV_COMPONENT(EvidenceSlot, Component)
 public:
  Event<> onClicked;  // every change of mark once the slot is set up
  SlotParts parts;
  GameDataCollector* gameDataCollector = nullptr;
  bool isWindowOpened = false;
  bool isSelected = false;
  EvidenceType evidence = EvidenceType::None;

  std::string evidenceName() const;
  void Reflect(Reflector& r) override { parts.Reflect(r, "evidenceNameText"); }
  void Init(GameDataCollector* collector, EvidenceType evidenceType);
  void SetSelected(bool selected);
  void SetBlock(bool isBlocked);
  bool blocked() const;
};

class GhostSlot : public Component {
  SV_COMPONENT(GhostSlot, Component)
 public:
  Event<GhostSlot*> onClicked;  // a player's tap only: the filter and the one-kind rule raise nothing
  SlotParts parts;
  bool isWindowOpened = false;
  bool isSelected = false;
  std::shared_ptr<const GhostProfile> ghostProfile;

  const std::string& ghostName() const;
  void Reflect(Reflector& r) override { parts.Reflect(r, "ghostNameText"); }
  void Init(GameDataCollector* collector, std::shared_ptr<const GhostProfile> profile);
  void SetSelected(bool selected, bool isOutsideInvoked);
  void SetBlocked(bool isBlocked);
  bool blocked() const;
};

class TasksManager : public Component, public Injectable {
  SV_COMPONENT(TasksManager, Component)
  SV_INJECTABLE(TasksManager, Injectable)
 public:
  static void InjectFields(InjectAttribute<TasksManager>& a) {
    a.Field(&TasksManager::gameDataCollector, Access::Public);
    a.Field(&TasksManager::ghostSync, Access::Public);
  }

  GameDataCollector* gameDataCollector = nullptr;
  GhostSync* ghostSync = nullptr;
  Ref<Slider> fearSlider;
  Ref<Text> fearValueText;
  Ref<GameObject> evidencesField, ghostsField;
  // One slot each, copied per slot under the fields. Kept as templates beside the window rather than
  // objects inside it, so nothing has to be hidden and destroyed after the copies are made.
  Asset<Template> evidenceSlotTemplate, ghostSlotTemplate;
  GhostProfileList availableGhosts;
  int32_t fearValue = 0;
  std::vector<EvidenceSlot*> evidenceSlots;
  std::vector<GhostSlot*> ghostSlots;

  void Reflect(Reflector& r) override;
  void Init();
  void UpdateFear();
  void GenerateSlots();
  // The evidence filter: every kind lacking a marked evidence is blocked and unmarked.
  void CheckSelectedEvidence();
  // One kind at most: every other slot is unmarked.
  void UnSelectOtherGhosts(GhostSlot* targetSlot);
};

// "0%" formatting of a fraction: 0.37 reads "37%" (a half rounds away from zero).
std::string FormatPercent(float fraction);

}  // namespace sv::game
