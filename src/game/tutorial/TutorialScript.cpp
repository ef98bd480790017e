// The twenty stages of the tutorial, in the order the player meets them. Each stage runs its entry
// actions and yields its step or its wait (TutorialQueue.h); the comments name what finishes each.
#include "engine/App.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/GhostView.h"
#include "game/interactables/Door.h"
#include "game/interactables/LeaveGame.h"
#include "game/interactables/LightManager.h"
#include "game/journal/PlayerUIController.h"
#include "game/player/Inventory.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"
#include "game/player/TutorialCursor.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Note.h"
#include "game/tools/PhotoCamera.h"
#include "game/tutorial/Cinematic.h"
#include "game/tutorial/TutorialController.h"

namespace sv::game {

using namespace TutorialSteps;

namespace {
template <class T>
T* FirstOf(const std::vector<Ref<ToolItem>>& tools) {
  for (auto& t : tools)
    if (auto* found = ItemAs<T>(t.Get())) return found;
  return nullptr;
}
}  // namespace

std::vector<TutorialQueue::Stage> TutorialController::Script() {
  using Item = std::optional<TutorialItem>;
  std::vector<TutorialQueue::Stage> s;

  // 0: take the EMF reader.
  s.push_back([this]() -> Item {
    ghost->isTutorial = true;
    if (GhostView* view = ghost->ghostView.Get()) view->isTutorial = true;
    emfReader = FirstOf<EMFReader>(toolItems);
    note = FirstOf<Note>(toolItems);
    photoCamera = FirstOf<PhotoCamera>(toolItems);
    photoCamera->mustBeConfigurator = false;
    // The hand rests on the reader on the truck's table (or on the screen's edge toward it).
    if (emfReader) CursorTo(&emfReader->gameObject(), kCursorDelay);
    StartRoutine(IWatch([this] { return emfReader && CurrentTool() == emfReader.Get(); },
                        [this] { CompleteStep<TakeEMFDetector>(); }));
    return TutorialItem::Step<TakeEMFDetector>();
  });

  // 1: switch it on (every use of the reader raises onToolEnabled).
  s.push_back([this]() -> Item {
    SetObjectBlinding(&emfReader->gameObject(), true, false);
    if (PlayerUI* ui = playerUI()) {
      if (ui->useButton) CursorTo(&ui->useButton->gameObject(), kUseCursorDelay);
      ShowButton(ui->dropButton, false);
    }
    Ref<TutorialController> me(this);
    emfReader->onToolEnabled.AddListener([me] {
      if (me) me->CompleteStep<EnableEMFDetector>();
    });
    return TutorialItem::Step<EnableEMFDetector>();
  });

  // 2: open the truck's doors with its panel.
  s.push_back([this]() -> Item {
    if (PlayerUI* ui = playerUI()) ShowButton(ui->useButton, false);
    StopCursor();
    if (LeaveGame* panel = leaveGamePanel.Get()) {
      SetObjectBlinding(&panel->gameObject(), false, true);
      CursorTo(&panel->gameObject(), kCursorDelay);
      panel->SetLock(false);
      Ref<TutorialController> me(this);
      panel->onTogled.AddListener([me] {
        if (me) me->CompleteStep<OpenTruckDoors>();
      });
    }
    return TutorialItem::Step<OpenTruckDoors>();
  });

  // 3: find the ghost's room.
  s.push_back([this]() -> Item {
    StopCursor();
    if (LeaveGame* panel = leaveGamePanel.Get()) {
      SetObjectBlinding(&panel->gameObject(), false, false);
      panel->onTogled.RemoveAllListeners();
      panel->SetLock(true);
    }
    // The pointer leads a player new to the house there, doorway by doorway.
    CursorTo(GhostBody(), kCursorDelay);
    StartRoutine(IWatch([this] { return PlayerAndGhostInOneRoom(); },
                        [this] {
                          StopCursor();
                          CompleteStep<FindTheGhostRoom>();
                        }));
    return TutorialItem::Step<FindTheGhostRoom>();
  });

  // 4: back to the truck, leave the reader on the table, take the notebook.
  s.push_back([this]() -> Item {
    Prompt("The ghost is here!");
    SetObjectBlinding(&note->gameObject(), true, true);
    SetZone(toolsTableBounds, true);
    if (toolsTableBounds) CursorTo(&toolsTableBounds->gameObject(), kCursorDelay);
    StartRoutine(ITableAndNotebook());
    return TutorialItem::Step<TakeTheNotebook>();
  });

  // 5: drop the notebook in the ghost's room.
  s.push_back([this]() -> Item {
    SetObjectBlinding(&note->gameObject(), true, false);
    if (PlayerUI* ui = playerUI()) ShowButton(ui->dropButton, false);
    SetZone(dropNoteBounds, true);
    if (dropNoteBounds) CursorTo(&dropNoteBounds->gameObject(), kCursorDelay);
    StartRoutine(IDropTheNote());
    return TutorialItem::Step<DropTheNote>();
  });

  // 6: call the ghost with "Give me a sign!".
  s.push_back([this]() -> Item {
    PlayerUI* ui = playerUI();
    if (ui) Show(ui->phraseContainer.Get(), true);
    phraseContainer =
        ui && ui->phraseContainer ? ui->phraseContainer->GetComponent<PhraseContainer>() : nullptr;
    if (Button* angry = PhraseButton(1)) angry->interactable = false;
    if (PhraseContainer* phrases = phraseContainer.Get(); phrases && phrases->switchButton) {
      CursorTo(&phrases->switchButton->gameObject(), kCursorDelay);
      Ref<TutorialController> me(this);
      switchHook_ = phrases->switchButton->onClick.AddListener([me] {
        if (me) me->FirstPhraseSaid();
      });
    }
    return TutorialItem::Step<CallTheGhost>();
  });

  // 7: the ghost writes; look at the notebook.
  s.push_back([this]() -> Item {
    note->TrySetSign();
    CursorTo(&note->gameObject(), kCursorDelay);
    StartRoutine(ICheckTheBook());
    return TutorialItem::Step<CheckTheBook>();
  });

  // 8: the journal walk-through, with the game paused.
  s.push_back([this]() -> Item {
    if (PlayerUI* ui = playerUI()) {
      Show(ui->tutorialBackground.Get(), true);
      ShowButton(ui->dashBoardButton, true);
      if (ui->dashBoardButton) {
        CursorTo(&ui->dashBoardButton->gameObject(), kCursorDelay);
        Ref<TutorialController> me(this);
        journalHook_ = ui->dashBoardButton->onClick.AddListener([me] {
          if (me) me->FirstDashboardOpen();
        });
      }
    }
    app().time().timeScale = 0;
    return TutorialItem::Step<MarkTheEvidence>();
  });

  // 9: the house shuts; the task line goes.
  s.push_back([this]() -> Item {
    SetMainDoorsLocked(true);
    StopCursor();
    if (PlayerUI* ui = playerUI()) {
      if (ui->dashBoardButton) ui->dashBoardButton->onClick.RemoveListener(journalHook_);
      ShowButton(ui->dashBoardButton, false);
      Show(ui->tutorialBackground.Get(), false);
    }
    app().time().timeScale = 1;
    // A task still animating would bring the line back: the hide cuts it off.
    if (playerUIController) playerUIController->HideTask();
    return TutorialItem::Wait(3);
  });

  // 10: the lights go and the player panics.
  s.push_back([this]() -> Item {
    GhostUsesFirstLightSwitch();
    return TutorialItem::Wait(2);
  });

  // 11: the hide window; the closet cinematic finishes the plain step once the doors are shut.
  s.push_back([this]() -> Item {
    Window* hide = windowsManager->Open(WindowType::Hide);
    auto* prompt = dynamic_cast<PromptWindow*>(hide);
    if (Button* close = prompt ? prompt->_closeButton() : nullptr) {
      Ref<TutorialController> me(this);
      close->onClick.AddListener([me] {
        TutorialController* c = me.Get();
        if (!c) return;
        c->Prompt("Hide in the closet");
        c->SetObjectBlinding(c->wardrobe.Get(), false, true);
        c->wardrobe->GetComponentInChildren<Door>(true)->locked = false;
        if (HidingCinematic* h = c->hidingCinematic.Get()) {
          // The pointer marks the spot in front of the closet where the hiding begins.
          c->CursorTo(&h->gameObject(), kCursorDelay);
          h->Activate(false);
        }
      });
    }
    return TutorialItem::Step<TutorialStep>();
  });

  // 12: the hunt passes the closet; the cinematic finishes it.
  s.push_back([]() -> Item { return TutorialItem::Step<HideInCloset>(); });

  // 13: out of the closet.
  s.push_back([this]() -> Item {
    lightManager->SetBlockForAll(false);
    SetMainDoorsLocked(false);
    SetZone(comeOutOfCloset, true);
    if (comeOutOfCloset) CursorTo(&comeOutOfCloset->gameObject(), kCursorDelay);
    StartRoutine(IWatch([this] { return Inside(comeOutOfCloset); },
                        [this] {
                          StopCursor();
                          SetZone(comeOutOfCloset, false);
                          CompleteStep<ComeOutOfCloset>();
                        }));
    return TutorialItem::Step<ComeOutOfCloset>();
  });

  // 14: take the camera.
  s.push_back([this]() -> Item {
    SetObjectBlinding(&photoCamera->gameObject(), false, true);
    CursorTo(&photoCamera->gameObject(), kCursorDelay);
    photoCamera->SetLock(false);
    StartRoutine(IWatch([this] { return ItemAs<PhotoCamera>(CurrentTool()) != nullptr; },
                        [this] {
                          SetObjectBlinding(&photoCamera->gameObject(), false, false);
                          StopCursor();
                          CompleteStep<TakeTheCamera>();
                        }));
    return TutorialItem::Step<TakeTheCamera>();
  });

  // 15: back to the ghost's room with the camera.
  s.push_back([this]() -> Item {
    if (PlayerUI* ui = playerUI()) {
      ShowButton(ui->useButton, false);
      ShowButton(ui->dropButton, false);
    }
    CursorTo(GhostBody(), kCursorDelay);
    StartRoutine(IWatch([this] { return PlayerAndGhostInOneRoom(); },
                        [this] {
                          StopCursor();
                          // The interactable lock, which a door's own lock test does not read: the
                          // player can still leave the room once the ghost attacks.
                          toiletDoor->SetLock(true);
                          CompleteStep<GoToGhostRoomWithCamera>();
                        }));
    return TutorialItem::Step<GoToGhostRoomWithCamera>();
  });

  // 16: provoke the last attack with "Are you angry?"; the picture cinematic finishes it.
  s.push_back([this]() -> Item {
    SetZone(toiletRoomBlock, true);
    PlayerUI* ui = playerUI();
    if (ui) Show(ui->phraseContainer.Get(), true);
    PhraseContainer* phrases = phraseContainer.Get();
    if (phrases && phrases->switchButton) {
      // Stage 6 left the switch unusable; this stage needs the tap on it.
      phrases->switchButton->interactable = true;
      CursorTo(&phrases->switchButton->gameObject(), kCursorDelay);
      Ref<TutorialController> me(this);
      lastAttackSwitchHook_ = phrases->switchButton->onClick.AddListener([me] {
        TutorialController* c = me.Get();
        if (!c) return;
        if (Button* sign = c->PhraseButton(0)) sign->interactable = false;
        Button* angry = c->PhraseButton(1);
        if (!angry) return;
        angry->interactable = true;
        c->CursorTo(&angry->gameObject(), kCursorDelay);
        angry->onClick.AddListener([me] {
          if (TutorialController* t = me.Get()) t->StartRoutine(t->ILastAttack());
        });
      });
    }
    return TutorialItem::Step<CallTheGhostWithCamera>();
  });

  // 17: take the picture; the cinematic finishes it once the ghost is dead.
  s.push_back([]() -> Item { return TutorialItem::Step<KillTheGhost>(); });

  // 18: drive home.
  s.push_back([this]() -> Item {
    lightManager->SetBlockForAll(false);
    if (LeaveGame* panel = leaveGamePanel.Get()) {
      SetObjectBlinding(&panel->gameObject(), false, true);
      CursorTo(&panel->gameObject(), kCursorDelay);
      panel->SetLock(false);
      panel->onTogled.RemoveAllListeners();
      Ref<TutorialController> me(this);
      panel->onTogled.AddListener([me] {
        if (me) me->CompleteStep<GoBackHome>();
      });
    }
    return TutorialItem::Step<GoBackHome>();
  });

  // 19: the end.
  s.push_back([this]() -> Item {
    StopCursor();
    if (LeaveGame* panel = leaveGamePanel.Get()) SetObjectBlinding(&panel->gameObject(), false, false);
    return std::nullopt;
  });
  return s;
}

Routine TutorialController::ITableAndNotebook() {
  co_await NextFrame{};
  co_await WaitUntil([this] { return Inside(toolsTableBounds); });
  SetZone(toolsTableBounds, false);
  if (PlayerUI* ui = playerUI()) {
    ShowButton(ui->dropButton, true);
    if (ui->dropButton) CursorTo(&ui->dropButton->gameObject(), kCursorDelay);
  }
  co_await WaitUntil([this] { return CurrentTool() == nullptr; });
  StopCursor();
  emfReader->SetLock(true);
  note->SetLock(false);
  CursorTo(&note->gameObject(), kCursorDelay);
  co_await WaitUntil([this] { return CurrentTool() == note.Get(); });
  StopCursor();
  CompleteStep<TakeTheNotebook>();
}

Routine TutorialController::IDropTheNote() {
  co_await NextFrame{};
  co_await WaitUntil([this] { return Inside(dropNoteBounds); });
  SetZone(dropNoteBounds, false);
  if (PlayerUI* ui = playerUI()) {
    ShowButton(ui->dropButton, true);
    if (ui->dropButton) CursorTo(&ui->dropButton->gameObject(), kCursorDelay);
  }
  co_await WaitUntil([this] { return CurrentTool() == nullptr; });
  note->SetLock(true);
  CompleteStep<DropTheNote>();
}

Routine TutorialController::ICheckTheBook() {
  co_await NextFrame{};
  co_await WaitUntil([this] {
    PlayerUI* ui = playerUI();
    return ui && ItemAs<Note>(ui->focusedTool()) != nullptr;
  });
  co_await WaitForSecondsRealtime(kBeforePrompt);
  Prompt("The ghost wrote in the notebook. You got the evidence!");
  co_await WaitForSeconds(kAfterEvidence);
  CompleteStep<CheckTheBook>();
}

Routine TutorialController::ILastAttack() {
  StopCursor();
  co_await WaitForSecondsRealtime(0.5);
  if (PhraseContainer* phrases = phraseContainer.Get()) phrases->Switch();
  co_await WaitForSecondsRealtime(0.1);
  if (PlayerUI* ui = playerUI()) Show(ui->phraseContainer.Get(), false);
  co_await WaitForSecondsRealtime(0.5);
  GhostUsesFirstLightSwitch();
  Prompt("RUN!");
  SetZone(toiletRoomBlock, false);
  if (TakePictureCinematic* picture = takePictureCinematic.Get()) {
    injector->Inject(picture);
    CursorTo(&picture->gameObject(), 0);
    picture->Activate(false);
  }
}

}  // namespace sv::game
