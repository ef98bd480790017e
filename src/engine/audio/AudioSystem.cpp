/*
 * Turns a source's play request into a voice: StartVoice works out its parameters and end time,
 * stores it, hands it to the backend and then tells onPlay. From then on the list of voices is the
 * shared state: Tick compares each voice with its source's current settings and sends the backend
 * only what changed. A voice ends by its time running out, its source going away or a stop call,
 * and those paths go through End. Gains come from the loaded mixers, searched in load order.
 */
#include "engine/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"

namespace sv {

AudioSystem::AudioSystem(App& app) : app_(app) {
  auto headless = std::make_unique<HeadlessAudioBackend>();
  headless_ = headless.get();
  backend_ = std::move(headless);
  hook_ = app_.AddPhaseHook(FramePhase::Render, [this] { Tick(); });
}

AudioSystem::~AudioSystem() {
  app_.RemovePhaseHook(FramePhase::Render, hook_);
}

void AudioSystem::SetBackend(std::unique_ptr<AudioBackend> backend) {
  if (!backend) return;
  // The old backend must hear the stops before it is replaced, since the new one knows none of
  // these ids.
  for (auto& v : voices_) backend_->Stop(v.id);
  voices_.clear();
  backend_ = std::move(backend);
  // Null for any other type of backend, so headless_ never outlives the object it points to.
  headless_ = dynamic_cast<HeadlessAudioBackend*>(backend_.get());
}

AudioMixer* AudioSystem::LoadMixer(std::string_view path) {
  for (auto& [p, m] : mixers_)
    if (p == path) return m.get();
  auto asset = app_.resources().Load<AudioMixerAsset>(path);
  if (!asset) return nullptr;
  mixers_.emplace_back(std::string(path), std::make_unique<AudioMixer>(std::move(asset)));
  return mixers_.back().second.get();
}

float AudioSystem::GroupGain(std::string_view group) const {
  // A source without a group still plays under the first mixer's root (the master volume).
  if (group.empty()) {
    for (auto& [p, m] : mixers_)
      for (const auto& g : m->asset().groups)
        if (g.parent.empty()) return m->GroupGain(g.name);
    return 1;
  }
  for (auto& [p, m] : mixers_)
    if (m->HasGroup(group)) return m->GroupGain(group);
  return 1;
}

VoiceParams AudioSystem::ParamsFor(const AudioSource& s, bool oneShot, float volumeScale) const {
  VoiceParams p;
  // A volume that is not finite plays silent. volumeScale has no upper limit: volume 0.5 with
  // scale 2 and group gain 1 gives gain 1.
  float volume = std::isfinite(s.volume) ? std::clamp(s.volume, 0.0f, 1.0f) : 0.0f;
  p.gain = s.mute ? 0.0f : volume * std::max(0.0f, volumeScale) * GroupGain(s.outputAudioMixerGroup);
  p.pitch = s.pitch;
  p.spatialBlend = std::clamp(s.spatialBlend, 0.0f, 1.0f);
  p.minDistance = s.minDistance;
  p.maxDistance = s.maxDistance;
  p.loop = !oneShot && s.loop;
  p.lowPass = std::isfinite(s.lowPass) ? std::clamp(s.lowPass, 0.0f, 1.0f) : 1.0f;
  p.position = s.transform().position();
  return p;
}

uint64_t AudioSystem::StartVoice(AudioSource& source, std::shared_ptr<const AudioClip> clip, bool oneShot,
                                 float volumeScale) {
  if (!clip) return 0;
  Voice v;
  // Incremented before use, so ids start at 1 and 0 can mean that nothing was started.
  v.id = ++nextVoice_;
  v.source = &source;
  v.alive = Ref<AudioSource>(&source);
  v.clip = clip;
  v.oneShot = oneShot;
  v.volumeScale = volumeScale;
  v.last = ParamsFor(source, oneShot, volumeScale);
  // A pitch near 0 would hold a voice for ever; such a rate is inaudible anyway.
  double rate = std::max(0.01, std::abs(static_cast<double>(v.last.pitch)));
  double now = app_.time().realtimeSinceStartup;
  // A 2 s clip at pitch 0.5 ends 4 s from now; a negative pitch counts by its size.
  v.end = v.last.loop ? std::numeric_limits<double>::infinity() : now + clip->length() / rate;
  VoiceDesc d;
  d.id = v.id;
  d.clip = std::move(clip);
  d.sourceObject = source.gameObject().instanceId();
  d.sourceName = source.gameObject().name();
  d.oneShot = oneShot;
  d.time = now;
  d.frame = app_.CurrentFrameIndex();
  d.params = v.last;
  // Stored before the backend and onPlay run, so a listener that asks about this voice finds it.
  // The code below uses only d, because a listener may start more voices and move the list's
  // contents.
  voices_.push_back(std::move(v));
  backend_->Play(d);
  onPlay.Invoke(d);
  return d.id;
}

void AudioSystem::End(size_t index) {
  // Copied first: the erase removes the voice that holds it.
  uint64_t id = voices_[index].id;
  voices_.erase(voices_.begin() + static_cast<std::ptrdiff_t>(index));
  backend_->Stop(id);
}

void AudioSystem::StopVoice(uint64_t voice) {
  for (size_t i = 0; i < voices_.size(); ++i)
    if (voices_[i].id == voice) {
      End(i);
      return;
    }
}

void AudioSystem::StopVoicesOf(const AudioSource& source) {
  // Backwards, because End shifts later voices down one place and those have already been visited.
  for (size_t i = voices_.size(); i-- > 0;)
    if (voices_[i].source == &source) End(i);
}

bool AudioSystem::IsPlaying(uint64_t voice) const {
  double now = app_.time().realtimeSinceStartup;
  // The end time is checked too, as a finished voice stays listed until the next Tick.
  for (auto& v : voices_)
    if (v.id == voice) return now < v.end;
  return false;
}

bool AudioSystem::AnyPlaying(const AudioSource& source) const {
  double now = app_.time().realtimeSinceStartup;
  for (auto& v : voices_)
    if (v.source == &source && now < v.end) return true;
  return false;
}

void AudioSystem::Tick() {
  double now = app_.time().realtimeSinceStartup;
  for (size_t i = voices_.size(); i-- > 0;) {
    Voice& v = voices_[i];
    const AudioSource* s = v.alive.Get();
    // Checked before ParamsFor, which reads the source.
    if (!s || now >= v.end) {
      End(i);
      continue;
    }
    VoiceParams p = ParamsFor(*s, v.oneShot, v.volumeScale);
    if (!(p == v.last)) {
      v.last = p;
      backend_->Update(v.id, p);
    }
  }
  // With no voices left the listener's pose is not sent.
  if (voices_.empty()) return;
  if (!listener_ || !listener_->isActiveAndEnabled()) listener_ = app_.FindObjectOfType<AudioListener>();
  if (AudioListener* listener = listener_.Get()) {
    Transform& t = listener->transform();
    backend_->SetListener(t.position(), t.forward(), t.up());
  }
}

}  // namespace sv
