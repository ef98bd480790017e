// The character window, the only window of the character menu: every skin stands in a small room, the
// player steps through them while the camera rig glides from one to the next, types a nickname and saves.
#pragma once

#include <any>
#include <string>
#include <vector>

#include "engine/Routine.h"
#include "engine/ui/UI.h"
#include "game/persistence/SaveManager.h"
#include "game/persistence/SkinDataBase.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class CharacterSelection : public Window {
  SV_COMPONENT(CharacterSelection, Window)
  SV_INJECTABLE(CharacterSelection, Window)

 public:
  static void InjectFields(InjectAttribute<CharacterSelection>& a) {
    a.Field(&CharacterSelection::saveManager, Access::Public);
    a.Field(&CharacterSelection::skinDataBase, Access::Public);
  }
  // Distance between two skins along the world's right axis.
  static constexpr float characterSpacing = 1.5f;
  static constexpr const char* kNameNeeded = "Type your name first, then press Start";

  SaveManager* saveManager = nullptr;
  SkinDataBase* skinDataBase = nullptr;
  Ref<Button> rigth, left;
  Ref<Button> _SaveChoose;
  Asset<Template> roomTemplate;
  Ref<InputField> inputField;
  Ref<Text> nameMessage;      // the window's title line, which asks for a name when Start has none
  Ref<GameObject> operator_;  // the camera rig, tagged "Operator" in the room
  int indexCharacter = 0;
  std::vector<Ref<GameObject>> characters;  // one per skin, in skin-id order
  std::string playerName;

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void Right();
  void Left();
  void SaveChoose();
  void OnDestroy() override;

 private:
  Routine IGlide(Ref<GameObject> target);
  void BeginGlide();
  void SetActive(Ref<Button>& button, bool active);
  RoutineHandle glide_;
  Ref<GameObject> room_;
};

}  // namespace sv::game
