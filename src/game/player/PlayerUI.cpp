/*
 * Runs the heads-up display of the player on this machine. Init wires the buttons to the
 * inventory, the windows and the player, then Update casts a ray from the screen centre each frame
 * and derives the action button, prompt and crosshair from what it hits. The tool buttons follow
 * the hand through the inventory's change event instead. Panic runs as routines of this component:
 * one pulses the vignette until a second, started by StopPanic, ends it at a moment when it is
 * invisible. Init has to come first, since it finds the fader and the audio source that the panic
 * uses.
 */
#include "game/player/PlayerUI.h"

#include "engine/App.h"
#include "engine/KeyValueStore.h"
#include "engine/physics/Physics.h"
#include "game/audio/AudioManager.h"
#include "game/interactables/InteractableObject.h"
#include "game/player/HudMessages.h"
#include "game/player/Inventory.h"
#include "game/player/MissionObjectives.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/TutorialCursor.h"
#include "game/scene/WindowsManager.h"
#include "game/tools/Note.h"
#include "game/tools/ToolItem.h"

namespace sv::game {

namespace {
// The note takes writing, not a use: its use button never shows.
bool IsNote(const ToolItem& tool) {
  return tool.kind() == ToolKind::Note;
}
}  // namespace

// The binding is read from the store on each call, so a newly stored key shows in the next prompt
// built.
std::string PlayerUI::Prompt(const std::string& what) const {
  return app().store().GetString(kActKeyBinding, kActKeyDefault) + "  " + what;
}

void PlayerUI::SetShown(const Ref<GameObject>& o, bool shown) {
  if (o) o->SetActive(shown);
}

void PlayerUI::Init() {
  // The vignette starts hidden. If it has no CanvasGroup, the panic routines still run but change
  // no alpha.
  if (panicHole) {
    panicFader_ = panicHole->GetComponent<CanvasGroup>();
    panicHole->SetActive(false);
  }
  if (camera) audioSource = camera->GetComponent<AudioSource>();

  // The listeners hold a Ref and test it at each click, because a button may outlive this
  // component; a captured `this` would dangle then.
  Ref<PlayerUI> self(this);
  if (dropButton)
    dropButton->onClick.AddListener([self] {
      if (self) self->DropTool();
    });
  if (useButton)
    useButton->onClick.AddListener([self] {
      if (self && self->inventory) self->inventory->UseTool();
    });
  if (dashBoardButton)
    dashBoardButton->onClick.AddListener([self] {
      if (self && self->windowsManager) self->windowsManager->Open(WindowType::Dashboard);
    });
  if (flashLightButton)
    flashLightButton->onClick.AddListener([self] {
      if (self && self->playerBehaviour) self->playerBehaviour->SetFlashLight();
    });
  if (settingsButton)
    settingsButton->onClick.AddListener([self] {
      if (self && self->windowsManager) self->windowsManager->Open(WindowType::SettingsWindow);
    });

  // The handle is kept so that OnDestroy can take the listener off the inventory again.
  if (inventory)
    handChanged_ = inventory->onHandChanged.AddListener([self] {
      if (self) self->ShowToolButtons();
    });

  if (auto* messages = gameObject().GetComponent<HudMessages>()) messages->Init();
  if (auto* objectives = gameObject().GetComponent<MissionObjectives>()) objectives->Init();
  // The event reports changes only, so the buttons are set once here for whatever the hand holds
  // already.
  ShowToolButtons();
  SetShown(joystick, true);
  SetShown(cursor, true);
  SetShown(cursorBlocked, false);
}

void PlayerUI::OnDestroy() {
  if (inventory) inventory->onHandChanged.RemoveListener(handChanged_);
}

void PlayerUI::SetUIEnabled(bool isEnabled) {
  SetShown(playerUI, isEnabled);
}

// This lasts only while `isDead` is set: for a living player the next Update shows the crosshair
// again.
void PlayerUI::DisableUIElements() {
  SetShown(dashBoardButton, false);
  SetShown(phraseContainer, false);
  SetShown(flashLightButton, false);
  SetShown(cursor, false);
  SetShown(cursorBlocked, false);
  SetShown(actionButton, false);
  if (playerBehaviour) playerBehaviour->DisableFlashLight();
  SetButtons(false);
}

void PlayerUI::PickUpTool() {
  if (inventory) inventory->TryPickUp(focusedTool_.Get());
}

void PlayerUI::DropTool() {
  if (inventory) inventory->TryDrop();
}

void PlayerUI::SetButtons(bool isActive) {
  SetShown(dropButton, isActive);
  ToolItem* held = inventory ? inventory->currentTool() : nullptr;
  // A held thing without target evidence, or a note, gets the drop button alone.
  SetShown(useButton, isActive && held && held->targetEvidence != EvidenceType::None && !IsNote(*held));
}

void PlayerUI::ShowToolButtons() {
  bool dead = playerBehaviour && playerBehaviour->isDead;
  SetButtons(!dead && inventory && inventory->hasTool());
}

void PlayerUI::Update() {
  // Returning here keeps what DisableUIElements hid from being shown again, and stops the keys and
  // the focus ray for the dead.
  if (playerBehaviour && playerBehaviour->isDead) {
    SetButtons(false);
    return;
  }
  // Cleared before the ray, so a miss leaves no focus from the frame before.
  focusedTool_.Reset();
  focusedInteractable_.Reset();

  if (camera) {
    Vector2 centre{static_cast<float>(app().screenWidth() / 2), static_cast<float>(app().screenHeight() / 2)};
    RaycastHit hit;
    if (Physics::Raycast(app(), camera->ScreenPointToRay(centre), hit, interactRange)) {
      GameObject* o = hit.gameObject();
      // An object carrying both components counts as an interactable, never as a tool to take.
      if (auto* io = o->GetComponent<InteractableObject>())
        focusedInteractable_ = io;
      else if (auto* tool = o->GetComponent<ToolItem>())
        focusedTool_ = tool;
    }
  }
  InteractableObject* io = focusedInteractable_.Get();
  ToolItem* tool = focusedTool_.Get();
  // Shown for anything in focus, even a tool that cannot be taken; SetAction below decides whether
  // a press does something.
  SetShown(actionButton, io || tool);

  const Input& input = app().input();
  if (inventory && inventory->hasTool() && input.GetKeyDown(KeyCode::Q)) DropTool();
  // The desktop's click does what the use button does, where the button is there to press.
  if (inventory && input.GetKeyDown(KeyCode::Mouse0) && useButton &&
      useButton->gameObject().activeInHierarchy())
    inventory->UseTool();

  // Worked out after the drop and use keys, so it sees the hand as they left it. An unlocked tool
  // with empty hands can be taken; with a full hand the same tool only gets the "hands full"
  // prompt.
  bool canTake = !io && tool && !(inventory && inventory->hasTool()) && !tool->isLocked();
  if (io)
    SetAction(io, false);
  else
    SetAction(canTake ? tool : nullptr, true);
  // What the crosshair rests on, with the key that acts on it when it can be acted on now.
  std::string prompt;
  if (io) {
    std::string name = io->objectName();
    // A locked object shows its bare name without the key, yet a key press is still passed on to
    // it.
    prompt = io->isLocked() || name.empty() ? name : Prompt(name);
    if (input.GetKeyDown(KeyCode::F)) io->InformToAct();
  } else if (tool) {
    if (canTake)
      prompt = Prompt("Take " + tool->objectName());
    else if (!tool->isLocked() && inventory && inventory->hasTool())
      prompt = tool->objectName() + " (hands full)";
    else
      prompt = tool->objectName();
    if (canTake && input.GetKeyDown(KeyCode::F)) PickUpTool();
  }
  if (objectNameText) objectNameText->text = prompt;

  // The crosshair is always there; over something locked it shows as blocked.
  SetShown(cursor, true);
  SetShown(cursorBlocked, io ? io->isLocked() : (tool && tool->isLocked()));
}

void PlayerUI::SetAction(Component* target, bool take) {
  // The listener (a callable holding a reference, so an allocation) is made when the focus changes,
  // not every frame the player looks at the same thing.
  Button* button = actionButton.Get();
  // `actionSet_` is compared as well as the target because a destroyed target reads as null.
  // Looking from a destroyed door at nothing would otherwise compare null with null and leave the
  // old listener on the button.
  bool set = target != nullptr;
  if (!button || (actionTarget_.Get() == target && actionSet_ == set && actionTakes_ == take)) return;
  button->onClick.RemoveAllListeners();
  actionTarget_.Reset(target);
  actionSet_ = set;
  actionTakes_ = take;
  if (!target) return;
  // Taking looks up the focused tool at the moment of the click, while acting is bound to the one
  // object captured below.
  if (take) {
    Ref<PlayerUI> self(this);
    button->onClick.AddListener([self] {
      if (self) self->PickUpTool();
    });
  } else {
    // The cast is unchecked: whoever passes `take` false must pass an InteractableObject, as
    // Update does.
    Ref<InteractableObject> acted(static_cast<InteractableObject*>(target));
    button->onClick.AddListener([acted] {
      if (acted) acted->InformToAct();
    });
  }
}

// Stays true after StopPanic until the fade-out has ended, since the pulse routine runs on until
// then.
bool PlayerUI::isPanicking() const {
  return panic_ && app().routines().IsRunning(panic_.id());
}

void PlayerUI::DoPanic() {
  // This also cancels a stop still waiting for its fade-out, which would otherwise end the new
  // panic at its first dark moment.
  StopAllRoutines();
  panic_ = StartRoutine(IDoPanic());
}

Routine PlayerUI::IDoPanic() {
  if (AudioManager* am = AudioManager::instance(app()); am && audioSource) {
    am->PlaySound(Sound::Heartbeat, *audioSource);
    am->PlaySound(Sound::Player_panick, *audioSource);
  }
  if (panicFader_) panicFader_->alpha = 0;
  SetShown(panicHole, true);
  co_await WaitForSeconds(kPanicPause);
  Random& random = app().random();
  while (true) {
    float t = 0;
    co_await NextFrame{};
    // Alpha is written before `t` moves, so it never leaves 0 to 1. With a drawn rate of 4 and a
    // frame of 0.02 s, `t` grows by 0.08; the rate is drawn again each frame, which makes the
    // pulse uneven.
    do {
      if (panicFader_) panicFader_->alpha = t;
      t += app().time().deltaTime * static_cast<float>(random.RangeInt(kPulseRateMin, kPulseRateMax));
      co_await NextFrame{};
    } while (t <= 1);
    if (panicFader_) panicFader_->alpha = 1;
    t = 1;
    do {
      if (panicFader_) panicFader_->alpha = t;
      t -= app().time().deltaTime * static_cast<float>(random.RangeInt(kPulseRateMin, kPulseRateMax));
      co_await NextFrame{};
    } while (t >= 0);
    // Setting exactly 0 matters: IStopPanic compares with 0, and the last step of the loop would
    // usually leave a small remainder. The pause after it holds that value long enough to be seen.
    if (panicFader_) panicFader_->alpha = 0;
    co_await WaitForSeconds(kPanicPause);
  }
}

void PlayerUI::StopPanic() {
  app().log().Info("Stop panic");
  if (audioSource) audioSource->Stop();
  // The sound stops at once, but the pulse is ended by a routine so that the vignette does not
  // vanish half faded.
  if (panicHole && panicHole->activeSelf()) StartRoutine(IStopPanic());
}

Routine PlayerUI::IStopPanic() {
  // Without a fader there is nothing to wait for, so the panic ends right away.
  co_await WaitUntil([this] { return !panicFader_ || panicFader_->alpha == 0.0f; });
  // Ends the pulse routine and this one together, leaving the vignette object active but fully
  // transparent.
  StopAllRoutines();
}

// Covers the designer fields only; the focus, the action binding and the fader are rebuilt by Init
// and Update.
void PlayerUI::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("taskViewPosition", taskViewPosition);
  r.Field("taskView", taskView);
  r.Field("extraPrompts", extraPrompts);
  r.Field("flashLightButton", flashLightButton);
  r.Field("settingsButton", settingsButton);
  r.Field("dashBoardButton", dashBoardButton);
  r.Field("actionButton", actionButton);
  r.Field("useButton", useButton);
  r.Field("dropButton", dropButton);
  r.Field("phraseContainer", phraseContainer);
  r.Field("tutorialBackground", tutorialBackground);
  r.Field("tutorialCursor", tutorialCursor);
  r.Field("objectNameText", objectNameText);
  r.Field("playerUI", playerUI);
  r.Field("panicHole", panicHole);
  r.Field("inventory", inventory);
  r.Field("camera", camera);
  r.Field("interactRange", interactRange);
  r.Field("cursor", cursor);
  r.Field("cursorBlocked", cursorBlocked);
  r.Field("joystick", joystick);
  r.Field("playerBehaviour", playerBehaviour);
}

}  // namespace sv::game
