/*
 * Looks up an action's stored key or its default, and rebinds by swapping keys between actions.
 */
#include "game/persistence/KeyBindings.h"

#include "engine/KeyValueStore.h"

namespace sv::game {

std::string KeyBindings::KeyFor(const std::string& action) const {
  for (const KeyBinding& b : kKeyBindings)
    if (action == b.action) return app_.store().GetString(kKeyPrefix + action, b.defaultKey);
  return {};
}

void KeyBindings::Bind(const std::string& action, const std::string& keyName) {
  std::string old = KeyFor(action);
  if (old.empty() || old == keyName) return;
  // With the defaults, binding Forward to "S" first stores "W" for Back, then "S" for Forward.
  for (const KeyBinding& b : kKeyBindings)
    if (action != b.action && KeyFor(b.action) == keyName)
      app_.store().SetString(kKeyPrefix + std::string(b.action), old);
  app_.store().SetString(kKeyPrefix + action, keyName);
}

}  // namespace sv::game
