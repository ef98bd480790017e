#include "game/ghost/GhostView.h"

#include "engine/App.h"
#include "engine/navigation/NavMeshAgent.h"

namespace sv::game {

void GhostView::Init(Asset<AnimatorController> controller, NavMeshAgent* navAgent) {
  agent = navAgent;
  animator = gameObject().GetComponentInChildren<Animator>(true);
  if (Animator* a = animator.Get()) a->SetController(std::move(controller));
  skinnedMeshRenderers.clear();
  meshRenderers.clear();
  for (auto* r : gameObject().GetComponentsInChildren<SkinnedMeshRenderer>(true))
    skinnedMeshRenderers.emplace_back(r);
  for (auto* r : gameObject().GetComponentsInChildren<MeshRenderer>(true)) meshRenderers.emplace_back(r);
  if (skinnedMeshRenderers.empty())
    app().log().Warning(
        "GhostView on " + gameObject().name() +
        ": the skin has no SkinnedMeshRenderer, so its visibility cannot be read; every ghost "
        "skin needs one");
  SetVisibility(false);
}

bool GhostView::visibility() const {
  if (skinnedMeshRenderers.empty()) return false;
  const SkinnedMeshRenderer* first = skinnedMeshRenderers.front().Get();
  return first && first->enabled();
}

void GhostView::SetVisibility(bool visible) {
  for (auto& r : skinnedMeshRenderers)
    if (SkinnedMeshRenderer* s = r.Get()) s->SetEnabled(visible);
  for (auto& r : meshRenderers)
    if (MeshRenderer* m = r.Get()) m->SetEnabled(visible);
}

void GhostView::StartMove() {
  StopRoutine(move_);
  move_ = StartRoutine(IMove());
}

bool GhostView::Walking() const {
  const NavMeshAgent* a = agent.Get();
  return a && a->remainingDistance() > a->stoppingDistance;
}

Routine GhostView::IMove() {
  co_await WaitUntil([this] { return Walking(); });
  while (Walking()) {
    // A GoTo restarts this routine, often in a frame whose step the old routine has already counted
    // (the hunt re-targets twice a second); counting that frame again would speed up the flicker.
    if (int64_t frame = app().CurrentFrameIndex(); frame != lastCountedFrame_) {
      lastCountedFrame_ = frame;
      walkTime += app().time().deltaTime;
      // Seen in the walk's even seconds (0-1, 2-3, ...), unseen in the odd ones.
      const bool seen = isTutorial || static_cast<int64_t>(walkTime) % 2 == 0;
      onVisibilityChanged.Invoke(seen);
    }
    co_await NextFrame{};
  }
  onVisibilityChanged.Invoke(false);
  co_await NextFrame{};
  walkTime = 0;
}

}  // namespace sv::game
