#include "game/Registration.h"

#include "engine/App.h"
#include "engine/Registry.h"
#include "game/core/Utils.h"
#include "game/lobby/TeamReconnect.h"
#include "game/player/SaveWarning.h"
#include "game/voice/Captions.h"
#include "game/voice/ProximityVoice.h"
#include "net/Registration.h"

namespace sv::game {

void RegisterGameTypes(ComponentRegistry& r) {
  net::RegisterNetComponents(r);
  RegisterSceneComponents(r);
  RegisterCompositionComponents(r);
  RegisterPersistenceComponents(r);
  RegisterGhostComponents(r);
  RegisterLobbyComponents(r);
  RegisterPlayerComponents(r);
  RegisterToolsComponents(r);
  RegisterLootComponents(r);
  RegisterInteractablesComponents(r);
  RegisterJournalComponents(r);
  RegisterTutorialComponents(r);
  RegisterAudioComponents(r);
  RegisterAdsComponents(r);
  RegisterVoiceComponents(r);
}

void RegisterGame(App& app) {
  // The main thread is known once the first scene has loaded.
  app.sceneLoaded().AddListener([](Scene&) { Utils::InitUtils(); });
  RegisterGameTypes(app.registry());
  // Every device hears the team's voices from its first frame in a team.
  app.Service<ProximityVoice>();
  app.Service<Captions>();
  // A write to the profile that fails is said on screen from the first one on.
  app.Service<SaveWarning>();
  // A dropped link to the team is answered on screen from the first team on.
  app.Service<TeamReconnect>();
}

}  // namespace sv::game
