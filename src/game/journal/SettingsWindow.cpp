/*
 * Connects the window's controls to the places that hold each setting: the audio manager, graphics
 * settings, key bindings, voice services, relay address and save manager. Show loads the current
 * values into the controls and adds the listeners; a change then calls a method that stores it and
 * refreshes the text beside it. ShowControls and ShowVoiceSettings draw from the stored state, not
 * from the control that was used. Listeners that call the window hold a Ref to it and test it,
 * since a control may fire after the window is gone.
 */
#include "game/journal/SettingsWindow.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/App.h"
#include "engine/render/GraphicsSettings.h"
#include "game/audio/AudioManager.h"
#include "game/lobby/RelayAddress.h"
#include "game/persistence/KeyBindings.h"
#include "game/player/MissionObjectives.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerController.h"
#include "game/scene/SceneLoader.h"
#include "game/voice/Captions.h"
#include "game/voice/VoiceInput.h"
#include "net/NetworkClient.h"

namespace sv::game {

// Writes the shortest digits that read back as the same float, so 1.5 gives "1.5" and 3 gives "3"
// without trailing zeros. A failed conversion gives "0".
std::string FormatNumber(float value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

void SettingsWindow::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("music", music);
  r.Field("sfx", sfx);
  r.Field("sensitivitySlider", sensitivitySlider);
  r.Field("sensitivityText", sensitivityText);
  r.Field("relayField", relayField);
  r.Field("relayMessage", relayMessage);
  r.Field("talkModeButton", talkModeButton);
  r.Field("talkModeText", talkModeText);
  r.Field("captionsButton", captionsButton);
  r.Field("captionsText", captionsText);
  r.Field("hintsButton", hintsButton);
  r.Field("hintsText", hintsText);
  r.Field("voiceNote", voiceNote);
  r.Field("masterVolume", masterVolume);
  r.Field("musicVolume", musicVolume);
  r.Field("effectsVolume", effectsVolume);
  r.Field("voiceVolume", voiceVolume);
  r.Field("masterVolumeText", masterVolumeText);
  r.Field("musicVolumeText", musicVolumeText);
  r.Field("effectsVolumeText", effectsVolumeText);
  r.Field("voiceVolumeText", voiceVolumeText);
  r.Field("invertButton", invertButton);
  r.Field("invertText", invertText);
  r.Field("fullscreenButton", fullscreenButton);
  r.Field("fullscreenText", fullscreenText);
  r.Field("scaleSlider", scaleSlider);
  r.Field("scaleText", scaleText);
  r.Field("presetButton", presetButton);
  r.Field("presetText", presetText);
  r.Field("keysButton", keysButton);
  r.Field("keysPanel", keysPanel);
  r.Field("keyButtons", keyButtons);
  r.Field("keyPrompt", keyPrompt);
  r.Field("keysBackButton", keysBackButton);
  r.Field("leaveButton", leaveButton);
  r.Field("leavePanel", leavePanel);
  r.Field("leaveYesButton", leaveYesButton);
  r.Field("leaveNoButton", leaveNoButton);
}

namespace {

std::string Percent(float share) {
  // Clamped before rounding, so 0.456 reads 46% and 1.3 reads 100%.
  return std::to_string(static_cast<int>(std::lround(std::clamp(share, 0.0f, 1.0f) * 100))) + "%";
}

// Runs `f` on the window if it still exists when the control fires.
template <class F>
void OnClick(const Ref<Button>& button, SettingsWindow* window, F f) {
  // An unset button is passed over, so a layout may leave the control out.
  if (Button* b = button.Get()) {
    Ref<SettingsWindow> self(window);
    b->onClick.AddListener([self, f] {
      if (SettingsWindow* w = self.Get()) f(*w);
    });
  }
}

}  // namespace

void SettingsWindow::SaveVolume(int channel, float value) {
  auto c = static_cast<AudioManager::Channel>(std::clamp(channel, 0, 3));
  // The labels stand in the order of the channel numbers, the same order as the sliders in Show;
  // changing one list without the other would put a volume beside the wrong label.
  const Ref<Text>* labels[] = {&masterVolumeText, &musicVolumeText, &effectsVolumeText, &voiceVolumeText};
  if (Text* t = labels[static_cast<int>(c)]->Get()) t->text = Percent(value);
  if (AudioManager* audio = AudioManager::instance(app())) audio->SetVolume(c, value);
}

void SettingsWindow::SwitchInvert() {
  if (!saveManager) return;
  bool invert = !saveManager->GetInvertLook();
  saveManager->SaveInvertLook(invert);
  // When a player controller exists it is told at once; otherwise just the saved value changes.
  if (PlayerController* look = app().FindObjectOfType<PlayerController>()) look->SetInvertLook(invert);
  ShowControls();
}

void SettingsWindow::SwitchFullscreen() {
  GraphicsSettings& g = GraphicsSettings::Of(app());
  g.SetFullscreen(!g.fullscreen());
  ShowControls();
}

void SettingsWindow::SaveResolutionScale(float value) {
  // ShowControls reads the scale back, so the label shows the value the graphics settings hold,
  // not the one the slider sent.
  GraphicsSettings::Of(app()).SetResolutionScale(value);
  ShowControls();
}

void SettingsWindow::NextPreset() {
  GraphicsSettings& g = GraphicsSettings::Of(app());
  // Goes round the three presets by number: 0, 1, 2 and back to 0.
  g.SetPreset(static_cast<GraphicsPreset>((static_cast<int>(g.preset()) + 1) % 3));
  ShowControls();
}

void SettingsWindow::ShowControls() {
  if (Text* t = invertText.Get())
    t->text = saveManager && saveManager->GetInvertLook() ? "Invert look: on" : "Invert look: off";
  const GraphicsSettings& g = GraphicsSettings::Of(app());
  if (Text* t = fullscreenText.Get()) t->text = g.fullscreen() ? "Fullscreen: on" : "Fullscreen: off";
  if (Text* t = scaleText.Get()) t->text = Percent(g.resolutionScale());
  if (Text* t = presetText.Get()) t->text = std::string("Graphics: ") + GraphicsPresetName(g.preset());
  const KeyBindings& keys = KeyBindings::Of(app());
  // Rows are matched to bindings by object name, so a row whose name is no known action keeps the
  // text it had. The row whose action is awaited shows dots in place of its key.
  if (GameObject* rows = keyButtons.Get())
    for (auto& row : rows->children())
      for (const KeyBinding& b : kKeyBindings)
        if (row->name() == b.action)
          if (Text* label = row->GetComponentInChildren<Text>(true))
            label->text = std::string(b.label) + ":  " +
                          (keys.waitingFor() == b.action ? std::string("...") : keys.KeyFor(b.action));
  if (Text* t = keyPrompt.Get()) {
    // Emptied first, so that a text still empty after the loop means no listed action is awaited,
    // which selects the general hint.
    t->text.clear();
    for (const KeyBinding& b : kKeyBindings)
      if (keys.waitingFor() == b.action)
        t->text = std::string("Press a key or a mouse button for \"") + b.label + "\" (Escape keeps it)";
    if (t->text.empty()) t->text = "Click an action, then press its new key";
  }
}

void SettingsWindow::OpenKeys(bool open) {
  // Leaving the page replaces an awaited action with an empty one before the redraw, so the labels
  // are drawn from the state after it.
  if (!open) KeyBindings::Of(app()).WaitForKey({});
  if (GameObject* p = keysPanel.Get()) p->SetActive(open);
  ShowControls();
}

void SettingsWindow::WaitForKey(const std::string& action) {
  KeyBindings::Of(app()).WaitForKey(action);
  ShowControls();
}

void SettingsWindow::AskToLeave(bool ask) {
  if (GameObject* p = leavePanel.Get()) p->SetActive(ask);
}

void SettingsWindow::LeaveMission() {
  auto& net = app().Service<net::NetworkClient>();
  const net::TeamInfo* team = net.CurrentTeam();
  // Worked out before the window closes and used after it. An offline team counts as none here, so
  // LeaveTeam is not called for it.
  bool inTeam = net.IsConnected() && net.InTeam() && team && !team->isOffline;
  App& device = app();
  // Outside a frame the load replaces this scene at once, freeing this window: close it first.
  Close();
  if (inTeam) net.LeaveTeam();
  SceneLoader::LoadScene(device, kStartScreenScene);
}

void SettingsWindow::Update() {
  // The front end binds the awaited key between frames; the screen shows it as soon as it did.
  if (GameObject* p = keysPanel.Get(); p && p->activeSelf()) ShowControls();
}

// The switches for talk mode, hints and captions each store their change first and then call this,
// which redraws all of these labels together.
void SettingsWindow::ShowVoiceSettings() {
  const VoiceInput& voice = app().Service<VoiceInput>();
  if (Text* t = talkModeText.Get())
    t->text = voice.talkMode() == TalkMode::VoiceActivity ? "Talk: voice activity" : "Talk: hold V";
  if (Text* t = captionsText.Get())
    t->text = app().Service<Captions>().enabled() ? "Captions: on" : "Captions: off";
  if (Text* t = hintsText.Get()) t->text = MissionObjectives::HintsOn(app()) ? "Hints: on" : "Hints: off";
  if (Text* t = voiceNote.Get()) t->text = voice.note();
}

void SettingsWindow::SwitchTalkMode() {
  VoiceInput& voice = app().Service<VoiceInput>();
  voice.SetTalkMode(voice.talkMode() == TalkMode::PushToTalk ? TalkMode::VoiceActivity
                                                             : TalkMode::PushToTalk);
  ShowVoiceSettings();
}

void SettingsWindow::SwitchHints() {
  MissionObjectives::SetHints(app(), !MissionObjectives::HintsOn(app()));
  ShowVoiceSettings();
}

void SettingsWindow::SwitchCaptions() {
  Captions& captions = app().Service<Captions>();
  captions.SetEnabled(!captions.enabled());
  ShowVoiceSettings();
}

void SettingsWindow::Show(const std::any& data) {
  Window::Show(data);
  AudioManager* audio = AudioManager::instance(app());
  if (audio) {
    // The icons take their state before the listeners are added further down, so this setup cannot
    // reach those listeners as if the player had toggled something.
    if (SwapIcon* m = music.Get()) m->SetToggle(audio->isMusicOn());
    if (SwapIcon* s = sfx.Get()) s->SetToggle(audio->isSFXOn());
  } else {
    app().log().Error("SettingsWindow: there is no audio manager; the sound switches do nothing");
  }
  // The two sound listeners need the app but not the window, so they hold a pointer to the app.
  // They look up the audio manager at each toggle, and a toggle without one does nothing.
  App* device = &app();
  if (SwapIcon* m = music.Get())
    m->onToggled.AddListener([device](bool on) {
      if (AudioManager* a = AudioManager::instance(*device)) a->SetMusicOn(on);
    });
  if (SwapIcon* s = sfx.Get())
    s->onToggled.AddListener([device](bool on) {
      if (AudioManager* a = AudioManager::instance(*device)) a->SetSFXOn(on);
    });
  ShowVoiceSettings();
  {
    Ref<SettingsWindow> self(this);
    if (Button* b = talkModeButton.Get())
      b->onClick.AddListener([self] {
        if (SettingsWindow* w = self.Get()) w->SwitchTalkMode();
      });
    if (Button* b = captionsButton.Get())
      b->onClick.AddListener([self] {
        if (SettingsWindow* w = self.Get()) w->SwitchCaptions();
      });
    if (Button* b = hintsButton.Get())
      b->onClick.AddListener([self] {
        if (SettingsWindow* w = self.Get()) w->SwitchHints();
      });
  }
  if (AudioManager* a = AudioManager::instance(app())) {
    const Ref<Slider>* sliders[] = {&masterVolume, &musicVolume, &effectsVolume, &voiceVolume};
    for (int c = 0; c < 4; ++c) {
      Slider* slider = sliders[c]->Get();
      if (!slider) continue;
      float v = a->GetVolume(static_cast<AudioManager::Channel>(c));
      // Set without notifying, because the player has changed nothing; SaveVolume is then called
      // directly to fill in the percent label, and it stores the same value again.
      slider->SetValueWithoutNotify(v);
      SaveVolume(c, v);
      Ref<SettingsWindow> self(this);
      // c is captured by value, as the loop variable is gone by the time the slider moves.
      slider->onValueChanged.AddListener([self, c](float value) {
        if (SettingsWindow* w = self.Get()) w->SaveVolume(c, value);
      });
    }
  }
  OnClick(invertButton, this, [](SettingsWindow& w) { w.SwitchInvert(); });
  OnClick(fullscreenButton, this, [](SettingsWindow& w) { w.SwitchFullscreen(); });
  OnClick(presetButton, this, [](SettingsWindow& w) { w.NextPreset(); });
  if (Slider* slider = scaleSlider.Get()) {
    slider->SetValueWithoutNotify(GraphicsSettings::Of(app()).resolutionScale());
    Ref<SettingsWindow> self(this);
    slider->onValueChanged.AddListener([self](float value) {
      if (SettingsWindow* w = self.Get()) w->SaveResolutionScale(value);
    });
  }
  OnClick(keysButton, this, [](SettingsWindow& w) { w.OpenKeys(true); });
  OnClick(keysBackButton, this, [](SettingsWindow& w) { w.OpenKeys(false); });
  if (GameObject* rows = keyButtons.Get())
    for (auto& row : rows->children()) {
      // The listener keeps its own copy of the name, so a click does not depend on the row's
      // string.
      std::string action = row->name();
      if (auto* b = row->GetComponent<Button>()) {
        Ref<SettingsWindow> self(this);
        b->onClick.AddListener([self, action] {
          if (SettingsWindow* w = self.Get()) w->WaitForKey(action);
        });
      }
    }
  // Starts with the keys page hidden, and also draws the control labels for the first time, since
  // OpenKeys ends in ShowControls.
  OpenKeys(false);
  // Leaving is for a mission: a location has its local player.
  bool inMission = false;
  // One local player among those found is enough; a player that is not local does not make the
  // leave button appear.
  for (auto* p : app().FindObjectsOfType<PlayerBehaviour>()) inMission = inMission || p->isLocal();
  if (Button* b = leaveButton.Get()) b->gameObject().SetActive(inMission);
  OnClick(leaveButton, this, [](SettingsWindow& w) { w.AskToLeave(true); });
  OnClick(leaveNoButton, this, [](SettingsWindow& w) { w.AskToLeave(false); });
  OnClick(leaveYesButton, this, [](SettingsWindow& w) { w.LeaveMission(); });
  // The confirmation starts hidden, whatever state the layout left it in.
  AskToLeave(false);
  if (InputField* relay = relayField.Get()) {
    relay->SetTextWithoutNotify(RelayAddress::Current(app()));
    Ref<SettingsWindow> self(this);
    relay->onEndEdit.AddListener([self](const std::string& text) {
      if (SettingsWindow* w = self.Get()) w->SaveRelayAddress(text);
    });
  }
  // Tested after the other controls are set up, so a window without a save manager still gets its
  // sound, graphics, key and relay controls, and returns before the sensitivity slider is
  // connected.
  if (!saveManager) {
    app().log().Error("SettingsWindow was opened without its save manager injected");
    return;
  }
  int stored = saveManager->GetSensitivity();
  if (Text* t = sensitivityText.Get()) t->text = std::to_string(stored);
  Ref<SettingsWindow> self(this);
  if (Slider* slider = sensitivitySlider.Get()) {
    slider->SetValueWithoutNotify(static_cast<float>(stored));
    slider->onValueChanged.AddListener([self](float v) {
      if (SettingsWindow* w = self.Get()) w->SaveSensivity(v);
    });
  }
}

void SettingsWindow::SaveRelayAddress(const std::string& text) {
  // Refused text leaves the override as it was and shows the expected form; accepted text clears
  // an earlier message.
  bool kept = RelayAddress::Store(app(), text);
  if (kept) app().Service<RelayAddressOverride>().address.clear();  // the player's choice wins from now on
  if (Text* t = relayMessage.Get())
    t->text = kept ? "" : "An address is HOST or HOST:PORT, like 127.0.0.1:47500";
}

void SettingsWindow::SaveSensivity(float value) {
  if (Text* t = sensitivityText.Get()) t->text = FormatNumber(value);
  // NaN and infinity stop here: NaN would pass through the clamp unchanged, and turning it into an
  // int is undefined.
  if (!saveManager || !std::isfinite(value)) return;
  // The limits fit a 32-bit int, so the cast cannot overflow. It drops the fraction: 3.7 is stored
  // as 3.
  int whole = static_cast<int>(std::clamp(value, -1e9f, 1e9f));
  saveManager->SaveSensitivity(whole);
  // During a mission the local player's look follows at once (only the local copy has the control).
  if (PlayerController* look = app().FindObjectOfType<PlayerController>()) look->SetSensitivity(whole);
}

}  // namespace sv::game
