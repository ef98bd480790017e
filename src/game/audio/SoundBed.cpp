/*
 * Plays the ambient sound around this device's listener: a theme on menu scenes, otherwise a
 * looping bed, reverb, house creaks, footsteps and the ghost's breath. Awake builds the fixed
 * sources as child objects and subscribes to the hunt events, which only flip a flag and play or
 * stop a sound. Update does the rest by polling each frame, asking the callbacks placeAt, walkers
 * and ghostAt where things are; each of them may be unset. Sources for footsteps are made and
 * destroyed as walkers come and go.
 */
#include "game/audio/SoundBed.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>

#include "engine/App.h"
#include "engine/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "game/core/GameEvents.h"

namespace sv::game {

// Rooms are matched by a case-sensitive part of their name, wet rooms first: "Bathroom2" gives
// Tiles, "Nursery" gives Carpet, and a name that matches nothing gives Wood.
FloorMaterial SoundBed::FloorOf(const Place& place) {
  if (!place.inside) return FloorMaterial::Gravel;
  const std::string_view room = place.room;
  for (std::string_view wet : {"Bathroom", "Kitchen", "Pantry"})
    if (room.find(wet) != std::string_view::npos) return FloorMaterial::Tiles;
  for (std::string_view soft : {"Bedroom", "Nursery"})
    if (room.find(soft) != std::string_view::npos) return FloorMaterial::Carpet;
  return FloorMaterial::Wood;
}

const char* SoundBed::MaterialName(FloorMaterial material) {
  switch (material) {
    case FloorMaterial::Wood:
      return "Wood";
    case FloorMaterial::Tiles:
      return "Tiles";
    case FloorMaterial::Carpet:
      return "Carpet";
    case FloorMaterial::Gravel:
      return "Gravel";
  }
  return "Wood";
}

ReverbParams SoundBed::ReverbOf(const Place& place) {
  // The negated test also sends a NaN volume to the default reverb, before it can reach the square
  // root.
  if (!place.inside || !(place.volume > 0)) return {};
  // A furnished room's ring grows about as the square root of its volume: a small bathroom settles in
  // well under a second, the long hall rings past one.
  float decay = std::clamp(0.08f * std::sqrt(place.volume), 0.2f, 4.0f);
  // A volume of 25 gives a decay of 0.08 * 5 = 0.4. The clamp takes over below 6.25, where it
  // holds 0.2, and above 2500, where it holds 4.
  return {decay, 0.3f};
}

void SoundBed::Awake() {
  // Seeded from the clock: this device's own chance, drawn from nothing the team shares.
  random_.Seed(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  bed_ = &MakeSource("Bed", "SFX", 0);
  bed_->loop = true;
  bed_->volume = 0.5f;
  music_ = &MakeSource("Theme", "Music", 0);
  music_->loop = true;
  music_->volume = 0.6f;
  creak_ = &MakeSource("Creak", "SFX", 1);
  creak_->minDistance = 2;
  creak_->maxDistance = 30;
  sting_ = &MakeSource("Sting", "SFX", 0);
  // Heard only near it: the breath is what tells a hider that the ghost is in the room.
  ghost_ = &MakeSource("GhostBreath", "SFX", 1);
  ghost_->loop = true;
  ghost_->minDistance = 1;
  ghost_->maxDistance = 12;
  // The handlers hold a checked reference instead of a bare this, so an event that arrives once
  // the component is gone does nothing.
  Ref<SoundBed> self(this);
  huntStarted_ = app().events().Listen<HuntStarted>([self](const HuntStarted&) {
    SoundBed* me = self.Get();
    if (!me) return;
    me->hunting_ = true;
    me->sting_->PlayOneShot(me->app().resources().Load<AudioClip>(stingClip, /*quiet=*/true));
  });
  huntEnded_ = app().events().Listen<HuntEnded>([self](const HuntEnded&) {
    SoundBed* me = self.Get();
    if (!me) return;
    me->hunting_ = false;
    // Cuts the breath at once instead of leaving it to the next Update.
    me->ghost_->Stop();
  });
  nextCreak_ = creakMinSeconds;
}

void SoundBed::OnDestroy() {
  huntStarted_.Reset();
  huntEnded_.Reset();
}

// The source sits on a child object of its own, so it can be moved without moving the others. A
// spatialBlend of 0 plays flat in the ears, 1 places the sound in the world.
AudioSource& SoundBed::MakeSource(const char* name, const char* group, float spatialBlend) {
  GameObject& child = app().CreateObject(name, &gameObject());
  auto& source = child.AddComponent<AudioSource>();
  source.outputAudioMixerGroup = group;
  source.spatialBlend = spatialBlend;
  return source;
}

void SoundBed::PlayBed(const char* clip, AudioSource& source) {
  source.SetClip(app().resources().Load<AudioClip>(clip, /*quiet=*/true));
  source.Play();
}

void SoundBed::Update() {
  const double now = app().time().realtimeSinceStartup;
  const bool startScreen = IsMenuScene(app().scene().name());
  // Acts only when the scene and the theme disagree, so a theme that is already playing is not
  // restarted every frame.
  if (startScreen != music_->isPlaying()) {
    if (startScreen) {
      PlayBed(themeClip, *music_);
    } else {
      music_->Stop();
    }
  }

  auto* listener = app().FindObjectOfType<AudioListener>();
  if (!listener || startScreen || !placeAt) {
    if (!bedClip_.empty()) bed_->Stop();
    // Forgetting the clip makes the comparison below fail on the next frame that has a listener
    // and a place, which starts the bed again.
    bedClip_.clear();
    return;
  }
  const Vector3 ear = listener->transform().position();
  Place place = placeAt(ear);
  const char* clip = place.inside ? roomToneClip : outsideClip;
  if (bedClip_ != clip) {
    bedClip_ = clip;
    PlayBed(clip, *bed_);
  }
  // The flag forces the first write, since the first place could happen to equal the initial
  // place_. After that the reverb is set only when the place changes.
  if (!placeKnown_ || !(place == place_)) {
    app().Service<AudioSystem>().backend().SetReverb(ReverbOf(place));
    place_ = place;
    placeKnown_ = true;
  }

  // The house settles whether or not anyone is in it, but it is heard from inside.
  if (now >= nextCreak_) {
    // The timer moves on before the place is checked, so a creak that falls due outdoors is
    // dropped and not saved up for the moment of entering.
    nextCreak_ = now + random_.Range(creakMinSeconds, creakMaxSeconds);
    auto creaks = app().resources().LoadAll<AudioClip>(creaksFolder);
    if (place.inside && !creaks.empty()) {
      float angle = random_.Range(0, 2 * std::numbers::pi_v<float>);
      float away = random_.Range(2, 6);
      // Lands 2 to 6 metres away in a random direction and up to 2.5 metres above the ear: angle 0
      // with a distance of 4 is 4 metres along x.
      creak_->transform().SetPosition(
          ear + Vector3{std::cos(angle) * away, random_.Range(0, 2.5f), std::sin(angle) * away});
      int pick = random_.RangeInt(0, static_cast<int>(creaks.size()) - 1);
      creak_->PlayOneShot(creaks[static_cast<size_t>(pick)], random_.Range(0.3f, 0.8f));
    }
  }
  StepWalkers();
  BreatheWhileHunting(now);
}

void SoundBed::BreatheWhileHunting(double now) {
  // No hunt, no callback and a callback without a position all end as an empty value, which
  // silences the breath.
  std::optional<Vector3> ghost = hunting_ && ghostAt ? ghostAt() : std::nullopt;
  if (!ghost) {
    if (ghost_->isPlaying()) ghost_->Stop();
    return;
  }
  // Set every frame so that the looping breath follows the ghost, 1.5 metres above its reported
  // position.
  ghost_->transform().SetPosition(*ghost + Vector3{0, 1.5f, 0});
  if (!ghost_->isPlaying()) {
    PlayBed(ghostBreathClip, *ghost_);
    // The wait starts afresh with the breath, so a whisper left due from an earlier hunt does not
    // sound at once.
    nextWhisper_ = now + random_.Range(whisperMinSeconds, whisperMaxSeconds);
  }
  if (now >= nextWhisper_) {
    nextWhisper_ = now + random_.Range(whisperMinSeconds, whisperMaxSeconds);
    std::string clip = std::string(ghostWhisperPrefix) + (random_.Chance(0.5f) ? "01" : "02");
    ghost_->PlayOneShot(app().resources().Load<AudioClip>(clip, /*quiet=*/true));
  }
}

void SoundBed::StepWalkers() {
  if (!walkers) return;
  // Clears every mark; the loop over the walkers sets it again, and entries still unmarked at the
  // end are removed.
  for (auto& [id, f] : feet_) f.seen = false;
  for (const Walker& w : walkers()) {
    auto [it, fresh] = feet_.try_emplace(w.id);
    Feet& f = it->second;
    f.seen = true;
    // A walker's first sighting only records where it stands. Measuring from a default position
    // would count a distance nobody walked.
    if (fresh) {
      f.last = w.feet;
      f.source = &MakeSource("Footsteps", "SFX", 1);
      f.source->minDistance = 1.5f;
      f.source->maxDistance = 25;
      continue;
    }
    Vector3 d = w.feet - f.last;
    // Updated before the jump test, so that after a teleport the next frame measures from the new
    // spot.
    f.last = w.feet;
    // Only ground covered counts: a jump or a fall is not a walk, and a teleport is not a thousand steps.
    float across = std::sqrt(d.x * d.x + d.z * d.z);
    // More than two strides in one frame counts as a teleport and also drops the part of a stride
    // walked so far.
    if (across > 2 * strideMetres) {
      f.walked = 0;
      continue;
    }
    f.walked += across;
    if (f.walked < strideMetres) continue;
    // Subtracting keeps the surplus: 0.9 of a stride plus 0.3 plays one step and leaves 0.2. At
    // most one step sounds per frame, and a larger remainder plays on the following ones.
    f.walked -= strideMetres;
    Place place = placeAt ? placeAt(w.feet) : Place{};
    std::string folder = std::string(footstepsFolder) + MaterialName(FloorOf(place)) + "_";
    // Flips between 0 and 1 so that the two clips of a material alternate.
    f.step = 1 - f.step;
    auto clip = app().resources().Load<AudioClip>(folder + (f.step ? "01" : "02"), /*quiet=*/true);
    f.source->transform().SetPosition(w.feet);
    f.source->PlayOneShot(std::move(clip), 0.6f);
  }
  for (auto it = feet_.begin(); it != feet_.end();) {
    if (it->second.seen) {
      ++it;
      continue;
    }
    // The child object must go before its entry is erased, as the entry holds the pointer used to
    // find it.
    if (it->second.source) app().Destroy(it->second.source->gameObject());
    it = feet_.erase(it);
  }
}

}  // namespace sv::game
