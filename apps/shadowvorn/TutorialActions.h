// The headless runner's tutorial: reading the script's tutorial verbs (played by
// play/TutorialControls.h), and the event-log lines that follow its script. Kept apart from the runner's
// core so the tutorial's verbs live in one place.
//
//   tutorial close WINDOW     waits for the window Welcome, Hide, TakeThePicture or TutorialRevive and
//                             taps its close button
//   tutorial stage N          waits until the tutorial's script has reached stage N (0 to 19)
//   tutorial photograph       faces the ghost and takes a picture whenever it is near and in sight, until
//                             it dies
//
// Event lines: "tutorial_stage" (its number, its item: the step's task, or the wait's seconds),
// "tutorial_task" and "tutorial_prompt" (each text the task line and the prompt show, once each time it
// changes) and "tutorial_cursor" (the control the pointing hand moves to, or null when it stops).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/App.h"
#include "play/Actions.h"

namespace sv::runner {

enum class TutorialParse { NotTutorial, Ok, Error };

TutorialParse ParseTutorialAction(const std::string& verb, const std::vector<std::string>& args,
                                  play::Action& a, std::string& error);

class TutorialWatch {
 public:
  using EmitFn = std::function<void(const std::string& event, nlohmann::json fields)>;
  void Observe(App& app, const EmitFn& emit);

 private:
  int stage_ = -1;
  std::string task_, prompt_;
  uint64_t cursor_ = 0;
};

}  // namespace sv::runner
