/*
 * Checks the scene's references, wires it and spawns the player over two frames, then opens the
 * welcome window, whose close button starts the script. From then on the queue moves through
 * Advance alone: CompleteStep calls it for steps and the queue machine calls it for timed waits.
 * The rest serves the script's stages: highlighting, the journal and phrase handlers, and small
 * helpers. Many of these helpers quietly do nothing while their target is absent, so callers need
 * not test for it first.
 */
#include "game/tutorial/TutorialController.h"

#include "engine/App.h"
#include "engine/render/MeshRenderer.h"
#include "game/ghost/GameDataCollector.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostPresenter.h"
#include "game/ghost/GhostSync.h"
#include "game/interactables/Door.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/LightManager.h"
#include "game/interactables/LightSwitcher.h"
#include "game/interactables/RoomManager.h"
#include "game/journal/Dashboard.h"
#include "game/journal/DashboardController.h"
#include "game/journal/PlayerUIController.h"
#include "game/player/Inventory.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"
#include "game/player/SystemInteractive.h"
#include "game/player/TutorialCursor.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Note.h"
#include "game/tools/PhotoCamera.h"
#include "game/tools/ToolItem.h"
#include "game/tutorial/Cinematic.h"
#include "net/NetworkClient.h"

namespace sv::game {

void TutorialController::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("highlightedMaterial", highlightedMaterial);
  r.Field("ghost", ghost);
  r.Field("playerTemplate", playerTemplate);
  r.Field("wardrobe", wardrobe);
  r.Field("toiletDoor", toiletDoor);
  r.Field("roomManager", roomManager);
  r.Field("windowsManager", windowsManager);
  r.Field("gameDataCollector", gameDataCollector);
  r.Field("systemInteractive", systemInteractive);
  r.Field("lightManager", lightManager);
  r.Field("hidingCinematic", hidingCinematic);
  r.Field("takePictureCinematic", takePictureCinematic);
  r.Field("playerPosition", playerPosition);
  r.Field("toolItems", toolItems);
  r.Field("toolsTableBounds", toolsTableBounds);
  r.Field("dropNoteBounds", dropNoteBounds);
  r.Field("comeOutOfCloset", comeOutOfCloset);
  r.Field("toiletRoomBlock", toiletRoomBlock);
}

void TutorialController::Awake() {
  // Made here because Start's set-up hands it to the injector.
  saveManager = std::make_unique<SaveManager>(app());
  // The light manager is started by the set-up below, after the scene is injected.
  if (LightManager* lights = lightManager.Get()) lights->initializeOnStart = false;
}

void TutorialController::Start() {
  // All gaps are gathered before logging, so one run names them together. The set-up routine is
  // not started while there is any.
  std::vector<std::string> missing = MissingReferences();
  if (!missing.empty()) {
    std::string list;
    for (auto& m : missing) list += (list.empty() ? "" : ", ") + m;
    app().log().Error("TutorialController: the tutorial scene does not set " + list +
                      "; the tutorial does not start");
    return;
  }
  StartRoutine(ISetUp());
}

// This is the precondition of ISetUp, which dereferences ghost, wardrobe, playerPosition and
// others without testing them. A reference newly used there needs its entry here.
std::vector<std::string> TutorialController::MissingReferences() const {
  std::vector<std::string> out;
  auto need = [&](bool present, const char* field) {
    if (!present) out.emplace_back(field);
  };
  need(static_cast<bool>(highlightedMaterial), "highlightedMaterial");
  need(static_cast<bool>(ghost), "ghost");
  // An unset ghost is reported twice, as "ghost" and as "ghost (its GhostSync)", since this test
  // fails along with the one above.
  need(ghost && ghost->GetComponent<GhostSync>(), "ghost (its GhostSync)");
  need(static_cast<bool>(playerTemplate), "playerTemplate");
  // Same lookup as in the set-up, which locks the door it finds without a further check.
  need(wardrobe && wardrobe->GetComponentInChildren<Door>(true), "wardrobe");
  need(static_cast<bool>(toiletDoor), "toiletDoor");
  need(static_cast<bool>(roomManager), "roomManager");
  need(static_cast<bool>(windowsManager), "windowsManager");
  need(static_cast<bool>(gameDataCollector), "gameDataCollector");
  need(static_cast<bool>(systemInteractive), "systemInteractive");
  need(static_cast<bool>(lightManager), "lightManager");
  need(static_cast<bool>(hidingCinematic), "hidingCinematic");
  need(static_cast<bool>(takePictureCinematic), "takePictureCinematic");
  need(static_cast<bool>(playerPosition), "playerPosition");
  // `all` starts false for an empty list, and a single null entry turns it false for good. A
  // reader, a notebook and an empty slot therefore fail twice over: the slot clears `all`, and no
  // camera was found.
  bool emf = false, book = false, camera = false, all = !toolItems.empty();
  for (auto& t : toolItems) {
    all = all && t;
    emf = emf || ItemAs<EMFReader>(t.Get());
    book = book || ItemAs<Note>(t.Get());
    camera = camera || ItemAs<PhotoCamera>(t.Get());
  }
  need(all && emf && book && camera, "toolItems (an EMF reader, a notebook and a photo camera)");
  need(static_cast<bool>(toolsTableBounds), "toolsTableBounds");
  need(static_cast<bool>(dropNoteBounds), "dropNoteBounds");
  need(static_cast<bool>(comeOutOfCloset), "comeOutOfCloset");
  need(static_cast<bool>(toiletRoomBlock), "toiletRoomBlock");
  return out;
}

