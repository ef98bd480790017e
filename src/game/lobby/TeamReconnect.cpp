/*
 * Leads the player through a dropped team link, driven by the client's events. A lost connection
 * may open a question, whose answer comes back through Reconnect or Leave; a rejoin then ends in
 * Rejoined or Refused. Leave, Refused and Disconnected meet in BackToStartScreen, which keeps the
 * reason until TakeStartScreenMessage collects it.
 */
#include "game/lobby/TeamReconnect.h"

#include <cmath>
#include <utility>

#include "game/scene/SceneLoader.h"
#include "game/scene/Window.h"
#include "game/scene/WindowsManager.h"
#include "net/NetworkClient.h"
#include "net/core/Types.h"

namespace sv::game {

TeamReconnect::TeamReconnect(App& app) : app_(app) {
  auto& client = app_.Service<net::NetworkClient>();
  // These listeners capture a bare this, so the destructor must remove each of them; a listener
  // added here needs its removal there.
  lost_ = client.onConnectionLost.AddListener([this](const std::string&) { Ask(); });
  rejoined_ = client.onTeamRejoined.AddListener([this](const std::string&) { Rejoined(); });
  refused_ = client.onRejoinFailed.AddListener(
      [this](int16_t code, const std::string& message) { Refused(code, message); });
  // This listener and the next two keep inTeam_ up to date for Disconnected, which acts only while
  // it is true.
  connected_ = client.onConnected.AddListener([this] { inTeam_ = false; });
  joined_ = client.onTeamJoined.AddListener([this](const std::string&) { inTeam_ = true; });
  left_ = client.onTeamLeft.AddListener([this] { inTeam_ = false; });
  disconnected_ = client.onDisconnected.AddListener([this](const std::string& why) { Disconnected(why); });
}

TeamReconnect::~TeamReconnect() {
  if (auto* client = app_.FindService<net::NetworkClient>()) {
    client->onConnectionLost.RemoveListener(lost_);
    client->onTeamRejoined.RemoveListener(rejoined_);
    client->onRejoinFailed.RemoveListener(refused_);
    client->onConnected.RemoveListener(connected_);
    client->onTeamJoined.RemoveListener(joined_);
    client->onTeamLeft.RemoveListener(left_);
    client->onDisconnected.RemoveListener(disconnected_);
  }
}

std::string TeamReconnect::RefusalText(int16_t code, const std::string& message, double rejoinSeconds) {
  namespace E = net::ErrorCode;
  switch (code) {
    case E::TeamEnded:
      return "Your team's game ended while you were away.";
    case E::TeamNotFound:
      return "The connection to the relay was lost and your team could not be found again.";
    case E::StaleRejoinToken:
      return "You were away too long: your place in the team was not kept.";
    case E::TeamFull:
      return "Your place in the team was taken while you were away.";
    case E::OtherVersion:
      return "Your team plays another version of the game. Update the game to play with them.";
    case E::TeamServerUnreachable:
      // Rounded to whole seconds: 29.6 reads "30 s", where to_string on the double itself would
      // print six decimals.
      return "Your team could not be reached again within " + std::to_string(std::lround(rejoinSeconds)) +
             " s. Check your connection and try again.";
    default:
      return "You could not get back into your team (" + message + ").";
  }
}

void TeamReconnect::Ask() {
  auto& client = app_.Service<net::NetworkClient>();
  if (!client.AwaitingRejoinAnswer()) return;  // it gets back in by itself
  auto* windows = app_.FindObjectOfType<WindowsManager>();
  Window* w = windows ? windows->Open(WindowType::ReconnectToTeam) : nullptr;
  if (!w) {
    // Nowhere to ask: getting back in is what the player would most likely choose.
    app_.log().Warning("TeamReconnect: no window to ask in; reconnecting to the team without asking");
    client.Rejoin();
    return;
  }
  // Kept so that Reconnect and Leave can close the window whichever answer is given.
  question_ = Ref<Window>(w);
}

void TeamReconnect::Reconnect() {
  if (Window* w = question_.Get()) w->Close();
  question_.Reset();
  // The loading window opens only once the client has taken the request, since it is the rejoin's
  // answer that closes it.
  if (!app_.Service<net::NetworkClient>().Rejoin()) return;
  if (auto* windows = app_.FindObjectOfType<WindowsManager>())
    if (Window* w = windows->Open(WindowType::LoadingScreen, std::string(reconnectingText)))
      waiting_ = Ref<Window>(w);
}

void TeamReconnect::Leave() {
  if (Window* w = question_.Get()) w->Close();
  question_.Reset();
  app_.Service<net::NetworkClient>().DeclineRejoin();
  // The empty message keeps onTeamLost silent and also overwrites any older reason not yet taken.
  BackToStartScreen({});
}

void TeamReconnect::Rejoined() {
  // No scene is loaded, so the mission goes on in place. If no loading window was opened, waiting_
  // is empty and nothing happens.
  if (Window* w = waiting_.Get()) w->Close();
  waiting_.Reset();
}

void TeamReconnect::Refused(int16_t code, const std::string& message) {
  BackToStartScreen(RefusalText(code, message, app_.Service<net::NetworkClient>().settings().rejoinSeconds));
}

void TeamReconnect::Disconnected(const std::string& reason) {
  // A refused rejoin has left the team already (and said why); this is a link that ended with no way
  // back, so the team is gone with it.
  if (!inTeam_) return;
  // Cleared first, so a second report of the same loss does not send the player back twice.
  inTeam_ = false;
  BackToStartScreen("You lost your team: " + reason + ".");
}

void TeamReconnect::BackToStartScreen(std::string message) {
  // Raised before the move on the next line, which leaves message with no dependable content; from
  // there on message_ is the one to read.
  if (!message.empty()) onTeamLost.Invoke(message);
  message_ = std::move(message);
  // Both references are only dropped here; closing the windows is left to CLoseAll.
  question_.Reset();
  waiting_.Reset();
  if (auto* windows = app_.FindObjectOfType<WindowsManager>()) windows->CLoseAll();
  if (!message_.empty()) app_.log().Info("Back to the start screen: " + message_);
  SceneLoader::LoadScene(app_, kStartScreenScene);
}

std::string TeamReconnect::TakeStartScreenMessage() {
  // The exchange empties message_, so a later visit to the start screen does not repeat an old
  // reason.
  return std::exchange(message_, {});
}

}  // namespace sv::game
