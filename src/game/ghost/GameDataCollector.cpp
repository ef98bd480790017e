/*
 * Keeps one player's marked evidence, chosen kind name and camera settings, and checks them
 * against the profile that ghostSync holds at the time of asking. Collect and Remove change the
 * marks and the name; the two checks change nothing and answer false while there is no ghostSync
 * or no profile.
 */
#include "game/ghost/GameDataCollector.h"

#include <algorithm>

#include "game/core/GhostProfile.h"
#include "game/ghost/GhostSync.h"

namespace sv::game {

void GameDataCollector::InjectFields(InjectAttribute<GameDataCollector>& a) {
  a.Field(&GameDataCollector::ghostSync, Access::Public);
}

void GameDataCollector::Collect(const std::any& data) {
  if (const auto* evidence = std::any_cast<EvidenceType>(&data))
    selectedEvidences_.push_back(*evidence);
  else if (const auto* name = std::any_cast<std::string>(&data))
    selectedGhost = *name;
}

void GameDataCollector::Remove(const std::any& data) {
  if (const auto* evidence = std::any_cast<EvidenceType>(&data)) {
    auto it = std::find(selectedEvidences_.begin(), selectedEvidences_.end(), *evidence);
    // Removing a kind that was not marked changes nothing.
    if (it != selectedEvidences_.end()) selectedEvidences_.erase(it);
  } else if (std::any_cast<std::string>(&data)) {
    selectedGhost.reset();
  }
}

bool GameDataCollector::CanKillGhost() const {
  const GhostProfile* kind = ghostSync ? ghostSync->currentProfile.get() : nullptr;
  if (!kind) return false;
  // The wheels move in whole steps from the same start, so exact equality is what the player can reach.
  return ghostAmplitude == kind->amplitude && ghostFrequency == kind->frequency;
}

bool GameDataCollector::IsGhostComplete() const {
  const GhostProfile* kind = ghostSync ? ghostSync->currentProfile.get() : nullptr;
  if (!kind) return false;
  std::vector<EvidenceType> kinds;
  // A slot without an asset still counts, as None, so it raises the number of marks needed.
  for (const auto& slot : kind->evidences)
    kinds.push_back(slot.evidence ? slot.evidence->evidenceType() : EvidenceType::None);
  // The order of marking plays no part: Radio then Sign matches a kind listing Sign then Radio.
  if (kinds.size() != selectedEvidences_.size()) return false;
  for (EvidenceType marked : selectedEvidences_)
    if (std::find(kinds.begin(), kinds.end(), marked) == kinds.end()) return false;
  // The name is tested for presence before it is read; ghostSync is not null here, since kind came
  // through it.
  return selectedGhost && *selectedGhost == kind->name && ghostSync->isDead();
}

void GameDataCollector::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("ghostFrequency", ghostFrequency);
  r.Field("ghostAmplitude", ghostAmplitude);
}

}  // namespace sv::game
