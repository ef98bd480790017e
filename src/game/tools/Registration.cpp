#include "game/Registration.h"
#include "engine/Registry.h"
#include "game/tools/PhraseContainer.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

void RegisterToolsComponents(ComponentRegistry& r) {
  r.Add<ToolItem>();
  r.Add<PhraseContainer>();
  r.Add<PhraseButton>();
}

}  // namespace sv::game
