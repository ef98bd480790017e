// The player's stored record and its text form under "PlayerData": one compact JSON object with the
// members nickName, skinID, difficulty (its integer value), sex and isInGame, in that order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/core/Difficulty.h"

namespace sv::game {

struct PlayerData {
  std::string nickName;  // never empty once saved
  int32_t skinID = 0;    // index into the skin database's sorted list
  Difficulty difficulty = Difficulty::Easy;
  std::string sex;  // the chosen skin's voice label
  bool isInGame = false;
  bool operator==(const PlayerData&) const = default;
};

std::string PlayerDataToJson(const PlayerData& data);
// Reads the stored form. Anything else (not JSON, a member missing or of the wrong type, a difficulty
// outside Easy..Professional, a negative skin id, an empty name) is damage: false, with the reason.
// Members the game does not know are ignored, so an older build still reads a newer record.
bool PlayerDataFromJson(std::string_view text, PlayerData& out, std::string* error = nullptr);

}  // namespace sv::game
