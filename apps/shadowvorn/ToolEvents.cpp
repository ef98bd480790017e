/*
 * Turns the tools' game events into event-log lines in two stages. While a frame runs, each
 * listener passes its event to Hear, which keeps the newest value for that tool and aspect. When
 * the caller reaches its logging point, Report goes through the scene's tools, compares the kept
 * values with the last reported ones, and has Line build the JSON for each difference. Both maps
 * use the same key, so Report can look up the old state of whatever Hear stored.
 */
#include "ToolEvents.h"

#include <cmath>

#include "engine/App.h"
#include "game/core/GameEvents.h"
#include "game/tools/Consumables.h"
#include "game/tools/EMFReader.h"
#include "game/tools/Note.h"
#include "game/tools/PhotoCamera.h"
#include "game/tools/Radio.h"
#include "game/tools/Termometr.h"

namespace sv::runner {

using nlohmann::json;

// The listeners capture this, so the watch must stay at one address while they are subscribed.
// Events that carry no previous value get one derived here: a flag's opposite, or a count one step
// back, so a first photo with count 1 is heard as going from 0 to 1.
ToolWatch::ToolWatch(App& app) {
  EventBus& events = app.events();
  subscriptions_.push_back(events.Listen<game::EmfLevelChanged>(
      [this](const game::EmfLevelChanged& e) { Hear(e.reader, Aspect::Level, e.from, e.to); }));
  subscriptions_.push_back(events.Listen<game::EmfBrokenChanged>(
      [this](const game::EmfBrokenChanged& e) { Hear(e.reader, Aspect::Broken, !e.broken, e.broken); }));
  subscriptions_.push_back(events.Listen<game::ThermometerShown>(
      [this](const game::ThermometerShown& e) { Hear(e.thermometer, Aspect::Reading, e.from, e.shown); }));
  subscriptions_.push_back(events.Listen<game::RadioReplied>(
      [this](const game::RadioReplied& e) { Hear(e.radio, Aspect::Replies, e.replies - 1, e.replies); }));
  subscriptions_.push_back(events.Listen<game::SignShown>(
      [this](const game::SignShown& e) { Hear(e.note, Aspect::Sign, e.from, e.sign); }));
  subscriptions_.push_back(events.Listen<game::PhotoTaken>(
      [this](const game::PhotoTaken& e) { Hear(e.camera, Aspect::Photos, e.count - 1, e.count); }));
  subscriptions_.push_back(events.Listen<game::IncenseSmoked>(
      [this](const game::IncenseSmoked& e) { Hear(e.incense, Aspect::Smoke, !e.smoking, e.smoking); }));
  subscriptions_.push_back(events.Listen<game::SedativeUsed>(
      [this](const game::SedativeUsed& e) { Hear(e.sedative, Aspect::Uses, e.usesLeft + 1, e.usesLeft); }));
}

// Called once per event, possibly several times a frame for one key. If a level goes 0 to 2 and
// then 2 to 3 before Report, reported_ holds 0 and heard_ holds 3, so a single line with 3
// follows.
void ToolWatch::Hear(game::ToolItem& tool, Aspect aspect, json from, json to) {
  Key key{tool.gameObject().instanceId(), aspect};
  // Until it first changes, a tool stands where it began: that is the state its first change leaves.
  reported_.try_emplace(key, std::move(from));
  // Overwrites the earlier value, unlike try_emplace above, which leaves an existing entry alone.
  heard_[key] = {Ref<game::ToolItem>(&tool), std::move(to)};
}

void ToolWatch::Report(App& app, const Emit& emit) {
  if (heard_.empty()) return;
  for (game::ToolItem* tool : app.FindObjectsOfType<game::ToolItem>(true)) {
    uint64_t id = tool->gameObject().instanceId();
    // Level is the lowest aspect, so the search lands on the tool's first entry whichever aspect
    // it has; a new aspect placed before Level would be skipped.
    for (auto it = heard_.lower_bound({id, Aspect::Level}); it != heard_.end() && it->first.first == id;
         ++it) {
      json& reported = reported_[it->first];
      if (reported == it->second.value) continue;
      // Stored before Line runs, so a value that Line leaves out still counts as reported. A
      // reading that goes from a text to empty and back to the same text is therefore logged
      // again.
      reported = it->second.value;
      Line(*tool, it->first.second, reported, emit);
    }
  }
  // Also drops entries whose tool the search above did not return; they get no line.
  heard_.clear();
}

// Each aspect belongs to one kind of tool (the one whose event names it), so the casts below are sure.
void ToolWatch::Line(game::ToolItem& tool, Aspect aspect, const json& value, const Emit& emit) {
  json f = {{"view", tool.viewId()}, {"tool", tool.gameObject().name()}};
  switch (aspect) {
    case Aspect::Level:
      f["level"] = value;
      return emit("emf_level", std::move(f));
    case Aspect::Broken:
      f["broken"] = value;
      return emit("emf_broken", std::move(f));
    case Aspect::Reading:
      // What its panel shows, so only while it is switched on.
      if (value.get<std::string>().empty()) return;
      f["reading"] = value;
      return emit("thermometer", std::move(f));
    case Aspect::Replies: {
      // The count in value only reveals that a reply came; the reply and the switch state are read
      // from the radio as it stands at Report.
      auto& radio = static_cast<game::Radio&>(tool);
      f["reply"] = radio.lastReplyID();
      f["on"] = radio.isUsed;
      return emit("radio_reply", std::move(f));
    }
    case Aspect::Sign:
      if (value.get<int32_t>() < 0) return;
      f["sign"] = value;
      return emit("sign", std::move(f));
    case Aspect::Photos: {
      auto& camera = static_cast<game::PhotoCamera&>(tool);
      if (value.get<size_t>() == 0 || camera.photos().empty()) return;
      f["count"] = value;
      f["ghosted"] = camera.photos().back().ghosted;
      if (!camera.lastSavedFile().empty()) f["file"] = camera.lastSavedFile().string();
      return emit("photo", std::move(f));
    }
    case Aspect::Smoke:
      f["smoking"] = value;
      return emit("incense", std::move(f));
    case Aspect::Uses: {
      auto& sedative = static_cast<game::Sedative&>(tool);
      f["usesLeft"] = value;
      // Only the master client changes the ghost's fear, so only its log has the figures.
      if (!std::isnan(sedative.fearAfter)) {
        // Rounded to one decimal: 42.37 becomes 423.7, then 424, then 42.4.
        f["fearBefore"] = std::round(sedative.fearBefore * 10) / 10;
        f["fearAfter"] = std::round(sedative.fearAfter * 10) / 10;
      }
      return emit("sedative", std::move(f));
    }
  }
}

}  // namespace sv::runner
