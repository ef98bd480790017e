/*
 * Builds the journal page where the player marks evidence and a suspected ghost, and keeps the two
 * sets of marks consistent. Init picks the ghosts on offer, shows the fear and makes the slots;
 * each slot draws its own mark and raises onClicked, which the page answers by filtering the
 * ghosts or unmarking the others. The marks live in the slots' isSelected flags. A slot raises
 * events only once its own Init is done, and the page calls that before adding its listener.
 */
#include "game/journal/TasksManager.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostSync.h"

namespace sv::game {

namespace {
void Active(Ref<GameObject>& o, bool on) {
  if (GameObject* g = o.Get()) g->SetActive(on);
}
}  // namespace

std::string FormatPercent(float fraction) {
  // Rounds before the cast, which alone would cut the fraction off: 0.375 becomes 37.5, then 38,
  // and reads "38%".
  return std::to_string(static_cast<long>(std::round(fraction * 100))) + "%";
}

// ---- slots ----

void SlotParts::Reflect(Reflector& r, const char* nameField) {
  r.Field(nameField, nameText);
  r.Field("blockPanel", blockPanel);
  r.Field("selectedIcon", selectedIcon);
  r.Field("unselectedIcon", unselectedIcon);
  r.Field("selectedPanel", selectedPanel);
  r.Field("unselectedPanel", unselectedPanel);
}

void SlotParts::FindButtons() {
  // The true includes inactive objects: Show keeps one of the two panels hidden, yet both buttons
  // are needed.
  if (GameObject* p = selectedPanel.Get()) selectButton.Reset(p->GetComponentInChildren<Button>(true));
  if (GameObject* p = unselectedPanel.Get()) unselectButton.Reset(p->GetComponentInChildren<Button>(true));
}

void SlotParts::Show(bool selected) {
  Active(selectedPanel, selected);
  Active(selectedIcon, selected);
  Active(unselectedPanel, !selected);
  Active(unselectedIcon, !selected);
}

std::string EvidenceSlot::evidenceName() const {
  if (!gameDataCollector) return {};
  auto it = gameDataCollector->evidenceToString.find(evidence);
  return it == gameDataCollector->evidenceToString.end() ? std::string() : it->second;
}

void EvidenceSlot::Init(GameDataCollector* collector, EvidenceType evidenceType) {
  gameDataCollector = collector;
  evidence = evidenceType;
  if (Text* t = parts.nameText.Get()) t->text = evidenceName();
  parts.FindButtons();
  const auto& marked = collector->selectedEvidences();
  isSelected = std::find(marked.begin(), marked.end(), evidenceType) != marked.end();
  Ref<EvidenceSlot> self(this);
  if (Button* b = parts.selectButton.Get())
    b->onClick.AddListener([self] {
      if (auto* s = self.Get()) s->SetSelected(false);
    });
  if (Button* b = parts.unselectButton.Get())
    b->onClick.AddListener([self] {
      if (auto* s = self.Get()) s->SetSelected(true);
    });
  // Draws the mark taken from the record. isWindowOpened is still false here, so no onClicked is
  // raised; setting the flag any earlier would report the restored mark as a change.
  SetSelected(isSelected);
  isWindowOpened = true;
}

void EvidenceSlot::SetSelected(bool selected) {
  isSelected = selected;
  parts.Show(selected);
  if (isWindowOpened) onClicked.Invoke();
}

void EvidenceSlot::SetBlock(bool isBlocked) {
  Active(parts.blockPanel, isBlocked);
}

bool EvidenceSlot::blocked() const {
  GameObject* p = parts.blockPanel.Get();
  return p && p->activeSelf();
}

const std::string& GhostSlot::ghostName() const {
  static const std::string none;
  return ghostProfile ? ghostProfile->name : none;
}

void GhostSlot::Init(GameDataCollector* collector, std::shared_ptr<const GhostProfile> profile) {
  ghostProfile = std::move(profile);
  if (Text* t = parts.nameText.Get()) t->text = ghostName();
  parts.FindButtons();
  // The record holds the chosen ghost by name, or nothing if none is chosen, so the mark is
  // restored by comparing names.
  isSelected = collector->selectedGhost && *collector->selectedGhost == ghostName();
  Ref<GhostSlot> self(this);
  if (Button* b = parts.selectButton.Get())
    b->onClick.AddListener([self] {
      if (auto* s = self.Get()) s->SetSelected(false, false);
    });
  if (Button* b = parts.unselectButton.Get())
    b->onClick.AddListener([self] {
      if (auto* s = self.Get()) s->SetSelected(true, false);
    });
  SetSelected(isSelected, false);
  isWindowOpened = true;
}

void GhostSlot::SetSelected(bool selected, bool isOutsideInvoked) {
  isSelected = selected;
  parts.Show(selected);
  // Changes made by the page pass isOutsideInvoked as true and stay silent. Otherwise marking A
  // would unmark B, B's event would make the page unmark A, and the calls would go on between
  // them.
  if (isWindowOpened && !isOutsideInvoked) onClicked.Invoke(this);
}

void GhostSlot::SetBlocked(bool isBlocked) {
  Active(parts.blockPanel, isBlocked);
}

bool GhostSlot::blocked() const {
  GameObject* p = parts.blockPanel.Get();
  return p && p->activeSelf();
}

// ---- the page ----

void TasksManager::Reflect(Reflector& r) {
  r.Field("fearSlider", fearSlider);
  r.Field("fearValueText", fearValueText);
  r.Field("evidencesField", evidencesField);
  r.Field("ghostsField", ghostsField);
  r.Field("evidenceSlotTemplate", evidenceSlotTemplate);
  r.Field("ghostSlotTemplate", ghostSlotTemplate);
}

void TasksManager::Init() {
  if (!gameDataCollector || !ghostSync) {
    app().log().Error("TasksManager: the journal record or the ghost's synchronisation was not injected");
    return;
  }
  // The tutorial's location is the one whose ghost is the tutorial's; only there is its kind offered.
  Ghost* ghost = ghostSync->ghost.Get();
  bool tutorial = ghost && ghost->isTutorial;
  availableGhosts =
      tutorial ? ghostSync->availableGhostProfilesWithTutorial : ghostSync->availableGhostProfiles;
  fearValue = ghostSync->fearValue();
  UpdateFear();
  GenerateSlots();
}

void TasksManager::UpdateFear() {
  Slider* slider = fearSlider.Get();
  if (!slider) return;
  // Fear is a percentage and the slider takes a fraction: 37 becomes 0.37, and the text turns it
  // back into "37%".
  slider->SetValueWithoutNotify(static_cast<float>(fearValue) / 100.0f);
  if (Text* t = fearValueText.Get()) t->text = FormatPercent(slider->value());
}

void TasksManager::GenerateSlots() {
  GameObject* evidenceParent = evidencesField.Get();
  GameObject* ghostParent = ghostsField.Get();
  if (!evidenceSlotTemplate || !ghostSlotTemplate || !evidenceParent || !ghostParent) {
    app().log().Error("TasksManager: the journal's slot templates or their fields are not set");
    return;
  }
  Ref<TasksManager> self(this);
  // Walks the enum by number, so the kinds from EMFReader to Radio must have consecutive values,
  // and one placed outside that range gets no slot.
  for (int k = static_cast<int>(EvidenceType::EMFReader); k <= static_cast<int>(EvidenceType::Radio); ++k) {
    GameObject* copy = app().Instantiate(*evidenceSlotTemplate, evidenceParent);
    EvidenceSlot* slot = copy ? copy->GetComponent<EvidenceSlot>() : nullptr;
    if (!slot) {
      app().log().Error("TasksManager: the evidence slot template has no EvidenceSlot");
      if (copy) app().Destroy(*copy);
      return;
    }
    slot->Init(gameDataCollector, static_cast<EvidenceType>(k));
    slot->onClicked.AddListener([self] {
      if (auto* t = self.Get()) t->CheckSelectedEvidence();
    });
    evidenceSlots.push_back(slot);
  }
  for (auto& profile : availableGhosts) {
    GameObject* copy = app().Instantiate(*ghostSlotTemplate, ghostParent);
    GhostSlot* slot = copy ? copy->GetComponent<GhostSlot>() : nullptr;
    if (!slot) {
      app().log().Error("TasksManager: the ghost slot template has no GhostSlot");
      if (copy) app().Destroy(*copy);
      return;
    }
    slot->Init(gameDataCollector, profile);
    slot->onClicked.AddListener([self](GhostSlot* target) {
      if (auto* t = self.Get()) t->UnSelectOtherGhosts(target);
    });
    ghostSlots.push_back(slot);
  }
  // The slots restored their marks without raising events, so the filter is run once by hand to
  // block what the restored evidence rules out.
  CheckSelectedEvidence();
}

void TasksManager::CheckSelectedEvidence() {
  for (GhostSlot* g : ghostSlots) {
    // Each run starts from unblocked, so unmarking evidence frees the ghosts it ruled out, though
    // their own marks do not return. With evidence A and B marked, a ghost that has just A is
    // blocked by B.
    g->SetBlocked(false);
    for (EvidenceSlot* e : evidenceSlots) {
      if (!e->isSelected || (g->ghostProfile && g->ghostProfile->HasEvidenceType(e->evidence))) continue;
      g->SetBlocked(true);
      g->SetSelected(false, true);
    }
  }
}

void TasksManager::UnSelectOtherGhosts(GhostSlot* targetSlot) {
  // Names are compared, not slots, so two slots with the same name would keep their marks
  // together.
  for (GhostSlot* g : ghostSlots)
    if (g->ghostName() != targetSlot->ghostName()) g->SetSelected(false, true);
}

}  // namespace sv::game
