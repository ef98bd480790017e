/*
 * Registers the character menu's services in one container, hands them to the window manager and
 * opens the character window; everything is added before the injection, which draws on what the
 * container holds.
 */
#include "game/composition/CharacterMenuIniter.h"

#include "engine/App.h"

namespace sv::game {

void CharacterMenuIniter::Start() {
  canvas = GetComponent<Canvas>();
  injector = std::make_unique<Injector>();
  saveManager_ = std::make_unique<SaveManager>(app());
  skinDataBase_ = std::make_unique<SkinDataBase>(app());
  injector->Add(injector.get());
  // The canvas and the window manager are added only when present.
  if (canvas) injector->Add(canvas);
  WindowsManager* wm = windowsManager.Get();
  if (wm) injector->Add(wm);
  injector->Add(skinDataBase_.get());
  injector->Add(saveManager_.get());
  if (!wm) {
    app().log().Error(
        "CharacterMenuIniter has no windowsManager set in the scene; the character window cannot open");
    return;
  }
  injector->Inject(wm);
  wm->Open(WindowType::CreateCharacter);
}

}  // namespace sv::game
