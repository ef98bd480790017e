/*
 * Plays the death scare as one routine. Init must come first: it finds the audio source, the stage
 * camera and the skin template that the routine uses. Screamer then sets up a fresh skin, cuts to
 * the stage camera after 0.1 seconds, screams at 0.6, and two real seconds later switches the
 * camera off, tells the listeners and removes the skin.
 */
#include "game/ghost/ScreamerScene.h"

#include "engine/App.h"
#include "game/audio/AudioManager.h"

namespace sv::game {

void ScreamerScene::Reflect(Reflector& r) {
  r.Field("onScreamerEnd", onScreamerEnd);
  r.Field("ghostPosition", ghostPosition);
}

void ScreamerScene::Init(Asset<AnimatorController> animation, int32_t ghostSkinID) {
  audioSource = GetComponent<AudioSource>();
  camera = gameObject().GetComponentInChildren<Camera>(true);
  if (Camera* c = camera.Get())
    c->SetEnabled(false);
  else
    app().log().Warning("ScreamerScene on " + gameObject().name() +
                        " has no Camera among its children; the death scare will not be seen");
  auto skins = app().resources().LoadAll<Template>(kSkinFolder);
  if (ghostSkinID >= 0 && static_cast<size_t>(ghostSkinID) < skins.size()) {
    ghostSkin_ = skins[static_cast<size_t>(ghostSkinID)];
  } else {
    // Drops the skin of an earlier Init, so that a bad id shows no ghost instead of the wrong one.
    ghostSkin_.reset();
    app().log().Warning("ScreamerScene: ghost skin " + std::to_string(ghostSkinID) + " is not one of the " +
                        std::to_string(skins.size()) + " templates in \"" + kSkinFolder +
                        "\"; the scare will show no ghost");
  }
  screamerAnimation = std::move(animation);
}

void ScreamerScene::SetStageCamera(bool on) {
  Camera* c = camera.Get();
  if (!c) return;
  c->SetEnabled(on);
  // The stage keeps its camera on an object of its own, inactive until the scare, so that nothing of the
  // stage runs or draws before; the stage's own object must stay active for the scare's routine.
  if (&c->gameObject() != &gameObject()) c->gameObject().SetActive(on);
}

void ScreamerScene::Screamer() {
  StopRoutine(scare_);
  // The stopped routine never reaches its own cleanup, so its skin copy must go here or two would
  // stand on the stage.
  if (GameObject* old = skinInstance_.Get()) app().Destroy(*old);
  scare_ = StartRoutine(IScreamer());
}

Routine ScreamerScene::IScreamer() {
  GameObject* stand = ghostPosition.Get();
  if (!stand) stand = &gameObject();
  if (ghostSkin_) {
    GameObject* skin =
        app().Instantiate(*ghostSkin_, stand->transform().position(), stand->transform().rotation(), stand);
    // Stored before the first wait, so that a restart in the middle of the scare can find this
    // copy and destroy it.
    skinInstance_ = skin;
    if (skin) {
      animator = skin->GetComponentInChildren<Animator>(true);
      if (Animator* a = animator.Get()) {
        a->SetController(screamerAnimation);
        a->SetTrigger(kTrigger);
      }
    }
  }
  co_await WaitForSeconds(kBeforeCamera);
  SetStageCamera(true);
  co_await WaitForSeconds(kBeforeScream);
  if (AudioManager* sounds = AudioManager::instance(app()); sounds && audioSource)
    sounds->PlaySound(Sound::Ghost_scream, *audioSource);
  co_await WaitForSecondsRealtime(kScream);
  SetStageCamera(false);
  // Listeners run with the stage camera already off, but before the sound is stopped and the skin
  // removed.
  onScreamerEnd.Invoke();
  if (AudioSource* s = audioSource.Get()) s->Stop();
  if (GameObject* skin = skinInstance_.Get()) app().Destroy(*skin);
  skinInstance_.Reset();
}

}  // namespace sv::game
