#include "net/NetworkTransform.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/physics/Rigidbody.h"
#include "net/NetworkClient.h"
#include "net/NetworkView.h"

namespace sv::net {

namespace {
constexpr double kKeepAliveSeconds = 1.0;
constexpr size_t kMaxSnapshots = 64;
}  // namespace

void NetworkTransform::Awake() {
  app().Service<NetworkClient>().RegisterTransform(*this);
}

void NetworkTransform::OnDestroy() {
  if (client_) client_->UnregisterTransform(*this);
  Follow(false);
}

void NetworkTransform::OnDisable() {
  snapshots_.clear();
  heldSnapshot_ = -1;
  Follow(false);      // nothing is played back until enabled again
  sentOnce_ = false;  // the owner announces the pose at once when enabled again
  nextSend_ = 0;
}

void NetworkTransform::SendIfDue(Link& link, NetworkView& view, double now) {
  if (now + 1e-6 < nextSend_ || view.viewId == 0) return;
  double interval = 1.0 / std::max(sendRate, 0.1f);
  // Keep the cadence, but do not try to catch up after a stall.
  nextSend_ = std::max(nextSend_ + interval, now);
  Vector3 p = transform().position();
  Quaternion q = transform().rotation().Normalized();
  Vec3 pos{p.x, p.y, p.z};
  Quat rot{q.x, q.y, q.z, q.w};
  bool changed = !sentOnce_ || !(pos == sentPosition_) || !(rot == sentRotation_);
  if (!changed && now - lastSent_ < kKeepAliveSeconds) return;
  msg::PositionUpdate u;
  u.viewId = view.viewId;
  u.timeMs = static_cast<uint32_t>(now * 1000.0);
  u.position = pos;
  u.rotation = rot;
  link.Send(u, false);
  sentOnce_ = true;
  sentPosition_ = pos;
  sentRotation_ = rot;
  lastSent_ = now;
}

void NetworkTransform::Receive(uint32_t senderTimeMs, Vec3 position, Quat rotation, double now) {
  if (!isActiveAndEnabled()) return;
  // Unreliable packets can be overtaken; an older pose than the newest seen is worthless.
  if (playing_ && senderTimeMs <= lastSenderTimeMs_) return;
  playing_ = true;
  lastSenderTimeMs_ = senderTimeMs;
  double senderTime = senderTimeMs / 1000.0;
  double offset = now - senderTime;
  if (!haveOffset_ || offset < offset_) {
    offset_ = offset;
    haveOffset_ = true;
  }
  snapshots_.push_back({senderTime, position, rotation});
  while (snapshots_.size() > kMaxSnapshots) snapshots_.pop_front();
}

void NetworkTransform::LookUp(uint64_t structure) {
  view_.Reset(GetComponent<NetworkView>());
  body_.Reset(GetComponent<Rigidbody>());
  lookedUpAt_ = structure;
}

void NetworkTransform::Follow(bool follows) {
  Rigidbody* b = follows ? body_.Get() : nullptr;
  followedAt_ = follows ? lookedUpAt_ : ~uint64_t{0};
  if (following_ == b) return;
  if (Rigidbody* old = following_.Get()) old->SetFollowsTransform(false);
  if (b) b->SetFollowsTransform(true);
  following_.Reset(b);
}

void NetworkTransform::Apply(double now, uint64_t structure) {
  if (snapshots_.empty() || !isActiveAndEnabled()) return;
  NetworkView* view = this->view(structure);
  if (!view || view->IsMine()) {
    snapshots_.clear();
    Follow(false);  // the owner simulates its own body
    return;
  }
  if (followedAt_ != lookedUpAt_) Follow(true);
  // Play back on the sender's timeline, interpolationDelay behind the newest moment we can know.
  double t = now - offset_ - interpolationDelay;
  while (snapshots_.size() >= 2 && snapshots_[1].time <= t) snapshots_.pop_front();
  const Snapshot& a = snapshots_.front();
  if (snapshots_.size() == 1 || t <= a.time) {
    // Holding one received pose: once set, it needs setting again only if something else moved the
    // object since (its world version changed), which is most frames of most synced objects.
    if (heldSnapshot_ == a.time && heldVersion_ == transform().worldVersion()) return;
    transform().SetPositionAndRotation({a.position.x, a.position.y, a.position.z},
                                       {a.rotation.x, a.rotation.y, a.rotation.z, a.rotation.w});
    heldSnapshot_ = a.time;
    heldVersion_ = transform().worldVersion();
    return;
  }
  heldSnapshot_ = -1;
  Vector3 pa{a.position.x, a.position.y, a.position.z};
  Quaternion qa{a.rotation.x, a.rotation.y, a.rotation.z, a.rotation.w};
  const Snapshot& b = snapshots_[1];
  Vector3 pb{b.position.x, b.position.y, b.position.z};
  Quaternion qb{b.rotation.x, b.rotation.y, b.rotation.z, b.rotation.w};
  if (Vector3::Distance(pa, pb) > teleportDistance) {
    transform().SetPositionAndRotation(pb, qb);
    return;
  }
  float k = static_cast<float>((t - a.time) / std::max(b.time - a.time, 1e-6));
  transform().SetPositionAndRotation(Vector3::Lerp(pa, pb, k), Quaternion::Slerp(qa, qb, k));
}

}  // namespace sv::net
