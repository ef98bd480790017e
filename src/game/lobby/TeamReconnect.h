// What a player sees when this device's own link to its team drops. Where the client asks first (the
// desktop game), the question "Reconnect to your team?": yes gets back in place, no gives the team up and
// goes to the start screen. When the way back is refused (the team ended, is full, the place was not
// kept, another version) or runs out of time, or the link ends with no way back at all (the relay shut
// down), the start screen comes up with a line saying why.
// One per device, made by the game's registration.
#pragma once

#include <cstdint>
#include <string>

#include "engine/App.h"
#include "engine/Event.h"
#include "engine/Ref.h"

namespace sv::game {

class Window;

class TeamReconnect : public AppService {
 public:
  explicit TeamReconnect(App& app);
  ~TeamReconnect() override;
  TeamReconnect(const TeamReconnect&) = delete;
  TeamReconnect& operator=(const TeamReconnect&) = delete;

  static constexpr const char* reconnectingText = "Reconnecting";

  // The start screen's line for a rejoin that failed with the service's `code` (its `message` where the
  // code is none the game knows); `rejoinSeconds` is how long the client tried.
  static std::string RefusalText(int16_t code, const std::string& message, double rejoinSeconds);

  // The question's answers. Reconnect: back in place, with the loading window until the team answers.
  // Leave: the team is given up and the start screen comes, with no message (the player chose it).
  void Reconnect();
  void Leave();

  // Why the player was sent back to the start screen, for that screen to show; taken once. Empty when
  // the player came by choice.
  std::string TakeStartScreenMessage();

  // The device lost its team for good and is on its way to the start screen (the line it will show).
  // Raised now, inside the network phase; not raised when the player chose to leave.
  Event<const std::string&> onTeamLost;

 private:
  void Ask();
  void Rejoined();
  void Refused(int16_t code, const std::string& message);
  void BackToStartScreen(std::string message);
  App& app_;
  void Disconnected(const std::string& reason);
  ListenerHandle lost_, rejoined_, refused_, connected_, joined_, left_, disconnected_;
  bool inTeam_ = false;  // in a team over this connection (a new connection starts without one)
  Ref<Window> question_, waiting_;
  std::string message_;
};

}  // namespace sv::game
