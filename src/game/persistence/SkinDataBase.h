// Player skins: the templates of the folder "Skins/" in one sorted list, so that a skin id (an index
// into that list) names the same skin on every device; and SkinData, the component on each skin
// template's root that says where its head is and which voice it speaks with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"

namespace sv {
class App;
}

namespace sv::game {

class SkinData : public Component {
  SV_COMPONENT(SkinData, Component)
 public:
  Ref<GameObject> _skinHead;  // the head; avatars hang the voice of spoken phrases here
  std::string _sex;           // the voice label; names the folder of phrase sounds

  void Reflect(Reflector& r) override {
    r.Field("_skinHead", _skinHead);
    r.Field("_sex", _sex);
  }
  // The head's transform, or the skin's own when the head is not set.
  Transform& head() const;
  const std::string& sex() const { return _sex; }
};

class SkinDataBase {
 public:
  static constexpr const char* folder = "Skins/";

  explicit SkinDataBase(App& app) : app_(app) {}

  std::vector<std::shared_ptr<const Template>> skins;

  // Fills `skins` with every template of "Skins/", sorted by template name (bytes compared, the same on
  // every device); equal names keep their load order.
  void LoadSkins();
  const std::vector<std::shared_ptr<const Template>>& GetSkins() const { return skins; }
  // The template at `id`. An id outside the list is the caller's error: null and an error in the log,
  // because ids also arrive from other members.
  std::shared_ptr<const Template> GetSkinByID(int id) const;
  // The index of `skin` in the list, or -1.
  int GetSkinIDBySkin(const Template* skin) const;

 private:
  App& app_;
};

}  // namespace sv::game
