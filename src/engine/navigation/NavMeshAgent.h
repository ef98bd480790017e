// A walker on its scene's navigation mesh: it plans a path to its destination and moves its object
// along it in its own Update (the frame's update phase, in enumeration order), turning towards where it
// goes. It never passes a wall; doors are not obstacles to it.
//
// Asking for a destination while the scene is still loading is fine: the path is planned on the first
// frame. With no mesh (no walkable floor) the agent stays put, reports no path, and says why once.
#pragma once

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/navigation/NavMesh.h"

namespace sv {

class NavMeshAgent : public Component {
  SV_COMPONENT(NavMeshAgent, Component)
 public:
  float speed = 3.5f;           // top speed, world units per second; read every frame
  float angularSpeed = 120.0f;  // turn rate, degrees per second
  float acceleration = 8.0f;    // world units per second squared
  float stoppingDistance = 0;   // the walk ends this far (along the path) from its end
  bool autoBraking = true;      // slow down so as to stop at the end instead of overshooting
  bool updateRotation = true;
  bool isStopped = false;  // keeps the path but does not move while set

  void Reflect(Reflector& r) override;

  // Plans a path towards `target`. False, and no path, when there is no mesh or the target lies too far
  // from it; a target inside a wall walks to the nearest point that can be reached.
  bool SetDestination(Vector3 target);
  // The end of the present path (the nearest reachable point when partial), else the last asked target.
  Vector3 destination() const;
  // Jumps to the mesh point nearest `position` at once, dropping the path. False (and no move) when
  // there is no mesh point near it.
  bool Warp(Vector3 position);
  void ResetPath();

  bool hasPath() const { return path_.status != NavMeshPathStatus::Invalid && !pending_; }
  bool pathPending() const { return pending_; }
  NavMeshPathStatus pathStatus() const { return path_.status; }
  const NavMeshPath& path() const { return path_; }
  // Distance along the path to its end; 0 without a path.
  float remainingDistance() const;
  Vector3 velocity() const { return velocity_; }
  // The corner the agent walks towards now.
  Vector3 steeringTarget() const;

  void OnEnable() override;
  void Update() override;

 private:
  NavMesh* mesh() const;
  bool Plan();
  void Place();

  NavMeshPath path_;
  size_t corner_ = 0;  // index of the corner walked towards
  Vector3 target_;
  Vector3 velocity_;
  float currentSpeed_ = 0;
  bool pending_ = false;
  bool placed_ = false;
  bool complained_ = false;
};

}  // namespace sv
