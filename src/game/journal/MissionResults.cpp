/*
 * Judges a finished mission, shows the verdict as lines copied from a template, then stores the
 * unlock and leaves the location. Show calls GenerateResults, which compares the journal's marks
 * with the true kind and asks HowTheMissionEnded for the closing text. GenerateResults just reads
 * the player's data; the saving waits for Close, which also picks the next scene. Both get the
 * next level from UnlockedAfterSolving.
 */
#include "game/journal/MissionResults.h"

#include <algorithm>

#include "engine/App.h"
#include "game/ghost/GhostSync.h"
#include "game/interactables/LeaveGame.h"
#include "game/loot/ItemCart.h"
#include "game/player/PlayerBehaviour.h"
#include "game/scene/SceneLoader.h"
#include "net/NetworkClient.h"

namespace sv::game {

void ResultLine::Reflect(Reflector& r) {
  r.Field("titleText", titleText);
  r.Field("titleDesriptionText", titleDesriptionText);
  r.Field("complete", complete);
  r.Field("notComplete", notComplete);
}

void ResultLine::Init(const std::string& title, const std::string& titleDescription, bool isComplete) {
  if (Text* t = titleText.Get()) t->text = title;
  if (Text* t = titleDesriptionText.Get()) t->text = titleDescription;
  if (GameObject* o = complete.Get()) o->SetActive(isComplete);
  if (GameObject* o = notComplete.Get()) o->SetActive(!isComplete);
}

// Read back from the tick object's own state, so a line without a tick object counts as not
// complete.
bool ResultLine::isComplete() const {
  GameObject* o = complete.Get();
  return o && o->activeSelf();
}

Difficulty UnlockedAfterSolving(Difficulty stored, Difficulty solved) {
  // A case has to be of exactly the stored level to move it: stored Easy with solved Hard stays
  // Easy, while stored Hard with solved Hard gives Professional. The first test keeps the +1 below
  // from running past the last level.
  if (stored >= Difficulty::Professional || stored != solved) return stored;
  return static_cast<Difficulty>(static_cast<int>(stored) + 1);
}

// The first matching test wins, so the order is the rule: a sale outranks a solved case, and a
// dead ghost without a complete journal counts as the wrong kind even when all the players died
// too.
MissionEnding HowTheMissionEnded(App& app, const GhostSync& ghostSync, const GameDataCollector& journal) {
  for (const ItemCart* cart : app.FindObjectsOfType<ItemCart>())
    if (cart->sold()) return MissionEnding::Sold;
  if (journal.IsGhostComplete()) return MissionEnding::Solved;
  if (ghostSync.isDead()) return MissionEnding::KilledWrongKind;
  auto players = app.FindObjectsOfType<PlayerBehaviour>();
  // Starts false when there are no players; otherwise an empty list would count as everyone dead.
  bool allDead = !players.empty();
  for (const PlayerBehaviour* p : players) allDead = allDead && p->isDead;
  return allDead ? MissionEnding::AllDead : MissionEnding::DroveAway;
}

const char* EndingText(MissionEnding ending) {
  switch (ending) {
    case MissionEnding::Solved:
      return "Case solved: the ghost is gone and the journal named it";
    case MissionEnding::KilledWrongKind:
      return "The ghost is gone, but the journal named the wrong kind";
    case MissionEnding::DroveAway:
      return "You drove away with the ghost still in the house";
    case MissionEnding::AllDead:
      return "Nobody made it out: the ghost caught every hunter";
    case MissionEnding::Sold:
      return "The loot was sold: the mission ended with the sale";
  }
  return "";
}

void MissionResults::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("resultsField", resultsField);
  r.Field("endingText", endingText);
  r.Field("unlockText", unlockText);
  r.Field("resultLineTemplate", resultLineTemplate);
}

void MissionResults::Show(const std::any& data) {
  Window::Show(data);
  GenerateResults();
}

