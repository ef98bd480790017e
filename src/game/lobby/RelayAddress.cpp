/*
 * Checks, stores and picks the relay address and copies it into the networking client's settings.
 * Store keeps only text that Parse accepts, but Current hands back the command line's or the
 * stored text unchecked, so Apply parses it again before it touches the settings.
 */
#include "game/lobby/RelayAddress.h"

#include "engine/KeyValueStore.h"
#include "net/NetworkClient.h"

namespace sv::game {

bool RelayAddress::Parse(const std::string& text, std::string& host, uint16_t& port) {
  // The last colon splits host from port. Without one, npos makes substr take the whole text as
  // the host, and the default port stands.
  size_t colon = text.rfind(':');
  std::string h = text.substr(0, colon);
  uint32_t p = net::kDefaultPort;
  if (colon != std::string::npos) {
    std::string digits = text.substr(colon + 1);
    // Five digits at most keep p at 99999 or below, far from overflow; "70000" passes here and
    // fails the range check.
    if (digits.empty() || digits.size() > 5) return false;
    p = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      p = p * 10 + static_cast<uint32_t>(c - '0');
    }
    if (p == 0 || p > 65535) return false;
  }
  if (h.empty() || h.size() > 253) return false;
  for (char c : h)
    if (static_cast<unsigned char>(c) <= ' ' || c == ':' || c == 0x7f) return false;
  // Written only on success, so a refused text leaves the caller's host and port as they were.
  host = h;
  port = static_cast<uint16_t>(p);
  return true;
}

std::string RelayAddress::Current(App& app) {
  if (auto* o = app.FindService<RelayAddressOverride>(); o && !o->address.empty()) return o->address;
  return app.store().GetString(key, defaultAddress);
}

bool RelayAddress::Store(App& app, const std::string& text) {
  std::string host;
  uint16_t port = 0;
  if (!Parse(text, host, port)) return false;
  app.store().SetString(key, text);
  return true;
}

void RelayAddress::Apply(App& app) {
  std::string address = Current(app);
  std::string host;
  uint16_t port = 0;
  if (!Parse(address, host, port)) {
    app.log().Warning("The relay address \"" + address + "\" is not HOST or HOST:PORT; using " +
                      defaultAddress);
    Parse(defaultAddress, host, port);
  }
  auto& settings = app.Service<net::NetworkClient>().settings();
  settings.host = host;
  settings.port = port;
}

}  // namespace sv::game
