/*
 * Takes photos, keeps them in an album and shares them with the team. On the photographer's device
 * UseAtPosition renders the picture, judges whether the ghost is in it, shows it, sends it as a
 * JPEG and may save it or kill the ghost. The others play only shutter and flash at that point and
 * get the picture through SyncSetPhoto. WriteState and ReadState carry the whole album as part of
 * the tool's state. Local, received and restored photos all enter the album through Show.
 */
#include "game/tools/PhotoCamera.h"

#include <fstream>

#include "engine/render/Renderer.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameEvents.h"
#include "game/ghost/GameDataCollector.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/ghost/GhostView.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/WindowsManager.h"
#include "game/tools/PhotoJpeg.h"
#include "game/tools/ToolParts.h"

namespace sv::game {

namespace {
// The device's album, and whether it has told that its renderer cannot draw photos.
struct PhotoAlbum : AppService {
  explicit PhotoAlbum(App&) {}
  std::vector<PhotoCamera::GhostPhoto> photos;
  bool blankReported = false;
  std::filesystem::path saveFolder;
};
}  // namespace

// The album belongs to the app, not to the component: all cameras on a device share it, and it
// outlives each of them.
std::vector<PhotoCamera::GhostPhoto>& PhotoCamera::photos(App& app) {
  return app.Service<PhotoAlbum>().photos;
}

void PhotoCamera::SetDeviceSaveFolder(App& app, std::filesystem::path folder) {
  app.Service<PhotoAlbum>().saveFolder = std::move(folder);
}

void PhotoCamera::InjectFields(InjectAttribute<PhotoCamera>& a) {
  a.Field(&PhotoCamera::windowsManager, Access::Public);
  a.Field(&PhotoCamera::gameDataCollector, Access::Public);
  a.Field(&PhotoCamera::ghostSync, Access::Public);
}

void PhotoCamera::Awake() {
  ToolItem::Awake();
  HasPart(*this, static_cast<bool>(resultView), "resultView");
  HasPart(*this, static_cast<bool>(counter), "counter");
  HasPart(*this, static_cast<bool>(camera), "camera");
  HasPart(*this, static_cast<bool>(targetCamPos), "targetCamPos");
  // Empties the shared album, so a camera that wakes also discards photos taken with another one.
  ClearCamera();
  if (camera) camera->gameObject().SetActive(false);
  if (audioSource) {
    // A silent first shutter loads the clip, so the first real photo is not late.
    audioSource->volume = 0;
    if (AudioManager* audio = AudioManager::instance(app()))
      audio->PlaySound(Sound::CameraSound, *audioSource);
  }
}

void PhotoCamera::ClearCamera() {
  photos().clear();
  if (counter) counter->text = "0/" + std::to_string(kMaxPhotos);
  if (resultView) resultView->picture.reset();
}

void PhotoCamera::OnTaken() {
  if (mustBeConfigurator && windowsManager) windowsManager->Open(WindowType::CameraConfig);
}

void PhotoCamera::Use() {
  // Without a lens marker the photo is taken from the tool's own position.
  Transform& lens = targetCamPos ? targetCamPos->transform() : transform();
  UseAtPosition(lens.position(), lens.rotation());
}

// Measures the angle as the length between two unit vectors, one along the lens and one towards a
// point kAimHeight above the ghost's feet. That length is 2 * sin(angle / 2): 0 when aimed
// straight at the point, about 0.52 at 30 degrees off. A zero distance is refused because the
// division below needs a direction.
bool PhotoCamera::IsGhosted(Vector3 lens, Quaternion lensRotation, Vector3 ghostFeet, bool ghostVisible) {
  Vector3 aim = ghostFeet + Vector3(0, kAimHeight, 0);
  Vector3 toAim = aim - lens;
  float distance = toAim.Magnitude();
  if (!ghostVisible || distance >= kGhostedDistance || distance <= 0) return false;
  Vector3 forward = (lensRotation * Vector3(0, 0, 1)).Normalized();
  return (forward - toAim * (1.0f / distance)).Magnitude() < kGhostedChord;
}

std::shared_ptr<Texture> PhotoCamera::Render(Vector3 position, Quaternion rotation) {
  auto picture = std::make_shared<Texture>(kWidth, kHeight);
  bool drawn = false;
  if (Camera* cam = camera.Get()) {
    cam->targetWidth = kWidth;
    cam->targetHeight = kHeight;
    cam->transform().SetPosition(position);
    cam->transform().SetRotation(rotation);
    // The camera object is active only while it draws. Its new position stays afterwards, and
    // UseAtPosition reads it for the ghost test.
    cam->gameObject().SetActive(true);
    drawn = Renderer::Of(app()).RenderCameraToImage(*cam, *picture);
    cam->gameObject().SetActive(false);
  }
  // Also reached without a camera. An opaque black picture stands in, so that showing, encoding
  // and sending still have something to work on; the error is logged once per device, not per
  // photo.
  if (!drawn) {
    picture->Fill(Color32{0, 0, 0, 255});
    picture->Apply();
    PhotoAlbum& album = app().Service<PhotoAlbum>();
    if (!album.blankReported) {
      album.blankReported = true;
      app().log().Error("PhotoCamera: this device's renderer cannot draw photos; they stay blank");
    }
  }
  return picture;
}

void PhotoCamera::Show(GhostPhoto photo) {
  // Must come before the push below, which moves the photo away and leaves its texture empty.
  if (resultView) resultView->picture = photo.texture;
  photos().push_back(std::move(photo));
  if (counter) counter->text = std::to_string(photos().size()) + "/" + std::to_string(kMaxPhotos);
  app().events().Raise(PhotoTaken{*this, photos().size()});
}

void PhotoCamera::StartFlash() {
  if (!flash) return;
  // An earlier flash still waiting would otherwise switch the new one off too soon.
  StopRoutine(flashing_);
  flashing_ = StartRoutine(IFlash());
}

Routine PhotoCamera::IFlash() {
  if (flash) flash->SetActive(true);
  co_await WaitForSeconds(kFlashSeconds);
  if (flash) flash->SetActive(false);
}

void PhotoCamera::UseAtPosition(Vector3 position, Quaternion rotation) {
  // A full album refuses the shot entirely, without sound or flash.
  if (static_cast<int>(photos().size()) >= kMaxPhotos) return;
  if (audioSource) {
    audioSource->volume = 1;
    if (AudioManager* audio = AudioManager::instance(app()))
      audio->PlaySound(Sound::CameraSound, *audioSource);
  }
  PlayerBehaviour* player = holder();
  // Remembered on every member that runs this, so SyncSetPhoto can accept a picture that arrives
  // after the camera has left the hand.
  if (player) lastPhotographer_ = player->ownerActor();
  // On other devices the shot ends here; their picture comes from the holder's device.
  if (!player || !player->isLocal()) {
    StartFlash();
    return;
  }
  lastSavedFile_.clear();

  std::shared_ptr<Texture> picture = Render(position, rotation);
  bool visible = ghostPresenter && ghostPresenter->ghostView && ghostPresenter->ghostView->visibility();
  Vector3 lens = camera ? camera->transform().position() : position;
  bool ghosted = ghostPresenter && IsGhosted(lens, rotation, ghostPresenter->position(), visible);
  Show({ghosted, picture});
  StartFlash();

  std::vector<uint8_t> bytes;
  // Tries lower qualities until the picture fits a message. If none fits, `bytes` holds the
  // version at 25, which is not sent but can still be saved.
  for (int quality : {kDefaultJpegQuality, 50, 25}) {
    bytes = EncodeJpeg(*picture, quality);
    if (bytes.size() <= kMaxPhotoBytes) break;
  }
  if (bytes.empty() || bytes.size() > kMaxPhotoBytes)
    app().log().Error("PhotoCamera: the photo could not be encoded small enough to send; the others miss it");
  else if (networkView)
    networkView->RPC("SyncSetPhoto", net::RemoteTarget::Others, bytes, ghosted);
  // A folder set on this camera wins over the device's; with neither, nothing is written.
  const std::filesystem::path& folder =
      saveFolder.empty() ? app().Service<PhotoAlbum>().saveFolder : saveFolder;
  if (!folder.empty() && !bytes.empty()) {
    // Show has already added the photo, so the first is photo1.jpg. Numbers restart with the
    // album, and a later photo with the same number replaces the file.
    std::filesystem::path file = folder / ("photo" + std::to_string(photos().size()) + ".jpg");
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The stream also tests false when the file could not be opened, so the path is recorded only
    // after a write that succeeded.
    if (out) lastSavedFile_ = file;
  }

  // Only the photographer's device gets this far; a received photo never leads to KillGhost.
  if (ghosted && gameDataCollector && ghostSync && gameDataCollector->CanKillGhost()) ghostSync->KillGhost();
}

void PhotoCamera::SyncSetPhoto(const net::Bytes& photoBytes, bool ghosted, const net::RpcInfo& info) {
  PlayerBehaviour* player = holder();
  std::string from = "PhotoCamera: a photo from actor " + std::to_string(info.senderActor);
  // From the hand that holds the camera, or from the last to shoot while nobody has taken it up since.
  int32_t entitled = player ? player->ownerActor() : lastPhotographer_;
  // An entitled actor of 0 means that nobody holds the camera and no photographer is known. If
  // actor 2 shoots and drops it, the late photo still passes; once actor 3 has picked it up, only
  // photos from actor 3 do.
  if (entitled == 0 || entitled != info.senderActor) {
    app().log().Warning(from + ", who does not hold the camera, dropped");
    return;
  }
  if (static_cast<int>(photos().size()) >= kMaxPhotos) {
    app().log().Warning(from + " beyond the " + std::to_string(kMaxPhotos) + " of a mission, dropped");
    return;
  }
  auto picture = std::make_shared<Texture>();
  std::string error;
  if (!DecodeJpeg(photoBytes, kWidth, kHeight, *picture, &error)) {
    app().log().Warning(from + " dropped: " + error);
    return;
  }
  picture->Apply();
  // A received photo has no file on this device, so the path of an earlier own photo must not
  // linger.
  lastSavedFile_.clear();
  Show({ghosted, picture});
  StartFlash();
}

namespace {
// Each photo of the album within a quarter of the largest message, so that four of them and the rest of
// the mission's state travel in one.
constexpr size_t kMaxAlbumPhotoBytes = net::kMaxMessageBytes / 5;
}  // namespace

// The order is the format: the base state, a count byte, then a ghosted flag and a JPEG blob for
// each photo. ReadState must read it in the same order, and the count is capped just as the loop
// is.
void PhotoCamera::WriteState(net::Writer& w) const {
  ToolItem::WriteState(w);
  auto& album = photos(app());
  w.U8(static_cast<uint8_t>(std::min<size_t>(album.size(), kMaxPhotos)));
  for (size_t i = 0; i < album.size() && i < static_cast<size_t>(kMaxPhotos); ++i) {
    std::vector<uint8_t> bytes;
    if (album[i].texture)
      for (int quality : {kDefaultJpegQuality, 50, 25}) {
        bytes = EncodeJpeg(*album[i].texture, quality);
        if (bytes.size() <= kMaxAlbumPhotoBytes) break;
      }
    if (bytes.size() > kMaxAlbumPhotoBytes) bytes.clear();
    w.Bool(album[i].ghosted);
    w.Blob(bytes);
  }
}

void PhotoCamera::ReadState(net::Reader& r) {
  ToolItem::ReadState(r);
  size_t count = r.U8();
  if (count > static_cast<size_t>(kMaxPhotos)) r.Fail(std::to_string(count) + " photos");
  // Built apart from the live album, so a message that fails halfway leaves the photos already
  // held untouched.
  std::vector<GhostPhoto> album;
  for (size_t i = 0; i < count && r.ok(); ++i) {
    bool ghosted = r.Bool();
    auto bytes = r.Blob(kMaxAlbumPhotoBytes, "photo");
    auto picture = std::make_shared<Texture>();
    std::string error;
    if (r.ok() && !DecodeJpeg(bytes, kWidth, kHeight, *picture, &error))
      r.Fail("photo " + std::to_string(i) + ": " + error);
    if (!r.ok()) break;
    picture->Apply();
    album.push_back({ghosted, picture});
  }
  if (!r.ok()) return;
  photos().clear();
  // Show updates counter and picture and raises PhotoTaken for each restored photo, so listeners
  // see the album grow from 1 again.
  for (auto& p : album) Show(std::move(p));
  // An empty album never reaches Show, so the counter is reset here.
  if (album.empty() && counter) counter->text = "0/" + std::to_string(kMaxPhotos);
}

void PhotoCamera::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("mustBeConfigurator", mustBeConfigurator);
  r.Field("resultView", resultView);
  r.Field("counter", counter);
  r.Field("flash", flash);
  r.Field("camera", camera);
  r.Field("targetCamPos", targetCamPos);
}

void PhotoCamera::DeclareRpcs(net::RpcTable& table) {
  Super::DeclareRpcs(table);
  // Any member may send it as far as the team goes; the handler lets only the camera's holder through.
  table.Add("SyncSetPhoto", &PhotoCamera::SyncSetPhoto, net::Sender::Any);
}

}  // namespace sv::game
