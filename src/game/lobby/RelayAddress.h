// Where the networking service is: the relay's address as the player set it (the settings window, stored
// in the key-value store), unless the command line names another for this run.
#pragma once

#include <cstdint>
#include <string>

#include "engine/App.h"

namespace sv::game {

// For this run only: the address given on the command line, which wins over the stored one.
struct RelayAddressOverride : AppService {
  explicit RelayAddressOverride(App&) {}
  std::string address;  // empty: none given
};

class RelayAddress {
 public:
  static constexpr const char* key = "RelayAddress";
  static constexpr const char* defaultAddress = "127.0.0.1:47500";

  // "HOST" or "HOST:PORT" (port 1..65535; without one the service's default); false for anything else,
  // an empty host or a host with spaces or control characters.
  static bool Parse(const std::string& text, std::string& host, uint16_t& port);
  // The address a connection uses now: the command line's, else the stored one, else the default.
  static std::string Current(App& app);
  // Stores a new address when it parses; false (nothing stored) otherwise.
  static bool Store(App& app, const std::string& text);
  // Points the device's networking client at Current(); a stored address that no longer parses is
  // logged and the default used instead.
  static void Apply(App& app);
};

}  // namespace sv::game
