/*
 * Runs the hub window where a team gathers before a mission. Show wires the buttons and presenter
 * events, builds the list of locations and puts one avatar on a spot for each member; later
 * arrivals and departures go through SpawnConnectedPlayer and DestroyPlayerAvatar. playerPositions
 * records which spots are free and playerPresenters which avatar stands where, so the two must
 * change together. Update polls the bot host each frame, because the start and add-bots buttons
 * depend on how many bots are still arriving. Show has to run first: it finds the presenter and
 * fills the state the other methods rely on.
 */
#include "game/lobby/MultiplayerHub.h"

#include <algorithm>

#include "engine/App.h"
#include "game/core/BotHost.h"
#include "game/core/GameEvents.h"
#include "game/lobby/MultiplayerStartScreenIniter.h"
#include "game/scene/ContentLoader.h"
#include "game/scene/Locations.h"
#include "game/scene/WindowsManager.h"

namespace sv::game {

namespace {
constexpr const char* kLog = "MultiplayerHub: ";
}

// SpawnPlayerAvatar hangs the label under the avatar, so the label is looked up and destroyed
// before the object that carries it.
void PlayerPresenter::Destroy(App& app) {
  if (Text* label = playerNickname.Get()) app.Destroy(label->gameObject());
  if (GameObject* skin = playerSkin.Get()) app.Destroy(*skin);
}

void MultiplayerHub::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("startGame", startGame);
  r.Field("leaveTeam", leaveTeam);
  r.Field("addBots", addBots);
  r.Field("playerNameFieldTemplate", playerNameFieldTemplate);
  r.Field("startGameErrorText", startGameErrorText);
  r.Field("locationChoice", locationChoice);
  r.Field("locationName", locationName);
  r.Field("playersCount", playersCount);
  r.Field("teamCodeField", teamCodeField);
  r.Field("visibilityTicker", visibilityTicker);
  r.Field("visibilityConfigPanel", visibilityConfigPanel);
}

