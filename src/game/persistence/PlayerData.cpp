/*
 * Turns a player record into compact JSON text and back. Writing takes the record as it is, while
 * reading checks one member after another and stops at the first bad one, so a record with an
 * empty name can be written but does not read back. SaveManager runs the reader both to test
 * whether a record exists and to load it.
 */
#include "game/persistence/PlayerData.h"

#include <limits>
#include <nlohmann/json.hpp>

namespace sv::game {

std::string PlayerDataToJson(const PlayerData& d) {
  // ordered_json keeps the members in the order written; the record's readers expect exactly this order.
  nlohmann::ordered_json j;
  j["nickName"] = d.nickName;
  j["skinID"] = d.skinID;
  j["difficulty"] = static_cast<int32_t>(d.difficulty);
  j["sex"] = d.sex;
  j["isInGame"] = d.isInGame;
  // A name typed on some keyboard may not be valid UTF-8; replacing the bad bytes beats throwing here.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool PlayerDataFromJson(std::string_view text, PlayerData& out, std::string* error) {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) return fail("not valid JSON");
  if (!j.is_object()) return fail("not a JSON object");
  auto member = [&](const char* name) -> const nlohmann::json* {
    auto it = j.find(name);
    return it == j.end() ? nullptr : &*it;
  };
  // Filled member by member and moved to out only after the last check, so a failed read leaves
  // the caller's record untouched.
  PlayerData d;
  const nlohmann::json* v = member("nickName");
  if (!v || !v->is_string()) return fail("nickName is missing or not a string");
  d.nickName = v->get<std::string>();
  if (d.nickName.empty()) return fail("nickName is empty");
  v = member("skinID");
  if (!v || !v->is_number_integer()) return fail("skinID is missing or not an integer");
  // Read as 64 bits so that the range test comes before the narrowing: 2147483648 is refused here,
  // while a direct cast to int32_t would turn it into -2147483648.
  int64_t skin = v->get<int64_t>();
  if (skin < 0 || skin > std::numeric_limits<int32_t>::max())
    return fail("skinID " + std::to_string(skin) + " is out of range");
  d.skinID = static_cast<int32_t>(skin);
  v = member("difficulty");
  if (!v || !v->is_number_integer()) return fail("difficulty is missing or not an integer");
  int64_t diff = v->get<int64_t>();
  if (diff < 0 || diff >= kDifficultyCount)
    return fail("difficulty " + std::to_string(diff) + " is not Easy..Professional");
  d.difficulty = static_cast<Difficulty>(diff);
  v = member("sex");
  if (!v || !v->is_string()) return fail("sex is missing or not a string");
  d.sex = v->get<std::string>();
  v = member("isInGame");
  if (!v || !v->is_boolean()) return fail("isInGame is missing or not a boolean");
  d.isInGame = v->get<bool>();
  out = std::move(d);
  return true;
}

}  // namespace sv::game
