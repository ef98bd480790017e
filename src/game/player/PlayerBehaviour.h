// The networked player as the ghost and the mission's events see it: whether it is dead, where it is, the
// phrase event that the master client's copy raises, and the reactions that the ghost's remote calls ask
// of it (panic, death). Every member holds a copy of every player; `networkView` tells whose it is.
//
// This is the part of the player that the ghost needs. Movement, look, phrases over the network, the
// avatar's skin and the death scare belong to the player's own code, which fills in the reactions below.
#pragma once

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "game/ghost/GhostProfile.h"
#include "net/NetworkView.h"

namespace sv::game {

class PlayerBehaviour : public Component {
  SV_COMPONENT(PlayerBehaviour, Component)

 public:
  // Raised on the master client's copy when this player said a phrase, with the phrase and the player's
  // position there. Runs now; the ghost copies what it keeps.
  Event<Phrase, Vector3> onPlayerSaidPhrase;
  // Set once by the ghost's kill on every member (only the tutorial's revive clears it again).
  bool isDead = false;
  // This player's view, cached at creation; its viewId names the player in remote calls.
  Ref<net::NetworkView> networkView;

  // Starts the HUD's panic when alive and inside the house.
  virtual void TryDoPanic() {}
  virtual void StopPanic() {}
  // The death on the owner's machine (scare, dead body, spectator fog) and on everyone else's (the
  // avatar's fall). `isDead` is already set when either runs.
  virtual void LocalDeath() {}
  virtual void SyncDeath() {}

  void Awake() override { networkView = GetComponent<net::NetworkView>(); }
};

}  // namespace sv::game