// The order matters: the skins, the spots and the room must be ready before the loop that spawns
// avatars, and the presenter before anything that asks who leads.
void MultiplayerHub::Show(const std::any& data) {
  Window::Show(data);
  auto& client = app().Service<net::NetworkClient>();
  // Closed when the team left for a mission; members may join again now it is back.
  client.SetTeamOpen(true);

  if (RoomVisibilityTicker* t = visibilityTicker.Get()) {
    t->Init();
    Ref<MultiplayerHub> self(this);
    // The listeners in Show hold a Ref to the window, not a bare pointer, so a callback that
    // arrives after the window has gone finds null and does nothing.
    t->onTicked.AddListener([self](bool visible) {
      if (MultiplayerHub* h = self.Get()) h->SetRoomVisibility(visible);
    });
    t->SetTick(client.CurrentTeam() && client.CurrentTeam()->isVisible);
  }
  if (!client.IsMasterClient())
    if (GameObject* panel = visibilityConfigPanel.Get()) app().Destroy(*panel);

  // The pointer form of any_cast gives null on a wrong or empty payload instead of throwing. The
  // window then opens without new spots, and with none each spawn ends in a warning while the
  // buttons still get wired.
  if (auto* record = std::any_cast<PlayersRoomData>(&data)) {
    positions = record->positions;
    cam = record->camera;
    if (Text* code = teamCodeField.Get()) code->text = record->teamCode;
    app().events().Raise(HubChanged{*this});
  } else {
    app().log().Error(std::string(kLog) + "opened without the players' room; no avatars can stand");
  }
  skinDataBase = std::make_unique<SkinDataBase>(app());
  skinDataBase->LoadSkins();
  teamConnecter = GetComponent<TeamConnecter>();
  // Leadership and the member list both come from the presenter, so without it Show stops here,
  // before any button is wired.
  teamHubPresenter = GetComponent<TeamHubPresenter>();
  if (!teamHubPresenter) {
    app().log().Error(std::string(kLog) + "no TeamHubPresenter on the window's object");
    return;
  }
  // Every spot starts free. Its index in this list is the id that SpawnPlayerAvatar takes and
  // PlayerPresenter keeps as `spot`.
  playerPositions.clear();
  for (const auto& p : positions) playerPositions.push_back({true, p});

  Ref<MultiplayerHub> self(this);
  if (Button* b = startGame.Get()) {
    b->onClick.AddListener([self] {
      if (MultiplayerHub* h = self.Get()) h->StartGame();
    });
    b->gameObject().SetActive(teamHubPresenter->isLeader());
  }
  if (Button* b = leaveTeam.Get())
    b->onClick.AddListener([self] {
      if (MultiplayerHub* h = self.Get()) h->OpenLeaveWindow();
    });
  if (Button* b = addBots.Get())
    b->onClick.AddListener([self] {
      if (MultiplayerHub* h = self.Get()) h->AddBots();
    });
  playersRoom = app().FindObjectOfType<PlayersRoom>();

  locations = BuiltInLocations(app());
  // A downloaded location that is already listed is skipped, and the built-in ones keep their
  // places in front: built-in A, B and downloaded B, C give A, B, C.
  if (auto* content = app().FindService<ContentSettings>())
    for (const std::string& l : content->downloadedLocations)
      if (std::find(locations.begin(), locations.end(), l) == locations.end()) locations.push_back(l);
  if (locations.empty())
    app().log().Error(std::string(kLog) + "no location on offer (the content's \"" + kLocationsFolder +
                      "\" folder is empty); the game cannot start");
  chosenLocation = 0;
  if (Button* b = locationChoice.Get()) {
    b->onClick.AddListener([self] {
      if (MultiplayerHub* h = self.Get()) h->NextLocation();
    });
    b->gameObject().SetActive(teamHubPresenter->isLeader() && locations.size() > 1);
  }
  if (Text* t = locationName.Get()) t->text = chosenLevel();

  // A copy: spawning reads properties only, but the list is the service's.
  std::vector<net::Member> members = teamHubPresenter->players();
  // The place in the member list picks the spot, so the third member stands on spot 2. Members
  // beyond the last spot get no avatar, only a warning.
  for (size_t id = 0; id < members.size(); ++id) SpawnPlayerAvatar(static_cast<int>(id), members[id]);

  teamHubPresenter->OnPlayerConected.AddListener([self](const net::Member& m) {
    if (MultiplayerHub* h = self.Get()) h->SpawnConnectedPlayer(m);
  });
  teamHubPresenter->OnPlayerDisconected.AddListener([self](const net::Member& m) {
    if (MultiplayerHub* h = self.Get()) h->DestroyPlayerAvatar(m);
  });
  teamHubPresenter->OnRoomClosing.AddListener([self] {
    if (MultiplayerHub* h = self.Get()) h->LeaveTeam();
  });
  teamHubPresenter->OnLevelFailed.AddListener([self](const std::string& line) {
    MultiplayerHub* h = self.Get();
    if (h && h->multiplayerIniter) h->multiplayerIniter->ReturnToTeams(line);
  });
  if (saveManager) saveManager->SetInGameStatus(false);
  UpdateUI();
}

// Does not check that the spot is free; the callers choose one that is. The spot is marked taken
// and a presenter stored only once both avatar and spot exist, so a failed spawn leaves the spot
// available.
void MultiplayerHub::SpawnPlayerAvatar(int id, const net::Member& player) {
  if (id < 0 || id >= static_cast<int>(playerPositions.size())) {
    app().log().Warning(std::string(kLog) + "no spot " + std::to_string(id) + " for " + player.nickName);
    return;
  }
  GameObject* spot = playerPositions[static_cast<size_t>(id)].position.Get();
  // A member without a skin property counts as skin 0; an id the database does not know falls back
  // to the first loaded skin.
  auto skin = skinDataBase ? skinDataBase->GetSkinByID(player.GetInt(SaveManager::skinKey, 0)) : nullptr;
  if (!skin && skinDataBase && !skinDataBase->GetSkins().empty()) skin = skinDataBase->GetSkins().front();
  GameObject* avatar = skin ? app().Instantiate(*skin) : nullptr;
  if (!avatar || !spot) {
    app().log().Error(std::string(kLog) + "cannot show " + player.nickName + ": no skin or no spot");
    // The avatar may have been made although its spot is missing; no presenter would track it, so
    // it goes at once.
    if (avatar) app().Destroy(*avatar);
    return;
  }
  // The spot's world position and rotation are written as local values, so this has to happen
  // before the avatar is parented to the room.
  avatar->transform().SetLocalPosition(spot->transform().position());
  avatar->transform().SetLocalRotation(spot->transform().rotation());
  playerPositions[static_cast<size_t>(id)].isAvailable = false;

  Text* label = nullptr;
  if (playerNameFieldTemplate) {
    if (GameObject* l = app().Instantiate(*playerNameFieldTemplate)) {
      // Position first, then LookAt, since the direction to the camera depends on where the label
      // stands. For an avatar at height 0 the label sits at height 2. It is parented last, once
      // its final pose is set.
      l->transform().SetPosition(avatar->transform().position() + Vector3{0, labelHeight, 0});
      if (GameObject* c = cam.Get()) l->transform().LookAt(c->transform().position());
      // Text faces away from its forward axis: turned round, it reads from the camera.
      l->transform().Rotate({0, 180, 0});
      label = l->GetComponentInChildren<Text>();
      if (label) label->text = player.nickName;
      l->transform().SetParent(&avatar->transform(), true);
    }
  }
  // Where the room stands, the avatar stays on its spot.
  if (PlayersRoom* room = playersRoom.Get()) avatar->transform().SetParent(&room->transform(), true);
  playerPresenters.push_back({avatar, label, id, player.actorNumber});
}

