/*
 * Ties a networked object to the app's NetworkClient: it registers on Awake, reports its own
 * destruction and hands its remote calls over. Ownership is worked out afresh on each query, so a
 * view with ownerActor 0 changes hands whenever the team's master client does.
 */
#include "net/NetworkView.h"

#include "engine/App.h"
#include "net/NetworkClient.h"

namespace sv::net {

void NetworkView::Awake() {
  app().Service<NetworkClient>().RegisterView(*this);
}

void NetworkView::OnDestroy() {
  if (client_) client_->ViewDestroyed(*this);
}

int32_t NetworkView::OwnerActorNumber() const {
  const NetworkClient* c = client_ ? client_ : app().FindService<NetworkClient>();
  // No client, or one outside a team, gives 0.
  if (!c || !c->InTeam()) return 0;
  return ownerActor != 0 ? ownerActor : c->MasterClientActorNumber();
}

// Asked for every synced object every frame: one client lookup, not one here and one in OwnerActorNumber.
bool NetworkView::IsMine() const {
  const NetworkClient* c = client_ ? client_ : app().FindService<NetworkClient>();
  if (!c || !c->InTeam()) return false;
  return (ownerActor != 0 ? ownerActor : c->MasterClientActorNumber()) == c->LocalActorNumber();
}

void NetworkView::SendRpc(std::string_view name, RemoteTarget target, std::vector<RpcArg> args) {
  NetworkClient& c = client_ ? *client_ : app().Service<NetworkClient>();
  c.SendRpc(*this, name, target, std::move(args));
}

}  // namespace sv::net
