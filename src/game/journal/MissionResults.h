// The last window of a mission: the true answers (the kind's evidence, its name, whether its photo was
// taken) each with a tick or a cross for what this player's journal got, then, on closing, the one-step
// difficulty unlock for a solved case and the way back: to the team hub while still in a team, to the
// start screen otherwise.
#pragma once

#include <any>
#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/ui/UI.h"
#include "game/composition/Window.h"
#include "game/composition/WindowsManager.h"
#include "game/ghost/GhostSync.h"
#include "game/journal/GameDataCollector.h"
#include "game/persistence/SaveManager.h"

namespace sv::game {

class ResultLine : public Component {
  SV_COMPONENT(ResultLine, Component)
 public:
  Ref<Text> titleText, titleDesriptionText;
  Ref<GameObject> complete, notComplete;  // a tick and a cross: exactly one is shown
  void Reflect(Reflector& r) override;
  void Init(const std::string& title, const std::string& titleDescription, bool isComplete);
  bool isComplete() const;
};

class MissionResults : public Window {
  SV_COMPONENT(MissionResults, Window)
  SV_INJECTABLE(MissionResults, Window)
 public:
  static void InjectFields(InjectAttribute<MissionResults>& a) {
    a.Field(&MissionResults::gameDataCollector, Access::Public);
    a.Field(&MissionResults::ghostSync, Access::Public);
    a.Field(&MissionResults::saveManager, Access::Public);
  }

  GameDataCollector* gameDataCollector = nullptr;
  GhostSync* ghostSync = nullptr;
  SaveManager* saveManager = nullptr;
  Ref<GameObject> resultsField;
  Asset<Template> resultLineTemplate;  // one line, copied per line under resultsField
  std::vector<ResultLine*> lines;      // in the order shown

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void GenerateResults();
  ResultLine* CreateResult();
  void Close() override;
};

// The stored difficulty after a solved case on a kind of `solved` difficulty: one step up when it is the
// player's own, never past Professional. A tutorial kind's case unlocks nothing.
Difficulty UnlockedAfterSolving(Difficulty stored, Difficulty solved);

}  // namespace sv::game
