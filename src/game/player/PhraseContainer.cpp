/*
 * Init builds the buttons from the template, and each one reports its press back to the container
 * through two events. The container itself listens to the first and blocks the whole set for a
 * while; the second carries the phrase to outside listeners. A press plays no sound by itself: the
 * voice is heard when LocalSayPhrase is called.
 */
#include "game/player/PhraseContainer.h"

#include "engine/App.h"
#include "engine/Resources.h"
#include "engine/audio/AudioClip.h"

namespace sv::game {

std::string PhraseClipPath(const std::string& playerSex, Phrase phrase) {
  const char* name = EnumName(phrase);
  // An empty voice gives "PhrasesSound//GiveMeASign". The null test matters because appending a
  // null pointer to a string is undefined.
  return std::string(PhraseContainer::kVoiceFolder) + playerSex + "/" + (name ? name : "");
}

PhraseButton::PhraseButton() {
  phraseToString[Phrase::GiveMeASign] = "Give me a sign!";
  phraseToString[Phrase::AreYouAngry] = "Are you angry?";
}

void PhraseButton::Init(PhraseContainer& container, Phrase phrase) {
  button = GetComponent<Button>();
  phraseContainer = &container;
  currentPhrase = phrase;
  if (!text) text = gameObject().GetComponentInChildren<Text>(true);
  // A phrase the constructor did not list gets an empty label, since operator[] inserts one.
  if (text) text->text = phraseToString[phrase];
  if (button) {
    // The listener holds a Ref and tests it at the press, so it does nothing once this component
    // is gone.
    Ref<PhraseButton> self(this);
    button->onClick.AddListener([self] {
      if (self) self->SayPhrase();
    });
  }
}

// Does not look at the button's interactable flag, so a direct call goes through even during a
// block.
void PhraseButton::SayPhrase() {
  PhraseContainer* container = phraseContainer.Get();
  if (!container) return;
  container->onButtonClicked.Invoke();
  container->onPhraseSaid.Invoke(currentPhrase);
}

void PhraseButton::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("text", text);
}

void PhraseContainer::Init(const std::string& sex) {
  playerSex = sex;
  animator = GetComponent<Animator>();
  if (switchButton) {
    Ref<PhraseContainer> self(this);
    switchButton->onClick.AddListener([self] {
      if (self) self->Switch();
    });
  }
  if (initted_) return;  // a second Init must not double the buttons
  initted_ = true;
  GenerateButtons();
  Ref<PhraseContainer> self(this);
  onButtonClicked.AddListener([self] {
    if (self) self->BlockAllButtons();
  });
}

void PhraseContainer::GenerateButtons() {
  if (!phraseButtonTemplate) {
    app().log().Warning("PhraseContainer: no phrase button template; the panel stays empty");
    return;
  }
  GameObject* parent = buttonsParent ? buttonsParent.Get() : &gameObject();
  for (Phrase phrase : {Phrase::GiveMeASign, Phrase::AreYouAngry}) {
    GameObject* copy = app().Instantiate(*phraseButtonTemplate, parent);
    PhraseButton* pb = copy ? copy->GetComponent<PhraseButton>() : nullptr;
    if (!pb) {
      app().log().Error("PhraseContainer: the phrase button template has no PhraseButton on its root");
      // The copy is already in the scene and must be removed. The loop ends here because further
      // copies of the same template would fail alike.
      if (copy) app().Destroy(*copy);
      return;
    }
    copy->SetName(EnumName(phrase));
    // Stacked downwards in enumeration order: "Give me a sign!" above "Are you angry?".
    if (auto* rt = copy->GetComponent<RectTransform>())
      rt->anchoredPosition.y -= rt->sizeDelta.y * static_cast<float>(phraseButtons.size());
    pb->Init(*this, phrase);
    // Added only after the offset above is taken, since the list's size is the row number: with
    // buttons 60 high, the first moves by 0 and the second by 60.
    phraseButtons.emplace_back(pb);
  }
}

void PhraseContainer::Switch() {
  if (animator) animator->SetTrigger("Switch");
}

void PhraseContainer::LocalSayPhrase(Phrase phrase) {
  auto clip = app().resources().Load<AudioClip>(PhraseClipPath(playerSex, phrase), true);
  if (clip && cameraAudioSource) cameraAudioSource->PlayOneShot(clip);
}

void PhraseContainer::BlockAllButtons() {
  // The earlier timer has to be stopped, or it would unblock too soon: with blocks begun at 0 s
  // and 1 s, the buttons return at 2.25 s, not 1.25 s.
  StopRoutine(block_);
  block_ = StartRoutine(IBlockAllButtons());
}

Routine PhraseContainer::IBlockAllButtons() {
  SetButtonsInteractable(false);
  co_await WaitForSeconds(kBlockSeconds);
  SetButtonsInteractable(true);
}

void PhraseContainer::SetButtonsInteractable(bool interactable) {
  for (auto& b : phraseButtons)
    if (b && b->button) b->button->interactable = interactable;
}

PhraseButton* PhraseContainer::ButtonFor(Phrase phrase) const {
  for (auto& b : phraseButtons)
    if (b && b->currentPhrase == phrase) return b.Get();
  return nullptr;
}

void PhraseContainer::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("switchButton", switchButton);
  r.Field("phraseButtonTemplate", phraseButtonTemplate);
  r.Field("buttonsParent", buttonsParent);
  r.Field("cameraAudioSource", cameraAudioSource);
}

}  // namespace sv::game
