// Registers every game component and data-asset class with an App, so its content files can name them.
// Each subsystem folder lists its own classes in its Registration.cpp.
#pragma once

namespace sv {
class App;
class ComponentRegistry;
}  // namespace sv

namespace sv::game {

// Call once per App before loading game content.
void RegisterGame(App& app);

void RegisterCompositionComponents(ComponentRegistry& registry);
void RegisterPersistenceComponents(ComponentRegistry& registry);
void RegisterGhostComponents(ComponentRegistry& registry);
void RegisterLobbyComponents(ComponentRegistry& registry);
void RegisterPlayerComponents(ComponentRegistry& registry);
void RegisterToolsComponents(ComponentRegistry& registry);
void RegisterLootComponents(ComponentRegistry& registry);
void RegisterInteractablesComponents(ComponentRegistry& registry);
void RegisterJournalComponents(ComponentRegistry& registry);
void RegisterTutorialComponents(ComponentRegistry& registry);
void RegisterAudioComponents(ComponentRegistry& registry);
void RegisterAdsComponents(ComponentRegistry& registry);
void RegisterVoiceComponents(ComponentRegistry& registry);

}  // namespace sv::game
