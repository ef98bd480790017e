// The gallery that follows every mission: up to four of the mission's photos, the count, and on closing
// the first photo that caught the ghost kept as the player's photo of the mission's kind, before the
// results open. It reads the camera's list when it opens and leaves the list as it is.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <vector>

#include "engine/App.h"
#include "engine/Resources.h"
#include "engine/image/Texture.h"
#include "engine/ui/UI.h"
#include "game/composition/Window.h"
#include "game/composition/WindowsManager.h"
#include "game/journal/GameDataCollector.h"
#include "game/persistence/SaveManager.h"

namespace sv::game {

// One photo of the mission as the gallery sees it.
struct MissionPhoto {
  std::shared_ptr<const Texture> photo;
  bool ghosted = false;  // the visible ghost was in the shot
};

// Where the gallery reads the mission's photos: the photo camera installs `photos` on the device when
// it is made. Without it there are no photos.
struct MissionPhotoSource : AppService {
  explicit MissionPhotoSource(App&) {}
  std::function<std::vector<MissionPhoto>()> photos;
};

// One frame of the gallery.
class PhotoFrame : public Component {
  SV_COMPONENT(PhotoFrame, Component)
 public:
  Ref<Image> photo;
  void Reflect(Reflector& r) override { r.Field("photo", photo); }
  // Shows the picture when there is one; an empty frame keeps the template's look.
  void Init(std::shared_ptr<const Texture> photoTexture);
  bool empty() const;
};

class Gallery : public Window {
  SV_COMPONENT(Gallery, Window)
  SV_INJECTABLE(Gallery, Window)
 public:
  static void InjectFields(InjectAttribute<Gallery>& a) {
    a.Field(&Gallery::saveManager, Access::Public);
    a.Field(&Gallery::gameDataCollector, Access::Public);
  }

  SaveManager* saveManager = nullptr;
  GameDataCollector* gameDataCollector = nullptr;
  Ref<GameObject> photoField;
  Ref<Text> photosCountField;
  Asset<Template> photoFrameTemplate;
  int32_t maxPhotosCount = 4;
  std::vector<MissionPhoto> photos;
  std::vector<PhotoFrame*> frames;  // in order, maxPhotosCount of them

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void Close() override;
};

}  // namespace sv::game
