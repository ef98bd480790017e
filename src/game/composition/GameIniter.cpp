/*
 * Boots a device into the start screen, whose component then either diverts to the character menu
 * or fills the injector and initialises the screen.
 */
#include "game/composition/GameIniter.h"

#include "engine/App.h"
#include "game/audio/AudioManager.h"
#include "game/composition/StartScreenIniter.h"
#include "game/core/Utils.h"
#include "game/scene/SceneLoader.h"

namespace sv::game {

void GameIniter::InitGame(App& app) {
  App::Scope scope(app);
  Utils::InitUtils();
  if (!AudioManager::instance(app)) app.Instantiate(audioManagerTemplate);
  SceneLoader::LoadScene(app, kStartScreenScene);
}

void GameIniter::Reflect(Reflector& r) {
  r.Field("startScreen", startScreen);
  r.Field("windowsManager", windowsManager);
}

void GameIniter::Start() {
  injector_ = std::make_unique<Injector>();
  skinDataBase_ = std::make_unique<SkinDataBase>(app());
  saveManager_ = std::make_unique<SaveManager>(app());
  // With no stored record the method ends in this branch: the injector stays empty and the start
  // screen's Init is not called.
  if (!saveManager_->playerDataExists()) {
    SceneLoader::LoadScene(app(), kCharacterMenuScene);
    return;
  }
  saveManager_->SetPlayerData(saveManager_->GetPlayerData(), false);
  injector_->Add(injector_.get());
  if (WindowsManager* wm = windowsManager.Get()) injector_->Add(wm);
  injector_->Add(skinDataBase_.get());
  injector_->Add(saveManager_.get());
  saveManager_->LoadGhosts();
  // Runs last, once the record is applied and LoadGhosts has been called; an unset startScreen
  // skips it.
  if (StartScreenIniter* s = startScreen.Get()) s->Init();
}

}  // namespace sv::game
