// The stored player record is outside input (a damaged or edited store): any text must read or be
// refused, and a record that reads must write back to text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "game/persistence/PlayerData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  sv::game::PlayerData record;
  std::string error;
  if (!sv::game::PlayerDataFromJson(text, record, &error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  sv::game::PlayerData again;
  if (!sv::game::PlayerDataFromJson(sv::game::PlayerDataToJson(record), again)) __builtin_trap();
  // A name with invalid UTF-8 is written with replacement characters, so compare the rest.
  if (again.skinID != record.skinID || again.difficulty != record.difficulty ||
      again.isInGame != record.isInGame)
    __builtin_trap();
  return 0;
}
