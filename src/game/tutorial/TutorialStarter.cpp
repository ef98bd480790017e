/*
 * Leads from the start screen into the tutorial scene. Play stops early unless a
 * NetworkInitializer sits on the same object and its Offline() returns true, so the scene is
 * loaded only after that call has succeeded.
 */
#include "game/tutorial/TutorialStarter.h"

#include <string>

#include "engine/App.h"
#include "game/lobby/NetworkInitializer.h"
#include "game/scene/SceneLoader.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

void TutorialStarter::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Method("Play", &TutorialStarter::Play);
}

void TutorialStarter::Play() {
  NetworkInitializer* network = GetComponent<NetworkInitializer>();
  if (!network) {
    app().log().Error("TutorialStarter: no NetworkInitializer on \"" + gameObject().name() +
                      "\"; the tutorial is played offline and needs one");
    return;
  }
  // Optional: without a WindowsManager the load still goes ahead.
  if (WindowsManager* wm = app().FindObjectOfType<WindowsManager>())
    wm->Open(WindowType::LoadingScreen, std::string("Loading"));
  if (!network->Offline()) return;
  SceneLoader::LoadScene(app(), kTutorialScene);
}

}  // namespace sv::game