// Takes the lowest free index: with spots 0 and 2 taken, the newcomer stands on spot 1.
void MultiplayerHub::SpawnConnectedPlayer(const net::Member& player) {
  for (size_t i = 0; i < playerPositions.size(); ++i)
    if (playerPositions[i].isAvailable) {
      SpawnPlayerAvatar(static_cast<int>(i), player);
      UpdateUI();
      return;
    }
}

// Matches by actor number, as nicknames can repeat. A member who never got an avatar matches
// nothing, and the window is still refreshed.
void MultiplayerHub::DestroyPlayerAvatar(const net::Member& player) {
  for (size_t i = 0; i < playerPresenters.size(); ++i) {
    if (playerPresenters[i].actorNumber != player.actorNumber) continue;
    // Copied out first, because erase would invalidate a reference into the vector.
    PlayerPresenter gone = playerPresenters[i];
    playerPresenters.erase(playerPresenters.begin() + static_cast<std::ptrdiff_t>(i));
    gone.Destroy(app());
    if (gone.spot >= 0 && gone.spot < static_cast<int>(playerPositions.size()))
      playerPositions[static_cast<size_t>(gone.spot)].isAvailable = true;
    break;
  }
  UpdateUI();
}

// The count comes from the network client and not from the avatars, so a member for whom there was
// no spot is counted too.
void MultiplayerHub::UpdateUI() {
  size_t count = app().Service<net::NetworkClient>().Members().size();
  if (Text* t = playersCount.Get()) t->text = "Count of players: " + std::to_string(count);
  ShowAddBots();
  app().events().Raise(HubChanged{*this});
}

void MultiplayerHub::Update() {
  // Bots arrive and give up on their own time, not only when a member enters or leaves.
  ShowAddBots();
}

// Bots on their way already count as taken, so a second press cannot order them twice: a team of 4
// with 2 members and 1 bot arriving has 1 empty spot.
int MultiplayerHub::EmptySpots() const {
  auto& client = app().Service<net::NetworkClient>();
  const net::TeamInfo* team = client.CurrentTeam();
  // A closed team is on its way to a mission (or on one): nobody more comes in.
  if (!team || !team->isOpen) return 0;
  // A team that states no limit (0 or less) falls back to the client's own maximum.
  int size = team->maxMembers > 0 ? team->maxMembers : net::kMaxMembers;
  auto* host = app().FindService<BotHost>();
  int taken = static_cast<int>(client.Members().size()) + (host ? host->Arriving() : 0);
  return std::max(0, size - taken);
}

// The start button is handled before the early return below, so it still follows the bots in a
// window without an add-bots button. Without a bot host it stays pressable.
void MultiplayerHub::ShowAddBots() {
  auto* host = app().FindService<BotHost>();
  // A start closes the team: it waits for the bots on their way.
  if (Button* start = startGame.Get()) start->interactable = !host || host->Arriving() == 0;
  Button* b = addBots.Get();
  if (!b) return;
  bool shown =
      host && host->offered() && teamHubPresenter && teamHubPresenter->isLeader() && EmptySpots() > 0;
  // Runs every frame, so the object is switched only when its state really changes.
  if (b->gameObject().activeSelf() != shown) b->gameObject().SetActive(shown);
}

