// The character menu's start-up: the scene's container and the character window.
#pragma once

#include <memory>

#include "engine/Object.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/persistence/SaveManager.h"
#include "game/persistence/SkinDataBase.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class CharacterMenuIniter : public Component {
  SV_COMPONENT(CharacterMenuIniter, Component)
 public:
  Ref<WindowsManager> windowsManager;
  Canvas* canvas = nullptr;  // on this component's own object
  std::unique_ptr<Injector> injector;

  void Reflect(Reflector& r) override { r.Field("windowsManager", windowsManager); }
  void Start() override;

 private:
  std::unique_ptr<SaveManager> saveManager_;
  std::unique_ptr<SkinDataBase> skinDataBase_;
};

}  // namespace sv::game
