/*
 * Forwards the master-client question to the app's network client service.
 */
#include "game/tools/ToolParts.h"

#include "net/NetworkClient.h"

namespace sv::game {

bool IsMasterClient(App& app) {
  return app.Service<net::NetworkClient>().IsMasterClient();
}

}  // namespace sv::game
