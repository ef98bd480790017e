/*
 * Applies one on/off state to the renderer and shows it on every switch. A use starts in a switch:
 * its Action calls SetLighting with the opposite state and then raises onSwitched, whose listener
 * from Init runs SwitchAll, so the state has already flipped when the looks are refreshed.
 * WriteState and ReadState match locks by position in allLightSwitchers, so the receiver needs a
 * list of the same length and order.
 */
#include "game/interactables/LightManager.h"

#include "engine/App.h"
#include "game/interactables/LightSwitcher.h"

namespace sv::game {

void LightManager::Reflect(Reflector& r) {
  r.Field("isLightAvailable", isLightAvailable);
  r.Field("initializeOnStart", initializeOnStart);
  r.Field("emissionMaterial", emissionMaterial);
  r.Field("customLightmapOn", customLightmapOn);
  r.Field("customLightmapOff", customLightmapOff);
  r.Method("Init", &LightManager::Init);
  r.Method("SwitchAll", &LightManager::SwitchAll);
}

void LightManager::Start() {
  if (initializeOnStart && !initialized_) Init();
}

void LightManager::Init() {
  if (initialized_) return;
  initialized_ = true;
  allLightSwitchers.clear();
  for (LightSwitcher* sw : app().FindObjectsOfType<LightSwitcher>()) {
    allLightSwitchers.emplace_back(sw);
    if (injector) injector->Inject(sw);
    // Without an injector that knows this manager the switch would stay dead; the manager that wires a
    // switch is by definition the one it must ask.
    if (!sw->lightManager) sw->lightManager = this;
    // Holds a Ref instead of a bare pointer, so a switch that outlives the manager finds it empty
    // and does nothing.
    sw->onSwitched.AddListener([guard = Ref<LightManager>(this)] {
      if (LightManager* m = guard.Get()) m->SwitchAll();
    });
    // Must follow the assignment of lightManager: the switch reads the current status from it and
    // leaves its look alone when it has none.
    sw->Init();
  }
  if (customLightmapOn) {
    lightmapDataOn = customLightmapOn->GetLightMapData();
    harmonicsOn = customLightmapOn->GetProbes();
  }
  if (customLightmapOff) {
    lightmapDataOff = customLightmapOff->GetLightMapData();
    harmonicsOff = customLightmapOff->GetProbes();
  }
  if (!customLightmapOn || !customLightmapOff)
    app().log().Warning("LightManager on " + gameObject().name() +
                        ": customLightmapOn and customLightmapOff should both be set; the missing set-up "
                        "leaves the renderer without baked lighting");
  // Comes after the baked sets are copied; any earlier and the renderer would be handed empty
  // ones.
  SetLighting(true);
}

void LightManager::SetLighting(bool status) {
  // Returns before the status is stored, so the later SwitchAll shows the unchanged state again.
  if (!isLightAvailable) return;
  _currentLightStatus = status;
  Renderer& renderer = Renderer::Of(app());
  renderer.SetLightmaps(status ? lightmapDataOn : lightmapDataOff);
  renderer.SetLightProbes(status ? harmonicsOn : harmonicsOff);
  if (emissionMaterial) renderer.SetKeyword(*emissionMaterial, kEmissionKeyword, status);
}

void LightManager::SwitchAll() {
  for (auto& sw : allLightSwitchers)
    if (LightSwitcher* s = sw.Get()) s->SwitchTogle(_currentLightStatus);
}

void LightManager::WriteState(net::Writer& w) const {
  w.Bool(_currentLightStatus);
  w.U16(static_cast<uint16_t>(allLightSwitchers.size()));
  // An empty Ref writes false to keep its place, so the locks after it still line up.
  for (auto& sw : allLightSwitchers) w.Bool(sw && sw->locked);
}

void LightManager::ReadState(net::Reader& r) {
  bool status = r.Bool();
  size_t count = r.U16();
  std::vector<bool> locks;
  // Locks are collected first and applied only after both checks, so a short or mismatched message
  // changes nothing. With 5 written and 4 here, the read fails and the lights stay as they were.
  for (size_t i = 0; i < count && r.ok(); ++i) locks.push_back(r.Bool());
  if (!r.ok()) return;
  if (count != allLightSwitchers.size()) {
    r.Fail(std::to_string(count) + " light switches written, " + std::to_string(allLightSwitchers.size()) +
           " here");
    return;
  }
  if (status != _currentLightStatus) {
    SetLighting(status);
    SwitchAll();
  }
  for (size_t i = 0; i < count; ++i)
    if (LightSwitcher* s = allLightSwitchers[i].Get()) s->locked = locks[i];
}

// Sets only the flag; LightSwitcher::Action is what refuses. The lights keep their state, and
// SetLighting still works while switches are locked.
void LightManager::SetBlockForAll(bool isLocked) {
  for (auto& sw : allLightSwitchers)
    if (LightSwitcher* s = sw.Get()) s->locked = isLocked;
}

}  // namespace sv::game
