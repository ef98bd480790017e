#include "game/Registration.h"
#include "engine/Registry.h"
#include "game/composition/WindowsManager.h"

namespace sv::game {

void RegisterCompositionComponents(ComponentRegistry& r) {
  r.Add<Window>();
  r.Add<PromptWindow>();
  r.Add<WindowsManager>();
  r.Add<LoadingScreen>();
}

}  // namespace sv::game
