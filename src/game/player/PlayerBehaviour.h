// The networked player. Every member holds a copy of every player: the copy this member owns is the
// first-person player (camera, HUD, phrase panel, head and flash lights, movement), the others are
// avatars that show their member's skin, animate from the synchronised positions and speak that
// member's phrases in 3D sound. `networkView` tells whose copy it is.
//
// What the ghost and the mission's events use: `isDead`, the phrase event raised on the master client's
// copy, and the reactions that their remote calls ask for (panic, death).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Routine.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Animator.h"
#include "engine/ui/UI.h"
#include "game/core/Injector.h"
#include "game/core/Phrase.h"
#include "game/interactables/RoomManager.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"

namespace sv::game {

class Inventory;
class PhraseContainer;
class PlayerController;
class PlayerUI;
class ScreamerScene;
class SkinDataBase;

class PlayerBehaviour : public Component, public Injectable, public net::RpcReceiver {
  SV_COMPONENT(PlayerBehaviour, Component)
  SV_INJECTABLE(PlayerBehaviour, Injectable)

 public:
  static void InjectFields(InjectAttribute<PlayerBehaviour>& a) {
    a.Field(&PlayerBehaviour::injector, Access::Public);
    a.Field(&PlayerBehaviour::roomManager, Access::Public);
  }

  static constexpr double kAnimationPeriod = 0.075;     // real seconds between avatar samples
  static constexpr float kWalkingSqrDistance = 1e-10f;  // squared metres moved per sample that count
  static constexpr int kDeadLayer = 9;                  // a dead player's layer

  PlayerBehaviour();
  ~PlayerBehaviour() override;

  // ---- injected (local copy only; avatars are made by the network and need neither) ----
  Injector* injector = nullptr;
  RoomManager* roomManager = nullptr;  // null: the scene's rooms are asked directly

  // Raised on the master client's copy when this player said a phrase, with the phrase and the player's
  // position there. Runs now; the ghost copies what it keeps.
  Event<Phrase, Vector3> onPlayerSaidPhrase;

  // ---- designer fields ----
  Ref<PlayerUI> _playerUI;
  static constexpr float kNameTagHeight = 2.15f;  // metres above the feet: a hand over the head
  static constexpr float kNameTagScale = 0.004f;  // metres per layout pixel of the tag
  Ref<Text> nameTag;  // over an avatar's head, its owner's nickname; none on the local copy
  Ref<PhraseContainer> phraseContainer;
  Ref<PlayerController> currentPlayer;
  Ref<Inventory> inventory;
  Ref<GameObject> camera;
  Ref<GameObject> cucumber;  // kept by the local copy only
  Ref<GameObject> headLight;
  Ref<GameObject> flashLight;

  // ---- state ----
  // Set once by the ghost's kill on every member (only the tutorial's revive clears it again).
  bool isDead = false;
  // This player's view, cached at creation; its viewId names the player in remote calls.
  Ref<net::NetworkView> networkView;
  Ref<Animator> animator;  // the avatar skin's
  Ref<ScreamerScene> screamerScene;
  Ref<GameObject> skin;  // the avatar's skin instance
  Ref<AudioSource> syncAudioSource;
  Vector3 previousPosition;

  PlayerUI* playerUI() const { return _playerUI.Get(); }
  const std::string& playerSex() const { return _playerSex; }
  GameObject* playerDeadSkin() const { return playerDeadSkin_.Get(); }
  void SetPlayerDeadSkin(GameObject* body) { playerDeadSkin_ = body; }
  // Whether this copy is the player of this machine's member.
  bool isLocal() const { return networkView && networkView->IsMine(); }
  // The owner's actor number (0 outside a team).
  int32_t ownerActor() const { return networkView ? networkView->OwnerActorNumber() : 0; }

  void SetFlashLight();
  void DisableFlashLight();
  // Starts the HUD's panic when alive and inside the house.
  virtual void TryDoPanic();
  virtual void StopPanic();
  // The death on the owner's machine (scare, dead body, spectator fog) and on everyone else's (the
  // avatar's fall where it stood). `isDead` is already set when either runs.
  virtual void LocalDeath();
  virtual void SyncDeath();
  // When the local death's scare ends: the grey-fog spectator.
  void OnDeathComplete();

  // The local phrase panel's listener: sends the phrase to every member.
  void OnLocalPlayerSaidPhrase(Phrase phrase);
  // Plays `player`'s voice for `phrase` on this copy's avatar source (a local method, despite the name).
  void SyncSayPhrase(PlayerBehaviour& player, Phrase phrase);

  // ---- remote-call handlers ----
  void OnSyncSaidPhrase(Phrase phrase, int32_t playerViewID);
  void SaidPhraseToMasterGhost(Phrase phrase);

  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void Awake() override;

 private:
  Routine IStart();
  Routine IAnimation();
  void SetUpLocal();
  // The local member's voice folder, from the sex it shares as a member property ("" while unknown).
  std::string LocalVoice();
  void SetUpAvatar();
  std::shared_ptr<const Template> SkinOf(int32_t actor);

  std::string _playerSex;
  Ref<GameObject> playerDeadSkin_;
  std::unique_ptr<SkinDataBase> skinDataBase;
  ListenerHandle phraseListener_;
  ListenerHandle screamerListener_;
};

}  // namespace sv::game