PlayerUI* TutorialController::playerUI() const {
  return playerUIController ? playerUIController->playerUI() : nullptr;
}

TutorialCursor* TutorialController::cursor() const {
  PlayerUI* ui = playerUI();
  return ui ? ui->tutorialCursor.Get() : nullptr;
}

Routine TutorialController::ISetUp() {
  // ---- first stage: wiring, tools, the player ----
  injector->Add(injector.get());
  // Objects are added before the first Inject, because injected fields are filled from them: the
  // hiding cinematic, for one, asks for the ghost and this controller.
  injector->Add(roomManager.Get());
  injector->Add(windowsManager.Get());
  injector->Add(ghost.Get());
  injector->Add(saveManager.get());
  injector->Add(gameDataCollector.Get());
  injector->Add(systemInteractive.Get());
  injector->Add(ghost->GetComponent<GhostSync>());
  injector->Add(this);
  injector->Add(lightManager.Get());

  injector->Inject(ghost.Get());
  // The picture cinematic is not injected alongside this one: it also asks for the
  // PlayerUIController, which is added only further down.
  injector->Inject(hidingCinematic.Get());
  injector->Inject(gameDataCollector.Get());
  injector->Inject(lightManager.Get());

  SetZone(toolsTableBounds, false);
  SetZone(dropNoteBounds, false);

  for (auto& ref : toolItems) {
    ToolItem* tool = ref.Get();
    injector->Inject(tool);
    if (!ItemAs<EMFReader>(tool)) tool->SetLock(true);
  }
  lightManager->Init();
  systemInteractive->Init();
  saveManager->SetInGameStatus(true);

  net::NetworkClient& client = app().Service<net::NetworkClient>();
  Transform& at = playerPosition->transform();
  GameObject* spawned = client.Instantiate(playerTemplate->path(), at.position(), at.rotation());
  // Three failures fall through to one error: nothing spawned, no PlayerBehaviour on it, or no
  // HUD.
  PlayerBehaviour* pb = spawned ? spawned->GetComponent<PlayerBehaviour>() : nullptr;
  PlayerUI* ui = pb ? pb->playerUI() : nullptr;
  if (!pb || !ui) {
    app().log().Error("TutorialController: the player template \"" + playerTemplate->path() +
                      "\" gave no local player with a HUD; the tutorial does not start");
    co_return;
  }
  player = pb;
  injector->Inject(pb);
  if (Canvas* canvas = spawned->GetComponentInChildren<Canvas>(true)) injector->Add(canvas);
  // Comes after the player's canvas has been added, so the canvas is already with the injector
  // when the windows manager is injected.
  injector->Inject(windowsManager.Get());

  PlayerUIController& prompts = ui->gameObject().AddComponent<PlayerUIController>();
  // From here on playerUI() and cursor() can give a result; before this they return null and the
  // HUD helpers have no effect.
  playerUIController = &prompts;
  prompts.Init();
  playerInventory = pb->inventory;

  ShowButton(ui->dashBoardButton, false);
  Show(ui->phraseContainer.Get(), false);

  injector->Add(playerInventory.Get());
  injector->Add(&prompts);
  pb->SetFlashLight();
  co_await NextFrame{};

  // ---- second stage: the first highlight, the ghost, the welcome ----
  for (auto& ref : toolItems)
    if (ItemAs<EMFReader>(ref.Get())) {
      SetObjectBlinding(&ref->gameObject(), true, true);
      break;
    }
  // Must be looked up before LockPanel, which silently does nothing while the reference is empty.
  leaveGamePanel = app().FindObjectOfType<LeaveGame>();
  LockPanel(true);
  ghost->Init();
  wardrobe->GetComponentInChildren<Door>(true)->locked = true;

  Window* welcome = windowsManager->Open(WindowType::Welcome);
  // The cast of a null window gives null, so a window that failed to open and one of another class
  // both end in the error below.
  auto* prompt = dynamic_cast<PromptWindow*>(welcome);
  Button* close = prompt ? prompt->_closeButton() : nullptr;
  if (!close) {
    app().log().Error(
        "TutorialController: the window \"Welcome\" has no close button; the tutorial does not start");
    co_return;
  }
  // The button's handler can outlive this controller, so it keeps a Ref and tests it instead of
  // capturing `this`.
  Ref<TutorialController> self(this);
  close->onClick.AddListener([self] {
    if (self) self->StartScript();
  });
  // Reached only when everything above succeeded; either early co_return leaves it false.
  setupFinished_ = true;
}

