/*
 * Tracks one reader with a routine that alternates between two waits, for the reader to enter and
 * to leave, and sets its broken status at each crossing. Activate starts that routine and
 * Deactivate stops it; a reader once found is kept for later watches.
 */
#include "game/ghost/EMFBrokenZone.h"

#include "engine/App.h"

namespace sv::game {

void EMFBrokenZone::Reflect(Reflector& r) {
  r.Field("collider", collider);
}

void EMFBrokenZone::Init(bool isMasterClient) {
  if (!collider) collider = GetComponent<Collider>();
  // Elsewhere it waits, switched off, for the day this member takes the ghost over.
  if (!isMasterClient) {
    gameObject().SetActive(false);
    return;
  }
  if (!collider)
    app().log().Warning("EMFBrokenZone on " + gameObject().name() +
                        " has no collider, so it breaks nothing; give its object a trigger collider");
}

void EMFBrokenZone::Activate() {
  StopRoutine(watch_);
  watch_ = StartRoutine(IWaitForEMF());
}

void EMFBrokenZone::Deactivate() {
  StopRoutine(watch_);
}

bool EMFBrokenZone::Contains(Vector3 position) const {
  const Collider* c = collider.Get();
  return c && c->bounds().Contains(position);
}

bool EMFBrokenZone::ReaderInside() const {
  const Component* r = readerObject_.Get();
  return r && Contains(r->transform().position());
}

Routine EMFBrokenZone::IWaitForEMF() {
  if (!readerObject_) {
    reader_ = app().FindObjectOfType<EMFBreakable>();
    // EMFBreakable is not a Component, so the Ref to the component side is what tells whether the
    // raw reader_ is still alive.
    readerObject_ = dynamic_cast<Component*>(reader_);
  }
  if (!readerObject_) co_return;  // no reader in this scene: nothing to break
  while (true) {
    co_await WaitUntil([this] { return ReaderInside(); });
    if (readerObject_) reader_->SetBrokenStatus(true);
    co_await WaitUntil([this] { return !ReaderInside(); });
    // A destroyed reader counts as outside, which ends the wait too; the test keeps reader_ from
    // being used then.
    if (readerObject_) reader_->SetBrokenStatus(false);
  }
}

}  // namespace sv::game