// Null means that no line was made and the reason is already logged, so callers just stop or skip
// the line.
ResultLine* MissionResults::CreateResult() {
  GameObject* parent = resultsField.Get();
  if (!resultLineTemplate || !parent) {
    app().log().Error("MissionResults: the result line template or its field is not set");
    return nullptr;
  }
  GameObject* copy = app().Instantiate(*resultLineTemplate, parent);
  ResultLine* line = copy ? copy->GetComponent<ResultLine>() : nullptr;
  if (!line) {
    app().log().Error("MissionResults: the result line template has no ResultLine");
    if (copy) app().Destroy(*copy);
    return nullptr;
  }
  lines.push_back(line);
  return line;
}

void MissionResults::GenerateResults() {
  if (!gameDataCollector || !ghostSync || !ghostSync->currentProfile) {
    app().log().Error("MissionResults: no journal record or no mission ghost to judge");
    return;
  }
  const GhostProfile& kind = *ghostSync->currentProfile;
  const auto& marked = gameDataCollector->selectedEvidences();
  int i = 0;
  for (const auto& slot : kind.evidences) {
    // An empty slot is judged as None, and a type missing from the name table gets an empty
    // description.
    EvidenceType type = slot.evidence ? slot.evidence->evidenceType() : EvidenceType::None;
    auto name = gameDataCollector->evidenceToString.find(type);
    ResultLine* line = CreateResult();
    if (!line) return;
    line->Init("Evidence " + std::to_string(++i) + ":",
               name == gameDataCollector->evidenceToString.end() ? std::string() : name->second,
               std::find(marked.begin(), marked.end(), type) != marked.end());
  }
  if (ResultLine* line = CreateResult())
    line->Init("Ghost type: ", kind.name, gameDataCollector->selectedGhost == kind.name);
  // This line follows the ghost's death, not the gallery's list of photos.
  bool dead = ghostSync->isDead();
  if (ResultLine* line = CreateResult()) line->Init("Ghost photo: ", dead ? "Taken" : "Not taken", dead);

  MissionEnding ending = HowTheMissionEnded(app(), *ghostSync, *gameDataCollector);
  if (Text* t = endingText.Get()) t->text = EndingText(ending);
  if (Text* t = unlockText.Get()) {
    // The same rule as the unlock on closing, said before it happens.
    Difficulty stored = saveManager ? saveManager->GetPlayerData().difficulty : Difficulty::Easy;
    // With stored Easy, a solved Easy case names the level above as unlocked; a solved Hard case
    // leaves next equal to stored and falls through to the hint. Professional is tested before the
    // hint because it has no level above to name.
    Difficulty next = UnlockedAfterSolving(stored, kind.difficulty);
    if (ending == MissionEnding::Solved && next != stored)
      t->text = std::string("Unlocked: ") + EnumName(next) + " ghosts";
    else if (stored >= Difficulty::Professional)
      t->text = "Every difficulty is unlocked";
    else
      t->text = std::string("Solve a case of your level (") + EnumName(stored) + ") to unlock " +
                EnumName(static_cast<Difficulty>(static_cast<int>(stored) + 1)) + " ghosts";
  }
}

void MissionResults::Close() {
  // A tutorial kind teaches the case and unlocks nothing, whatever difficulty it is filed under.
  const GhostProfile* solved = ghostSync ? ghostSync->currentProfile.get() : nullptr;
  if (gameDataCollector && saveManager && solved && !solved->isTutorial &&
      gameDataCollector->IsGhostComplete()) {
    PlayerData data = saveManager->GetPlayerData();
    // A player already at Professional gets no save here; below that the data is written back even
    // when the level stays the same.
    if (data.difficulty <= Difficulty::Hard) {
      data.difficulty = UnlockedAfterSolving(data.difficulty, solved->difficulty);
      saveManager->SetPlayerData(data, true);
    }
  }
  auto& net = app().Service<net::NetworkClient>();
  const net::TeamInfo* team = net.CurrentTeam();
  // The null test has to come before isOffline is read. An offline team counts as none and leads
  // to the start screen.
  bool inTeam = net.IsConnected() && net.InTeam() && team && !team->isOffline;
  // Outside a frame the new scene replaces this one at once, freeing this window: close it first and
  // keep what the load needs.
  App& device = app();
  Window::Close();
  SceneLoader::LoadScene(device, inTeam ? kMultiplayerHubScene : kStartScreenScene);
}

}  // namespace sv::game
