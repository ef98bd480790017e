// The ghost at the heart of a mission: it chooses its kind, look, start room and spawn point, holds fear
// and activity (0 to 100), and runs the state machine (idle, paranormal activity, pre-hunt, hunt).
//
// Set-up runs on every member: Init on each, then the master client's two calls SyncSetUpGhost and
// SyncFinalInit reach everyone and build the ghost's look, body and GhostSync alike. After that the logic
// runs on the master client alone, and whatever the others must see reaches them through GhostSync. On
// the master client two routines run from then on: the state's update routine (exactly one alive at any
// time) and the one-second room check (the idle effect).
//
// The others keep the component, idle, so that the mission outlives its master client: the master sends
// them its state (SyncGhostState) at every switch and twice a second, and when the service names another
// member master client, that member takes the ghost over from the last state it heard, with the state's
// timers counted on from when that state was sent.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Random.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/render/Animator.h"
#include "game/core/GhostProfile.h"
#include "game/core/GhostProfileList.h"
#include "game/core/Injector.h"
#include "game/ghost/IGhostState.h"
#include "game/interactables/RoomManager.h"
#include "net/NetworkView.h"
#include "net/Rpc.h"
#include "net/SharedState.h"

namespace sv::game {

class EMFBrokenZone;
class GhostPresenter;
class GhostSync;
class GhostView;
class PlayerBehaviour;
class Room;
class ScreamerScene;

class Ghost : public Component, public Injectable, public net::RpcReceiver, public net::SharedState {
  SV_COMPONENT(Ghost, Component)
  SV_INJECTABLE(Ghost, Injectable)

 public:
  static void InjectFields(InjectAttribute<Ghost>& a) {
    a.Field(&Ghost::injector, Access::Public);
    a.Field(&Ghost::roomManager, Access::Public);
  }

  // ---- wiring ----
  Injector* injector = nullptr;
  RoomManager* roomManager = nullptr;  // null: the queries go to the scene's rooms directly

  // ---- events (all run now, synchronously) ----
  // The hunt reached its target; GhostSync kills that player on every member.
  Event<PlayerBehaviour*> onWantToKill;
  // The ghost is fully built on this member (once, at SyncFinalInit).
  Event<> onInitComplete;
  // The rounded fear after each idle-effect change; GhostSync sends it on the master client.
  Event<int32_t> onFearChanged;

  // ---- designer fields ----
  Asset<AnimatorController> ghostWalkingController;
  Asset<AnimatorController> screamer;
  Ref<ScreamerScene> screamerScene;
  Ref<game::EMFBrokenZone> emfBrokenZone;  // "EMFBrokenZone" in content
  bool isRandomProfile = false;            // true: the kind is drawn at set-up
  Ref<GhostPresenter> presenter;
  Asset<GhostProfile> profile;  // set at set-up, or the designer's choice

  // ---- set at set-up ----
  Ref<GhostView> ghostView;
  Ref<GhostSync> ghostSync;
  Ref<Room> startRoom;
  float fear = 0;      // capped at 100; only ChangeFear floors it at 0
  float activity = 0;  // reaching 100 triggers a decision
  bool isTutorial = false;
  std::vector<Ref<PlayerBehaviour>> players;  // taken once at Init; removed players read as null
  Vector3 spawn;
  int32_t skinID = 0;
  std::shared_ptr<IGhostState> state;
  Ref<net::NetworkView> networkView;
  std::vector<std::shared_ptr<const Template>> allSkins;  // "GhostSkins", sorted by name
  bool canSetHandPrint = true;                            // one hand print per mission
  RoutineHandle iGhostUpdate;

  bool hasEMFEvidence() const;
  // The state machine runs on this member (the master client, once set up, until the ghost dies).
  bool running() const { return static_cast<bool>(state); }

  // ---- set-up ----
  // Once on every member, after injection and once the players' objects exist.
  void Init();
  // A player that appears later (a member back from a dropped link spawns its player anew; so do the
  // others' on its own device) becomes one the ghost hears, hunts and counts. Known ones are ignored.
  void AddPlayer(PlayerBehaviour& player);
  // The kind travels as its index in the list every member builds (GetAvailableGhosts) and, as the proof
  // that the lists agree, by its name: a member whose list names another kind at that index logs both
  // and plays the master's kind when it has one of that name.
  void SyncSetUpGhost(int32_t skinID, int32_t roomID, Vector3 spawn, int32_t profileID,
                      std::string profileName);
  void SyncFinalInit();
  // The kinds a mission may draw from, by the team's lowest difficulty, sorted by name.
  GhostProfileList GetAvailableGhosts(bool isTutorial) const;
  // Why the master client could not set the ghost up (the set-up cannot finish); empty while it could.
  std::string setupProblem;

