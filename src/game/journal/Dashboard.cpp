/*
 * Shows one journal page at a time and, on closing, copies the choices made on the evidence page
 * into the journal record. Show ties navigation button i to panel i and highlight i, opens the
 * first shown page and then sets up the page contents. The record is written here only in Close,
 * so this class passes on just the selection that stands at that moment.
 */
#include "game/journal/Dashboard.h"

#include "engine/App.h"

namespace sv::game {

void Dashboard::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("navigationButtons", navigationButtons);
  r.Field("highlightedButtons", highlightedButtons);
  r.Field("executivePanels", executivePanels);
  r.Field("tasksManager", tasksManager);
  r.Field("objectsInfoGenerators", objectsInfoGenerators);
}

void Dashboard::Show(const std::any& data) {
  Window::Show(data);
  Ref<Dashboard> self(this);
  for (size_t i = 0; i < navigationButtons.size(); ++i)
    if (Button* b = navigationButtons[i].Get())
      b->onClick.AddListener([self, i] {
        if (Dashboard* d = self.Get()) d->ExecuteButtonClick(static_cast<int>(i));
      });
  ExecuteButtonClick(kOpeningPage);
  if (TasksManager* tasks = tasksManager.Get()) {
    if (injector)
      injector->Inject(tasks);
    else
      app().log().Error("Dashboard: no injector to set up its evidence page");
    tasks->Init();
  }
  for (auto& g : objectsInfoGenerators)
    if (ObjectsInfoGenerator* gen = g.Get()) gen->Init();
}

void Dashboard::ExecuteButtonClick(int buttonID) {
  // The lists are matched by index, and highlights may be fewer than panels. An id without a panel
  // turns all of them off, and currentPage then returns -1.
  for (size_t i = 0; i < executivePanels.size(); ++i) {
    bool on = static_cast<int>(i) == buttonID;
    if (GameObject* p = executivePanels[i].Get()) p->SetActive(on);
    if (i < highlightedButtons.size())
      if (GameObject* h = highlightedButtons[i].Get()) h->SetActive(on);
  }
}

int Dashboard::currentPage() const {
  for (size_t i = 0; i < executivePanels.size(); ++i)
    if (GameObject* p = executivePanels[i].Get(); p && p->activeSelf()) return static_cast<int>(i);
  return -1;
}

void Dashboard::Close() {
  if (GameDataCollector* record = gameDataCollector) {
    TasksManager* tasks = tasksManager.Get();
    // A page that never set up (missing injections) has nothing to say: leave the record as it was.
    if (tasks && !tasks->evidenceSlots.empty()) {
      // Cleared before collecting, so evidence that was deselected since the last time does not
      // linger in the record.
      record->ClearSelectedEvidences();
      for (EvidenceSlot* e : tasks->evidenceSlots)
        if (e->isSelected) record->Collect(e->evidence);
      GhostSlot* chosen = nullptr;
      // The first selected slot wins. If none is selected, the ghost stored earlier is removed
      // from the record.
      for (GhostSlot* g : tasks->ghostSlots)
        if (g->isSelected) {
          chosen = g;
          break;
        }
      if (chosen)
        record->Collect(chosen->ghostName());
      else
        record->Remove(record->selectedGhost.value_or(std::string()));
    }
  }
  // The base call comes last, so the slots are read before the window starts to close.
  Window::Close();
}

}  // namespace sv::game
