/*
 * Loads a folder's entries once per Init and shows them in pairs, empty slots included. Each page
 * turn changes currentPage, redraws, then raises isClicked, whose first listener is CheckButtons.
 * Hiding the next button on the last page is split: CheckButtons covers odd counts and an empty
 * list, while Init and NextPage cover even ones.
 */
#include "game/loot/ObjectsInfoGenerator.h"

#include "engine/App.h"

namespace sv::game {

namespace {
void SetActive(Ref<Button>& b, bool on) {
  if (Button* button = b.Get()) button->gameObject().SetActive(on);
}
void Fill(Ref<Text>& name, Ref<Text>& description, Ref<Image>& icon, const ObjectsInfo* info) {
  if (Text* t = name.Get()) t->text = info ? info->objectName : "";
  if (Text* t = description.Get()) t->text = info ? info->objectDescription : "";
  if (Image* i = icon.Get()) {
    // Hidden rather than left showing the previous page's picture beside another entry's name.
    i->picture = info ? info->objectIcon.shared() : nullptr;
    i->gameObject().SetActive(i->picture != nullptr);
  }
}
}  // namespace

void ObjectsInfoGenerator::Reflect(Reflector& r) {
  r.Field("objectsPath", objectsPath);
  r.Field("lastPageButton", lastPageButton);
  r.Field("nextPageButton", nextPageButton);
  r.Field("firstObjectName", firstObjectName);
  r.Field("firstObjectDescription", firstObjectDescription);
  r.Field("secondObjectName", secondObjectName);
  r.Field("secondObjectDescription", secondObjectDescription);
  r.Field("firstObjectIcon", firstObjectIcon);
  r.Field("secondObjectIcon", secondObjectIcon);
}

void ObjectsInfoGenerator::Init() {
  SetActive(lastPageButton, false);
  objectsInfoList = app().resources().LoadAll<ObjectsInfo>(std::string(kInfoRoot) + objectsPath + "/");
  if (objectsInfoList.empty())
    app().log().Warning(std::string("ObjectsInfoGenerator: no entries under ") + kInfoRoot + objectsPath);
  // Two entries fill page 0, but CheckButtons compares 0 with 2 / 2 = 1 and leaves the button
  // shown.
  if (objectsInfoList.size() == 2) SetActive(nextPageButton, false);
  currentPage = 0;
  ShowPage();
  CheckButtons();
  // Init runs once per journal window, but guard anyway: a second run must not double the handlers.
  if (initialized_) return;
  initialized_ = true;
  isClicked.AddListener([this] { CheckButtons(); });
  // The button handlers reach this object through a Ref and do nothing once it yields null;
  // isClicked is a member, so its listener can capture this.
  Ref<ObjectsInfoGenerator> self(this);
  if (Button* b = lastPageButton.Get())
    b->onClick.AddListener([self] {
      if (auto* g = self.Get()) g->LastPage();
    });
  if (Button* b = nextPageButton.Get())
    b->onClick.AddListener([self] {
      if (auto* g = self.Get()) g->NextPage();
    });
}

void ObjectsInfoGenerator::ShowPage() {
  auto entry = [&](size_t i) { return i < objectsInfoList.size() ? objectsInfoList[i].get() : nullptr; };
  size_t first = static_cast<size_t>(currentPage) * 2;
  Fill(firstObjectName, firstObjectDescription, firstObjectIcon, entry(first));
  Fill(secondObjectName, secondObjectDescription, secondObjectIcon, entry(first + 1));
}

void ObjectsInfoGenerator::CheckButtons() {
  if (currentPage == 0) SetActive(lastPageButton, false);
  // Integer division: 3 entries give 1, so page 1, holding entry 2 alone, is the last.
  if (objectsInfoList.empty() || currentPage >= static_cast<int>(objectsInfoList.size() / 2))
    SetActive(nextPageButton, false);
}

void ObjectsInfoGenerator::NextPage() {
  ++currentPage;
  SetActive(lastPageButton, true);
  ShowPage();
  isClicked.Invoke();
  // A full last page passes the CheckButtons test: with 4 entries, page 1 is below 4 / 2 = 2, but
  // 1 * 2 + 2 = 4 matches here.
  if (objectsInfoList.size() == static_cast<size_t>(currentPage) * 2 + 2) SetActive(nextPageButton, false);
}

void ObjectsInfoGenerator::LastPage() {
  // The button is hidden on page 0; a call from code there must not turn to page -1.
  if (currentPage == 0) return;
  --currentPage;
  // Turning back always leaves a later page; CheckButtons, run by isClicked, hides the other
  // button on reaching page 0.
  SetActive(nextPageButton, true);
  ShowPage();
  isClicked.Invoke();
}

}  // namespace sv::game
