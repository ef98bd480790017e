// The photo camera: up to four photos per mission, each rendered from the lens on the holder's machine,
// shown on the camera's screen and sent to the others as JPEG bytes, so every member holds the same
// photos. A photo is ghosted when the visible ghost is near and roughly in front of the lens; a ghosted
// photo taken with the journal's camera settings matching the kind kills the ghost.
//
// The photos belong to the device, not to the scene: the gallery reads them after the mission.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/App.h"
#include "engine/camera/Camera.h"
#include "engine/image/Texture.h"
#include "engine/ui/UI.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

class GameDataCollector;
class GhostSync;
class WindowsManager;

class PhotoCamera : public ToolItem {
  SV_COMPONENT(PhotoCamera, ToolItem)
  SV_INJECTABLE(PhotoCamera, ToolItem)

 public:
  static constexpr ToolKind kKind = ToolKind::PhotoCamera;
  ToolKind kind() const override { return kKind; }
  static void InjectFields(InjectAttribute<PhotoCamera>& a);

  static constexpr int kMaxPhotos = 4;
  static constexpr int kWidth = 800;
  static constexpr int kHeight = 600;
  static constexpr float kGhostedDistance = 7;  // units from the lens to the aim point, exclusive
  static constexpr float kAimHeight = 1;        // the aim point above the ghost's feet
  // Between unit vectors: a chord shorter than 1 is an angle under 60 degrees.
  static constexpr float kGhostedChord = 1;

  struct GhostPhoto {
    bool ghosted = false;
    std::shared_ptr<Texture> texture;
  };
  // This device's photos, kept across scenes.
  static std::vector<GhostPhoto>& photos(App& app);
  std::vector<GhostPhoto>& photos() { return photos(app()); }

  WindowsManager* windowsManager = nullptr;
  GameDataCollector* gameDataCollector = nullptr;
  GhostSync* ghostSync = nullptr;
  bool mustBeConfigurator = true;
  Ref<Image> resultView;
  Ref<Text> counter;
  Ref<Camera> camera;
  Ref<GameObject> targetCamPos;
  Ref<GameObject> flash;  // lit for a moment on every member when a photo is taken; optional
  static constexpr double kFlashSeconds = 0.15;

  std::string objectName() const override {
    return ToolItem::isLocked() ? "Photocamera locked" : "Photocamera";
  }
  void Use() override;
  void OnTaken() override;
  void ClearCamera();
  void UseAtPosition(Vector3 position, Quaternion rotation);
  // The ghosted rule, from the lens's placement and the ghost's feet.
  static bool IsGhosted(Vector3 lens, Quaternion lensRotation, Vector3 ghostFeet, bool ghostVisible);
  // Where this member's own photos are saved as JPEG files (photoN.jpg); empty: the device's folder.
  std::filesystem::path saveFolder;
  // The folder every camera of the device saves to when its own is empty (the headless runner sets one,
  // so that each member's photos can be looked at); empty: photos are not saved.
  static void SetDeviceSaveFolder(App& app, std::filesystem::path folder);
  // The file this member's photo was saved to when a folder was set; empty when the last photo came from
  // another member.
  const std::filesystem::path& lastSavedFile() const { return lastSavedFile_; }

  void SyncSetPhoto(const net::Bytes& photoBytes, bool ghosted, const net::RpcInfo& info);
  // The tool's own state, then the mission's photos (each ghosted or not, as a JPEG): every member holds
  // the same album, so a member that missed some takes the writer's whole.
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;

 private:
  std::shared_ptr<Texture> Render(Vector3 position, Quaternion rotation);
  void Show(GhostPhoto photo);
  // Lights the flash after the picture is drawn, so that it is seen but does not change the photo.
  void StartFlash();
  Routine IFlash();
  RoutineHandle flashing_;
  std::filesystem::path lastSavedFile_;
  // Whose hand took the last photo, by actor number: its picture may still be on its way when that hand
  // lets go (a hunter killed in the moment of the shot drops the camera before the picture arrives).
  int32_t lastPhotographer_ = 0;
};

}  // namespace sv::game
