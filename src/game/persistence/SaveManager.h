// The player's profile on this device: the player record, the look sensitivity and one photo per ghost
// kind, kept in the key-value store; applying the record also publishes it as the local member's nickname
// and player properties, which is how the team learns each player's skin, voice, difficulty and state.
//
// A plain object that start-up components create and register in their scene's injector. Instances keep
// no state of their own: all of them read the same store and the device's one ghost-photo map.
//
// Damaged stored text (not JSON, wrong types, a bad Base64 or PNG photo) is moved aside under
// "<key>.damaged.<n>" with an error in the log, and the game goes on as if the entry were absent: a
// record that cannot be read means a new player, a photo that cannot be read means no photo.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/image/Texture.h"
#include "game/core/Difficulty.h"
#include "game/persistence/PlayerData.h"

namespace sv::game {

struct GhostParams {
  std::string photoString;  // a PNG as standard Base64, or "NULL" for no photo
};

// The device's ghost-photo map: ghost kind name -> photo. Empty at start, filled by LoadGhosts.
struct GhostPhotoMap : AppService {
  explicit GhostPhotoMap(App&) {}
  std::map<std::string, GhostParams> photos;  // ordered by name, so the stored text is stable
};

class SaveManager {
 public:
  static constexpr const char* playerDataKey = "PlayerData";
  static constexpr const char* skinKey = "SkinID";
  static constexpr const char* difficultyKey = "Difficulty";
  static constexpr const char* playerSexKey = "PlayerSex";
  static constexpr const char* sensitivityKey = "Sensitivity";
  static constexpr const char* invertLookKey = "InvertLook";  // 1: mouse motion up looks down
  static constexpr const char* isInGameKey = "IsInGame";
  static constexpr const char* GhostSaveKey = "GhostSaves";
  static constexpr const char* nullPhoto = "NULL";
  // Each record's format version sits beside it under "<key>.format", so that the record's own text
  // keeps its exact form. A record without one was stored before versions existed: format 0, whose
  // layout format 1 keeps. A later build may only add members, so a newer record is read as far as this
  // build knows it.
  static constexpr const char* formatSuffix = ".format";
  static constexpr int playerDataFormat = 1;
  static constexpr int ghostSavesFormat = 1;
  static constexpr int defaultSensitivity = 5;

  explicit SaveManager(App& app) : app_(app) {}

  // Whether a readable record is stored. A damaged one is moved aside here, so the answer is false.
  bool playerDataExists() const;
  // The stored record; a default record (and an error) when there is none to read.
  PlayerData GetPlayerData() const;
  // Publishes the nickname and the four properties; stores the record too when mustBeSaved.
  void SetPlayerData(const PlayerData& playerData, bool mustBeSaved);
  // Changes only isInGame, stores and publishes. Without a stored record there is nothing to change: an
  // error is logged and nothing is stored (a record with no name would skip the character menu).
  void SetInGameStatus(bool status);

  int GetSensitivity() const;
  void SaveSensitivity(int value);
  bool GetInvertLook() const;
  void SaveInvertLook(bool invert);

  // Replaces the photo map with the stored one, when "GhostSaves" exists.
  void LoadGhosts();
  // Stores the whole photo map.
  void SaveGhost();
  // Sets (or replaces) the photo of a ghost kind as PNG in Base64 and stores the map. A null photo is
  // stored as "NULL".
  void SetGhostPhoto(const std::string& ghostName, const Texture* photo);
  // A new picture decoded from the stored photo of a ghost kind; false (and null) when there is none.
  bool TryGetGhostPhoto(const std::string& ghostName, std::shared_ptr<Texture>& photo) const;
  // The lowest difficulty that still has a playable, non-tutorial ghost kind without a photo;
  // Professional when every such kind has one.
  Difficulty GetUnlockedDifficulty() const;

 private:
  bool HasPhoto(const std::string& ghostName) const;
  // Copies the stored value of `key` to the first free "<key>.damaged.<n>" and logs why.
  void KeepDamaged(const char* key, const std::string& why) const;
  // The stored record's format version (0 for one from before versions), with a log line when it is
  // newer than `current`.
  int StoredFormat(const char* key, int current) const;
  void StoreFormat(const char* key, int current) const;

  App& app_;
};

}  // namespace sv::game
