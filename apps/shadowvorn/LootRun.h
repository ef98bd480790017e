// What the event log says about the loot on each member (its pieces named as in play/LootNames.h): the
// loot laid out, the cart's value as that member keeps it, each knock's cost, and the sale.
//
// The knocks, the cart's changes and the sale come as game events in the middle of a frame; the watch
// keeps what it heard and writes it at the log's point of the frame (Report), as one line per piece
// whose price fell since the last report, and one for the cart when what it counts differs from the
// last line written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/EventBus.h"

namespace sv {
class App;
}

namespace sv::runner {

using EmitFn = std::function<void(const std::string& event, nlohmann::json fields)>;

class LootWatch {
 public:
  explicit LootWatch(App& app);
  // Once per frame per member, after the set-up: emits "loot" once, then "cart", "loot_damaged" and
  // "sale" as they happened.
  void Report(App& app, const EmitFn& emit);

 private:
  bool listed_ = false;
  std::map<uint64_t, float> reported_;  // each piece's price as last written, by instance id
  std::map<uint64_t, float> knocked_;   // pieces whose price fell since the last report: the price now
  bool cartChanged_ = false;
  float cartValue_ = -1;
  size_t cartItems_ = 0;
  bool targetReached_ = false;
  bool sold_ = false;
  std::vector<Subscription> subscriptions_;
};

}  // namespace sv::runner
