/*
 * Builds the page of ghost cards by copying a card template under one parent object and filling in
 * each copy. Open shows the page and then runs Init, which drops the cards of an earlier call,
 * reloads the kinds and the player's progress, and makes the cards again. The cards are objects of
 * the scene; the list holds plain pointers to them, so it has to be cleared whenever they are
 * destroyed.
 */
#include "game/journal/GhostPhotosGenerator.h"

#include <algorithm>

#include "engine/App.h"

namespace sv::game {

void GhostPhoto::Reflect(Reflector& r) {
  r.Field("ghostPhoto", ghostPhoto);
  r.Field("nameText", nameText);
  r.Field("difficultyText", difficultyText);
}

void GhostPhoto::InitTexts(const std::string& name, const std::string& difficulty) {
  if (Text* t = nameText.Get()) t->text = name;
  if (Text* t = difficultyText.Get()) t->text = difficulty;
}

void GhostPhoto::SetPhoto(std::shared_ptr<const Resource> photo) {
  if (Image* i = ghostPhoto.Get()) i->picture = std::move(photo);
}

void GhostPhoto::SetShadowed() {
  if (Image* i = ghostPhoto.Get()) i->color = kShadow;
}

void GhostPhotosGenerator::Reflect(Reflector& r) {
  r.Field("cardTemplate", cardTemplate);
  r.Field("photosField", photosField);
  r.Field("easyGhostPhoto", easyGhostPhoto);
  r.Field("normalGhostPhoto", normalGhostPhoto);
  r.Field("hardGhostPhoto", hardGhostPhoto);
  r.Field("professionalGhostPhoto", professionalGhostPhoto);
  r.Method("Open", &GhostPhotosGenerator::Open);
  r.Method("CloseView", &GhostPhotosGenerator::CloseView);
}

std::shared_ptr<const Texture> GhostPhotosGenerator::Placeholder(Difficulty d) const {
  switch (d) {
    case Difficulty::Easy:
      return easyGhostPhoto.shared();
    case Difficulty::Normal:
      return normalGhostPhoto.shared();
    case Difficulty::Hard:
      return hardGhostPhoto.shared();
    case Difficulty::Professional:
      return professionalGhostPhoto.shared();
  }
  // Reached by a value outside the four levels; the caller takes null as no placeholder and leaves
  // the card's picture alone.
  return nullptr;
}

void GhostPhotosGenerator::Open() {
  gameObject().SetActive(true);
  Init();
}

void GhostPhotosGenerator::CloseView() {
  gameObject().SetActive(false);
}

void GhostPhotosGenerator::Init() {
  GameObject* parent = photosField.Get();
  if (!cardTemplate || !parent) {
    app().log().Error("GhostPhotosGenerator: the card template or its field is not set");
    return;
  }
  SaveManager* save = saveManager;
  if (!save) {
    // The save manager keeps no state of its own, so a private one reads exactly what an injected would.
    if (!ownSave_) ownSave_ = std::make_unique<SaveManager>(app());
    save = ownSave_.get();
  }
  // The old objects go first, while the list still points to them; clearing it first would leave
  // the old cards on the page.
  for (GhostPhoto* c : cards) app().Destroy(c->gameObject());
  cards.clear();
  save->LoadGhosts();
  ghostProfiles = LoadGhostProfiles(app());
  // A stable sort keeps kinds of equal difficulty in the order LoadGhostProfiles gave them.
  std::stable_sort(ghostProfiles.begin(), ghostProfiles.end(),
                   [](const auto& a, const auto& b) { return a->difficulty < b->difficulty; });
  Difficulty unlocked = save->GetUnlockedDifficulty();
  auto makeCard = [&]() -> GhostPhoto* {
    GameObject* copy = app().Instantiate(*cardTemplate, parent);
    GhostPhoto* card = copy ? copy->GetComponent<GhostPhoto>() : nullptr;
    if (!card) {
      app().log().Error("GhostPhotosGenerator: the card template has no GhostPhoto");
      if (copy) app().Destroy(*copy);
      return nullptr;
    }
    cards.push_back(card);
    return card;
  };
  for (const auto& profile : ghostProfiles) {
    GhostPhoto* card = makeCard();
    // All cards come from the same template, so one failure ends the build, and the closing card
    // is not made either.
    if (!card) return;
    const char* difficulty = EnumName(profile->difficulty);
    card->InitTexts(profile->name, difficulty ? difficulty : "");
    std::shared_ptr<Texture> kept;
    // With Normal unlocked and no kept photos, Easy and Normal kinds show a clear picture and a
    // Hard kind gets its figure in shadow.
    if (save->TryGetGhostPhoto(profile->name, kept)) {
      card->SetPhoto(std::move(kept));
    } else if (unlocked >= profile->difficulty) {
      if (auto own = profile->picture.shared())
        card->SetPhoto(own);
      else if (auto placeholder = Placeholder(profile->difficulty))
        card->SetPhoto(placeholder);
    } else if (auto own = profile->picture.shared()) {
      card->SetPhoto(own);
      card->SetShadowed();
    }
  }
  if (GhostPhoto* last = makeCard()) last->InitTexts(kComingSoon, kComingSoon);
}

}  // namespace sv::game
