// The ghost's visible skin. Switches the skin's renderers on and off, and while the ghost walks makes it
// flicker, one second seen and one unseen, raising onVisibilityChanged in every frame of the walk so that
// GhostSync can show the same on every member. The walk routine runs only where GoTo is called (the
// master client); elsewhere only GhostSync sets the visibility.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/render/Animator.h"
#include "engine/render/MeshRenderer.h"

namespace sv {
class NavMeshAgent;
}

namespace sv::game {

class GhostView : public Component {
  SV_COMPONENT(GhostView, Component)

 public:
  // Raised in every frame of a walk with whether the ghost should be seen, changed or not, and once
  // with false when the walk ends. Runs now; the value is a copy.
  Event<bool> onVisibilityChanged;
  Ref<Animator> animator;
  Ref<NavMeshAgent> agent;
  std::vector<Ref<SkinnedMeshRenderer>> skinnedMeshRenderers;
  std::vector<Ref<MeshRenderer>> meshRenderers;
  float walkTime = 0;       // seconds walked in the current walk
  bool isTutorial = false;  // the tutorial's ghost stays seen while it walks

  // Keeps the agent, gives the skin's animator the walking controller, collects every renderer under the
  // skin (inactive ones too) and hides the ghost.
  void Init(Asset<AnimatorController> controller, NavMeshAgent* navAgent);
  // Whether the first skinned renderer is on; a skin without one reads as unseen.
  bool visibility() const;
  // Switches every collected renderer; raises nothing.
  void SetVisibility(bool visible);
  // (Re)starts the walk routine, keeping walkTime so the flicker keeps its rhythm across re-targeting.
  void StartMove();

 private:
  Routine IMove();
  bool Walking() const;
  RoutineHandle move_;
  int64_t lastCountedFrame_ = -1;
};

}  // namespace sv::game
