/*
 * Carries a use to every member through the `Use` call, tells whose hand holds an item, and writes
 * and restores an item's state. The hand is not stored in the item: holder() derives it from the
 * parent object and the inventory's current tool, and the state methods and ForceDrop build on
 * that answer. Awake finds the audio source, the network view and the ghost presenter that the
 * other methods read, so it has to run before them.
 */
#include "game/tools/ToolItem.h"

#include "engine/App.h"
#include "engine/physics/Rigidbody.h"
#include "game/ghost/GhostPresenter.h"
#include "game/player/Inventory.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"

namespace sv::game {

bool ToolItem::ghostHasEvidence() const {
  return ghostPresenter && ghostPresenter->TryFindEvidence(targetEvidence);
}

std::string ToolItem::objectName() const {
  return isLocked() ? lockedDisplayName : displayName;
}

void ToolItem::SyncUse() {
  if (!networkView) {
    app().log().Warning("ToolItem: \"" + gameObject().name() + "\" has no NetworkView; its use goes nowhere");
    return;
  }
  // isUsed is not touched here; it changes in Use when the call is delivered, on this member too.
  networkView->RPC("Use", net::RemoteTarget::All);
}

void ToolItem::DigestState(std::string&) const {}

void ToolItem::Use() {
  isUsed = !isUsed;
}

PlayerBehaviour* ToolItem::holder() const {
  GameObject* parent = gameObject().parent();
  if (!parent) return nullptr;
  PlayerBehaviour* player = parent->GetComponentInParent<PlayerBehaviour>(true);
  // Hanging under a player is not enough: that player's inventory must also name this item as its
  // current tool.
  if (!player || !player->inventory || player->inventory->currentTool() != this) return nullptr;
  return player;
}

void ToolItem::WriteState(net::Writer& w) const {
  w.Bool(isUsed);
  w.Bool(_isLocked);
  PlayerBehaviour* hand = holder();
  // Actor 0 stands for no hand, and ReadState takes it as lying in the world.
  w.I32(hand ? hand->ownerActor() : 0);
  Vector3 p = transform().position();
  Quaternion q = transform().rotation();
  w.Vector({p.x, p.y, p.z});
  w.Rotation({q.x, q.y, q.z, q.w});
}

void ToolItem::ReadState(net::Reader& r) {
  bool used = r.Bool();
  bool lock = r.Bool();
  int32_t heldBy = r.I32();
  net::Vec3 p = r.Vector();
  net::Quat q = r.Rotation();
  // Everything is read before anything is applied, so a message cut short leaves the item as it
  // was.
  if (!r.ok()) return;
  isUsed = used;
  _isLocked = lock;
  // The hand it is in moved while this member missed the calls: it follows the writer's, locally (the
  // pick-up and the drop were the others' calls, and they have all applied them).
  PlayerBehaviour* hand = holder();
  // Held by actor 3 here but by 5 at the writer, the item is dropped first and then given to 5. If
  // both name the same actor, neither the drop nor the branches below run and the item stays in
  // the hand.
  if (hand && hand->ownerActor() != heldBy && hand->inventory) {
    hand->inventory->SyncTryDrop();
    // Clears any speed left after the drop, so that the item does not drift from where it is put
    // next.
    if (auto* body = GetComponent<Rigidbody>()) body->SetVelocity(Vector3::Zero());
    hand = nullptr;
  }
  if (heldBy != 0 && !hand) {
    for (PlayerBehaviour* player : app().FindObjectsOfType<PlayerBehaviour>())
      if (player->ownerActor() == heldBy && player->inventory && !player->inventory->hasTool()) {
        // The inventory finds the item by its view id, so without a network view no pick-up is
        // made.
        if (networkView) player->inventory->SyncPickUp(networkView->viewId);
        return;
      }
    app().log().Warning("ToolItem \"" + gameObject().name() + "\": held by actor " + std::to_string(heldBy) +
                        ", whose player has no free hand here");
    return;
  }
  if (heldBy == 0) {
    // The written place is used only for an item in no hand; a held one moves with its holder.
    transform().SetPosition({p.x, p.y, p.z});
    transform().SetRotation(Quaternion(q.x, q.y, q.z, q.w));
  }
}

void ToolItem::ForceDrop() {
  PlayerBehaviour* player = holder();
  // Only the machine that owns the holder's player goes on, so this may be called on every member
  // and one of them acts.
  if (!player || !player->networkView || !player->networkView->IsMine()) return;
  if (PlayerUI* ui = player->playerUI()) ui->DropTool();
}

void ToolItem::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("targetEvidence", targetEvidence);
  r.Field("displayName", displayName);
  r.Field("lockedDisplayName", lockedDisplayName);
  r.Field("lockWhenUsed", lockWhenUsed);
  r.Field("_isLocked", _isLocked);
}

void ToolItem::DeclareRpcs(net::RpcTable& table) {
  table.Add("Use", &ToolItem::Use, net::Sender::Any);
  // Only the player holding the item may use it; the master client, which knows every hand, checks.
  table.Vet("Use", [this](const std::vector<net::RpcArg>&, const net::RpcInfo& info) -> std::string {
    // The sender's player is found by actor number. An empty string accepts the call; any other
    // text is the reason for refusing it.
    for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>())
      if (p->ownerActor() == info.senderActor)
        return p->inventory && p->inventory->currentTool() == this
                   ? std::string()
                   : "its player does not hold \"" + gameObject().name() + "\"";
    return "actor " + std::to_string(info.senderActor) + " has no player here";
  });
}

void ToolItem::Awake() {
  audioSource = GetComponent<AudioSource>();
  if (audioSource) audioSource->spatialBlend = 1;
  networkView = GetComponent<net::NetworkView>();
  ghostPresenter = app().FindObjectOfType<GhostPresenter>(true);
}

}  // namespace sv::game
