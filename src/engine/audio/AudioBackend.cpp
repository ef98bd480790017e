/*
 * Records sound requests instead of playing them. Play writes a history entry and also opens an
 * entry in current_, which Update overwrites and Stop removes, so the history keeps a voice's
 * starting parameters while Current gives its latest. Clear empties the histories but leaves
 * current_ and the listener position alone.
 */
#include "engine/audio/AudioBackend.h"

#include <algorithm>

#include "engine/audio/AudioClip.h"

namespace sv {

void HeadlessAudioBackend::Play(const VoiceDesc& voice) {
  PlayRecord r;
  r.voice = voice.id;
  if (voice.clip) r.clip = voice.clip->path().empty() ? voice.clip->name() : voice.clip->path();
  r.source = voice.sourceName;
  r.sourceObject = voice.sourceObject;
  r.oneShot = voice.oneShot;
  r.time = voice.time;
  r.frame = voice.frame;
  r.params = voice.params;
  // At the default capacity of 100000 the next play first drops the oldest 50000, so the costly
  // erase from the front happens rarely.
  if (capacity_ && plays_.size() >= capacity_)
    plays_.erase(plays_.begin(), plays_.begin() + static_cast<std::ptrdiff_t>(capacity_ / 2));
  plays_.push_back(std::move(r));
  current_.emplace_back(voice.id, voice.params);
}

void HeadlessAudioBackend::Update(uint64_t voice, const VoiceParams& params) {
  for (auto& [id, p] : current_)
    if (id == voice) p = params;
}

void HeadlessAudioBackend::Stop(uint64_t voice) {
  if (capacity_ && stops_.size() >= capacity_)
    stops_.erase(stops_.begin(), stops_.begin() + static_cast<std::ptrdiff_t>(capacity_ / 2));
  stops_.push_back(voice);
  std::erase_if(current_, [&](auto& e) { return e.first == voice; });
}

void HeadlessAudioBackend::SetListener(Vector3 position, Vector3, Vector3) {
  listenerPosition_ = position;
}

// The pointer leads into current_, so a later Play or Stop can invalidate it.
const VoiceParams* HeadlessAudioBackend::Current(uint64_t voice) const {
  for (auto& [id, p] : current_)
    if (id == voice) return &p;
  return nullptr;
}

std::vector<PlayRecord> HeadlessAudioBackend::PlaysOf(std::string_view clip) const {
  std::vector<PlayRecord> out;
  for (auto& r : plays_)
    if (r.clip == clip) out.push_back(r);
  return out;
}

void HeadlessAudioBackend::Clear() {
  plays_.clear();
  stops_.clear();
}

}  // namespace sv
