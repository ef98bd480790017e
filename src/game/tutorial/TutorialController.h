// The tutorial's mission: in place of the location set-up it wires the scene through its own injector,
// spawns the one player, locks every tool but the EMF reader, sets the ghost up, and once the welcome
// window is closed plays the twenty-stage script that tells the player what to do next, points at the
// control to use and waits for the player to do it.
//
// The script advances in two ways: a stage waits for its step, which a watcher routine, a button
// handler, the journal walk-through or a cinematic finishes with CompleteStep<T>; or it waits some
// seconds of real time and the queue machine moves on by itself. A completion for a step that is not
// current is ignored, so handlers may stay hooked after their stage.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/persistence/SaveManager.h"
#include "game/scene/WindowsManager.h"
#include "game/tutorial/TutorialQueue.h"

namespace sv::game {

class Door;
class EMFReader;
class GameDataCollector;
class Ghost;
class HidingCinematic;
class Inventory;
class LeaveGame;
class LightManager;
class Note;
class PhotoCamera;
class PhraseContainer;
class PlayerBehaviour;
class PlayerUI;
class PlayerUIController;
class RoomManager;
class SystemInteractive;
class TakePictureCinematic;
class ToolItem;
class TutorialCursor;

class TutorialController : public Component {
  SV_COMPONENT(TutorialController, Component)

 public:
  static constexpr double kCursorDelay = 1;      // seconds before the cursor moves, for most targets
  static constexpr double kUseCursorDelay = 3;   // the first pointer at the use button waits longer
  static constexpr double kAfterPhrase = 0.75;   // real seconds from "Give me a sign!" to the closing
  static constexpr double kBeforeHide = 0.5;     // real seconds from the closing to hiding the list
  static constexpr double kBeforePrompt = 0.75;  // real seconds from looking at the note to its prompt
  static constexpr double kAfterEvidence = 4;    // game seconds the evidence prompt stands before the step
  static Color PromptColor() { return {1, 0, 0, 1}; }

  // ---- designer references ----
  Asset<Material> highlightedMaterial;
  Ref<Ghost> ghost;
  Asset<Template> playerTemplate;
  Ref<GameObject> wardrobe;
  Ref<Door> toiletDoor;
  Ref<RoomManager> roomManager;
  Ref<WindowsManager> windowsManager;
  Ref<GameDataCollector> gameDataCollector;
  Ref<SystemInteractive> systemInteractive;
  Ref<LightManager> lightManager;
  Ref<HidingCinematic> hidingCinematic;
  Ref<TakePictureCinematic> takePictureCinematic;
  Ref<GameObject> playerPosition;
  std::vector<Ref<ToolItem>> toolItems;
  Ref<Collider> toolsTableBounds;
  Ref<Collider> dropNoteBounds;
  Ref<Collider> comeOutOfCloset;
  Ref<Collider> toiletRoomBlock;

  // ---- run time ----
  std::unique_ptr<Injector> injector = std::make_unique<Injector>();
  std::unique_ptr<SaveManager> saveManager;
  Ref<PlayerUIController> playerUIController;
  Ref<PlayerBehaviour> player;
  Ref<LeaveGame> leaveGamePanel;
  Ref<Inventory> playerInventory;
  Ref<PhraseContainer> phraseContainer;
  Ref<EMFReader> emfReader;
  Ref<Note> note;
  Ref<PhotoCamera> photoCamera;
  std::unique_ptr<TutorialQueue> tutorialQueue;

  // Advances the script when its current item is a step of exactly class T (or when nothing is current
  // yet, which starts it); a step reached this way shows its task.
  template <class T>
  void CompleteStep() {
    if (!tutorialQueue) return;
    const TutorialItem* current = tutorialQueue->current();
    if (current && !current->Is<T>()) return;
    Advance(true);
  }

  // The highlight: the renderer's materials become its first one followed by `highlightedMaterial`, or
  // only its first one. The renderer is the object's own, or with `isMeshChildren` (or when it has none
  // of its own) the first below it.
  void SetObjectBlinding(GameObject* targetObject, bool isMeshChildren, bool isBlinding);
  // The journal button's handler while the evidence is to be marked: starts the walk-through.
  void FirstDashboardOpen();
  // The phrase list's switch button's handler while the ghost is to be called.
  void FirstPhraseSaid();

  // What the set-up found missing, by field name; empty when the scene is wired.
  std::vector<std::string> MissingReferences() const;
  bool setupFinished() const { return setupFinished_; }
  // The stage the script is at (0 to 19), -1 before the welcome window closes.
  int stage() const { return tutorialQueue ? tutorialQueue->position() : -1; }
  PlayerUI* playerUI() const;
  TutorialCursor* cursor() const;

  void Reflect(Reflector& r) override;
  void Awake() override;
  void Start() override;

 private:
  Routine ISetUp();
  Routine IQueueMachine();
  Routine IWatch(std::function<bool()> condition, std::function<void()> then);
  Routine ITableAndNotebook();
  Routine IDropTheNote();
  Routine ISignSaid();
  Routine ICheckTheBook();
  Routine ILastAttack();
  std::vector<TutorialQueue::Stage> Script();
  void Advance(bool showTask);
  void StartScript();

  // Small helpers over the player's HUD and the scene.
  void Show(GameObject* o, bool shown);
  void ShowButton(const Ref<Button>& b, bool shown);
  void CursorTo(GameObject* target, double delay);
  // The ghost's moving body (what the pointer leads to), or its object.
  GameObject* GhostBody() const;
  void StopCursor();
  void Prompt(const std::string& text);
  void SetZone(const Ref<Collider>& zone, bool on);
  bool Inside(const Ref<Collider>& zone) const;
  bool PlayerAndGhostInOneRoom() const;
  ToolItem* CurrentTool() const;
  Button* PhraseButton(int index) const;
  void SetMainDoorsLocked(bool locked);
  void GhostUsesFirstLightSwitch();
  void LockPanel(bool locked);

  bool setupFinished_ = false;
  ListenerHandle journalHook_, switchHook_, signHook_, lastAttackSwitchHook_;
};

}  // namespace sv::game
