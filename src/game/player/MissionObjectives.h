// The mission's objectives in the HUD's corner, each ticked off as the local player gets there: open the
// truck, take a tool, find the ghost's room, find evidence, mark the journal, then photograph the ghost or
// drive away. Shown while the "Hints" setting is on (as it is at first) and never in the tutorial, which
// has its own task line; gone a few seconds after the last tick.
#pragma once

#include <array>
#include <string>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/ui/UI.h"

namespace sv::game {

class Ghost;
class GhostSync;
class GameDataCollector;
class LeaveGame;
class PlayerBehaviour;

class MissionObjectives : public Component {
  SV_COMPONENT(MissionObjectives, Component)

 public:
  static constexpr const char* kHintsKey = "Hints";  // 1 (the default) shows the objectives
  static constexpr double kLingerSeconds = 5;        // real time the finished list stays
  enum Step : uint8_t { OpenTruck, TakeTool, FindRoom, FindEvidence, MarkJournal, KillOrLeave, kStepCount };
  static const char* StepText(Step step);

  static bool HintsOn(App& app);
  static void SetHints(App& app, bool on);

  // ---- designer fields ----
  Ref<Text> objectivesText;
  Ref<PlayerBehaviour> player;

  bool done(Step step) const { return done_[step]; }
  // Called once by the local player's HUD set-up: finds what the steps are read from.
  void Init();

  void Reflect(Reflector& r) override;
  void Update() override;

 private:
  bool Reached(Step step) const;
  void Render(bool shown);

  std::array<bool, kStepCount> done_{};
  bool initialized_ = false;
  double finishedAt_ = -1;  // real seconds; -1 while steps remain
  Ref<LeaveGame> truck_;
  Ref<GhostSync> ghostSync_;
  Ref<Ghost> ghost_;
  Ref<GameDataCollector> journal_;
};

}  // namespace sv::game
