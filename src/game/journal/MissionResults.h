// The last window of a mission: how it ended (solved, the ghost killed but the wrong kind named, driven
// away, everyone dead, the loot sold), the true answers (the kind's evidence, its name, whether its photo
// was taken) each with a tick or a cross for what this player's journal got, what a solved case unlocks,
// then, on closing, that one-step difficulty unlock and the way back: to the team hub while still in a
// team, to the start screen otherwise.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Resources.h"
#include "engine/ui/UI.h"
#include "game/ghost/GameDataCollector.h"
#include "game/ghost/GhostSync.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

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

// How a mission ended, as its results say it.
enum class MissionEnding : uint8_t { Solved, KilledWrongKind, DroveAway, AllDead, Sold };

// Read off the location when its results open: the cart's sale ends a mission before anything else; a
// solved case needs the ghost gone and the journal right.
MissionEnding HowTheMissionEnded(App& app, const GhostSync& ghostSync, const GameDataCollector& journal);
// The results' line for an ending ("Case solved: ...").
const char* EndingText(MissionEnding ending);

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
  Ref<Text> endingText;                // how the mission ended
  Ref<Text> unlockText;                // what a solved case unlocks, or how to unlock the next difficulty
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
