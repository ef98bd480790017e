// The in-process carrier: several clients in one process (one per App) reach one Relay through memory,
// so a test can run a whole team, step it frame by frame and read every member. Faults can be injected:
// a delay and jitter on every delivery, loss (unreliable packets vanish, reliable ones arrive late but in
// order, as a resend would), and cutting one member off, after which both sides see the link time out.
//
// Time: each endpoint reports its own App's real time when it polls; the hub maps every endpoint onto
// one clock (an endpoint that joins later starts at the hub's present), and the hub's time is the
// furthest any endpoint has reached. Delays are measured on that clock and applied once, on the way to
// the receiver. With no delay a packet is delivered at the receiver's next poll.
//
// Single-threaded: the Apps that share a hub are stepped on one thread. Endpoints may outlive the hub
// (they then see a closed link) and the hub may outlive them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/core/Relay.h"
#include "net/core/Transport.h"

namespace sv::net {

struct HubSettings {
  double delay = 0;          // seconds added to every delivery
  double jitter = 0;         // up to this many further seconds, drawn per packet
  double loss = 0;           // 0..1: chance that a packet is lost (reliable ones are resent)
  double resendDelay = 0.1;  // what a lost reliable packet costs
  double cutTimeout = 1.0;   // seconds of silence before a cut-off member is seen as gone
  uint64_t seed = 1;         // for jitter and loss, so faulty runs replay
  RelaySettings relay;
};

class Hub {
 public:
  explicit Hub(HubSettings settings = {});
  ~Hub();
  Hub(const Hub&) = delete;
  Hub& operator=(const Hub&) = delete;

  // A new link to the relay; OnConnected comes at its first poll (after the delay).
  std::unique_ptr<ClientTransport> Connect();

  // Fault injection. Settings may change at any time and apply to packets sent from then on.
  HubSettings& settings();
  // Silences a link in both directions; after cutTimeout the relay drops the member and the endpoint
  // sees OnDisconnected. Returns false when there is no such live link.
  bool CutOff(PeerId peer);
  bool CutOff(std::string_view team, int32_t actor);

  Relay& relay();
  double now() const;
  // The relay's log lines (dropped packets), oldest first. `sink` also receives each as it is written.
  const std::vector<std::string>& relayLog() const;
  void SetLogSink(std::function<void(std::string_view)> sink);

  struct Core;  // shared with the endpoints

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace sv::net
