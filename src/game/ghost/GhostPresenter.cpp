/*
 * Drives the ghost's body, pairing each order to the nav agent with a change on the view, and
 * answers evidence queries from the profile that Init receives.
 */
#include "game/ghost/GhostPresenter.h"

#include "engine/App.h"
#include "engine/navigation/NavMeshAgent.h"
#include "game/ghost/GhostView.h"

namespace sv::game {

void GhostPresenter::Reflect(Reflector& r) {
  r.Field("ghostView", ghostView);
}

void GhostPresenter::Awake() {
  TakeParts();
}

void GhostPresenter::TakeParts() {
  audioSource_ = gameObject().GetComponentInChildren<AudioSource>(true);
  agent_ = gameObject().GetComponentInChildren<NavMeshAgent>(true);
}

void GhostPresenter::Init(GhostView* view, const GhostProfile* profile, float ghostSpeed,
                          Asset<AnimatorController> ghostWalkingController) {
  // Looked up again here so that Init doesn't depend on Awake having run first.
  TakeParts();
  ghostView = view;
  NavMeshAgent* a = agent_.Get();
  if (a)
    a->speed = ghostSpeed;
  else
    app().log().Error("GhostPresenter on " + gameObject().name() +
                      " has no NavMeshAgent on its object or below it; the ghost cannot walk");
  if (view) view->Init(std::move(ghostWalkingController), a);
  // Points into the profile's own list, so the profile must outlive its use here; with a null
  // profile, TryFindEvidence finds nothing.
  evidences = profile ? &profile->evidences : nullptr;
}

void GhostPresenter::GoTo(Vector3 position) {
  if (NavMeshAgent* a = agent_.Get()) a->SetDestination(position);
  if (GhostView* v = ghostView.Get()) v->StartMove();
}

// Hides the view before the jump and leaves it hidden; showing it again is up to the caller.
void GhostPresenter::TeleportTo(Vector3 position) {
  if (GhostView* v = ghostView.Get()) v->SetVisibility(false);
  NavMeshAgent* a = agent_.Get();
  // Off the mesh (no floor near the point) the body still jumps: the ghost's place is where it was sent.
  if (!a || !a->Warp(position)) transform().SetPosition(position);
}

bool GhostPresenter::TryFindEvidence(EvidenceType targetEvidence) const {
  if (!evidences) return false;
  // Slots with no evidence set are skipped.
  for (const GhostProfile::EvidenceSlot& slot : *evidences)
    if (slot.evidence && slot.evidence->evidenceType() == targetEvidence) return true;
  return false;
}

}  // namespace sv::game
