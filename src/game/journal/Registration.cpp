#include "game/Registration.h"
#include "engine/Registry.h"
#include "game/journal/CharacterSelection.h"
#include "game/journal/GameDataCollector.h"
#include "game/journal/SettingsWindow.h"
#include "game/journal/SwapIcon.h"

namespace sv::game {

void RegisterJournalComponents(ComponentRegistry& r) {
  r.Add<CharacterSelection>();
  r.Add<GameDataCollector>();
  r.Add<SettingsWindow>();
  r.Add<SwapIcon>();
}

}  // namespace sv::game
