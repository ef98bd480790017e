/*
 * Keeps the skin templates in one list and translates between a skin and its index there.
 * LoadSkins has to run first, since with an empty list the lookups give null and -1.
 */
#include "game/persistence/SkinDataBase.h"

#include <algorithm>

#include "engine/App.h"

namespace sv::game {

Transform& SkinData::head() const {
  if (GameObject* h = _skinHead.Get()) return h->transform();
  return transform();
}

void SkinDataBase::LoadSkins() {
  auto loaded = app_.resources().LoadAll<Template>(folder);
  std::stable_sort(loaded.begin(), loaded.end(), [](auto& a, auto& b) { return a->name() < b->name(); });
  skins = std::move(loaded);
}

std::shared_ptr<const Template> SkinDataBase::GetSkinByID(int id) const {
  // With 3 skins, ids 0 to 2 pass, while 3 and -1 are logged and give null.
  if (id < 0 || static_cast<size_t>(id) >= skins.size()) {
    app_.log().Error("Skin id " + std::to_string(id) + " is not in the skin list of " +
                     std::to_string(skins.size()) +
                     " skins (is LoadSkins called, and is every device on the same content?)");
    return nullptr;
  }
  return skins[static_cast<size_t>(id)];
}

int SkinDataBase::GetSkinIDBySkin(const Template* skin) const {
  // Compares addresses, not names.
  for (size_t i = 0; i < skins.size(); ++i)
    if (skins[i].get() == skin) return static_cast<int>(i);
  return -1;
}

}  // namespace sv::game
