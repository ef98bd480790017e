/*
 * Runs two independent text animations on the HUD, with one routine handle each, so a new task
 * does not cut off a prompt or the other way round. Init has to come first: it takes the texts
 * from PlayerUI, gives each a CanvasGroup to fade and records where the task line rests.
 * UpdateTask and SetPrompt stop their own running routine before starting another, since two would
 * write the same alpha and text.
 */
#include "game/journal/PlayerUIController.h"

#include "engine/App.h"
#include "game/player/PlayerUI.h"
#include "game/player/TutorialCursor.h"

namespace sv::game {

namespace {
// The UI's "local position" is its anchored position; a plain object's is its transform's.
Vector2 LocalPosition(const GameObject& o) {
  if (auto* rt = o.GetComponent<RectTransform>()) return rt->anchoredPosition;
  Vector3 p = o.transform().localPosition();
  return {p.x, p.y};
}
}  // namespace

void PlayerUIController::Init() {
  playerUI_ = GetComponent<PlayerUI>();
  PlayerUI* ui = playerUI_.Get();
  if (!ui) {
    app().log().Error("PlayerUIController: no PlayerUI on \"" + gameObject().name() + "\"");
    return;
  }
  // Recorded before an animation moves the line, as this is the place where each task comes to
  // rest.
  if (ui->taskViewPosition) taskViewPosition_ = LocalPosition(*ui->taskViewPosition);
  taskView_ = ui->taskView;
  if (Text* task = taskView_.Get()) {
    GameObject& line = task->gameObject();
    taskFader_ = line.GetComponent<CanvasGroup>();
    if (!taskFader_) taskFader_ = &line.AddComponent<CanvasGroup>();
    line.SetActive(true);
  }
  extraPrompts_ = ui->extraPrompts;
  if (Text* prompt = extraPrompts_.Get()) {
    promptFader_ = prompt->GetComponent<CanvasGroup>();
    if (!promptFader_) promptFader_ = &prompt->gameObject().AddComponent<CanvasGroup>();
  }
  tutorialCursor_ = ui->tutorialCursor;
  if (TutorialCursor* cursor = tutorialCursor_.Get()) cursor->Init();
  if (ui->flashLightButton) ui->flashLightButton->gameObject().SetActive(false);
  if (ui->settingsButton) ui->settingsButton->gameObject().SetActive(false);
}

void PlayerUIController::UpdateTask(const std::string& task) {
  StopRoutine(taskAnimation_);
  taskAnimation_ = StartRoutine(IUpdateTask(task));
}

void PlayerUIController::HideTask() {
  // Stopping comes first, or the running routine would set the alpha again on a later frame.
  StopRoutine(taskAnimation_);
  if (taskFader_) taskFader_->alpha = 0;
}

void PlayerUIController::SetPrompt(const std::string& promptText, Color textColor) {
  StopRoutine(promptAnimation_);
  promptAnimation_ = StartRoutine(ISetPrompt(promptText, textColor));
}

Vector2 PlayerUIController::TaskPosition() const {
  return taskView_ ? LocalPosition(taskView_->gameObject()) : Vector2{};
}

void PlayerUIController::SetTaskPosition(Vector2 p) {
  if (!taskView_) return;
  if (auto* rt = taskView_->GetComponent<RectTransform>())
    rt->anchoredPosition = p;
  else
    taskView_->transform().SetLocalPosition({p.x, p.y, 0});
}

// The text is taken by value because the routine outlives the call, and a reference could dangle
// after the first co_await. The helpers test their references at each use, as the HUD may go away
// between frames.
Routine PlayerUIController::IUpdateTask(std::string task) {
  auto dt = [this] { return app().time().unscaledDeltaTime; };
  auto alpha = [this](float a) {
    if (taskFader_) taskFader_->alpha = a;
  };
  auto scale = [this](Vector3 s) {
    if (taskView_) taskView_->transform().SetLocalScale(s);
  };
  co_await NextFrame{};
  // From what the line shows now: a task cut off mid-fade fades on from there, and a hidden line, which
  // shows nothing, has nothing to fade.
  for (float i = taskFader_ ? taskFader_->alpha : 0; i > 0; i -= dt()) {
    alpha(i);
    co_await NextFrame{};
  }
  // The loop stops without showing an exact zero, so it is set here; the line then moves and
  // changes its text unseen.
  alpha(0);
  SetTaskPosition({0, 0});
  if (taskView_) taskView_->text = task;

  // i counts real seconds: at 0.5 the line is half visible and halfway from normal size to
  // encreasedScale.
  for (float i = 0; i <= 1; i += dt()) {
    alpha(i);
    scale(Vector3::Lerp(Vector3::One(), encreasedScale, i));
    co_await NextFrame{};
  }
  alpha(1);
  scale(encreasedScale);

  // Back to normal size in half a second, then half a second at rest.
  for (float i = 0; i <= 1; i += dt()) {
    scale(Vector3::Lerp(encreasedScale, Vector3::One(), 2 * i));
    co_await NextFrame{};
  }
  scale(Vector3::One());

  Vector2 start = TaskPosition();
  for (float i = 0; i <= 1; i += dt()) {
    float t = Mathf::Clamp01(i);
    // From (0, 0) to a resting place of (100, 40), t = 0.5 gives (50, 20).
    SetTaskPosition(start + (taskViewPosition_ - start) * t);
    co_await NextFrame{};
  }
  SetTaskPosition(taskViewPosition_);
}

Routine PlayerUIController::ISetPrompt(std::string promptText, Color textColor) {
  auto dt = [this] { return app().time().unscaledDeltaTime; };
  auto alpha = [this](float a) {
    if (promptFader_) promptFader_->alpha = a;
  };
  float from = promptFader_ ? promptFader_->alpha : 0;
  // Unlike the task's fade, this one shows a frame even from alpha 0: i then drops below 0 and the
  // loop ends after the wait.
  for (float i = from;;) {
    alpha(i);
    i -= dt();
    co_await NextFrame{};
    if (i < 0) break;
  }
  alpha(0);
  if (Text* prompt = extraPrompts_.Get()) {
    prompt->text = promptText;
    prompt->color = textColor;
  }
  co_await NextFrame{};

  for (float i = 0; i <= 1; i += dt()) {
    alpha(i);
    co_await NextFrame{};
  }
  alpha(1);
  co_await WaitForSecondsRealtime(kPromptHold);
  for (float i = 1; i >= 0; i -= dt()) {
    alpha(i);
    co_await NextFrame{};
  }
  alpha(0);
}

}  // namespace sv::game
