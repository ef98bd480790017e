/*
 * Turns sounds the audio system plays into short on-screen lines. Each play event reaches OnPlay,
 * which asks TextFor for the words and ArrowTowards for a direction, then stores the result in
 * lines_ and raises onCaption. Tick runs in the render phase, drops expired lines and writes the
 * rest to a label on the local player's HUD. The enabled setting affects only that label, so lines
 * are gathered and announced even when it is off.
 */
#include "game/voice/Captions.h"

#include <cmath>

#include "engine/KeyValueStore.h"
#include "engine/Scene.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/ui/UI.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"
#include "net/NetworkClient.h"

namespace sv::game {

namespace {

// substr clamps to the length of s, so a string shorter than the prefix compares unequal.
bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Clip paths of the sounds that matter, and their lines.
struct Rule {
  const char* prefix;
  const char* text;
};
// TextFor takes the first match, so a longer prefix must stand before a shorter one that covers
// it: Hunt_02_steps placed after GhostHunt/ would read "The ghost is hunting".
constexpr Rule kRules[] = {
    {"GameSounds/GhostReplies/", "Radio: a voice answers"},
    {"GameSounds/GhostHunt/Hunt_02_steps", "Footsteps of the hunting ghost"},
    {"GameSounds/GhostHunt/", "The ghost is hunting"},
    {"GameSounds/GhostPreHunt/", "The ghost gathers itself to hunt"},
    {"GameSounds/OpenDoor", "A door opens"},
    {"GameSounds/CloseDoor", "A door closes"},
    {"GameSounds/GhostCloseDoor", "A door slams shut"},
    {"GameSounds/WardrobeDoor", "A wardrobe door"},
    {"GameSounds/EMF_short", "EMF reader: a beep"},
    {"GameSounds/EMF_long", "EMF reader: beeps rising"},
    {"GameSounds/Ghost_scream", "A scream"},
};

}  // namespace

Captions::Captions(App& app) : app_(app) {
  playListener_ = app_.Service<AudioSystem>().onPlay.AddListener([this](const VoiceDesc& d) { OnPlay(d); });
  hook_ = app_.AddPhaseHook(FramePhase::Render, [this] { Tick(); });
}

// Both callbacks capture this, so they have to be removed before the object goes away.
Captions::~Captions() {
  app_.RemovePhaseHook(FramePhase::Render, hook_);
  if (auto* audio = app_.FindService<AudioSystem>()) audio->onPlay.RemoveListener(playListener_);
}

bool Captions::enabled() const {
  // A key never stored reads as 0, which means off.
  return app_.store().GetInt(kEnabledKey, 0) == 1;
}
void Captions::SetEnabled(bool on) {
  app_.store().SetInt(kEnabledKey, on ? 1 : 0);
}

std::string Captions::TextFor(const VoiceDesc& play) const {
  const std::string clip = play.clip ? play.clip->path() : std::string();
  if (StartsWith(clip, PhraseContainer::kVoiceFolder)) {
    // Looks at the file name after the last slash; a clip in the voice folder that does not start
    // with GiveMeASign gets the other phrase.
    const char* said = StartsWith(clip.substr(clip.rfind('/') + 1), "GiveMeASign") ? "\"Give me a sign!\""
                                                                                   : "\"Are you angry?\"";
    // Who: the local player through its camera, or another player from its avatar.
    for (PlayerBehaviour* p : app_.FindObjectsOfType<PlayerBehaviour>()) {
      const PhraseContainer* panel = p->phraseContainer.Get();
      if (p->isLocal() && panel && panel->cameraAudioSource &&
          panel->cameraAudioSource->gameObject().instanceId() == play.sourceObject)
        return std::string("You: ") + said;
      if (!p->isLocal() && p->syncAudioSource &&
          p->syncAudioSource->gameObject().instanceId() == play.sourceObject) {
        const net::Member* m = app_.Service<net::NetworkClient>().FindMember(p->ownerActor());
        return (m && !m->nickName.empty() ? m->nickName : std::string("A player")) + ": " + said;
      }
    }
    return std::string("Someone: ") + said;
  }
  for (const Rule& r : kRules)
    if (StartsWith(clip, r.prefix)) return r.text;
  return {};
}

std::string Captions::ArrowTowards(Vector3 position) const {
  const AudioListener* listener = app_.FindObjectOfType<AudioListener>();
  if (!listener) return {};
  const Transform& t = listener->transform();
  Vector3 v = position - t.position();
  // Height along the listener's up axis is left out, so a sound directly overhead gives two
  // near-zero values and no arrow.
  float ahead = Vector3::Dot(v, t.forward()), right = Vector3::Dot(v, t.right());
  if (std::abs(ahead) < 0.01f && std::abs(right) < 0.01f) return {};
  static constexpr const char* kArrows[] = {"↑", "↗", "→", "↘", "↓", "↙", "←", "↖"};
  double angle = std::atan2(right, ahead);  // 0 ahead, positive to the right
  // Sectors are 45 degrees wide and centred on their arrows. A sound straight left has angle -π/2,
  // which rounds to -2, and -2 & 7 is 6, the left arrow. Directly behind may come out as 4 or -4;
  // both mask to 4.
  int sector = static_cast<int>(std::lround(angle / (M_PI / 4))) & 7;
  return kArrows[sector];
}

void Captions::OnPlay(const VoiceDesc& play) {
  std::string text = TextFor(play);
  if (text.empty()) return;
  Caption c;
  c.text = std::move(text);
  c.arrow = play.params.spatialBlend >= 0.5f ? ArrowTowards(play.params.position) : std::string();
  c.time = app_.time().realtimeSinceStartup;
  // A sound that repeats (the EMF reader beeps every second or so) keeps its one line on for as long as it
  // goes on, instead of filling all the lines with copies of itself and pushing the others out.
  if (!lines_.empty() && lines_.back().text == c.text && lines_.back().arrow == c.arrow)
    lines_.back().time = c.time;
  else
    lines_.push_back(c);
  // At most one line is added per call, so one pop is enough to keep the limit. Since new or
  // refreshed times go only to the back, the deque stays ordered by time, and Tick can expire
  // lines from the front alone.
  if (lines_.size() > kMaxLines) lines_.pop_front();
  // Also raised when a repeat merely refreshed the last line.
  onCaption.Invoke(lines_.back());
}

void Captions::Tick() {
  double now = app_.time().realtimeSinceStartup;
  while (!lines_.empty() && now - lines_.front().time > kShowSeconds) lines_.pop_front();
  bool show = enabled();
  Text* label = label_.Get();
  // The search is repeated each frame while captions are on and there is no label, so it waits for
  // the local player's HUD to appear.
  if (!label && show) {
    // Low on the local player's HUD, above the buttons.
    for (PlayerBehaviour* p : app_.FindObjectsOfType<PlayerBehaviour>()) {
      PlayerUI* ui = p->isLocal() ? p->playerUI() : nullptr;
      if (!ui || !ui->playerUI) continue;
      GameObject& o = app_.CreateObject("Captions", ui->playerUI.Get());
      auto& rect = o.AddComponent<RectTransform>();
      // Anchors and pivot share the bottom centre, so the offset below lifts the label's lower
      // edge 180 units above the HUD's.
      rect.anchorMin = rect.anchorMax = rect.pivot = Vector2(0.5f, 0);
      rect.anchoredPosition = Vector2(0, 180);
      rect.sizeDelta = Vector2(1200, 190);
      label = &o.AddComponent<Text>();
      label->fontSize = 28;
      label->outline = true;
      label_ = label;
      break;
    }
  }
  if (!label) return;
  std::string text;
  if (show)
    for (const Caption& c : lines_)
      text += (text.empty() ? "" : "\n") + (c.arrow.empty() ? "" : c.arrow + " ") + c.text;
  label->text = text;
  label->gameObject().SetActive(show);
}

}  // namespace sv::game
