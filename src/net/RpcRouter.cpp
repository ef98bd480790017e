/*
 * Carries remote calls both ways between components and the link. Send checks a call, puts it on
 * the link and, where the target includes this device, runs it through Dispatch; On feeds received
 * calls into the same Dispatch, which picks the receivers that admit the call and invokes them. A
 * vetted call takes a detour: a member sends it to the master client alone, whose Dispatch vets it
 * and sends it to everyone as its own. Until that comes back the sender keeps a copy in
 * awaitingPassOn_, which ResendAwaitingPassOn sends again when the master changes.
 */
#include "net/RpcRouter.h"

#include <algorithm>

#include "engine/App.h"
#include "net/Link.h"
#include "net/NetworkClient.h"
#include "net/NetworkView.h"
#include "net/Roster.h"
#include "net/Spawner.h"

namespace sv::net {

namespace {
constexpr const char* kPrefix = "net: ";
}  // namespace

RpcRouter::RpcRouter(App& app, NetworkClient& owner, Roster& roster, Spawner& spawner, Link& link)
    : app_(app), owner_(owner), roster_(roster), spawner_(spawner), link_(link) {}

double RpcRouter::Now() const {
  return app_.time().realtimeSinceStartup;
}

void RpcRouter::On(const msg::RpcCall& m) {
  NetworkView* v = spawner_.Find(m.viewId);
  if (!v) {
    app_.log().Info(std::string(kPrefix) + "call \"" + m.name + "\" for unknown view " +
                    std::to_string(m.viewId) + " ignored");
    return;
  }
  // A copy, because `m` is const and handlers may move from their arguments.
  auto args = m.args;
  Dispatch(*v, m.name, args, RpcInfo{m.sender, false});
}

// Judged against the roster at this moment, so after a change of master the new master's calls
// pass and the old one's do not. Even Any needs the sender to be listed in the team.
bool RpcRouter::Allowed(const NetworkView& view, Sender allowed, int32_t sender) const {
  switch (allowed) {
    case Sender::Any:
      return roster_.Find(sender) != nullptr;
    case Sender::Owner:
      return sender == view.OwnerActorNumber();
    case Sender::MasterClient:
      return sender == roster_.masterActor();
    case Sender::Leader:
      return sender == 1;
  }
  return false;
}

// Returns the reason for refusing, already logged, or empty when the call is admitted. `where` is
// a callable so that its text is built only for a refusal. The bounds are checked last, once the
// number and types of the arguments are known to match.
template <class Where>
std::string RpcRouter::Refusal(const RpcTable::Entry& e, const NetworkView& view,
                               const std::vector<RpcArg>& args, const RpcInfo& info, const Where& where) {
  std::string why;
  if (!Allowed(view, e.allowed, info.senderActor)) {
    why = "only " + std::string(ToString(e.allowed)) + " may send it";
  } else {
    bool match = args.size() == e.signature.size();
    // The size comparison comes first and ends the loop at once on a mismatch, which keeps `i`
    // inside the signature.
    for (size_t i = 0; match && i < args.size(); ++i) match = TypeOf(args[i]) == e.signature[i];
    if (!match)
      why = "expected " + DescribeSignature(e.signature) + ", got " + DescribeArgs(args);
    else if (std::string range = RpcTable::CheckRanges(e, args); !range.empty())
      why = "argument " + range;
  }
  if (!why.empty())
    app_.log().Warning(std::string(kPrefix) + "call " + where() + " from actor " +
                       std::to_string(info.senderActor) + " dropped: " + why);
  return why;
}

// Dispatch is not told which target the sender chose, so the trace always carries All.
void RpcRouter::TraceDropped(const NetworkView& view, std::string_view name, const std::vector<RpcArg>& args,
                             const RpcInfo& info, std::string_view why) {
  if (!owner_.onRpcTraced.ListenerCount()) return;
  NetworkClient::RpcTrace t{false, view.viewId, name, RemoteTarget::All, info.senderActor, &args};
  t.dropped = true;
  t.why = why;
  owner_.onRpcTraced.Invoke(t);
}

// The first component whose declaration has a vet decides for the whole object. `where` is filled
// only when one is found, and the returned entry belongs to that receiver's table.
const RpcTable::Entry* RpcRouter::FindVetted(NetworkView& view, std::string_view name, std::string& where) {
  for (auto& c : view.gameObject().components())
    if (auto* receiver = dynamic_cast<RpcReceiver*>(c.get()))
      if (const RpcTable::Entry* e = receiver->Rpcs().Find(name); e && e->vet) {
        where =
            std::string(c->TypeName()) + "." + std::string(name) + " on view " + std::to_string(view.viewId);
        return e;
      }
  return nullptr;
}

// Serves received calls and local runs alike. A handler may move from `args`, so the caller must
// not count on their content afterwards.
void RpcRouter::Dispatch(NetworkView& view, std::string_view name, std::vector<RpcArg>& args,
                         const RpcInfo& info) {
  GameObject& obj = view.gameObject();
  // Another member's vetted call is a request to the master client: only the master's passing it on
  // makes it happen (and is traced as the call received).
  std::string where;
  // Calls from the master skip this block, since Send has vetted them already or is passing them
  // on. With master 1, a request from actor 3 is vetted here on device 1, goes out again as a call
  // from 1, and then runs on each member as an ordinary call.
  if (info.senderActor != roster_.masterActor())
    if (const RpcTable::Entry* v = FindVetted(view, name, where)) {
      if (std::string why = Refusal(*v, view, args, info, [&] { return where; }); !why.empty())
        return TraceDropped(view, name, args, info, why);
      if (!owner_.IsMasterClient()) {
        const char* why = "the master client vets it and passes it on";
        app_.log().Warning(std::string(kPrefix) + "call " + where + " from actor " +
                           std::to_string(info.senderActor) + " dropped: " + why);
        return TraceDropped(view, name, args, info, why);
      }
      if (std::string why = v->vet(args, info); !why.empty()) {
        app_.log().Warning(std::string(kPrefix) + "call " + where + " from actor " +
                           std::to_string(info.senderActor) + " refused: " + why);
        return TraceDropped(view, name, args, info, "refused: " + why);
      }
      // Without the flag Send would vet again, this time with the master as sender instead of the
      // member who asked. Send also runs the call here, through a nested Dispatch, so this one has
      // nothing left to do.
      passingOn_ = true;
      Send(view, name, RemoteTarget::All, args);
      passingOn_ = false;
      return;
    }
  // Cleared before the fault hook and the admission checks: the master has dealt with the call, so
  // a later change of master must not send it again, whatever happens to it below.
  if (!awaitingPassOn_.empty() && !info.local && info.senderActor == roster_.masterActor())
    PassedOn(view, name, args);
  if (owner_.dropIncoming && info.senderActor != roster_.localActor() &&
      owner_.dropIncoming(name, info.senderActor)) {
    app_.log().Warning(std::string(kPrefix) + "call \"" + std::string(name) + "\" on view " +
                       std::to_string(view.viewId) + " dropped by the fault hook");
    return TraceDropped(view, name, args, info, "lost on the way (the fault hook)");
  }
  // Through handles: a handler may add or remove components. An object has a few receivers, so the
  // handles sit on the stack; a call builds no text unless it is logged.
  constexpr size_t kInline = 8;
  // `entry` points into the receiver's own table, so it may be used only while `component` still
  // resolves.
  struct Target {
    Ref<Component> component;
    const RpcTable::Entry* entry = nullptr;
  };
  Target inlineTargets[kInline];
  std::vector<Target> moreTargets;
  size_t count = 0;
  bool declared = false;
  std::string refused;  // why the first receiver that declares the call refused it
  // Admitted before any handler runs, so that the call is traced as received only when something here
  // takes it.
  for (auto& c : obj.components())
    if (auto* receiver = dynamic_cast<RpcReceiver*>(c.get())) {
      // Receivers are judged one by one: one may refuse the call while another on the same object
      // takes it.
      const RpcTable::Entry* e = receiver->Rpcs().Find(name);
      if (!e) continue;
      declared = true;
      auto where = [&] {
        return std::string(c->TypeName()) + "." + std::string(name) + " on view " +
               std::to_string(view.viewId);
      };
      if (std::string why = Refusal(*e, view, args, info, where); !why.empty()) {
        // Reported to the trace only when no receiver takes the call.
        if (refused.empty()) refused = std::move(why);
        continue;
      }
      Target t{Ref<Component>(c.get()), e};
      if (count < kInline)
        inlineTargets[count] = std::move(t);
      else
        moreTargets.push_back(std::move(t));
      ++count;
    }
  if (!declared) {
    app_.log().Warning(std::string(kPrefix) + "call \"" + std::string(name) + "\" on view " +
                       std::to_string(view.viewId) + " (" + obj.name() +
                       ") dropped: no component there declares it");
    return TraceDropped(view, name, args, info, "no component there declares it");
  }
  if (count == 0) return TraceDropped(view, name, args, info, refused);
  if (owner_.onRpcTraced.ListenerCount())
    owner_.onRpcTraced.Invoke(
        NetworkClient::RpcTrace{false, view.viewId, name, RemoteTarget::All, info.senderActor, &args});
  for (size_t k = 0; k < count; ++k) {
    // The ninth target, k = 8, is moreTargets[0].
    Target& t = k < kInline ? inlineTargets[k] : moreTargets[k - kInline];
    // Null when an earlier handler of this same call removed the component.
    Component* c = t.component.Get();
    if (!c) continue;
    // Each receiver gets its own copy when several take the call, since handlers may move from it.
    // A handler that throws ends that handler alone; the other receivers and the frame go on.
    if (count > 1) {
      std::vector<RpcArg> copy = args;
      app_.Guarded(*c, name, [&] { t.entry->invoke(copy, info); });
    } else {
      // A sole receiver gets the caller's arguments directly, which saves the copy.
      app_.Guarded(*c, name, [&] { t.entry->invoke(args, info); });
    }
  }
  if (owner_.onRpcHandled.ListenerCount()) owner_.onRpcHandled.Invoke(name);
}

void RpcRouter::Send(NetworkView& view, std::string_view name, RemoteTarget target,
                     std::vector<RpcArg> args) {
  if (!roster_.InTeam()) {
    app_.log().Warning(std::string(kPrefix) + "call \"" + std::string(name) + "\" not sent: not in a team");
    return;
  }
  if (view.viewId == 0) {
    app_.log().Error(std::string(kPrefix) + "call \"" + std::string(name) + "\" not sent: the view on \"" +
                     view.gameObject().name() + "\" has no view id");
    return;
  }
  if (name.empty() || name.size() > kMaxNameBytes || args.size() > kMaxArgs) {
    app_.log().Error(std::string(kPrefix) + "call \"" + std::string(name) + "\" not sent: names are 1 to " +
                     std::to_string(kMaxNameBytes) + " bytes and calls carry at most " +
                     std::to_string(kMaxArgs) + " arguments");
    return;
  }
  std::string where;
  bool toBeVetted = false;
  if (!passingOn_)
    if (const RpcTable::Entry* v = FindVetted(view, name, where)) {
      // Checks and vet see the local actor as the sender.
      RpcInfo self{roster_.localActor(), true};
      if (!owner_.IsMasterClient()) {
        // Replaces whatever target the caller asked for. Even a call to All does not run here now;
        // it runs when the master's copy arrives.
        target = RemoteTarget::MasterClient;  // the master vets it and passes it on to everyone
        toBeVetted = true;
      } else if (!Refusal(*v, view, args, self, [&] { return where; }).empty()) {
        // The master's own call must be checked before it leaves, because Dispatch does not vet
        // calls that come from the master.
        return;
      } else if (std::string why = v->vet(args, self); !why.empty()) {
        app_.log().Warning(std::string(kPrefix) + "call " + where + " from actor " +
                           std::to_string(roster_.localActor()) + " refused: " + why);
        return;
      }
    }
  // Online, All runs here and is sent, while MasterClient on the master runs here without touching
  // the link and on another member is only sent. Offline nothing is sent, so All still runs here.
  bool runHere =
      target == RemoteTarget::All || (target == RemoteTarget::MasterClient && owner_.IsMasterClient());
  bool sendOut = !link_.offline() && !(target == RemoteTarget::MasterClient && owner_.IsMasterClient());
  if (sendOut) {
    scratch_.clear();
    EncodeSendRpc(target, view.viewId, name, args, scratch_);
    // Returns before the local run as well, so an oversized call happens nowhere instead of only
    // on this device.
    if (scratch_.size() > kMaxMessageBytes) {
      app_.log().Error(std::string(kPrefix) + "call \"" + std::string(name) +
                       "\" not sent: " + std::to_string(scratch_.size()) + " bytes is over the " +
                       std::to_string(kMaxMessageBytes) + "-byte limit");
      return;
    }
    // Sent before it runs here: a call the handler sends in turn must not overtake this one.
    link_.SendEncoded(scratch_, true);
    if (toBeVetted) {
      // Expired calls go first, so a live one is pushed out only when the queue is full of live
      // ones; then the oldest gives way.
      ForgetStalePassOns();
      if (awaitingPassOn_.size() == kMaxAwaitingPassOn) awaitingPassOn_.pop_front();
      awaitingPassOn_.push_back({view.viewId, std::string(name), args, Now()});
    }
  }
  // Traced before the local run, while the arguments are still whole.
  if (owner_.onRpcTraced.ListenerCount())
    owner_.onRpcTraced.Invoke(
        NetworkClient::RpcTrace{true, view.viewId, name, target, roster_.localActor(), &args});
  if (runHere) Dispatch(view, name, args, RpcInfo{roster_.localActor(), true});
}

void RpcRouter::ForgetStalePassOns() {
  // Calls are queued in the order they were sent, so the front is the oldest and the loop can stop
  // at the first one still fresh.
  double oldest = Now() - kPassOnWaitSeconds;
  while (!awaitingPassOn_.empty() && awaitingPassOn_.front().sentAt < oldest) awaitingPassOn_.pop_front();
}

void RpcRouter::PassedOn(const NetworkView& view, std::string_view name, const std::vector<RpcArg>& args) {
  // Another member's identical call passed on first clears this one early: it may then be lost as before
  // this wait existed, but never made to happen twice.
  auto it = std::find_if(awaitingPassOn_.begin(), awaitingPassOn_.end(), [&](const AwaitingPassOn& a) {
    // View, name and arguments are all there is to match on. The search takes the oldest match and
    // erases just that one, so two identical waiting calls need two passed-on calls to clear.
    return a.viewId == view.viewId && a.name == name && a.args == args;
  });
  if (it != awaitingPassOn_.end()) awaitingPassOn_.erase(it);
}

void RpcRouter::ResendAwaitingPassOn() {
  ForgetStalePassOns();
  if (awaitingPassOn_.empty()) return;
  std::deque<AwaitingPassOn> calls;
  // Emptied before the loop because Send may queue the same calls again, with a new send time;
  // looping over the member itself would change it underfoot. Calls whose view no longer exists
  // are left out.
  calls.swap(awaitingPassOn_);
  app_.log().Info(std::string(kPrefix) + std::to_string(calls.size()) +
                  " call(s) the last master client never passed on go to the new one");
  // Through SendRpc again: to a new master elsewhere they wait once more; on this member, now the master,
  // they are vetted here and go to everyone.
  for (AwaitingPassOn& a : calls)
    if (NetworkView* v = spawner_.Find(a.viewId)) Send(*v, a.name, RemoteTarget::All, std::move(a.args));
}

}  // namespace sv::net
