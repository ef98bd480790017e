#include "net/Rpc.h"

namespace sv::net {

const char* ToString(Sender s) {
  switch (s) {
    case Sender::Any:
      return "a team member";
    case Sender::Owner:
      return "the view's owner";
    case Sender::MasterClient:
      return "the master client";
    case Sender::Leader:
      return "the team's leader";
  }
  return "?";
}

RpcReceiver::~RpcReceiver() = default;

const RpcTable& RpcReceiver::Rpcs() {
  if (!table_) {
    table_ = std::make_unique<RpcTable>(*this);
    DeclareRpcs(*table_);
  }
  return *table_;
}

std::string DescribeSignature(const std::vector<ArgType>& types) {
  std::string s = "(";
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) s += ", ";
    s += ToString(types[i]);
  }
  return s + ")";
}

std::string DescribeArgs(const std::vector<RpcArg>& args) {
  std::vector<ArgType> t;
  t.reserve(args.size());
  for (auto& a : args) t.push_back(TypeOf(a));
  return DescribeSignature(t);
}

}  // namespace sv::net
