/*
 * Turns the camera's photo list into a set of frames when the window opens and passes one ghost
 * photo on to the save manager when it closes. Show copies the list and Close works from that
 * copy, so Close depends on Show having run. Close asks the window manager for the results first
 * and closes this window last.
 */
#include "game/journal/Gallery.h"

#include "engine/audio/AudioSource.h"
#include "game/ghost/GhostSync.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

void PhotoFrame::Init(std::shared_ptr<const Texture> photoTexture) {
  // Worked out first because the move below empties the pointer, and both the image and the label
  // still need the answer.
  bool shown = photoTexture != nullptr;
  if (Image* i = photo.Get()) {
    if (shown) i->picture = std::move(photoTexture);
    i->gameObject().SetActive(shown);
  }
  if (GameObject* label = emptyLabel.Get()) label->SetActive(!shown);
}

void SilenceTheLocation(App& app) {
  for (AudioSource* s : app.FindObjectsOfType<AudioSource>()) {
    // Sounds below 0.5 count as flat and play on; one at exactly 0.5 is silenced.
    if (s->spatialBlend < 0.5f) continue;
    s->Stop();
    s->mute = true;  // a routine that plays on (the EMF reader's beeps) is not heard either
  }
}

bool PhotoFrame::empty() const {
  Image* i = photo.Get();
  return !i || !i->picture;
}

void Gallery::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("photoField", photoField);
  r.Field("photosCountField", photosCountField);
  r.Field("photoFrameTemplate", photoFrameTemplate);
  r.Field("maxPhotosCount", maxPhotosCount);
}

void Gallery::Show(const std::any& data) {
  Window::Show(data);
  SilenceTheLocation(app());
  photos = PhotoCamera::photos(app());
  if (Text* t = photosCountField.Get())
    t->text = std::to_string(photos.size()) + "/" + std::to_string(maxPhotosCount);
  GameObject* parent = photoField.Get();
  if (!photoFrameTemplate || !parent) {
    app().log().Error("Gallery: the photo frame template or its field is not set");
    return;
  }
  for (int32_t i = 0; i < maxPhotosCount; ++i) {
    GameObject* copy = app().Instantiate(*photoFrameTemplate, parent);
    PhotoFrame* frame = copy ? copy->GetComponent<PhotoFrame>() : nullptr;
    if (!frame) {
      app().log().Error("Gallery: the photo frame template has no PhotoFrame");
      if (copy) app().Destroy(*copy);
      return;
    }
    // With two photos and a maximum of four, frames 0 and 1 get a texture, while frames 2 and 3
    // get null and show the label.
    frame->Init(static_cast<size_t>(i) < photos.size() ? photos[static_cast<size_t>(i)].texture : nullptr);
    frames.push_back(frame);
  }
}

void Gallery::Close() {
  const GhostSync* sync = gameDataCollector ? gameDataCollector->ghostSync : nullptr;
  for (const PhotoCamera::GhostPhoto& p : photos) {
    if (!p.ghosted) continue;
    if (saveManager && sync && sync->currentProfile && p.texture)
      saveManager->SetGhostPhoto(sync->currentProfile->name, p.texture.get());
    else
      app().log().Warning("Gallery: a ghost photo was taken but there is no mission kind to keep it under");
    // Sits outside the if, so the search ends at the first ghosted photo even when it could not be
    // stored.
    break;
  }
  if (windowsManager)
    windowsManager->Open(WindowType::MissionResults);
  else
    app().log().Error("Gallery: no window manager to open the results");
  Window::Close();
}

}  // namespace sv::game
