/*
 * Turns the --lobby text into a plan and logs what a member's hub shows. Attach has to run first,
 * since it stores the emit function and sets up the listeners. Scene loads go straight out, while
 * hub events only raise changed_; the next Report then reads the hub once, however many events
 * came, and compares it with what it last wrote.
 */
#include "LobbyActions.h"

#include "engine/ui/UI.h"
#include "game/core/GameEvents.h"
#include "game/lobby/MultiplayerHub.h"
#include "game/lobby/TeamCode.h"

namespace sv::runner {

using nlohmann::json;

bool ParseLobbyPlan(const std::string& text, LobbyPlan& plan, std::string& error) {
  plan = {};
  if (text == "create") {
    plan.way = LobbyPlan::Way::Create;
  } else if (text == "create-private") {
    plan.way = LobbyPlan::Way::CreatePrivate;
  } else if (text == "random") {
    plan.way = LobbyPlan::Way::Random;
  } else if (text.rfind("join:", 0) == 0 && text.size() > 5) {
    // "join:" alone is five characters long and is refused; "join:AB12" gives the code "AB12".
    plan.way = LobbyPlan::Way::Join;
    plan.code = text.substr(5);
  } else {
    error = "--lobby expects create, create-private, random or join:CODE, got \"" + text + "\"";
    return false;
  }
  return true;
}

void LobbyWatch::Attach(App& app, EmitFn emit) {
  emit_ = std::move(emit);
  app.sceneLoaded().AddListener([this](Scene& s) { emit_("scene_loaded", {{"scene", s.name()}}); });
  // Members leaving are in the runner's own log lines ("member_left"), for every mode alike.
  subscriptions_.push_back(
      app.events().Listen<game::HubChanged>([this](const game::HubChanged&) { changed_ = true; }));
  // The hub is a window: once it is gone, the next one's code and members are news again.
  subscriptions_.push_back(
      app.events().Listen<game::WindowClosed>([this](const game::WindowClosed&) { changed_ = true; }));
}

void LobbyWatch::Report(App& app) {
  if (!changed_) return;
  changed_ = false;
  auto* hub = app.FindObjectOfType<game::MultiplayerHub>();
  if (!hub) {
    lastCode_.clear();
    lastMembers_.clear();
    return;
  }
  if (Text* code = hub->teamCodeField.Get(); code && code->text != lastCode_) {
    lastCode_ = code->text;
    emit_("team_code", {{"code", lastCode_}, {"valid", game::IsTeamCode(lastCode_)}});
  }
  json members = json::array();
  for (auto& p : hub->playerPresenters)
    members.push_back({{"nickName", p.playerNickname ? p.playerNickname->text : ""}, {"spot", p.spot}});
  // The dumped text is the comparison key, so a new nickname, spot or order of the avatars counts
  // as a change.
  std::string now = members.dump();
  if (now != lastMembers_) {
    lastMembers_ = now;
    emit_("hub_members", {{"count", members.size()}, {"members", members}});
  }
}

}  // namespace sv::runner
