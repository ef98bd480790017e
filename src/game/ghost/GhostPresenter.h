// The ghost's body in the world: the path-finding agent that walks it, the audio source of its sounds,
// and its placement. The states move it with GoTo (a walk, with the flickering view) and TeleportTo (a
// jump that hides the ghost on this member).
#pragma once

#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Animator.h"
#include "game/core/EvidenceType.h"
#include "game/core/GhostProfile.h"

namespace sv {
class NavMeshAgent;
}

namespace sv::game {

class GhostView;

class GhostPresenter : public Component {
  SV_COMPONENT(GhostPresenter, Component)

 public:
  Ref<GhostView> ghostView;
  // The profile's evidence slots; empty until Init. The profile asset outlives the mission.
  const std::vector<GhostProfile::EvidenceSlot>* evidences = nullptr;

  // Takes the audio source, the placement and the agent (on this object or below it); the view is the
  // ghost's and the evidence its profile's; the agent walks at `ghostSpeed`. A template only so that this
  // header needs no Ghost: the ghost includes the presenter, not the other way round.
  template <class G>
  void Init(G& ghost, float ghostSpeed, Asset<AnimatorController> ghostWalkingController) {
    Init(ghost.ghostView.Get(), ghost.profile.get(), ghostSpeed, std::move(ghostWalkingController));
  }
  // The same from the pieces, for set-ups that have no Ghost component (the tutorial's scripted ghost).
  void Init(GhostView* view, const GhostProfile* profile, float ghostSpeed,
            Asset<AnimatorController> ghostWalkingController);

  void GoTo(Vector3 position);
  // Hides the ghost on this member only, then puts the body on `position` at once.
  void TeleportTo(Vector3 position);
  // True when some slot carries evidence of that kind; no chance is drawn.
  bool TryFindEvidence(EvidenceType targetEvidence) const;

  NavMeshAgent& agent() const { return *agent_; }
  bool hasAgent() const { return static_cast<bool>(agent_); }
  AudioSource* audioSource() const { return audioSource_.Get(); }
  Vector3 position() const { return transform().position(); }
  Quaternion rotation() const { return transform().rotation(); }
  void SetPosition(Vector3 p) { transform().SetPosition(p); }
  void SetRotation(Quaternion q) { transform().SetRotation(q); }

  void Reflect(Reflector& r) override;
  void Awake() override;

 private:
  void TakeParts();
  Ref<NavMeshAgent> agent_;
  Ref<AudioSource> audioSource_;
};

}  // namespace sv::game
