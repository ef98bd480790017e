#include "game/player/PlayerBehaviour.h"

#include "engine/App.h"
#include "engine/Resources.h"
#include "engine/audio/AudioClip.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Renderer.h"
#include "engine/ui/UI.h"
#include "game/ghost/Ghost.h"
#include "game/ghost/ScreamerScene.h"
#include "game/interactables/RoomManager.h"
#include "game/persistence/SaveManager.h"
#include "game/persistence/SkinDataBase.h"
#include "game/player/HandPoint.h"
#include "game/player/HudMessages.h"
#include "game/player/Inventory.h"
#include "game/player/PhraseContainer.h"
#include "game/player/PlayerController.h"
#include "game/player/PlayerUI.h"
#include "game/scene/LookAtCamera.h"
#include "net/NetworkClient.h"

namespace sv::game {

// Defined here, where SkinDataBase is a complete type: the header only forward-declares it, and a
// unique_ptr cannot destroy an incomplete type.
PlayerBehaviour::PlayerBehaviour() = default;
PlayerBehaviour::~PlayerBehaviour() = default;

void PlayerBehaviour::Awake() {
  networkView = GetComponent<net::NetworkView>();
  // SkinOf, reached from IStart, dereferences skinDataBase, so the database must exist before the
  // routine starts.
  skinDataBase = std::make_unique<SkinDataBase>(app());
  skinDataBase->LoadSkins();
  StartRoutine(IStart());
}

Routine PlayerBehaviour::IStart() {
  // One frame, so that whoever spawned this copy has injected it and the network has given its view
  // its owner before the copy decides what it is.
  co_await NextFrame{};
  // A copy without a view counts as not local and takes the avatar path, with 0 as its owner.
  if (isLocal())
    SetUpLocal();
  else
    SetUpAvatar();
  // A player spawned after the ghost's set-up (a rejoin) must be one the ghost knows.
  if (auto* ghost = app().FindObjectOfType<Ghost>(true)) ghost->AddPlayer(*this);
}

void PlayerBehaviour::SetUpLocal() {
  if (PlayerUI* ui = playerUI()) {
    if (injector) injector->Inject(ui);
    ui->Init();
  }
  if (PhraseContainer* phrases = phraseContainer.Get()) {
    phrases->Init(LocalVoice());
    Ref<PlayerBehaviour> self(this);
    phraseListener_ = phrases->onPhraseSaid.AddListener([self](Phrase phrase) {
      if (self) self->OnLocalPlayerSaidPhrase(phrase);
    });
  }
  if (PlayerController* controller = currentPlayer.Get()) {
    // Injection comes before Init because Init reads the sensitivity from the injected save
    // manager; in the other order it would take the default.
    if (injector) injector->Inject(controller);
    controller->Init();
  }
  SetFlashLight();
}

std::shared_ptr<const Template> PlayerBehaviour::SkinOf(int32_t actor) {
  const net::Member* m = app().Service<net::NetworkClient>().FindMember(actor);
  // A member that is not found gets skin id 0.
  int32_t id = m ? m->GetInt(SaveManager::skinKey) : 0;
  if (skinDataBase->GetSkins().empty()) {
    app().log().Warning("PlayerBehaviour: no skins under \"" + std::string(SkinDataBase::folder) +
                        "\"; the avatar stays bare");
    return nullptr;
  }
  return skinDataBase->GetSkinByID(id);
}

void PlayerBehaviour::SetUpAvatar() {
  // The first-person parts are this member's own; an avatar is a body, a voice and a hand.
  for (Ref<GameObject>* part : {&headLight, &flashLight, &cucumber})
    if (GameObject* o = part->Get()) app().Destroy(*o);
  if (PlayerController* c = currentPlayer.Get()) app().Destroy(*c);
  if (PlayerUI* ui = playerUI()) {
    // The HUD's canvas goes with its whole tree: nothing in it serves an avatar.
    if (Canvas* canvas = ui->gameObject().GetComponentInParent<Canvas>(true))
      app().Destroy(canvas->gameObject());
    else
      app().Destroy(*ui);
  }
  if (GameObject* cam = camera.Get()) app().Destroy(*cam);
  for (AudioListener* l : gameObject().GetComponentsInChildren<AudioListener>(true)) app().Destroy(*l);

  // Team-mates are told apart by the name over their heads. Made here, on avatars only: the local
  // player's canvas is the HUD's, which the windows are opened under.
  if (const net::Member* owner = app().Service<net::NetworkClient>().FindMember(ownerActor());
      owner && !owner->nickName.empty()) {
    GameObject& tag = app().CreateObject("NameTag", &gameObject());
    tag.transform().SetLocalPosition({0, kNameTagHeight, 0});
    tag.transform().SetLocalScale({kNameTagScale, kNameTagScale, kNameTagScale});
    tag.AddComponent<Canvas>().renderMode = RenderMode::WorldSpace;
    tag.AddComponent<RectTransform>().sizeDelta = {400, 70};
    tag.AddComponent<LookAtCamera>();
    GameObject& name = app().CreateObject("Name", &tag);
    auto& box = name.AddComponent<RectTransform>();
    box.anchorMin = {0, 0};
    box.anchorMax = {1, 1};
    box.sizeDelta = {0, 0};
    Text& text = name.AddComponent<Text>();
    text.text = owner->nickName;
    text.fontSize = 48;
    text.raycastTarget = false;
    text.outline = true;
    nameTag = &text;
  }

  GameObject& holder = app().CreateObject("PlayerSkin", &gameObject());
  holder.transform().SetPositionAndRotation(transform().position(), transform().rotation());
  auto skinTemplate = SkinOf(ownerActor());
  if (!skinTemplate) return;
  GameObject* body = app().Instantiate(*skinTemplate, &holder);
  if (!body) return;
  skin = body;
  if (auto* data = body->GetComponent<SkinData>()) {
    _playerSex = data->sex();
    AudioSource& voice = data->head().gameObject().AddComponent<AudioSource>();
    voice.minDistance = 0.5f;
    voice.maxDistance = 2;
    voice.spatialBlend = 1;
    voice.volume = 0.75f;
    syncAudioSource = &voice;
  }
  if (inventory && inventory->_hand)
    if (HandPoint* point = body->GetComponentInChildren<HandPoint>(true)) {
      Transform& hand = inventory->_hand->transform();
      hand.SetParent(&point->transform(), false);
      hand.SetLocalPosition(Vector3::Zero());
      hand.SetLocalRotation(Quaternion::Identity());
    }
  animator = body->GetComponentInChildren<Animator>(true);
  previousPosition = transform().position();
  StartRoutine(IAnimation());
}

Routine PlayerBehaviour::IAnimation() {
  co_await WaitForSecondsRealtime(kAnimationPeriod);
  while (!isDead) {
    Vector3 now = transform().position();
    if (Animator* a = animator.Get()) {
      a->SetBool("HasTool", inventory && inventory->hasTool());
      // Squared lengths are compared, so no root is needed: the limit 1e-10 means 0.00001 units
      // per sample. A move of 0.001 gives 1e-6 and counts as walking; an unchanged position gives
      // 0 and does not.
      a->SetBool("IsWalking", (now - previousPosition).SqrMagnitude() >= kWalkingSqrDistance);
    }
    previousPosition = now;
    if (isDead) co_return;
    co_await WaitForSecondsRealtime(kAnimationPeriod);
  }
}

void PlayerBehaviour::SetFlashLight() {
  // Flips the object's own active flag. SetUpLocal calls this once, so the player starts with the
  // opposite of the state the light was set up in.
  if (GameObject* light = flashLight.Get()) light->SetActive(!light->activeSelf());
}

void PlayerBehaviour::DisableFlashLight() {
  if (GameObject* light = flashLight.Get()) light->SetActive(false);
}

void PlayerBehaviour::TryDoPanic() {
  if (isDead) return;
  Vector3 here = transform().position();
  bool inHouse = roomManager ? roomManager->IsInHouse(here) : RoomManager::GetRoom(app(), here) != nullptr;
  if (inHouse)
    if (PlayerUI* ui = playerUI()) ui->DoPanic();
}

void PlayerBehaviour::StopPanic() {
  if (PlayerUI* ui = playerUI()) ui->StopPanic();
}

void PlayerBehaviour::LocalDeath() {
  screamerScene = app().FindObjectOfType<ScreamerScene>(true);
  Ref<PlayerBehaviour> self(this);
  // The listener is added before Screamer() is called below, so the end of the scare cannot come
  // before anyone listens for it.
  if (ScreamerScene* s = screamerScene.Get())
    screamerListener_ = s->onScreamerEnd.AddListener([self] {
      if (self) self->OnDeathComplete();
    });
  if (inventory) inventory->TryDrop();
  // The camera and the HUD's root go dark for the length of the scare; OnDeathComplete turns both
  // back on.
  if (GameObject* cam = camera.Get()) cam->SetActive(false);
  PlayerUI* ui = playerUI();
  if (ui && ui->playerUI) ui->playerUI->SetActive(false);
  if (ScreamerScene* s = screamerScene.Get())
    s->Screamer();
  else
    OnDeathComplete();  // a location without a scare stage goes straight to the spectator

  SkinDataBase fresh(app());
  fresh.LoadSkins();
  const net::Member* me = app().Service<net::NetworkClient>().LocalMember();
  auto bodyTemplate =
      fresh.GetSkins().empty() ? nullptr : fresh.GetSkinByID(me ? me->GetInt(SaveManager::skinKey) : 0);
  // This body is for the dead player's own machine; on the other copies the avatar's skin falls in
  // SyncDeath. Where there is no scare stage, OnDeathComplete has already run by now, so it must
  // not count on playerDeadSkin_ being set.
  if (bodyTemplate)
    if (GameObject* body = app().Instantiate(*bodyTemplate, transform().position(), transform().rotation())) {
      playerDeadSkin_ = body;
      if (auto* a = body->GetComponentInChildren<Animator>(true)) a->SetTrigger("Death");
    }
}

void PlayerBehaviour::OnDeathComplete() {
  if (ScreamerScene* s = screamerScene.Get()) s->onScreamerEnd.RemoveListener(screamerListener_);
  if (GameObject* cam = camera.Get()) cam->SetActive(true);
  PlayerUI* ui = playerUI();
  if (ui && ui->playerUI) ui->playerUI->SetActive(true);
  if (ui) ui->DisableUIElements();
  if (HudMessages* messages = ui ? ui->gameObject().GetComponent<HudMessages>() : nullptr)
    messages->ShowDeath("You were " + HudMessages::HowDied(*this) +
                        ".\nYou walk on as a spirit: only the dead hear you now.");
  Renderer& renderer = Renderer::Of(app());
  FogSettings fog = renderer.fog();
  fog.enabled = true;
  fog.color = Color(0.5f, 0.5f, 0.5f, 1);
  fog.endDistance = 10;
  fog.density = 0.15f;
  renderer.SetFog(fog);
  gameObject().SetLayer(kDeadLayer);
}

void PlayerBehaviour::SyncDeath() {
  // Told where it fell, before the body is left behind.
  if (HudMessages* messages = HudMessages::OfLocalPlayer(app())) {
    const net::Member* owner = app().Service<net::NetworkClient>().FindMember(ownerActor());
    messages->AddNotice((owner ? owner->nickName : std::string("A hunter")) + " was " +
                        HudMessages::HowDied(*this));
  }
  StopAllRoutines();
  if (Animator* a = animator.Get()) a->SetTrigger("Death");
  // The body stays where the player fell; the player object, now bare, goes on with its synced moves.
  if (GameObject* body = skin.Get()) body->transform().SetParent(nullptr, true);
  // A spirit walks through the living: its copy here no longer stands in anyone's way (a hunter shut in
  // between an open door's leaf and a fallen team-mate stood there for ever).
  if (auto* mover = GetComponent<CharacterController>()) mover->SetEnabled(false);
}

void PlayerBehaviour::OnLocalPlayerSaidPhrase(Phrase phrase) {
  // The view id is sent although the call already travels on that view, because the handler
  // compares the two.
  if (networkView) networkView->RPC("OnSyncSaidPhrase", net::RemoteTarget::All, phrase, networkView->viewId);
}

void PlayerBehaviour::SyncSayPhrase(PlayerBehaviour& player, Phrase phrase) {
  // The sex comes from `player`, the source from this copy. With no clip or no voice source
  // nothing is played.
  auto clip = app().resources().Load<AudioClip>(PhraseClipPath(player.playerSex(), phrase), true);
  if (clip && syncAudioSource) syncAudioSource->PlayOneShot(clip);
}

void PlayerBehaviour::OnSyncSaidPhrase(Phrase phrase, int32_t playerViewID) {
  // The call travels on the speaker's own view; a view id naming anyone else would put words in another
  // player's mouth.
  if (!networkView || playerViewID != networkView->viewId) {
    app().log().Warning("PlayerBehaviour: phrase for player " + std::to_string(playerViewID) + " on view " +
                        std::to_string(networkView ? networkView->viewId : 0) + " ignored");
    return;
  }
  PlayerBehaviour* speaker = nullptr;
  for (PlayerBehaviour* p : app().FindObjectsOfType<PlayerBehaviour>(true))
    if (p->networkView && p->networkView->viewId == playerViewID) {
      speaker = p;
      break;
    }
  if (!speaker) return;
  // Avatars play the clip and stop here. Only the speaker's own copy goes on, to its phrase panel
  // and to the master client, so the master hears of a phrase once and not once per member.
  if (!speaker->isLocal()) {
    speaker->SyncSayPhrase(*speaker, phrase);
    return;
  }
  if (PhraseContainer* phrases = speaker->phraseContainer.Get()) {
    // The member's properties can reach its client after its player was set up: read them again rather
    // than say the phrase with no voice.
    if (phrases->playerSex.empty()) phrases->playerSex = speaker->LocalVoice();
    phrases->LocalSayPhrase(phrase);
  }
  speaker->networkView->RPC("SaidPhraseToMasterGhost", net::RemoteTarget::MasterClient, phrase);
}

std::string PlayerBehaviour::LocalVoice() {
  const net::Member* me = app().Service<net::NetworkClient>().LocalMember();
  return me ? me->GetText(SaveManager::playerSexKey) : std::string();
}

void PlayerBehaviour::SaidPhraseToMasterGhost(Phrase phrase) {
  // The position is the one this machine has for the player when the call arrives, which can trail
  // the place where the speaker stood.
  onPlayerSaidPhrase.Invoke(phrase, transform().position());
}

void PlayerBehaviour::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("_playerUI", _playerUI);
  r.Field("phraseContainer", phraseContainer);
  r.Field("currentPlayer", currentPlayer);
  r.Field("inventory", inventory);
  r.Field("camera", camera);
  r.Field("cucumber", cucumber);
  r.Field("headLight", headLight);
  r.Field("flashLight", flashLight);
}

void PlayerBehaviour::DeclareRpcs(net::RpcTable& table) {
  // Only the speaker's own machine speaks for it.
  table.Add("OnSyncSaidPhrase", &PlayerBehaviour::OnSyncSaidPhrase, net::Sender::Owner);
  table.Add("SaidPhraseToMasterGhost", &PlayerBehaviour::SaidPhraseToMasterGhost, net::Sender::Owner);
}

}  // namespace sv::game
