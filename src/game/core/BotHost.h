// The leader's bots: a device that can run bot hunters beside its own player offers them here, and the
// team hub's "Add bots" button asks for them. Without an offer (a build or a mode that runs no bots) the
// button stays hidden.
#pragma once

#include <functional>
#include <string>

#include "engine/App.h"

namespace sv::game {

struct BotHost : AppService {
  explicit BotHost(App&) {}
  // Starts `count` bot hunters that join the team of that code; returns how many were started.
  std::function<int(const std::string& teamCode, int count)> add;
  // Bots started that do not stand in the team yet: the spots they are coming for are taken.
  std::function<int()> arriving;

  bool offered() const { return static_cast<bool>(add); }
  int Arriving() const { return arriving ? arriving() : 0; }
};

}  // namespace sv::game
