#include "engine/navigation/NavMeshSurface.h"

#include "engine/Reflect.h"

namespace sv {

void NavMeshSurface::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("agentRadius", agentRadius);
  r.Field("agentHeight", agentHeight);
  r.Field("agentMaxClimb", agentMaxClimb);
  r.Field("agentMaxSlope", agentMaxSlope);
  r.Field("cellSize", cellSize);
}

void NavMeshSurface::OnEnable() {
  Scene* s = gameObject().scene();
  if (!s) return;
  NavMesh& mesh = s->Service<NavMesh>();
  if (mesh.built()) return;
  mesh.settings.agentRadius = agentRadius;
  mesh.settings.agentHeight = agentHeight;
  mesh.settings.agentMaxClimb = agentMaxClimb;
  mesh.settings.agentMaxSlope = agentMaxSlope;
  mesh.settings.cellSize = cellSize;
  // A surface added to a scene that has finished loading builds now; one in a scene file waits for
  // the scene to finish (EnsureBuilt refuses while it loads, and sceneLoaded builds it).
  mesh.EnsureBuilt();
}

}  // namespace sv
