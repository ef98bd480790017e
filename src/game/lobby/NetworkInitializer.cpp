/*
 * Makes one connection attempt at a time and reports its end through two events. Connect starts a
 * routine that waits, sends the request and then serves as the time-out; the client listeners set
 * up in Awake stop that routine when an answer comes first. connecting_ marks the stretch in which
 * a failure belongs to this component.
 */
#include "game/lobby/NetworkInitializer.h"

#include "engine/App.h"
#include "game/lobby/RelayAddress.h"
#include "net/NetworkClient.h"

namespace sv::game {

void NetworkInitializer::Reflect(Reflector& r) {
  r.Field("OnConnectedToServer", OnConnectedToServer);
  r.Field("OnConnectingFailed", OnConnectingFailed);
}

void NetworkInitializer::Awake() {
  Ref<NetworkInitializer> self(this);
  connectedListener_ = app().Service<net::NetworkClient>().onConnected.AddListener([self] {
    NetworkInitializer* me = self.Get();
    if (!me) return;
    me->StopAllRoutines();  // cancels the time-out
    me->connecting_ = false;
    me->OnConnectedToServer.Invoke();
  });
  failedListener_ =
      app().Service<net::NetworkClient>().onConnectFailed.AddListener([self](const std::string& why) {
        NetworkInitializer* me = self.Get();
        // Only an attempt of ours that is still waiting: the client gave up before the time-out did.
        if (!me || !me->connecting_) return;
        me->Failed(why);
      });
}

void NetworkInitializer::OnDestroy() {
  // Uses FindService, as the client may already be gone when this component is destroyed.
  if (auto* client = app().FindService<net::NetworkClient>()) {
    client->onConnected.RemoveListener(connectedListener_);
    client->onConnectFailed.RemoveListener(failedListener_);
  }
}

void NetworkInitializer::Failed(const std::string& why) {
  StopAllRoutines();
  connecting_ = false;
  app().log().Warning("No connection to the networking service: " + why);
  OnConnectingFailed.Invoke();
}

void NetworkInitializer::Connect() {
  auto& client = app().Service<net::NetworkClient>();
  if (client.IsConnected() && !client.IsOffline()) {
    OnConnectedToServer.Invoke();
    return;
  }
  client.SetOfflineMode(false);
  // Drops an attempt still pending, so a repeated call starts the delay and the time-out afresh.
  StopAllRoutines();
  connecting_ = false;
  StartRoutine(IConnect());
}

Routine NetworkInitializer::IConnect() {
  co_await WaitForSeconds(connectDelay);
  auto& client = app().Service<net::NetworkClient>();
  // Set before the request, because a failure raised inside client.Connect() is ignored by the
  // listener unless this is true.
  connecting_ = true;
  // If a connection is already under way, no second request is sent; only the time-out runs.
  if (!client.IsConnecting() && !client.IsConnected()) {
    RelayAddress::Apply(app());
    // A connection that cannot even start says so inside the call (and this routine is over then).
    if (!client.Connect()) co_return;
  }
  co_await WaitForSeconds(timeOut);
  // Reached only when neither listener has stopped the routine.
  Failed("no connection after " + std::to_string(timeOut) + " seconds");
}

void NetworkInitializer::Disconnect() {
  StopAllRoutines();
  connecting_ = false;
  app().Service<net::NetworkClient>().Disconnect();
}

bool NetworkInitializer::Offline() {
  auto& client = app().Service<net::NetworkClient>();
  client.SetOfflineMode(true);
  Random& random = app().random();
  // One digit, one small and one capital letter: draws of 4, 2 and 3 give "4cD".
  std::string name;
  name += static_cast<char>('0' + random.RangeInt(0, 8));
  name += static_cast<char>('a' + random.RangeInt(0, 24));
  name += static_cast<char>('A' + random.RangeInt(0, 24));
  return client.CreateTeam(name);
}

}  // namespace sv::game
