// The hook through which each subsystem folder names its component and data-asset classes to an App's
// registry (each lists its own in its Registration.cpp), so content files can name them. RegisterGame
// calls them all.
#pragma once

namespace sv {
class ComponentRegistry;
}  // namespace sv

namespace sv::game {

void RegisterSceneComponents(ComponentRegistry& registry);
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
