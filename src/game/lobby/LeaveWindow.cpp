/*
 * Hooks the confirm button to a handler that leaves the team and then hands over to the lobby
 * start-up to return to the teams window.
 */
#include "game/lobby/LeaveWindow.h"

#include "engine/App.h"
#include "game/lobby/MultiplayerStartScreenIniter.h"

namespace sv::game {

void LeaveWindow::Show(const std::any& data) {
  Window::Show(data);
  teamHubPresenter = app().FindObjectOfType<TeamHubPresenter>();
  if (Button* b = leaveTeam.Get()) {
    Ref<LeaveWindow> self(this);
    // The listener holds a Ref and checks it, so a click does nothing once the window is gone.
    b->onClick.AddListener([self] {
      if (LeaveWindow* w = self.Get()) w->LeaveTeam();
    });
  }
}

void LeaveWindow::LeaveTeam() {
  // Without a presenter in the scene, the network client is told directly.
  if (TeamHubPresenter* p = teamHubPresenter.Get())
    p->LeaveTeam();
  else
    app().Service<net::NetworkClient>().LeaveTeam();
  if (multiplayerIniter)
    multiplayerIniter->ReturnToTeams();
  else
    app().log().Error("LeaveWindow: no lobby start-up was injected; cannot return to the teams window");
}

}  // namespace sv::game
