/*
 * Wires the window's two buttons to the device's TeamReconnect service, which is looked up at the
 * click and does the reconnecting or leaving; either button may be missing.
 */
#include "game/lobby/ReconnectWindow.h"

#include "engine/App.h"
#include "game/lobby/TeamReconnect.h"

namespace sv::game {

void ReconnectWindow::Show(const std::any& data) {
  Window::Show(data);
  App* device = &app();
  if (Button* b = reconnectButton.Get())
    b->onClick.AddListener([device] { device->Service<TeamReconnect>().Reconnect(); });
  if (Button* b = leaveButton.Get())
    b->onClick.AddListener([device] { device->Service<TeamReconnect>().Leave(); });
}

}  // namespace sv::game
