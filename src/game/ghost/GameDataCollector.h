// The local player's journal for one mission: the evidence marked, the ghost kind named and the two camera
// settings dialled in. It lives on the location scene, one per scene, and is never sent to the other
// members: each player of a team keeps a journal of their own. It also answers the two questions the end
// of a mission turns on: may the camera kill the ghost now, and did the player solve the case. That is why
// it sits beside the ghost, below the camera and the HUD that ask it, and not up with the journal's windows
// that fill it in.
//
// Collect and Remove take an untyped value because the journal's slots hand over whatever they stand for
// (an EvidenceType or a kind's name); the value's exact type decides, so a const char* is not a name.
#pragma once

#include <any>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Reflect.h"
#include "game/core/EvidenceType.h"
#include "game/core/Injector.h"

namespace sv::game {

class GhostSync;

class GameDataCollector : public Component, public Injectable {
  SV_COMPONENT(GameDataCollector, Component)
  SV_INJECTABLE(GameDataCollector, Injectable)

 public:
  static void InjectFields(InjectAttribute<GameDataCollector>& a);
  static constexpr float kStartCameraValue = 50;

  GhostSync* ghostSync = nullptr;
  std::optional<std::string> selectedGhost;
  float ghostFrequency = kStartCameraValue;
  float ghostAmplitude = kStartCameraValue;
  // The display name of every evidence kind but None.
  const std::map<EvidenceType, std::string> evidenceToString = {
      {EvidenceType::EMFReader, "EMF Red"},
      {EvidenceType::TempBelowZero, "Freezing Temperature"},
      {EvidenceType::HandPrints, "Fingerprints"},
      {EvidenceType::Sign, "Ghost Writing"},
      {EvidenceType::Radio, "Spirit Box"}};

  // In the order collected; changed only by the three operations below.
  const std::vector<EvidenceType>& selectedEvidences() const { return selectedEvidences_; }
  void ClearSelectedEvidences() { selectedEvidences_.clear(); }
  // An EvidenceType is appended (a second copy too); a std::string becomes the chosen kind; anything
  // else, or no value, is ignored.
  void Collect(const std::any& data);
  // An EvidenceType loses its first occurrence; any std::string clears the chosen kind.
  void Remove(const std::any& data);

  // Whether the camera's two settings are exactly the current kind's. False before the ghost is set up.
  bool CanKillGhost() const;
  // The marked evidence is exactly the kind's (same count, each one among the kind's), the chosen name
  // is the kind's and the ghost has been killed.
  bool IsGhostComplete() const;

  void Reflect(Reflector& r) override;

 private:
  std::vector<EvidenceType> selectedEvidences_;
};

}  // namespace sv::game
