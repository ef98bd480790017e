/*
 * Drives the teams window, from a button press to being in a team. Each button clears the old
 * message, opens a loading window and hands the request to the TeamConnecter, whose events bring
 * the answer. Success ends in LoadTeamHubWindow, which opens the hub and closes this window;
 * failure ends in JoinToTeamFailed, which removes the loading window and shows the reason. Show
 * must find the connecter first, since the three requests do nothing without it.
 */
#include "game/lobby/MultiplayerTeamsManager.h"

#include <cctype>

#include "engine/App.h"
#include "game/lobby/MultiplayerStartScreenIniter.h"
#include "game/lobby/TeamCode.h"
#include "game/scene/SceneLoader.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

void MultiplayerTeamsManager::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("createTeam", createTeam);
  r.Field("joinRandomTeam", joinRandomTeam);
  r.Field("joinByCode", joinByCode);
  r.Field("inputField", inputField);
  r.Field("visibilityTicker", visibilityTicker);
  r.Field("messageText", messageText);
}

void MultiplayerTeamsManager::Show(const std::any& data) {
  Window::Show(data);
  teamConnecter = GetComponent<TeamConnecter>();
  if (!teamConnecter) {
    app().log().Error(
        "MultiplayerTeamsManager: no TeamConnecter on the window's object; no team can be made");
    return;
  }
  Ref<MultiplayerTeamsManager> self(this);
  // Ties a button to a member function through a Ref, so a click after the window has gone does
  // nothing. A button not set in the template is skipped.
  auto wire = [&](Ref<Button>& button, void (MultiplayerTeamsManager::*handler)()) {
    if (Button* b = button.Get())
      b->onClick.AddListener([self, handler] {
        if (MultiplayerTeamsManager* w = self.Get()) (w->*handler)();
      });
  };
  wire(createTeam, &MultiplayerTeamsManager::CreateTeam);
  wire(joinRandomTeam, &MultiplayerTeamsManager::JoinToRandomTeam);
  wire(joinByCode, &MultiplayerTeamsManager::JoinByCode);
  // The service answers a created team with "created" and then "joined": the hub opens on the first.
  teamConnecter->OnTeamCreated.AddListener([self](const std::string& name) {
    if (MultiplayerTeamsManager* w = self.Get()) w->LoadTeamHubWindow(name);
  });
  teamConnecter->OnJoinToTeam.AddListener([self](const std::string& name) {
    if (MultiplayerTeamsManager* w = self.Get()) w->LoadTeamHubWindow(name);
  });
  teamConnecter->OnJoinToTeamFailed.AddListener([self](int16_t code, const std::string& message) {
    if (MultiplayerTeamsManager* w = self.Get()) w->JoinToTeamFailed(code, message);
  });
  teamConnecter->OnTeamCreatingFailed.AddListener([self](int16_t code, const std::string& message) {
    if (MultiplayerTeamsManager* w = self.Get()) w->JoinToTeamFailed(code, message);
  });
  if (RoomVisibilityTicker* t = visibilityTicker.Get()) t->Init();
  // Why the player is back here, when it was not its own choice.
  const auto* why = std::any_cast<std::string>(&data);
  // Other or empty data gives a null `why`, which clears the message.
  ShowMessage(why ? *why : std::string());
}

void MultiplayerTeamsManager::CreateTeam() {
  if (!teamConnecter) return;
  ShowMessage("");
  OpenLoading("Creating team");
  RoomVisibilityTicker* t = visibilityTicker.Get();
  // Without a tick box the team is created as not visible.
  teamConnecter->CreateTeam(t && t->isVisible());
}

void MultiplayerTeamsManager::JoinToRandomTeam() {
  if (!teamConnecter) return;
  ShowMessage("");
  OpenLoading("Connecting to random team");
  teamConnecter->Connect();
}

void MultiplayerTeamsManager::JoinByCode() {
  InputField* field = inputField.Get();
  if (!teamConnecter || !field || field->text().empty()) return;
  std::string code = field->text();
  // Lets a player type abc12 for ABC12. The cast to unsigned char is needed because toupper is
  // undefined for negative char values.
  for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // No service can hold a team of another shape: say so here instead of asking it.
  if (!IsTeamCode(code)) {
    ShowMessage(badCodeMessage);
    return;
  }
  ShowMessage("");
  OpenLoading("Joining to the team");
  teamConnecter->ConnectByCode(code);
}

void MultiplayerTeamsManager::LoadTeamHubWindow(const std::string& teamCode) {
  // A created team raises two events, and the second must not build another room and hub.
  if (hubOpened_) return;
  hubOpened_ = true;
  CloseLoading();
  if (multiplayerIniter)
    multiplayerIniter->OpenTeamHub(teamCode);
  else
    app().log().Error("MultiplayerTeamsManager: no lobby start-up was injected; the team hub cannot open");
  // Calls the base version on purpose: this class's own Close would leave for the start screen.
  Window::Close();
}

// Serves both failed joins and failed creations; code 5 with the text "full" reads "5: full".
void MultiplayerTeamsManager::JoinToTeamFailed(int16_t returnCode, const std::string& message) {
  CloseLoading();
  ShowMessage(std::to_string(returnCode) + ": " + message);
}

void MultiplayerTeamsManager::Close() {
  // Both are fetched before the window closes, so nothing below has to go through the closed
  // window.
  WindowsManager* wm = windowsManager;
  App& device = app();
  Window::Close();
  if (wm) wm->Open(WindowType::LoadingScreen, std::string("Leaving multiplayer"));
  SceneLoader::LoadScene(device, kStartScreenScene);
}

void MultiplayerTeamsManager::OpenLoading(const char* text) {
  // Closes an earlier loading window first, since loading_ can track only one.
  CloseLoading();
  if (windowsManager) loading_ = windowsManager->Open(WindowType::LoadingScreen, std::string(text));
}

void MultiplayerTeamsManager::CloseLoading() {
  if (Window* w = loading_.Get()) w->Close();
  loading_ = nullptr;
}

void MultiplayerTeamsManager::ShowMessage(const std::string& text) {
  if (Text* t = messageText.Get()) t->text = text;
  if (!text.empty()) app().log().Info("MultiplayerTeamsManager: " + text);
}

}  // namespace sv::game
