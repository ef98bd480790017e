/*
 * Brings a headless member into a team by working the lobby's own controls. ParseLobbyPlan reads
 * the wish from the command line, EnterTeam carries it out on the open teams window, and the small
 * query functions tell a caller where the member stands. LobbyWatch reports the hub's code and
 * avatars when they differ from the last report. Its Attach must come before the first Observe,
 * because that is where the emit function is stored.
 */
#include "LobbyActions.h"

#include "Tap.h"

#include <memory>

#include "engine/ui/UI.h"
#include "game/lobby/MultiplayerHub.h"
#include "game/lobby/MultiplayerTeamsManager.h"
#include "game/lobby/TeamCode.h"
#include "game/persistence/SaveManager.h"
#include "net/NetworkClient.h"

namespace sv::runner {

using nlohmann::json;

// Clears the plan first, so a refused text leaves it at None. "join:AB12" gives the code "AB12",
// while a bare "join:" is refused by the length test. The code's form is not checked here.
bool ParseLobbyPlan(const std::string& text, LobbyPlan& plan, std::string& error) {
  plan = {};
  if (text == "create") {
    plan.way = LobbyPlan::Way::Create;
  } else if (text == "create-private") {
    plan.way = LobbyPlan::Way::CreatePrivate;
  } else if (text == "random") {
    plan.way = LobbyPlan::Way::Random;
  } else if (text.rfind("join:", 0) == 0 && text.size() > 5) {
    plan.way = LobbyPlan::Way::Join;
    plan.code = text.substr(5);
  } else {
    error = "--lobby expects create, create-private, random or join:CODE, got \"" + text + "\"";
    return false;
  }
  return true;
}

// A missing object is passed on as a null button, so TapNextFrame gives the reason under the name
// in `what`.
std::string TapButton(App& app, std::string_view objectName, const char* what) {
  GameObject* o = app.FindObject(objectName);
  return TapNextFrame(app, o ? o->GetComponent<Button>() : nullptr, what);
}

// Asks for one window and the absence of the other. While both exist, as during a change between
// them, neither this nor InTeamHub is true.
bool InTeamsWindow(App& app) {
  return app.FindObjectOfType<game::MultiplayerTeamsManager>() != nullptr &&
         app.FindObjectOfType<game::MultiplayerHub>() == nullptr;
}

bool InTeamHub(App& app) {
  return app.FindObjectOfType<game::MultiplayerHub>() != nullptr &&
         app.FindObjectOfType<game::MultiplayerTeamsManager>() == nullptr;
}

int HubAvatars(App& app) {
  auto* hub = app.FindObjectOfType<game::MultiplayerHub>();
  return hub ? static_cast<int>(hub->playerPresenters.size()) : 0;
}

// A member without the property counts as not in a mission, through the default of false.
bool AnyMemberInGame(App& app) {
  for (const net::Member& m : app.Service<net::NetworkClient>().Members())
    if (m.GetBool(game::SaveManager::isInGameKey, false)) return true;
  return false;
}

std::string EnterTeam(App& app, const LobbyPlan& plan) {
  auto* teams = app.FindObjectOfType<game::MultiplayerTeamsManager>();
  if (!teams) return "the teams window is not open";
  switch (plan.way) {
    case LobbyPlan::Way::None:
      return "no way into a team was given";
    case LobbyPlan::Way::Create:
    case LobbyPlan::Way::CreatePrivate: {
      bool wantPublic = plan.way == LobbyPlan::Way::Create;
      // Ticks the box only if it shows the opposite of the wish, since a tick on a box that is
      // already right would turn it wrong.
      if (auto* ticker = teams->visibilityTicker.Get(); ticker && ticker->isVisible() != wantPublic)
        ticker->Tick();
      return TapButton(app, "CreateTeamButton", "create button");
    }
    case LobbyPlan::Way::Random:
      return TapButton(app, "JoinRandomButton", "random-team button");
    case LobbyPlan::Way::Join: {
      InputField* field = teams->inputField.Get();
      if (!field) return "the teams window has no code field";
      // The text goes in at once and the tap follows in the next frame, so the code is in the
      // field when the button is handled.
      field->SetText(plan.code);
      return TapButton(app, "JoinByCodeButton", "join button");
    }
  }
  return "";
}

// The listener captures `this`, so the watch must stay at its address for as long as the app can
// load scenes.
void LobbyWatch::Attach(App& app, EmitFn emit) {
  emit_ = std::move(emit);
  app.sceneLoaded().AddListener([this](Scene& s) { emit_("scene_loaded", {{"scene", s.name()}}); });
  // Members leaving are in the runner's own log lines ("member_left"), for every mode alike.
}

void LobbyWatch::Observe(App& app) {
  auto* hub = app.FindObjectOfType<game::MultiplayerHub>();
  // Forgetting the last reports outside the hub makes a return to the same team report its code
  // and members again.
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
  // Comparing the dumped text catches a changed nickname or spot as well as a changed count. An
  // empty hub dumps as "[]", which differs from the cleared string, so it is reported once too.
  std::string now = members.dump();
  if (now != lastMembers_) {
    lastMembers_ = now;
    emit_("hub_members", {{"count", members.size()}, {"members", members}});
  }
}

}  // namespace sv::runner
