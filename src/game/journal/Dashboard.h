// The journal window: pages chosen by navigation buttons, one of them the evidence-and-ghost page
// (TasksManager), the others catalogue pages. It is built fresh from the journal record at each opening
// and writes the marks back into the record when it closes; nothing else of it survives.
#pragma once

#include <any>
#include <vector>

#include "engine/ui/UI.h"
#include "game/ghost/GameDataCollector.h"
#include "game/journal/TasksManager.h"
#include "game/loot/ObjectsInfoGenerator.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class Dashboard : public Window {
  SV_COMPONENT(Dashboard, Window)
  SV_INJECTABLE(Dashboard, Window)
 public:
  static void InjectFields(InjectAttribute<Dashboard>& a) {
    a.Field(&Dashboard::injector, Access::Public);
    a.Field(&Dashboard::gameDataCollector, Access::Public);
  }
  static constexpr int kOpeningPage = 1;

  Injector* injector = nullptr;
  GameDataCollector* gameDataCollector = nullptr;
  std::vector<Ref<Button>> navigationButtons;       // one per page
  std::vector<Ref<GameObject>> highlightedButtons;  // over the current page's button; one per page
  std::vector<Ref<GameObject>> executivePanels;     // the pages
  Ref<TasksManager> tasksManager;
  std::vector<Ref<ObjectsInfoGenerator>> objectsInfoGenerators;

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  // Shows page `buttonID` and its highlight, and hides the others.
  void ExecuteButtonClick(int buttonID);
  void Close() override;
  Button* closeButtonComponent() const { return closeButton.Get(); }
  // The page shown now; -1 when none is.
  int currentPage() const;
};

}  // namespace sv::game
