/*
 * Carries voice both ways between this device and its team. Frames from VoiceInput are encoded and
 * sent at once, while network frames pass the checks in Receive and gather, decoded, in their
 * speaker's pending buffer. Once a frame, Tick flushes those buffers as clips on the speakers'
 * avatars and updates the muffling. The per-actor speakers_ map links the two steps, and every
 * refused incoming frame goes through Drop with its reason.
 */
#include "game/voice/ProximityVoice.h"

#include <opus.h>

#include <algorithm>
#include <cmath>

#include "engine/Scene.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/physics/Physics.h"
#include "game/player/PlayerBehaviour.h"
#include "game/voice/VoiceInput.h"
#include "net/NetworkClient.h"

namespace sv::game {

ProximityVoice::ProximityVoice(App& app) : app_(app) {
  int error = 0;
  encoder_ = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  if (encoder_) {
    opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(kBitrate));
  } else {
    // encoder_ stays null here, which Send checks, so the listeners below are still added and
    // incoming voice plays.
    app_.log().Error(std::string("Voice: the Opus encoder cannot be made (") + opus_strerror(error) +
                     "); this device's voice is not sent");
  }
  frameListener_ = app_.Service<VoiceInput>().onVoiceFrame.AddListener(
      [this](std::span<const int16_t> frame) { Send(frame); });
  voiceListener_ = app_.Service<net::NetworkClient>().onVoice.AddListener(
      [this](int32_t actor, uint16_t sequence, std::span<const uint8_t> opus) {
        Receive(actor, sequence, opus);
      });
  hook_ = app_.AddPhaseHook(FramePhase::Sync, [this] { Tick(); });
}

ProximityVoice::~ProximityVoice() {
  // The hook and both listeners capture this, so they are removed before the object goes. Either
  // service may already be absent, hence FindService and the null checks.
  app_.RemovePhaseHook(FramePhase::Sync, hook_);
  if (auto* input = app_.FindService<VoiceInput>()) input->onVoiceFrame.RemoveListener(frameListener_);
  if (auto* client = app_.FindService<net::NetworkClient>()) client->onVoice.RemoveListener(voiceListener_);
  if (encoder_) opus_encoder_destroy(encoder_);
}

void ProximityVoice::Send(std::span<const int16_t> frame) {
  auto& client = app_.Service<net::NetworkClient>();
  if (!encoder_ || frame.size() != static_cast<size_t>(kFrameSamples) || !client.InTeam()) return;
  std::array<uint8_t, net::kMaxVoiceBytes> packet;
  opus_int32 n = opus_encode(encoder_, frame.data(), kFrameSamples, packet.data(),
                             static_cast<opus_int32>(packet.size()));
  // Opus reports errors as negative values. The sequence number advances only for packets handed
  // to the client, so a failed encode leaves no gap; after 65535 it wraps to 0, which
  // VoiceDecoder's signed 16-bit comparison accepts.
  if (n <= 0) return;
  client.SendVoice(sequence_++, std::span<const uint8_t>(packet.data(), static_cast<size_t>(n)));
  ++sent_;
}

void ProximityVoice::Drop(int32_t actor, VoiceDrop d) {
  // The array has VoiceDrop::Count entries, so d must be a real reason, not Count itself.
  ++dropped_[static_cast<size_t>(d)];
  onDropped.Invoke(actor, d);
}

PlayerBehaviour* ProximityVoice::Avatar(int32_t actor) const {
  // The local player is skipped, so a frame bearing this device's own actor number ends as
  // NoSpeaker.
  for (PlayerBehaviour* p : app_.FindObjectsOfType<PlayerBehaviour>())
    if (!p->isLocal() && p->ownerActor() == actor) return p;
  return nullptr;
}

PlayerBehaviour* ProximityVoice::LocalPlayer() const {
  for (PlayerBehaviour* p : app_.FindObjectsOfType<PlayerBehaviour>())
    if (p->isLocal()) return p;
  return nullptr;
}

