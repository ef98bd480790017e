#include "game/interactables/Door.h"

#include "engine/App.h"
#include "game/interactables/InteractionSound.h"

namespace sv::game {

namespace {

// Normalised linear blend: cheap, and for the quarter turns of a door indistinguishable from a slerp.
Quaternion Nlerp(Quaternion a, Quaternion b, float t) {
  if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return Quaternion{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}
      .Normalized();
}

// Progress is summed frame by frame; a swing of exactly one second must end on its 60th frame, not one
// frame late because sixty float steps of 1/60 fall just short of 1.
constexpr double kProgressTolerance = 1e-6;

}  // namespace

void Door::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("isOpened", isOpened);
  r.Field("locked", locked);
  r.Field("animation", animation);
  r.Field("mirror", mirror);
  r.Field("isMain", isMain);
  r.Field("isWardrobe", isWardrobe);
}

std::string Door::objectName() const {
  if (locked) return "Door locked";
  return isOpened ? "Close door" : "Open door";
}

void Door::Action(bool ghost) {
  if (locked) return;
  StopRoutine(swing_);
  swing_ = StartRoutine(IAnimate(isOpened, ghost));
  isOpened = !isOpened;
}

Quaternion Door::PoseFor(bool open) const {
  return open ? Quaternion::AngleAxis(mirror ? -kOpenAngle : kOpenAngle, Vector3::Up())
              : Quaternion::Identity();
}

void Door::WriteState(net::Writer& w) const {
  w.Bool(isOpened);
  w.Bool(locked);
}

void Door::ReadState(net::Reader& r) {
  bool open = r.Bool();
  bool lock = r.Bool();
  if (!r.ok()) return;
  StopRoutine(swing_);
  isOpened = open;
  locked = lock;
  transform().SetLocalRotation(PoseFor(open));
}

void Door::GhostSetLock(bool isLocked) {
  if (isOpened) Action(true);
  locked = isLocked;
}

Routine Door::IAnimate(bool isOpen, bool ghost) {
  Quaternion start = transform().localRotation();
  Quaternion end = PoseFor(!isOpen);
  if (!ghost)
    PlayInteractionSound(isWardrobe ? Sound::WardrobeDoor : (isOpen ? Sound::CloseDoor : Sound::OpenDoor),
                         audioSource.Get());
  const double speed = ghost ? kGhostSpeedUp : 1.0;
  double t = 0;
  while (true) {
    co_await NextFrame{};
    transform().SetLocalRotation(Nlerp(start, end, animation.Evaluate(static_cast<float>(t))));
    t += app().time().deltaTime * speed;
    if (t >= 1.0 - kProgressTolerance) break;
  }
  transform().SetLocalRotation(end);
  if (ghost) PlayInteractionSound(Sound::GhostCloseDoor, audioSource.Get());
}

}  // namespace sv::game
