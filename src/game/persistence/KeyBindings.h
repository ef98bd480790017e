// The keys a desktop player binds to the game's actions: each action's name, its default key and how
// the settings' key screen names it. A binding is kept in the key-value store as "Key.<action>" holding
// an SDL key name ("E", "Space", "Left Shift") or a mouse button ("Mouse Left", "Mouse Right",
// "Mouse Middle"); where nothing is stored the default applies.
#pragma once

#include <string>

#include "engine/App.h"

namespace sv::game {

struct KeyBinding {
  const char* action;
  const char* defaultKey;
  const char* label;  // as the key screen lists it
};

inline constexpr KeyBinding kKeyBindings[] = {
    {"Forward", "W", "Walk forward"},    {"Back", "S", "Walk back"},
    {"Left", "A", "Step left"},          {"Right", "D", "Step right"},
    {"Act", "F", "Act, take"},           {"Use", "Mouse Left", "Use the tool"},
    {"Drop", "Q", "Drop the tool"},      {"Talk", "V", "Talk (held)"},
    {"Settings", "Escape", "Settings"},  {"FreeCursor", "Tab", "Free the cursor"},
    {"Fullscreen", "F11", "Fullscreen"},
};

class KeyBindings : public AppService {
 public:
  static constexpr const char* kKeyPrefix = "Key.";

  explicit KeyBindings(App& app) : app_(app) {}
  static KeyBindings& Of(App& app) { return app.Service<KeyBindings>(); }

  // The key bound to an action (the stored choice or the default); empty for an unknown action.
  std::string KeyFor(const std::string& action) const;
  // Stores `keyName` for the action; an action that had that key takes this action's old one, so that
  // no key does two things. The name is the front end's to check.
  void Bind(const std::string& action, const std::string& keyName);

  // The key screen asks for the next key pressed for `action` (empty: none is waiting); the front end
  // that reads keys binds it, or drops the wait on Escape.
  const std::string& waitingFor() const { return waiting_; }
  void WaitForKey(const std::string& action) { waiting_ = action; }

 private:
  App& app_;
  std::string waiting_;
};

}  // namespace sv::game