  // ---- state machine ----
  template <class T>
  void SetState() {
    SetState(std::make_shared<T>());
  }
  void SetState(std::shared_ptr<IGhostState> next);
  void StopCurrectState();
  template <class T>
  bool IsInState() const {
    return dynamic_cast<const T*>(state.get()) != nullptr;
  }

  // ---- fear and activity ----
  void OnPlayerSayPhrase(Phrase phrase, Vector3 playerPos);
  // Adds to fear and clamps it to 0..100; raises nothing (the sedative).
  void ChangeFear(int32_t value);
  void ModifyLevel(GhostProfile::LevelsModifier levelsModifier, int32_t playersCountInRoom);
  // The entry of a per-fear-band list for the current fear: N entries cut 0..100 into N equal bands.
  int32_t GetValueByFear(const std::vector<int32_t>& list) const { return list[FearBandIndex(list.size())]; }
  float GetValueByFear(const std::vector<float>& list) const { return list[FearBandIndex(list.size())]; }
  size_t FearBandIndex(size_t count) const;
  // At activity 100: the one hand print, then a pre-hunt with the fear band's hunt chance, else a
  // paranormal burst.
  void MakeDecisionByActivity();

  void SetEMFZoneEnabled(bool enabled);

  // ---- taking over ----
  static constexpr double kStateSendPeriod = 0.5;  // game seconds between the master's state updates
  // What a successor needs: the state and the time gone in it, fear, activity, the room and spawn point,
  // the walk, the hand print, the shared generator's words (so the draws to come stay the same), and the
  // state's own part (the hunt's target and timers, the pre-hunt's panic).
  int32_t stateId() const override { return networkView ? networkView->viewId : 0; }
  void WriteRunState(net::Writer& w) const;
  // On a member that does not run the ghost: kept, with the time it arrived, for a take-over.
  void ReadRunState(net::Reader& r);
  // The shared state's part: the set-up the master sent (skin, start room, spawn, kind by name), which a
  // member that missed it applies as those calls would have, then the run state.
  void WriteState(net::Writer& w) const override;
  void ReadState(net::Reader& r) override;
  // The master client's state update; to the others only.
  void SyncGhostState(std::span<const uint8_t> state);
  // This member has become master client: the ghost goes on here from the last state heard (or starts
  // idling when none came). Nothing when it runs here already, is not set up yet, or is dead.
  void TakeOver();
  // This member is no longer master client (its own link dropped, or the role moved): the state machine
  // stops here at once, without its exit effects, and what it was is kept as the last state heard.
  void StepDown();
  // Sends the state at the end of this frame (the master client's, after a change).
  void SendStateSoon() { stateDirty_ = true; }

  // Room questions, through the injected manager when there is one.
  bool IsInHouse(Vector3 point) const;
  bool IsInOneRoom(Vector3 a, Vector3 b) const;
  // The presenter's body position (the ghost's place in the world).
  Vector3 position() const;

  // ---- engine ----
  void Reflect(Reflector& r) override;
  void DeclareRpcs(net::RpcTable& table) override;
  void OnDestroy() override;
  void Update() override;

 private:
  // The last state update heard from the master client, read but not yet applied.
  struct Carried {
    bool valid = false;
    double arrivedAt = 0;  // this member's game time
    // When the state began, in this member's game time: the earliest that any update of it implies,
    // since each arrives late by its own trip and the least late is the best guess.
    double startedAt = 0;
    uint32_t serial = 0;  // the sender's count of state switches: which state's updates go together
    uint8_t kind = 0;
    float fear = 0, activity = 0;
    bool canSetHandPrint = true;
    int32_t roomId = -1;
    Vector3 spawn;
    float elapsed = 0, untilUpdate = 0;
    Random::State random{};
    bool walking = false;
    Vector3 destination;
    float speed = 0;
    std::vector<uint8_t> stateBytes;  // the state's own part
  };
  void SendState();
  // `firstWait` < 0: the state's own period.
  Routine GhostUpdate(double firstWait = -1);
  Routine IRoomCheck();
  void StartUpdateRoutine(double firstWait = -1);
  void AnswerThroughTools(Phrase phrase);
  bool IsMasterClient() const;

  std::vector<ListenerHandle> phraseListeners_;
  RoutineHandle roomCheck_;
  uint64_t stateSwitches_ = 0;  // tells the update routine that its Update switched the state
  double stateStartedAt_ = 0;   // game time of the current state's entry here
  double nextUpdateAt_ = 0;     // game time of the update routine's next Update
  double stateSentAt_ = -1;
  bool stateDirty_ = false;
  bool setUp_ = false;  // SyncFinalInit ran here
  Carried carried_;
  ListenerHandle masterListener_;
};

}  // namespace sv::game
