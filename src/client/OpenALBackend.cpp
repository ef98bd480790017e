/*
 * Plays the engine's voices through an OpenAL context, with a low-pass per source and one shared
 * reverb where the device supports effects. Play turns a voice into a source in sources_, Update
 * rewrites that source's parameters, and Stop deletes it; all three pass the request to the
 * headless base first, so it is recorded even when nothing can sound. OpenAL calls act on
 * whichever context is current, so the methods that issue them call MakeCurrent() beforehand. The
 * installers at the end hand the back end to the audio system and connect the sound bed to the
 * scene.
 */
#include "client/OpenALBackend.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "client/AlsaErrors.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSystem.h"
#include "game/audio/SoundBed.h"
#include "game/ghost/Ghost.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"
#include "game/player/PlayerBehaviour.h"

namespace sv::client {

namespace {

// The class keeps its handles as void*, so its header needs no OpenAL headers; these casts restore
// the types.
ALCdevice* Dev(void* p) {
  return static_cast<ALCdevice*>(p);
}
ALCcontext* Ctx(void* p) {
  return static_cast<ALCcontext*>(p);
}

}  // namespace

OpenALBackend::OpenALBackend(void* device, void* context, bool loopback)
    : device_(device), context_(context), loopback_(loopback) {
  // The distance model belongs to the current context, so this has to come before it is set.
  MakeCurrent();
  // Full gain inside minDistance, falling as minDistance / distance beyond it, no further past
  // maxDistance: the logarithmic roll-off designers tune sources for.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  efx_ = alcIsExtensionPresent(Dev(device_), "ALC_EXT_EFX") == ALC_TRUE;
}

std::unique_ptr<OpenALBackend> OpenALBackend::OpenDevice(std::string& error) {
  // Probing for a sound server or card that is not there makes the sound libraries print a page of
  // their own errors; a machine with neither gets the game's one line instead.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // With an error_code, exists() answers false on a failed lookup instead of throwing.
  std::error_code ec;
  bool server = std::getenv("PULSE_SERVER") ||
                (runtime && std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec));
  if (!server && !std::filesystem::exists("/dev/snd", ec)) {
    error = "no audio output device (no sound server and no sound card)";
    return nullptr;
  }
  // The last argument 0 keeps a log level the user has already set in the environment.
  setenv("ALSOFT_LOGLEVEL", "0", 0);
  ALCdevice* device = alcOpenDevice(nullptr);
  if (!device) {
    error = "no audio output device";
    return nullptr;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (!context) {
    alcCloseDevice(device);
    error = "the audio device refused a context";
    return nullptr;
  }
  // The constructor is private, so make_unique cannot reach it. From here the object owns both
  // handles and its destructor frees them.
  return std::unique_ptr<OpenALBackend>(new OpenALBackend(device, context, false));
}

std::unique_ptr<OpenALBackend> OpenALBackend::OpenLoopback(int frequency, std::string& error) {
  // The null device asks about the library itself, since loopback support must be known before any
  // device exists.
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    error = "OpenAL has no loopback device";
    return nullptr;
  }
  // The function belongs to an extension, so it is looked up by name and may come back null.
  auto open =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  ALCdevice* device = open ? open(nullptr) : nullptr;
  if (!device) {
    error = "the OpenAL loopback device cannot be opened";
    return nullptr;
  }
  // Pairs of key and value, ended by a single 0. HRTF is off so that the output is plain stereo,
  // and RenderSamples relies on two 16-bit channels when it sizes its buffer.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_SHORT_SOFT,
                          ALC_FREQUENCY,
                          frequency,
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          0};
  ALCcontext* context = alcCreateContext(device, attrs);
  if (!context) {
    alcCloseDevice(device);
    error = "the OpenAL loopback device refused stereo 16-bit output";
    return nullptr;
  }
  return std::unique_ptr<OpenALBackend>(new OpenALBackend(device, context, true));
}

// The order matters. OpenAL refuses to delete a buffer or an effect slot that a source still uses,
// so the sources go first. The context is then released before it is destroyed, and the device
// closes last because the context lives on it.
OpenALBackend::~OpenALBackend() {
  MakeCurrent();
  for (auto& [id, s] : sources_) {
    alSourceStop(s.id);
    alDeleteSources(1, &s.id);
    if (s.filter) alDeleteFilters(1, &s.filter);
  }
  for (auto& [clip, b] : buffers_) alDeleteBuffers(1, &b.id);
  if (reverbSlot_) alDeleteAuxiliaryEffectSlots(1, &reverbSlot_);
  if (reverbEffect_) alDeleteEffects(1, &reverbEffect_);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(Ctx(context_));
  alcCloseDevice(Dev(device_));
}

void OpenALBackend::MakeCurrent() {
  // Several Apps in one process may each have a device; the calls go to this one's context.
  if (alcGetCurrentContext() != Ctx(context_)) alcMakeContextCurrent(Ctx(context_));
}

