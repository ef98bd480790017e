// Remote calls as one client routes them: sending a call to its targets (running it here at once when
// it is for everyone, or for the master client on the master), and handing an arriving call to the
// components of its view once the sender's right, the argument types and the bounds are checked. A call
// that the master client vets goes from another member to the master, which vets it and passes it on to
// everyone; the member keeps it until the passing on comes back, and sends it again to a new master if
// the old one dropped out first. Every call is traced on the client's onRpcTraced, and the client's
// dropIncoming hook (fault injection for tests) may lose one on arrival.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "net/Rpc.h"
#include "net/core/Wire.h"

namespace sv {
class App;
}

namespace sv::net {

class Link;
class NetworkClient;
class NetworkView;
class Roster;
class Spawner;

class RpcRouter {
 public:
  RpcRouter(App& app, NetworkClient& owner, Roster& roster, Spawner& spawner, Link& link);

  // Sends a call on `view` (NetworkView::SendRpc comes here).
  void Send(NetworkView& view, std::string_view name, RemoteTarget target, std::vector<RpcArg> args);
  // A call from the service.
  void On(const msg::RpcCall& m);
  // The master client changed: the calls the last one never passed on go to the new one.
  void ResendAwaitingPassOn();
  // The team ended here: nothing waits to be passed on.
  void Clear() { awaitingPassOn_.clear(); }

 private:
  void Dispatch(NetworkView& view, std::string_view name, std::vector<RpcArg>& args, const RpcInfo& info);
  bool Allowed(const NetworkView& view, Sender allowed, int32_t sender) const;
  // The sender's right, the argument types and the bounds; empty when the call is admitted, otherwise
  // why not, after a log line saying which failed. `where()` names the call for that line; it is made
  // only when a line is written, so an admitted call builds no text.
  template <class Where>
  std::string Refusal(const RpcTable::Entry& e, const NetworkView& view, const std::vector<RpcArg>& args,
                      const RpcInfo& info, const Where& where);
  void TraceDropped(const NetworkView& view, std::string_view name, const std::vector<RpcArg>& args,
                    const RpcInfo& info, std::string_view why);
  // The first declaration of `name` on the view's components that the master client vets, or null;
  // `where` names it for log lines.
  const RpcTable::Entry* FindVetted(NetworkView& view, std::string_view name, std::string& where);

  // This member's vetted calls, sent to the master client to vet and pass on, until its passing one on
  // comes back. A master that drops out with calls in flight never passes them on; the relay tells of
  // the new master after everything the old one passed on, so what is still here then goes again to the
  // new one, and a press made in that moment is not lost. A call the master refused never comes back,
  // so one older than kPassOnWaitSeconds (the longest a dead master goes unnoticed, and more) is let go.
  struct AwaitingPassOn {
    int32_t viewId = 0;
    std::string name;
    std::vector<RpcArg> args;
    double sentAt = 0;
  };
  static constexpr double kPassOnWaitSeconds = 15;
  static constexpr size_t kMaxAwaitingPassOn = 64;
  void ForgetStalePassOns();
  void PassedOn(const NetworkView& view, std::string_view name, const std::vector<RpcArg>& args);
  double Now() const;

  App& app_;
  NetworkClient& owner_;
  Roster& roster_;
  Spawner& spawner_;
  Link& link_;
  std::deque<AwaitingPassOn> awaitingPassOn_;
  // Whether the master client is passing on a call it has vetted (it is not vetted again).
  bool passingOn_ = false;
  Bytes scratch_;
};

}  // namespace sv::net