void ProximityVoice::Receive(int32_t actor, uint16_t sequence, std::span<const uint8_t> opus) {
  if (opus.empty() || opus.size() > net::kMaxVoiceBytes) return Drop(actor, VoiceDrop::Oversized);
  PlayerBehaviour* avatar = Avatar(actor);
  if (!avatar) return Drop(actor, VoiceDrop::NoSpeaker);
  PlayerBehaviour* me = LocalPlayer();
  // With no local player, a dead speaker's frame is dropped too.
  if (avatar->isDead && !(me && me->isDead)) return Drop(actor, VoiceDrop::NotForTheLiving);

  // Looked up only after the checks above, since operator[] creates an entry for a new actor.
  Speaker& s = speakers_[actor];
  double now = app_.time().realtimeSinceStartup;
  // The limit is 0.3 * 16000 = 4800 samples, or 15 frames: with 4480 held one more fits, with 4800
  // it is refused. Testing before Accept leaves the decoder's sequence and rate state untouched.
  if (s.pending.size() + static_cast<size_t>(kFrameSamples) >
      static_cast<size_t>(kMaxHeldSeconds * kSampleRate))
    return Drop(actor, VoiceDrop::Overflow);
  VoiceDrop why = s.decoder.Accept(sequence, opus, now, s.pending);
  if (why != VoiceDrop::Count) return Drop(actor, why);
  // Only accepted frames move this time, so refused ones do not delay the flush of a quiet
  // speaker's tail.
  s.lastFrame = now;
  ++played_;
}

AudioSource* ProximityVoice::VoiceSourceOf(Speaker& s, PlayerBehaviour& avatar) {
  if (AudioSource* src = s.source.Get()) return src;
  // On the avatar's head, beside the phrase voice, so that it sounds from where the speaker stands.
  GameObject* head = avatar.syncAudioSource ? &avatar.syncAudioSource->gameObject() : &avatar.gameObject();
  GameObject& voice = app_.CreateObject("Voice", head);
  auto& src = voice.AddComponent<AudioSource>();
  src.spatialBlend = 1;
  src.outputAudioMixerGroup = "Voice";  // under the settings' voice volume
  src.minDistance = kNearDistance;
  src.maxDistance = kFarDistance;
  s.source = &src;
  return &src;
}

void ProximityVoice::Flush(Speaker& s, PlayerBehaviour* avatar) {
  if (s.pending.empty()) return;
  // Without an avatar there is nowhere to play, so the held samples are discarded.
  if (!avatar) {
    s.pending.clear();
    return;
  }
  AudioSource* src = VoiceSourceOf(s, *avatar);
  auto clip = std::make_shared<AudioClip>();
  clip->SetData(1, kSampleRate, std::move(s.pending));
  // A moved-from vector has unspecified contents; clearing makes it surely empty for the next
  // frames.
  s.pending.clear();
  src->PlayOneShot(clip);
}

void ProximityVoice::Tick() {
  if (speakers_.empty()) return;
  double now = app_.time().realtimeSinceStartup;
  PlayerBehaviour* me = LocalPlayer();
  const size_t chunk = static_cast<size_t>(kChunkSeconds * kSampleRate);
  for (auto& [actor, s] : speakers_) {
    PlayerBehaviour* avatar = Avatar(actor);
    // A speaker who stopped talking plays out what is left at once.
    bool quiet = now - s.lastFrame >= kChunkSeconds;
    // A chunk is 1600 samples, five frames. Three held frames (960 samples) wait until 0.1 s has
    // passed since the last accepted one.
    if (s.pending.size() >= chunk || (quiet && !s.pending.empty())) Flush(s, avatar);
    AudioSource* src = s.source.Get();
    // Muffling is worked out on each tick, even without new samples, so it follows movement during
    // playback.
    if (!src || !avatar || !me) continue;
    // Muffled when anything solid but a player stands between the listener's head and the speaker's.
    Vector3 from = me->camera ? me->camera->transform().position() : me->transform().position();
    Vector3 to = src->transform().position();
    Vector3 gap = to - from;
    float distance = gap.Magnitude();
    bool blocked = false;
    // Avoids dividing by a gap near zero; voices that close count as unblocked. The ray stops at
    // the speaker, so things behind are ignored.
    if (distance > 0.01f) {
      std::array<RaycastHit, 8> hits;
      int n = Physics::RaycastAll(app_.scene(), Ray{from, gap / distance}, hits, distance);
      for (int i = 0; i < n && !blocked; ++i) {
        GameObject* o = hits[static_cast<size_t>(i)].gameObject();
        // Parents are searched because a collider may sit on a child of the player's object.
        blocked = o && !o->GetComponentInParent<PlayerBehaviour>();
      }
    }
    src->lowPass = blocked ? kMuffled : 1.0f;
  }
}

}  // namespace sv::game
