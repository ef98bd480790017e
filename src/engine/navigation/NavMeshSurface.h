// Marks a scene as walkable and carries its walker size: with one of these in a scene file, the
// navigation mesh is built as the scene finishes loading, from the level alone, even when the scene's
// walkers (the ghost) are only spawned later, after tools and loot have been laid out.
#pragma once

#include "engine/Object.h"
#include "engine/navigation/NavMesh.h"

namespace sv {

class NavMeshSurface : public Component {
  SV_COMPONENT(NavMeshSurface, Component)
 public:
  float agentRadius = 0.3f;
  float agentHeight = 1.8f;
  float agentMaxClimb = 0.35f;
  float agentMaxSlope = 45.0f;
  float cellSize = 0.1f;

  void Reflect(Reflector& r) override;
  // Hands the settings to the scene's mesh, unless it is already built.
  void OnEnable() override;
};

}  // namespace sv
