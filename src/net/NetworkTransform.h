// Owner-driven position sync for the object of a NetworkView: the owner sends its world position and
// rotation at `sendRate` (in the frame's sync phase); every other member plays the received poses back
// `interpolationDelay` seconds late, blending between the two that bracket that moment, so movement is
// smooth through jitter and the odd lost update. Updates travel unreliably: a lost one is replaced by the
// next, and an unchanged pose is still re-sent once a second so that everyone converges.
#pragma once

#include <cstdint>
#include <deque>

#include "engine/Object.h"
#include "engine/Ref.h"
#include "engine/Reflect.h"
#include "net/core/Types.h"

namespace sv {
class Rigidbody;
}

namespace sv::net {

class Link;
class NetworkClient;
class NetworkView;

class NetworkTransform : public Component {
  SV_COMPONENT(NetworkTransform, Component)
 public:
  float sendRate = 20;              // updates per second from the owner
  float interpolationDelay = 0.1f;  // seconds; two send intervals absorb one lost update
  float teleportDistance = 5;       // metres; a longer step jumps instead of gliding

  void Reflect(Reflector& r) override {
    Super::Reflect(r);
    r.Field("sendRate", sendRate);
    r.Field("interpolationDelay", interpolationDelay);
    r.Field("teleportDistance", teleportDistance);
  }

  void Awake() override;
  void OnDestroy() override;
  // A disabled sync neither sends nor plays back (a carried tool follows its hand, not the owner's old
  // poses); the poses buffered until then are dropped, so enabling it again starts from fresh ones.
  void OnDisable() override;

  // How many received poses wait to be played back (for tests and diagnostics).
  size_t bufferedSnapshots() const { return snapshots_.size(); }

 private:
  friend class NetworkClient;
  friend class Spawner;
  struct Snapshot {
    double time;  // on the receiver's clock
    Vec3 position;
    Quat rotation;
  };
  // Owner side, once per frame: sends when due.
  void SendIfDue(Link& link, NetworkView& view, double now);
  // Receiver side.
  void Receive(uint32_t senderTimeMs, Vec3 position, Quat rotation, double now);
  // `structure` is the App's structureVersion(), read once per phase by the client.
  void Apply(double now, uint64_t structure);
  // The object's view and body, looked up again only after the App's object structure changed: the
  // sync runs every frame for every synced object, and the components of an object rarely change.
  NetworkView* view(uint64_t structure) {
    if (structure != lookedUpAt_) LookUp(structure);
    return view_.Get();
  }
  void LookUp(uint64_t structure);
  // A body of a copy that is played back follows its transform (kinematic), and only then. Uses the
  // body of the last look-up.
  void Follow(bool follows);

  NetworkClient* client_ = nullptr;
  Ref<NetworkView> view_;
  Ref<Rigidbody> body_;
  uint64_t lookedUpAt_ = ~uint64_t{0};  // structureVersion() when view_ and body_ were looked up
  Ref<Rigidbody> following_;            // the body this sync made follow its transform
  uint64_t followedAt_ = ~uint64_t{0};  // lookedUpAt_ when following_ was set, or ~0 when not following
  double nextSend_ = 0;
  double lastSent_ = -1e9;
  Vec3 sentPosition_;
  Quat sentRotation_;
  bool sentOnce_ = false;
  std::deque<Snapshot> snapshots_;
  bool haveOffset_ = false;
  double offset_ = 0;  // receiver time minus sender time, the smallest seen (the least-delayed packet)
  uint32_t lastSenderTimeMs_ = 0;
  bool playing_ = false;
  double heldSnapshot_ = -1;  // sender time of the single pose last set by Apply, -1 when blending
  uint64_t heldVersion_ = 0;  // the transform's world version right after that
};

}  // namespace sv::net
