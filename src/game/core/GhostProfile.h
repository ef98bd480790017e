// A ghost kind: the designer's data asset (folder "GhostProfiles") with its speed, hunt timings, phrase
// reactions, evidence and camera settings, and the two lookups the ghost makes on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Random.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/image/Texture.h"
#include "game/core/Difficulty.h"
#include "game/core/Evidence.h"
#include "game/core/Phrase.h"

namespace sv::game {

class GhostProfile : public DataAsset {
  SV_DATA_ASSET(GhostProfile)
 public:
  // The change one event makes to the ghost's activity and fear.
  struct LevelsModifier {
    int32_t activity = 0;
    int32_t fear = 0;
    void Reflect(Reflector& r) {
      r.Field("activity", activity);
      r.Field("fear", fear);
    }
    bool operator==(const LevelsModifier&) const = default;
  };
  struct EvidenceSlot {
    std::string id;  // a designer's label only
    Asset<Evidence> evidence;
    int32_t chance = 0;  // percent, 0..100
    void Reflect(Reflector& r) {
      r.Field("id", id);
      r.Field("evidence", evidence);
      r.Field("chance", chance);
    }
  };

  std::string name;
  bool useGhost = true;
  bool isTutorial = false;
  float speed = 0;
  int32_t preHuntDelay = 16;
  int32_t huntDuration = 0;
  int32_t walkDuration = 0;
  int32_t killChanceWhenInHaven = 0;
  float amplitude = 0;
  float frequency = 0;
  Difficulty difficulty = Difficulty::Easy;
  LevelsModifier GiveMeASign;
  LevelsModifier AreYouAngry;
  LevelsModifier GiveMeASign_InRoom;
  LevelsModifier AreYouAngry_InRoom;
  LevelsModifier IdleEffect;
  std::vector<EvidenceSlot> evidences;
  std::vector<int32_t> huntChance;
  std::vector<float> fearMultipliyer;
  Asset<Template> skin;
  Asset<Texture> picture;  // the kind's figure on its collection card; may be unset
  std::string ghostDescription;

  void Reflect(Reflector& r) override;
  // Only what would make the kind unusable at run time: empty fear-band lists and empty evidence slots.
  // The full set of design rules is GhostProfileProblems (GhostProfileRules.h).
  std::string Validate() const override;

  // The change a phrase makes: nothing outside the house; the in-room modifier in the ghost's room.
  LevelsModifier GetModifier(Phrase phrase, bool inRoom, bool inHouse) const;
  // Whether the kind leaves this very Evidence asset; with withChance, also whether a draw from 0 to 99
  // (both included, from `random`) falls below the slot's chance.
  bool ContainsEvidence(const Evidence* evidence, bool withChance, Random& random) const;
  // The same, drawing from the current device's shared generator.
  bool ContainsEvidence(const Evidence* evidence, bool withChance) const;
  // Whether some slot's evidence is of this type.
  bool HasEvidenceType(EvidenceType type) const;
};

}  // namespace sv::game
