// The phrase panel on the local player's HUD: one button per phrase, made from a button template, and a
// switch button that slides the panel in and out. Pressing any phrase button blocks them all for 1.25 s and
// tells the player which phrase was said; the player sends it to the team.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/Resources.h"
#include "engine/Routine.h"
#include "engine/audio/AudioSource.h"
#include "engine/render/Animator.h"
#include "engine/ui/UI.h"
#include "game/core/Phrase.h"

namespace sv::game {

class PhraseContainer;

class PhraseButton : public Component {
  SV_COMPONENT(PhraseButton, Component)

 public:
  Ref<Text> text;
  std::map<Phrase, std::string> phraseToString;
  Phrase currentPhrase = Phrase::GiveMeASign;
  Ref<PhraseContainer> phraseContainer;
  Ref<Button> button;

  PhraseButton();
  void Init(PhraseContainer& container, Phrase phrase);
  void SayPhrase();
  void Reflect(Reflector& r) override;
};

class PhraseContainer : public Component {
  SV_COMPONENT(PhraseContainer, Component)

 public:
  static constexpr double kBlockSeconds = 1.25;
  static constexpr const char* kVoiceFolder = "PhrasesSound/";

  // Both run now, synchronously: the press first, then the phrase.
  Event<Phrase> onPhraseSaid;
  Event<> onButtonClicked;

  // ---- designer fields ----
  Ref<Button> switchButton;
  Asset<Template> phraseButtonTemplate;  // a button with a PhraseButton on its root, copied per phrase
  Ref<GameObject> buttonsParent;         // where the copies go; the panel itself when unset
  Ref<AudioSource> cameraAudioSource;

  std::vector<Ref<PhraseButton>> phraseButtons;
  Ref<Animator> animator;
  std::string playerSex;  // the local member's voice folder

  void Init(const std::string& playerSex);
  void Switch();
  // Plays this member's voice for the phrase on the camera's source, once.
  void LocalSayPhrase(Phrase phrase);
  void BlockAllButtons();
  // The button of a phrase, for bots and the headless runner; null before Init.
  PhraseButton* ButtonFor(Phrase phrase) const;

  void Reflect(Reflector& r) override;

 private:
  void GenerateButtons();
  Routine IBlockAllButtons();
  void SetButtonsInteractable(bool interactable);
  RoutineHandle block_;
  bool initted_ = false;
};

// "PhrasesSound/Male/GiveMeASign": the clip of a voice saying a phrase.
std::string PhraseClipPath(const std::string& playerSex, Phrase phrase);

}  // namespace sv::game
