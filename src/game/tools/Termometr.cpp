/*
 * Runs the thermometer and the UV lamp. The thermometer's routine, started in Awake, ticks on
 * every member, but only the master client draws a value from CurrentRange and sends it.
 * SyncSetTempValue stores the value and writes the text on each receiver, switched on or not. Both
 * a switch and a new reading end in ShowChanged, which raises an event only if the visible text
 * differs from shown_. The lamp just toggles its light and shares the switch sound.
 */
#include "game/tools/Termometr.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/App.h"
#include "game/audio/AudioManager.h"
#include "game/core/GameEvents.h"
#include "game/ghost/GhostPresenter.h"
#include "game/tools/ToolParts.h"

namespace sv::game {

namespace {
void PlaySwitch(ToolItem& tool) {
  if (tool.audioSource)
    if (AudioManager* audio = AudioManager::instance(tool.app()))
      audio->PlaySound(Sound::ToolSwitch, *tool.audioSource);
}
}  // namespace

void Termometr::Awake() {
  ToolItem::Awake();
  HasPart(*this, static_cast<bool>(text), "text");
  HasPart(*this, static_cast<bool>(panel), "panel");
  if (panel) panel->SetActive(isUsed);
  StartRoutine(IUpdate());
}

void Termometr::Use() {
  isUsed = !isUsed;
  if (panel) panel->SetActive(isUsed);
  PlaySwitch(*this);
  ShowChanged();
}

void Termometr::ReadState(net::Reader& r) {
  ToolItem::ReadState(r);
  ShowChanged();
}

void Termometr::DigestState(std::string& line) const {
  // NaN marks that no reading has come yet.
  if (std::isnan(reading_)) {
    line += " reads none";
    return;
  }
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(reading_));
  line += std::string(" reads ") + buffer;
}

void Termometr::ShowChanged() {
  // Switched off counts as empty text: turning it off at "18.4" raises one event from "18.4" to
  // "", and readings that arrive while it is off raise none.
  std::string now = text && isUsed ? text->text : std::string();
  if (now == shown_) return;
  // shown_ is updated before the event goes out, so a listener that leads back here finds nothing
  // new to tell.
  std::string was = std::exchange(shown_, now);
  app().events().Raise(ThermometerShown{*this, was, shown_});
}

const TempRange& Termometr::CurrentRange() const {
  // A ghost at exactly checkRadius still counts as near.
  if (ghostPresenter && Vector3::Distance(transform().position(), ghostPresenter->position()) <= checkRadius)
    return ghostHasEvidence() ? clueTemp : ghostTemp;
  return usualTemp;
}

Routine Termometr::IUpdate() {
  while (true) {
    co_await WaitForSeconds(kReadingPeriod);
    const TempRange& range = CurrentRange();
    // The test is repeated at each tick, so a member that becomes master later starts sending
    // without a restart.
    if (networkView && IsMasterClient(app()))
      networkView->RPC("SyncSetTempValue", net::RemoteTarget::All,
                       app().random().Range(static_cast<float>(range.x), static_cast<float>(range.y)));
  }
}

std::string Termometr::FormatReading(float value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", static_cast<double>(value));
  std::string s = buffer;
  // A value of -0.04 rounds to "-0.0" and is shown as "0.0"; -0.06 stays "-0.1".
  if (s == "-0.0") s = "0.0";
  return s;
}

void Termometr::SyncSetTempValue(float value) {
  // A NaN would pass for "no reading yet", so values that are not finite leave the last reading in
  // place.
  if (!std::isfinite(value)) return;
  reading_ = value;
  if (text) text->text = FormatReading(value);
  ShowChanged();
}

void Termometr::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("usualTemp", usualTemp);
  r.Field("ghostTemp", ghostTemp);
  r.Field("clueTemp", clueTemp);
  r.Field("checkRadius", checkRadius);
  r.Field("text", text);
  r.Field("panel", panel);
}

void Termometr::DeclareRpcs(net::RpcTable& table) {
  Super::DeclareRpcs(table);
  table.Add("SyncSetTempValue", &Termometr::SyncSetTempValue, net::Sender::MasterClient);
}

void UVLamp::Awake() {
  ToolItem::Awake();
  HasPart(*this, static_cast<bool>(light), "light");
  if (light) light->SetActive(isUsed);
}

void UVLamp::Use() {
  isUsed = !isUsed;
  if (light) light->SetActive(isUsed);
  PlaySwitch(*this);
}

void UVLamp::Reflect(Reflector& r) {
  Super::Reflect(r);
  r.Field("light", light);
}

}  // namespace sv::game
