// The network side of the ghost and of the mission's big events. Each operation sends one remote call to
// every member, the sender included, and each call's handler applies the event locally: the hunt
// conditions in the house, the fear value the journal shows, the ghost's visibility, a player's death,
// the players' panic, the ghost's sounds, the hand print, the ghost's death and the end of the mission.
//
// Every call but one may come only from the master client, where the ghost's logic runs; SyncKillGhost
// comes from whichever member photographed the ghost, and the master client vets it before it passes it
// on to everyone: the photographer must hold the photo camera and stand within its reach of the ghost.
// Calls from anyone else are dropped on arrival.
// The calls of one sender arrive in the order sent, which the kill relies on: SyncKill reaches everyone
// before the SetHuntConditions(false) that unlocks the front door.
//
// Lifetime: Init runs once per member at the ghost's final set-up; before that no operation may be used.
// The component outlives the ghost's death, so the end of the game, the panic calls and StopSound still
// work afterwards (the tutorial uses them).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/audio/AudioClip.h"
#include "game/core/GhostProfileList.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"
#include "net/SharedState.h"

namespace sv::game {

class Ghost;
class GhostPresenter;
class PlayerBehaviour;
class WindowsManager;

class GhostSync : public Component, public net::RpcReceiver, public net::SharedState {
  SV_COMPONENT(GhostSync, Component)

 public:
  static constexpr double kDeathVanishDelay = 0.05;  // game seconds before the death effect appears
  static constexpr double kDeathEffectTime = 5;      // game seconds the death effect plays
  static constexpr double kEndGameDelay = 6;         // real seconds before the gallery opens
  static constexpr double kTutorialReviveDelay = 3;  // real seconds before the revive offer opens
  static constexpr const char* kDeathEffectsFolder = "Prefabs/GhostDeathEffects/";
  static constexpr const char* kHandPrintTemplate = "Prefabs/UVClue";

  // ---- what the journal, the results and the gallery read ----
  GhostProfileList availableGhostProfiles;              // the kinds outside the tutorial
  GhostProfileList availableGhostProfilesWithTutorial;  // with the tutorial's kind
  std::shared_ptr<const GhostProfile> currentProfile;
  bool isDead() const { return isDead_; }
  int32_t fearValue() const { return fearValue_; }

  // ---- wiring, set at Init ----
  Ref<net::NetworkView> networkView;
  Ref<GhostPresenter> ghostPresenter;
  Ref<Ghost> ghost;
  Ref<PlayerBehaviour> localPlayer;  // null on a member without a player of its own
  Ref<WindowsManager> windowsManager;
  std::vector<std::shared_ptr<const Template>> deathEffects;      // sorted by name; indexed by SyncKillGhost
  std::vector<std::shared_ptr<const AudioClip>> ghostHuntSounds;  // sorted by name; indexed on the wire
  std::vector<std::shared_ptr<const AudioClip>> ghostPreHuntSounds;  // the same
  std::string huntSoundsPath = "GhostHunt";
  std::string preHuntSoundsPath = "GhostPreHunt";

  void Init();

  // ---- operations: each sends one remote call to all ----
  void SetHunt(bool isHunt);
  void SetFearValue(int32_t fearValue);
  // Sent when it changes: while the ghost walks its view asks in every frame.
  void SetGhostVisibility(bool visibility);
  // Master client: switches the ghost to idle here first, then kills the target on every member.
  void Kill(PlayerBehaviour* targetPlayer);
  void DoPlayersPanic();
  void StopPlayersPanic();
  void StopSound();
  void SetHandPrint(Vector3 ghostPos, Vector3 ghostRot);
  // The photographer's member: the ghost dies on every member, with a death effect drawn here.
  void KillGhost();
  void EndGame();
  void PlayHuntSound(int32_t soundID);
  void PlayPreHuntSound(int32_t soundID);
  // Local only: offers the tutorial's revive 3 real seconds from now.
  void TutorialRevive();

  // ---- remote-call handlers ----
  void SetHuntConditions(bool isHunt);
  void SyncSetFearValue(int32_t value);
  void SyncSetGhostVisibility(bool visibility);
  void SyncKill(int32_t targetViewID);
  void SyncTryDoPanic();
  void SyncStopPanic();
  void SyncStopSound();
  void SyncSetHandPrint(Vector3 ghostPos, Vector3 ghostRot);
  void SyncKillGhost(int32_t randomEffectID);
  void SyncEndGame();
  void SyncPlayHuntSound(int32_t soundID);
  void SyncPlayPreHuntSound(int32_t soundID);

  // What the journal reads of it: the fear last sent and whether the ghost is dead (a dead ghost is
  // gone from the house of a member that reads it so).
  int32_t stateId() const override { return 0; }
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void OnDestroy() override;

 private:
  Routine IKillGhost(int32_t randomEffectID);
  Routine IEndGame();
  Routine ITutorialRevive();
  void Send(const char* name, std::vector<net::RpcArg> args);
  void PlayOnPresenter(const std::vector<std::shared_ptr<const AudioClip>>& list, int32_t soundID,
                       const char* what);
  bool IsMasterClient() const;
  // Empty when the member of `actor` could have taken the killing photo, as the master client sees
  // the mission; otherwise why not.
  std::string WhyNotPhotographer(int32_t actor) const;

  bool isDead_ = false;
  bool deathStarted_ = false;
  int32_t fearValue_ = 0;
  int8_t sentVisibility_ = -1;  // the last visibility sent; -1 before the first
  ListenerHandle visibilityListener_, killListener_, fearListener_;
};

}  // namespace sv::game
