// The design rules that ghost kinds must meet for the game to work with them. Content checks run these
// over "GhostProfiles" so that a bad edit fails with the kind's name and the broken rule.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/core/GhostProfile.h"

namespace sv::game {

// The camera's wheels stop on multiples of 5 from 5 to 100: a kind whose amplitude or frequency is
// anything else can never be matched, so it can never be killed.
bool IsCameraWheelValue(float value);

// Every rule this kind breaks on its own, as "ghost kind \"<name>\": <rule>" lines; empty when it is fine.
std::vector<std::string> GhostProfileProblems(const GhostProfile& profile);

// The rules over the whole folder: unique names; a distinct evidence set per kind that can be drawn (the
// journal tells kinds apart by it); at least one playable non-tutorial kind at or below each difficulty
// and one of each difficulty, at least `minimumPlayable` in all; exactly one tutorial kind.
std::vector<std::string> GhostProfileSetProblems(
    const std::vector<std::shared_ptr<const GhostProfile>>& profiles, size_t minimumPlayable = 8);

}  // namespace sv::game
