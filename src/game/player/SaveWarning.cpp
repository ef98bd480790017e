#include "game/player/SaveWarning.h"

#include "engine/KeyValueStore.h"
#include "engine/Scene.h"
#include "engine/ui/UI.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"

namespace sv::game {

SaveWarning::SaveWarning(App& app) : app_(app) {
  failed_ = app_.store().onWriteFailed.AddListener([this](const KeyValueStore::WriteFailure& f) {
    // A full disk is named even after another failure: it is the one a player can do something about.
    if (f.diskFull || line_.empty()) line_ = f.diskFull ? kDiskFull : kNotSaved;
    app_.log().Warning(std::string("Save: ") + line_ + " (" + f.why + ")");
  });
  hook_ = app_.AddPhaseHook(FramePhase::Render, [this] { Tick(); });
}

SaveWarning::~SaveWarning() {
  app_.store().onWriteFailed.RemoveListener(failed_);
  app_.RemovePhaseHook(FramePhase::Render, hook_);
}

void SaveWarning::Tick() {
  if (line_.empty()) return;
  Text* label = label_.Get();
  if (!label) {
    // At the top of the local player's HUD in a location, of the screen's own canvas elsewhere.
    GameObject* parent = nullptr;
    for (PlayerBehaviour* p : app_.FindObjectsOfType<PlayerBehaviour>())
      if (PlayerUI* ui = p->isLocal() ? p->playerUI() : nullptr; ui && ui->playerUI)
        parent = ui->playerUI.Get();
    if (!parent)
      if (Canvas* canvas = ScreenCanvas(app_)) parent = &canvas->gameObject();
    if (!parent) return;
    GameObject& o = app_.CreateObject("SaveWarning", parent);
    auto& rect = o.AddComponent<RectTransform>();
    rect.anchorMin = rect.anchorMax = rect.pivot = Vector2(0.5f, 1);
    rect.anchoredPosition = Vector2(0, -24);
    rect.sizeDelta = Vector2(1200, 48);
    label = &o.AddComponent<Text>();
    label->fontSize = 30;
    label->outline = true;
    label_ = label;
  }
  label->text = line_;
}

}  // namespace sv::game
