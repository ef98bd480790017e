/*
 * Tracks an animator's current state by name, starting from the controller's default and jumping
 * to a transition's target when its trigger fires. Bools are stored by name beside this and do not
 * affect the state here.
 */
#include "engine/render/Animator.h"

#include <algorithm>

#include "engine/App.h"

namespace sv {

std::string AnimatorController::Validate() const {
  auto known = [&](const std::string& s) {
    return std::find(states.begin(), states.end(), s) != states.end();
  };
  // An empty default state passes; a transition's target must always be a listed state.
  if (!defaultState.empty() && !known(defaultState))
    return "defaultState \"" + defaultState + "\" is not one of the controller's states";
  for (auto& t : transitions)
    if (!known(t.to))
      return "transition on \"" + t.trigger + "\" goes to \"" + t.to + "\", which is not a state";
  return {};
}

void Animator::Awake() {
  // A state set before Awake, such as by an earlier trigger, is kept.
  if (controller_ && state_.empty()) state_ = controller_->defaultState;
}

void Animator::SetController(Asset<AnimatorController> controller) {
  controller_ = std::move(controller);
  state_ = controller_ ? controller_->defaultState : std::string();
}

void Animator::SetTrigger(std::string_view name) {
  // Recorded before any check, so names that match nothing are kept too.
  fired_.emplace_back(name);
  if (!controller_) {
    app().log().Warning("Animator on " + gameObject().name() + ": trigger \"" + std::string(name) +
                        "\" fired without a controller");
    return;
  }
  // The first match in list order wins, whatever the current state is.
  for (auto& t : controller_->transitions)
    if (t.trigger == name) {
      state_ = t.to;
      return;
    }
  app().log().Warning("Animator on " + gameObject().name() + ": controller \"" + controller_->path() +
                      "\" has no trigger \"" + std::string(name) + "\"");
}

void Animator::SetBool(std::string_view name, bool value) {
  auto it = bools_.find(name);
  if (it == bools_.end())
    bools_.emplace(std::string(name), value);
  else
    it->second = value;
}

bool Animator::GetBool(std::string_view name) const {
  auto it = bools_.find(name);
  // A name that was never set reads as false.
  return it != bools_.end() && it->second;
}

}  // namespace sv
