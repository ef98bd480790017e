// Animation controllers and the component that plays them. A controller is data (its states and the
// triggers that move between them); the Animator keeps which controller it runs, its current state and
// every trigger fired, so tests can see that the death scare fired "Screamer" on the right skin.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

namespace sv {

class AnimatorController : public DataAsset {
  SV_DATA_ASSET(AnimatorController)

 public:
  struct Transition {
    std::string trigger;
    std::string to;
    void Reflect(Reflector& r) {
      r.Field("trigger", trigger);
      r.Field("to", to);
    }
  };
  std::string defaultState;
  std::vector<std::string> states;
  std::vector<Transition> transitions;  // taken from any state when their trigger fires

  void Reflect(Reflector& r) override {
    r.Field("defaultState", defaultState);
    r.Field("states", states);
    r.Field("transitions", transitions);
  }
  std::string Validate() const override;
};

class Animator : public Component {
  SV_COMPONENT(Animator, Component)

 public:
  void Reflect(Reflector& r) override { r.Field("controller", controller_); }

  const Asset<AnimatorController>& controller() const { return controller_; }
  // Replaces the controller and restarts at its default state. Null stops every animation.
  void SetController(Asset<AnimatorController> controller);
  // Fires a named trigger: the controller's transition for it, if any, changes the state. A trigger that
  // the controller does not know is still recorded, and logged as a warning.
  void SetTrigger(std::string_view name);

  // Named bool parameters ("IsWalking", "HasTool"); an unset one reads false.
  void SetBool(std::string_view name, bool value);
  bool GetBool(std::string_view name) const;

  const std::string& currentState() const { return state_; }
  const std::vector<std::string>& firedTriggers() const { return fired_; }

  void Awake() override;

 private:
  Asset<AnimatorController> controller_;
  std::string state_;
  std::vector<std::string> fired_;
  std::map<std::string, bool, std::less<>> bools_;
};

}  // namespace sv
