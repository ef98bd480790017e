/*
 * Checks ghost kinds against the design rules and returns each broken rule as a line of text, so
 * an empty list means no problem was found. GhostProfileProblems looks at one kind by itself,
 * while GhostProfileSetProblems compares the kinds of a folder with each other. The second does
 * not call the first, so a full check needs both. A broken rule does not end the check: later
 * rules are still tested, so a designer sees the problems together.
 */
#include "game/core/GhostProfileRules.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace sv::game {

namespace {

std::string Who(const GhostProfile& p) {
  return "ghost kind \"" + p.name + "\": ";
}

std::string Num(double v) {
  // to_string writes six decimals, and the trailing zeros are then cut: 7.5 goes from "7.500000"
  // to "7.5". For 50 the zeros stop at the dot, which is removed last, so the result is "50" and
  // not "5".
  std::string s = std::to_string(v);
  while (s.size() > 1 && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  return s;
}

template <class E>
std::string NameOf(E value) {
  // A value without a name, such as a number outside the enum, is shown as its number.
  const char* n = EnumName(value);
  return n ? n : std::to_string(static_cast<int>(value));
}

// A set drops order and repeats, so two kinds that list the same evidence in a different order
// compare equal. Empty slots are left out.
std::set<EvidenceType> EvidenceSet(const GhostProfile& p) {
  std::set<EvidenceType> out;
  for (auto& slot : p.evidences)
    if (slot.evidence) out.insert(slot.evidence->evidenceType());
  return out;
}

std::string SetText(const std::set<EvidenceType>& set) {
  std::string s;
  for (EvidenceType t : set) s += (s.empty() ? "" : ", ") + NameOf(t);
  return "{" + s + "}";
}

}  // namespace

bool IsCameraWheelValue(float value) {
  if (!std::isfinite(value) || value < 5 || value > 100) return false;
  // Multiples of 5 in this range divide exactly in float, so the comparison needs no tolerance: 35
  // gives 7 and passes, 37 gives about 7.4 and fails.
  float steps = value / 5.0f;
  return steps == std::round(steps);
}

std::vector<std::string> GhostProfileProblems(const GhostProfile& p) {
  std::vector<std::string> out;
  auto add = [&](std::string rule) { out.push_back(Who(p) + rule); };
  if (p.name.empty()) add("has no name (the name keys its saved photo and the journal's choice)");
  int d = static_cast<int>(p.difficulty);
  if (d < 0 || d >= kDifficultyCount)
    add("difficulty " + std::to_string(d) + " is not one of Easy..Professional");
  // Written as a negated comparison so that NaN is reported too; speed <= 0 would be false for it.
  if (!(p.speed > 0)) add("speed must be above 0 (is " + Num(p.speed) + ")");
  if (p.preHuntDelay < 1)
    add("preHuntDelay must be at least 1 second (is " + std::to_string(p.preHuntDelay) + ")");
  if (p.huntDuration <= 5)
    add("huntDuration must be above 5 seconds, as the haven decision falls 4 or 5 seconds before the end "
        "(is " +
        std::to_string(p.huntDuration) + ")");
  if (p.killChanceWhenInHaven < 0 || p.killChanceWhenInHaven > 100)
    add("killChanceWhenInHaven must be a percentage 0..100 (is " + std::to_string(p.killChanceWhenInHaven) +
        ")");
  if (!IsCameraWheelValue(p.amplitude))
    add("amplitude must be a multiple of 5 from 5 to 100, the camera wheel's stops (is " + Num(p.amplitude) +
        ")");
  if (!IsCameraWheelValue(p.frequency))
    add("frequency must be a multiple of 5 from 5 to 100, the camera wheel's stops (is " + Num(p.frequency) +
        ")");
  if (p.huntChance.empty()) add("huntChance needs at least one fear band");
  for (size_t i = 0; i < p.huntChance.size(); ++i)
    if (p.huntChance[i] < 0 || p.huntChance[i] > 100)
      add("huntChance[" + std::to_string(i) + "] must be a percentage 0..100 (is " +
          std::to_string(p.huntChance[i]) + ")");
  if (p.fearMultipliyer.empty()) add("fearMultipliyer needs at least one fear band");
  // The finite test catches NaN, which the comparison with 0 would let through.
  for (size_t i = 0; i < p.fearMultipliyer.size(); ++i)
    if (!std::isfinite(p.fearMultipliyer[i]) || p.fearMultipliyer[i] < 0)
      add("fearMultipliyer[" + std::to_string(i) + "] must be a number of at least 0 (is " +
          Num(p.fearMultipliyer[i]) + ")");
  if (p.evidences.empty()) add("leaves no evidence, so the journal can never name it");
  std::set<EvidenceType> seen;
  for (size_t i = 0; i < p.evidences.size(); ++i) {
    const auto& slot = p.evidences[i];
    std::string at = "evidences[" + std::to_string(i) + "] ";
    if (!slot.evidence) {
      add(at + "names no Evidence asset");
      // The checks below read through the evidence pointer, so an empty slot is reported and
      // skipped.
      continue;
    }
    EvidenceType t = slot.evidence->evidenceType();
    // None is not put into seen, so two such slots are each reported as None and not as a repeat.
    if (t == EvidenceType::None)
      add(at + "is evidence None, which no tool reveals");
    else if (!seen.insert(t).second)
      add(at + "repeats evidence " + NameOf(t));
    if (slot.chance < 0 || slot.chance > 100)
      add(at + "chance must be a percentage 0..100 (is " + std::to_string(slot.chance) + ")");
  }
  if (p.isTutorial) {
    // The tutorial script walks the player through exactly these two tools and a camera left at 50/50.
    std::set<EvidenceType> want{EvidenceType::EMFReader, EvidenceType::Sign};
    // The set comparison alone would accept EMFReader, Sign, Sign, because the set hides the
    // repeat. The slot count closes that gap and also rejects an additional empty slot.
    if (EvidenceSet(p) != want || p.evidences.size() != 2)
      add("the tutorial kind's evidence must be exactly {EMFReader, Sign} (is " + SetText(EvidenceSet(p)) +
          ")");
    if (p.amplitude != 50 || p.frequency != 50)
      add("the tutorial kind's amplitude and frequency must be 50 and 50 (are " + Num(p.amplitude) + " and " +
          Num(p.frequency) + ")");
  }
  return out;
}

std::vector<std::string> GhostProfileSetProblems(
    const std::vector<std::shared_ptr<const GhostProfile>>& profiles, size_t minimumPlayable) {
  std::vector<std::string> out;
  std::vector<const GhostProfile*> drawable, playable, tutorials;
  for (size_t i = 0; i < profiles.size(); ++i) {
    const auto& p = profiles[i];
    if (!p) continue;
    // Each kind is compared only with earlier ones, so a pair is reported once. The search stops
    // at the first match: three kinds sharing a name give two messages.
    for (size_t k = 0; k < i; ++k)
      if (profiles[k] && profiles[k]->name == p->name) {
        out.push_back(Who(*p) + "the name is used by two kinds (" + profiles[k]->path() + " and " +
                      p->path() + ")");
        break;
      }
    // Tutorial kinds are counted before the useGhost test, so one that is switched off still
    // counts. One that is switched on is drawable but not playable, so it takes part in the
    // evidence comparison and not in the difficulty checks.
    if (p->isTutorial) tutorials.push_back(p.get());
    if (!p->useGhost) continue;
    drawable.push_back(p.get());
    if (!p->isTutorial) playable.push_back(p.get());
  }
  // There is no early exit here, so three kinds with the same evidence give three messages, one
  // for each pair.
  for (size_t i = 0; i < drawable.size(); ++i)
    for (size_t k = 0; k < i; ++k)
      if (EvidenceSet(*drawable[i]) == EvidenceSet(*drawable[k]))
        out.push_back(Who(*drawable[i]) + "has the same evidence " + SetText(EvidenceSet(*drawable[i])) +
                      " as \"" + drawable[k]->name + "\", so the journal cannot tell them apart");
  if (playable.size() < minimumPlayable)
    out.push_back("the folder has " + std::to_string(playable.size()) + " playable kinds, fewer than " +
                  std::to_string(minimumPlayable));
  // Each difficulty gives at most one message. With playable kinds only at Easy and Hard, Normal
  // and Professional still have something to draw, so they get the milder message about spread.
  // With none at Easy, an Easy team would have no ghost, which is the first message.
  for (int d = 0; d < kDifficultyCount; ++d) {
    std::string name = NameOf(static_cast<Difficulty>(d));
    bool atOrBelow = std::any_of(playable.begin(), playable.end(),
                                 [&](auto* p) { return static_cast<int>(p->difficulty) <= d; });
    bool exactly = std::any_of(playable.begin(), playable.end(),
                               [&](auto* p) { return static_cast<int>(p->difficulty) == d; });
    if (!atOrBelow)
      out.push_back("no playable, non-tutorial kind at or below " + name +
                    ": a team of that difficulty would have no ghost to draw");
    else if (!exactly)
      out.push_back(std::string("no playable kind of difficulty ") + name +
                    ": the kinds must spread over every difficulty");
  }
  // AvailableGhostProfiles removes only the first tutorial kind from a normal mission's list, so a
  // second one could be drawn there.
  if (tutorials.size() != 1)
    out.push_back("the folder must hold exactly one tutorial kind (holds " +
                  std::to_string(tutorials.size()) + ")");
  return out;
}

}  // namespace sv::game
