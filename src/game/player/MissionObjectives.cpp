/*
 * Init looks up the scene objects that the steps are read from and draws the list once. From then
 * on Update polls the steps still open and latches those reached, so a tick stays after its
 * condition has passed, and steps may be ticked in any order. The text is rebuilt when a step is
 * ticked or when the list has to appear or disappear.
 */
#include "game/player/MissionObjectives.h"

#include <cmath>

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "game/ghost/GameDataCollector.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostSync.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/RoomManager.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/SceneLoader.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Termometr.h"

namespace sv::game {

const char* MissionObjectives::StepText(Step step) {
  switch (step) {
    case OpenTruck:
      return "Open the truck at its panel";
    case TakeTool:
      return "Take a tool from the table";
    case FindRoom:
      return "Find the ghost's room";
    case FindEvidence:
      return "Find evidence with a tool";
    case MarkJournal:
      return "Mark it in the journal";
    case KillOrLeave:
      return "Photograph the ghost, or drive away";
    case kStepCount:
      break;
  }
  return "";
}

bool MissionObjectives::HintsOn(App& app) {
  return app.store().GetInt(kHintsKey, 1) != 0;
}

void MissionObjectives::SetHints(App& app, bool on) {
  app.store().SetInt(kHintsKey, on ? 1 : 0);
}

void MissionObjectives::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("objectivesText", objectivesText);
  r.Field("player", player);
}

void MissionObjectives::Init() {
  // The tutorial leads with its own task line; the list stays hidden there.
  if (app().scene().name() == kTutorialScene) return;
  // Set only past the tutorial check: while it is false, Update returns at once and neither ticks
  // nor draws.
  initialized_ = true;
  truck_ = app().FindObjectOfType<LeaveGame>();
  ghostSync_ = app().FindObjectOfType<GhostSync>();
  journal_ = app().FindObjectOfType<GameDataCollector>();
  ghost_ = app().FindObjectOfType<Ghost>();
  Render(HintsOn(app()));
}

// Answers for the present moment only; Update does the remembering. A missing player, ghost, truck
// or journal reads as not reached.
bool MissionObjectives::Reached(Step step) const {
  PlayerBehaviour* me = player.Get();
  ToolItem* held = me && me->inventory ? me->inventory->currentTool() : nullptr;
  bool tool = held && held->kind() != ToolKind::Loot;
  Room* ghostRoom = ghost_ ? ghost_->startRoom.Get() : nullptr;
  // The test of ghostRoom comes first because GetRoom can give null outside the rooms, and two
  // nulls would compare as the same room.
  bool inGhostRoom = me && ghostRoom && RoomManager::GetRoom(app(), me->transform().position()) == ghostRoom;
  switch (step) {
    case OpenTruck:
      return truck_ && truck_->useCount >= 1;
    case TakeTool:
      return tool;
    case FindRoom:
      return inGhostRoom;
    case FindEvidence: {
      // What a person reads off a tool the ghost answers to: the reader's top level, a freezing
      // reading, or another of its tools in use in its room.
      if (!tool || !held->ghostHasEvidence()) return false;
      // Returns whatever the level is, so a reader at 4 does not fall through to the room test
      // below.
      if (auto* emf = ItemAs<EMFReader>(held)) return emf->EMFLevel >= 5;
      // NaN is no reading at all; -1 counts as freezing, 0 does not.
      if (auto* t = ItemAs<Termometr>(held)) return !std::isnan(t->reading()) && t->reading() < 0;
      return held->isUsed && inGhostRoom;
    }
    case MarkJournal:
      return journal_ && (!journal_->selectedEvidences().empty() || journal_->selectedGhost.has_value());
    case KillOrLeave:
      // The same counter serves two steps: the truck's first use ticks OpenTruck, its second ticks
      // this one.
      return (ghostSync_ && ghostSync_->isDead()) || (truck_ && truck_->useCount >= 2);
    case kStepCount:
      break;
  }
  return false;
}

void MissionObjectives::Update() {
  if (!initialized_) return;
  bool changed = false;
  for (int i = 0; i < kStepCount; ++i)
    if (!done_[i] && Reached(static_cast<Step>(i))) changed = done_[i] = true;
  double now = app().time().realtimeSinceStartup;
  bool all = true;
  for (bool d : done_) all = all && d;
  // Stamped once, as the negative value is gone afterwards. With the last tick at 100 s, the list
  // shows until just before 105 s.
  if (all && finishedAt_ < 0) finishedAt_ = now;
  if (!ghost_ && !done_[FindRoom]) ghost_ = app().FindObjectOfType<Ghost>();  // set up after the HUD
  bool shown = HintsOn(app()) && (finishedAt_ < 0 || now - finishedAt_ < kLingerSeconds);
  Text* t = objectivesText.Get();
  // Compared with the object's actual state, so a change of the setting takes effect at the next
  // Update without any notification.
  if (changed || !t || t->gameObject().activeSelf() != shown) Render(shown);
}

void MissionObjectives::Render(bool shown) {
  Text* t = objectivesText.Get();
  if (!t) return;
  t->gameObject().SetActive(shown);
  std::string text = "Objectives";
  for (int i = 0; i < kStepCount; ++i)
    text += std::string("\n") + (done_[i] ? "[x] " : "[  ] ") + StepText(static_cast<Step>(i));
  t->text = text;
}

}  // namespace sv::game
