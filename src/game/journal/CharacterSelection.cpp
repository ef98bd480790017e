/*
 * Builds the line-up of skins when the window opens, steps the camera rig along it and saves the
 * chosen character. Show has to run first: it loads the skins, creates the room and one object per
 * skin, and wires the buttons. Right and Left move indexCharacter, from which both the glide and
 * SaveChoose pick the skin. A successful save leads to the start screen, and OnDestroy removes
 * what Show put into the world.
 */
#include "game/journal/CharacterSelection.h"

#include "engine/App.h"
#include "game/scene/SceneLoader.h"

namespace sv::game {

void CharacterSelection::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("rigth", rigth);
  r.Field("left", left);
  r.Field("_SaveChoose", _SaveChoose);
  r.Field("roomTemplate", roomTemplate);
  r.Field("inputField", inputField);
  r.Field("nameMessage", nameMessage);
}

void CharacterSelection::SetActive(Ref<Button>& button, bool active) {
  if (Button* b = button.Get()) b->gameObject().SetActive(active);
}

void CharacterSelection::Show(const std::any&) {
  // No base call: the close button is not wired, a new player must make a character.
  if (!skinDataBase || !saveManager) {
    app().log().Error("CharacterSelection was opened without its save manager and skin database injected");
    return;
  }
  skinDataBase->LoadSkins();
  // The listeners capture this Ref instead of a bare pointer and test it on each call, so a call
  // that comes after the window is gone does nothing.
  Ref<CharacterSelection> self(this);
  if (InputField* field = inputField.Get())
    field->onValueChanged.AddListener([self](const std::string& text) {
      if (CharacterSelection* s = self.Get()) s->playerName = text;
    });

  if (roomTemplate) {
    room_ = app().Instantiate(*roomTemplate);
    if (GameObject* room = room_.Get()) {
      GameObject* found = nullptr;
      auto visit = [&](auto&& self, GameObject& o) -> void {
        // Depth-first search: once a tagged object is found, the remaining calls return at once,
        // so the first one in child order wins.
        if (found) return;
        if (o.tag() == "Operator") {
          found = &o;
          return;
        }
        for (auto& c : o.children()) self(self, *c);
      };
      visit(visit, *room);
      if (found) {
        // Once detached, the rig no longer goes away with the room, which is why OnDestroy
        // destroys it separately.
        found->transform().SetParent(nullptr);
        operator_ = found;
      }
    }
  }
  if (!operator_)
    app().log().Warning(
        "CharacterSelection: the room has no object tagged \"Operator\"; the camera stays put");

  characters.clear();
  const auto& skins = skinDataBase->GetSkins();
  for (size_t i = 0; i < skins.size(); ++i) {
    // Skin 0 stands at the origin and skin 2 at 2 * 1.5 = 3 units to the right, each turned half
    // round.
    Vector3 at = Vector3::Right() * (characterSpacing * static_cast<float>(i));
    characters.emplace_back(app().Instantiate(*skins[i], at, Quaternion::Euler(0, 180, 0)));
  }
  // The rig starts at skin 0 without a glide, matching the initial indexCharacter of 0; the left
  // button is hidden for the same reason.
  if (GameObject* rig = operator_.Get(); rig && !characters.empty() && characters[0])
    rig->transform().SetPosition(characters[0]->transform().position());
  SetActive(left, false);

  auto wire = [&](Ref<Button>& button, void (CharacterSelection::*handler)()) {
    if (Button* b = button.Get())
      b->onClick.AddListener([self, handler] {
        if (CharacterSelection* s = self.Get()) (s->*handler)();
      });
  };
  wire(rigth, &CharacterSelection::Right);
  wire(left, &CharacterSelection::Left);
  wire(_SaveChoose, &CharacterSelection::SaveChoose);
}

void CharacterSelection::BeginGlide() {
  // The running glide is stopped first, otherwise two routines would pull the rig towards
  // different skins in the same frames.
  StopRoutine(glide_);
  if (indexCharacter >= 0 && static_cast<size_t>(indexCharacter) < characters.size())
    glide_ = StartRoutine(IGlide(characters[static_cast<size_t>(indexCharacter)]));
}

void CharacterSelection::Right() {
  int last = static_cast<int>(characters.size()) - 1;
  if (indexCharacter < last) {
    SetActive(left, true);
    ++indexCharacter;
    BeginGlide();
  }
  // Tested after the step, so with three skins the move from 1 to 2 hides the button at once.
  if (indexCharacter >= last) SetActive(rigth, false);
}

void CharacterSelection::Left() {
  if (indexCharacter > 0) {
    SetActive(rigth, true);
    --indexCharacter;
    BeginGlide();
  }
  if (indexCharacter == 0) SetActive(left, false);
}

Routine CharacterSelection::IGlide(Ref<GameObject> target) {
  // The first frame moves nothing; then each frame closes the fraction t of the remaining distance,
  // with t growing by the frame time, until t reaches 1.
  double t = 0;
  co_await NextFrame{};
  while (true) {
    t += app().time().deltaTime;
    // With frames of 0.25 s, t runs 0.25, 0.5, 0.75 and the distance left falls to 0.75, 0.375 and
    // about 0.09 of the start. The frame in which t reaches 1 ends the glide without a last move.
    if (t >= 1) co_return;
    GameObject* rig = operator_.Get();
    GameObject* goal = target.Get();
    if (!rig || !goal) co_return;
    // Read anew each frame, so a glide that replaces another carries on from wherever the rig is.
    Vector3 from = rig->transform().position();
    rig->transform().SetPosition(from + (goal->transform().position() - from) * static_cast<float>(t));
    co_await NextFrame{};
  }
}

void CharacterSelection::SaveChoose() {
  if (!saveManager) return;
  if (playerName.find_first_not_of(" \t") == std::string::npos) {
    // Said where the eye is, rather than a Start that silently does nothing.
    if (Text* t = nameMessage.Get()) {
      t->text = kNameNeeded;
      t->color = Color(1, 0.75f, 0.35f, 1);
    }
    return;
  }
  PlayerData data;
  data.nickName = playerName;
  // The list index serves as the skin id, so characters must stay in skin-id order.
  data.skinID = indexCharacter;
  data.difficulty = Difficulty::Easy;
  if (indexCharacter >= 0 && static_cast<size_t>(indexCharacter) < characters.size())
    if (GameObject* shown = characters[static_cast<size_t>(indexCharacter)].Get())
      if (auto* skin = shown->GetComponent<SkinData>()) data.sex = skin->sex();
  data.isInGame = false;
  saveManager->SetPlayerData(data, true);
  SceneLoader::LoadScene(app(), kStartScreenScene);
}

void CharacterSelection::OnDestroy() {
  // The room, the rig and the skins are world objects outside the window: they go with it.
  if (GameObject* r = room_.Get()) app().Destroy(*r);
  if (GameObject* o = operator_.Get()) app().Destroy(*o);
  for (auto& c : characters)
    if (GameObject* g = c.Get()) app().Destroy(*g);
}

}  // namespace sv::game
