/*
 * Turns a wish to create a team, join one by code or join at random into a call on the shared
 * NetworkClient, and passes the client's answers on as this component's own events. request_ links
 * the two halves: a request sets it before calling the client, and an answer that does not fit it
 * is ignored. A code clash and a random join that finds no open team both lead back into
 * CreateTeamOptional, so one call from a window may take several requests.
 */
#include "game/lobby/TeamConnecter.h"

#include <utility>

#include "engine/App.h"
#include "game/lobby/TeamCode.h"
#include "net/NetworkClient.h"

namespace sv::game {

namespace {
constexpr const char* kLog = "TeamConnecter: ";
}

void TeamConnecter::Awake() {
  // Devices started alike (same build, same default seed) must still draw different codes, or every
  // creation after the first would clash.
  codeRandom.Seed(EntropySeed());

  auto& client = app().Service<net::NetworkClient>();
  // The listeners hold a Ref and look the component up at each call, so an answer that finds it
  // gone is dropped.
  Ref<TeamConnecter> self(this);
  created_ = client.onTeamCreated.AddListener([self](const std::string& name) {
    if (TeamConnecter* me = self.Get()) me->TeamCreated(name);
  });
  joined_ = client.onTeamJoined.AddListener([self](const std::string& name) {
    if (TeamConnecter* me = self.Get()) me->TeamJoined(name);
  });
  createFailed_ = client.onCreateTeamFailed.AddListener([self](int16_t code, const std::string& message) {
    if (TeamConnecter* me = self.Get()) me->CreateFailed(code, message);
  });
  joinFailed_ = client.onJoinTeamFailed.AddListener([self](int16_t code, const std::string& message) {
    if (TeamConnecter* me = self.Get()) me->JoinFailed(code, message);
  });
  randomFailed_ = client.onJoinRandomTeamFailed.AddListener([self](int16_t code, const std::string& message) {
    if (TeamConnecter* me = self.Get()) me->RandomJoinFailed(code, message);
  });
}

void TeamConnecter::OnDestroy() {
  // Without a client there is nothing to detach from, so teardown simply ends here.
  auto* client = app().FindService<net::NetworkClient>();
  if (!client) return;
  client->onTeamCreated.RemoveListener(created_);
  client->onTeamJoined.RemoveListener(joined_);
  client->onCreateTeamFailed.RemoveListener(createFailed_);
  client->onJoinTeamFailed.RemoveListener(joinFailed_);
  client->onJoinRandomTeamFailed.RemoveListener(randomFailed_);
}

void TeamConnecter::CreateTeam(bool isPublic) {
  CreateTeamOptional(isPublic);
}

void TeamConnecter::CreateTeamOptional(bool isPublic) {
  net::TeamOptions options;
  options.isOpen = true;
  options.isVisible = isPublic;
  // Kept because a clash is reported later, when the options are gone, and the retry must use the
  // same choice.
  isPublic_ = isPublic;
  options.maxMembers = maxMembers;
  std::string code = MakeTeamCode(codeRandom);
  // Set before the call because the answer can arrive inside it, as it does offline. Set
  // afterwards, that answer would meet None and be dropped.
  request_ = Request::Create;
  auto& client = app().Service<net::NetworkClient>();
  if (!client.CreateTeam(code, options)) Refused(client.refusal());
}

void TeamConnecter::Connect() {
  request_ = Request::JoinRandom;
  auto& client = app().Service<net::NetworkClient>();
  if (!client.JoinRandomTeam()) Refused(client.refusal());
}

void TeamConnecter::ConnectByCode(const std::string& code) {
  request_ = Request::Join;
  auto& client = app().Service<net::NetworkClient>();
  if (!client.JoinTeam(code)) Refused(client.refusal());
}

void TeamConnecter::Refused(const std::string& why) {
  // Never asked, so no answer comes: the failure is raised now, or the window waits for ever.
  Request was = std::exchange(request_, Request::None);
  app().log().Warning(std::string(kLog) + "the request was refused at once: " + why);
  // Both kinds of join share one failure event. request_ is already None by now, so a listener may
  // start a new request from its handler without having it wiped.
  if (was == Request::Create)
    OnTeamCreatingFailed.Invoke(net::ErrorCode::InvalidOperation, why);
  else
    OnJoinToTeamFailed.Invoke(net::ErrorCode::InvalidOperation, why);
}

void TeamConnecter::TeamCreated(const std::string& name) {
  // A creation runs Create, then Join here, then None in TeamJoined. If the join half fails
  // instead, JoinFailed accepts it because of this step.
  if (request_ != Request::Create) return;
  // The joined answer that follows belongs to this request too.
  request_ = Request::Join;
  OnTeamCreated.Invoke(name);
}

void TeamConnecter::TeamJoined(const std::string& name) {
  // Create, Join and JoinRandom all pass; only a join this connecter did not ask for is turned
  // away.
  if (request_ == Request::None) return;
  request_ = Request::None;
  OnJoinToTeam.Invoke(name);
}

void TeamConnecter::CreateFailed(int16_t code, const std::string& message) {
  if (request_ != Request::Create) return;
  request_ = Request::None;
  if (code == net::ErrorCode::TeamExists) {
    // Another team holds the code: once more with a new one, as public or private as the player chose.
    app().log().Info(std::string(kLog) + "the team code is taken; creating the team with a new code");
    // A clash raises no event, so the window keeps waiting and hears only how a later attempt
    // ends. request_ was cleared above and this call sets it to Create again.
    CreateTeamOptional(isPublic_);
    return;
  }
  app().log().Warning(std::string(kLog) + "creating a team failed (" + std::to_string(code) +
                      "): " + message);
  OnTeamCreatingFailed.Invoke(code, message);
}

void TeamConnecter::JoinFailed(int16_t code, const std::string& message) {
  if (request_ != Request::Join) return;
  request_ = Request::None;
  app().log().Warning(std::string(kLog) + "joining the team failed (" + std::to_string(code) +
                      "): " + message);
  OnJoinToTeamFailed.Invoke(code, message);
}

void TeamConnecter::RandomJoinFailed(int16_t code, const std::string& message) {
  if (request_ != Request::JoinRandom) return;
  request_ = Request::None;
  app().log().Warning(std::string(kLog) + "joining a random team failed (" + std::to_string(code) +
                      "): " + message);
  // Raised first, so the teams window closes its loading window before the new team is asked for.
  OnJoinToTeamFailed.Invoke(code, message);
  // Public, so that other random joiners can find the team. The window then sees
  // OnJoinToTeamFailed first, followed by the events of the creation.
  if (code == net::ErrorCode::NoOpenTeam) CreateTeamOptional(true);
}

}  // namespace sv::game
