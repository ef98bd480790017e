// What the HUD tells the local player of the team and of their own end: a short feed of lines when a
// team-mate leaves, loses connection, comes back or dies ("Bo was caught by the ghost in the kitchen"),
// each shown for a few real seconds, and the death screen after the player's own death, saying who died
// and how. Lives on the HUD beside PlayerUI; only the local player's copy is set up.
#pragma once

#include <deque>
#include <string>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Reflect.h"
#include "engine/ui/UI.h"

namespace sv::game {

class PlayerBehaviour;

class HudMessages : public Component {
  SV_COMPONENT(HudMessages, Component)

 public:
  static constexpr double kNoticeSeconds = 6;       // real time a feed line stays
  static constexpr size_t kMaxNotices = 3;          // lines at once; the oldest goes first
  static constexpr double kDeathScreenSeconds = 8;  // real time the death screen stays

  // ---- designer fields ----
  Ref<Text> noticeText;
  Ref<GameObject> deathScreen;
  Ref<Text> deathText;  // who died and how

  // Called once by the local player's HUD set-up: listens to the team's comings and goings.
  void Init();
  // A line in the feed, now.
  void AddNotice(const std::string& line);
  // The death screen, for `text` ("You were caught by the ghost in the kitchen.").
  void ShowDeath(const std::string& text);
  // The lines shown now, oldest first.
  std::vector<std::string> notices() const;

  // "caught by the ghost in the kitchen" (or "... in the garden" outside every room) for a player's death.
  static std::string HowDied(const PlayerBehaviour& player);
  // The HUD messages of this App's local player, or null.
  static HudMessages* OfLocalPlayer(App& app);

  void Reflect(Reflector& r) override;
  void Update() override;
  void OnDestroy() override;

 private:
  struct Notice {
    std::string text;
    double until = 0;  // real seconds since the App started
  };
  void Render();

  std::deque<Notice> notices_;
  double deathUntil_ = 0;
  bool listening_ = false;
  ListenerHandle left_, away_, back_;
};

}  // namespace sv::game
