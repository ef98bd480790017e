/*
 * Turns the words of a tutorial line into a play action and, independently, logs the tutorial's
 * progress by polling it. The parser works on its arguments alone, while the watch looks up the
 * controller at each call and compares what it finds with the values it last logged. Nothing is
 * subscribed, so a state that comes and goes between two calls of Observe leaves no line.
 */
#include "TutorialActions.h"

#include <charconv>
#include <cmath>

#include "engine/ui/UI.h"
#include "game/journal/PlayerUIController.h"
#include "game/player/TutorialCursor.h"
#include "game/tutorial/TutorialController.h"
#include "play/TutorialControls.h"

namespace sv::runner {

using nlohmann::json;

namespace {

game::TutorialController* Controller(App& app) {
  return app.FindObjectOfType<game::TutorialController>();
}

}  // namespace

// The action is written only on Ok and the error only on Error; NotTutorial touches neither, so
// the caller can go on to other verbs.
TutorialParse ParseTutorialAction(const std::string& verb, const std::vector<std::string>& args,
                                  play::Action& a, std::string& error) {
  if (verb != "tutorial") return TutorialParse::NotTutorial;
  auto fail = [&](std::string why) {
    error = std::move(why);
    return TutorialParse::Error;
  };
  const char* usage = "tutorial expects close WINDOW, stage N or photograph";
  if (args.empty()) return fail(usage);
  if (args[0] == "close") {
    if (args.size() == 2)
      for (const char* w : play::kTutorialWindows)
        if (args[1] == w) {
          a = play::CloseTutorialWindow{args[1]};
          return TutorialParse::Ok;
        }
    return fail("tutorial close expects a window: Welcome, Hide, TakeThePicture or TutorialRevive");
  }
  if (args[0] == "stage") {
    int n = -1;
    // The count is tested first, so args[1] is read only when it exists.
    if (args.size() != 2 ||
        std::from_chars(args[1].data(), args[1].data() + args[1].size(), n).ec != std::errc() || n < 0 ||
        n > 19)
      return fail("tutorial stage expects a stage number from 0 to 19");
    a = play::AwaitTutorialStage{n};
    return TutorialParse::Ok;
  }
  if (args[0] == "photograph" && args.size() == 1) {
    a = play::PhotographGhost{};
    return TutorialParse::Ok;
  }
  return fail(usage);
}

void TutorialWatch::Observe(App& app, const EmitFn& emit) {
  game::TutorialController* c = Controller(app);
  if (!c) return;
  // The new stage is remembered only once the queue has a current item; until then each call tries
  // again, and the change is not lost.
  if (c->stage() != stage_ && c->tutorialQueue && c->tutorialQueue->current()) {
    stage_ = c->stage();
    const game::TutorialItem& item = *c->tutorialQueue->current();
    json f = {{"stage", stage_}};
    if (c->tutorialQueue->ended())
      f["ended"] = true;
    else if (item.isStep())
      f["task"] = item.step->task();
    else
      f["wait"] = item.waitSeconds;
    emit("tutorial_stage", f);
  }
  game::PlayerUIController* prompts = c->playerUIController.Get();
  // Without the prompts the stage line above is still written; the rest waits for a later call.
  if (!prompts) return;
  if (Text* t = prompts->taskView(); t && t->text != task_) {
    task_ = t->text;
    emit("tutorial_task", {{"text", task_}});
  }
  // Only the text is compared, so a change of colour alone writes no line.
  if (Text* t = prompts->extraPrompts(); t && t->text != prompt_) {
    prompt_ = t->text;
    emit("tutorial_prompt",
         {{"text", prompt_}, {"color", json::array({t->color.r, t->color.g, t->color.b, t->color.a})}});
  }
  if (game::TutorialCursor* cursor = prompts->tutorialCursor()) {
    GameObject* target = cursor->target();
    // 0 stands for no target and is also the starting value, so no null line comes before the hand
    // first points at something.
    uint64_t id = target ? target->instanceId() : 0;
    if (id != cursor_) {
      cursor_ = id;
      emit("tutorial_cursor", {{"target", target ? json(target->name()) : json(nullptr)}});
    }
  }
}

}  // namespace sv::runner
