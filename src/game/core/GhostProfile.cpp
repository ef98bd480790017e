/*
 * Maps a ghost kind's asset fields by name, reports what would make the kind unusable, and answers
 * lookups about phrases and evidence. Validate returns the first problem it meets as text, or an
 * empty string when it finds none. The lookups leave the profile unchanged; a chance draw advances
 * only the random generator.
 */
#include "game/core/GhostProfile.h"

#include "engine/App.h"

namespace sv::game {

void GhostProfile::Reflect(Reflector& r) {
  r.Field("name", name);
  r.Field("useGhost", useGhost);
  r.Field("isTutorial", isTutorial);
  r.Field("speed", speed);
  r.Field("preHuntDelay", preHuntDelay);
  r.Field("huntDuration", huntDuration);
  r.Field("walkDuration", walkDuration);
  r.Field("killChanceWhenInHaven", killChanceWhenInHaven);
  r.Field("amplitude", amplitude);
  r.Field("frequency", frequency);
  r.Field("difficulty", difficulty);
  r.Field("GiveMeASign", GiveMeASign);
  r.Field("AreYouAngry", AreYouAngry);
  r.Field("GiveMeASign_InRoom", GiveMeASign_InRoom);
  r.Field("AreYouAngry_InRoom", AreYouAngry_InRoom);
  r.Field("IdleEffect", IdleEffect);
  r.Field("evidences", evidences);
  r.Field("huntChance", huntChance);
  r.Field("fearMultipliyer", fearMultipliyer);
  r.Field("skin", skin);
  r.Field("picture", picture);
  r.Field("ghostDescription", ghostDescription);
}

std::string GhostProfile::Validate() const {
  std::string who = "ghost kind \"" + name + "\": ";
  if (huntChance.empty()) return who + "huntChance needs at least one fear band";
  if (fearMultipliyer.empty()) return who + "fearMultipliyer needs at least one fear band";
  for (size_t i = 0; i < evidences.size(); ++i)
    if (!evidences[i].evidence) return who + "evidences[" + std::to_string(i) + "] names no Evidence asset";
  return {};
}

// Outside the house the result is a default modifier, 0 activity and 0 fear. A phrase other than
// GiveMeASign gets the AreYouAngry pair, so a newly added phrase would too.
GhostProfile::LevelsModifier GhostProfile::GetModifier(Phrase phrase, bool inRoom, bool inHouse) const {
  if (!inHouse) return {};
  if (phrase == Phrase::GiveMeASign) return inRoom ? GiveMeASign_InRoom : GiveMeASign;
  return inRoom ? AreYouAngry_InRoom : AreYouAngry;
}

bool GhostProfile::ContainsEvidence(const Evidence* evidence, bool withChance, Random& random) const {
  for (const EvidenceSlot& slot : evidences) {
    // Slots match by asset address, not by evidence type. The null test keeps a null argument from
    // matching an empty slot.
    if (slot.evidence.get() != evidence || !evidence) continue;
    if (!withChance) return true;
    // The first matching slot decides, with a single draw. A chance of 30 succeeds on 0 to 29, a
    // chance of 0 never and 100 always.
    return random.RangeInt(0, 99) < slot.chance;
  }
  return false;
}

bool GhostProfile::ContainsEvidence(const Evidence* evidence, bool withChance) const {
  return ContainsEvidence(evidence, withChance, App::Current().random());
}

bool GhostProfile::HasEvidenceType(EvidenceType type) const {
  for (const EvidenceSlot& slot : evidences)
    if (slot.evidence && slot.evidence->evidenceType() == type) return true;
  return false;
}

}  // namespace sv::game
