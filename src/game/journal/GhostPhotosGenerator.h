// The ghost photo collection on the start screen: one card per ghost kind, easiest first, each with its
// name and difficulty and a picture: the player's kept photo of the kind; else, once the kind's
// difficulty is unlocked, the kind's own figure (the placeholder of its difficulty for a kind without
// one); else the kind's figure as a shadow, so that a locked kind is told apart from the others but not
// shown (the card template's own picture for a kind without one). A last card reads "coming soon".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/image/Texture.h"
#include "engine/ui/UI.h"
#include "game/core/GhostProfileList.h"
#include "game/core/Injector.h"
#include "game/persistence/SaveManager.h"

namespace sv::game {

// One card of the collection (not the camera's photo record).
class GhostPhoto : public Component {
  SV_COMPONENT(GhostPhoto, Component)
 public:
  Ref<Image> ghostPhoto;
  Ref<Text> nameText, difficultyText;
  void Reflect(Reflector& r) override;
  void InitTexts(const std::string& name, const std::string& difficulty);
  void SetPhoto(std::shared_ptr<const Resource> photo);
  // A locked kind's figure: drawn in one dark tone.
  void SetShadowed();
  static constexpr Color kShadow{0.16F, 0.16F, 0.2F, 1};
};

class GhostPhotosGenerator : public Component, public Injectable {
  SV_COMPONENT(GhostPhotosGenerator, Component)
  SV_INJECTABLE(GhostPhotosGenerator, Injectable)
 public:
  static void InjectFields(InjectAttribute<GhostPhotosGenerator>& a) {
    a.Field(&GhostPhotosGenerator::saveManager, Access::Public);
  }
  static constexpr const char* kComingSoon = "coming soon";

  SaveManager* saveManager = nullptr;  // injected; without one the page reads the device's store itself
  Asset<Template> cardTemplate;
  Ref<GameObject> photosField;
  Asset<Texture> easyGhostPhoto, normalGhostPhoto, hardGhostPhoto, professionalGhostPhoto;
  GhostProfileList ghostProfiles;
  std::vector<GhostPhoto*> cards;  // in the order shown, the "coming soon" card last

  void Reflect(Reflector& r) override;
  // Builds the collection; a second call rebuilds it (the page is shown again after a mission).
  void Init();
  // Data-callable: shows the page and builds it.
  void Open();
  void CloseView();

 private:
  std::shared_ptr<const Texture> Placeholder(Difficulty d) const;
  std::unique_ptr<SaveManager> ownSave_;
};

}  // namespace sv::game
