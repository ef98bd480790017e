/*
 * Runs the notice feed and the death screen on real time. Init subscribes to the network client's
 * member events and OnDestroy undoes that; an event about another member becomes a notice through
 * AddNotice, which redraws the text at once. Update then drops expired notices and hides the death
 * screen once its deadline passes.
 */
#include "game/player/HudMessages.h"

#include <cctype>

#include "engine/App.h"
#include "game/interactables/Room.h"
#include "game/interactables/RoomManager.h"
#include "game/player/PlayerBehaviour.h"
#include "game/player/PlayerUI.h"
#include "net/NetworkClient.h"

namespace sv::game {

namespace {
// "LivingRoom" -> "living room": a room's object name as a sentence says it.
std::string Spoken(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    // The index test keeps a leading capital from putting a space in front; each later capital
    // gets one, so "TVRoom" becomes "t v room".
    if (std::isupper(c) && i > 0) out += ' ';
    out += static_cast<char>(std::tolower(c));
  }
  return out;
}
}  // namespace

void HudMessages::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("noticeText", noticeText);
  r.Field("deathScreen", deathScreen);
  r.Field("deathText", deathText);
}

void HudMessages::Init() {
  if (GameObject* screen = deathScreen.Get()) screen->SetActive(false);
  Render();
  // A repeated Init hides the screen and redraws but stops here, since a second subscription would
  // double each notice and lose the first handles.
  if (listening_) return;
  listening_ = true;
  auto& net = app().Service<net::NetworkClient>();
  // The handlers hold a Ref, not a bare pointer, and test it before use, so an event arriving
  // after this component is gone does nothing.
  Ref<HudMessages> self(this);
  auto say = [self](const char* what) {
    return [self, what](const net::Member& m) {
      if (self && !m.isLocal) self->AddNotice(m.nickName + what);
    };
  };
  left_ = net.onMemberLeft.AddListener(say(" left the team"));
  away_ = net.onMemberAway.AddListener(say(" lost connection"));
  back_ = net.onMemberBack.AddListener(say(" is back"));
}

void HudMessages::OnDestroy() {
  if (!listening_) return;
  auto& net = app().Service<net::NetworkClient>();
  net.onMemberLeft.RemoveListener(left_);
  net.onMemberAway.RemoveListener(away_);
  net.onMemberBack.RemoveListener(back_);
  listening_ = false;
}

void HudMessages::AddNotice(const std::string& line) {
  notices_.push_back({line, app().time().realtimeSinceStartup + kNoticeSeconds});
  while (notices_.size() > kMaxNotices) notices_.pop_front();
  Render();
}

void HudMessages::ShowDeath(const std::string& text) {
  if (Text* t = deathText.Get()) t->text = text;
  if (GameObject* screen = deathScreen.Get()) screen->SetActive(true);
  // A second death while the screen is up restarts the full 8 seconds.
  deathUntil_ = app().time().realtimeSinceStartup + kDeathScreenSeconds;
}

std::vector<std::string> HudMessages::notices() const {
  std::vector<std::string> out;
  for (const Notice& n : notices_) out.push_back(n.text);
  return out;
}

std::string HudMessages::HowDied(const PlayerBehaviour& player) {
  Room* room = RoomManager::GetRoom(player.app(), player.transform().position());
  return "caught by the ghost " +
         (room ? "in the " + Spoken(room->gameObject().name()) : std::string("outside"));
}

HudMessages* HudMessages::OfLocalPlayer(App& app) {
  for (PlayerBehaviour* p : app.FindObjectsOfType<PlayerBehaviour>())
    if (p->isLocal())
      if (PlayerUI* ui = p->playerUI()) return ui->gameObject().GetComponent<HudMessages>();
  return nullptr;
}

void HudMessages::Update() {
  double now = app().time().realtimeSinceStartup;
  bool changed = false;
  // Notices share one lifetime and are appended in time order, so the front one expires first and
  // the loop can stop at the first live one.
  while (!notices_.empty() && notices_.front().until <= now) {
    notices_.pop_front();
    changed = true;
  }
  if (changed) Render();
  if (GameObject* screen = deathScreen.Get(); screen && screen->activeSelf() && now >= deathUntil_)
    screen->SetActive(false);
}

void HudMessages::Render() {
  Text* t = noticeText.Get();
  if (!t) return;
  std::string text;
  for (const Notice& n : notices_) text += (text.empty() ? "" : "\n") + n.text;
  t->text = text;
}

}  // namespace sv::game
