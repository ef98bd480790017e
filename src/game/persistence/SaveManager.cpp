#include "game/persistence/SaveManager.h"

#include <nlohmann/json.hpp>

#include "engine/KeyValueStore.h"
#include "engine/image/Base64.h"
#include "game/core/GhostProfileList.h"
#include "net/NetworkClient.h"

namespace sv::game {

namespace {

// Reads the stored photo map. Entries whose photo is not valid Base64 of a readable PNG are left out and
// named in `bad`; a text that is not such a map at all gives false.
bool ParseGhostSaves(const std::string& text, std::map<std::string, GhostParams>& out, std::string& bad,
                     std::string& why) {
  nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded()) {
    why = "not valid JSON";
    return false;
  }
  if (!j.is_object()) {
    why = "not a JSON object";
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    const auto& v = it.value();
    auto photo = v.is_object() ? v.find("photoString") : v.end();
    if (!v.is_object() || photo == v.end() || !photo->is_string()) {
      why = "the entry \"" + it.key() + "\" is not an object with a photoString text";
      return false;
    }
    std::string s = photo->get<std::string>();
    if (s != SaveManager::nullPhoto) {
      std::vector<uint8_t> png;
      std::string error;
      Texture probe;
      if (!Base64Decode(s, png, &error) || !probe.LoadImage(png, &error)) {
        bad += (bad.empty() ? "" : ", ") + ("\"" + it.key() + "\" (" + error + ")");
        continue;
      }
    }
    out[it.key()].photoString = std::move(s);
  }
  return true;
}

}  // namespace

void SaveManager::KeepDamaged(const char* key, const std::string& why) const {
  KeyValueStore& store = app_.store();
  std::string backup;
  // Never overwrite an earlier backup: each one may be the only copy of something the player made. The
  // value is copied as it is stored, whatever its type, so the backup holds the original bytes.
  for (int n = 1;; ++n) {
    backup = std::string(key) + ".damaged." + std::to_string(n);
    if (store.CopyKey(key, backup)) break;
  }
  app_.log().Error("The stored \"" + std::string(key) + "\" cannot be read (" + why +
                   "); it is kept under \"" + backup + "\" and the game goes on without it");
}

int SaveManager::StoredFormat(const char* key, int current) const {
  KeyValueStore& store = app_.store();
  std::string formatKey = std::string(key) + formatSuffix;
  int format = store.HasKey(formatKey) ? static_cast<int>(store.GetInt(formatKey)) : 0;
  if (format > current)
    app_.log().Warning("The stored \"" + std::string(key) + "\" has format " + std::to_string(format) +
                       " from a newer build; reading the members of format " + std::to_string(current));
  return format;
}

void SaveManager::StoreFormat(const char* key, int current) const {
  app_.store().SetInt(std::string(key) + formatSuffix, current);
}

bool SaveManager::playerDataExists() const {
  KeyValueStore& store = app_.store();
  if (!store.HasKey(playerDataKey)) return false;
  PlayerData probe;
  std::string why = "stored as a number, not a text";
  if (store.TypeOf(playerDataKey) == KeyValueStore::Type::Text &&
      PlayerDataFromJson(store.GetString(playerDataKey), probe, &why))
    return true;
  KeepDamaged(playerDataKey, why);
  store.DeleteKey(playerDataKey);
  return false;
}

PlayerData SaveManager::GetPlayerData() const {
  PlayerData d;
  if (!playerDataExists()) {
    app_.log().Error("GetPlayerData: no player record is stored; check playerDataExists first");
    return d;
  }
  StoredFormat(playerDataKey, playerDataFormat);  // formats 0 and 1 share one layout
  PlayerDataFromJson(app_.store().GetString(playerDataKey), d);
  return d;
}

void SaveManager::SetPlayerData(const PlayerData& d, bool mustBeSaved) {
  net::Properties props;
  props[skinKey] = d.skinID;
  props[difficultyKey] = static_cast<int32_t>(d.difficulty);
  props[playerSexKey] = d.sex;
  props[isInGameKey] = d.isInGame;
  auto& client = app_.Service<net::NetworkClient>();
  client.SetNickName(d.nickName);
  client.SetProperties(props);
  if (mustBeSaved) {
    app_.store().SetString(playerDataKey, PlayerDataToJson(d));
    StoreFormat(playerDataKey, playerDataFormat);
  }
}

