// Creates a team under a fresh team code, joins a random public team or a team by its code, and turns
// the networking service's answers into the four events the lobby windows listen to. Lives on the teams
// window and the team hub window.
//
// A connecter reacts only to answers to its own requests, so two connecters in one scene never both
// retry a clash or both fall back to creating a team. The service answers a created team twice
// (created, then joined): both events are raised, and a window that opens the hub on either must open
// it once.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Random.h"

namespace sv::game {

class TeamConnecter : public Component {
  SV_COMPONENT(TeamConnecter, Component)
 public:
  static constexpr int maxMembers = 4;

  // Raised now, from the service's answer in the network phase of a frame (offline, and for a request the
  // client refuses at once with code ErrorCode::InvalidOperation: inside the request).
  Event<int16_t, const std::string&> OnTeamCreatingFailed;  // return code, message
  Event<const std::string&> OnTeamCreated;                  // the team's name
  Event<int16_t, const std::string&> OnJoinToTeamFailed;    // return code, message
  Event<const std::string&> OnJoinToTeam;                   // the team's name

  // The team codes' own generator. Seeded from the device's entropy when the component wakes; a test
  // may seed it to know the next code.
  Random codeRandom;

  void CreateTeam(bool isPublic);
  // Joins a random open, visible team; with none, a public team is created after the failure is raised.
  void Connect();
  // Joins the team named `code` as given (the window upper-cases what was typed).
  void ConnectByCode(const std::string& code);

  void Awake() override;
  void OnDestroy() override;

 private:
  enum class Request { None, Create, Join, JoinRandom };
  void CreateTeamOptional(bool isPublic);
  void TeamCreated(const std::string& name);
  void TeamJoined(const std::string& name);
  void CreateFailed(int16_t code, const std::string& message);
  void JoinFailed(int16_t code, const std::string& message);
  void RandomJoinFailed(int16_t code, const std::string& message);
  void Refused(const std::string& why);

  Request request_ = Request::None;
  bool isPublic_ = true;  // what the player chose for the team being created
  ListenerHandle created_, createFailed_, joined_, joinFailed_, randomFailed_;
};

}  // namespace sv::game
