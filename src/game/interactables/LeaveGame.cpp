#include "game/interactables/LeaveGame.h"

#include "engine/App.h"
#include "game/interactables/InteractionSound.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

namespace {
constexpr double kProgressTolerance = 1e-6;  // see Door: a two-second slide ends on its 120th frame
}

void LeaveGame::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("onTogled", onTogled);
  r.Field("truckAudioSource", truckAudioSource);
  r.Field("truckDoor", truckDoor);
  r.Field("enterBlockCollider", enterBlockCollider);
  r.Field("useCount", useCount);
  r.Field("cooldown", cooldown);
}

void LeaveGame::Awake() {
  Super::Awake();
  windowsManager = app().FindObjectOfType<WindowsManager>();
}

std::string LeaveGame::objectName() const {
  // Says what a use does now: the slide and the wait after it keep the truck from leaving for 5 s.
  if (useCount >= 2) return "Truck: driving away";
  if (useCount == 0) return _isLocked ? "Truck: start the hunt (locked)" : "Truck: start the hunt";
  if (cooldown) return "Truck: drive away (after 5 s)";
  return _isLocked ? "Truck: drive away (locked)" : "Truck: drive away";
}

void LeaveGame::Action(bool ghost) {
  (void)ghost;
  if (isLocked()) return;
  PlayInteractionSound(Sound::Truck_door_panel, audioSource.Get());
  // Listeners run before the routine raises useCount, so they still see the count from before this
  // use.
  onTogled.Invoke();
  StopRoutine(sequence_);
  sequence_ = StartRoutine(IGameStartOrEnd());
}

void LeaveGame::WriteState(net::Writer& w) const {
  w.U8(static_cast<uint8_t>(useCount));
}

void LeaveGame::ReadState(net::Reader& r) {
  int32_t used = r.U8();
  // isLocked allows two uses at most, so a higher count is rejected as bad data.
  if (r.ok() && used > 2) r.Fail("the truck's panel used " + std::to_string(used) + " times");
  // State only moves forward: a count equal to or below this member's own changes nothing.
  if (!r.ok() || used <= useCount) return;
  if (useCount == 0) {
    // The opening went by: the truck stands open, at once.
    useCount = 1;
    // The shift equals the first slide in full. For a count of 2 it must come before the routine
    // starts, which takes the door's current place as its start: a door at x 4 jumps to 2.5 and
    // then slides back to 4.
    if (GameObject* door = truckDoor.Get())
      door->transform().SetPosition(door->transform().position() - Vector3::Right() * kSlideDistance);
  }
  // The drive away went by too: it happens here as well, so that the gallery opens.
  if (used == 2 && useCount == 1 && !cooldown) {
    StopRoutine(sequence_);
    sequence_ = StartRoutine(IGameStartOrEnd());
  }
}

Routine LeaveGame::IGameStartOrEnd() {
  cooldown = true;
  ++useCount;
  // Read after the increment, so 1 means the opening and 2 the drive away.
  const bool ending = useCount == 2;
  PlayInteractionSound(Sound::Truck_Doors, audioSource.Get());
  if (ending && truckAudioSource) truckAudioSource->Play();
  if (enterBlockCollider) enterBlockCollider->SetActive(ending);
  if (GameObject* door = truckDoor.Get()) {
    Vector3 start = door->transform().position();
    Vector3 target = start + Vector3::Right() * (ending ? kSlideDistance : -kSlideDistance);
    double i = 0;
    while (true) {
      co_await NextFrame{};
      // Looked up again after each wait, because the door may have been destroyed in between; the
      // slide then ends early and the rest of the sequence still runs.
      door = truckDoor.Get();
      if (!door) break;
      // Drawn before progress is added, so the first frame shows the start pose. At 60 frames a
      // second each frame adds 1/120, and the 120th puts the door exactly on target.
      door->transform().SetPosition(Vector3::Lerp(start, target, static_cast<float>(i)));
      i += app().time().deltaTime * kSlideSpeed;
      if (i >= 1.0 - kProgressTolerance) {
        door->transform().SetPosition(target);
        break;
      }
    }
  } else {
    app().log().Warning("LeaveGame on " + gameObject().name() +
                        ": no truckDoor is set, so nothing slides; set it to the truck's sliding door");
  }
  co_await WaitForSecondsRealtime(kAfterSlideSeconds);
  if (ending) {
    // Objects of the scene file that come after the truck were not there yet when it woke.
    if (!windowsManager) windowsManager = app().FindObjectOfType<WindowsManager>();
    if (WindowsManager* wm = windowsManager.Get())
      wm->Open(WindowType::Gallery);
    else
      app().log().Warning("LeaveGame: no WindowsManager in the scene, so the gallery cannot open");
  }
  // Frees the panel after the opening; after the second use the count of 2 keeps it locked.
  cooldown = false;
}

}  // namespace sv::game