void SaveManager::SetInGameStatus(bool status) {
  if (!playerDataExists()) {
    app_.log().Error("SetInGameStatus: no player record is stored; nothing to change");
    return;
  }
  PlayerData d = GetPlayerData();
  d.isInGame = status;
  SetPlayerData(d, true);
}

int SaveManager::GetSensitivity() const {
  return static_cast<int>(app_.store().GetInt(sensitivityKey, defaultSensitivity));
}

void SaveManager::SaveSensitivity(int value) {
  app_.store().SetInt(sensitivityKey, value);
}

bool SaveManager::GetInvertLook() const {
  return app_.store().GetInt(invertLookKey, 0) != 0;
}

void SaveManager::SaveInvertLook(bool invert) {
  app_.store().SetInt(invertLookKey, invert ? 1 : 0);
}

void SaveManager::LoadGhosts() {
  KeyValueStore& store = app_.store();
  if (!store.HasKey(GhostSaveKey)) return;
  StoredFormat(GhostSaveKey, ghostSavesFormat);  // formats 0 and 1 share one layout
  std::string text = store.GetString(GhostSaveKey);
  std::map<std::string, GhostParams> photos;
  std::string bad, why;
  auto& map = app_.Service<GhostPhotoMap>().photos;
  if (!ParseGhostSaves(text, photos, bad, why)) {
    KeepDamaged(GhostSaveKey, why);
    store.DeleteKey(GhostSaveKey);
    map.clear();
    return;
  }
  // The readable photos stay; the whole original text is kept, so the unreadable ones are not lost.
  map = std::move(photos);
  if (!bad.empty()) {
    KeepDamaged(GhostSaveKey, "unreadable photos of " + bad);
    SaveGhost();  // so the next start does not find, and back up, the same damage again
  }
}

void SaveManager::SaveGhost() {
  nlohmann::json j = nlohmann::json::object();
  for (auto& [name, params] : app_.Service<GhostPhotoMap>().photos)
    j[name] = {{"photoString", params.photoString}};
  app_.store().SetString(GhostSaveKey, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  StoreFormat(GhostSaveKey, ghostSavesFormat);
}

void SaveManager::SetGhostPhoto(const std::string& ghostName, const Texture* photo) {
  std::string text = nullPhoto;
  if (photo) {
    std::vector<uint8_t> png = photo->EncodeToPNG();
    if (!png.empty()) text = Base64Encode(png);
  }
  app_.Service<GhostPhotoMap>().photos[ghostName].photoString = std::move(text);
  SaveGhost();
}

bool SaveManager::TryGetGhostPhoto(const std::string& ghostName, std::shared_ptr<Texture>& photo) const {
  photo.reset();
  auto& map = app_.Service<GhostPhotoMap>().photos;
  auto it = map.find(ghostName);
  if (it == map.end() || it->second.photoString == nullPhoto) return false;
  std::vector<uint8_t> png;
  std::string error;
  auto picture = std::make_shared<Texture>(800, 600);
  if (!Base64Decode(it->second.photoString, png, &error) || !picture->LoadImage(png, &error)) {
    app_.log().Error("The photo of \"" + ghostName + "\" cannot be read (" + error + ")");
    return false;
  }
  picture->Apply();
  photo = std::move(picture);
  return true;
}

bool SaveManager::HasPhoto(const std::string& ghostName) const {
  // LoadGhosts drops unreadable photos and SetGhostPhoto stores only what it encoded, so an entry other
  // than "NULL" is a photo that decodes: no need to decode every photo to count them.
  auto& map = app_.Service<GhostPhotoMap>().photos;
  auto it = map.find(ghostName);
  return it != map.end() && it->second.photoString != nullPhoto;
}

Difficulty SaveManager::GetUnlockedDifficulty() const {
  GhostProfileList kept;
  for (auto& p : LoadGhostProfiles(app_))
    if (p->useGhost) kept.push_back(p);
  for (int d = 0; d < kDifficultyCount; ++d)
    for (auto& p : kept)
      if (static_cast<int>(p->difficulty) == d && !p->isTutorial && !HasPhoto(p->name))
        return static_cast<Difficulty>(d);
  return Difficulty::Professional;
}

}  // namespace sv::game