void TutorialController::StartScript() {
  // A second click on the close button stops here, so the script is not rebuilt and no second
  // queue machine starts.
  if (tutorialQueue) return;
  tutorialQueue = std::make_unique<TutorialQueue>(Script());
  // A new queue has no current item, so the step class is not compared here and the call simply
  // enters the first item. The queue must already exist, or CompleteStep would return at once.
  CompleteStep<TutorialSteps::TutorialStep>();
  StartRoutine(IQueueMachine());
}

void TutorialController::Advance(bool showTask) {
  // Nothing more happens when the queue has no next item: the task on show stays as it is.
  if (!tutorialQueue->MoveNext()) return;
  const TutorialItem* item = tutorialQueue->current();
  if (showTask && item && item->isStep() && playerUIController)
    playerUIController->UpdateTask(item->step->task());
}

// Runs for as long as the controller's routines do, sleeping through steps. With a step, a
// 3-second item and another step, it sleeps until CompleteStep leaves the first, waits 3 real
// seconds, advances, and sleeps again on the second step.
Routine TutorialController::IQueueMachine() {
  while (true) {
    co_await WaitWhile([this] {
      const TutorialItem* item = tutorialQueue->current();
      return !item || item->isStep();
    });
    // The current item is not null here, because the wait above ends only on an item that exists
    // and is not a step.
    co_await WaitForSecondsRealtime(tutorialQueue->current()->waitSeconds);
    Advance(false);
  }
}

// Fires `then` once and ends. Both functions are taken by value so that the coroutine keeps its
// own copies across the waits; references to a caller's temporaries would dangle.
Routine TutorialController::IWatch(std::function<bool()> condition, std::function<void()> then) {
  // A watcher started by a stage's entry first looks a frame later, once its step is current.
  co_await NextFrame{};
  co_await WaitUntil(condition);
  then();
}

// ---- highlight ----

void TutorialController::SetObjectBlinding(GameObject* targetObject, bool isMeshChildren, bool isBlinding) {
  if (!targetObject) return;
  // An object drawn at its size keeps its look on a child: with none of its own, that one is its own.
  MeshRendererBase* renderer = isMeshChildren ? nullptr : targetObject->GetComponent<MeshRendererBase>();
  // Serves two cases: `isMeshChildren` skipped the object's own renderer on purpose, or the object
  // has none.
  if (!renderer) renderer = targetObject->GetComponentInChildren<MeshRendererBase>(true);
  if (!renderer) {
    app().log().Warning("TutorialController: \"" + targetObject->name() + "\" has no renderer to highlight");
    return;
  }
  if (isBlinding)
    renderer->AddOverlayMaterial(highlightedMaterial);
  else
    renderer->RemoveOverlayMaterial(highlightedMaterial);
}

// ---- journal and phrases ----

void TutorialController::FirstDashboardOpen() {
  StopCursor();
  Dashboard* journal = nullptr;
  // There is no break, so if several journals are listed the last one is used.
  for (Window* w : windowsManager->windows())
    if (auto* d = dynamic_cast<Dashboard*>(w)) journal = d;
  if (!journal) {
    app().log().Error("TutorialController: the journal button opened no journal");
    return;
  }
  DashboardController& walk = journal->gameObject().AddComponent<DashboardController>();
  injector->Inject(&walk);
  Ref<TutorialController> self(this);
  // The walk-through steers the cursor and finishes its step through these two callbacks, as
  // CursorTo is private. They are set before Init and FirstOpen so that they are in place when it
  // begins.
  walk.setCursorTo = [self](GameObject& target, double delay) {
    if (self) self->CursorTo(&target, delay);
  };
  walk.completeStep = [self] {
    if (self) self->CompleteStep<TutorialSteps::MarkTheEvidence>();
  };
  walk.Init();
  walk.FirstOpen();
}