void MultiplayerHub::AddBots() {
  auto* host = app().FindService<BotHost>();
  auto& client = app().Service<net::NetworkClient>();
  int empty = EmptySpots();
  // Repeats the conditions under which the button shows, since they may have changed by the time
  // of the press. A non-zero `empty` also proves there is a current team, which the lines below
  // dereference.
  if (!host || !host->offered() || !teamHubPresenter || !teamHubPresenter->isLeader() || empty == 0) return;
  int started = host->add(client.CurrentTeam()->name, empty);
  app().log().Info(std::string(kLog) + std::to_string(started) + " bot hunter" + (started == 1 ? "" : "s") +
                   " on the way to team " + client.CurrentTeam()->name);
  ShowAddBots();
}

void MultiplayerHub::SetRoomVisibility(bool isVisible) {
  app().Service<net::NetworkClient>().SetTeamVisible(isVisible);
}

// Checks in turn that the player leads, that no bot is arriving, that no member is still in a
// mission and that there is a location. Only the member in a mission brings up the error text.
void MultiplayerHub::StartGame() {
  if (!teamHubPresenter || !teamHubPresenter->isLeader()) return;
  if (auto* host = app().FindService<BotHost>(); host && host->Arriving() > 0) return;
  for (const net::Member& m : teamHubPresenter->players())
    if (m.GetBool(SaveManager::isInGameKey, false)) {
      app().log().Info(std::string(kLog) + m.nickName + " is still in a mission; the game cannot start yet");
      ShowStartGameError();
      return;
    }
  if (locations.empty()) return;
  teamHubPresenter->StartGame(chosenLevel());
  // Refreshes the buttons at once instead of on the next frame.
  ShowAddBots();
}

void MultiplayerHub::NextLocation() {
  // Guards the modulo below, which is undefined for a size of 0. With 3 locations the choice runs
  // 0, 1, 2 and back to 0.
  if (locations.empty()) return;
  chosenLocation = (chosenLocation + 1) % locations.size();
  if (Text* t = locationName.Get()) t->text = chosenLevel();
}

// Stops a fade still running, so that two routines never write the same alpha, and starts again
// from invisible on each refused press.
void MultiplayerHub::ShowStartGameError() {
  StopAllRoutines();
  if (CanvasGroup* g = startGameErrorText.Get()) g->alpha = 0;
  StartRoutine(IStartGameError());
}

// Alpha changes by deltaTime, so each fade takes about a second around the hold of
// errorHoldSeconds. The Ref is looked up again after every wait, because the text may be gone by
// the next frame.
Routine MultiplayerHub::IStartGameError() {
  while (CanvasGroup* g = startGameErrorText.Get()) {
    float next = g->alpha + app().time().deltaTime;
    // Leaves before overshooting, and the line after the loop sets exactly 1: from 0.95 a step of
    // 0.1 would give 1.05.
    if (next > 1) break;
    g->alpha = next;
    co_await NextFrame();
  }
  if (CanvasGroup* g = startGameErrorText.Get()) g->alpha = 1;
  co_await WaitForSecondsRealtime(errorHoldSeconds);
  while (CanvasGroup* g = startGameErrorText.Get()) {
    float next = g->alpha - app().time().deltaTime;
    if (next < 0) break;
    g->alpha = next;
    co_await NextFrame();
  }
  if (CanvasGroup* g = startGameErrorText.Get()) g->alpha = 0;
}

void MultiplayerHub::OpenLeaveWindow() {
  if (windowsManager) windowsManager->Open(WindowType::LeaveWindow);
}

// Answers OnRoomClosing; the leave button takes the other path, through OpenLeaveWindow.
void MultiplayerHub::LeaveTeam() {
  if (multiplayerIniter)
    multiplayerIniter->ReturnToTeams(TeamHubPresenter::leaderLeftText);
  else
    app().log().Error(std::string(kLog) +
                      "no lobby start-up was injected; cannot return to the teams window");
}

}  // namespace sv::game
