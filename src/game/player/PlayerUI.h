// The local player's heads-up display: the joystick, the flash light, settings, journal, action, use and
// drop buttons, the prompt for what the player looks at ("F  Open door"), the crosshair (always shown,
// blocked over locked things) and the panic vignette with its heartbeat. Every frame a ray from the centre of
// the screen finds the thing in front of the player and the action button is rebound to it: an interactable
// object is acted on, a tool is picked up. Only the local copy of a player has it; avatars remove it.
#pragma once

#include <string>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "engine/audio/AudioSource.h"
#include "engine/camera/Camera.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

class Inventory;
class InteractableObject;
class PlayerBehaviour;
class ToolItem;
class TutorialCursor;

class PlayerUI : public Component, public Injectable {
  SV_COMPONENT(PlayerUI, Component)
  SV_INJECTABLE(PlayerUI, Injectable)

 public:
  static void InjectFields(InjectAttribute<PlayerUI>& a) {
    a.Field(&PlayerUI::windowsManager, Access::Public);
  }

  static constexpr double kPanicPause = 0.1;  // seconds between pulses
  static constexpr int kPulseRateMin = 2;     // a pulse's fade speed, drawn per frame, per second
  static constexpr int kPulseRateMax = 5;
  // The key that acts on what the crosshair rests on: the desktop's binding in the store (an SDL key
  // name), "F" where none is stored.
  static constexpr const char* kActKeyBinding = "Key.Act";
  static constexpr const char* kActKeyDefault = "F";

  // The prompt for acting on `what` ("Open door"): the bound key, two spaces, the action.
  std::string Prompt(const std::string& what) const;

  WindowsManager* windowsManager = nullptr;

  // ---- designer fields ----
  Ref<GameObject> taskViewPosition;  // where the tutorial's task line rests
  Ref<Text> taskView;
  Ref<Text> extraPrompts;
  Ref<Button> flashLightButton;
  Ref<Button> settingsButton;
  Ref<Button> dashBoardButton;
  Ref<Button> actionButton;
  Ref<Button> useButton;
  Ref<Button> dropButton;
  Ref<GameObject> phraseContainer;
  Ref<GameObject> tutorialBackground;
  Ref<TutorialCursor> tutorialCursor;  // the tutorial's pointing hand
  Ref<Text> objectNameText;
  Ref<GameObject> playerUI;  // the HUD's root object
  Ref<GameObject> panicHole;
  Ref<Inventory> inventory;
  Ref<Camera> camera;
  float interactRange = 2.5f;  // world units
  Ref<GameObject> cursor;
  Ref<GameObject> cursorBlocked;
  Ref<GameObject> joystick;
  Ref<PlayerBehaviour> playerBehaviour;

  // ---- per frame ----
  // The tool under the crosshair this frame, whether or not it can be taken.
  ToolItem* focusedTool() const { return focusedTool_.Get(); }
  // The interactable object under the crosshair this frame.
  InteractableObject* focusedInteractable() const { return focusedInteractable_.Get(); }

  // Called once by the local player's set-up, after injection.
  void Init();
  void SetUIEnabled(bool isEnabled);
  // What a dead player keeps: the joystick and the settings button.
  void DisableUIElements();
  // Ask for the focused tool and to drop the held one. The use and drop buttons follow the hand once it
  // changes (on a member that is not the master client, when the master's answer lands), not the asking.
  void PickUpTool();
  void DropTool();
  // isActive: the drop button, and the use button for a held thing that has a use; otherwise neither.
  void SetButtons(bool isActive);
  // Starts the pulsing vignette with heartbeat and panting; a panic already running starts over.
  void DoPanic();
  // Silences the panic at once and lets the vignette finish its fade-out before the pulsing ends.
  void StopPanic();
  bool isPanicking() const;
  CanvasGroup* panicFader() const { return panicFader_.Get(); }

  void Reflect(Reflector& r) override;
  void Update() override;
  void OnDestroy() override;

 private:
  // The buttons as the hand now holds (none for the dead).
  void ShowToolButtons();
  Routine IDoPanic();
  Routine IStopPanic();
  void SetShown(const Ref<GameObject>& o, bool shown);
  template <class T>
  void SetShown(const Ref<T>& c, bool shown) {
    if (c) c->gameObject().SetActive(shown);
  }

  // Points the action button at the focused interactable object (take false) or at taking the focused
  // tool (take true; null: nothing), keeping the listener while that stays the same.
  void SetAction(Component* target, bool take);

  Ref<ToolItem> focusedTool_;
  Ref<InteractableObject> focusedInteractable_;
  Ref<Component> actionTarget_;  // what the action button's listener acts on
  bool actionSet_ = false;       // the button has a listener (its target may have gone since)
  bool actionTakes_ = false;     // that listener takes the focused tool
  Ref<CanvasGroup> panicFader_;
  Ref<AudioSource> audioSource;
  RoutineHandle panic_;
  ListenerHandle handChanged_;
};

}  // namespace sv::game
