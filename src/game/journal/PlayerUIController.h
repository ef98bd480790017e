// The tutorial's two texts on the player's HUD: the task line, which names the current task and stays
// up, and the prompt, a short coloured message that fades in, stays three seconds and fades out. It
// lives only in the tutorial, which adds it to the object of the player's PlayerUI after spawning the
// player and calls Init. Both animations run on real time, so they go on while the game is paused.
#pragma once

#include <string>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/ui/UI.h"

namespace sv::game {

class PlayerUI;
class TutorialCursor;

class PlayerUIController : public Component {
  SV_COMPONENT(PlayerUIController, Component)

 public:
  static constexpr double kPromptHold = 3;  // real seconds a prompt stays fully shown
  Vector3 encreasedScale{1.75f, 1.75f, 1};

  // Takes the HUD's task line and prompt and hides the buttons the tutorial has no use for.
  void Init();
  // Cuts off a running task animation and shows `task` from the start of the animation.
  void UpdateTask(const std::string& task);
  // Cuts off a running prompt animation: the old prompt fades out from where it is, then this one runs.
  void SetPrompt(const std::string& promptText, Color textColor);
  // Makes the task line fully transparent, cutting off its animation, until the next task.
  void HideTask();

  Text* taskView() const { return taskView_.Get(); }
  PlayerUI* playerUI() const { return playerUI_.Get(); }
  TutorialCursor* tutorialCursor() const { return tutorialCursor_.Get(); }
  Text* extraPrompts() const { return extraPrompts_.Get(); }
  CanvasGroup* taskFader() const { return taskFader_.Get(); }
  CanvasGroup* promptFader() const { return promptFader_.Get(); }
  Vector2 taskViewPosition() const { return taskViewPosition_; }

 private:
  Routine IUpdateTask(std::string task);
  Routine ISetPrompt(std::string promptText, Color textColor);
  void SetTaskPosition(Vector2 p);
  Vector2 TaskPosition() const;

  Ref<Text> taskView_;
  Ref<PlayerUI> playerUI_;
  Ref<Text> extraPrompts_;
  Vector2 taskViewPosition_;
  Ref<CanvasGroup> taskFader_;
  Ref<CanvasGroup> promptFader_;
  Ref<TutorialCursor> tutorialCursor_;
  RoutineHandle taskAnimation_;
  RoutineHandle promptAnimation_;
};

}  // namespace sv::game
