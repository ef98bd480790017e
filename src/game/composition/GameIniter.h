// The start of the game: the start-up hook that runs once per device before the first scene, and the
// start screen's component that sends a new player to the character menu or applies the stored record.
#pragma once

#include <memory>

#include "engine/Object.h"
#include "game/core/Injector.h"
#include "game/persistence/SaveManager.h"
#include "game/persistence/SkinDataBase.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class StartScreenIniter;

class GameIniter : public Component {
  SV_COMPONENT(GameIniter, Component)
 public:
  static constexpr const char* audioManagerTemplate = "Prefabs/AudioManager";

  // Run once per device before the first scene loads: makes the device's audio manager (which then
  // lives across every scene; no scene holds one, so none is ever made twice) and loads the start screen.
  static void InitGame(App& app);

  Ref<StartScreenIniter> startScreen;
  Ref<WindowsManager> windowsManager;

  void Reflect(Reflector& r) override;
  void Start() override;

 private:
  std::unique_ptr<Injector> injector_;
  std::unique_ptr<SkinDataBase> skinDataBase_;
  std::unique_ptr<SaveManager> saveManager_;
};

}  // namespace sv::game
