// A catalogue page of the journal: two entries at a time from one "GameInfo/" folder, with buttons to
// turn the pages. Page p shows entries 2p and 2p + 1; a missing entry leaves its labels empty.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/ui/UI.h"
#include "game/loot/ObjectsInfo.h"

namespace sv::game {

class ObjectsInfoGenerator : public Component {
  SV_COMPONENT(ObjectsInfoGenerator, Component)
 public:
  static constexpr const char* kInfoRoot = "GameInfo/";

  std::string objectsPath;  // the folder under "GameInfo/"
  Ref<Button> lastPageButton, nextPageButton;
  Ref<Text> firstObjectName, firstObjectDescription, secondObjectName, secondObjectDescription;
  Ref<Image> firstObjectIcon, secondObjectIcon;  // optional; hidden for an entry without an icon
  int currentPage = 0;
  Event<> isClicked;  // raised after each page turn
  std::vector<std::shared_ptr<const ObjectsInfo>> objectsInfoList;

  void Reflect(Reflector& r) override;
  // Called by the journal when it is shown.
  void Init();
  void NextPage();
  void LastPage();

 private:
  void ShowPage();
  void CheckButtons();
  bool initialized_ = false;
};

}  // namespace sv::game
