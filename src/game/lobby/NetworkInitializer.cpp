/*
 * Connect reports at once when already online, else starts a routine that waits, asks for the
 * connection and counts down. The client's onConnected stops that routine and raises success; if
 * the countdown ends first, failure is raised.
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
    me->OnConnectedToServer.Invoke();
  });
}

void NetworkInitializer::OnDestroy() {
  // Uses FindService because the client may already be gone.
  if (auto* client = app().FindService<net::NetworkClient>())
    client->onConnected.RemoveListener(connectedListener_);
}

void NetworkInitializer::Connect() {
  auto& client = app().Service<net::NetworkClient>();
  if (client.IsConnected() && !client.IsOffline()) {
    OnConnectedToServer.Invoke();
    return;
  }
  client.SetOfflineMode(false);
  // A repeated call restarts the wait, so two countdowns never run together.
  StopAllRoutines();
  StartRoutine(IConnect());
}

Routine NetworkInitializer::IConnect() {
  co_await WaitForSeconds(connectDelay);
  auto& client = app().Service<net::NetworkClient>();
  // Looked at again after the delay, since a connection may have begun meanwhile; the countdown
  // runs either way.
  if (!client.IsConnecting() && !client.IsConnected()) {
    RelayAddress::Apply(app());
    client.Connect();
  }
  // Together with the delay, failure comes 22 seconds after Connect.
  co_await WaitForSeconds(timeOut);
  app().log().Warning("No connection to the networking service after " + std::to_string(timeOut) +
                      " seconds");
  OnConnectingFailed.Invoke();
}

void NetworkInitializer::Disconnect() {
  // Ends the countdown too, so leaving on purpose raises no failure.
  StopAllRoutines();
  app().Service<net::NetworkClient>().Disconnect();
}

bool NetworkInitializer::Offline() {
  auto& client = app().Service<net::NetworkClient>();
  client.SetOfflineMode(true);
  Random& random = app().random();
  std::string name;
  name += static_cast<char>('0' + random.RangeInt(0, 8));
  name += static_cast<char>('a' + random.RangeInt(0, 24));
  name += static_cast<char>('A' + random.RangeInt(0, 24));
  return client.CreateTeam(name);
}

}  // namespace sv::game