// Uploads a clip once and shares the buffer between its voices. The key is a bare address, which a
// new clip can reuse after the old one is freed; the weak pointer tells the two apart, and on a
// mismatch the same buffer id is filled again with the new samples.
unsigned OpenALBackend::BufferFor(const std::shared_ptr<const AudioClip>& clip) {
  auto& b = buffers_[clip.get()];
  if (b.id != 0 && b.clip.lock() == clip) return b.id;
  if (b.id == 0) alGenBuffers(1, &b.id);
  ALenum format = clip->channels() == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
  // The size is in bytes: 16000 samples make 32000.
  alBufferData(b.id, format, clip->samples().data(),
               static_cast<ALsizei>(clip->samples().size() * sizeof(int16_t)), clip->frequency());
  b.clip = clip;
  return b.id;
}

// Writes every parameter anew, so Play and Update share it. Only the choice between positional and
// flat is fixed, taken from the source as Play decided it.
void OpenALBackend::Apply(Source& src, const VoiceParams& p) {
  const unsigned source = src.id;
  const bool positional = src.positional;
  // A source that already has a filter keeps coming here, or a voice going from lowPass 0.3 back
  // to 1 would stay muffled.
  if (efx_ && (p.lowPass < 1 || src.filter)) {
    if (!src.filter) alGenFilters(1, &src.filter);
    alFilteri(src.filter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    alFilterf(src.filter, AL_LOWPASS_GAIN, 1);
    alFilterf(src.filter, AL_LOWPASS_GAINHF, std::clamp(p.lowPass, 0.0f, 1.0f));
    // The source copies the filter's settings when it is attached, so a changed filter must be
    // attached again.
    alSourcei(source, AL_DIRECT_FILTER, static_cast<ALint>(src.filter));
  }
  alSourcef(source, AL_GAIN, p.gain);
  // OpenAL rejects a pitch of zero or less; such a value plays at normal speed.
  alSourcef(source, AL_PITCH, p.pitch > 0 ? p.pitch : 1);
  alSourcei(source, AL_LOOPING, p.loop ? AL_TRUE : AL_FALSE);
  if (positional) {
    alSourcei(source, AL_SOURCE_RELATIVE, AL_FALSE);
    alSource3f(source, AL_POSITION, p.position.x, p.position.y, -p.position.z);
    // With minDistance 2, a listener 8 away hears 2 / 8 = 0.25 of the gain. The floor of 0.01
    // keeps the reference distance above zero.
    alSourcef(source, AL_REFERENCE_DISTANCE, p.minDistance > 0 ? p.minDistance : 0.01f);
    // Keeps the maximum beyond the minimum: minDistance 5 with maxDistance 3 gives 5.01.
    alSourcef(source, AL_MAX_DISTANCE, p.maxDistance > p.minDistance ? p.maxDistance : p.minDistance + 0.01f);
    alSourcef(source, AL_ROLLOFF_FACTOR, 1);
  } else {
    // A flat source sits on the listener itself and has no roll-off, so moving the listener does
    // not change it.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, 0, 0, 0);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0);
  }
}

void OpenALBackend::Play(const VoiceDesc& voice) {
  HeadlessAudioBackend::Play(voice);
  // The base class has already recorded the voice; without usable samples it gets no source, and
  // Update and Stop will not find its id.
  if (!voice.clip || voice.clip->samples().empty() || voice.clip->frequency() <= 0) return;
  MakeCurrent();
  Source s;
  alGenSources(1, &s.id);
  // The device can run out of sources; the voice then stays silent.
  if (alGetError() != AL_NO_ERROR) return;
  // The blend is all or nothing: 0.5 and above is placed in the world, below that is flat. OpenAL
  // only positions mono buffers, hence the channel test.
  s.positional = voice.params.spatialBlend >= 0.5f && voice.clip->channels() == 1;
  alSourcei(s.id, AL_BUFFER, static_cast<ALint>(BufferFor(voice.clip)));
  Apply(s, voice.params);
  // If no reverb exists yet this does nothing, and SetReverb connects the source when it makes the
  // slot.
  if (s.positional) SendToReverb(s);
  alSourcePlay(s.id);
  sources_[voice.id] = s;
}

void OpenALBackend::Update(uint64_t voice, const VoiceParams& params) {
  HeadlessAudioBackend::Update(voice, params);
  auto it = sources_.find(voice);
  if (it == sources_.end()) return;
  MakeCurrent();
  Apply(it->second, params);
}

// A source stays in sources_ after its sound has run out, until this call or the destructor
// removes it.
void OpenALBackend::Stop(uint64_t voice) {
  HeadlessAudioBackend::Stop(voice);
  auto it = sources_.find(voice);
  if (it == sources_.end()) return;
  MakeCurrent();
  alSourceStop(it->second.id);
  alDeleteSources(1, &it->second.id);
  if (it->second.filter) alDeleteFilters(1, &it->second.filter);
  sources_.erase(it);
}

void OpenALBackend::SetListener(Vector3 position, Vector3 forward, Vector3 up) {
  HeadlessAudioBackend::SetListener(position, forward, up);
  MakeCurrent();
  alListener3f(AL_POSITION, position.x, position.y, -position.z);
  // Forward and up are mirrored in z just as positions are; mirroring only some of them would swap
  // left and right.
  const ALfloat orientation[6] = {forward.x, forward.y, -forward.z, up.x, up.y, -up.z};
  alListenerfv(AL_ORIENTATION, orientation);
}

void OpenALBackend::SendToReverb(const Source& source) {
  if (!reverbSlot_) return;
  // Uses send 0 without a filter, so the low-pass set in Apply muffles the direct sound but not
  // what reaches the reverb.
  alSource3i(source.id, AL_AUXILIARY_SEND_FILTER, static_cast<ALint>(reverbSlot_), 0, AL_FILTER_NULL);
}

// The effect and its slot are made on the first call, and sources already playing are connected
// then; later calls only change the settings.
void OpenALBackend::SetReverb(const ReverbParams& reverb) {
  HeadlessAudioBackend::SetReverb(reverb);
  if (!efx_) return;
  MakeCurrent();
  if (!reverbSlot_) {
    alGenEffects(1, &reverbEffect_);
    alEffecti(reverbEffect_, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
    alGenAuxiliaryEffectSlots(1, &reverbSlot_);
    if (alGetError() != AL_NO_ERROR) {
      // Clearing the flag stops further attempts, and also stops Apply from using filters.
      efx_ = false;
      return;
    }
    for (auto& [id, s] : sources_)
      if (s.positional) SendToReverb(s);
  }
  // Written as a negation so that a NaN decay also counts as dry.
  const bool dry = !(reverb.decaySeconds > 0);
  // The decay stays within EFX's limits even when dry, because an out-of-range value would be
  // rejected; the slot's zero gain is what silences a dry reverb.
  alEffectf(reverbEffect_, AL_REVERB_DECAY_TIME,
            std::clamp(dry ? AL_REVERB_MIN_DECAY_TIME : reverb.decaySeconds, AL_REVERB_MIN_DECAY_TIME,
                       AL_REVERB_MAX_DECAY_TIME));
  alEffectf(reverbEffect_, AL_REVERB_GAIN, std::clamp(reverb.gain, 0.0f, AL_REVERB_MAX_GAIN));
  // A slot copies its effect when the effect is attached: attach again after every change.
  alAuxiliaryEffectSloti(reverbSlot_, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(reverbEffect_));
  alAuxiliaryEffectSlotf(reverbSlot_, AL_EFFECTSLOT_GAIN, dry ? 0.0f : 1.0f);
}

std::vector<int16_t> OpenALBackend::RenderSamples(int frames) {
  // Two samples per frame, so 480 frames give 960 values. They start at zero, so a speaker device
  // yields silence of the length asked for.
  std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
  if (!loopback_ || frames <= 0) return out;
  auto render =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(Dev(device_), "alcRenderSamplesSOFT"));
  if (render) render(Dev(device_), out.data(), frames);
  return out;
}

bool InstallAudioOutput(App& app) {
  std::string error;
  // Collecting starts before the device is opened, so that ALSA's messages end up in the log line
  // below, whether or not opening succeeds.
  RouteAlsaErrors();
  auto backend = OpenALBackend::OpenDevice(error);
  if (std::string alsa = TakeAlsaErrors(); !alsa.empty()) app.log().Info("Sound: ALSA said " + alsa);
  if (!backend) {
    app.log().Warning("No sound: " + error + "; the game plays silent");
    return false;
  }
  app.Service<AudioSystem>().SetBackend(std::move(backend));
  InstallSoundBed(app);
  return true;
}

// The bed asks for the scene through three callbacks, each searching the App afresh, so no pointer
// to a room, player or ghost is kept across scene loads.
game::SoundBed& InstallSoundBed(App& app) {
  GameObject& object = app.CreateObject("SoundBed");
  app.DontDestroyOnLoad(object);
  auto& bed = object.AddComponent<game::SoundBed>();
  App* device = &app;
  bed.placeAt = [device](Vector3 point) {
    game::Place place;
    game::Room* room = game::RoomManager::GetRoom(*device, point);
    if (!room) return place;
    place.inside = true;
    place.room = room->gameObject().name();
    auto volume = [](const game::RoomBox& b) { return b.size.x * b.size.y * b.size.z; };
    // Volumes are summed box by box: 4 x 3 x 5 plus 2 x 3 x 2 gives 72. Boxes that overlap count
    // twice.
    place.volume = volume(room->bounds);
    for (const game::RoomBox& b : room->additionalBounds) place.volume += volume(b);
    return place;
  };
  bed.walkers = [device] {
    std::vector<game::SoundBed::Walker> out;
    for (game::PlayerBehaviour* p : device->FindObjectsOfType<game::PlayerBehaviour>())
      if (!p->isDead) out.push_back({p->gameObject().instanceId(), p->transform().position()});
    return out;
  };
  bed.ghostAt = [device]() -> std::optional<Vector3> {
    if (auto* ghost = device->FindObjectOfType<game::Ghost>()) return ghost->position();
    // Without a ghost in the scene the answer is empty, not a position at the origin.
    return std::nullopt;
  };
  return bed;
}

}  // namespace sv::client
