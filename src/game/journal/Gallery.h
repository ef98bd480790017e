// The gallery that follows every mission: up to four of the mission's photos (a frame without one says
// "No photo"), the count, and on closing the first photo that caught the ghost kept as the player's photo
// of the mission's kind, before the results open. It reads the camera's list when it opens and leaves the
// list as it is. Its opening is the mission's end: the location's sounds (an engine, a tool left beeping)
// fall silent for it and the results.
#pragma once

#include <any>
#include <memory>
#include <vector>

#include "engine/App.h"
#include "engine/Resources.h"
#include "engine/image/Texture.h"
#include "engine/ui/UI.h"
#include "game/ghost/GameDataCollector.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"
#include "game/tools/PhotoCamera.h"

namespace sv::game {

// One frame of the gallery.
class PhotoFrame : public Component {
  SV_COMPONENT(PhotoFrame, Component)
 public:
  Ref<Image> photo;
  Ref<GameObject> emptyLabel;  // shown while the frame holds no photo
  void Reflect(Reflector& r) override {
    r.Field("photo", photo);
    r.Field("emptyLabel", emptyLabel);
  }
  // Shows the picture when there is one, else the empty frame with its label.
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
  std::vector<PhotoCamera::GhostPhoto> photos;  // the camera's list as it was at opening
  std::vector<PhotoFrame*> frames;              // in order, maxPhotosCount of them

  void Reflect(Reflector& r) override;
  void Show(const std::any& data) override;
  void Close() override;
};

// Stops and mutes every sound source in the world (3D ones: the truck's engine, tools, the ghost), for the
// windows after a mission; the windows' own and the music, which are flat, go on.
void SilenceTheLocation(App& app);

}  // namespace sv::game
