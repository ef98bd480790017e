#include "ToolEvents.h"

#include <cmath>

#include "engine/App.h"
#include "game/ghost/Ghost.h"
#include "game/tools/Consumables.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Note.h"
#include "game/tools/PhotoCamera.h"
#include "game/tools/Radio.h"
#include "game/tools/Termometr.h"

namespace sv::runner {

using nlohmann::json;

void ToolWatch::Observe(App& app, const Emit& emit) {
  auto changed = [&](const std::string& key, json value) {
    auto it = seen_.find(key);
    if (it != seen_.end() && it->second == value) return false;
    bool first = it == seen_.end();
    seen_[key] = std::move(value);
    return !first;  // the state found at the start is where the tool begins, not an event
  };
  for (game::ToolItem* tool : app.FindObjectsOfType<game::ToolItem>(true)) {
    int32_t view = tool->viewId();
    std::string key = std::to_string(view) + ".";
    json base = {{"view", view}, {"tool", tool->gameObject().name()}};
    auto with = [&](json extra) {
      json f = base;
      for (auto& [k, v] : extra.items()) f[k] = v;
      return f;
    };
    if (auto* emf = dynamic_cast<game::EMFReader*>(tool)) {
      if (changed(key + "level", emf->EMFLevel)) emit("emf_level", with({{"level", emf->EMFLevel}}));
      if (changed(key + "broken", emf->isBroken)) emit("emf_broken", with({{"broken", emf->isBroken}}));
    } else if (auto* th = dynamic_cast<game::Termometr*>(tool)) {
      // What its panel shows, so only while it is switched on.
      std::string shown = th->text && th->isUsed ? th->text->text : "";
      if (changed(key + "reading", shown) && !shown.empty()) emit("thermometer", with({{"reading", shown}}));
    } else if (auto* radio = dynamic_cast<game::Radio*>(tool)) {
      if (changed(key + "replies", radio->repliesPlayed()))
        emit("radio_reply", with({{"reply", radio->lastReplyID()}, {"on", radio->isUsed}}));
    } else if (auto* note = dynamic_cast<game::Note*>(tool)) {
      if (changed(key + "sign", note->shownSign()) && note->shownSign() >= 0)
        emit("sign", with({{"sign", note->shownSign()}}));
    } else if (auto* camera = dynamic_cast<game::PhotoCamera*>(tool)) {
      if (!photoFolder_.empty() && camera->saveFolder.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(photoFolder_, ec);
        camera->saveFolder = photoFolder_;
      }
      size_t count = camera->photos().size();
      if (changed(key + "photos", count) && count > 0) {
        json f = with({{"count", count}, {"ghosted", camera->photos().back().ghosted}});
        if (!camera->lastSavedFile().empty()) f["file"] = camera->lastSavedFile().string();
        emit("photo", f);
      }
    } else if (auto* incense = dynamic_cast<game::Incense*>(tool)) {
      if (changed(key + "smoke", incense->isActive)) emit("incense", with({{"smoking", incense->isActive}}));
    } else if (auto* sedative = dynamic_cast<game::Sedative*>(tool)) {
      if (changed(key + "uses", sedative->usageCount)) {
        json f = with({{"usesLeft", sedative->usageCount}});
        // Only the master client changes the ghost's fear, so only its log has the figures.
        if (!std::isnan(sedative->fearAfter)) {
          f["fearBefore"] = std::round(sedative->fearBefore * 10) / 10;
          f["fearAfter"] = std::round(sedative->fearAfter * 10) / 10;
        }
        emit("sedative", f);
      }
    }
  }
}

}  // namespace sv::runner