void TutorialController::FirstPhraseSaid() {
  PhraseContainer* phrases = phraseContainer.Get();
  if (!phrases || !phrases->switchButton) return;
  // Keeps the list from being switched again while the player is meant to tap the first phrase.
  phrases->switchButton->interactable = false;
  if (Button* sign = PhraseButton(0)) {
    CursorTo(&sign->gameObject(), kCursorDelay);
    Ref<TutorialController> self(this);
    signHook_ = sign->onClick.AddListener([self] {
      if (self) self->StartRoutine(self->ISignSaid());
    });
  }
  // Unhooks this handler, so later presses of the switch button do not add another listener to the
  // phrase. The early return above leaves it hooked, and the next press tries again.
  phrases->switchButton->onClick.RemoveListener(switchHook_);
}

Routine TutorialController::ISignSaid() {
  // The step is finished before the waits, so the script moves on at the tap while the list takes
  // another 0.75 + 0.5 = 1.25 real seconds to close and disappear.
  CompleteStep<TutorialSteps::CallTheGhost>();
  PhraseContainer* phrases = phraseContainer.Get();
  if (phrases && phrases->switchButton) phrases->switchButton->interactable = false;
  co_await WaitForSecondsRealtime(kAfterPhrase);
  if (phrases) phrases->Switch();
  co_await WaitForSecondsRealtime(kBeforeHide);
  // The HUD is looked up again after the waits instead of being held across them.
  if (PlayerUI* ui = playerUI()) Show(ui->phraseContainer.Get(), false);
  StopCursor();
}

// ---- helpers ----

void TutorialController::Show(GameObject* o, bool shown) {
  if (o) o->SetActive(shown);
}

void TutorialController::ShowButton(const Ref<Button>& b, bool shown) {
  if (b) b->gameObject().SetActive(shown);
}

void TutorialController::CursorTo(GameObject* target, double delay) {
  // Setting a target stops the previous pointer loop first, so there is one pointer at a time. The
  // cursor rounds the delay down to whole seconds: 1 stays 1, while 0.75 would become 0.
  if (TutorialCursor* c = cursor(); c && target) c->SetCursorTo(*target, delay);
}

GameObject* TutorialController::GhostBody() const {
  Ghost* g = ghost.Get();
  if (!g) return nullptr;
  return g->presenter ? &g->presenter->gameObject() : &g->gameObject();
}

void TutorialController::StopCursor() {
  if (TutorialCursor* c = cursor()) c->Stop();
}

void TutorialController::Prompt(const std::string& text) {
  if (playerUIController) playerUIController->SetPrompt(text, PromptColor());
}

void TutorialController::SetZone(const Ref<Collider>& zone, bool on) {
  // Switches the zone's whole object, so anything else on that object goes on and off with the
  // collider.
  if (zone) zone->gameObject().SetActive(on);
}

bool TutorialController::Inside(const Ref<Collider>& zone) const {
  // Tests a single point, the player's position, against the collider's bounds. A player at x =
  // 2.1 beside a zone ending at x = 2 is outside, even if their body overlaps it.
  return zone && player && zone->bounds().Contains(player->transform().position());
}

bool TutorialController::PlayerAndGhostInOneRoom() const {
  // roomManager is used untested because Start does not run the set-up without it.
  return player && ghost && roomManager->IsInOneRoom(player->transform().position(), ghost->position());
}

ToolItem* TutorialController::CurrentTool() const {
  return playerInventory ? playerInventory->currentTool() : nullptr;
}

Button* TutorialController::PhraseButton(int index) const {
  PhraseContainer* phrases = phraseContainer.Get();
  // Expects an index of zero or more. With three buttons, 2 is the last valid index and 3 gives
  // null.
  if (!phrases || index >= static_cast<int>(phrases->phraseButtons.size())) return nullptr;
  // The `game::` is needed: inside this class, plain PhraseButton names the method, not the type.
  game::PhraseButton* b = phrases->phraseButtons[static_cast<size_t>(index)].Get();
  return b ? b->button.Get() : nullptr;
}

void TutorialController::SetMainDoorsLocked(bool locked) {
  for (Door* d : app().FindObjectsOfType<Door>(true))
    if (d->isMain) d->GhostSetLock(locked);
}

void TutorialController::GhostUsesFirstLightSwitch() {
  // The switch acts before the lights are blocked, and the player's panic is tried last, once both
  // are done.
  if (auto* first = app().FindObjectOfType<LightSwitcher>()) first->Action(true);
  lightManager->SetBlockForAll(true);
  if (player) player->TryDoPanic();
}

void TutorialController::LockPanel(bool locked) {
  // A scene without a LeaveGame panel is accepted; the call then has no effect.
  if (LeaveGame* panel = leaveGamePanel.Get()) panel->SetLock(locked);
}

}  // namespace sv::game
