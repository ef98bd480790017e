// The base of everything a player can carry: the tools and the loot. It gives each an evidence kind, a
// lock, a use flag, the name the HUD shows, the remote call `Use` through which a use reaches every
// member, and the hook that runs on the picker's machine when a player takes the item.
//
// A carried thing's object holds a NetworkView (a fixed view id given by the location set-up), an audio
// source, a collider and a NetworkTransform. It lies in the world (body, collider and position sync on)
// or sits in a hand (all three off; the inventory switches them).
#pragma once

#include "net/SharedState.h"

#include <optional>
#include <string>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/audio/AudioSource.h"
#include "game/core/EvidenceType.h"
#include "game/core/Injector.h"
#include "game/core/ToolKind.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class GhostPresenter;
class PlayerBehaviour;

class ToolItem : public Component, public Injectable, public net::RpcReceiver, public net::SharedState {
  SV_COMPONENT(ToolItem, Component)

 public:
  // ---- designer fields ----
  EvidenceType targetEvidence = EvidenceType::None;
  // The names the HUD shows while a template carries this base class rather than its tool's own class;
  // both empty (the default) is the base's empty name.
  std::string displayName;
  std::string lockedDisplayName;
  // Locks the item for good once it has been used (a stick of incense burns once).
  bool lockWhenUsed = false;

  // ---- state ----
  // The tool's on/used state; every member toggles it from the same start, so it agrees everywhere.
  // Loot has no use of its own: for a WeightedItem this is its held flag instead (see there).
  bool isUsed = false;
  Ref<AudioSource> audioSource;        // taken on creation and made fully positional
  Ref<GhostPresenter> ghostPresenter;  // the scene's ghost body, found on creation; may be null
  Ref<net::NetworkView> networkView;   // its viewId names the item in remote calls

  EvidenceType toolEvidence() const { return targetEvidence; }
  // Which kind of item this is (see ItemAs).
  static constexpr ToolKind kKind = ToolKind::Other;
  virtual ToolKind kind() const { return kKind; }
  // Whether the mission's ghost kind leaves this tool's evidence. False before the ghost is set up.
  bool ghostHasEvidence() const;
  int32_t viewId() const { return networkView ? networkView->viewId : 0; }

  // A locked item cannot be picked up; the HUD shows the blocked cursor over it.
  virtual bool isLocked() const { return _isLocked || (lockWhenUsed && isUsed); }
  virtual std::string objectName() const;
  void SetLock(bool isLocked) { _isLocked = isLocked; }

  // Sends `Use` to every member, this one included. The master client first checks that this member's
  // player holds the item (on the master itself the use runs at once, inside this call).
  virtual void SyncUse();
  // The receiver of `Use`; the base toggles isUsed.
  virtual void Use();
  // On the picking player's machine only, right after the inventory took the item.
  virtual void OnTaken() {}
  // Takes the item out of the hand of the player holding it, when that player is this machine's own;
  // elsewhere, and for an item lying in the world, nothing happens. Loot replaces it with its own drop.
  virtual void ForceDrop();
  // The player whose hand holds the item, or null when it lies in the world.
  PlayerBehaviour* holder() const;

  // What the hand asks of whatever it holds, so that it need not know the loot: the weight held up to
  // its carry limit (none: a tool goes into any free hand), the line the HUD shows for the hand, and the
  // moment the thing leaves the hand again, on every member.
  virtual std::optional<float> carryWeight() const { return std::nullopt; }
  virtual std::string handInfo() const { return objectName(); }
  virtual void OnDropped() {}

  // On or used, locked, and where it lies (or whose hand holds it, by actor number). The reader puts a
  // lying item where it was written and a held one into the writer's holder's hand (out of another hand
  // first, should one hold it here).
  int32_t stateId() const override { return viewId(); }
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;
  // Its part of the digest that the agreement points compare, after its name, view id, place and on/off:
  // what of its own state every member must see alike (" broken", " sign 2"). The base adds nothing.
  virtual void DigestState(std::string& line) const;

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  // The creation set-up; tool classes run it first and then their own.
  void Awake() override;

 protected:
  bool _isLocked = false;
};

}  // namespace sv::game
